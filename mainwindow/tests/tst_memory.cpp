// The window when the system says it has little memory (through the memory
// check's seam, so that the machine itself is never run short): every large
// operation is refused before anything changes, with a true message, and
// the user's text, its undo history and the clipboard stay as they were.

#include "formdriver.h"
#include "mainwindow/memory.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/usermessage.h"

#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace formdriver;

class TestMemory : public QObject {
    Q_OBJECT

private slots:
    void init() {
        form_ = FreshForm();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        messages_.clear();
        previous_ = TApplication::SetExceptionHandler(
            [this](QWidget*, const UserMessage& message) { messages_ << message.text; });
        // A box the user worked in: typed, then a result, then typed again.
        Type(form_->Memo1, QStringLiteral("typed\nlines"));
        Type(form_->Memo2, QStringLiteral("notes"));
    }
    void cleanup() {
        memory::SetSystemAvailable({});
        TApplication::SetExceptionHandler(previous_);
        form_.reset();
    }

    // Little memory: each operation refused, saying what stayed as it was.
    void refusedWhenShort_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("the result") << "result" << usermessage::OutOfMemory().text;
        QTest::newRow("opening a file") << "open"
                                        << "Недостаточно памяти, чтобы открыть файл";
        QTest::newRow("a paste") << "paste" << usermessage::PasteOutOfMemory().text;
        QTest::newRow("a copy") << "copy" << usermessage::CopyOutOfMemory().text;
        QTest::newRow("a cut") << "cut" << usermessage::CopyOutOfMemory().text;
        QTest::newRow("a file dialog") << "dialog" << usermessage::DialogOutOfMemory().text;
    }
    void refusedWhenShort() {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        const QStringList big = Numbered(200'000);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("big.txt"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(big.join(u'\n').toUtf8());
        }
        if (operation == "result") {
            form_->Memo1->ReplaceText(big.join(u'\n'));
            Click(form_->Button1);
        }
        QGuiApplication::clipboard()->setText(operation == "paste" ? big.join(u'\n')
                                                                   : QStringLiteral("before"));
        bool dialogOpened = false;
        form_->dialogs.fileToOpen = [&dialogOpened](QWidget*, const TForm1::FileQuestion&) {
            dialogOpened = true;
            return QString();
        };
        const QString memo1 = form_->Memo1->toPlainText();
        const QString memo2 = form_->Memo2->toPlainText();
        const bool memo2CouldUndo = form_->Memo2->CanUndo();

        // The system has 1 MiB to give.
        memory::SetSystemAvailable([] { return std::size_t{1} << 20; });
        if (operation == "result") {
            Click(form_->Button2);
        } else if (operation == "open") {
            QVERIFY(!form_->OpenFiles({file}));
        } else if (operation == "paste") {
            form_->Memo1->setFocus();
            QTest::keyClick(form_->Memo1, Qt::Key_V, Qt::ControlModifier);
        } else if (operation == "copy" || operation == "cut") {
            form_->Memo1->setFocus();
            form_->Memo1->selectAll();
            QTest::keyClick(form_->Memo1, operation == "copy" ? Qt::Key_C : Qt::Key_X,
                            Qt::ControlModifier);
        } else {
            form_->OpenClick();
        }
        memory::SetSystemAvailable({});

        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].startsWith(message) || messages_[0] == message,
                 qUtf8Printable(messages_[0]));
        QCOMPARE(form_->Memo1->toPlainText(), memo1);
        QCOMPARE(form_->Memo2->toPlainText(), memo2);
        QCOMPARE(form_->Memo2->CanUndo(), memo2CouldUndo);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 operation == "paste" ? big.join(u'\n') : QStringLiteral("before"));
        QVERIFY(!dialogOpened);
        // The user's history is whole: the typing comes back step by step.
        form_->Memo2->setFocus();
        QTest::keyClick(form_->Memo2, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(form_->Memo2->toPlainText() != QStringLiteral("notes"));
    }

    // Enough memory: the same operations go through.
    void doneWhenThere() {
        memory::SetSystemAvailable([] { return std::size_t{64} << 30; });
        Type(form_->Memo1, QStringLiteral("\nmore"));
        Click(form_->Button1);
        Click(form_->Button2);
        QCOMPARE(Lines(form_->Memo2), (QStringList{"lines", "more", "typed"}));
        form_->Memo2->setFocus();
        form_->Memo2->selectAll();
        QTest::keyClick(form_->Memo2, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("lines\nmore\ntyped"));
        QVERIFY(messages_.isEmpty());
    }

    // The check asks the system (or its stand-in) and the address space.
    void checkSeesBoth() {
        memory::SetSystemAvailable([] { return std::size_t{100} << 20; });
        QVERIFY(memory::Available(std::size_t{50} << 20));
        QVERIFY(!memory::Available(std::size_t{200} << 20));
        memory::SetSystemAvailable([] { return std::optional<std::size_t>(); });
        QVERIFY(memory::Available(std::size_t{50} << 20));
        // More than any address space: refused whatever the system says.
        memory::SetSystemAvailable([] { return SIZE_MAX; });
        QVERIFY(!memory::Available(SIZE_MAX / 2));
    }

private:
    std::unique_ptr<TForm1> form_;
    QStringList messages_;
    TApplication::ExceptionHandler previous_;
};

QTEST_MAIN(TestMemory)
#include "tst_memory.moc"
