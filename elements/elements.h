#pragma once

// The program's logic, free of any window.
//
// Elements is the one store of the program. A load (LoadElements) copies the
// lines of the input list into it; a result building (BuildResult) reads it back
// and writes the entries at odd indices ascending, then those at even indices
// descending, empty ones left out, into the result list. The window calls the
// two operations from its buttons with its text boxes as the line lists; tests
// call them with their own arrays and in-memory lists.

#include "elements/linelist.h"

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace elements {

// The number of entries the array holds at start.
inline constexpr std::size_t InitialSize = 101;

// The entry array. It starts with InitialSize empty entries and grows when a
// load brings more lines than it holds; it never shrinks. An index past its
// end reads as an empty entry.
class ElementArray {
public:
    ElementArray() : entries_(InitialSize) {}

    [[nodiscard]] std::size_t Size() const { return entries_.size(); }
    // Entry i, or the empty string when i is past the end.
    [[nodiscard]] const std::string& operator[](std::size_t i) const;

    // Replaces entries 0 .. lines.size()-1 with lines, growing the array
    // first when needed. Either every entry is replaced or, when growing
    // fails, the array is left as it was.
    void Overwrite(std::vector<std::string>&& lines);

private:
    std::vector<std::string> entries_;
};

// The module-level array the window works on, one for the whole run.
extern ElementArray Elements;

// The identity on one line; the load passes every line through it. Taken by
// value so that a line read for the load is moved through, not copied.
[[nodiscard]] std::string CopyLine(std::string s);
// s when i is odd, otherwise the empty string.
[[nodiscard]] std::string KeepIfOdd(const std::string& s, std::size_t i);
// s when i is even, otherwise the empty string.
[[nodiscard]] std::string KeepIfEven(const std::string& s, std::size_t i);
// The same selectors on a view into someone else's text (the filter's input).
// Templates, so that a string literal still picks the std::string ones.
template <std::same_as<std::string_view> View>
[[nodiscard]] constexpr View KeepIfOdd(View s, std::size_t i) {
    return i % 2 != 0 ? s : View();
}
template <std::same_as<std::string_view> View>
[[nodiscard]] constexpr View KeepIfEven(View s, std::size_t i) {
    return i % 2 == 0 ? s : View();
}

// The order of the result, the one place it is written down. A forward walk
// offers the lines in order, line i going through KeepIfOdd(line, i); then a
// backward walk offers them from the last, line i through KeepIfEven(line, i),
// i counting down from n - 1, n the number the forward walk offered; every
// line that is not empty goes to emit, in that order. Each walk is called
// once with a visitor to give its lines to, so that a source that can only
// be read in sequence (the command-line filter's input) serves it as well as
// one read by index. Returns n.
template <typename Forward, typename Backward, typename Emit>
std::size_t InResultOrder(Forward&& forward, Backward&& backward, Emit&& emit) {
    auto offer = [&emit](auto line) {
        if (!line.empty()) {
            emit(std::move(line));
        }
    };
    std::size_t n = 0;
    forward([&offer, &n](auto&& line) {
        offer(KeepIfOdd(line, n));
        ++n;
    });
    std::size_t i = n;
    backward([&offer, &i](auto&& line) {
        --i;
        offer(KeepIfEven(line, i));
    });
    return n;
}

// The same for n entries read by index: entry(i) for i = 0 .. n-1, then for
// i = n-1 .. 0. BuildResult uses it on the element array.
template <typename Entry, typename Emit>
void InResultOrder(std::size_t n, Entry&& entry, Emit&& emit) {
    InResultOrder(
        [n, &entry](auto&& visit) {
            for (std::size_t i = 0; i < n; ++i) {
                visit(entry(i));
            }
        },
        [n, &entry](auto&& visit) {
            for (std::size_t i = n; i-- > 0;) {
                visit(entry(i));
            }
        },
        std::forward<Emit>(emit));
}

// The load: n := input.Count(), read once, then entry i := CopyLine(line i)
// for i = 0 .. n-1. Later entries keep what they held. If anything fails part
// way (reading a line, memory), the array is left as it was.
void LoadElements(const LineList& input, ElementArray& array);

// The result building: n := input.Count() (its texts are not read); the result
// becomes KeepIfOdd(array[i], i) for i = 0 .. n-1, then KeepIfEven(array[i], i)
// for i = n-1 .. 0, with every empty line removed. Whatever the result list
// held before is gone. If building fails part way, the result list is left as
// it was.
void BuildResult(const LineList& input, LineList& result, const ElementArray& array);

} // namespace elements
