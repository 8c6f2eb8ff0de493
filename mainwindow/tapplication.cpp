#include "mainwindow/tapplication.h"

#include "mainwindow/memory.h"
#include "mainwindow/qtrussian.h"
#include "mainwindow/tmemo.h"

#include "oddeven_version.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <new>

namespace {

TApplication* running = nullptr;

// A message box whose frame is centred on its window's frame, and kept on
// that window's screen, also when that window moves or is framed while the
// box is up. (Qt centres the box's client area on the window's, from a
// guess at the frames; at start-up, before the window manager had framed
// the form, that put boxes well above its middle.)
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // The box's size is final here (QMessageBox sets it on show), and the
    // box not yet mapped, so the place is where it first appears.
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (QWidget* owner = Owner()) {
            owner->installEventFilter(this);
            Centre(*owner);
        }
    }
    void hideEvent(QHideEvent* event) override {
        if (QWidget* owner = Owner()) {
            owner->removeEventFilter(this);
        }
        QMessageBox::hideEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            Centre(*static_cast<QWidget*>(watched));
        }
        return QMessageBox::eventFilter(watched, event);
    }

private:
    [[nodiscard]] QWidget* Owner() const {
        QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
        return owner != nullptr && owner->isVisible() ? owner : nullptr;
    }
    void Centre(const QWidget& owner) {
        // The same window manager frames both: the box's frame is taken to
        // be the owner's (none, before it has one). The box is placed by its
        // client area, which every window system takes as it is given
        // (where a frame goes is known only once it is there).
        const QRect ownerFrame = owner.frameGeometry();
        const QRect ownerClient = owner.geometry();
        const QMargins frame(
            ownerClient.left() - ownerFrame.left(), ownerClient.top() - ownerFrame.top(),
            ownerFrame.right() - ownerClient.right(), ownerFrame.bottom() - ownerClient.bottom());
        QRect outer(QPoint(), size().grownBy(frame));
        outer.moveCenter(ownerFrame.center());
        if (const QScreen* screen = owner.screen()) {
            const QRect room = screen->availableGeometry();
            outer.moveRight(std::min(outer.right(), room.right()));
            outer.moveBottom(std::min(outer.bottom(), room.bottom()));
            outer.moveLeft(std::max(outer.left(), room.left()));
            outer.moveTop(std::max(outer.top(), room.top()));
        }
        setGeometry(outer.marginsRemoved(frame));
    }
};

void ShowErrorBox(QWidget* parent, const UserMessage& message) {
    CentredBox box(QMessageBox::Critical, usermessage::ErrorTitle(), message.text,
                   QMessageBox::Close, parent);
    box.button(QMessageBox::Close)->setText(usermessage::CloseButton());
    box.setDetailedText(message.details);
    // Enter and Escape close it, also with the details' button beside.
    box.setDefaultButton(QMessageBox::Close);
    box.setEscapeButton(QMessageBox::Close);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

TApplication::ExceptionHandler& Handler() {
    static TApplication::ExceptionHandler handler = ShowErrorBox;
    return handler;
}

// The captions are Russian in every locale, so Qt's own texts (context
// menus, dialog buttons) are too: from Qt's translation where it is
// installed, and from our own table where it is not.
void SpeakRussian(QCoreApplication& application) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    // Installed first, so that Qt's own translation, where present, is asked
    // before it.
    QCoreApplication::installTranslator(new qtrussian::Fallback(&application));
    auto* translator = new QTranslator(&application);
    if (translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                         qtrussian::TranslationsFolder())) {
        QCoreApplication::installTranslator(translator);
    }
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    running = this;
    setApplicationName(QStringLiteral("oddeven"));
    setApplicationVersion(QStringLiteral(ODDEVEN_VERSION));
    // Lets the desktop match the window to the installed desktop entry.
    setDesktopFileName(QStringLiteral(ODDEVEN_APP_ID));
    setWindowIcon(QIcon(QStringLiteral(ODDEVEN_ICON)));
    SpeakRussian(*this);
    memory::HoldReserve();
}

TApplication::~TApplication() {
    // Forms go before the application object they depend on.
    forms_.clear();
    running = nullptr;
}

int TApplication::Run() {
    if (forms_.empty()) {
        return 0;
    }
    forms_.front()->show();
    return exec();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    const QEvent::Type type = event->type();
    // Taken before: the handling that fails may take the receiver with it.
    QWidget* const window =
        receiver->isWidgetType() ? static_cast<QWidget*>(receiver)->window() : nullptr;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        ShowOutOfMemory(window, IsShowing(type));
        return true;
    } catch (...) {
        ShowException(nullptr, std::current_exception());
        return true;
    }
}

bool TApplication::IsShowing(QEvent::Type type) {
    switch (type) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Expose:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
        return true;
    default:
        return false;
    }
}

void TApplication::ShowOutOfMemory(QWidget* eventWindow, bool showing) noexcept {
    // Once at a time: the box's own painting, over a window that can't be
    // painted, would fail again inside it.
    static bool telling = false;
    if (telling) {
        return;
    }
    telling = true;
    memory::ReleaseReserve();
    try {
        // What the boxes hold, left to right: those of the window the event
        // was for, or of the main form.
        // (eventWindow only compared: it may be gone.)
        QWidget* window =
            QApplication::topLevelWidgets().contains(eventWindow) ? eventWindow : nullptr;
        if (window == nullptr && running != nullptr && !running->forms_.empty()) {
            window = running->forms_.front().get();
        }
        std::size_t lines[2] = {0, 0};
        if (window != nullptr) {
            QList<TMemo*> boxes = window->findChildren<TMemo*>();
            std::sort(boxes.begin(), boxes.end(),
                      [](const TMemo* a, const TMemo* b) { return a->x() < b->x(); });
            for (qsizetype i = 0; i < std::min<qsizetype>(boxes.size(), 2); ++i) {
                lines[i] = boxes[i]->Lines().Count();
            }
        }
        ShowError(nullptr, showing ? usermessage::ShowingOutOfMemory(lines[0], lines[1])
                                   : usermessage::EventOutOfMemory(lines[0], lines[1]));
    } catch (...) {
        // Nothing more can be said; see ShowError.
    }
    memory::HoldReserve();
    telling = false;
}

QWidget* TApplication::OwnerFor(QWidget* parent) {
    if (parent != nullptr) {
        return parent->window();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    if (running != nullptr && !running->forms_.empty()) {
        return running->forms_.front().get();
    }
    return QApplication::activeWindow();
}

UserMessage TApplication::ExceptionMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return usermessage::OutOfMemory();
    } catch (const TUserError& e) {
        return e.Message();
    } catch (const std::exception& e) {
        // The program's operations either complete or leave everything as it
        // was, so whatever stopped one, nothing has changed.
        return usermessage::InternalError(QString::fromUtf8(e.what()));
    } catch (...) {
        return usermessage::UnknownError();
    }
}

TApplication::ExceptionHandler TApplication::SetExceptionHandler(ExceptionHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

void TApplication::ShowError(QWidget* parent, const UserMessage& message) noexcept {
    // Whatever ran short, the message box has the reserve's memory.
    memory::ReleaseReserve();
    try {
        if (const ExceptionHandler& handler = Handler()) {
            handler(OwnerFor(parent), message);
        }
    } catch (...) {
        // Showing the error failed too (out of memory, most likely). There is
        // nobody left to tell; the data is still as it was.
    }
    memory::HoldReserve();
}

void TApplication::ShowException(QWidget* parent, const std::exception_ptr& error) noexcept {
    try {
        ShowError(parent, ExceptionMessage(error));
    } catch (...) {
        // Building the message failed (out of memory); see ShowError.
    }
}

bool TApplication::AskYesNo(QWidget* parent, const QString& title, const QString& text,
                            bool yesByDefault) {
    CentredBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                   OwnerFor(parent));
    box.button(QMessageBox::Yes)->setText(usermessage::YesButton());
    box.button(QMessageBox::No)->setText(usermessage::NoButton());
    box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(Qt::WindowModal);
    return box.exec() == QMessageBox::Yes;
}
