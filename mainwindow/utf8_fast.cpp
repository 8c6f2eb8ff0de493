/*
 * Encodes in one pass over the code units, writing through a raw pointer into a string sized for
 * the worst case and cut to length at the end. A lone surrogate fails the pair test and drops to
 * the three-byte branch.
 */
#include "mainwindow/utf8.h"

namespace utf8 {

namespace {

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c < 0xDC00;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c < 0xE000;
}

} // namespace

std::string FromUtf16Fast(QStringView text) {
    const char16_t* const in = text.utf16();
    const auto n = static_cast<std::size_t>(text.size());
    // At most 3 bytes a code unit (a pair's 4 bytes are 2 a unit).
    std::string out(n * 3, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            *o++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (IsHigh(c) && i + 1 < n && IsLow(in[i + 1])) {
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0
            // 9F 98 80.
            const char32_t u = 0x10000 + ((char32_t{c} - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            // The pair's low half is used up here.
            ++i;
            *o++ = static_cast<unsigned char>(0xF0 | (u >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else {
            // A lone surrogate is U+FFFD.
            const char16_t v = IsHigh(c) || IsLow(c) ? char16_t{0xFFFD} : c;
            *o++ = static_cast<unsigned char>(0xE0 | (v >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (v & 0x3F));
        }
    }
    // o stands just past the last byte written, so its distance from the start is the length.
    out.resize(static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

} // namespace utf8
