#include "mainwindow/tapplication.h"
#include "mainwindow/tform1.h"

#include <QTimer>

int main(int argc, char* argv[]) {
    const QStringList files = TApplication::FilesFromCommandLine(argc, argv);
    TApplication application(argc, argv);
    application.CreateForm(Form1);
    if (!files.isEmpty()) {
        // Once the window is up, so that a message about the file has it to
        // stand in front of.
        QTimer::singleShot(0, Form1, [files] { Form1->OpenFiles(files); });
    }
    return application.Run();
}
