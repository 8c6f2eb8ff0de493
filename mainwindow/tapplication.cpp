#include "mainwindow/tapplication.h"

#include <QMessageBox>
#include <QWidget>

#include <exception>
#include <new>

namespace {

void ShowErrorBox(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                          text);
}

TApplication::ExceptionHandler& Handler() {
    static TApplication::ExceptionHandler handler = ShowErrorBox;
    return handler;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("oddeven"));
    // Lets the desktop match the window to the installed desktop entry.
    setDesktopFileName(QStringLiteral("org.oddeven.oddeven"));
}

TApplication::~TApplication() {
    // Forms go before the application object they depend on.
    forms_.clear();
}

int TApplication::Run() {
    if (forms_.empty()) {
        return 0;
    }
    forms_.front()->show();
    return exec();
}

QString TApplication::ExceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Недостаточно памяти для этой операции. Данные не изменены.");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка.");
    }
}

TApplication::ExceptionHandler TApplication::SetExceptionHandler(ExceptionHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

void TApplication::ShowException(const std::exception_ptr& error) noexcept {
    try {
        if (const ExceptionHandler& handler = Handler()) {
            handler(ExceptionText(error));
        }
    } catch (...) {
        // Showing the error failed too (out of memory, most likely). There is
        // nobody left to tell; the data is still as it was.
    }
}
