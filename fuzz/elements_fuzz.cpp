// Fuzzes the element operations. Each input is a sequence of steps; a step is
// either a load of a generated list of lines or a result building with a
// generated input line count, and a result list that may hold earlier text.
// After every step the array and the result are checked against a model kept
// here as plainly as possible: the steps exactly as written out for the
// program (2n lines written, then every empty one deleted in turn), and an
// array that grows to the longest load and keeps what earlier loads left.
// Any difference aborts.

#include "elements/elements.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "mismatch: %s\n", what);
    std::abort();
}

Lines GenerateLines(FuzzedDataProvider& data) {
    const std::size_t n = data.ConsumeIntegralInRange<std::size_t>(0, 400);
    Lines lines;
    lines.reserve(n);
    for (std::size_t i = 0; i < n && data.remaining_bytes() > 0; ++i) {
        switch (data.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:
            lines.emplace_back();
            break;
        case 1:
            lines.emplace_back(data.ConsumeIntegralInRange<std::size_t>(1, 4), ' ');
            break;
        case 2:
            lines.push_back(lines.empty() ? std::string("x") : lines.back());
            break;
        default:
            // Any bytes at all: NUL, invalid UTF-8, line-break characters.
            lines.push_back(data.ConsumeRandomLengthString(24));
            break;
        }
    }
    return lines;
}

struct Model {
    Lines entries = Lines(elements::InitialSize);

    [[nodiscard]] std::string At(std::size_t i) const {
        return i < entries.size() ? entries[i] : std::string();
    }

    void Load(const Lines& lines) {
        if (lines.size() > entries.size()) {
            entries.resize(lines.size());
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            entries[i] = lines[i];
        }
    }

    [[nodiscard]] Lines Result(std::size_t n) const {
        Lines out;
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(i % 2 == 1 ? At(i) : std::string());
        }
        for (std::size_t i = n; i > 0; --i) {
            out.push_back((i - 1) % 2 == 0 ? At(i - 1) : std::string());
        }
        for (std::size_t k = 0; k < out.size();) {
            if (out[k].empty()) {
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(k));
            } else {
                ++k;
            }
        }
        return out;
    }
};

void CheckArray(const elements::ElementArray& array, const Model& model) {
    if (array.Size() != model.entries.size()) {
        Fail("array size");
    }
    for (std::size_t i = 0; i <= array.Size(); ++i) {
        if (array[i] != model.At(i)) {
            Fail("array entry");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    elements::ElementArray array;
    Model model;
    for (int step = 0; step < 16 && data.remaining_bytes() > 0; ++step) {
        if (data.ConsumeBool()) {
            const Lines lines = GenerateLines(data);
            elements::LoadElements(elements::StringList(lines), array);
            model.Load(lines);
        } else {
            const Lines input = GenerateLines(data);
            elements::StringList result(GenerateLines(data));
            elements::BuildResult(elements::StringList(input), result, array);
            if (result.Lines() != model.Result(input.size())) {
                Fail("result lines");
            }
        }
        CheckArray(array, model);
    }
    return 0;
}
