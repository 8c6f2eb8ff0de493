// Fuzzes the filter's walks and writer: files of pieces the fuzzer picks
// (line breaks of every kind, U+2029, byte-order marks, empty files, runs
// repeated until a file spans several batches of chunks), or generated
// texts of up to a few MiB in a shape it picks (testing/textshapes.h), with
// the memory after each file tight or not, through the filter's writer or
// a small one. The plain walk is checked against the plain model, the fast
// walk against the plain walk, byte for byte. Any difference aborts.

#include "elements/elements.h"
#include "filter/output.h"
#include "filter/reorder.h"
#include "fuzz/report.h"
#include "testing/reordered.h"
#include "testing/splitlines.h"
#include "testing/textshapes.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzreport::Fail;
using fuzzreport::Show;

// Files of pieces stay this small together, so that each run is quick:
// enough for a few batches of 64-byte chunks.
constexpr std::size_t MaxBytes = 12 * 1024;
// Generated texts reach this size: far past the writer's buffer (1 MiB)
// and its pieces (1,024 long lines).
constexpr std::size_t MaxGenerated = std::size_t{3} << 20;

std::string GenerateFile(FuzzedDataProvider& data, std::size_t room) {
    std::string file;
    if (data.ConsumeBool()) {
        file = "\xEF\xBB\xBF";
    }
    const int pieces = data.ConsumeIntegralInRange<int>(0, 12);
    for (int p = 0; p < pieces && data.remaining_bytes() > 0; ++p) {
        std::string piece;
        switch (data.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            piece = "\n";
            break;
        case 1:
            piece = "\r\n";
            break;
        case 2:
            piece = "\r";
            break;
        case 3:
            piece = "\xE2\x80\xA9"; // U+2029
            break;
        case 4:
            piece = "\xEF\xBB\xBF"; // inside a file, text like any other
            break;
        default:
            piece = data.ConsumeRandomLengthString(40);
            break;
        }
        // Repeated, a piece makes a file span many chunks.
        const std::size_t times = data.ConsumeIntegralInRange<int>(0, 3) != 0
                                      ? 1
                                      : data.ConsumeIntegralInRange<std::size_t>(0, 400);
        for (std::size_t t = 0; t < times && file.size() + piece.size() <= room; ++t) {
            file += piece;
        }
    }
    return file;
}

// The result of a walk through a writer of the filter's size or a small one
// (the fast walk keeping lines in up to keptRoom bytes).
std::string Written(const std::vector<filter::Text>& texts, filter::Walk walk, bool small,
                    std::size_t& lines, std::size_t keptRoom = filter::detail::KeptRoom) {
    filter::StringSink sink;
    filter::LineWriter writer(sink,
                              small ? filter::LineWriter::DirectFrom : filter::LineWriter::Capacity,
                              small ? 3 : filter::LineWriter::MaxPieces);
    lines = walk == filter::Walk::Fast ? filter::detail::WriteFast(texts, writer, keptRoom)
                                       : filter::WriteReordered(texts, writer, walk);
    if (!writer.Finish()) {
        Fail("the write", 0);
    }
    return sink.text;
}

void Check(const std::string& expected, const std::string& text, const char* what) {
    if (text != expected) {
        const auto at = std::mismatch(text.begin(), text.end(), expected.begin(), expected.end());
        Fail(what, static_cast<std::size_t>(at.first - text.begin()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const bool tight = data.ConsumeBool();
    const bool small = data.ConsumeBool();
    std::vector<std::string> files;
    const int count = data.ConsumeIntegralInRange<int>(0, 4);
    if (data.ConsumeBool()) {
        // Pieces of the fuzzer's choosing.
        std::size_t total = 0;
        for (int f = 0; f < count; ++f) {
            files.push_back(GenerateFile(data, MaxBytes - total));
            total += files.back().size();
        }
    } else {
        // Large texts of a shape, from a seed: lines of mixed lengths far
        // past the writer's buffer and pieces.
        std::mt19937_64 random(data.ConsumeIntegral<std::uint64_t>());
        testing_support::Shape shape;
        shape.lengths = static_cast<testing_support::Lengths>(data.ConsumeIntegralInRange<int>(
            0, static_cast<int>(testing_support::Lengths::Count) - 1));
        shape.breaks = static_cast<testing_support::Breaks>(data.ConsumeIntegralInRange<int>(
            0, static_cast<int>(testing_support::Breaks::Count) - 1));
        shape.oddBytes = data.ConsumeBool();
        const std::size_t bytesEach = data.ConsumeIntegralInRange<std::size_t>(0, MaxGenerated);
        for (int f = 0; f < count; ++f) {
            files.push_back(testing_support::RandomText(random, bytesEach / count, shape));
        }
    }

    Show(files);
    // The files as the filter holds them: tight, or with room after them.
    std::vector<std::unique_ptr<char[]>> memory;
    std::vector<filter::Text> texts;
    std::size_t total = 0;
    for (const std::string& file : files) {
        const std::size_t padding = tight ? 0 : 64;
        auto copy = std::make_unique<char[]>(file.size() + padding + 1);
        std::memcpy(copy.get(), file.data(), file.size());
        std::string_view view(copy.get(), file.size());
        if (view.starts_with("\xEF\xBB\xBF")) {
            view.remove_prefix(3);
        }
        texts.push_back({view, copy.get() + file.size() + padding});
        memory.push_back(std::move(copy));
        total += file.size();
    }

    std::size_t plainLines = 0;
    const std::string plain = Written(texts, filter::Walk::Plain, small, plainLines);
    if (total <= MaxBytes) {
        // The plain walk against the model (too slow for large inputs).
        const std::vector<std::string> model = testing_support::SplitLines(files);
        std::string expected;
        for (const std::string& line : testing_support::Reordered(model)) {
            expected += line;
            expected += '\n';
        }
        Check(expected, plain, "the plain walk's result");
        if (plainLines != model.size()) {
            Fail("the plain walk's count", plainLines);
        }
    }
    if (filter::CanRun(filter::Walk::Fast)) {
        std::size_t fastLines = 0;
        Check(plain, Written(texts, filter::Walk::Fast, small, fastLines),
              "the fast walk's result");
        if (fastLines != plainLines) {
            Fail("the fast walk's count", fastLines);
        }
        // Again, keeping lines in less room: the backward walk then starts
        // at the first line not kept (none kept where no bytes are left).
        const std::size_t room = data.ConsumeIntegralInRange<std::size_t>(0, 2 * total + 4096);
        Check(plain, Written(texts, filter::Walk::Fast, small, fastLines, room),
              "the fast walk's result keeping few lines");
        if (fastLines != plainLines) {
            Fail("the fast walk's count keeping few lines", fastLines);
        }
    }
    return 0;
}
