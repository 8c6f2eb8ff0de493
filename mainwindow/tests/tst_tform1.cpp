// The window driven as a user drives it: typing or pasting into the left box,
// clicking the buttons, reading the right box.

#include "elements/elements.h"
#include "formdriver.h"
#include "mainwindow/tform1.h"

#include <QPalette>
#include <QTest>
#include <QTextLayout>

#include <memory>

using namespace formdriver;

// Drives a real form through its widgets: text goes into Memo1, Button1 loads its lines into the
// array elements::Elements, and Button2 rebuilds Memo2 from that array. The expected order takes
// the even positions going up, then the odd ones going down, counting from 1, so five lines a to e
// give b, d, e, c, a. The array is global while the form is made anew for each run, and the load
// and the result are separate clicks, so several tests change Memo1 between them. The rest cover
// focus, keys, undo history and palette.
class TestTForm1 : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every data row, not just once per function, so the rows of a table
    // don't see each other's text or undo history. Waiting for exposure matters to the tests that
    // need focus, layout or painting.
    void init() {
        form_ = formdriver::FreshForm();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    // Called after a failed row too, so the form is gone before the next one is made.
    void cleanup() { form_.reset(); }

    void typedLines_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        // (The order itself is the core's, tested there; these are what typing
        // adds: Enter as the break, a break at the end, nothing, Cyrillic.)
        QTest::newRow("five lines") << "a\nb\nc\nd\ne" << QStringList{"b", "d", "e", "c", "a"};
        // The empty line still takes position 2, so d stays at 4 and counts as even: evens give ""
        // and d, odds going down give c and a. The empty entry is then left out of the result,
        // hence d, c, a.
        QTest::newRow("empty line typed keeps neighbours' parity")
            << "a\n\nc\nd" << QStringList{"d", "c", "a"};
        QTest::newRow("trailing line break") << "a\nb\nc\n" << QStringList{"b", "c", "a"};
        QTest::newRow("nothing typed") << "" << QStringList{};
        QTest::newRow("Cyrillic typed") << "один\nдва\nтри" << QStringList{"два", "три", "один"};
    }
    // The last check makes sure that neither click alters the source box.
    void typedLines() {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        Type(form_->Memo1, typed);
        Click(form_->Button1);
        Click(form_->Button2);
        QCOMPARE(Lines(form_->Memo2), expected);
        QCOMPARE(form_->Memo1->toPlainText(), typed);
    }

    // Wrapping is only how a line is shown; one paragraph must load as one entry, however many
    // rows it takes on screen.
    void longWrappedLineStaysOneEntry() {
        // 60 repeats of 16 characters, less the trimmed last space: 959 characters.
        const QString longLine = QStringLiteral("long words wrap ").repeated(60).trimmed();
        Paste(form_->Memo1, longLine + QStringLiteral("\nb\nc"));
        // Confirms that the text really wraps, without which the test would prove nothing. It is
        // retried because the layout may come after the paste.
        QTRY_VERIFY(form_->Memo1->document()->firstBlock().layout()->lineCount() > 2);
        Click(form_->Button1);
        Click(form_->Button2);
        QCOMPARE(Lines(form_->Memo2), (QStringList{"b", "c", longLine}));
        QTRY_VERIFY(form_->Memo2->document()->lastBlock().layout()->lineCount() > 2);
    }

    // Button2 reads the array and not Memo1: three lines are there to be counted, but none was
    // loaded, so the result is empty and what was typed in Memo2 is gone.
    void resultBeforeAnyLoadIsEmpty() {
        Type(form_->Memo1, QStringLiteral("a\nb\nc"));
        Type(form_->Memo2, QStringLiteral("typed"));
        Click(form_->Button2);
        QCOMPARE(Lines(form_->Memo2), QStringList{});
    }

    void textTypedIntoResultIsReplaced() {
        Type(form_->Memo2, QStringLiteral("typed\nby hand"));
        Type(form_->Memo1, QStringLiteral("a\nb"));
        Click(form_->Button1);
        Click(form_->Button2);
        QCOMPARE(Lines(form_->Memo2), (QStringList{"b", "a"}));
    }

    // The entries come from the last load, but how many of them are used comes from Memo1 at the
    // moment Button2 is clicked.
    void resultUsesLineCountAtClick_data() {
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("atResult");
        QTest::addColumn<QStringList>("expected");
        // Five entries loaded, three lines at the click: only a, b, c are used, giving position 2,
        // then 3 and 1.
        QTest::newRow("lines deleted after load") << "a\nb\nc\nd\ne"
                                                  << "a\nb\nc" << QStringList{"b", "c", "a"};
        // Five lines at the click, but positions 4 and 5 were never loaded: they are empty and
        // drop out, and x and y don't appear.
        QTest::newRow("lines added after load") << "a\nb\nc"
                                                << "a\nb\nc\nx\ny" << QStringList{"b", "c", "a"};
    }
    void resultUsesLineCountAtClick() {
        QFETCH(QString, loaded);
        QFETCH(QString, atResult);
        QFETCH(QStringList, expected);
        Type(form_->Memo1, loaded);
        Click(form_->Button1);
        // With everything selected, the typing replaces the old text instead of adding to it.
        form_->Memo1->selectAll();
        Type(form_->Memo1, atResult);
        Click(form_->Button2);
        QCOMPARE(Lines(form_->Memo2), expected);
    }

    // A load overwrites only as many entries as it has lines. After a to e and then x, y, z the
    // array holds x, y, z, d, e.
    void shorterLoadKeepsLaterEntries() {
        Type(form_->Memo1, QStringLiteral("a\nb\nc\nd\ne"));
        Click(form_->Button1);
        form_->Memo1->selectAll();
        Type(form_->Memo1, QStringLiteral("x\ny\nz"));
        Click(form_->Button1);
        form_->Memo1->selectAll();
        // Only the number of these lines matters: five makes the result reach the older d and e.
        // Evens y, d, then odds going down e, z, x.
        Type(form_->Memo1, QStringLiteral("1\n2\n3\n4\n5"));
        Click(form_->Button2);
        QCOMPARE(Lines(form_->Memo2), (QStringList{"y", "d", "e", "z", "x"}));
    }

    // The second click rebuilds the box rather than appending to it.
    void resultTwiceIsTheSame() {
        Type(form_->Memo1, QStringLiteral("a\nb\nc"));
        Click(form_->Button1);
        Click(form_->Button2);
        Click(form_->Button2);
        QCOMPARE(Lines(form_->Memo2), (QStringList{"b", "c", "a"}));
    }

    // Tab has to leave the boxes instead of being typed into them, which the two text checks at
    // the end confirm.
    void tabMovesFocusInTabOrder() {
        form_->activateWindow();
        form_->Memo1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form_->Memo1);
        Type(form_->Memo1, QStringLiteral("a"));
        // Starts from Memo1, so it comes last: the fourth Tab closes the circle.
        const QList<QWidget*> order{form_->Memo2, form_->Button1, form_->Button2, form_->Memo1};
        for (QWidget* expected : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Names are compared rather than pointers, so a failure says which control had the
            // focus.
            QTRY_COMPARE(QApplication::focusWidget()->objectName(), expected->objectName());
        }
        QCOMPARE(form_->Memo1->toPlainText(), QStringLiteral("a"));
        QCOMPARE(form_->Memo2->toPlainText(), QString());
    }

    void enterStartsNewLineInBothBoxes() {
        for (TMemo* memo : {form_->Memo1, form_->Memo2}) {
            Type(memo, QStringLiteral("a\nb"));
            QCOMPARE(Lines(memo), (QStringList{"a", "b"}));
        }
    }

    // Every rewrite of the result box is one step of its undo history.
    void resultBuildingIsOneUndoStep() {
        // The history built here, oldest first: the typed notes, the result b, c, a, the result y,
        // x, and the "!" typed after it. The undos below walk it backwards.
        TMemo* memo2 = form_->Memo2;
        Type(memo2, QStringLiteral("my\nnotes"));
        Type(form_->Memo1, QStringLiteral("a\nb\nc"));
        Click(form_->Button1);
        Click(form_->Button2);
        QCOMPARE(Lines(memo2), (QStringList{"b", "c", "a"}));
        form_->Memo1->selectAll();
        Type(form_->Memo1, QStringLiteral("x\ny"));
        Click(form_->Button1);
        Click(form_->Button2);
        QCOMPARE(Lines(memo2), (QStringList{"y", "x"}));
        // Typed after the result: its own steps, apart from the rewrite's.
        memo2->moveCursor(QTextCursor::End);
        Type(memo2, QStringLiteral("!"));

        memo2->setFocus();
        const auto key = [memo2](Qt::KeyboardModifiers modifiers) {
            QTest::keyClick(memo2, Qt::Key_Z, modifiers);
        };
        // The first undo takes back only the "!"; the next two each take back a whole rewrite,
        // with no half-built result in between.
        key(Qt::ControlModifier);
        QCOMPARE(Lines(memo2), (QStringList{"y", "x"}));
        key(Qt::ControlModifier);
        QCOMPARE(Lines(memo2), (QStringList{"b", "c", "a"}));
        key(Qt::ControlModifier);
        QCOMPARE(Lines(memo2), (QStringList{"my", "notes"}));
        // The typing before the first click is still there, step by step.
        key(Qt::ControlModifier);
        QVERIFY(memo2->toPlainText() != QStringLiteral("my\nnotes"));
        // The number of steps the typing left is not fixed here, so undo runs until the history is
        // used up.
        while (memo2->CanUndo()) {
            key(Qt::ControlModifier);
        }
        QCOMPARE(memo2->toPlainText(), QString());

        // Redo walks forward again to the newest result.
        while (memo2->CanRedo()) {
            key(Qt::ControlModifier | Qt::ShiftModifier);
        }
        // The "!" was typed at the end of the last line, so it comes back on x.
        QCOMPARE(Lines(memo2), (QStringList{"y", "x!"}));
        // Memo1 and the array were never touched by it.
        QCOMPARE(Lines(form_->Memo1), (QStringList{"x", "y"}));
        // The second load had two lines and left index 2 alone, so the third entry is still c from
        // the first load.
        QCOMPARE(elements::Elements[2], std::string("c"));
    }

    // Two buttons by three keys, six rows. The keypad's Enter is a key code of its own and arrives
    // with the keypad modifier.
    void enterOnFocusedButtonClicksIt_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        for (const char* name : {"Button1", "Button2"}) {
            QTest::addRow("%s Enter", name)
                << name << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::NoModifier);
            QTest::addRow("%s keypad Enter", name)
                << name << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
            QTest::addRow("%s Space", name)
                << name << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::NoModifier);
        }
    }
    void enterOnFocusedButtonClicksIt() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        Type(form_->Memo1, QStringLiteral("a\nb\nc\nd\ne"));
        auto* target = form_->findChild<TButton*>(button);
        QVERIFY(target);
        int clicks = 0;
        // The lambda refers to a local variable, so the button must not be clicked once this
        // function has returned; cleanup then destroys the button and the connection with it.
        connect(target, &TButton::clicked, this, [&clicks] { ++clicks; });
        form_->activateWindow();
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key(key), modifiers);
        // Exactly one: a key handled both by the button and by the form would count two.
        QCOMPARE(clicks, 1);
        if (button == QStringLiteral("Button1")) {
            // Index 4 is the fifth line, so the click did the load as well as sending its signal.
            // Button2's rows load nothing and check the count alone.
            QCOMPARE(elements::Elements[4], std::string("e"));
        }
        // Neither button is a default button that Enter in a box would press.
        QVERIFY(!form_->Button1->isDefault() && !form_->Button2->isDefault());
        // Enter in a box must stay a line break, so the count remains at 1.
        form_->Memo1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form_->Memo1);
        QTest::keyClick(form_->Memo1, Qt::Key_Return);
        QCOMPARE(clicks, 1);
    }

    void shiftEnterStartsANewLine_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Shift+Enter")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Shift+keypad Enter")
            << int(Qt::Key_Enter) << (Qt::ShiftModifier | Qt::KeypadModifier);
    }
    // Qt's text editors by default put a line separator inside the same paragraph for Shift+Enter;
    // here it has to start a new line as plain Enter does.
    void shiftEnterStartsANewLine() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        for (TMemo* memo : {form_->Memo1, form_->Memo2}) {
            Type(memo, QStringLiteral("a"));
            QTest::keyClick(memo, Qt::Key(key), modifiers);
            Type(memo, QStringLiteral("b"));
            QCOMPARE(Lines(memo), (QStringList{"a", "b"}));
            QVERIFY(!memo->toPlainText().contains(QChar::LineSeparator));
        }
        // The load must see two lines as well: b and a in the result come from positions 2 and 1.
        Click(form_->Button1);
        Click(form_->Button2);
        QCOMPARE(Lines(form_->Memo2), (QStringList{"b", "a"}));
    }

    // A theme change while the program runs: the window keeps the button-face
    // colour and its captions the text colour of the same palette.
    void followsALiveThemeChange() {
        // The palette belongs to the application and outlives the form, so the old one is kept to
        // put back and to compare with.
        const QPalette before = QApplication::palette();
        QPalette dark = before;
        // Button and Window get different colours, so the checks can tell which of the two the
        // form's background follows.
        dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::ButtonText, Qt::white);
        QApplication::setPalette(dark);
        QTRY_COMPARE(form_->palette().color(form_->backgroundRole()), QColor(0x35, 0x35, 0x35));
        QCOMPARE(form_->Label1->palette().color(form_->Label1->foregroundRole()),
                 QColor(Qt::white));
        // What is painted: the background between the controls.
        const QImage shot = form_->grab().toImage();
        // The palette alone doesn't show what is drawn, so one pixel near the top left corner,
        // clear of the controls, is read from a picture of the form.
        QCOMPARE(shot.pixelColor(8, 8), QColor(0x35, 0x35, 0x35));
        QApplication::setPalette(before);
        // The way back is checked too: the form must not hold on to the dark colour.
        QTRY_COMPARE(form_->palette().color(form_->backgroundRole()),
                     before.color(QPalette::Button));
    }

private:
    // Owned here; the tests reach its controls through this pointer, which is valid from init to
    // cleanup.
    std::unique_ptr<TForm1> form_;
};

QTEST_MAIN(TestTForm1)
#include "tst_tform1.moc"
