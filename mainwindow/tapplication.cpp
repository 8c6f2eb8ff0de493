#include "mainwindow/tapplication.h"

#include "mainwindow/memory.h"

#include <QCommandLineParser>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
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

void Name(QCoreApplication& application) {
    application.setApplicationName(QStringLiteral("oddeven"));
    application.setApplicationVersion(QStringLiteral(ODDEVEN_VERSION));
}

// The captions are Russian in every locale, so Qt's own texts (context
// menus, dialog buttons, the command line's help) are too, whenever the
// translation is installed.
void SpeakRussian(QCoreApplication& application) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    auto* translator = new QTranslator(&application);
    if (translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    }
}

// The arguments without Qt's own window options (-platform offscreen,
// -style fusion, ...), which QApplication takes later: the parser here runs
// before it and would call them unknown.
QStringList WithoutQtOptions(const QStringList& arguments) {
    static const QStringList withValue{
        "platform", "platformpluginpath", "platformtheme", "plugin",      "qwindowgeometry",
        "geometry", "qwindowtitle",       "title",         "qwindowicon", "icon",
        "style",    "stylesheet",         "session",       "display",     "name"};
    static const QStringList flags{"reverse", "widgetcount", "nograb", "dograb", "sync"};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QStringLiteral("--")) {
            kept += arguments.mid(i);
            break;
        }
        QString name = arg;
        while (name.startsWith(u'-')) {
            name.remove(0, 1);
        }
        const bool option = i > 0 && arg.startsWith(u'-') && arg.size() > 1;
        if (option && withValue.contains(name.section(u'=', 0, 0))) {
            if (!name.contains(u'=')) {
                ++i; // its value too
            }
            continue;
        }
        if (option && flags.contains(name)) {
            continue;
        }
        kept << arg;
    }
    return kept;
}

} // namespace

QStringList TApplication::FilesFromCommandLine(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    Name(application);
    SpeakRussian(application);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Окно, которое переставляет элементы списка: сначала стоящие на "
                       "нечётных местах, по порядку, затем стоящие на чётных, в обратном "
                       "порядке (места считаются с нуля, пустые пропускаются)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("файл"),
        QStringLiteral("Файл, текст которого окно покажет в левом поле; несколько файлов "
                       "идут один за другим как один список."),
        QStringLiteral("[файл…]"));
    if (!parser.parse(WithoutQtOptions(QCoreApplication::arguments()))) {
        std::fprintf(stderr, "%s\n%s\n", qUtf8Printable(parser.errorText()),
                     qUtf8Printable(QStringLiteral("Подробнее: oddeven --help")));
        std::exit(2);
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(0);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parser.showVersion();
    }
    return parser.positionalArguments();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Name(*this);
    // Lets the desktop match the window to the installed desktop entry.
    setDesktopFileName(QStringLiteral("org.oddeven.oddeven"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/org.oddeven.oddeven.svg")));
    SpeakRussian(*this);
    memory::HoldReserve();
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
    // Whatever ran short, the message box has the reserve's memory.
    memory::ReleaseReserve();
    try {
        if (const ExceptionHandler& handler = Handler()) {
            handler(message);
        }
    } catch (...) {
        // Showing the error failed too (out of memory, most likely). There is
        // nobody left to tell; the data is still as it was.
    }
    memory::HoldReserve();
}

void TApplication::ShowException(const std::exception_ptr& error) noexcept {
    try {
        ShowError(ExceptionMessage(error));
    } catch (...) {
        // Building the message failed (out of memory); see ShowError.
    }
}
