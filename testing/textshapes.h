#pragma once

// Random texts of every shape the filter meets, for its differential test
// and its fuzzer: lines short, long, mixed, or of two lengths far apart
// (around the writer's sizes); breaks LF, CRLF, CR, U+2029 or all mixed;
// now and then a byte-order mark, a NUL, a stray byte of a break (E2 80,
// A9 alone, a CR before a break) or bytes that are no UTF-8.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace testing_support {

enum class Lengths { Short, Long, Mixed, Bimodal, ChunkEdges, Count };
enum class Breaks { LF, CRLF, CR, Paragraph, Mixed, Count };

struct Shape {
    Lengths lengths = Lengths::Mixed;
    Breaks breaks = Breaks::LF;
    bool oddBytes = false; // NULs, stray parts of breaks, no UTF-8
};

inline const char* NameOf(Lengths l) {
    constexpr const char* names[] = {"short", "long", "mixed", "bimodal", "chunk-edge"};
    return names[static_cast<int>(l)];
}
inline const char* NameOf(Breaks b) {
    constexpr const char* names[] = {"LF", "CRLF", "CR", "U+2029", "mixed"};
    return names[static_cast<int>(b)];
}

// About `bytes` bytes (a line more at most) of the shape.
inline std::string RandomText(std::mt19937_64& random, std::size_t bytes, Shape shape) {
    const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::string text;
    text.reserve(bytes + 300);
    if (below(8) == 0) {
        text = "\xEF\xBB\xBF";
    }
    while (text.size() < bytes) {
        std::size_t length = 0;
        switch (shape.lengths) {
        case Lengths::Short:
            length = below(9);
            break;
        case Lengths::Long:
            length = 100 + below(900);
            break;
        case Lengths::Mixed:
            length = below(4) == 0 ? 0 : below(200);
            break;
        case Lengths::Bimodal:
            length = below(2) == 0 ? below(3) : 120 + below(20) + (below(2) == 0 ? 0 : below(200));
            break;
        case Lengths::ChunkEdges:
            length = 60 + below(8);
            break;
        case Lengths::Count:
            break;
        }
        for (std::size_t i = 0; i < length; ++i) {
            char c = static_cast<char>('a' + below(26));
            if (shape.oddBytes && below(16) == 0) {
                constexpr const char* odd[] = {"\0",       "\xE2", "\x80",     "\xA9",
                                               "\xE2\x80", "\xFF", "\xD0\xA9", "\r"};
                const std::string piece = below(8) == 0 ? std::string(1, '\0') : odd[below(8)];
                text += piece;
                continue;
            }
            text += c;
        }
        Breaks kind = shape.breaks;
        if (kind == Breaks::Mixed) {
            kind = static_cast<Breaks>(below(4));
        }
        switch (kind) {
        case Breaks::LF:
            text += '\n';
            break;
        case Breaks::CRLF:
            text += "\r\n";
            break;
        case Breaks::CR:
            text += '\r';
            break;
        case Breaks::Paragraph:
            text += "\xE2\x80\xA9";
            break;
        case Breaks::Mixed:
        case Breaks::Count:
            break;
        }
    }
    // The last line without its break, now and then.
    if (below(3) == 0) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
    }
    return text;
}

} // namespace testing_support
