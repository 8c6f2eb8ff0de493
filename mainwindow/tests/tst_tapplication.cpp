// Start-up and end as the program's main() does them: the application object
// creates the form, shows it as the main form, and its event loop ends when
// that form is closed, whatever the text boxes hold.

#include "formdriver.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/tform1.h"

#include <QTest>
#include <QTimer>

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
};

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    TestTApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tapplication.moc"
