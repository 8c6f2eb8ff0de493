// Long work on the window: a large text going into a box (opened, pasted, or
// the result) shows its progress in a dialog of the form's, with Отмена;
// cancelling it leaves both boxes, the element array and the undo history as
// they were, and says nothing. Memory that runs out while the text goes in
// (after the check before it passed) leaves the box as it was, with a true
// message. The dialog is made to come at once, so that large texts of a few
// pieces do.

#include "formdriver.h"
#include "mainwindow/memory.h"
#include "mainwindow/progress.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/usermessage.h"

#include <QApplication>
#include <QClipboard>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace formdriver;

class TestTForm1Progress : public QObject {
    Q_OBJECT

private slots:
    void init() {
        form_ = FreshForm();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        messages_.clear();
        previous_ = TApplication::SetExceptionHandler(
            [this](QWidget*, const UserMessage& message) { messages_ << message.text; });
        previousShowAfter_ = Progress::SetShowAfter(0);
        // Work of the user's to keep: typing in both boxes, a loaded array.
        Type(form_->Memo1, QStringLiteral("a\nb\nc"));
        Click(form_->Button1);
        Click(form_->Button2);
        Type(form_->Memo2, QStringLiteral("!"));
    }
    void cleanup() {
        memory::SetSystemAvailable({});
        Progress::SetShowAfter(previousShowAfter_);
        TApplication::SetExceptionHandler(previous_);
        form_.reset();
    }

    void operations_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("during"); // what happens while the text goes in
        for (const QString operation : {"open", "paste", "result"}) {
            for (const QString during : {"nothing", "cancel", "memory gone"}) {
                QTest::addRow("%s, %s", qUtf8Printable(operation), qUtf8Printable(during))
                    << operation << during;
            }
        }
    }
    void operations() {
        QFETCH(QString, operation);
        QFETCH(QString, during);
        // Several of the pieces a document is built from.
        const QStringList big = Numbered(int(TMemo::BuildPiece * 3 / 12), QStringLiteral("e"));
        const QString bigText = big.join(u'\n');
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("big.txt"));
        WriteFile(file, bigText.toUtf8());
        if (operation == "result") {
            // Memo1 holds the large list (its own history kept), loaded.
            form_->Memo1->ReplaceText(bigText);
            Click(form_->Button1);
        }
        QGuiApplication::clipboard()->setText(bigText);
        const QString memo1 = form_->Memo1->toPlainText();
        const QString memo2 = form_->Memo2->toPlainText();
        const std::size_t back1 = form_->Memo1->StepsBack();
        const std::size_t back2 = form_->Memo2->StepsBack();
        const std::size_t loaded = elements::Elements.Size();

        // Once the dialog is up: what the user (or the system) does then.
        bool dialogSeen = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialogSeen) {
                return;
            }
            dialogSeen = true;
            QCOMPARE(dialog->windowModality(), Qt::WindowModal);
            QCOMPARE(dialog->parentWidget(), form_.get());
            QCOMPARE(dialog->labelText(), usermessage::FillingBox());
            if (during == "cancel") {
                auto* cancel = dialog->findChild<QPushButton*>();
                QVERIFY(cancel != nullptr);
                QCOMPARE(cancel->text(), usermessage::CancelButton());
                QTest::mouseClick(cancel, Qt::LeftButton);
            } else if (during == "memory gone") {
                memory::SetSystemAvailable([] { return std::size_t{1} << 20; });
            }
        });
        watch.start(0);
        bool done = false;
        if (operation == "open") {
            done = form_->OpenFiles({file});
        } else if (operation == "paste") {
            form_->Memo1->setFocus();
            form_->Memo1->moveCursor(QTextCursor::End);
            QTest::keyClick(form_->Memo1, Qt::Key_V, Qt::ControlModifier);
        } else {
            Click(form_->Button2);
        }
        watch.stop();
        memory::SetSystemAvailable({});
        QVERIFY(dialogSeen);
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        TMemo* changed = operation == "result" ? form_->Memo2 : form_->Memo1;
        const QString expected = operation == "open"    ? bigText
                                 : operation == "paste" ? memo1 + bigText
                                                        : Reordered(big).join(u'\n');
        if (during == "nothing") {
            QVERIFY(messages_.isEmpty());
            QCOMPARE(changed->toPlainText(), expected);
            QCOMPARE(done, operation == "open");
            return;
        }
        // The boxes, the array and the history as they were.
        QCOMPARE(form_->Memo1->toPlainText(), memo1);
        QCOMPARE(form_->Memo2->toPlainText(), memo2);
        QCOMPARE(form_->Memo1->StepsBack(), back1);
        QCOMPARE(form_->Memo2->StepsBack(), back2);
        QCOMPARE(elements::Elements.Size(), loaded);
        QVERIFY(!done);
        if (during == "cancel") {
            QVERIFY(messages_.isEmpty());
        } else {
            QCOMPARE(messages_.size(), 1);
            QVERIFY2(messages_[0].startsWith(QStringLiteral("Недостаточно памяти")),
                     qUtf8Printable(messages_[0]));
        }
        // The typing before still undoes, step by step.
        form_->Memo2->setFocus();
        QTest::keyClick(form_->Memo2, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Lines(form_->Memo2), (QStringList{"b", "c", "a"}));
    }

private:
    std::unique_ptr<TForm1> form_;
    QStringList messages_;
    TApplication::ExceptionHandler previous_;
    int previousShowAfter_ = 0;
};

QTEST_MAIN(TestTForm1Progress)
#include "tst_tform1progress.moc"
