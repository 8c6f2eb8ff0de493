#pragma once

// The lines of a file as the program defines them, written out as plainly as
// possible, byte by byte, for the filter's tests and fuzzers to check its
// vectorised search against: a UTF-8 byte-order mark at the start is no
// text; LF, CRLF, CR and U+2029 (E2 80 A9) each end a line; the file's end
// ends its last line, and a break at the very end starts no further line.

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
        std::size_t breakLength = 0;
        if (c == '\n') {
            breakLength = 1;
        } else if (c == '\r') {
            breakLength = i + 1 < file.size() && file[i + 1] == '\n' ? 2 : 1;
        } else if (file.substr(i, 3) == "\xE2\x80\xA9") {
            breakLength = 3;
        }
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
