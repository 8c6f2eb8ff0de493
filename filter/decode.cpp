/*
 * Turns UTF-16 or UTF-32 text that opens with a byte-order mark into UTF-8. MarkOf picks the
 * encoding, Utf8Room bounds the output, and DecodeToUtf8 reads unit by unit, joining surrogate
 * pairs. Nothing checks the space left at out, so the caller must provide that room first.
 */
#include "filter/decode.h"

#include <cstdint>

namespace filter {

namespace {

// Built from single bytes, so neither the host's byte order nor p's alignment matters.
std::uint32_t Unit(const unsigned char* p, Marked marked) {
    switch (marked) {
    case Marked::Utf16LE:
        return p[0] | std::uint32_t{p[1]} << 8;
    case Marked::Utf16BE:
        return p[1] | std::uint32_t{p[0]} << 8;
    case Marked::Utf32LE:
        return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
               std::uint32_t{p[3]} << 24;
    case Marked::Utf32BE:
        return p[3] | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16 |
               std::uint32_t{p[0]} << 24;
    case Marked::None:
        break;
    }
    return 0;
}

char* PutUtf8(std::uint32_t c, char* out) {
    const auto put = [&out](std::uint32_t byte) { *out++ = static_cast<char>(byte); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        // U+00E9, for example: 0xE9 >> 6 is 3, giving C3, and the low six bits, 0x29, give A9.
        put(0xC0 | c >> 6);
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | c >> 12);
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | c >> 18);
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
    return out;
}

bool IsSurrogate(std::uint32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

} // namespace

Marked MarkOf(std::string_view bytes) {
    // The length is given because the literal holds zero bytes, which would otherwise end it
    // early.
    if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) {
        return Marked::Utf32LE;
    }
    if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
        return Marked::Utf32BE;
    }
    if (bytes.starts_with("\xFF\xFE")) {
        return Marked::Utf16LE;
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return Marked::Utf16BE;
    }
    return Marked::None;
}

std::size_t Utf8Room(Marked marked, std::size_t bytes) {
    // Three bytes of UTF-8 at most for each UTF-16 unit (a pair makes
    // four), four for each UTF-32 one.
    return marked == Marked::Utf16LE || marked == Marked::Utf16BE ? bytes / 2 * 3 : bytes;
}

char* DecodeToUtf8(std::string_view bytes, Marked marked, char* out) {
    const bool wide = marked == Marked::Utf32LE || marked == Marked::Utf32BE;
    const std::size_t size = wide ? 4 : 2;
    if (bytes.size() % size != 0) {
        return nullptr;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + size; // past the mark
    const auto* end = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size();
    for (; p < end; p += size) {
        std::uint32_t c = Unit(p, marked);
        if (!wide && c >= 0xD800 && c <= 0xDBFF) {
            // A pair needs four bytes left; the 0 used otherwise fails the range check below, so a
            // high surrogate at the end is refused.
            const std::uint32_t low = end - p >= 4 ? Unit(p + 2, marked) : 0;
            if (low < 0xDC00 || low > 0xDFFF) {
                return nullptr;
            }
            // D83D DE00, for example: 0x10000 + 0xF400 + 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            // Skips the high half; the loop's own step skips the low one.
            p += 2;
        } else if (IsSurrogate(c) || c > 0x10FFFF) {
            return nullptr;
        }
        out = PutUtf8(c, out);
    }
    return out;
}

} // namespace filter
