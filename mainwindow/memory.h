#pragma once

// Memory for the window's large operations, asked for before a box is
// touched: Qt's text code is not safe against running out of memory part way
// (a box can be left broken, or the program crash), so an operation that
// would put a large text into a box, onto the clipboard or into a dialog
// first makes sure the memory is there, and is refused with a true message
// if it is not.
//
// "There" means two things: the process can map that much more (its address
// space, which a limit may cap), and the system can back it with memory now:
// on Linux, which promises memory it may not have, the least of what
// /proc/meminfo calls available plus free swap and what the process's memory
// control groups leave it (cgroup.h); on Windows, the least of what is left
// to commit and what a job object the process runs in still allows.

#include <cstddef>
#include <functional>
#include <optional>

namespace memory {

// Whether `bytes` more could be had now (see above). The address-space
// probe is asked of the system and given back at once; the pages are never
// touched, so it costs no real memory.
[[nodiscard]] bool Available(std::size_t bytes) noexcept;
// Whether the process's address space (its limit, ulimit -v) has room for
// bytes, whatever the memory: for reservations the system backs only as
// they are used, such as threads' stacks.
[[nodiscard]] bool AddressSpaceFor(std::size_t bytes) noexcept;

// What the system can give now (both figures above), in bytes, or nothing
// where it can't tell. Tests replace it to make memory short without exhausting the machine;
// SetSystemAvailable returns the one it replaces (an empty function: ask the
// system).
using SystemAvailable = std::function<std::optional<std::size_t>()>;
SystemAvailable SetSystemAvailable(SystemAvailable available);

// What a box's document takes to hold a text of `chars` characters in
// `lines` lines (measured: about 260 bytes a line and 3.3 a character with
// Qt 6.4's layout, rounded up).
[[nodiscard]] std::size_t ForDocument(std::size_t chars, std::size_t lines) noexcept;
// The same with room to spare for painting it and for the work around it:
// what an operation that builds such a document asks for first.
[[nodiscard]] std::size_t ForBoxText(std::size_t chars, std::size_t lines) noexcept;
// What the element operations take over a box's text of `chars` characters
// in `lines` lines: the text read out, each line as a string of its own (in
// the array, and again in the result), and the result joined for its box,
// with room to spare. Asked for before they start: under a control group's
// limit the system does not refuse memory, it ends the program.
[[nodiscard]] std::size_t ForLineWork(std::size_t chars, std::size_t lines) noexcept;
// What reading a file of `bytes` bytes into text takes (the bytes, the text
// decoded and joined with other files'), with room to spare; the box it goes
// into is asked for after.
[[nodiscard]] std::size_t ForFileText(std::size_t bytes) noexcept;
// What a large edit of a box whose text has `wholeChars` characters takes,
// ending with a text of `chars` characters in `lines` lines: the new
// document (ForBoxText), built from the old text read out and the new one,
// each as UTF-16.
[[nodiscard]] std::size_t ForBoxEdit(std::size_t wholeChars, std::size_t chars,
                                     std::size_t lines) noexcept;
// What a plain copy of a text of `chars` characters takes on the clipboard
// (kept as UTF-16, handed out as UTF-8 on request), with room to spare.
[[nodiscard]] std::size_t ForClipboardText(std::size_t chars) noexcept;
// Whether a file dialog can open and list a folder: the memory its model,
// its worker thread and its painting take (measured, with room to spare),
// and address space besides for the stacks of the threads Qt paints large
// areas with (one a processor, started as first needed): a thread that
// can't start leaves that painting waiting for it for ever.
[[nodiscard]] bool RoomForFileDialog() noexcept;

// A little memory held from start-up (really held: written to), let go of
// so that a message about running short can always be shown, and taken
// again afterwards where there is room for it.
void HoldReserve() noexcept;
void ReleaseReserve() noexcept;

} // namespace memory
