#pragma once

// The filter's reordering, in two passes over its input and no copy of it.
//
// A line ends at LF, CRLF, CR, or U+2029 PARAGRAPH SEPARATOR (the UTF-8
// bytes E2 80 A9), and at the end of its file; a break at the very end of a
// file starts no further line. The forward pass walks the files in order,
// writes the lines at odd positions and counts them all; the backward pass
// walks them from the end and writes those at even positions, which is the
// order elements::InResultOrder states. Empty lines are left out; every line
// written ends in LF.
//
// The breaks are found 64 bytes at a time as bit masks, with SSE2 or, where
// the processor has it, AVX2 (chosen when the program starts; tests can
// choose). Each walk takes 4 KiB at a time: the masks are decoded into the
// breaks' offsets, and the lines between them are copied into the writer
// in place, one fixed-size move each. The forward walk keeps the offsets it
// decoded while they fit in a few MiB, and the backward walk uses them
// instead of searching those bytes again. With AVX2, a batch of very short
// lines is not decoded: the bytes of the lines of the walk's parity are
// gathered from the masks, 8 bytes a shuffle.
//
// On several threads, the input is cut into parts right after line breaks
// (so that each part's lines are the input's lines there), and each walk
// takes the parts in turn, each on whichever thread is free, with a writer
// of its own; the calling thread writes the parts' lines out in order. The
// forward walk of a part first counts its lines, which gives the parts after
// it their positions.

#include "filter/output.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace filter {

// One input file: its text, and how far past its end memory may still be read
// (a mapping's last page, a buffer's padding), which lets short lines be
// copied in whole words.
struct Text {
    std::string_view bytes;
    const char* readable; // >= bytes.data() + bytes.size()
};

// How the breaks are searched for.
enum class Search { Auto, Scalar, Sse2, Avx2 };
// The search used from now on (Auto: the best the processor has). Returns
// false, changing nothing, if the processor lacks it.
bool UseSearch(Search search);
[[nodiscard]] Search SearchInUse();

// Calls line(view) for every line of texts, in order.
template <typename Line> void EachLine(std::span<const Text> texts, Line&& line);

// Writes the reordered lines of texts to writer; returns how many lines the
// input has (written or left out). Throws LineWriter::Failed from the writer.
std::size_t WriteReordered(std::span<const Text> texts, LineWriter& writer);
// The same with the room it needs given by the caller, so that nothing in
// it owns memory: a run that a shrinking input stops is jumped out of
// (sys::RunGuarded), which no destructor would see.
struct WalkRoom {
    std::span<std::size_t> firsts;  // one position for each text
    std::span<std::uint16_t> saved; // SavedRoom(texts) (or less, even none)
};
std::size_t WriteReordered(std::span<const Text> texts, LineWriter& writer, WalkRoom room);
// Room the forward walk may keep the breaks it found in, for the backward
// walk to use instead of searching again: a few MiB at most, and a small
// part of the input.
[[nodiscard]] std::size_t SavedRoom(std::span<const Text> texts);
// Room in which every break of texts is saved (tests, the fuzzer).
[[nodiscard]] std::size_t RoomToSaveAll(std::span<const Text> texts);

// The same on threads, each part of the work guarded (sys::RunGuarded: a
// mapped input may shrink under it) on the thread that does it. On one
// thread, or for an input too small to be worth more, it is the walk above
// under one guard.
struct Threads {
    unsigned count = 1; // threads that walk
    // About how much input a part takes (a part ends at a break).
    std::size_t partBytes = std::size_t{256} << 10;
    // Inputs smaller than this are walked on one thread.
    std::size_t from = std::size_t{2} << 20;
    // Runs work(context) guarded; null: unguarded.
    bool (*guard)(void (*work)(void*), void* context, const void*& where) = nullptr;
};
// How many lines the input has, or where it could not be read.
struct Walked {
    std::size_t lines = 0;
    const void* fault = nullptr;
};
// Throws LineWriter::Failed from the writer (once every thread has stopped).
Walked WriteReordered(std::span<const Text> texts, LineWriter& writer, const Threads& threads);

// The same for views only (tests, the fuzzer): the views are copied first,
// with padding, so that they can be read past their ends.
std::vector<std::string> LinesOf(std::span<const std::string_view> files);

// --- what EachLine is made of ---------------------------------------------

namespace detail {

// The breaks of one 64-byte chunk: bit j stands for byte j. breaks marks the
// first byte of each break, crlf the CRs of CRLF breaks and para the first
// bytes of U+2029 breaks (so a break at j is 1 + crlf + 2 * para bytes long);
// other marks the breaks that are not a plain LF.
struct ChunkMasks {
    std::uint64_t breaks;
    std::uint64_t crlf;
    std::uint64_t para;
    std::uint64_t other;
};

// Masks for `chunks` whole chunks from p, which may be read up to 2 bytes
// past them; carriedCR says whether the byte before p is a CR (and is set for
// the byte after them).
void FindBreaks(const char* p, std::size_t chunks, ChunkMasks* masks, bool& carriedCR);
// Masks for the n < 64 (or more, up to 64) bytes of [p, end), read no further.
ChunkMasks FindBreaksTail(const char* p, const char* end, bool carriedCR);

// How many chunks FindBreaks takes at once.
inline constexpr std::size_t Batch = 64;

// Calls onBreak(at, length) for every break of [begin, end) in order.
template <typename OnBreak>
void EachBreak(const char* begin, const char* end, const char* readable, OnBreak&& onBreak) {
    ChunkMasks masks[Batch];
    bool carried = false;
    const char* p = begin;
    const auto emit = [&onBreak](const char* base, const ChunkMasks& m) {
        std::uint64_t bits = m.breaks;
        while (bits != 0) {
            const int j = __builtin_ctzll(bits);
            const std::size_t length = 1 + ((m.crlf >> j) & 1) + (((m.para >> j) & 1) << 1);
            onBreak(base + j, length);
            bits &= bits - 1;
        }
    };
    for (;;) {
        const std::size_t left = static_cast<std::size_t>(end - p);
        std::size_t chunks = left / 64;
        if (chunks != 0 && p + chunks * 64 + 2 > readable) {
            --chunks; // the last whole chunk has no 2 bytes to look ahead into
        }
        chunks = chunks < Batch ? chunks : Batch;
        if (chunks == 0) {
            break;
        }
        FindBreaks(p, chunks, masks, carried);
        for (std::size_t c = 0; c < chunks; ++c) {
            emit(p + c * 64, masks[c]);
        }
        p += chunks * 64;
    }
    while (p < end) {
        const ChunkMasks m = FindBreaksTail(p, end, carried);
        emit(p, m);
        carried = end - p >= 64 && p[63] == '\r';
        p += 64;
    }
}

} // namespace detail

template <typename Line> void EachLine(std::span<const Text> texts, Line&& line) {
    for (const Text& text : texts) {
        const char* begin = text.bytes.data();
        const char* end = begin + text.bytes.size();
        const char* start = begin;
        detail::EachBreak(begin, end, text.readable, [&](const char* at, std::size_t length) {
            line(std::string_view(start, static_cast<std::size_t>(at - start)));
            start = at + length;
        });
        if (start < end) {
            line(std::string_view(start, static_cast<std::size_t>(end - start)));
        }
    }
}

} // namespace filter
