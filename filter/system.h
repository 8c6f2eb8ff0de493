#pragma once

// What the filter asks of the operating system, in one small seam: opening,
// reading and mapping its inputs, writing its output, replacing a file, and
// cleaning up after a signal. system_posix.cpp serves Linux and the other
// POSIX systems, system_windows.cpp Windows; the rest of the filter is the
// same on both. Errors are errno values (Windows' own codes are translated),
// so that messages read the same everywhere.

#include "filter/output.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace filter::sys {

// A file descriptor (POSIX) or a HANDLE (Windows).
using Handle = std::intptr_t;
inline constexpr Handle NoHandle = -1;

// The command line, each argument in UTF-8 (on Windows, as typed, whatever
// the code page).
[[nodiscard]] std::vector<std::string> Arguments(int argc, char** argv);

[[nodiscard]] Handle StandardInput();
[[nodiscard]] Handle StandardOutput();
// Sets the standard streams up for bytes (Windows would otherwise turn LF
// into CRLF and stop at a Ctrl+Z), the error stream for our messages, and
// the signals for cleaning up; once, at the start.
void Prepare();
// Standard output carries the program's own text from here on (its help,
// its version): on Windows its lines then end in CRLF, as its messages do.
void TextOnStandardOutput();

// Opens path for reading: 0, or an errno value.
[[nodiscard]] int Open(const std::string& path, Handle& handle);
void Close(Handle handle);

struct Info {
    bool regular = false;
    bool directory = false;
    std::uint64_t size = 0;     // of a regular file
    std::uint64_t position = 0; // where reading it would start
};
[[nodiscard]] int Stat(Handle handle, Info& info);

// Reads up to size bytes: how many (0 at the end), or -1 with errno set.
[[nodiscard]] long long Read(Handle handle, char* into, std::size_t size);
// Writes all of the pieces, in order (POSIX: with writev): false, with errno
// set, if that fails. A reader that went away is EPIPE on every system.
[[nodiscard]] bool WriteAll(Handle handle, const Piece* pieces, std::size_t count);

// A regular file's bytes [offset, offset + size), mapped read-only.
struct Mapping {
    void* base = nullptr;
    std::size_t length = 0;
    const char* data = nullptr;
    const char* readable = nullptr; // the mapping's end, past data + size
};
[[nodiscard]] int Map(Handle handle, std::uint64_t offset, std::size_t size, Mapping& mapping);
void Unmap(const Mapping& mapping);

// Makes a pipe (standard input) pass more at a time, where the system can.
void WidenPipe(Handle handle);

// Memory a stream of unknown size is read into, grown as it fills (its
// pages take no memory until they are written). On Linux it comes in large
// pages where the system has them (a fault each 2 MiB written, not each
// 4 KiB), and grows by moving its pages, not its bytes.
struct Grown {
    char* data = nullptr;
    std::size_t size = 0;
};
// To at least size bytes, what it holds kept (data may move); false, the
// memory as it was, if there is not that much.
[[nodiscard]] bool Grow(Grown& memory, std::size_t size);
void Release(Grown& memory);

// The system's words for an errno value.
[[nodiscard]] std::string ErrorText(int error);

// Runs work(context). A mapped input that shrinks while it is read can't be
// read past its new end (POSIX systems raise SIGBUS): the work is stopped
// there and false returned, with where the address it could not read. An
// exception from work passes through. Each thread may run its own guarded
// work (one at a time on each).
[[nodiscard]] bool RunGuarded(void (*work)(void*), void* context, const void*& where);

// Whether a replacement is made as a named file (mode 0600) even where the
// system could make it without a name: for the tests, which look at both.
void UseNamedTemporaries(bool named);

// What replace.h's ReplacementFile keeps; each system's file defines it,
// with ReplacementFile itself.
struct Replacement;

} // namespace filter::sys
