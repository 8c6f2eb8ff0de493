#pragma once

// The lines of a file as the program defines them, split as plainly as
// possible, byte by byte and into strings of their own, for the filter's
// tests and fuzzers to check its walks against: a UTF-8 byte-order mark at
// the start is no text; what ends a line is elements/linebreak.h's rule;
// the file's end ends its last line, and a break at the very end starts no
// further line.

#include "elements/linebreak.h"

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

inline void SplitLines(std::string_view file, std::vector<std::string>& lines) {
    if (file.starts_with("\xEF\xBB\xBF")) {
        file.remove_prefix(3);
    }
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < file.size(); ++i) {
        const char c = file[i];
        const std::size_t breakLength =
            elements::BreakAt(file.data() + i, file.data() + file.size());
        if (breakLength != 0) {
            lines.push_back(line);
            line.clear();
            open = false;
            i += breakLength - 1;
        } else {
            line += c;
            open = true;
        }
    }
    if (open) {
        lines.push_back(line);
    }
}

inline std::vector<std::string> SplitLines(const std::vector<std::string>& files) {
    std::vector<std::string> lines;
    for (const std::string& file : files) {
        SplitLines(file, lines);
    }
    return lines;
}

} // namespace testing_support
