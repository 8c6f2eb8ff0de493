#pragma once

// Memory for the window's large operations, asked for before a box is
// touched: Qt's text code is not safe against running out of memory part way
// (a box can be left broken, or the program crash), so an operation that
// would put a large text into a box first makes sure the memory is there,
// and is refused with a true message if it is not.

#include <cstddef>

namespace memory {

// Whether `bytes` more could be had now: asked of the system and given back
// at once (the pages are never touched, so this costs no real memory).
[[nodiscard]] bool Available(std::size_t bytes) noexcept;

// What a box takes to hold a text of `chars` characters in `lines` lines
// (measured: about 260 bytes a line and 3.3 a character with Qt 6.4's
// layout), with room to spare for painting it and for the work around it.
[[nodiscard]] std::size_t ForBoxText(std::size_t chars, std::size_t lines) noexcept;

// A little memory held from start-up, let go of so that a message about
// running short can always be shown, and taken again afterwards.
void HoldReserve() noexcept;
void ReleaseReserve() noexcept;

} // namespace memory
