// The window run under a memory limit, for tst_memorylimit: sets up a large
// job, limits the process to what it uses now plus EXTRA MiB, does ACTION,
// and reports what became of the boxes (the clipboard, the saved file) and
// what the user was told. Then it lifts the limit and checks that both boxes
// still work with a small job.
//
//   memorylimit_child ACTION LINES EXTRA_MIB [CGROUP]
//
// The limit is on the address space; or, given CGROUP (the folder of a memory
// control group made for it), the group's: the child joins it and sets its
// limit, as a container does.
//
// ACTION: button2, paste, open (the file named directly), startup (the file
// given at start, opened once the window is painted), button1, copy, cut,
// drag (all of the left box dragged onto the right one, which takes a window
// system with drag and drop), open-dialog or save-dialog (Ctrl+O or Ctrl+S,
// the file chosen in Qt's own dialog as a user does).
//
// Prints "outcome=old|new|broken|hung", "message=<text>" (or "message="), and
// "after=ok|bad", each on a line of its own, and exits 0 unless it crashes.
// A dialog that has not come and gone within a minute is "hung".

#include "formdriver.h"
#include "mainwindow/tapplication.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

using namespace formdriver;

namespace {

// The process's address space now, in bytes (Linux).
std::size_t AddressSpace() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void Limit(rlim_t bytes) {
    const rlimit limit{bytes, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        std::perror("setrlimit");
        std::exit(3);
    }
}

// A memory control group's files: the unified hierarchy's, or the memory
// controller's own.
struct Group {
    std::string folder;
    bool unified = false;

    [[nodiscard]] std::string File(const char* unifiedName, const char* controllerName) const {
        return folder + '/' + (unified ? unifiedName : controllerName);
    }
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream out(path);
        out << text;
        out.flush();
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(3);
        }
    }
    void Join() const { Write(folder + "/cgroup.procs", std::to_string(getpid())); }
    void Lift() const {
        Write(File("memory.max", "memory.limit_in_bytes"), unified ? "max" : "-1");
    }
    // What the group uses now plus extra.
    void Limit(std::size_t extra) const {
        const std::string limit = File("memory.max", "memory.limit_in_bytes");
        std::ifstream usage(File("memory.current", "memory.usage_in_bytes"));
        std::size_t used = 0;
        usage >> used;
        std::fprintf(stderr, "group limit: %zu MiB\n", (used + extra) >> 20);
        Write(limit, std::to_string(used + extra));
    }
};

// Chooses path in the first file dialog that comes up, as a user does: the
// name typed, then Enter. Reports "hung" if no dialog has come and gone in
// a minute.
void ChooseInDialog(const QString& path) {
    auto* timer = new QTimer(qApp);
    auto* waited = new QElapsedTimer;
    waited->start();
    QObject::connect(timer, &QTimer::timeout, [timer, waited, path] {
        if (waited->elapsed() > 60'000) {
            std::printf("outcome=hung\nmessage=\nafter=bad\n");
            std::fflush(stdout);
            std::_Exit(0);
        }
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* name = dialog != nullptr
                         ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                         : nullptr;
        if (name == nullptr || !dialog->isVisible()) {
            return;
        }
        timer->stop();
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    });
    timer->start(20);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: memorylimit_child ACTION LINES EXTRA_MIB [CGROUP]\n");
        return 2;
    }
    std::optional<Group> group;
    if (argc == 5) {
        group = Group{argv[4], std::ifstream(std::string(argv[4]) + "/memory.max").good()};
    }
    if (std::strcmp(argv[1], "drag") != 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TApplication application(argc, argv);
    // Qt's own dialogs, which can be typed into on any platform.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    const std::string action = argv[1];
    const int n = std::atoi(argv[2]);
    const std::size_t extra = std::strtoull(argv[3], nullptr, 10) << 20;

    QString message;
    TApplication::SetExceptionHandler(
        [&message](QWidget*, const UserMessage& m) { message += m.text; });

    auto form = FreshForm();
    if (!QTest::qWaitForWindowExposed(form.get())) {
        return 4;
    }
    const QStringList input = Numbered(n, QStringLiteral("entry number "));
    const QString inputText = input.join(u'\n');
    const QStringList result = Reordered(input);
    QTemporaryFile file;
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("saved.txt"));
    const QString oldClipboard = QStringLiteral("old clipboard");
    if (action == "paste") {
        form->Memo1->setPlainText(QStringLiteral("old"));
        QGuiApplication::clipboard()->setText(inputText);
    } else if (action == "open" || action == "open-dialog" || action == "startup") {
        form->Memo1->setPlainText(QStringLiteral("old"));
        if (!file.open() || file.write(inputText.toUtf8()) < 0 || !file.flush()) {
            return 5;
        }
    } else if (action == "copy" || action == "cut") {
        form->Memo1->setPlainText(inputText);
        QGuiApplication::clipboard()->setText(oldClipboard);
        form->Memo1->setFocus();
        form->Memo1->selectAll();
    } else {
        form->Memo1->setPlainText(inputText);
        if (action == "button2" || action == "drag") {
            Click(form->Button1);
            form->Memo2->setPlainText(QStringLiteral("old result"));
            if (action == "drag") {
                // All of it, from the end back, so that the top is in view.
                QTextCursor all(form->Memo1->document());
                all.movePosition(QTextCursor::End);
                all.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
                form->Memo1->setTextCursor(all);
                form->Memo1->setFocus();
            }
        } else if (action == "save-dialog") {
            Click(form->Button1);
            Click(form->Button2);
        }
    }
    QCoreApplication::processEvents();

    if (group) {
        group->Join();
        group->Limit(extra);
    } else {
        const std::size_t limit = AddressSpace() + extra;
        std::fprintf(stderr, "limit: %zu MiB\n", limit >> 20);
        Limit(limit);
    }
    if (action == "button2") {
        Click(form->Button2);
    } else if (action == "paste") {
        form->Memo1->setFocus();
        form->Memo1->moveCursor(QTextCursor::End);
        QTest::keyClick(form->Memo1, Qt::Key_V, Qt::ControlModifier);
    } else if (action == "open") {
        form->OpenFiles({file.fileName()});
    } else if (action == "startup") {
        bool opened = false;
        QObject::connect(form->Memo1, &QPlainTextEdit::textChanged, [&opened] { opened = true; });
        form->OpenWhenPainted({file.fileName()});
        form->update();
        QElapsedTimer waited;
        waited.start();
        // Opened, or refused with a message, within the wait for a paint.
        while (!opened && message.isEmpty() && waited.elapsed() < 2 * TForm1::StartFilesWait) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    } else if (action == "drag") {
        DragText(form->Memo1, QPoint(20, 5), form->Memo2, QPoint(5, 5));
    } else if (action == "open-dialog") {
        ChooseInDialog(file.fileName());
        QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    } else if (action == "save-dialog") {
        ChooseInDialog(saved);
        QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    } else if (action == "copy") {
        QTest::keyClick(form->Memo1, Qt::Key_C, Qt::ControlModifier);
    } else if (action == "cut") {
        QTest::keyClick(form->Memo1, Qt::Key_X, Qt::ControlModifier);
    } else {
        Click(form->Button1);
    }
    QCoreApplication::processEvents();
    if (group) {
        group->Lift();
    } else {
        Limit(RLIM_INFINITY);
    }

    std::string outcome = "broken";
    if (action == "drag") {
        const QString left = form->Memo1->toPlainText();
        const QString right = form->Memo2->toPlainText();
        outcome = left == inputText && right == QStringLiteral("old result")            ? "old"
                  : left.isEmpty() && right == inputText + QStringLiteral("old result") ? "new"
                                                                                        : "broken";
    } else if (action == "button2") {
        const QStringList shown = Lines(form->Memo2);
        outcome = shown == QStringList{"old result"} ? "old" : shown == result ? "new" : "broken";
        // The left box is never touched by the right button.
        if (form->Memo1->toPlainText() != inputText) {
            outcome = "broken";
        }
    } else if (action == "copy" || action == "cut") {
        const QString clipboard = QGuiApplication::clipboard()->text();
        const QString shown = form->Memo1->toPlainText();
        const QString left = action == "cut" ? QString() : inputText;
        outcome = clipboard == oldClipboard && shown == inputText ? "old"
                  : clipboard == inputText && shown == left       ? "new"
                                                                  : "broken";
    } else if (action == "save-dialog") {
        QFile written(saved);
        if (!written.exists()) {
            outcome = "old";
        } else if (written.open(QIODevice::ReadOnly) &&
                   written.readAll() == (result.join(u'\n') + u'\n').toUtf8()) {
            outcome = "new";
        }
        // Nothing half-written left beside it either.
        if (QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size() > 1) {
            outcome = "broken";
        }
    } else if (action == "open" || action == "open-dialog" || action == "startup") {
        const QString shown = form->Memo1->toPlainText();
        outcome = shown == QStringLiteral("old") ? "old" : shown == inputText ? "new" : "broken";
    } else if (action == "paste") {
        const QString shown = form->Memo1->toPlainText();
        outcome = shown == QStringLiteral("old")               ? "old"
                  : shown == QStringLiteral("old") + inputText ? "new"
                                                               : "broken";
    } else {
        const std::size_t loaded = elements::Elements.Size();
        const auto count = static_cast<std::size_t>(n);
        if (loaded == count && elements::Elements[count - 1] == input.last().toStdString()) {
            outcome = "new";
        } else if (loaded == elements::InitialSize && elements::Elements[0].empty()) {
            outcome = "old";
        }
    }

    // Both boxes work again: a small job, and the result copied out.
    form->Memo1->setFocus();
    form->Memo1->selectAll();
    QTest::keyClick(form->Memo1, Qt::Key_Delete);
    Type(form->Memo1, QStringLiteral("a\nb\nc\nd\ne"));
    Click(form->Button1);
    Click(form->Button2);
    form->Memo2->setFocus();
    form->Memo2->selectAll();
    form->Memo2->copy();
    const bool after = Lines(form->Memo2) == QStringList{"b", "d", "e", "c", "a"} &&
                       QGuiApplication::clipboard()->text() == QStringLiteral("b\nd\ne\nc\na");

    std::printf("outcome=%s\nmessage=%s\nafter=%s\n", outcome.c_str(), message.toUtf8().constData(),
                after ? "ok" : "bad");
    std::fflush(stdout);
    return 0;
}
