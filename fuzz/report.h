// How the fuzzers report a failing input: its files, escaped, then what
// differed and where; then abort, which libFuzzer records as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzreport {

// The files of the input being run, for the report.
inline std::vector<std::string>& Shown() {
    static std::vector<std::string> shown;
    return shown;
}

inline void Show(const std::vector<std::string>& files) {
    Shown() = files;
}

[[noreturn]] inline void Fail(const char* what, std::size_t i) {
    for (const std::string& file : Shown()) {
        std::fprintf(stderr, "file: \"");
        for (const char c : file) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
                std::fputc(byte, stderr);
            } else {
                std::fprintf(stderr, "\\x%02X", byte);
            }
        }
        std::fprintf(stderr, "\"\n");
    }
    std::fprintf(stderr, "mismatch: %s at %zu\n", what, i);
    std::abort();
}

} // namespace fuzzreport
