#pragma once

// What ends a line, the one place it is written down: LF, CR LF (one
// break), a CR not followed by LF, and U+2029 PARAGRAPH SEPARATOR. The end
// of a text ends its last line; a break at the very end starts no further
// line. The rule is the same for UTF-8 bytes (U+2029 is E2 80 A9) and for
// UTF-16 code units (the window's text): both are templates over the unit.
//
// A break is recognised where it starts (reading forwards) or where it ends
// (reading backwards): each is decided by the units at most two places
// away, so a walk may look at any unit of a text in either direction.

#include <cstddef>
#include <string_view>

namespace elements {

template <typename Unit> struct ParagraphSeparator;
template <> struct ParagraphSeparator<char> {
    static constexpr std::string_view units = "\xE2\x80\xA9";
};
template <> struct ParagraphSeparator<char16_t> {
    static constexpr std::u16string_view units = u"\u2029";
};

// The length of the break that starts at p, or 0 when none does.
template <typename Unit>
[[nodiscard]] constexpr std::size_t BreakAt(const Unit* p, const Unit* end) {
    if (*p == Unit('\n')) {
        return 1;
    }
    if (*p == Unit('\r')) {
        return end - p >= 2 && p[1] == Unit('\n') ? 2 : 1;
    }
    constexpr auto para = ParagraphSeparator<Unit>::units;
    return std::basic_string_view<Unit>(p, static_cast<std::size_t>(end - p)).starts_with(para)
               ? para.size()
               : 0;
}

// The length of the break whose last unit is p, or 0 when none ends there
// (begin and end bound the text p is in).
template <typename Unit>
[[nodiscard]] constexpr std::size_t BreakEndingAt(const Unit* begin, const Unit* p,
                                                  const Unit* end) {
    if (*p == Unit('\n')) {
        return p > begin && p[-1] == Unit('\r') ? 2 : 1;
    }
    if (*p == Unit('\r')) {
        return end - p >= 2 && p[1] == Unit('\n') ? 0 : 1;
    }
    constexpr auto para = ParagraphSeparator<Unit>::units;
    const auto before = static_cast<std::size_t>(p + 1 - begin);
    return before >= para.size() &&
                   std::basic_string_view<Unit>(p + 1 - para.size(), para.size()) == para
               ? para.size()
               : 0;
}

// Whether c can be the last unit of a break: a search for breaks need only
// stop at these, and ask BreakEndingAt there.
template <typename Unit> [[nodiscard]] constexpr bool MayEndBreak(Unit c) {
    return c == Unit('\n') || c == Unit('\r') || c == ParagraphSeparator<Unit>::units.back();
}

} // namespace elements
