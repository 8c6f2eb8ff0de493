#pragma once

// The window program's command line: what it asks for, worked out from the
// arguments alone (no display, no application object), so that --help,
// --version and a bad command line are answered on the terminal before any
// window is needed, and the parsing can be tested as a table.
//
//   oddeven [OPTION]... [FILE]...
//
// Qt's own window options (-platform NAME, -style NAME, ...) are left out
// here and left to Qt, which reads them from the same command line later.

#include <QString>
#include <QStringList>

namespace commandline {

struct Request {
    enum class Action {
        Window,  // open the window, with files (if any) in the left box
        Help,    // print Text and end with status 0
        Version, // likewise
        Error,   // print Text on standard error and end with status 2
    };
    Action action = Action::Window;
    QStringList files;
    QString text;
};

// arguments as QCoreApplication::arguments() gives them, the program first.
[[nodiscard]] Request Parse(const QStringList& arguments);

// What is missing for the window to open, in Russian and in English; both
// empty when nothing seems to be.
struct Missing {
    QString russian;
    QString english;
};

// Whether there is a display to open the window on, judged by the platform
// Qt would use (-platform, QT_QPA_PLATFORM) and the display variables; a
// Windows or macOS desktop always has one. environment: NAME=VALUE entries.
[[nodiscard]] Missing MissingDisplay(const QStringList& arguments, const QStringList& environment);

// What the window could not connect to, when a display was named but Qt could
// reach none: each display it may have tried (the platform asked for, or
// those the display variables and -display name), with its name.
[[nodiscard]] Missing UnreachableDisplay(const QStringList& arguments,
                                         const QStringList& environment);

// The one line said when the window can't open for want of a display.
[[nodiscard]] QString NoDisplayLine(const Missing& missing);

} // namespace commandline
