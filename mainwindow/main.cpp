#include "mainwindow/tapplication.h"
#include "mainwindow/tform1.h"

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    application.CreateForm(Form1);
    return application.Run();
}
