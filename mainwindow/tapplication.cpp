#include "mainwindow/tapplication.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <QWidget>

#include <new>

namespace {

void ShowErrorBox(const TApplication::Message& message) {
    QMessageBox box(QMessageBox::Critical, TApplication::ErrorTitle(), message.text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setDetailedText(message.details);
    box.exec();
}

TApplication::ExceptionHandler& Handler() {
    static TApplication::ExceptionHandler handler = ShowErrorBox;
    return handler;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("oddeven"));
    setApplicationVersion(QStringLiteral(ODDEVEN_VERSION));
    // Lets the desktop match the window to the installed desktop entry.
    setDesktopFileName(QStringLiteral("org.oddeven.oddeven"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/org.oddeven.oddeven.svg")));

    // The captions are Russian in every locale, so Qt's own texts (context
    // menus, dialog buttons) are too, whenever the translation is installed.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    auto* translator = new QTranslator(this);
    if (translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(translator);
    }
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

QString TApplication::ErrorTitle() {
    return QStringLiteral("Ошибка");
}

TApplication::Message TApplication::ExceptionMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return {QStringLiteral("Недостаточно памяти для этой операции. Данные не изменены."), {}};
    } catch (const TUserError& e) {
        return {QString::fromUtf8(e.what()), e.Details()};
    } catch (const std::exception& e) {
        // The program's operations either complete or leave everything as it
        // was, so whatever stopped one, nothing has changed.
        return {QStringLiteral("Операция прервана из-за внутренней ошибки программы. "
                               "Данные не изменены."),
                QString::fromUtf8(e.what())};
    } catch (...) {
        return {QStringLiteral("Операция прервана из-за неизвестной ошибки. Данные не изменены."),
                {}};
    }
}

TApplication::ExceptionHandler TApplication::SetExceptionHandler(ExceptionHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

void TApplication::ShowError(const Message& message) noexcept {
    try {
        if (const ExceptionHandler& handler = Handler()) {
            handler(message);
        }
    } catch (...) {
        // Showing the error failed too (out of memory, most likely). There is
        // nobody left to tell; the data is still as it was.
    }
}

void TApplication::ShowException(const std::exception_ptr& error) noexcept {
    try {
        ShowError(ExceptionMessage(error));
    } catch (...) {
        // Building the message failed (out of memory); see ShowError.
    }
}
