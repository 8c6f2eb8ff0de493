// Start-up and end as the program's main() does them: the application object
// creates the form, shows it as the main form, and its event loop ends when
// that form is closed, whatever the text boxes hold.

#include "formdriver.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/tform1.h"
#include "mainwindow/usermessage.h"

#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>
#include <new>

namespace {

// Throws std::bad_alloc once, from the first event of a type a widget gets:
// memory running out in Qt's own handling of it.
class FailOnce : public QObject {
public:
    explicit FailOnce(QEvent::Type type) : type_(type) {}
    bool failed = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == type_ && !failed) {
            failed = true;
            throw std::bad_alloc();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type type_;
};

} // namespace

class TestTApplication : public QObject {
    Q_OBJECT

private slots:
    void closingTheMainFormEndsTheRun() {
        auto* application = qobject_cast<TApplication*>(QCoreApplication::instance());
        QVERIFY(application);
        application->CreateForm(Form1);
        QVERIFY(Form1);
        QVERIFY(!Form1->isVisible());

        bool shownByRun = false;
        QTimer::singleShot(0, Form1, [&shownByRun] {
            shownByRun = Form1->isVisible();
            formdriver::Type(Form1->Memo1, QStringLiteral("a\nb"));
            formdriver::Click(Form1->Button1);
            formdriver::Click(Form1->Button2);
            Form1->close();
        });
        QCOMPARE(application->Run(), 0);
        QVERIFY(shownByRun);
        QCOMPARE(formdriver::Lines(Form1->Memo2), (QStringList{"b", "a"}));
        QVERIFY(!Form1->isVisible());
    }

    // Memory that runs out outside every operation's own check (here, in an
    // event's handling) is told as what it is: the boxes' lines as they are
    // now, with no claim that nothing changed where other than their showing
    // failed.
    void memoryShortOutsideOperations_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("expected");
        const QString lines = QStringLiteral("строк в левом поле: 3, в правом: 0.");
        QTest::newRow("painting a box")
            << int(QEvent::Paint) << usermessage::ShowingOutOfMemory(3, 0).text;
        // (Not a key: Qt's own key delivery, thrown through, leaks a weak
        // pointer of its own, which LeakSanitizer reports.)
        QTest::newRow("a timer") << int(QEvent::Timer) << usermessage::EventOutOfMemory(3, 0).text;
        QVERIFY(usermessage::ShowingOutOfMemory(3, 0).text.contains(lines));
        QVERIFY(usermessage::EventOutOfMemory(3, 0).text.contains(lines));
        QVERIFY(!usermessage::EventOutOfMemory(3, 0).text.contains(QStringLiteral("не измен")));
    }
    void memoryShortOutsideOperations() {
        QFETCH(int, type);
        QFETCH(QString, expected);
        auto* application = qobject_cast<TApplication*>(QCoreApplication::instance());
        application->CreateForm(Form1);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        formdriver::Type(Form1->Memo1, QStringLiteral("a\nb\nc"));
        QStringList told;
        const auto previous = TApplication::SetExceptionHandler(
            [&told](QWidget*, const UserMessage& message) { told << message.text; });
        FailOnce fail{QEvent::Type(type)};
        Form1->Memo1->viewport()->installEventFilter(&fail);
        Form1->Memo1->installEventFilter(&fail);
        Form1->Memo1->setFocus();
        int timer = 0;
        if (type == QEvent::Timer) {
            timer = Form1->Memo1->startTimer(0);
        } else {
            Form1->Memo1->viewport()->update();
        }
        QTRY_VERIFY(fail.failed);
        if (timer != 0) {
            Form1->Memo1->killTimer(timer);
        }
        TApplication::SetExceptionHandler(previous);
        QCOMPARE(told, QStringList{expected});
        // The window goes on.
        formdriver::Click(Form1->Button1);
        formdriver::Click(Form1->Button2);
        QCOMPARE(formdriver::Lines(Form1->Memo2), (QStringList{"b", "c", "a"}));
        Form1->close();
    }

    // The program's own icon, from the program itself: no installed files.
    void windowShowsTheProgramsIcon() {
        auto form = formdriver::FreshForm();
        const QIcon icon = form->windowIcon();
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(64, 64).toImage();
        QCOMPARE(image.size(), QSize(64, 64));
        // The arrow between the two boxes is the icon's orange.
        QCOMPARE(image.pixelColor(35, 32).name(), QStringLiteral("#d0602a"));
    }

    // Qt's own texts in Russian whatever the locale, where the translation is
    // installed; the captions stay as they are either way.
    void qtsOwnTextsAreRussian() {
        const QString catalog =
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm");
        if (!QFile::exists(catalog)) {
            QSKIP("Qt's Russian translation (qt6-translations-l10n) is not installed");
        }
        auto form = formdriver::FreshForm();
        const std::unique_ptr<QMenu> menu(form->Memo1->createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                texts.append(action->text());
            }
        }
        QVERIFY2(!texts.isEmpty(), "no context menu entries");
        for (const QString& text : texts) {
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("[А-Яа-я]"))),
                     qPrintable(text));
        }
        // (Qt's Russian "OK" is the Latin word, so a question's buttons show it.)
        const QMessageBox box(QMessageBox::Question, QString(), QString(),
                              QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Да"));
        QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("&Нет"));
    }
};

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    TestTApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tapplication.moc"
