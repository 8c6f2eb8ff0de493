// The window run under an address-space limit, for tst_memorylimit: sets up
// a large job, limits the process's address space to what it uses now plus
// EXTRA MiB, does ACTION, and reports what became of the boxes and what the
// user was told. Then it lifts the limit and checks that both boxes still
// work with a small job.
//
//   memorylimit_child button2|paste|open|button1 LINES EXTRA_MIB
//
// Prints "outcome=old|new|broken", "message=<text>" (or "message="), and
// "after=ok|bad", each on a line of its own, and exits 0 unless it crashes.

#include "formdriver.h"
#include "mainwindow/tapplication.h"

#include <QClipboard>
#include <QTemporaryFile>
#include <QTest>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: memorylimit_child button2|paste|open|button1 LINES EXTRA_MIB\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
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
    if (action == "paste") {
        form->Memo1->setPlainText(QStringLiteral("old"));
        QGuiApplication::clipboard()->setText(inputText);
    } else if (action == "open") {
        form->Memo1->setPlainText(QStringLiteral("old"));
        if (!file.open() || file.write(inputText.toUtf8()) < 0 || !file.flush()) {
            return 5;
        }
    } else {
        form->Memo1->setPlainText(inputText);
        if (action == "button2") {
            Click(form->Button1);
            form->Memo2->setPlainText(QStringLiteral("old result"));
        }
    }
    QCoreApplication::processEvents();

    const std::size_t limit = AddressSpace() + extra;
    std::fprintf(stderr, "limit: %zu MiB\n", limit >> 20);
    Limit(limit);
    if (action == "button2") {
        Click(form->Button2);
    } else if (action == "paste") {
        form->Memo1->setFocus();
        form->Memo1->moveCursor(QTextCursor::End);
        QTest::keyClick(form->Memo1, Qt::Key_V, Qt::ControlModifier);
    } else if (action == "open") {
        form->OpenFiles({file.fileName()});
    } else {
        Click(form->Button1);
    }
    QCoreApplication::processEvents();
    Limit(RLIM_INFINITY);

    std::string outcome = "broken";
    if (action == "button2") {
        const QStringList shown = Lines(form->Memo2);
        outcome = shown == QStringList{"old result"} ? "old" : shown == result ? "new" : "broken";
        // The left box is never touched by the right button.
        if (form->Memo1->toPlainText() != inputText) {
            outcome = "broken";
        }
    } else if (action == "open") {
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
