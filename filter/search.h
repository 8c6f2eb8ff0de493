#pragma once

// The fast walk's search: the bytes that may end a line break (LF, CR and
// the last byte of U+2029, elements::MayEndBreak), marked 64 at a time with
// vector compares, and the CRs among them apart. search_sse2.cpp does it
// with SSE2, which every x86-64 processor has. (An AVX2 search, twice as
// wide, was measured at 1.06-1.15 times as fast on the whole filter: not
// worth a second copy.)

#include <cstddef>
#include <cstdint>

namespace filter::search {

inline constexpr std::size_t Chunk = 64;
// How many chunks a walk has marked at once (4 KiB).
inline constexpr std::size_t Batch = 64;

// A chunk's marks, bit j for its byte j: every byte that may end a break,
// the CRs among them, and whether any of them is A9 (a byte that may end a
// U+2029). Where none is, the LFs and CRs alone say where every break of
// the chunk ends: the walk needs to ask the rule nothing there.
struct Marks {
    std::uint64_t all;
    std::uint64_t cr;
    bool a9;
};

// Whether this build has the search (an x86-64 build).
[[nodiscard]] bool Available();
// Sets marks[c], for each of `chunks` chunks from p, to the chunk's marks
// (byte j of chunk c is p[Chunk * c + j]). Reads those bytes and no others,
// and asks for the memory `ahead` bytes from each chunk (a hint, which
// faults nothing where nothing is mapped).
void Mark(const char* p, std::size_t chunks, Marks* marks, std::ptrdiff_t ahead);

} // namespace filter::search
