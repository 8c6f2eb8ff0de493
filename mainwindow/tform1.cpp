#include "mainwindow/tform1.h"

#include "elements/elements.h"
#include "mainwindow/tapplication.h"
#include "ui_tform1.h"

#include <QFont>
#include <QGuiApplication>

TForm1* Form1 = nullptr;

namespace {

// The window's size as designed, frame and title bar included.
constexpr QSize DesignedFrameSize(465, 225);

// From this many lines on, a click shows a busy cursor while it works.
constexpr int BusyLineCount = 10'000;

class BusyCursor {
public:
    explicit BusyCursor(bool busy) : busy_(busy) {
        if (busy_) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    ~BusyCursor() {
        if (busy_) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool busy_;
};

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TForm1>()) {
    ui_->setupUi(this);
    Label1 = ui_->Label1;
    Label2 = ui_->Label2;
    Memo1 = ui_->Memo1;
    Memo2 = ui_->Memo2;
    Button1 = ui_->Button1;
    Button2 = ui_->Button2;

    // 8 points at 96 dpi. Where the family is missing, the style hint picks
    // the system's sans-serif font.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);

    // The colour of button faces, as a role rather than a copied colour, so
    // that it follows the desktop's theme when that changes, together with
    // the captions' colour from the same palette.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    // Labels fit their captions in the font just set.
    Label1->adjustSize();
    Label2->adjustSize();

    move(192, 125);

    connect(Button1, &TButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &TButton::clicked, this, [this] { Button2Click(Button2); });
}

TForm1::~TForm1() = default;

void TForm1::Button1Click(QObject* /*Sender*/) {
    TApplication::Guard([this] {
        const BusyCursor busy(Memo1->blockCount() >= BusyLineCount);
        elements::LoadElements(Memo1->Lines(), elements::Elements);
    });
}

void TForm1::Button2Click(QObject* /*Sender*/) {
    TApplication::Guard([this] {
        const BusyCursor busy(Memo1->blockCount() >= BusyLineCount);
        elements::BuildResult(Memo1->Lines(), Memo2->Lines(), elements::Elements);
    });
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FitFrameToDesignedSize();
}

void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    FitFrameToDesignedSize();
}

// The form describes the client area (457 x 198). A window system that draws
// a frame reports it only once the window is shown; the client is then sized
// so that frame and client together come out at the designed outer size.
void TForm1::FitFrameToDesignedSize() {
    if (frameFitted_) {
        return;
    }
    const QSize frame = frameGeometry().size() - size();
    if (frame.width() <= 0 && frame.height() <= 0) {
        return;
    }
    frameFitted_ = true;
    resize(DesignedFrameSize - frame);
}
