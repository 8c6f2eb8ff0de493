// Start-up and end as the program's main() does them: the application object
// creates the form, shows it as the main form, and its event loop ends when
// that form is closed, whatever the text boxes hold.

#include "formdriver.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/tform1.h"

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
