#include "elements/elements.h"

#include <utility>

namespace elements {

ElementArray Elements;

namespace {
const std::string EmptyEntry;
} // namespace

const std::string& ElementArray::operator[](std::size_t i) const {
    return i < entries_.size() ? entries_[i] : EmptyEntry;
}

void ElementArray::Overwrite(std::vector<std::string>&& lines) {
    // Growing is the only step that can fail; std::string moves cannot, so
    // once the size is right the rest always completes.
    if (lines.size() > entries_.size()) {
        entries_.resize(lines.size());
    }
    std::move(lines.begin(), lines.end(), entries_.begin());
}

std::string CopyLine(std::string s) {
    return s;
}

std::string KeepIfOdd(const std::string& s, std::size_t i) {
    return i % 2 != 0 ? s : std::string();
}

std::string KeepIfEven(const std::string& s, std::size_t i) {
    return i % 2 == 0 ? s : std::string();
}

void LoadElements(const LineList& input, ElementArray& array) {
    const std::size_t n = input.Count();
    std::vector<std::string> loaded;
    loaded.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        loaded.push_back(CopyLine(input.Strings(i)));
    }
    array.Overwrite(std::move(loaded));
}

void BuildResult(const LineList& input, LineList& result, const ElementArray& array) {
    const std::size_t n = input.Count();
    // Each pass offers one line per index, the entry or an empty placeholder,
    // and empty lines are dropped as they come: the same lines in the same
    // order as writing all 2n and deleting the empty ones afterwards, without
    // shifting the rest of the list for every deletion.
    std::vector<std::string> lines;
    lines.reserve(n);
    InResultOrder(
        n, [&array](std::size_t i) -> const std::string& { return array[i]; },
        [&lines](std::string line) { lines.push_back(std::move(line)); });
    result.Assign(std::move(lines));
}

} // namespace elements
