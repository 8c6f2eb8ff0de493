// The smallest Qt window there is, built like the program and with the same
// Qt: what bench/startup.sh compares the program's start-up time with.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("baseline"));
    window.resize(465, 225);
    window.show();
    return QApplication::exec();
}
