// A click whose work fails: the user is shown the reason, nothing the user
// typed or loaded changes, and the window goes on working.
//
// Memory running out is made real here: this program replaces the global
// operator new, and while a test arms it, the first allocation of at least
// FailFrom bytes fails. Only the element operations ask for blocks that big
// (their line vectors), so the failure lands inside a click's work.

#include "elements/elements.h"
#include "formdriver.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/tform1.h"

#include <QTest>

#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

namespace {
constexpr std::size_t FailFrom = 1 << 20;
bool failLargeAllocation = false;
} // namespace

void* operator new(std::size_t size) {
    if (failLargeAllocation && size >= FailFrom) {
        failLargeAllocation = false;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

Q_DECLARE_METATYPE(std::exception_ptr)

using namespace formdriver;

class TestTForm1Faults : public QObject {
    Q_OBJECT

private slots:
    void init() {
        elements::Elements = elements::ElementArray();
        shown_.clear();
        previousHandler_ =
            TApplication::SetExceptionHandler([this](const QString& text) { shown_.append(text); });
        form_ = std::make_unique<TForm1>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup() {
        failLargeAllocation = false;
        form_.reset();
        TApplication::SetExceptionHandler(previousHandler_);
    }

    void exceptionTextIsShown_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("standard exception")
            << std::make_exception_ptr(std::runtime_error("line 3 is broken"))
            << "line 3 is broken";
        QTest::newRow("out of memory")
            << std::make_exception_ptr(std::bad_alloc())
            << "Недостаточно памяти для этой операции. Данные не изменены.";
        QTest::newRow("not a standard exception")
            << std::make_exception_ptr(42) << "Неизвестная ошибка.";
    }
    void exceptionTextIsShown() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, expected);
        TApplication::Guard([&] { std::rethrow_exception(error); });
        QCOMPARE(shown_, QStringList{expected});
    }

    void loadOutOfMemoryChangesNothing() {
        Type(form_->Memo1, QStringLiteral("a\nb\nc"));
        Click(form_->Button1);
        const QStringList big = Numbered(100'000);
        form_->Memo1->setPlainText(big.join(u'\n'));

        failLargeAllocation = true;
        Click(form_->Button1);
        failLargeAllocation = false;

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

        failLargeAllocation = true;
        Click(form_->Button2);
        failLargeAllocation = false;

        QCOMPARE(shown_.size(), 1);
        QCOMPARE(Lines(form_->Memo2), (QStringList{"earlier", "result"}));
        QCOMPARE(elements::Elements[99'999], std::string("line 99999"));

        Click(form_->Button2);
        QCOMPARE(Lines(form_->Memo2), Reordered(big));
    }

private:
    std::unique_ptr<TForm1> form_;
    QStringList shown_;
    TApplication::ExceptionHandler previousHandler_;
};

QTEST_MAIN(TestTForm1Faults)
#include "tst_tform1faults.moc"
