#pragma once

// Deterministic input for the benchmarks: lines of mixed Latin and Cyrillic
// words of varying length, with an empty line now and then, as a user's list
// would have.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

inline std::vector<std::string> RealisticLines(std::size_t n) {
    static const std::string_view words[] = {"яблоко", "груша",  "entry", "слива",  "Москва",
                                             "value",  "42",     "вишня", "item-7", "персик",
                                             "Ёж",     "orange", "дыня",  "lemon",  "арбуз"};
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<std::string> lines;
    lines.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::string line;
        if (next() % 10 != 0) {
            const unsigned count = 1 + next() % 5;
            for (unsigned w = 0; w < count; ++w) {
                line.append(words[next() % std::size(words)]).append(w + 1 < count ? " " : "");
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace bench
