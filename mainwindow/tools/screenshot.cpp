// Starts the program's window as a user would see it, loads a, b, c, d, e,
// builds the result, and saves a picture of the window as it stands on the
// screen (frame included, where a window manager draws one) to the file named
// by the first argument. Meant to run under a virtual X display.

#include "mainwindow/tapplication.h"
#include "mainwindow/tform1.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cstdio>

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    application.CreateForm(Form1);
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1)) {
        std::fprintf(stderr, "the window did not appear\n");
        return 1;
    }
    // A window manager, where one runs, frames the window shortly after.
    if (!QTest::qWaitFor([] { return Form1->frameGeometry().size() != Form1->size(); }, 3000)) {
        std::fprintf(stderr, "no window frame appeared; the picture has none\n");
    }
    Form1->activateWindow();
    Form1->Memo1->setFocus();
    for (const char* line : {"a", "b", "c", "d"}) {
        QTest::keyClicks(Form1->Memo1, QString::fromLatin1(line));
        QTest::keyClick(Form1->Memo1, Qt::Key_Return);
    }
    QTest::keyClicks(Form1->Memo1, QStringLiteral("e"));
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    // Let the window manager and the window settle and repaint.
    QTest::qWait(500);

    const QRect frame = Form1->frameGeometry();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
        0, frame.x(), frame.y(), frame.width(), frame.height());
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "could not save %s\n", argv[1]);
        return 1;
    }
    std::printf("saved %s (%dx%d)\n", argv[1], shot.width(), shot.height());
    return 0;
}
