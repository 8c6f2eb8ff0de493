#include "mainwindow/tform1.h"

#include "elements/elements.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/textfile.h"
#include "ui_tform1.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFont>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>

TForm1* Form1 = nullptr;

namespace {

// The window's size as designed, frame and title bar included.
constexpr QSize DesignedFrameSize(465, 225);

// From this many lines on, a click shows a busy cursor while it works.
constexpr int BusyLineCount = 10'000;
// And from this many characters on, opening files does.
constexpr qsizetype BusyCharCount = 256 * 1024;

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

TForm1::Dialogs DesktopDialogs() {
    return {
        [](QWidget* parent) {
            return QFileDialog::getOpenFileName(parent, QStringLiteral("Открыть файл"));
        },
        [](QWidget* parent) {
            return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить результат"));
        },
        [](QWidget* parent, const QString& path) {
            return QMessageBox::question(
                       parent, QStringLiteral("Кодировка файла"),
                       QStringLiteral("Файл %1 записан не в кодировке UTF-8. Прочитать его "
                                      "в кодировке Windows-1251 (кириллица)?")
                           .arg(textfile::Quoted(path)),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
        },
    };
}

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

    // Keys anywhere in the window, and entries in the boxes' context menus.
    dialogs = DesktopDialogs();
    OpenAction = new QAction(QStringLiteral("Открыть файл…"), this);
    OpenAction->setShortcut(QKeySequence::Open);
    SaveAction = new QAction(QStringLiteral("Сохранить результат…"), this);
    SaveAction->setShortcut(QKeySequence::Save);
    for (QAction* action : {OpenAction, SaveAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    connect(OpenAction, &QAction::triggered, this, &TForm1::OpenClick);
    connect(SaveAction, &QAction::triggered, this, &TForm1::SaveClick);
    Memo1->AddContextAction(OpenAction);
    Memo2->AddContextAction(SaveAction);

    // Files dropped anywhere on the window go into Memo1.
    setAcceptDrops(true);
    connect(Memo1, &TMemo::FilesDropped, this, &TForm1::OpenFiles);
    connect(Memo2, &TMemo::FilesDropped, this, &TForm1::OpenFiles);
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

void TForm1::OpenClick() {
    const QString path = dialogs.fileToOpen(this);
    if (!path.isEmpty()) {
        OpenFiles({path});
    }
}

void TForm1::SaveClick() {
    const QString path = dialogs.fileToSave(this);
    if (!path.isEmpty()) {
        SaveResult(path);
    }
}

bool TForm1::OpenFiles(const QStringList& paths) {
    bool opened = false;
    TApplication::Guard([this, &paths, &opened] {
        QStringList texts;
        for (const QString& path : paths) {
            const textfile::Bytes bytes = textfile::Read(path);
            if (bytes.failure) {
                TApplication::ShowError(*bytes.failure);
                return;
            }
            std::optional<QString> text = textfile::DecodeUtf8(bytes.data);
            if (!text) {
                if (!dialogs.readAsWindows1251(this, path)) {
                    return;
                }
                text = textfile::DecodeWindows1251(bytes.data);
            }
            texts << *text;
        }
        const QString all = textfile::Joined(texts);
        const BusyCursor busy(all.size() >= BusyCharCount);
        Memo1->ReplaceText(all);
        opened = true;
    });
    return opened;
}

bool TForm1::SaveResult(const QString& path) {
    bool saved = false;
    TApplication::Guard([this, &path, &saved] {
        const BusyCursor busy(Memo2->blockCount() >= BusyLineCount);
        if (const auto failure = textfile::Write(path, textfile::LinesAsUtf8(Memo2->Lines()))) {
            TApplication::ShowError(*failure);
            return;
        }
        saved = true;
    });
    return saved;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!textfile::LocalFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    const QStringList files = textfile::LocalFiles(event->mimeData());
    if (!files.isEmpty()) {
        event->acceptProposedAction();
        OpenFiles(files);
    }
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
