// A click whose work fails: the user is shown the reason, nothing the user
// typed or loaded changes, and the window goes on working.
//
// Memory running out is made real here: this program links the failing
// operator new, and a test arms it so that the next allocation of at least
// Large bytes fails. Only the element operations ask for blocks that big
// (their line vectors), so the failure lands inside a click's work.

#include "elements/elements.h"
#include "formdriver.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/tform1.h"
#include "testing/failingnew.h"

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {
constexpr std::size_t Large = 1 << 20;
} // namespace

Q_DECLARE_METATYPE(std::exception_ptr)

using namespace formdriver;

class TestTForm1Faults : public QObject {
    Q_OBJECT

private slots:
    void init() {
        shown_.clear();
        details_.clear();
        previousHandler_ =
            TApplication::SetExceptionHandler([this](QWidget*, const UserMessage& message) {
                shown_.append(message.text);
                details_.append(message.details);
            });
        form_ = formdriver::FreshForm();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup() {
        failingnew::Disarm();
        form_.reset();
        TApplication::SetExceptionHandler(previousHandler_);
    }

    // Whatever escapes a click reaches the user in Russian; the developer's
    // own words go to the box's details.
    void exceptionMessageIsRussian_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("details");
        const QString internal = usermessage::InternalError({}).text;
        QTest::newRow("line index out of range")
            << std::make_exception_ptr(elements::LineIndexOutOfRange(7, 3)) << internal
            << "line index 7 is out of bounds (3 lines)";
        QTest::newRow("other standard exception")
            << std::make_exception_ptr(std::runtime_error("line 3 is broken")) << internal
            << "line 3 is broken";
        QTest::newRow("out of memory") << std::make_exception_ptr(std::bad_alloc())
                                       << usermessage::OutOfMemory().text << QString();
        QTest::newRow("the program's own message")
            << std::make_exception_ptr(
                   TUserError({QStringLiteral("Файл «a» не найден."), QStringLiteral("ENOENT")}))
            << "Файл «a» не найден."
            << "ENOENT";
        QTest::newRow("not a standard exception")
            << std::make_exception_ptr(42) << usermessage::UnknownError().text << QString();
    }
    void exceptionMessageIsRussian() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        QFETCH(QString, details);
        TApplication::Guard(form_.get(), [&] { std::rethrow_exception(error); });
        QCOMPARE(shown_, QStringList{text});
        QCOMPARE(details_, QStringList{details});
    }

    // The real error box: a Russian title, the text, the details behind a
    // button, closed by the user.
    void errorBoxHasRussianTitleAndDetails() {
        TApplication::SetExceptionHandler(previousHandler_);
        QString title;
        QString text;
        QString details;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            title = box->windowTitle();
            text = box->text();
            details = box->detailedText();
            box->accept();
        });
        TApplication::Guard(form_.get(), [] { throw elements::LineIndexOutOfRange(7, 3); });
        QCOMPARE(title, QStringLiteral("Ошибка"));
        QVERIFY(text.startsWith(QStringLiteral("Операция прервана")));
        QCOMPARE(details, QStringLiteral("line index 7 is out of bounds (3 lines)"));
    }

    void loadOutOfMemoryChangesNothing() {
        Type(form_->Memo1, QStringLiteral("a\nb\nc"));
        Click(form_->Button1);
        const QStringList big = Numbered(100'000);
        form_->Memo1->setPlainText(big.join(u'\n'));

        failingnew::FailFrom(Large);
        Click(form_->Button1);
        failingnew::Disarm();

        QCOMPARE(shown_.size(), 1);
        QVERIFY(shown_.front().startsWith(QStringLiteral("Недостаточно памяти")));
        QCOMPARE(Lines(form_->Memo1), big);
        QCOMPARE(elements::Elements.Size(), elements::InitialSize);
        QCOMPARE(elements::Elements[0], std::string("a"));
        QCOMPARE(elements::Elements[3], std::string());

        // The window still works.
        Click(form_->Button1);
        Click(form_->Button2);
        QCOMPARE(Lines(form_->Memo2), Reordered(big));
        QCOMPARE(shown_.size(), 1);
    }

    void resultOutOfMemoryChangesNothing() {
        const QStringList big = Numbered(100'000);
        form_->Memo1->setPlainText(big.join(u'\n'));
        Click(form_->Button1);
        Type(form_->Memo2, QStringLiteral("earlier\nresult"));

        failingnew::FailFrom(Large);
        Click(form_->Button2);
        failingnew::Disarm();

        QCOMPARE(shown_.size(), 1);
        QCOMPARE(Lines(form_->Memo2), (QStringList{"earlier", "result"}));
        QCOMPARE(elements::Elements[99'999], std::string("line 99999"));

        Click(form_->Button2);
        QCOMPARE(Lines(form_->Memo2), Reordered(big));
    }

private:
    std::unique_ptr<TForm1> form_;
    QStringList shown_;
    QStringList details_;
    TApplication::ExceptionHandler previousHandler_;
};

QTEST_MAIN(TestTForm1Faults)
#include "tst_tform1faults.moc"
