// The fast walk: the plain walk's lines in the same order, found from the
// search's marks (search.h) rather than by asking the rule at every byte.
//
// What it adds to the plain walk, each measured to pay:
//  - a chunk of text with no break costs a few vector compares;
//  - in a chunk with no A9, the LFs and CRs alone say where each break ends
//    and whether it is a CRLF (two mask operations), so LF, CRLF, CR and
//    mixed text go through the same loop, asking the rule nothing; a chunk
//    with an A9 (maybe a U+2029) asks the rule at each mark, as do the last
//    bytes of a file that make no whole chunk;
//  - the order is kept by parity, the breaks of such a chunk taken two at a
//    time (one line of the pair is written, the other is not); backwards,
//    from the chunk's bits reversed;
//  - the forward walk keeps the lines at even positions it passes, while
//    they fit in 32 MiB (keep.h): the backward walk then walks only the
//    part of the input after the first line not kept;
//  - short lines are copied into the writer's buffer through a window held
//    in locals;
//  - forwards, a batch of very short LF lines has the bytes of its odd
//    lines gathered with shuffles instead (gather.h).

#include "elements/linebreak.h"
#include "filter/gather.h"
#include "filter/keep.h"
#include "filter/reorder.h"
#include "filter/search.h"
#include "filter/system.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace filter::detail {

namespace {

using search::Batch;
using search::Chunk;

// The breaks of a chunk with no A9: the bits where each ends (an LF, or a
// CR before no LF), and among them the LFs of CRLFs (whose break starts a
// byte earlier). crBefore: the byte before the chunk is a CR; lfAfter: the
// byte after it is an LF.
struct Ends {
    std::uint64_t ends;
    std::uint64_t crlf;
};
inline Ends EndsOf(const search::Marks& m, bool crBefore, bool lfAfter) {
    const std::uint64_t lf = m.all & ~m.cr;
    const std::uint64_t crAlone = m.cr & ~((lf >> 1) | (std::uint64_t{lfAfter} << 63));
    return {lf | crAlone, lf & ((m.cr << 1) | std::uint64_t{crBefore})};
}

inline unsigned Lowest(std::uint64_t bits) {
    return static_cast<unsigned>(__builtin_ctzll(bits));
}
inline unsigned Highest(std::uint64_t bits) {
    return 63U - static_cast<unsigned>(__builtin_clzll(bits));
}
// bits in the other order: bit j becomes bit 63 - j.
inline std::uint64_t Reversed(std::uint64_t bits) {
    bits = __builtin_bswap64(bits);
    bits = (bits >> 4 & 0x0F0F0F0F0F0F0F0F) | (bits & 0x0F0F0F0F0F0F0F0F) << 4;
    bits = (bits >> 2 & 0x3333333333333333) | (bits & 0x3333333333333333) << 2;
    return (bits >> 1 & 0x5555555555555555) | (bits & 0x5555555555555555) << 1;
}

// How far ahead of the search the text is asked for: a large input comes
// from memory, not the cache, and the processor's own prefetching starts
// again at every page (a mapped file's pages lie anywhere).
constexpr std::ptrdiff_t ReadAhead = 4096;
// Where a batch has this many breaks a chunk (lines of up to 16 bytes on
// average), the next one is gathered: lines of up to 4 bytes are walked
// 1.3 to 1.5 times as fast, of about 8 bytes 1.2 times, of about 12 bytes
// 1.1 times. Lines of about 24 bytes gained nothing, nor did CRs, when
// gathered too.
constexpr std::size_t DenseBreaks = 4;

// The room for the lines kept: what the input could need (a line's bytes
// and LF, or a piece for a long one and the run before it), up to most.
// Kept for the process, so that a walk stopped by a shrinking input
// (RunGuarded jumps out of it) owns nothing; in large pages where the
// system has them (4 KiB pages, each faulted in as the store grows, cost
// about as much as the store saves). Without it, nothing is kept.
void PrepareToKeep(std::span<const Text> texts, std::size_t most, KeptLines& kept) {
    struct Room {
        sys::Grown memory;
        Room() = default;
        Room(const Room&) = delete;
        Room& operator=(const Room&) = delete;
        ~Room() { sys::Release(memory); }
    };
    static thread_local Room room;
    std::size_t total = 0;
    for (const Text& text : texts) {
        total += text.bytes.size();
    }
    const std::size_t wanted = std::min(2 * std::min(total, most) + 4096, most);
    if (wanted > room.memory.size) {
        // (Where Grow fails, the room stays empty.)
        sys::Release(room.memory);
        (void)sys::Grow(room.memory, wanted);
    }
    kept.Reset(room.memory.data, std::min(room.memory.size, wanted));
}

} // namespace

// (Flattened, so that the walks and the writing make loops whose state
// stays in registers.)
__attribute__((flatten)) std::size_t WriteFast(std::span<const Text> texts, LineWriter& writer,
                                               std::size_t keptRoom) {
    LineWriter::Window window = writer.Open();
    const char* readable = nullptr; // of the text being walked
    // Writes a line and its LF, unless it is empty.
    const auto write = [&](const char* from, const char* to) {
        if (from == to) {
            return;
        }
        const std::string_view line(from, static_cast<std::size_t>(to - from));
        if (!LineWriter::CopyShort(line, readable, window.out, window.end)) {
            writer.Close(window.out);
            writer.Write(line, readable);
            window = writer.Open();
        }
    };
    search::Marks marks[Batch];
    // The lines at even positions the forward walk keeps: every one that
    // starts before stopAt in text stopText (all of them, while stopText is
    // texts.size()).
    KeptLines kept;
    PrepareToKeep(texts, keptRoom, kept);
    std::size_t stopText = texts.size();
    const char* stopAt = nullptr;

    static const bool canGather = gather::Available();
    // Whether the last batch walked forwards had lines short enough to
    // gather those of the next (gather.h).
    bool dense = false;

    // Forwards: the lines at odd positions. A break at a time where the
    // rule is asked; two at a time from a chunk's ends, the line before the
    // first of them at an even position, the one before the second written.
    std::size_t n = 0;
    bool odd = false; // whether the line from start is at an odd position
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const char* const begin = texts[t].bytes.data();
        const char* const end = begin + texts[t].bytes.size();
        readable = texts[t].readable;
        const char* start = begin;
        // Keeps the line at an even position from start to `to`, while it
        // fits.
        const auto keep = [&](const char* to) {
            if (stopText == texts.size() &&
                !kept.Add({start, static_cast<std::size_t>(to - start)}, begin, readable)) {
                stopText = t;
                stopAt = start;
            }
        };
        // A break from first to q.
        const auto brk = [&](const char* first, const char* q) {
            if (odd) {
                write(start, first);
            } else {
                keep(first);
            }
            odd = !odd;
            ++n;
            start = q + 1;
        };
        // Whether a break ends at q.
        const auto ask = [&](const char* q) {
            if (const std::size_t length = elements::BreakEndingAt(begin, q, end)) {
                brk(q + 1 - length, q);
            }
        };
        // The breaks that end at the bits of a chunk, first(j) where the
        // one at bit j starts.
        const auto pairs = [&](const char* chunk, std::uint64_t bits, auto first) {
            if (odd && bits != 0) {
                const unsigned j = Lowest(bits);
                bits &= bits - 1;
                write(start, first(j));
                start = chunk + j + 1;
                odd = false;
                ++n;
            }
            while (bits != 0) {
                const unsigned j1 = Lowest(bits);
                bits &= bits - 1;
                keep(first(j1));
                start = chunk + j1 + 1;
                if (bits == 0) {
                    odd = true;
                    ++n;
                    break;
                }
                const unsigned j2 = Lowest(bits);
                bits &= bits - 1;
                write(start, first(j2));
                start = chunk + j2 + 1;
                n += 2;
            }
        };
        // The breaks of a batch's chunks, a chunk at a time.
        const auto walk = [&](const char* p, std::size_t chunks) {
            for (std::size_t c = 0; c < chunks; ++c) {
                const char* const chunk = p + Chunk * c;
                if (marks[c].all == 0) {
                    continue;
                }
                if (marks[c].a9) {
                    for (std::uint64_t bits = marks[c].all; bits != 0; bits &= bits - 1) {
                        ask(chunk + Lowest(bits));
                    }
                    continue;
                }
                const bool crBefore = chunk != begin && chunk[-1] == '\r';
                if (marks[c].cr == 0 && !crBefore) {
                    pairs(chunk, marks[c].all, [chunk](unsigned j) { return chunk + j; });
                    continue;
                }
                const auto [ends, crlf] =
                    EndsOf(marks[c], crBefore, chunk + Chunk != end && chunk[Chunk] == '\n');
                pairs(chunk, ends,
                      [chunk, crlf = crlf](unsigned j) { return chunk + j - ((crlf >> j) & 1); });
            }
        };
        const char* p = begin;
        while (static_cast<std::size_t>(end - p) >= Chunk) {
            const std::size_t chunks = std::min(Batch, static_cast<std::size_t>(end - p) / Chunk);
            search::Mark(p, chunks, marks, ReadAhead);
            const std::size_t before = n;
            // Very short lines, once no more are kept: gathered.
            char* gathered = nullptr;
            if (dense && stopText != texts.size() && canGather) {
                writer.Close(window.out);
                if (writer.MakeRoom(gather::MostWritten)) {
                    gathered = gather::Forward(p, marks, chunks, start, odd, n, writer.Open().out);
                }
                window = writer.Open();
                if (gathered != nullptr) {
                    window.out = gathered;
                }
            }
            if (gathered == nullptr) {
                walk(p, chunks);
            }
            p += Chunk * chunks;
            dense = n - before >= DenseBreaks * chunks;
            // Very short lines are walked faster gathered forwards and
            // walked again backwards than kept (one-byte lines 1.15 times).
            if (dense && canGather && stopText == texts.size() && start != end) {
                stopText = t;
                stopAt = start;
            }
        }
        for (; p < end; ++p) {
            if (elements::MayEndBreak(*p)) {
                ask(p);
            }
        }
        if (start < end) {
            brk(end, end);
        }
    }

    // Backwards: the lines at even positions, the last first; two breaks at
    // a time likewise, the line after the first of them written. Only back
    // to the first line not kept (limit): those before it are in the store.
    bool even = odd; // whether the line to lineEnd is at an even position
    for (std::size_t t = texts.size(); stopText < texts.size() && t-- > stopText;) {
        const char* const begin = texts[t].bytes.data();
        const char* const limit = t == stopText ? stopAt : begin;
        // The last line ends at the break at the very end, if there is one
        // (which starts no line): the walk stops short of it.
        const char* end = begin + texts[t].bytes.size();
        if (end != begin) {
            end -= elements::BreakEndingAt(begin, end - 1, end);
        }
        readable = texts[t].readable;
        const char* lineEnd = end;
        const auto brk = [&](const char* first, const char* q) {
            if (even) {
                write(q + 1, lineEnd);
            }
            even = !even;
            lineEnd = first;
        };
        const auto ask = [&](const char* q) {
            if (const std::size_t length = elements::BreakEndingAt(begin, q, end)) {
                brk(q + 1 - length, q);
            }
        };
        // The breaks that end at the bits of a chunk, from the last. (The
        // bits are reversed first: taking the highest bit again and again
        // makes each wait for the last, the lowest not.)
        const auto pairs = [&](const char* chunk, std::uint64_t bits, auto first) {
            std::uint64_t reversed = Reversed(bits);
            const auto next = [&reversed] {
                const unsigned j = 63U - Lowest(reversed);
                reversed &= reversed - 1;
                return j;
            };
            if (!even && reversed != 0) {
                lineEnd = first(next());
                even = true;
            }
            while (reversed != 0) {
                const unsigned j1 = next();
                write(chunk + j1 + 1, lineEnd);
                if (reversed == 0) {
                    lineEnd = first(j1);
                    even = false;
                    break;
                }
                lineEnd = first(next());
            }
        };
        // The same chunks as forwards, back to limit's (the breaks before
        // limit taken off its marks): the bytes after the last whole one
        // first.
        const std::size_t whole = static_cast<std::size_t>(end - begin) / Chunk;
        const std::size_t from = static_cast<std::size_t>(limit - begin) / Chunk;
        for (const char* p = end; p > std::max(begin + Chunk * whole, limit);) {
            --p;
            if (elements::MayEndBreak(*p)) {
                ask(p);
            }
        }
        for (std::size_t left = whole; left > from;) {
            const std::size_t chunks = std::min(Batch, left - from);
            left -= chunks;
            const char* const p = begin + Chunk * left;
            search::Mark(p, chunks, marks, -ReadAhead);
            if (left == from) {
                const std::uint64_t after = ~std::uint64_t{0}
                                            << static_cast<unsigned>(limit - begin) % Chunk;
                marks[0].all &= after;
                marks[0].cr &= after;
            }
            for (std::size_t c = chunks; c-- > 0;) {
                const char* const chunk = p + Chunk * c;
                if (marks[c].all == 0) {
                    continue;
                }
                if (marks[c].a9) {
                    for (std::uint64_t bits = marks[c].all; bits != 0;) {
                        const unsigned j = Highest(bits);
                        bits ^= std::uint64_t{1} << j;
                        ask(chunk + j);
                    }
                    continue;
                }
                const bool crBefore = chunk != begin && chunk[-1] == '\r';
                if (marks[c].cr == 0 && !crBefore) {
                    pairs(chunk, marks[c].all, [chunk](unsigned j) { return chunk + j; });
                    continue;
                }
                const auto [ends, crlf] =
                    EndsOf(marks[c], crBefore, chunk + Chunk != end && chunk[Chunk] == '\n');
                pairs(chunk, ends,
                      [chunk, crlf = crlf](unsigned j) { return chunk + j - ((crlf >> j) & 1); });
            }
        }
        if (!texts[t].bytes.empty()) {
            brk(limit, limit - 1);
        }
    }
    writer.Close(window.out);
    kept.WriteTo(writer);
    return n;
}

} // namespace filter::detail
