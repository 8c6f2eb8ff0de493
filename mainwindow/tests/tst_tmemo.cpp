// The text box seen as a line list: what Count, Strings, Add, Delete and Assign
// make of the box's text.

#include "mainwindow/tmemo.h"

#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <memory>
#include <stdexcept>

namespace {

QStringList ListLines(const elements::LineList& list) {
    QStringList lines;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        lines.append(QString::fromStdString(list.Strings(i)));
    }
    return lines;
}

} // namespace

class TestTMemo : public QObject {
    Q_OBJECT

private slots:
    void init() {
        memo_ = std::make_unique<TMemo>();
        memo_->resize(201, 105);
    }
    void cleanup() { memo_.reset(); }

    void readsLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty box") << "" << QStringList{};
        QTest::newRow("one line without break") << "a" << QStringList{"a"};
        QTest::newRow("final break starts no line") << "a\nb\n" << QStringList{"a", "b"};
        QTest::newRow("two final breaks give one empty line") << "a\nb\n\n"
                                                              << QStringList{"a", "b", ""};
        QTest::newRow("only a break") << "\n" << QStringList{""};
        QTest::newRow("blanks kept") << "  \n\t" << QStringList{"  ", "\t"};
        QTest::newRow("CRLF and CR breaks") << "a\r\nb\rc" << QStringList{"a", "b", "c"};
        QTest::newRow("NBSP and line separator kept")
            << QString::fromUtf8("a\u00a0b\u2028c")
            << QStringList{QString::fromUtf8("a\u00a0b\u2028c")};
        QTest::newRow("Cyrillic and emoji")
            << QString::fromUtf8("один\n😀 два") << QStringList{"один", QString::fromUtf8("😀 два")};
    }
    void readsLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        memo_->setPlainText(text);
        QCOMPARE(ListLines(memo_->Lines()), expected);
    }

    void longWrappedLineIsOneLine() {
        const QString line = QString(u'x').repeated(40) + QStringLiteral(" word").repeated(200);
        memo_->setPlainText(line + QStringLiteral("\nnext"));
        memo_->show();
        QVERIFY(QTest::qWaitForWindowExposed(memo_.get()));
        QTRY_VERIFY(memo_->document()->firstBlock().layout()->lineCount() > 1);
        QCOMPARE(ListLines(memo_->Lines()), (QStringList{line, "next"}));
    }

    void add_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("to empty box") << ""
                                      << "x" << QStringList{"x"};
        QTest::newRow("empty line to empty box") << ""
                                                 << "" << QStringList{""};
        QTest::newRow("after line without break") << "a"
                                                  << "b" << QStringList{"a", "b"};
        QTest::newRow("after final break") << "a\n"
                                           << "b" << QStringList{"a", "b"};
        QTest::newRow("empty line after line") << "a"
                                               << "" << QStringList{"a", ""};
        QTest::newRow("after empty line") << "a\n\n"
                                          << "b" << QStringList{"a", "", "b"};
    }
    void add() {
        QFETCH(QString, text);
        QFETCH(QString, added);
        QFETCH(QStringList, expected);
        memo_->setPlainText(text);
        memo_->Lines().Add(added.toStdString());
        QCOMPARE(ListLines(memo_->Lines()), expected);
    }

    void remove_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("first of three") << "a\nb\nc" << 0 << QStringList{"b", "c"};
        QTest::newRow("last without break") << "a\nb" << 1 << QStringList{"a"};
        QTest::newRow("last with final break") << "a\nb\n" << 1 << QStringList{"a"};
        QTest::newRow("only line") << "a" << 0 << QStringList{};
        QTest::newRow("empty line in the middle") << "a\n\nb" << 1 << QStringList{"a", "b"};
        QTest::newRow("empty last line") << "a\n\n" << 1 << QStringList{"a"};
    }
    void remove() {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(QStringList, expected);
        memo_->setPlainText(text);
        memo_->Lines().Delete(static_cast<std::size_t>(index));
        QCOMPARE(ListLines(memo_->Lines()), expected);
    }

    void indexPastEndThrowsAndChangesNothing() {
        memo_->setPlainText(QStringLiteral("a\nb\n"));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, (void)memo_->Lines().Strings(2));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, memo_->Lines().Delete(2));
        QCOMPARE(memo_->toPlainText(), QStringLiteral("a\nb\n"));
    }

    void assign_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("one line") << QStringList{"a"};
        QTest::newRow("empty last line") << QStringList{"a", ""};
        QTest::newRow("only empty lines") << QStringList{"", ""};
        QTest::newRow("non-ASCII")
            << QStringList{"один", QString::fromUtf8("😀\u00a0x"), QString::fromUtf8("a\u2028b")};
    }
    void assign() {
        QFETCH(QStringList, lines);
        memo_->setPlainText(QStringLiteral("typed\nby hand"));
        std::vector<std::string> assigned;
        for (const QString& line : lines) {
            assigned.push_back(line.toStdString());
        }
        memo_->Lines().Assign(assigned);
        QCOMPARE(ListLines(memo_->Lines()), lines);
    }

private:
    std::unique_ptr<TMemo> memo_;
};

QTEST_MAIN(TestTMemo)
#include "tst_tmemo.moc"
