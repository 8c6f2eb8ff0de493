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
//  - where lines are long (about 256 bytes and more), the forward walk
//    keeps each chunk's breaks for the backward walk, which then reads only
//    the lines it writes;
//  - short lines are copied into the writer's buffer through a window held
//    in locals;
//  - forwards, a batch of very short LF lines has the bytes of its odd
//    lines gathered with shuffles instead (gather.h).

#include "elements/linebreak.h"
#include "filter/gather.h"
#include "filter/reorder.h"
#include "filter/search.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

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

// A chunk's breaks as the forward walk found them, kept for the backward
// walk so that it need not read the text again to find them: where each
// ends, and whether each is an LF alone (else the rule says how long).
struct Saved {
    std::uint64_t ends;
    std::uint32_t chunk;     // its index in its text
    std::uint32_t text : 31; // its text's index
    std::uint32_t ask : 1;   // some break is not an LF alone
};
// The room for them: up to this much, and no more than the input's chunks
// need. Kept for the process, so that a walk stopped by a shrinking input
// (RunGuarded jumps out of it) owns nothing.
constexpr std::size_t SavedRoom = (std::size_t{32} << 20) / sizeof(Saved);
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
// How many saved chunks ahead the backward walk asks for the text.
constexpr std::size_t Ahead = 8;
std::span<Saved> RoomToSave(std::span<const Text> texts) {
    static thread_local std::unique_ptr<Saved[]> room;
    static thread_local std::size_t size = 0;
    std::size_t chunks = 0;
    for (const Text& text : texts) {
        chunks += text.bytes.size() / Chunk;
    }
    const std::size_t wanted = std::min(chunks, SavedRoom);
    if (wanted > size) {
        room.reset(new (std::nothrow) Saved[wanted]);
        size = room ? wanted : 0;
    }
    return {room.get(), size};
}

} // namespace

// (Flattened, so that the walks and the writing make loops whose state
// stays in registers.)
__attribute__((flatten)) std::size_t WriteFast(std::span<const Text> texts, LineWriter& writer) {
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
    // What the forward walk saves: saved[0, kept), every chunk with a break
    // before chunk stopChunk of text stopText.
    const std::span<Saved> saved = RoomToSave(texts);
    std::size_t kept = 0;
    std::size_t stopText = texts.size();
    std::size_t stopChunk = 0;
    std::size_t seen = 0; // chunks walked forwards
    const auto save = [&](std::size_t t, const char* begin, const char* chunk, std::uint64_t ends,
                          bool ask) {
        if (stopText != texts.size() || ends == 0) {
            return;
        }
        const auto index = static_cast<std::size_t>(chunk - begin) / Chunk;
        if (kept == saved.size() || index > UINT32_MAX || t > 0x7FFFFFFF) {
            stopText = t;
            stopChunk = index;
            return;
        }
        saved[kept++] = {ends, static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(t),
                         ask};
    };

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
        // A break from first to q.
        const auto brk = [&](const char* first, const char* q) {
            if (odd) {
                write(start, first);
            }
            odd = !odd;
            ++n;
            start = q + 1;
        };
        // Whether a break ends at q.
        const auto ask = [&](const char* q) {
            const std::size_t length = elements::BreakEndingAt(begin, q, end);
            if (length != 0) {
                brk(q + 1 - length, q);
            }
            return length != 0;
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
                    std::uint64_t ends = 0;
                    for (std::uint64_t bits = marks[c].all; bits != 0; bits &= bits - 1) {
                        if (ask(chunk + Lowest(bits))) {
                            ends |= bits & -bits;
                        }
                    }
                    save(t, begin, chunk, ends, true);
                    continue;
                }
                const bool crBefore = chunk != begin && chunk[-1] == '\r';
                if (marks[c].cr == 0 && !crBefore) {
                    pairs(chunk, marks[c].all, [chunk](unsigned j) { return chunk + j; });
                    save(t, begin, chunk, marks[c].all, false);
                    continue;
                }
                const auto [ends, crlf] =
                    EndsOf(marks[c], crBefore, chunk + Chunk != end && chunk[Chunk] == '\n');
                pairs(chunk, ends,
                      [chunk, crlf = crlf](unsigned j) { return chunk + j - ((crlf >> j) & 1); });
                save(t, begin, chunk, ends, crlf != 0);
            }
        };
        const char* p = begin;
        while (static_cast<std::size_t>(end - p) >= Chunk) {
            const std::size_t chunks = std::min(Batch, static_cast<std::size_t>(end - p) / Chunk);
            search::Mark(p, chunks, marks, ReadAhead);
            const std::size_t before = n;
            // Very short lines, once no more breaks are saved: gathered.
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
            // Where a chunk in four or more has a break (lines shorter than
            // about 256 bytes), the search reading the text again costs
            // less than saving the breaks: 199-byte lines are walked 1.07
            // times as fast without, 500-byte lines 1.13 times as fast with.
            seen += chunks;
            if (stopText == texts.size() && kept * 4 > seen) {
                stopText = t;
                stopChunk = static_cast<std::size_t>(p - begin) / Chunk;
            }
            dense = n - before >= DenseBreaks * chunks;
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
    // a time likewise, the line after the first of them written. Where the
    // forward walk saved a chunk's breaks, they are taken from there.
    bool even = odd; // whether the line to lineEnd is at an even position
    for (std::size_t t = texts.size(); t-- > 0;) {
        const char* const begin = texts[t].bytes.data();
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
        // The same chunks as forwards: the bytes after the last whole one
        // first, then the chunks not saved, then those saved.
        const std::size_t whole = static_cast<std::size_t>(end - begin) / Chunk;
        const std::size_t fromSaved = t < stopText    ? whole
                                      : t == stopText ? std::min(stopChunk, whole)
                                                      : 0;
        for (const char* p = end; p > begin + Chunk * whole;) {
            --p;
            if (elements::MayEndBreak(*p)) {
                ask(p);
            }
        }
        for (std::size_t left = whole; left > fromSaved;) {
            const std::size_t chunks = std::min(Batch, left - fromSaved);
            left -= chunks;
            const char* const p = begin + Chunk * left;
            search::Mark(p, chunks, marks, -ReadAhead);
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
        for (; kept > 0 && saved[kept - 1].text == t; --kept) {
            const Saved& s = saved[kept - 1];
            if (s.chunk >= whole) {
                continue; // (the chunk of the break at the very end)
            }
            const char* const chunk = begin + Chunk * s.chunk;
            // (The text is no longer read in order here: its lines are
            // asked for a few chunks ahead.)
            if (kept > Ahead && saved[kept - 1 - Ahead].text == t) {
                __builtin_prefetch(begin + Chunk * saved[kept - 1 - Ahead].chunk);
            }
            if (s.ask) {
                pairs(chunk, s.ends, [&, chunk](unsigned j) {
                    return chunk + j + 1 - elements::BreakEndingAt(begin, chunk + j, end);
                });
            } else {
                pairs(chunk, s.ends, [chunk](unsigned j) { return chunk + j; });
            }
        }
        if (!texts[t].bytes.empty()) {
            brk(begin, begin - 1);
        }
    }
    writer.Close(window.out);
    return n;
}

} // namespace filter::detail
