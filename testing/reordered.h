#pragma once

// The expected result written out plainly, independent of the program's own
// code: the entries at odd positions ascending, then those at even positions
// descending, empty ones left out. For any list of strings with size(),
// operator[] and push_back (QStringList, std::vector of std::string or of
// std::string_view): the window tests, the filter's tests and its fuzzer
// check against it, and the window benchmark builds its floor's result with it.

#include <cstddef>

namespace testing_support {

template <typename List> List Reordered(const List& in) {
    List out;
    const auto n = static_cast<std::size_t>(in.size());
    for (std::size_t i = 1; i < n; i += 2) {
        if (in[i].size() != 0) {
            out.push_back(in[i]);
        }
    }
    for (std::size_t i = n; i-- > 0;) {
        if (i % 2 == 0 && in[i].size() != 0) {
            out.push_back(in[i]);
        }
    }
    return out;
}

} // namespace testing_support
