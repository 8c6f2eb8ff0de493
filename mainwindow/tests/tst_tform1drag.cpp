// Text dragged with the mouse, on X11 (the offscreen platform has no drag
// and drop): a move from one box to the other, and within a box,
// takes the text out of its place only once it is in the new one. When the
// memory for it can't be had (made short through the memory check's seam),
// both boxes keep their text and the message comes once the drop is over.

#include "formdriver.h"
#include "mainwindow/memory.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/usermessage.h"

#include <QGuiApplication>
#include <QTest>

#include <memory>

using namespace formdriver;

namespace {

// The point of a box's viewport where character `position` is shown.
QPoint PointOf(TMemo* memo, int position) {
    QTextCursor cursor(memo->document());
    cursor.setPosition(position);
    return memo->cursorRect(cursor).center();
}

} // namespace

class TestTForm1Drag : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // (The offscreen platform has no drag and drop; Windows' runs its own
        // loop, which the test's mouse doesn't drive.)
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            QSKIP("a drag is driven here on X11 only");
        }
    }
    void init() {
        form_ = FreshForm();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        messages_.clear();
        previous_ = TApplication::SetExceptionHandler([this](QWidget*, const UserMessage& message) {
            // Never while the drop is being handled.
            QVERIFY(!dropping_);
            messages_ << message.text;
        });
    }
    void cleanup() {
        memory::SetSystemAvailable({});
        TApplication::SetExceptionHandler(previous_);
        form_.reset();
    }

    void moved_data() {
        QTest::addColumn<bool>("acrossBoxes");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("isShort");
        for (const bool across : {true, false}) {
            for (const int lines : {3, TMemo::LargeLines + 5}) {
                for (const bool isShort : {false, true}) {
                    QTest::addRow("%s, %d lines%s", across ? "to the other box" : "within a box",
                                  lines, isShort ? ", memory short" : "")
                        << across << lines << isShort;
                }
            }
        }
    }
    void moved() {
        QFETCH(bool, acrossBoxes);
        QFETCH(int, lines);
        QFETCH(bool, isShort);
        TMemo* from = form_->Memo1;
        TMemo* to = acrossBoxes ? form_->Memo2 : form_->Memo1;
        const QStringList text = Numbered(lines, QStringLiteral("w"));
        from->setPlainText(QStringLiteral("head\n") + text.join(u'\n'));
        form_->Memo2->setPlainText(QStringLiteral("there"));
        // The lines after "head\n" selected (from the end, so that the top
        // stays in view), dropped at the very start.
        QTextCursor selection(from->document());
        selection.movePosition(QTextCursor::End);
        selection.setPosition(5, QTextCursor::KeepAnchor);
        from->setTextCursor(selection);
        from->setFocus();
        // Short, where it is, once the drag has its text: for the drop.
        DragText(
            from, PointOf(from, 5 + 2), to, QPoint(2, 2),
            [isShort] {
                if (isShort) {
                    memory::SetSystemAvailable([] { return std::size_t{1} << 10; });
                }
            },
            &dropping_);

        const QString moved = text.join(u'\n');
        if (isShort) {
            QTRY_COMPARE(messages_, QStringList{usermessage::PasteOutOfMemory().text});
            QCOMPARE(from->toPlainText(), QStringLiteral("head\n") + moved);
            QCOMPARE(form_->Memo2->toPlainText(), QStringLiteral("there"));
        } else if (acrossBoxes) {
            QCOMPARE(from->toPlainText(), QStringLiteral("head\n"));
            QCOMPARE(to->toPlainText(), moved + QStringLiteral("there"));
        } else {
            QCOMPARE(from->toPlainText(), moved + QStringLiteral("head\n"));
        }
        QVERIFY(!isShort || messages_.size() == 1);
    }

private:
    std::unique_ptr<TForm1> form_;
    QStringList messages_;
    TApplication::ExceptionHandler previous_;
    bool dropping_ = false;
};

QTEST_MAIN(TestTForm1Drag)
#include "tst_tform1drag.moc"
