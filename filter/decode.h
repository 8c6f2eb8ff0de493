#pragma once

// Text in UTF-16 or UTF-32 that says so with a byte-order mark, as the
// window reads it: decoded into UTF-8 before it is walked, the mark left
// out. Text that is not whole, valid units of its encoding (a lone
// surrogate, a value past U+10FFFF, a unit cut short) is not decoded: the
// caller refuses the file, as the window does.

#include <cstddef>
#include <string_view>

namespace filter {

enum class Marked { None, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// What bytes' mark says (UTF-32's mark starts as UTF-16's does: it is
// asked for first).
[[nodiscard]] Marked MarkOf(std::string_view bytes);
// Room enough for DecodeToUtf8's output.
[[nodiscard]] std::size_t Utf8Room(Marked marked, std::size_t bytes);
// Writes bytes' text (mark and all) to out as UTF-8: the output's end, or
// nullptr when the text is not valid.
[[nodiscard]] char* DecodeToUtf8(std::string_view bytes, Marked marked, char* out);

} // namespace filter
