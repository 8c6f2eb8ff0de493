// The window program's command line: what the parser makes of it (a table),
// whether a display is missing, and the real program answering without any
// display at all.

#include "mainwindow/commandline.h"

#include "oddeven_version.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using commandline::Request;

// QTest stores and fetches the cells of a data table by meta-type, so the enum is declared to that
// system here. The macro specialises a Qt template, which is why it stands outside any namespace
// and ahead of the first column of this type.
Q_DECLARE_METATYPE(Request::Action)

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this before parse() and then runs parse() once per row. The cells must follow
    // the order and types of the columns; a plain literal is accepted for a QString column.
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Request::Action>("action");
        QTest::addColumn<QStringList>("files");
        // A fragment looked for in the request's text, not the whole of it; an empty cell
        // therefore matches whatever text there is.
        QTest::addColumn<QString>("says");
        using A = Request::Action;
        QTest::newRow("nothing") << QStringList{} << A::Window << QStringList{} << "";
        QTest::newRow("a file") << QStringList{"list.txt"} << A::Window << QStringList{"list.txt"}
                                << "";
        QTest::newRow("files in order") << QStringList{"b.txt", "a.txt", "c.txt"} << A::Window
                                        << QStringList{"b.txt", "a.txt", "c.txt"} << "";
        // The doubled backslashes are C++ escapes: the second path is \\server\share\x.csv. Both
        // must come back unchanged, Cyrillic letters included.
        QTest::newRow("Windows paths")
            << QStringList{"C:\\Папка\\список.txt", "\\\\server\\share\\x.csv"} << A::Window
            << QStringList{"C:\\Папка\\список.txt", "\\\\server\\share\\x.csv"} << "";
        // Three shapes of option: -platform takes the next argument with it, so "offscreen" must
        // not turn up as a file; --style=fusion carries its own value; -reverse takes none, so
        // b.txt right after it is still a file.
        QTest::newRow("Qt's options left to Qt")
            << QStringList{"-platform", "offscreen", "a.txt", "--style=fusion", "-reverse", "b.txt"}
            << A::Window << QStringList{"a.txt", "b.txt"} << "";
        // The "--" itself is dropped, and --help behind it must not ask for help: the action stays
        // Window.
        QTest::newRow("after --, options are files")
            << QStringList{"--", "--help", "-"} << A::Window << QStringList{"--help", "-"} << "";
        QTest::newRow("-h") << QStringList{"-h"} << A::Help << QStringList{} << "Использование";
        // Help wins even when a file comes first, and the file is not handed on.
        QTest::newRow("--help with files")
            << QStringList{"a.txt", "--help"} << A::Help << QStringList{} << "Использование";
        QTest::newRow("--help-all lists Qt's options")
            << QStringList{"--help-all"} << A::Help << QStringList{} << "-platform";
        // ODDEVEN_VERSION has to be a string literal, since it is joined to the text before it at
        // compile time.
        QTest::newRow("-v") << QStringList{"-v"} << A::Version << QStringList{}
                            << "oddeven " ODDEVEN_VERSION;
        QTest::newRow("--version") << QStringList{"--version"} << A::Version << QStringList{}
                                   << "oddeven " ODDEVEN_VERSION;
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << A::Error << QStringList{} << "«--bogus»";
    }
    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(Request::Action, action);
        QFETCH(QStringList, files);
        QFETCH(QString, says);
        // The program's name goes first, where argv[0] stands in a real command line; the rows
        // hold just what follows it.
        const Request request = commandline::Parse(QStringList{"oddeven"} + arguments);
        QCOMPARE(request.action, action);
        QCOMPARE(request.files, files);
        QVERIFY2(request.text.contains(says), qUtf8Printable(request.text));
    }

    // Every line of the help fits in 80 columns.
    void helpFitsTheTerminal() {
        // The length is counted in UTF-16 units, one for each Cyrillic or Latin letter, so Russian
        // lines are not measured as twice their width, as UTF-8 bytes would be.
        const Request request = commandline::Parse({"oddeven", "--help-all"});
        for (const QString& line : request.text.split(u'\n')) {
            QVERIFY2(line.size() <= 80, qUtf8Printable(line));
        }
    }

    void missingDisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        // NAME=value strings handed to the function as an argument, so a row describes its own
        // environment instead of changing the test process's.
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("missing");
        QTest::newRow("X11") << QStringList{} << QStringList{"DISPLAY=:0"} << false;
        QTest::newRow("Wayland") << QStringList{} << QStringList{"WAYLAND_DISPLAY=wayland-0"}
                                 << false;
        QTest::newRow("neither") << QStringList{} << QStringList{"HOME=/root"} << true;
        // A variable that is set but empty counts the same as one that is not set.
        QTest::newRow("an empty DISPLAY") << QStringList{} << QStringList{"DISPLAY="} << true;
        QTest::newRow("offscreen by variable")
            << QStringList{} << QStringList{"QT_QPA_PLATFORM=offscreen"} << false;
        QTest::newRow("offscreen by option")
            << QStringList{"-platform", "offscreen"} << QStringList{} << false;
        // Once a platform is named, its own variable is what counts: the Wayland display given
        // here does not help xcb. The next row is the reverse, with the platform given as an
        // option in its "=" form.
        QTest::newRow("xcb without DISPLAY")
            << QStringList{} << QStringList{"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=w"} << true;
        QTest::newRow("wayland without WAYLAND_DISPLAY")
            << QStringList{"-platform=wayland"} << QStringList{"DISPLAY=:0"} << true;
    }
    void missingDisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(bool, missing);
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
        QSKIP("a Windows or macOS desktop always has a display");
#endif
        const commandline::Missing found =
            commandline::MissingDisplay(QStringList{"oddeven"} + arguments, environment);
        // An empty text means that nothing is missing. The two languages have to agree: both
        // filled or both empty.
        QCOMPARE(!found.russian.isEmpty(), missing);
        QCOMPARE(!found.english.isEmpty(), missing);
    }

    // What the window says it could not reach: each display Qt tries, by
    // the name it was given.
    void unreachableDisplay_data() {
        // Here both texts are compared whole, so a change of wording or quotation marks in either
        // language has to be made in these rows too.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("english");
        QTest::newRow("X11") << QStringList{} << QStringList{"DISPLAY=:7"}
                             << "не удалось подключиться к X-дисплею «:7»"
                             << "cannot connect to the X display \":7\"";
        QTest::newRow("a Wayland socket that isn't there, X11 not set")
            << QStringList{} << QStringList{"WAYLAND_DISPLAY=wayland-9"}
            << "не удалось подключиться ни к Wayland-дисплею «wayland-9», ни к X11 (DISPLAY не "
               "задан)"
            << "cannot connect to the Wayland display \"wayland-9\" or X11 (DISPLAY is not set)";
        QTest::newRow("both")
            << QStringList{} << QStringList{"DISPLAY=:7", "WAYLAND_DISPLAY=w"}
            << "не удалось подключиться ни к Wayland-дисплею «w», ни к X-дисплею «:7»"
            << "cannot connect to the Wayland display \"w\" or the X display \":7\"";
        // The option outranks the variable: the message names :3, not :7.
        QTest::newRow("-display names the X display")
            << QStringList{"-display", ":3"} << QStringList{"DISPLAY=:7"}
            << "не удалось подключиться к X-дисплею «:3»"
            << "cannot connect to the X display \":3\"";
        // WAYLAND_DISPLAY is set but must not be mentioned, as xcb alone was asked for.
        QTest::newRow("xcb asked for")
            << QStringList{}
            << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:7", "WAYLAND_DISPLAY=w"}
            << "не удалось подключиться к X-дисплею «:7»"
            << "cannot connect to the X display \":7\"";
        QTest::newRow("another platform")
            << QStringList{"-platform", "vnc"} << QStringList{"DISPLAY=:7"}
            << "не удалось подключиться к платформе окна «vnc»"
            << "cannot connect to the window platform \"vnc\"";
    }
    void unreachableDisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, russian);
        QFETCH(QString, english);
        const commandline::Missing found =
            commandline::UnreachableDisplay(QStringList{"oddeven"} + arguments, environment);
        QCOMPARE(found.russian, russian);
        QCOMPARE(found.english, english);
    }

    // The real program, with no display at all: every option --help lists
    // answers, and the window itself says in one line what is missing.
    void answersWithoutADisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        // The exit code: 0 for an answered option, 1 when the window has no display, 2 for an
        // option that is not known.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Использование: oddeven"
                                << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "Использование: oddeven"
                            << "";
        QTest::newRow("--help-all") << QStringList{"--help-all"} << 0 << "-platform"
                                    << "";
        QTest::newRow("--version")
            << QStringList{"--version"} << 0 << "oddeven " ODDEVEN_VERSION << "";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << "oddeven " ODDEVEN_VERSION << "";
        QTest::newRow("Qt's options are left to Qt")
            << QStringList{"-platform", "offscreen", "--style=fusion", "--version"} << 0
            << "oddeven " ODDEVEN_VERSION << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                        << "Подробнее: oddeven --help";
        QTest::newRow("no display") << QStringList{} << 1 << ""
                                    << "no display for the window: neither DISPLAY nor "
                                       "WAYLAND_DISPLAY is set";
        QTest::newRow("a Wayland socket that isn't there")
            << QStringList{} << 1 << ""
            << "no display for the window: cannot connect to the Wayland display "
               "\"oddeven-test-no-such-socket\" or X11 (DISPLAY is not set)";
    }
    void answersWithoutADisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
#if defined(Q_OS_WIN)
        // The tag is a const char*; making one side a QByteArray compares the characters, where
        // two bare pointers would compare addresses.
        if (QTest::currentDataTag() == QByteArray("no display") ||
            QTest::currentDataTag() == QByteArray("a Wayland socket that isn't there")) {
            QSKIP("a Windows desktop always has a display");
        }
#endif
        QProcess program;
        // Starts from the real environment, so that the program still has what it needs to run,
        // then takes out what could give it a display. An inherited QT_QPA_PLATFORM=offscreen
        // would let the "no display" row open a window and never exit by itself.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        const QTemporaryDir runtime; // (Wayland's library speaks up without one)
        // Wayland looks for a relative socket name in XDG_RUNTIME_DIR; a new, empty folder there
        // makes sure the connection fails. The folder lasts until this function returns, after the
        // program has ended.
        if (QTest::currentDataTag() == QByteArray("a Wayland socket that isn't there")) {
            environment.insert("WAYLAND_DISPLAY", "oddeven-test-no-such-socket");
            environment.insert("XDG_RUNTIME_DIR", runtime.path());
        }
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ODDEVEN_PROGRAM), arguments);
        // Fails if the program could not be started, or is still running after QProcess's default
        // wait of 30 seconds, as it would be with a window open.
        QVERIFY(program.waitForFinished());
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        const QString gotOut = QString::fromUtf8(program.readAllStandardOutput());
        const QString gotErr = QString::fromUtf8(program.readAllStandardError());
        // What is expected, and nothing where nothing is.
        if (out.isEmpty()) {
            QCOMPARE(gotOut, QString());
        } else {
            QVERIFY2(gotOut.contains(out), qUtf8Printable(gotOut));
        }
        if (err.isEmpty()) {
            QCOMPARE(gotErr, QString());
        } else {
            QVERIFY2(gotErr.contains(err), qUtf8Printable(gotErr));
            // Counts whole lines, so a stray warning from a library fails the row: status 1 allows
            // one line, status 2 allows 1 + 1 = 2, the error and the pointer to --help.
            QCOMPARE(gotErr.count(u'\n'), 1 + (status == 2 ? 1 : 0));
        }
    }
};

// Builds a main() with a QCoreApplication, so the test itself runs without a display. The .moc is
// included after it because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
