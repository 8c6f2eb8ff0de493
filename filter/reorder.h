#pragma once

// The filter's reordering, in two passes over its input and no copy of it.
//
// The lines are those elements/linebreak.h defines, file after file: each
// file's end ends its last line. The order is elements::InResultOrder's: a
// forward walk over the lines offers each to it, then a backward walk from
// the last line; it writes those at odd positions from the first walk and
// those at even positions from the second, empty ones left out. Every line
// written ends in LF.
//
// Two walks find the lines, and write the same bytes:
//  - plain.cpp, the reference: byte by byte, asking the rule at each byte,
//    each line offered to InResultOrder (order.h). It runs where there is
//    no fast walk, and whenever it is asked for.
//  - fast.cpp: a vector search (search.h) marks, 64 bytes at a time, the
//    bytes that may end a break; the breaks are read from the marks, and
//    the order kept by a parity flag; forwards, very short lines are
//    gathered with byte shuffles (gather.h), and the lines the backward
//    walk would write are kept while they fit (keep.h).
// The tests and the fuzzer compare the two byte for byte.

#include "filter/output.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace filter {

// One input file: its text, and how far past its end memory may still be
// read (a mapping's last page, a buffer's padding), which lets the writer
// copy a short line in whole words.
struct Text {
    std::string_view bytes;
    const char* readable; // >= bytes.data() + bytes.size()
};

// How the lines are found.
enum class Walk {
    Plain,  // plain.cpp
    Fast,   // fast.cpp
    Fastest // the fast walk where this build has it, else the plain one
};
// Whether this build can run walk.
[[nodiscard]] bool CanRun(Walk walk);

// Writes the reordered lines of texts to writer and returns how many lines
// the input has (written or left out). Nothing in it owns memory, so that
// a run stopped by a shrinking mapped input (sys::RunGuarded jumps out of
// it) leaks nothing. Throws LineWriter::Failed from the writer. walk must
// be one CanRun allows.
std::size_t WriteReordered(std::span<const Text> texts, LineWriter& writer,
                           Walk walk = Walk::Fastest);

namespace detail {
std::size_t WritePlain(std::span<const Text> texts, LineWriter& writer);
// The most memory the fast walk keeps lines in for its second pass; the
// tests give it less, so that it stops keeping them anywhere.
inline constexpr std::size_t KeptRoom = std::size_t{32} << 20;
std::size_t WriteFast(std::span<const Text> texts, LineWriter& writer,
                      std::size_t keptRoom = KeptRoom);
} // namespace detail

} // namespace filter
