#include "filter/reorder.h"

#include <cstring>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ODDEVEN_X86 1
#endif

namespace filter {

namespace detail {

namespace {

// The bytes a break can start with, and what follows its first byte.
constexpr unsigned char LF = '\n';
constexpr unsigned char CR = '\r';
constexpr unsigned char ParaFirst = 0xE2; // U+2029 is E2 80 A9
constexpr unsigned char ParaSecond = 0x80;
constexpr unsigned char ParaThird = 0xA9;

// The masks from a chunk's byte masks: lf, cr, e2 for the chunk's own bytes;
// lfNext, secondNext, thirdNext for the bytes 1 and 2 after each (read only
// when the chunk has a CR or an E2 at all).
inline ChunkMasks Combine(std::uint64_t lf, std::uint64_t cr, std::uint64_t para, bool& carriedCR,
                          std::uint64_t lfNext) {
    // An LF right after a CR belongs to that CR's break.
    const std::uint64_t afterCR = cr << 1 | static_cast<std::uint64_t>(carriedCR);
    carriedCR = (cr >> 63) != 0;
    return {(lf & ~afterCR) | cr | para, cr & lfNext, para, cr | para};
}

// Byte by byte: for the tail of a file, and for machines without vectors.
ChunkMasks ScalarMasks(const char* p, const char* end, bool carriedCR) {
    const auto at = [p, end](std::size_t i) -> unsigned {
        return p + i < end ? static_cast<unsigned char>(p[i]) : 0;
    };
    std::uint64_t lf = 0;
    std::uint64_t cr = 0;
    std::uint64_t lfNext = 0;
    std::uint64_t para = 0;
    const std::size_t n = end - p < 64 ? static_cast<std::size_t>(end - p) : 64;
    // (A break past n bytes is the next chunk's, even where the bytes after
    // them are looked into.)
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned c = at(i);
        const std::uint64_t bit = std::uint64_t{1} << i;
        lf |= c == LF ? bit : 0;
        cr |= c == CR ? bit : 0;
        lfNext |= at(i + 1) == LF ? bit : 0;
        para |= c == ParaFirst && at(i + 1) == ParaSecond && at(i + 2) == ParaThird ? bit : 0;
    }
    return Combine(lf, cr, para, carriedCR, lfNext);
}

void FindBreaksScalar(const char* p, std::size_t chunks, ChunkMasks* masks, bool& carriedCR) {
    for (std::size_t c = 0; c < chunks; ++c, p += 64) {
        // Whole chunks may be read 2 bytes past their end.
        // 64 bytes, and the 2 after them to look ahead into.
        masks[c] = ScalarMasks(p, p + 66, carriedCR);
        carriedCR = p[63] == CR;
    }
}

#ifdef ODDEVEN_X86

// SSE2, part of every x86-64 processor: 16 bytes at a time.
inline std::uint64_t Mask16(__m128i bytes, char c) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}

inline std::uint64_t Mask64Sse2(const char* p, char c) {
    const auto load = [p](int i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    };
    return Mask16(load(0), c) | Mask16(load(1), c) << 16 | Mask16(load(2), c) << 32 |
           Mask16(load(3), c) << 48;
}

void FindBreaksSse2(const char* p, std::size_t chunks, ChunkMasks* masks, bool& carriedCR) {
    for (std::size_t c = 0; c < chunks; ++c, p += 64) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
        const auto mask = [&](char ch) {
            return Mask16(v0, ch) | Mask16(v1, ch) << 16 | Mask16(v2, ch) << 32 |
                   Mask16(v3, ch) << 48;
        };
        const std::uint64_t lf = mask(static_cast<char>(LF));
        const std::uint64_t cr = mask(static_cast<char>(CR));
        const std::uint64_t e2 = mask(static_cast<char>(ParaFirst));
        if ((cr | e2) == 0 && !carriedCR) {
            masks[c] = {lf, 0, 0, 0};
            continue;
        }
        const std::uint64_t lfNext = cr != 0 ? Mask64Sse2(p + 1, static_cast<char>(LF)) : 0;
        const std::uint64_t para = e2 != 0 ? e2 & Mask64Sse2(p + 1, static_cast<char>(ParaSecond)) &
                                                 Mask64Sse2(p + 2, static_cast<char>(ParaThird))
                                           : 0;
        masks[c] = Combine(lf, cr, para, carriedCR, lfNext);
    }
}

// AVX2, where the processor has it: 32 bytes at a time.
__attribute__((target("avx2"))) inline std::uint64_t Mask32(__m256i bytes, char c) {
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c))));
}

__attribute__((target("avx2"))) inline std::uint64_t Mask64Avx2(const char* p, char c) {
    return Mask32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), c) |
           Mask32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), c) << 32;
}

__attribute__((target("avx2"))) void FindBreaksAvx2(const char* p, std::size_t chunks,
                                                    ChunkMasks* masks, bool& carriedCR) {
    for (std::size_t c = 0; c < chunks; ++c, p += 64) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const std::uint64_t lf =
            Mask32(lo, static_cast<char>(LF)) | Mask32(hi, static_cast<char>(LF)) << 32;
        const std::uint64_t cr =
            Mask32(lo, static_cast<char>(CR)) | Mask32(hi, static_cast<char>(CR)) << 32;
        const std::uint64_t e2 = Mask32(lo, static_cast<char>(ParaFirst)) |
                                 Mask32(hi, static_cast<char>(ParaFirst)) << 32;
        if ((cr | e2) == 0 && !carriedCR) {
            masks[c] = {lf, 0, 0, 0};
            continue;
        }
        const std::uint64_t lfNext = cr != 0 ? Mask64Avx2(p + 1, static_cast<char>(LF)) : 0;
        const std::uint64_t para = e2 != 0 ? e2 & Mask64Avx2(p + 1, static_cast<char>(ParaSecond)) &
                                                 Mask64Avx2(p + 2, static_cast<char>(ParaThird))
                                           : 0;
        masks[c] = Combine(lf, cr, para, carriedCR, lfNext);
    }
}

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#endif

using FindFn = void (*)(const char*, std::size_t, ChunkMasks*, bool&);

struct Chosen {
    Search search;
    FindFn find;
};

Chosen Best() {
#ifdef ODDEVEN_X86
    if (HasAvx2()) {
        return {Search::Avx2, FindBreaksAvx2};
    }
    return {Search::Sse2, FindBreaksSse2};
#else
    return {Search::Scalar, FindBreaksScalar};
#endif
}

Chosen& Current() {
    static Chosen chosen = Best();
    return chosen;
}

} // namespace

void FindBreaks(const char* p, std::size_t chunks, ChunkMasks* masks, bool& carriedCR) {
    Current().find(p, chunks, masks, carriedCR);
}

ChunkMasks FindBreaksTail(const char* p, const char* end, bool carriedCR) {
    return ScalarMasks(p, end, carriedCR);
}

} // namespace detail

bool UseSearch(Search search) {
    using namespace detail;
    switch (search) {
    case Search::Auto:
        Current() = Best();
        return true;
    case Search::Scalar:
        Current() = {Search::Scalar, FindBreaksScalar};
        return true;
#ifdef ODDEVEN_X86
    case Search::Sse2:
        Current() = {Search::Sse2, FindBreaksSse2};
        return true;
    case Search::Avx2:
        if (!HasAvx2()) {
            return false;
        }
        Current() = {Search::Avx2, FindBreaksAvx2};
        return true;
#else
    case Search::Sse2:
    case Search::Avx2:
        return false;
#endif
    }
    return false;
}

Search SearchInUse() {
    return detail::Current().search;
}

namespace {

using detail::Batch;
using detail::ChunkMasks;

// The longest line copied in whole 16-byte words; a longer one takes the
// writer's own way.
constexpr std::size_t ShortLine = 64;
// Room a chunk's lines may take in the writer's buffer: its 64 bytes, a
// line begun before it that goes out with it (up to ShortLine bytes, or it
// takes the long way), its LF, and the ShortLine bytes a short line's copy
// writes.
constexpr std::size_t ChunkRoom = 64 + ShortLine + 1 + ShortLine + 31;

// The length of the break at bit j.
inline std::size_t BreakLength(const ChunkMasks& m, int j) {
    return 1 + ((m.crlf >> j) & 1) + (((m.para >> j) & 1) << 1);
}

// Where a walk writes: the writer's window, kept in locals (registers) by
// the walk and handed back to the writer around anything that is not a
// short line.
struct Output {
    LineWriter* writer;
    char* out;
    char* limit; // the window's end less ChunkRoom
    const char* readable;
};

// A line too long for the short copy (or too near the end of its text's
// memory), the writer's own way; the window afterwards.
[[gnu::noinline]] LineWriter::Window LongLine(LineWriter& writer, char* out, const char* start,
                                              std::size_t size, const char* readable) {
    writer.Done(out);
    writer.Write(std::string_view(start, size), readable);
    return writer.Open(ChunkRoom);
}

[[gnu::noinline]] LineWriter::Window Reopen(LineWriter& writer, char* out) {
    writer.Done(out);
    return writer.Open(ChunkRoom);
}

// One line that ends in LF, and that LF: copied with it, in one word where
// it fits in 8 bytes, else as the general Line does.
[[gnu::always_inline]] inline void LineLF(Output& o, const char* start, std::size_t size);

// One line and its LF: up to 32 bytes by two 16-byte copies, up to
// ShortLine by four (the window has room, and the text can be read that
// far). An empty line is left out.
[[gnu::always_inline]] inline void Line(Output& o, const char* start, std::size_t size) {
    const std::ptrdiff_t readable = o.readable - start;
    if (size <= 32 && readable >= 32) {
        char* out = o.out;
        std::memcpy(out, start, 16);
        std::memcpy(out + 16, start + 16, 16);
        out[size] = '\n';
        o.out = out + (size != 0 ? size + 1 : 0);
    } else if (size <= ShortLine && readable >= static_cast<std::ptrdiff_t>(ShortLine)) {
        char* out = o.out;
        std::memcpy(out, start, 16);
        std::memcpy(out + 16, start + 16, 16);
        std::memcpy(out + 32, start + 32, 16);
        std::memcpy(out + 48, start + 48, 16);
        out[size] = '\n';
        o.out = out + size + 1;
    } else if (size != 0) {
        const LineWriter::Window w = LongLine(*o.writer, o.out, start, size, o.readable);
        o.out = w.out;
        o.limit = w.end - ChunkRoom;
    }
}

[[gnu::always_inline]] inline void LineLF(Output& o, const char* start, std::size_t size) {
    if (size < 8 && o.readable - start >= 8) {
        std::memcpy(o.out, start, 8);
        o.out += size != 0 ? size + 1 : 0;
        return;
    }
    Line(o, start, size);
}

[[gnu::always_inline]] inline void Room(Output& o) {
    if (o.out > o.limit) {
        const LineWriter::Window w = Reopen(*o.writer, o.out);
        o.out = w.out;
        o.limit = w.end - ChunkRoom;
    }
}

// A forward walk's state: where the line being walked starts, whether its
// position is odd, and how many lines have ended.
struct Ahead {
    const char* start;
    bool odd;
    std::size_t count;
};

// One chunk forwards: the lines at odd positions that end in it go out.
[[gnu::always_inline]] inline void StepForward(Output& o, Ahead& a, const char* base,
                                               const ChunkMasks& m) {
    std::uint64_t bits = m.breaks;
    if (bits == 0) {
        return;
    }
    Room(o);
    if (m.other == 0) {
        // LF only: the lines go by in pairs, an even one and an odd one.
        if (a.odd) {
            const char* at = base + __builtin_ctzll(bits);
            bits &= bits - 1;
            LineLF(o, a.start, static_cast<std::size_t>(at - a.start));
            a.start = at + 1;
            a.odd = false;
            ++a.count;
        }
        while (bits != 0) {
            const char* even = base + __builtin_ctzll(bits); // an even line ends
            bits &= bits - 1;
            if (bits == 0) {
                a.start = even + 1;
                a.odd = true;
                ++a.count;
                break;
            }
            const char* at = base + __builtin_ctzll(bits); // and the odd one after it
            bits &= bits - 1;
            LineLF(o, even + 1, static_cast<std::size_t>(at - even - 1));
            a.start = at + 1;
            a.count += 2;
        }
        return;
    }
    while (bits != 0) {
        const int j = __builtin_ctzll(bits);
        bits &= bits - 1;
        const char* at = base + j;
        if (a.odd) {
            Line(o, a.start, static_cast<std::size_t>(at - a.start));
        }
        a.odd = !a.odd;
        ++a.count;
        a.start = at + BreakLength(m, j);
    }
}

// A backward walk's state: where the line being walked ends, whether its
// position is even, and whether a break has been seen yet.
struct Behind {
    const char* lineEnd;
    bool even;
    bool last;     // no break seen yet: the line is the file's last
    bool endsInLF; // the break at lineEnd is a plain LF (not CR, CRLF, U+2029, the end)
};

// One chunk backwards: the lines at even positions that start in it go out,
// the later first.
[[gnu::always_inline]] inline void StepBackward(Output& o, Behind& b, const char* end,
                                                const char* base, const ChunkMasks& m) {
    std::uint64_t bits = m.breaks;
    if (bits == 0) {
        return;
    }
    Room(o);
    if (b.last) {
        b.last = false;
        // A break at the very end of the file starts no line.
        const int j = 63 - __builtin_clzll(bits);
        if (base + j + BreakLength(m, j) == end) {
            b.lineEnd = base + j;
            b.endsInLF = ((m.other >> j) & 1) == 0;
            bits &= ~(std::uint64_t{1} << j);
        }
    }
    if (m.other == 0) {
        // LF only: the lines go by in pairs, an odd one and an even one.
        if (!b.even && bits != 0) {
            const int j = 63 - __builtin_clzll(bits);
            bits &= ~(std::uint64_t{1} << j);
            b.lineEnd = base + j;
            b.endsInLF = true;
            b.even = true;
        }
        while (bits != 0) {
            const int j = 63 - __builtin_clzll(bits); // an even line starts after it
            bits &= ~(std::uint64_t{1} << j);
            const char* at = base + j;
            const auto size = static_cast<std::size_t>(b.lineEnd - at - 1);
            if (b.endsInLF) {
                LineLF(o, at + 1, size);
            } else {
                // Its break is in a chunk after this one, and is no LF (or
                // it is the file's last line, with no break).
                Line(o, at + 1, size);
            }
            b.endsInLF = true;
            if (bits == 0) {
                b.lineEnd = at;
                b.even = false;
                break;
            }
            const int k = 63 - __builtin_clzll(bits); // and the odd one before it
            bits &= ~(std::uint64_t{1} << k);
            b.lineEnd = base + k;
        }
        return;
    }
    while (bits != 0) {
        const int j = 63 - __builtin_clzll(bits);
        bits &= ~(std::uint64_t{1} << j);
        const char* at = base + j;
        if (b.even) {
            const char* start = at + BreakLength(m, j);
            Line(o, start, static_cast<std::size_t>(b.lineEnd - start));
        }
        b.even = !b.even;
        b.lineEnd = at;
        b.endsInLF = ((m.other >> j) & 1) == 0;
    }
}

// The chunks of a text as both walks take them: whole chunks (which may be
// read 2 bytes past their end) in batches, then the tail, 64 bytes at a time.
std::size_t WholeChunks(const Text& text) {
    std::size_t whole = text.bytes.size() / 64;
    if (whole != 0 && text.bytes.data() + whole * 64 + 2 > text.readable) {
        --whole;
    }
    return whole;
}

// Forwards through one text: writes the lines at odd positions, the first
// line's position being odd if `odd`; returns how many lines it has.
std::size_t Forward(const Text& text, bool odd, Output& output) {
    const char* const begin = text.bytes.data();
    const char* const end = begin + text.bytes.size();
    Output o = output;
    o.readable = text.readable;
    Ahead a{begin, odd, 0};
    ChunkMasks masks[Batch];
    bool carried = false;
    const std::size_t whole = WholeChunks(text);
    for (std::size_t done = 0; done < whole;) {
        const std::size_t chunks = whole - done < Batch ? whole - done : Batch;
        const char* p = begin + done * 64;
        detail::FindBreaks(p, chunks, masks, carried);
        for (std::size_t c = 0; c < chunks; ++c) {
            StepForward(o, a, p + c * 64, masks[c]);
        }
        done += chunks;
    }
    for (const char* p = begin + whole * 64; p < end; p += 64) {
        StepForward(o, a, p, detail::FindBreaksTail(p, end, p > begin && p[-1] == '\r'));
    }
    if (a.start < end) {
        if (a.odd) {
            Room(o);
            Line(o, a.start, static_cast<std::size_t>(end - a.start));
        }
        ++a.count;
    }
    output = o;
    return a.count;
}

// Backwards through one text: writes the lines at even positions, from the
// last, the last line's position being even if `even`.
void Backward(const Text& text, bool even, Output& output) {
    const char* const begin = text.bytes.data();
    const char* const end = begin + text.bytes.size();
    if (begin == end) {
        return;
    }
    Output o = output;
    o.readable = text.readable;
    Behind b{end, even, true, false};
    // The CR carried into a chunk is the byte before it.
    const auto carriedAt = [begin](const char* p) { return p > begin && p[-1] == '\r'; };
    const std::size_t whole = WholeChunks(text);
    const char* tail = begin + whole * 64;
    for (std::size_t k = (static_cast<std::size_t>(end - tail) + 63) / 64; k-- > 0;) {
        const char* p = tail + k * 64;
        StepBackward(o, b, end, p, detail::FindBreaksTail(p, end, carriedAt(p)));
    }
    ChunkMasks masks[Batch];
    for (std::size_t left = whole; left != 0;) {
        const std::size_t chunks = left % Batch != 0 ? left % Batch : Batch;
        left -= chunks;
        const char* p = begin + left * 64;
        bool carried = carriedAt(p);
        detail::FindBreaks(p, chunks, masks, carried);
        for (std::size_t c = chunks; c-- > 0;) {
            StepBackward(o, b, end, p + c * 64, masks[c]);
        }
    }
    // The file's first line (it has one: it is not empty).
    if (b.even) {
        Room(o);
        Line(o, begin, static_cast<std::size_t>(b.lineEnd - begin));
    }
    output = o;
}

} // namespace

// The order elements::InResultOrder states (odd positions forwards, then
// even positions backwards, empty lines left out), walked without a call
// per line: each walk keeps the parity of the line it is in, and writes the
// lines of its own parity straight into the writer's buffer.
std::size_t WriteReordered(std::span<const Text> texts, LineWriter& writer) {
    std::vector<std::size_t> firsts(texts.size());
    return WriteReordered(texts, writer, firsts);
}

std::size_t WriteReordered(std::span<const Text> texts, LineWriter& writer,
                           std::span<std::size_t> firsts) {
    const LineWriter::Window window = writer.Open(ChunkRoom);
    Output output{&writer, window.out, window.end - ChunkRoom, nullptr};
    std::size_t count = 0;
    // firsts[f]: text f's first line's position.
    for (std::size_t f = 0; f < texts.size(); ++f) {
        firsts[f] = count;
        count += Forward(texts[f], (count & 1) != 0, output);
    }
    std::size_t after = count;
    for (std::size_t f = texts.size(); f-- > 0;) {
        const std::size_t lines = after - firsts[f];
        after = firsts[f];
        if (lines != 0) {
            Backward(texts[f], ((firsts[f] + lines - 1) & 1) == 0, output);
        }
    }
    writer.Done(output.out);
    return count;
}

std::vector<std::string> LinesOf(std::span<const std::string_view> files) {
    constexpr std::size_t Padding = 64;
    std::vector<std::unique_ptr<char[]>> copies;
    std::vector<Text> texts;
    for (const std::string_view file : files) {
        auto copy = std::make_unique<char[]>(file.size() + Padding);
        std::memcpy(copy.get(), file.data(), file.size());
        texts.push_back({{copy.get(), file.size()}, copy.get() + file.size() + Padding});
        copies.push_back(std::move(copy));
    }
    std::vector<std::string> lines;
    EachLine(std::span<const Text>(texts),
             [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

} // namespace filter
