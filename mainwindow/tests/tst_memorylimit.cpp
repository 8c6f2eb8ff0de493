// The window short of memory: the real window, in a child process whose
// address space is limited to what it uses plus a margin, over margins from
// far too small to enough, for the right button, a paste, opening a file
// (named, and chosen in the file dialog), the left button, copy and cut, and
// saving through the file dialog.
// At every limit the program must not crash; each box holds its old text or
// the complete new one; a message says so truly; and once the limit is
// lifted, both boxes work.

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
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

} // namespace

class TestMemoryLimit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer needs more address space than any limit here leaves");
#endif
    }

    void underALimit_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("extraMiB");
        // 100,000 lines take about 30 MB in a box: the margins run from none
        // to well past that.
        for (const QString action :
             {"button2", "paste", "open", "button1", "copy", "cut", "open-dialog", "save-dialog"}) {
            for (int extra : {0, 2, 8, 16, 24, 32, 40, 48, 64, 96, 112, 160, 256}) {
                QTest::addRow("%s, %d MiB", qUtf8Printable(action), extra) << action << extra;
            }
        }
    }
    void underALimit() {
        QFETCH(QString, action);
        QFETCH(int, extraMiB);
        QProcess child;
        child.start(QStringLiteral(MEMORYLIMIT_CHILD),
                    {action, QStringLiteral("100000"), QString::number(extraMiB)});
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
        QVERIFY2(child.exitStatus() == QProcess::NormalExit,
                 qUtf8Printable("crashed: " + child.readAllStandardError()));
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
        if (extraMiB == 0) {
            QCOMPARE(outcome, QStringLiteral("old"));
        }
        if (extraMiB == 256) {
            QCOMPARE(outcome, QStringLiteral("new"));
        }
        qInfo("%s",
              qUtf8Printable(QStringLiteral("%1 +%2 MiB: %3%4")
                                 .arg(action)
                                 .arg(extraMiB)
                                 .arg(outcome, message.isEmpty() ? "" : ", «" + message + "»")));
    }
};

QTEST_MAIN(TestMemoryLimit)
#include "tst_memorylimit.moc"
