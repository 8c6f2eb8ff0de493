/*
 * Sorts the program's arguments into files, options left to Qt and requests answered with text,
 * and words the messages for a window with no display. Parse comes first and looks at the
 * arguments alone; MissingDisplay then judges the environment before Qt connects, and
 * UnreachableDisplay describes a connection that failed. Both of these find the platform through
 * PlatformOf, where the command line outranks the environment, and give a Missing that
 * NoDisplayLine turns into one bilingual line. Nothing here prints or exits: the caller does that
 * with the text returned.
 */
#include "mainwindow/commandline.h"

#include "oddeven_version.h"

namespace commandline {

namespace {

const QString Help =
    QStringLiteral("Использование: oddeven [ПАРАМЕТР]... [ФАЙЛ]...\n"
                   "Окно, которое переставляет элементы списка: сначала стоящие на нечётных\n"
                   "местах, по порядку, затем стоящие на чётных, в обратном порядке (места\n"
                   "считаются с нуля, пустые элементы пропускаются).\n"
                   "\n"
                   "ФАЙЛЫ открываются в левом поле, один за другим, как один список;\n"
                   "«-» — стандартный ввод, прочитанный до конца перед открытием окна.\n"
                   "\n"
                   "  -h, --help       показать эту справку и выйти\n"
                   "      --help-all   то же и параметры окна, которые читает Qt\n"
                   "  -v, --version    показать версию и выйти\n"
                   "\n"
                   "Для сценариев и списков любого размера есть команда oddeven-filter.\n");

// Appended to Help for --help-all, so it starts with an empty line to stand apart from it.
const QString QtOptions =
    QStringLiteral("\n"
                   "Параметры окна, которые читает Qt:\n"
                   "  -platform ИМЯ    платформа окна (xcb, wayland, offscreen, windows...)\n"
                   "  -style ИМЯ       стиль элементов окна (fusion, windows...)\n"
                   "  -stylesheet ФАЙЛ таблица стилей Qt\n"
                   "  -reverse         расположение справа налево\n"
                   "  -display ДИСПЛЕЙ X-дисплей (вместо переменной DISPLAY)\n");

// ODDEVEN_VERSION has to be a string literal: it is joined to its neighbours at compile time.
const QString Version = QStringLiteral("oddeven " ODDEVEN_VERSION "\nЛицензия: MIT.\n");

// Qt's window options, which QApplication reads itself: those that take a
// value, and those that don't.
const QStringList QtWithValue{
    "platform", "platformpluginpath", "platformtheme", "plugin",      "qwindowgeometry",
    "geometry", "qwindowtitle",       "title",         "qwindowicon", "icon",
    "style",    "stylesheet",         "session",       "display",     "name"};
const QStringList QtFlags{"reverse", "widgetcount", "nograb", "dograb", "sync"};

// An option's name without its dashes and any "=value".
QString NameOf(const QString& arg) {
    // Any number of leading dashes is dropped, so "-platform=xcb" and "--platform=xcb" both give
    // "platform". An argument of dashes alone gives an empty name.
    qsizetype start = 0;
    while (start < arg.size() && arg[start] == u'-') {
        ++start;
    }
    return arg.mid(start).section(u'=', 0, 0);
}

Request Error(const QString& problem) {
    return {Request::Action::Error,
            {},
            QStringLiteral("oddeven: %1\nПодробнее: oddeven --help\n").arg(problem)};
}

// The value of Qt's window option -NAME (-NAME VALUE or -NAME=VALUE), or
// empty.
QString OptionOf(const QStringList& arguments, const QString& name) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QStringLiteral("--")) {
            break;
        }
        // The first match wins, and arguments after "--" are files, so they are never searched.
        if (arg.startsWith(u'-') && NameOf(arg) == name) {
            if (arg.contains(u'=')) {
                // Everything after the first "=" is kept, further ones included: "-title=a=b"
                // gives "a=b".
                return arg.section(u'=', 1);
            }
            return i + 1 < arguments.size() ? arguments[i + 1] : QString();
        }
    }
    return {};
}

// The value of the environment's variable NAME, or empty.
QString ValueOf(const QStringList& environment, const QString& name) {
    // The "=" belongs to the prefix so that a longer name with the same beginning does not match.
    // A variable set to nothing gives the same empty result as one not set.
    const QString prefix = name + u'=';
    for (const QString& entry : environment) {
        if (entry.startsWith(prefix)) {
            return entry.mid(prefix.size());
        }
    }
    return {};
}

// The platform Qt is asked for (-platform, or QT_QPA_PLATFORM), without its
// options; empty where Qt picks it.
QString PlatformOf(const QStringList& arguments, const QStringList& environment) {
    QString platform = OptionOf(arguments, QStringLiteral("platform"));
    if (platform.isEmpty()) {
        platform = ValueOf(environment, QStringLiteral("QT_QPA_PLATFORM"));
    }
    // Platform options follow a colon: "offscreen:name=value" is compared as "offscreen".
    return platform.section(u':', 0, 0);
}

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
bool IsSet(const QStringList& environment, const QString& name) {
    return !ValueOf(environment, name).isEmpty();
}
#endif

} // namespace

// Goes left to right and stops at the first argument that settles the answer: "a.txt --help" gives
// Help with no files, while "--wrong --help" gives the error about "--wrong".
Request Parse(const QStringList& arguments) {
    Request request;
    bool optionsEnd = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // This test comes before the option tests because a lone "-" starts with a dash yet means
        // a file. After "--" even "-h" is a file, and so is a second "--".
        if (optionsEnd || arg == QStringLiteral("-") || !arg.startsWith(u'-')) {
            request.files << arg;
            continue;
        }
        if (arg == QStringLiteral("--")) {
            optionsEnd = true;
            continue;
        }
        const QString name = NameOf(arg);
        if (QtWithValue.contains(name)) {
            // In "-platform xcb a.txt" the value is skipped here, or "xcb" would be taken for a
            // file. With "=" the value is in the same argument. A missing value at the end just
            // ends the loop.
            if (!arg.contains(u'=')) {
                ++i; // its value too
            }
            continue;
        }
        // A flag given a value, as in "-reverse=1", is not accepted as Qt's and ends as an unknown
        // option.
        if (QtFlags.contains(name) && !arg.contains(u'=')) {
            continue;
        }
        if (arg == QStringLiteral("-h") || arg == QStringLiteral("--help") ||
            arg == QStringLiteral("-?")) {
            return {Request::Action::Help, {}, Help};
        }
        if (arg == QStringLiteral("--help-all")) {
            return {Request::Action::Help, {}, Help + QtOptions};
        }
        if (arg == QStringLiteral("-v") || arg == QStringLiteral("--version")) {
            return {Request::Action::Version, {}, Version};
        }
        return Error(QStringLiteral("неизвестный параметр «%1»").arg(arg));
    }
    return request;
}

Missing MissingDisplay(const QStringList& arguments, const QStringList& environment) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    Q_UNUSED(arguments);
    Q_UNUSED(environment);
    return {};
#else
    const QString platform = PlatformOf(arguments, environment);
    const bool x11 = IsSet(environment, QStringLiteral("DISPLAY"));
    const bool wayland = IsSet(environment, QStringLiteral("WAYLAND_DISPLAY"));
    // With no platform asked for, either display variable is enough; a named platform needs its
    // own. Other platforms, such as offscreen, pass without a check.
    if (platform.isEmpty()) {
        if (!x11 && !wayland) {
            return {QStringLiteral("не заданы ни DISPLAY, ни WAYLAND_DISPLAY"),
                    QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set")};
        }
    } else if (platform == QStringLiteral("xcb")) {
        if (!x11) {
            return {QStringLiteral("не задан DISPLAY"), QStringLiteral("DISPLAY is not set")};
        }
    } else if (platform.startsWith(QStringLiteral("wayland"))) {
        if (!wayland) {
            return {QStringLiteral("не задан WAYLAND_DISPLAY"),
                    QStringLiteral("WAYLAND_DISPLAY is not set")};
        }
    }
    return {};
#endif
}

Missing UnreachableDisplay(const QStringList& arguments, const QStringList& environment) {
    // As Qt picks where none is asked for: Wayland first where the session
    // is one, then X11 (its default here), each with the display it names.
    const QString platform = PlatformOf(arguments, environment);
    // -display outranks the variable, so the message names the display asked for on the command
    // line.
    QString x11 = OptionOf(arguments, QStringLiteral("display"));
    if (x11.isEmpty()) {
        x11 = ValueOf(environment, QStringLiteral("DISPLAY"));
    }
    const QString wayland = ValueOf(environment, QStringLiteral("WAYLAND_DISPLAY"));
    // A session of type "wayland" counts even without WAYLAND_DISPLAY; the message then says that
    // the variable is not set.
    const bool waylandSession =
        !wayland.isEmpty() ||
        ValueOf(environment, QStringLiteral("XDG_SESSION_TYPE")) == QStringLiteral("wayland");
    QStringList russian;
    QStringList english;
    // The two lists grow together, one entry for each display. With no platform named, a Wayland
    // session adds its entry here and X11 adds a second below.
    if (platform.startsWith(QStringLiteral("wayland")) || (platform.isEmpty() && waylandSession)) {
        russian << (wayland.isEmpty() ? QStringLiteral("к Wayland (WAYLAND_DISPLAY не задан)")
                                      : QStringLiteral("к Wayland-дисплею «%1»").arg(wayland));
        english << (wayland.isEmpty() ? QStringLiteral("Wayland (WAYLAND_DISPLAY is not set)")
                                      : QStringLiteral("the Wayland display \"%1\"").arg(wayland));
    }
    if (platform.isEmpty() || platform == QStringLiteral("xcb")) {
        russian << (x11.isEmpty() ? QStringLiteral("к X11 (DISPLAY не задан)")
                                  : QStringLiteral("к X-дисплею «%1»").arg(x11));
        english << (x11.isEmpty() ? QStringLiteral("X11 (DISPLAY is not set)")
                                  : QStringLiteral("the X display \"%1\"").arg(x11));
    }
    // Reached only with a named platform that is neither xcb nor a Wayland one, so the name is not
    // empty.
    if (russian.isEmpty()) {
        russian << QStringLiteral("к платформе окна «%1»").arg(platform);
        english << QStringLiteral("the window platform \"%1\"").arg(platform);
    }
    // There are one or two entries at this point. With wayland-0 and :0 the English part reads:
    // cannot connect to the Wayland display "wayland-0" or the X display ":0".
    return {QStringLiteral("не удалось подключиться ") +
                (russian.size() == 1 ? russian[0]
                                     : QStringLiteral("ни %1, ни %2").arg(russian[0], russian[1])),
            QStringLiteral("cannot connect to ") + english.join(QStringLiteral(" or "))};
}

// Both texts go into one arg call, which fills the places in a single pass: a "%2" inside a
// display's name stays as it is.
QString NoDisplayLine(const Missing& missing) {
    return QStringLiteral("oddeven: окну негде открыться: %1 (no display for the window: %2)\n")
        .arg(missing.russian, missing.english);
}

} // namespace commandline
