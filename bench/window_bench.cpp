// The clicks on the real window with a large input, each against the floor Qt
// itself sets for the same work:
// - Button1 (the load) against taking Memo1's text whole and splitting it at
//   its line breaks (toPlainText().split('\n'));
// - opening a file into Memo1 (read, decoded, one undo step) against one
//   setPlainText of the same text into a fresh box;
// - Button2 (the result, one undo step of Memo2) against one setPlainText of
//   the finished result into Memo2, the way the box was written before it kept
//   an undo history (each click writes a result that differs from the box's,
//   as an identical one changes nothing);
// - copying a whole box (Ctrl+C) against handing the box's plain text, taken
//   once, to the clipboard as a QString; both end with the UTF-8 a reader in
//   another program is given;
// - a paste into a box against one insertText of the same text.
// `window_bench --peak=floor|button2` instead does that one write once, with
// 1,000,000 lines, and prints the process's peak memory, so that the two can
// be compared each in a process of its own; `window_bench --clicks` prints the
// memory the process holds after 1, 2 and 8 clicks of Button2 at 1,000,000
// lines, with the same result each time and with results that differ. Runs
// on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "bench/ratio_reporter.h"
#include "bench/textgen.h"
#include "elements/elements.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/tform1.h"
#include "testing/reordered.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryFile>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

namespace {

QString InputText(std::size_t n) {
    QStringList lines;
    for (const std::string& line : bench::RealisticLines(n)) {
        lines.append(QString::fromStdString(line));
    }
    return lines.join(u'\n');
}

std::unique_ptr<TForm1> FormWithInput(std::size_t n) {
    elements::Elements = elements::ElementArray();
    auto form = std::make_unique<TForm1>();
    form->show();
    form->Memo1->setPlainText(InputText(n));
    return form;
}

// Memo1's lines, each block's text read once.
QStringList BlockTexts(const TForm1& form) {
    QStringList texts;
    for (QTextBlock b = form.Memo1->document()->begin(); b.isValid(); b = b.next()) {
        texts.append(b.text());
    }
    return texts;
}

// The result text, made without the program's own code.
QString ResultText(const TForm1& form) {
    return testing_support::Reordered(BlockTexts(form)).join(u'\n');
}

// Memo1's text, taken whole and cut at its line breaks.
void BM_PlainSplit(benchmark::State& state) {
    const auto form = FormWithInput(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const QStringList lines = form->Memo1->toPlainText().split(u'\n');
        benchmark::DoNotOptimize(lines.size());
    }
}

void BM_Button1(benchmark::State& state) {
    const auto form = FormWithInput(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        form->Button1->click();
    }
    benchmark::DoNotOptimize(elements::Elements.Size());
}

void BM_SetPlainTextResult(benchmark::State& state) {
    const auto form = FormWithInput(static_cast<std::size_t>(state.range(0)));
    const QString result = ResultText(*form);
    form->Memo2->setPlainText(result);
    for (auto _ : state) {
        form->Memo2->setPlainText(result);
    }
}

// Runs put(form) on a fresh window each round; making the window and
// closing it are not timed.
template <typename Put> void OnFreshForms(benchmark::State& state, Put&& put) {
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<TForm1>();
        form->show();
        state.ResumeTiming();
        put(*form);
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
}

// Two loads that differ in their first entry: the results differ, so each
// click writes the box anew.
struct TwoLoads {
    explicit TwoLoads(TForm1& form) {
        form.Button1->click();
        other = elements::Elements;
        other.Overwrite({elements::Elements[0] + "*"});
    }
    // Makes the other load the current one.
    void Swap() { std::swap(elements::Elements, other); }
    elements::ElementArray other;
};

void BM_Button2(benchmark::State& state) {
    const auto form = FormWithInput(static_cast<std::size_t>(state.range(0)));
    TwoLoads loads(*form);
    form->Button2->click();
    for (auto _ : state) {
        state.PauseTiming();
        loads.Swap();
        state.ResumeTiming();
        form->Button2->click();
    }
    benchmark::DoNotOptimize(form->Memo2->blockCount());
}

// What a reader of the clipboard in another program is given.
std::size_t ClipboardBytes() {
    return static_cast<std::size_t>(QGuiApplication::clipboard()->text().toUtf8().size());
}

void BM_ClipboardSetText(benchmark::State& state) {
    const auto form = FormWithInput(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        QGuiApplication::clipboard()->setText(form->Memo1->toPlainText());
        benchmark::DoNotOptimize(ClipboardBytes());
    }
}

void BM_Copy(benchmark::State& state) {
    const auto form = FormWithInput(static_cast<std::size_t>(state.range(0)));
    QTextCursor all(form->Memo1->document());
    all.select(QTextCursor::Document);
    bool fromStart = true;
    for (auto _ : state) {
        // The same selection twice would be copied from the text made for it
        // the first time: every round selects another one, all but one
        // character either side in turn.
        state.PauseTiming();
        QTextCursor cursor = all;
        cursor.setPosition(fromStart ? 0 : 1);
        cursor.setPosition(all.selectionEnd() - (fromStart ? 1 : 0), QTextCursor::KeepAnchor);
        form->Memo1->setTextCursor(cursor);
        fromStart = !fromStart;
        state.ResumeTiming();
        form->Memo1->Copy();
        benchmark::DoNotOptimize(ClipboardBytes());
    }
}

void BM_InsertText(benchmark::State& state) {
    const QString text = InputText(static_cast<std::size_t>(state.range(0)));
    OnFreshForms(state, [&text](TForm1& form) { form.Memo1->textCursor().insertText(text); });
}

void BM_Paste(benchmark::State& state) {
    QGuiApplication::clipboard()->setText(InputText(static_cast<std::size_t>(state.range(0))));
    OnFreshForms(state, [](TForm1& form) { form.Memo1->paste(); });
}

// The input as a UTF-8 file, for as long as it lives.
struct InputFile {
    explicit InputFile(std::size_t n) : text(InputText(n)) {
        if (!file.open() || file.write(text.toUtf8()) < 0 || !file.flush()) {
            std::fprintf(stderr, "window_bench: can't write a temporary file\n");
            std::exit(1);
        }
    }
    QString text;
    QTemporaryFile file;
};

void BM_SetPlainTextFileText(benchmark::State& state) {
    const InputFile input(static_cast<std::size_t>(state.range(0)));
    OnFreshForms(state, [&input](TForm1& form) { form.Memo1->setPlainText(input.text); });
}

void BM_OpenFile(benchmark::State& state) {
    const InputFile input(static_cast<std::size_t>(state.range(0)));
    OnFreshForms(state, [&input, &state](TForm1& form) {
        if (!form.OpenFiles({input.file.fileName()})) {
            state.SkipWithError("the file did not open");
        }
    });
}

// One write of the result for 1,000,000 lines, then the peak memory.
int PeakOf(const char* what) {
    const auto form = FormWithInput(1'000'000);
    form->Button1->click();
    if (std::strcmp(what, "floor") == 0) {
        form->Memo2->setPlainText(ResultText(*form));
    } else if (std::strcmp(what, "button2") == 0) {
        form->Button2->click();
    } else {
        std::fprintf(stderr, "window_bench: --peak takes floor or button2\n");
        return 2;
    }
    std::printf("peak memory, 1000000 lines, %s: %.1f MiB\n", what, bench::PeakMemoryMiB());
    return 0;
}

// The memory the process holds now.
double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024;
        }
    }
    return -1;
}

// Eight clicks of Button2 at 1,000,000 lines, the memory held after each of
// the first, the second and the eighth.
int Clicks() {
    const auto form = FormWithInput(1'000'000);
    TwoLoads loads(*form);
    std::printf("memory held, 1000000 lines, before the first click: %.1f MiB\n", ResidentMiB());
    for (const bool differ : {false, true}) {
        form->Memo2->clear();
        for (int click = 1; click <= 8; ++click) {
            if (differ) {
                loads.Swap();
            }
            form->Button2->click();
            if (click == 1 || click == 2 || click == 8) {
                std::printf("memory held after %d click%s, %s result%s: %.1f MiB\n", click,
                            click == 1 ? "" : "s", differ ? "a different" : "the same",
                            differ ? " each time" : "", ResidentMiB());
            }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TApplication application(argc, argv);
    if (argc == 2 && std::strncmp(argv[1], "--peak=", 7) == 0) {
        return PeakOf(argv[1] + 7);
    }
    if (argc == 2 && std::strcmp(argv[1], "--clicks") == 0) {
        return Clicks();
    }
    return bench::RunComparisons(
        argc, argv,
        {{"BM_Button1",
          BM_Button1,
          "BM_PlainSplit",
          BM_PlainSplit,
          {10'000, 100'000, 1'000'000},
          1.15},
         {"BM_Button2",
          BM_Button2,
          "BM_SetPlainTextResult",
          BM_SetPlainTextResult,
          {10'000, 1'000'000},
          1.25},
         {"BM_OpenFile",
          BM_OpenFile,
          "BM_SetPlainTextFileText",
          BM_SetPlainTextFileText,
          {10'000, 1'000'000},
          1.1},
         {"BM_Copy", BM_Copy, "BM_ClipboardSetText", BM_ClipboardSetText, {10'000, 1'000'000}, 1.5},
         {"BM_Paste", BM_Paste, "BM_InsertText", BM_InsertText, {10'000, 100'000, 1'000'000}, 1.2}},
        benchmark::kMillisecond);
}
