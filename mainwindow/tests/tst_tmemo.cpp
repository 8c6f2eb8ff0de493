// The text box seen as a line list: what Count, Strings, Add, Delete and Assign
// make of the box's text.

#include "mainwindow/memory.h"
#include "mainwindow/tmemo.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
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

    // Reading the lines in order from a large box (which reads from one copy
    // of its text) gives what reading them one by one does.
    void largeBoxReadInOrder() {
        QStringList lines;
        for (int i = 0; i < 5000; ++i) {
            lines << (i % 9 == 0 ? QString() : QStringLiteral("строка %1 \u00a0").arg(i));
        }
        memo_->setPlainText(lines.join(u'\n'));
        QCOMPARE(ListLines(memo_->Lines()), lines);
        QCOMPARE(QString::fromStdString(memo_->Lines().Strings(4999)), lines[4999]);
    }

    // A rewrite by the program is one step back, with the box's own typing
    // history behind it, and one step forward again.
    void rewriteIsOneStepWithHistoryKept() {
        memo_->show();
        QVERIFY(QTest::qWaitForWindowExposed(memo_.get()));
        QTest::keyClicks(memo_.get(), "ab");
        memo_->ReplaceText(QStringLiteral("first\nresult"));
        memo_->ReplaceText(QStringLiteral("second"));
        QCOMPARE(memo_->toPlainText(), QStringLiteral("second"));
        memo_->Undo();
        QCOMPARE(memo_->toPlainText(), QStringLiteral("first\nresult"));
        memo_->Undo();
        QCOMPARE(memo_->toPlainText(), QStringLiteral("ab"));
        memo_->Undo(); // the typing, step by step
        QVERIFY(memo_->toPlainText() != QStringLiteral("ab"));
        while (memo_->CanUndo()) {
            memo_->Undo();
        }
        QCOMPARE(memo_->toPlainText(), QString());
        while (memo_->CanRedo()) {
            memo_->Redo();
        }
        QCOMPARE(memo_->toPlainText(), QStringLiteral("second"));
        // Typing after an undo: what was undone is gone, as in any editor.
        memo_->Undo();
        memo_->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo_.get(), "!");
        QVERIFY(!memo_->CanRedo());
        QCOMPARE(memo_->toPlainText(), QStringLiteral("first\nresult!"));
        // The lines as read now, not as they were before the typing.
        QCOMPARE(ListLines(memo_->Lines()), (QStringList{"first", "result!"}));
    }

    // Writing the text the box already holds changes nothing.
    void sameTextIsNoStep() {
        memo_->ReplaceText(QStringLiteral("a\nb"));
        const std::size_t steps = memo_->StepsBack();
        memo_->ReplaceText(QStringLiteral("a\nb"));
        QCOMPARE(memo_->StepsBack(), steps);
        memo_->ReplaceText(QStringLiteral("a\nb\n")); // a different text: a step
        QCOMPARE(memo_->StepsBack(), steps + 1);
    }

    // Small texts keep their whole history; large ones only as much as the
    // budget allows (the box's own size, or the floor), oldest first, and
    // always the one step back.
    void historyHasABudget_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("all");
        QTest::newRow("100 entries: every step kept") << 100 << true;
        QTest::newRow("100,000 entries: the budget") << 100'000 << false;
    }
    void historyHasABudget() {
        QFETCH(int, lines);
        QFETCH(bool, all);
        for (int round = 0; round < 8; ++round) {
            QStringList text;
            for (int i = 0; i < lines; ++i) {
                text << QStringLiteral("result %1 entry %2").arg(round).arg(i);
            }
            memo_->ReplaceText(text.join(u'\n'));
        }
        const std::size_t current =
            memory::ForDocument(static_cast<std::size_t>(memo_->document()->characterCount()),
                                static_cast<std::size_t>(memo_->document()->blockCount()));
        const std::size_t budget = std::max(current, TMemo::HistoryBudgetFloor);
        QVERIFY(memo_->StepsBack() >= 1);
        QVERIFY(memo_->HistoryBytes() <= budget || memo_->StepsBack() == 1);
        if (all) {
            QCOMPARE(memo_->StepsBack(), std::size_t{8}); // the empty box and 7 results
            for (int round = 6; round >= 0; --round) {
                memo_->Undo();
                QVERIFY(memo_->toPlainText().startsWith(QStringLiteral("result %1").arg(round)));
            }
        } else {
            QVERIFY(memo_->StepsBack() < 8);
            memo_->Undo();
            QVERIFY(memo_->toPlainText().startsWith(QStringLiteral("result 6")));
        }
    }

    // A box larger than the floor keeps as many steps as its own size holds:
    // three results, together over the floor, all stay behind a larger one.
    void historyGrowsWithTheCurrentText() {
        const auto text = [](int round, int lines) {
            QStringList entries;
            for (int i = 0; i < lines; ++i) {
                entries << QStringLiteral("result %1 entry %2").arg(round).arg(i);
            }
            return entries.join(u'\n');
        };
        const auto currentBytes = [this] {
            return memory::ForDocument(
                static_cast<std::size_t>(memo_->document()->characterCount()),
                static_cast<std::size_t>(memo_->document()->blockCount()));
        };
        memo_->ReplaceText(text(0, 4'000));
        // A floor that holds two of the results but not three.
        const std::size_t floor = currentBytes() * 5 / 2;
        memo_->SetHistoryFloor(floor);
        for (int round = 1; round < 3; ++round) {
            memo_->ReplaceText(text(round, 4'000));
        }
        memo_->ReplaceText(text(3, 40'000));
        // What the test stands on: the kept steps are over the floor, and
        // within the current text's size.
        QVERIFY(memo_->HistoryBytes() > floor);
        QVERIFY(memo_->HistoryBytes() <= currentBytes());
        QCOMPARE(memo_->StepsBack(), std::size_t{4}); // the empty box and 3 results
        for (int round = 2; round >= 0; --round) {
            memo_->Undo();
            QCOMPARE(memo_->toPlainText(), text(round, 4'000));
        }
    }

    // Copy and cut put plain text on the clipboard, lines ending in LF.
    void copyIsPlainText() {
        memo_->setPlainText(QStringLiteral("один\nдва\u00a0три\nfour"));
        memo_->selectAll();
        memo_->Copy();
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied);
        QCOMPARE(copied->formats(), QStringList{"text/plain"});
        QCOMPARE(copied->text(), QStringLiteral("один\nдва\u00a0три\nfour"));
        // Most of the box, from inside its first line to inside its last.
        QTextCursor cursor = memo_->textCursor();
        cursor.setPosition(2);
        cursor.setPosition(16, QTextCursor::KeepAnchor);
        memo_->setTextCursor(cursor);
        memo_->Copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ин\nдва\u00a0три\nfou"));
        // A smaller part, cut.
        cursor.setPosition(5);
        cursor.setPosition(8, QTextCursor::KeepAnchor);
        memo_->setTextCursor(cursor);
        memo_->Cut();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("два"));
        QCOMPARE(memo_->document()->toRawText(), QStringLiteral("один\u2029\u00a0три\u2029four"));
        // The standard menu's entries do the same (from an empty clipboard,
        // so that only the entry can have put the text there).
        memo_->selectAll();
        QGuiApplication::clipboard()->clear();
        const std::unique_ptr<QMenu> menu = memo_->CreateContextMenu({1, 1});
        int copies = 0;
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QStringLiteral("edit-copy")) {
                action->trigger();
                ++copies;
            }
        }
        QCOMPARE(copies, 1);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("один\n\u00a0три\nfour"));
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});
    }

    // A paste is one step, however large; the cursor after it.
    void pasteIsOneStep_data() {
        QTest::addColumn<int>("lines");
        QTest::newRow("a few lines, in place") << 3;
        QTest::newRow("a large paste, built aside") << TMemo::LargeLines + 1;
    }
    void pasteIsOneStep() {
        QFETCH(int, lines);
        memo_->show();
        QVERIFY(QTest::qWaitForWindowExposed(memo_.get()));
        QTest::keyClicks(memo_.get(), "ab");
        QTest::keyClick(memo_.get(), Qt::Key_Left);
        QStringList pasted;
        for (int i = 0; i < lines; ++i) {
            pasted << QStringLiteral("p%1").arg(i);
        }
        QGuiApplication::clipboard()->setText(pasted.join(u'\n'));
        memo_->paste();
        QCOMPARE(memo_->toPlainText(), u'a' + pasted.join(u'\n') + u'b');
        QCOMPARE(memo_->textCursor().position(), memo_->document()->characterCount() - 2);
        memo_->Undo();
        QCOMPARE(memo_->toPlainText(), QStringLiteral("ab"));
    }

    // Deleting or typing over a large selection is one step too, done aside,
    // under the busy cursor.
    void largeSelectionReplaced_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "";
        QTest::newRow("Delete") << int(Qt::Key_Delete) << "";
        QTest::newRow("a letter") << int(Qt::Key_X) << "x";
    }
    void largeSelectionReplaced() {
        QFETCH(int, key);
        QFETCH(QString, after);
        QStringList lines;
        for (int i = 0; i < TMemo::LargeLines * 2; ++i) {
            lines << QStringLiteral("line %1").arg(i);
        }
        memo_->setPlainText(lines.join(u'\n'));
        memo_->show();
        QVERIFY(QTest::qWaitForWindowExposed(memo_.get()));
        memo_->selectAll();
        bool busy = false;
        connect(memo_.get(), &QPlainTextEdit::textChanged, this, [&busy] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            busy = busy || (cursor != nullptr && cursor->shape() == Qt::WaitCursor);
        });
        QTest::keyClick(memo_.get(), Qt::Key(key));
        QCOMPARE(memo_->toPlainText(), after);
        QVERIFY(busy);
        memo_->Undo();
        QCOMPARE(memo_->document()->blockCount(), TMemo::LargeLines * 2);
    }

private:
    std::unique_ptr<TMemo> memo_;
};

QTEST_MAIN(TestTMemo)
#include "tst_tmemo.moc"
