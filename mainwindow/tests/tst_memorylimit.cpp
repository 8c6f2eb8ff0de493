// The window short of memory: the real window, in a child process whose
// address space is limited to what it uses plus a margin, over margins from
// far too small to enough, for the right button, a paste, opening a file
// (named, and chosen in the file dialog), the left button, copy and cut, and
// saving through the file dialog.
// At every limit the program must not crash; each box holds its old text or
// the complete new one; a message says so truly; and once the limit is
// lifted, both boxes work.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Where each thread of a child that hangs is, if gdb is there to say: a
// hang under a limit is rare and can't be seen once the child is gone.
QString StacksOf(const QProcess& child) {
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty()) {
        return QStringLiteral("(no gdb for the child's stacks)");
    }
    QProcess debugger;
    debugger.setProcessChannelMode(QProcess::MergedChannels);
    debugger.start(
        gdb, {"-batch", "-p", QString::number(child.processId()), "-ex", "thread apply all bt"});
    debugger.waitForFinished(60'000);
    return QString::fromUtf8(debugger.readAll());
}

// A memory control group of the test's own, below the one it runs in, for
// a child to join; its folder, or empty with why not where the machine
// doesn't let one be made.
QString MakeGroup(QString* whyNot) {
    QFile self(QStringLiteral("/proc/self/cgroup"));
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!self.open(QIODevice::ReadOnly) || !mounts.open(QIODevice::ReadOnly)) {
        *whyNot = QStringLiteral("no control groups here");
        return {};
    }
    const QStringList groups = QString::fromUtf8(self.readAll()).split(u'\n');
    const QStringList mounted = QString::fromUtf8(mounts.readAll()).split(u'\n');
    static int made = 0;
    const QString name =
        QStringLiteral("oddeven-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++made);
    // The memory controller's own hierarchy, then the unified one (where the
    // group's parent hands it the memory controller).
    for (const bool unified : {false, true}) {
        QString path;
        for (const QString& line : groups) {
            const QStringList parts = line.split(u':');
            if (parts.size() == 3 &&
                (unified ? parts[0] == "0" : parts[1].split(u',').contains("memory"))) {
                path = parts[2];
            }
        }
        for (const QString& line : mounted) {
            const QStringList fields = line.split(u' ');
            const qsizetype dash = fields.indexOf(QStringLiteral("-"));
            if (path.isEmpty() || dash < 5 || dash + 3 >= fields.size() || fields[3] != "/") {
                continue;
            }
            const bool match = unified ? fields[dash + 1] == "cgroup2"
                                       : fields[dash + 1] == "cgroup" &&
                                             fields[dash + 3].split(u',').contains("memory");
            if (!match) {
                continue;
            }
            const QString folder = fields[4] + path + u'/' + name;
            if (QDir().mkdir(folder)) {
                if (QFile::exists(folder + (unified ? "/memory.max" : "/memory.limit_in_bytes"))) {
                    return folder;
                }
                QDir().rmdir(folder);
            }
        }
    }
    *whyNot = QStringLiteral("no memory control group can be made here (it takes the right to "
                             "make one below the test's own, with the memory controller)");
    return {};
}

// The actions, each with enough margins to go from refused to done.
void AddRows(const QStringList& actions, const QList<int>& margins) {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("extraMiB");
    for (const QString& action : actions) {
        for (const int extra : margins) {
            QTest::addRow("%s, %d MiB", qUtf8Printable(action), extra) << action << extra;
        }
    }
}

} // namespace

class TestMemoryLimit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer needs more address space than any limit here leaves");
#endif
    }

    // 100,000 lines take about 30 MB in a box: the margins run from none to
    // well past that.
    void underALimit_data() {
        AddRows({"button2", "paste", "open", "startup", "button1", "copy", "cut", "open-dialog",
                 "save-dialog"},
                {0, 2, 8, 16, 24, 32, 40, 48, 64, 96, 112, 160, 256});
    }
    void underALimit() {
        Run();
    }

    // The same under a memory control group's limit, as a container or a
    // desktop's app slice sets one: what the address space never shows. (No
    // margin at all can't be had there: the system ends a program at its
    // first new page past the limit, before it can so much as check.)
    void underAGroupLimit_data() {
        AddRows({"button2", "paste", "open", "startup", "button1"}, {2, 8, 24, 48, 96, 256});
    }
    void underAGroupLimit() {
        RunInGroup();
    }

    // A drag, which takes a window system with drag and drop.
    void dragUnderALimit_data() {
        AddRows({"drag"}, {0, 8, 24, 48, 96, 256});
    }
    void dragUnderALimit() {
        if (!HasDragAndDrop()) {
            QSKIP(NoDragAndDrop);
        }
        Run();
    }
    void dragUnderAGroupLimit_data() {
        AddRows({"drag"}, {2, 24, 96, 256});
    }
    void dragUnderAGroupLimit() {
        if (!HasDragAndDrop()) {
            QSKIP(NoDragAndDrop);
        }
        RunInGroup();
    }

private:
    // (A QSKIP ends only the function it is in: the test functions skip.)
    static bool HasDragAndDrop() {
        return qgetenv("QT_QPA_PLATFORM") == "xcb";
    }
    static constexpr const char* NoDragAndDrop =
        "a drag takes a window system's drag and drop (run under a window manager)";

    void RunInGroup() {
        QString whyNot;
        const QString group = MakeGroup(&whyNot);
        if (group.isEmpty()) {
            QSKIP(qUtf8Printable(whyNot));
        }
        Run(group);
        // The child is gone: its group can go (once the kernel has let go
        // of it).
        bool removed = false;
        for (int tries = 0; !removed && tries < 100; ++tries) {
            removed = QDir().rmdir(group) || (QTest::qWait(50), false);
        }
        QVERIFY2(removed, qUtf8Printable(group));
    }

    // Runs the child for this row, under an address-space limit or in group.
    void Run(const QString& group = {}) {
        QFETCH(QString, action);
        QFETCH(int, extraMiB);
        QProcess child;
        // The child's scratch files in a folder of the test's, which goes
        // even where the child can't clean up (killed, or crashed).
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), scratch.path());
        child.setProcessEnvironment(environment);
        QStringList arguments{action, QStringLiteral("100000"), QString::number(extraMiB)};
        if (!group.isEmpty()) {
            arguments << group;
        }
        child.start(QStringLiteral(MEMORYLIMIT_CHILD), arguments);
        // (A child that could not start is said to be that, not a hang.)
        QVERIFY2(child.waitForStarted(60'000),
                 qUtf8Printable("the child did not start: " + child.errorString()));
        if (!child.waitForFinished(120'000)) {
            // (Line by line: a test message is cut short.)
            for (const QString& line : StacksOf(child).split(u'\n')) {
                qInfo("%s", qUtf8Printable(line));
            }
            QFAIL("the child hangs (where, above)");
        }
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        // (Killed by the kernel for the group's limit, as much as crashed.)
        QVERIFY2(child.exitStatus() == QProcess::NormalExit,
                 qUtf8Printable("crashed or killed: " + child.readAllStandardError()));
        QCOMPARE(child.exitCode(), 0);

        const QStringList lines = out.split(u'\n');
        QCOMPARE(lines.size(), 4);
        const QString outcome = lines[0].mid(8);
        const QString message = lines[1].mid(8);
        QCOMPARE(lines[2], QStringLiteral("after=ok"));
        if (outcome == "new") {
            QVERIFY2(message.isEmpty(), qUtf8Printable(message));
        } else {
            QCOMPARE(outcome, QStringLiteral("old"));
            // Refused before anything changed, and said so.
            QVERIFY2(message.startsWith(QStringLiteral("Недостаточно памяти")) ||
                         message.startsWith(QStringLiteral("Не хватает памяти")),
                     qUtf8Printable(message));
            QVERIFY2(message.contains(QRegularExpression(QStringLiteral("не измен[её]н"))),
                     qUtf8Printable(message));
        }
        // Far too small is refused; enough is done.
        if (extraMiB <= 2) {
            QCOMPARE(outcome, QStringLiteral("old"));
        }
        if (extraMiB == 256) {
            QCOMPARE(outcome, QStringLiteral("new"));
        }
        qInfo("%s",
              qUtf8Printable(QStringLiteral("%1%2 +%3 MiB: %4%5")
                                 .arg(action, group.isEmpty() ? "" : " (group)")
                                 .arg(extraMiB)
                                 .arg(outcome, message.isEmpty() ? "" : ", «" + message + "»")));
    }
};

QTEST_MAIN(TestMemoryLimit)
#include "tst_memorylimit.moc"
