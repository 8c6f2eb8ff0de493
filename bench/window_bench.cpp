// The two clicks on the real window with a large input, against the floor Qt
// itself sets for the same work: reading Memo1's block texts once and one
// setPlainText of the finished result into Memo2. Runs on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise.

#include "bench/ratio_reporter.h"
#include "bench/textgen.h"
#include "elements/elements.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/tform1.h"
#include "testing/reordered.h"

#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <memory>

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

void BM_QtFloor(benchmark::State& state) {
    const auto form = FormWithInput(static_cast<std::size_t>(state.range(0)));
    // The result text, made once outside the timing and without the
    // program's own code.
    const QString result = testing_support::Reordered(BlockTexts(*form)).join(u'\n');
    for (auto _ : state) {
        const QStringList texts = BlockTexts(*form);
        benchmark::DoNotOptimize(texts.size());
        form->Memo2->setPlainText(result);
    }
}

void BM_Button1ThenButton2(benchmark::State& state) {
    const auto form = FormWithInput(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        form->Button1->click();
        form->Button2->click();
    }
    benchmark::DoNotOptimize(form->Memo2->blockCount());
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TApplication application(argc, argv);
    return bench::RunComparison(argc, argv,
                                {"BM_Button1ThenButton2",
                                 BM_Button1ThenButton2,
                                 "BM_QtFloor",
                                 BM_QtFloor,
                                 {10'000, 1'000'000},
                                 benchmark::kMillisecond,
                                 1.25});
}
