#pragma once

// A box's text as UTF-8, as the element array holds its lines. A lone
// surrogate (which UTF-8 can't hold) becomes U+FFFD, the character that says
// "something undecodable stood here", rather than the '?' Qt would write,
// which would read back as a real question mark.
//
// Two ways to the same bytes: the plain one, through Qt's encoder, and a
// fast one, a loop of our own (utf8_fast.cpp) for the large loads, which
// encode a line at a time and where Qt's encoder costs most of the time.

#include <QStringView>

#include <string>

namespace utf8 {

[[nodiscard]] std::string FromUtf16(QStringView text);
[[nodiscard]] std::string FromUtf16Fast(QStringView text);

} // namespace utf8
