#include "mainwindow/commandline.h"
#include "mainwindow/console.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/tform1.h"

#include <QFile>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

bool StandardInputIsATerminal() {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

// Whether Qt is setting up the window system: a fatal message from Qt then
// means there is no display to be had. Its other messages meanwhile wait, to
// be said only if the window does open.
bool connecting = false;
QtMessageHandler qtHandler = nullptr;
// The command line, for the message when no display can be reached.
QStringList arguments;
struct Held {
    QtMsgType type;
    QString message;
};
std::vector<Held> held;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (connecting && type == QtFatalMsg) {
        // Qt would abort with advice to reinstall; the truth is simpler.
        console::Say(stderr,
                     commandline::NoDisplayLine(commandline::UnreachableDisplay(
                         arguments, QProcessEnvironment::systemEnvironment().toStringList())));
        std::_Exit(1);
    }
    if (connecting) {
        held.push_back({type, message});
        return;
    }
    qtHandler(type, context, message);
}

// The command line, read before anything needs a display: answered here when
// it asks for help, the version or is wrong.
commandline::Request ReadCommandLine(int argc, char** argv) {
    // The arguments as the system passed them (on Windows, in Unicode).
    const QCoreApplication reader(argc, argv);
    arguments = QCoreApplication::arguments();
    commandline::Request request = commandline::Parse(arguments);
    switch (request.action) {
    case commandline::Request::Action::Help:
    case commandline::Request::Action::Version:
        std::exit(console::Say(stdout, request.text) ? 0 : 1);
    case commandline::Request::Action::Error:
        console::Say(stderr, request.text);
        std::exit(2);
    case commandline::Request::Action::Window:
        break;
    }
    const commandline::Missing missing = commandline::MissingDisplay(
        arguments, QProcessEnvironment::systemEnvironment().toStringList());
    if (!missing.russian.isEmpty()) {
        console::Say(stderr, commandline::NoDisplayLine(missing));
        std::exit(1);
    }
    return request;
}

// Standard input, for "-" among the files: read whole before the window
// shows, so that the window never waits on it. At a terminal, the user is
// told how to end it.
textfile::Bytes ReadStandardInput() {
    if (StandardInputIsATerminal()) {
#ifdef Q_OS_WIN
        std::fputs("oddeven: читается стандартный ввод; конец — Ctrl+Z и Enter (reading standard "
                   "input; Ctrl+Z and Enter end it)\n",
                   stderr);
#else
        std::fputs("oddeven: читается стандартный ввод; конец — Ctrl+D (reading standard input; "
                   "Ctrl+D ends it)\n",
                   stderr);
#endif
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        return {{}, usermessage::CannotRead(textfile::StandardInputName, in.errorString())};
    }
    try {
        return textfile::ReadStream(in, textfile::StandardInputName);
    } catch (const std::bad_alloc&) {
        return {{}, usermessage::FileOutOfMemory({textfile::StandardInputName})};
    }
}

} // namespace

int main(int argc, char* argv[]) {
    const commandline::Request request = ReadCommandLine(argc, argv);
    qtHandler = qInstallMessageHandler(OnQtMessage);
    connecting = true;
    TApplication application(argc, argv);
    connecting = false;
    for (const Held& message : held) {
        qtHandler(message.type, QMessageLogContext(), message.message);
    }
    held.clear();
    application.CreateForm(Form1);
    if (request.files.contains(textfile::StandardInputName)) {
        Form1->SetStandardInput(ReadStandardInput());
    }
    if (!request.files.isEmpty()) {
        // Once the window is up and painted, so that a message about the
        // file has it to stand in front of.
        Form1->OpenWhenPainted(request.files);
    }
    return application.Run();
}
