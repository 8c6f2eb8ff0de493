#include "filter/reorder.h"

#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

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

// How far ahead the searches ask for memory: a large input is read from
// memory, not the cache, and the processor's own prefetching starts again at
// every 4 KiB page (a mapped file's pages lie anywhere), which a search
// outruns. (A prefetch past the input's end faults nothing.)
constexpr std::size_t PrefetchAhead = 4096;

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
        __builtin_prefetch(p + PrefetchAhead);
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
        __builtin_prefetch(p + PrefetchAhead);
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

// AVX2 and the bit instructions every processor with it has (the walk's
// AVX2 build uses them too).
bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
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

// Each of the walk's functions below is built twice, inlined into a plain
// walk and into one for processors with AVX2 and the bit instructions that
// come with it (a bit scan or count is one instruction there), which also
// gathers batches of very short lines by shuffles.
#define ODDEVEN_INLINE [[gnu::always_inline]] inline
#define ODDEVEN_LAMBDA __attribute__((always_inline))

// The bytes of a batch of whole chunks.
constexpr std::size_t BatchBytes = Batch * 64;
// The longest line copied in one fixed 64-byte move, whatever its length, so
// that lines of mixed lengths cost no branch on it; a longer one takes the
// writer's own way.
constexpr std::size_t ShortLine = 64;
// Room a batch's lines may take in the writer's buffer: its bytes and the
// break that may run past them, a line begun before it (up to ShortLine
// bytes, or it takes the long way) with its LF, and the ShortLine bytes the
// last copy writes.
constexpr std::size_t BatchRoom = BatchBytes + 3 + 2 * (ShortLine + 1) + ShortLine;

// A batch's breaks in order, as offsets from its first byte: where each
// starts (or ends, see Breaks), and where the line after it starts.
// Decoding writes offsets in groups, up to 64 past the last.
struct Index {
    std::uint16_t ends[BatchBytes + 64];
    std::uint16_t nexts[BatchBytes + 64];
};
static_assert(BatchBytes + 3 <= 0xFFFF);

// Where a batch's breaks are: in the index they were decoded into, or among
// those saved. In a batch that mixes CRLF with breaks of one byte (and has
// no U+2029), ends marks each break's last byte instead, and every next is
// that end plus one (there are no nexts): a line between two breaks then
// takes the CR of its CRLF with it, which the walks leave out as they copy
// it (the bytes of a line are never a CR). That costs a test of two bytes a
// line copied, where finding each break's length and keeping it costs more.
struct Breaks {
    const std::uint16_t* ends;
    const std::uint16_t* nexts;
    bool lfOnly; // every break a plain LF
    bool lasts;  // ends marks the last byte of each break
};

// Where the line after break i starts (Lasts: x.lasts).
template <bool Lasts> ODDEVEN_INLINE unsigned Next(const Breaks& x, std::size_t i) {
    return Lasts ? x.ends[i] + 1U : x.nexts[i];
}

ODDEVEN_INLINE unsigned Next(const Breaks& x, std::size_t i) {
    return x.lasts ? Next<true>(x, i) : Next<false>(x, i);
}

// A batch decoded: how many breaks, whether all are plain LFs, the length
// of every break where they are all as long (each next is its end plus
// that; 1 where ends marks last bytes), else 0, and whether ends marks the
// last byte of each break.
struct Decoded {
    std::size_t n;
    bool lfOnly;
    unsigned step;
    bool lasts;
};

// nexts[i] = ends[i] + step, for the n breaks of a batch whose breaks are
// all as long.
ODDEVEN_INLINE void Step(const std::uint16_t* ends, std::size_t n, unsigned step,
                         std::uint16_t* nexts) {
    for (std::size_t i = 0; i < n; ++i) {
        nexts[i] = static_cast<std::uint16_t>(ends[i] + step);
    }
}

// The breaks the forward walk saves for the backward one, batch after
// batch while they fit: each batch's count and kind (the length of its
// breaks where they are all as long, or 0, whether all are LF, and whether
// the ends mark last bytes), its ends, its nexts unless its breaks are all
// as long, then its count and kind again. The backward walk visits the
// batches in the reverse order, and takes them off the top. On threads, a
// search before the forward walk saves them (the first `ahead` batches),
// and the walk takes them from the bottom.
struct Saved {
    std::uint16_t* data;
    std::size_t size;
    std::size_t used = 0;
    std::size_t batches = 0; // the first `batches` batches walked are saved
    std::size_t walked = 0;  // batches walked forwards, less those walked back
    bool full = false;
    std::size_t ahead = 0; // batches saved before the forward walk
    std::size_t read = 0;  // where the next of them starts
};

// Group offsets of a chunk's breaks from `bits`, the lowest first, each
// plus base; bits loses them. Past the last break the offsets are of no use,
// and are made without a test (the top bit keeps the scan defined): a branch
// on how many breaks a chunk has would be mispredicted on most chunks.
template <int Group>
ODDEVEN_INLINE void GroupOffsets(std::uint64_t& bits, unsigned base, std::uint16_t* to) {
    constexpr std::uint64_t Top = std::uint64_t{1} << 63;
    for (int k = 0; k < Group; ++k) {
        to[k] =
            static_cast<std::uint16_t>(base + static_cast<unsigned>(__builtin_ctzll(bits | Top)));
        bits &= bits - 1;
    }
}

// The offsets of the bits set in each byte value, and how many there are:
// a chunk full of breaks is decoded 8 bits at a time.
struct ByteBits {
    std::uint8_t at[256][8];   // the lowest first
    std::uint8_t down[256][8]; // the highest first
    std::uint8_t count[256];
};

constexpr ByteBits MakeByteBits() {
    ByteBits bits{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned n = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((value >> bit & 1) != 0) {
                bits.at[value][n++] = static_cast<std::uint8_t>(bit);
            }
        }
        bits.count[value] = static_cast<std::uint8_t>(n);
        for (unsigned k = 0; k < n; ++k) {
            bits.down[value][k] = bits.at[value][n - 1 - k];
        }
    }
    return bits;
}

constexpr ByteBits Bits = MakeByteBits();

#ifdef ODDEVEN_X86

// The bytes of the chunk at q that keep marks, in order (Down: the highest
// first), written from out with one shuffle per 8 bytes; returns where they
// end. Writes up to 8 bytes past that.
template <bool Down>
[[gnu::always_inline]] inline __attribute__((target("avx2,bmi,bmi2,popcnt"))) char*
GatherChunk(const char* q, std::uint64_t keep, char* out) {
    for (unsigned k = 0; k < 8; ++k) {
        const unsigned group = Down ? 7 - k : k;
        const unsigned value = static_cast<unsigned>(keep >> (8 * group)) & 0xFF;
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 8 * group));
        const __m128i order = _mm_loadl_epi64(
            reinterpret_cast<const __m128i*>(Down ? Bits.down[value] : Bits.at[value]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, order));
        out += Bits.count[value];
    }
    return out;
}

#endif

// All the offsets of a chunk's breaks, 8 bits of its mask at a time, each
// plus base; returns where they end. Writes up to 8 past that.
ODDEVEN_INLINE std::uint16_t* DenseOffsets(std::uint64_t bits, unsigned base, std::uint16_t* out) {
    for (unsigned b = 0; b < 8; ++b) {
        const unsigned value = static_cast<unsigned>(bits >> (8 * b)) & 0xFF;
#ifdef ODDEVEN_X86
        const __m128i at = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Bits.at[value])), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_add_epi16(at, _mm_set1_epi16(static_cast<short>(base + 8 * b))));
#else
        for (unsigned k = 0; k < 8; ++k) {
            out[k] = static_cast<std::uint16_t>(base + 8 * b + Bits.at[value][k]);
        }
#endif
        out += Bits.count[value];
    }
    return out;
}

// The offsets of the chunks' breaks, Group of them whatever the count (most
// chunks have fewer breaks), the rest only where there are more; returns
// where they end.
template <int Group, typename BitsOf>
ODDEVEN_INLINE std::uint16_t* Offsets(BitsOf& bitsOf, std::size_t chunks, std::uint16_t* out) {
    for (std::size_t c = 0; c < chunks; ++c) {
        std::uint64_t bits = bitsOf(c);
        const auto base = static_cast<unsigned>(c * 64);
        const int count = std::popcount(bits);
        GroupOffsets<Group>(bits, base, out);
        for (int k = Group; k < count; k += Group) {
            GroupOffsets<Group>(bits, base, out + k);
        }
        out += count;
    }
    return out;
}

// The offsets of the bits bitsOf(c) gives for each of `chunks` chunks (in
// order, once each), `total` of them in all; returns where they end.
template <typename BitsOf>
ODDEVEN_INLINE std::uint16_t* OffsetsOf(BitsOf&& bitsOf, std::size_t chunks, std::size_t total,
                                        std::uint16_t* out) {
    if (total >= 8 * chunks) {
        // Lines of 8 bytes or less: a byte of a mask at a time.
        for (std::size_t c = 0; c < chunks; ++c) {
            out = DenseOffsets(bitsOf(c), static_cast<unsigned>(c * 64), out);
        }
    } else if (total < chunks) {
        // Long lines: most chunks have no break, and are passed over.
        for (std::size_t c = 0; c < chunks; ++c) {
            for (std::uint64_t bits = bitsOf(c); bits != 0; bits &= bits - 1) {
                *out++ = static_cast<std::uint16_t>(c * 64 + __builtin_ctzll(bits));
            }
        }
    } else if (total <= 4 * chunks) {
        out = Offsets<4>(bitsOf, chunks, out);
    } else {
        out = Offsets<8>(bitsOf, chunks, out);
    }
    return out;
}

// The breaks of `chunks` chunks' masks into index.
ODDEVEN_INLINE Decoded Decode(const ChunkMasks* masks, std::size_t chunks, Index& index) {
    std::uint16_t* out = index.ends;
    std::uint64_t other = 0;
    std::uint64_t longer = 0;  // breaks of more than one byte
    std::uint64_t notCRLF = 0; // breaks that are not CRLF
    std::uint64_t notPara = 0; // breaks that are not U+2029
    std::uint64_t para = 0;
    std::size_t total = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
        const ChunkMasks& m = masks[c];
        total += static_cast<std::size_t>(std::popcount(m.breaks));
        other |= m.other;
        longer |= m.crlf | m.para;
        notCRLF |= m.breaks & ~m.crlf;
        notPara |= m.breaks & ~m.para;
        para |= m.para;
    }
    if (longer != 0 && notCRLF != 0 && para == 0) {
        // CRLF among breaks of a byte: the last byte of each. Adding a
        // CRLF's bit to the breaks moves it from its CR to its LF (the next
        // bit, clear in both); the carry out of a chunk goes into the next
        // one's first bit (clear too), and out of the last chunk to just
        // after the batch (the next batch leaves that LF out).
        bool carried = false;
        out = OffsetsOf(
            [&](std::size_t c) ODDEVEN_LAMBDA {
                std::uint64_t bits;
                const bool over = __builtin_add_overflow(masks[c].breaks, masks[c].crlf, &bits);
                bits |= static_cast<std::uint64_t>(carried);
                carried = over;
                return bits;
            },
            chunks, total, out);
        if (carried) {
            *out++ = static_cast<std::uint16_t>(chunks * 64);
        }
        return {static_cast<std::size_t>(out - index.ends), false, 1, true};
    }
    out = OffsetsOf([masks](std::size_t c) ODDEVEN_LAMBDA { return masks[c].breaks; }, chunks,
                    total, out);
    const auto n = static_cast<std::size_t>(out - index.ends);
    const unsigned step = longer == 0 ? 1 : notCRLF == 0 ? 2 : notPara == 0 ? 3 : 0;
    if (step != 0) {
        Step(index.ends, n, step, index.nexts);
        return {n, other == 0, step, false};
    }
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned at = index.ends[i];
        const ChunkMasks& m = masks[at / 64];
        const unsigned j = at % 64;
        index.nexts[i] =
            static_cast<std::uint16_t>(at + 1 + ((m.crlf >> j) & 1) + (((m.para >> j) & 1) << 1));
    }
    return {n, false, 0, false};
}

// How many offsets a saved batch of n breaks takes: its ends, its nexts
// unless its breaks are all `step` long, and its count and kind at each end.
ODDEVEN_INLINE std::size_t RecordSize(std::size_t n, unsigned step) {
    return n * (step != 0 ? 1 : 2) + 4;
}

// A batch's breaks kept for the backward walk, if they fit with those of
// all batches before it.
ODDEVEN_INLINE void Save(Saved& s, const Index& x, Decoded d) {
    ++s.walked;
    const std::size_t need = RecordSize(d.n, d.step);
    if (s.full || s.size - s.used < need) {
        s.full = true;
        return;
    }
    const auto n = static_cast<std::uint16_t>(d.n);
    const auto kind =
        static_cast<std::uint16_t>(d.step | (d.lfOnly ? 4U : 0U) | (d.lasts ? 8U : 0U));
    std::uint16_t* to = s.data + s.used;
    to[0] = n;
    to[1] = kind;
    to += 2;
    std::memcpy(to, x.ends, d.n * sizeof *to);
    to += d.n;
    if (d.step == 0) {
        std::memcpy(to, x.nexts, d.n * sizeof *to);
        to += d.n;
    }
    to[0] = n;
    to[1] = kind;
    s.used += need;
    ++s.batches;
}

// The breaks of the saved batch at `record` (of n breaks and this kind)
// into x, the nexts made in index where its breaks are all as long.
ODDEVEN_INLINE void Unpack(const std::uint16_t* record, std::size_t n, unsigned kind, Index& index,
                           Breaks& x) {
    const unsigned step = kind & 3;
    x.lfOnly = (kind & 4) != 0;
    x.lasts = (kind & 8) != 0;
    x.ends = record + 2;
    if (step == 0) {
        x.nexts = x.ends + n;
    } else if (!x.lasts) {
        Step(x.ends, n, step, index.nexts);
        x.nexts = index.nexts;
    }
}

// The next batch backwards, if it was saved: its breaks and how many. False
// if it must be searched again.
ODDEVEN_INLINE bool Restore(Saved& s, Index& index, Breaks& x, std::size_t& n) {
    if (--s.walked >= s.batches) {
        return false;
    }
    const unsigned kind = s.data[s.used - 1];
    n = s.data[s.used - 2];
    s.used -= RecordSize(n, kind & 3);
    Unpack(s.data + s.used, n, kind, index, x);
    return true;
}

// The next batch forwards of those saved before the walk.
ODDEVEN_INLINE void Replay(Saved& s, Index& index, Breaks& x, std::size_t& n) {
    const unsigned kind = s.data[s.read + 1];
    n = s.data[s.read];
    Unpack(s.data + s.read, n, kind, index, x);
    s.read += RecordSize(n, kind & 3);
}

// Where a walk writes: the writer's window, kept in locals (registers) by
// the walk and handed back to the writer around anything that is not a
// short line.
struct Output {
    LineWriter* writer;
    char* out;
    char* limit; // the window's end less BatchRoom
    const char* readable;
};

// A line too long for the short copy (or too near the end of its text's
// memory), the writer's own way (endsInLF: its break is known to be a plain
// LF, which need not be read); the window afterwards.
[[gnu::noinline]] LineWriter::Window LongLine(LineWriter& writer, char* out, const char* start,
                                              std::size_t size, const char* readable,
                                              bool endsInLF) {
    writer.Done(out);
    if (endsInLF) {
        writer.WriteBeforeLF(std::string_view(start, size));
    } else {
        writer.Write(std::string_view(start, size), readable);
    }
    return writer.Open(BatchRoom);
}

[[gnu::noinline]] LineWriter::Window Reopen(LineWriter& writer, char* out) {
    writer.Done(out);
    return writer.Open(BatchRoom);
}

// How lines are copied: in one move of the least width that takes them
// all, with no test a line where the caller knows that they fit and memory
// can be read that far (Short, Fits), else with one (Checked); the LF
// written after each, unless the move carries it (ShortLF: lines shorter
// than the move, each ending in a plain LF). CheckedLF: as Checked, for
// lines known to end in a plain LF.
enum class Copy { ShortLF, Short, Fits, Checked, CheckedLF };

constexpr std::size_t WidthOf(Copy how) {
    return how == Copy::ShortLF || how == Copy::Short ? 16 : ShortLine;
}

// One line and an LF, copied as `how` says; an empty line is left out (its
// LF is written, and written over by what comes next). Strip: the line may
// end in the CR of its CRLF, which is left out; the byte before start is
// the last of a break, and can be read.
template <Copy How = Copy::Checked, bool Strip = false>
ODDEVEN_INLINE void Emit(Output& o, const char* start, std::size_t size) {
    if constexpr (Strip) {
        // (A CR and the LF after it are a CRLF; the byte before an empty
        // line is the last of its break, an LF or a lone CR.)
        constexpr std::uint16_t CRLF = std::endian::native == std::endian::little ? 0x0A0D : 0x0D0A;
        std::uint16_t two;
        std::memcpy(&two, start + size - 1, 2);
        size -= static_cast<std::size_t>(two == CRLF);
    }
    constexpr std::size_t Width = WidthOf(How);
    constexpr bool Checked = How == Copy::Checked || How == Copy::CheckedLF;
    if (!Checked || (size <= Width && o.readable - start >= static_cast<std::ptrdiff_t>(Width)))
        [[likely]] {
        char* out = o.out;
        std::memcpy(out, start, Width);
        if constexpr (How != Copy::ShortLF) {
            out[size] = '\n';
        }
        o.out = out + size + (size != 0 ? 1 : 0);
    } else if (size != 0) {
        const LineWriter::Window w =
            LongLine(*o.writer, o.out, start, size, o.readable, How == Copy::CheckedLF);
        o.out = w.out;
        o.limit = w.end - BatchRoom;
    }
}

ODDEVEN_INLINE void Room(Output& o) {
    if (o.out > o.limit) {
        const LineWriter::Window w = Reopen(*o.writer, o.out);
        o.out = w.out;
        o.limit = w.end - BatchRoom;
    }
}

// walk(output) with the writer's window, handed back to the writer after.
template <typename Walk> ODDEVEN_INLINE void Writing(LineWriter& writer, Walk&& walk) {
    const LineWriter::Window window = writer.Open(BatchRoom);
    Output output{&writer, window.out, window.end - BatchRoom, nullptr};
    walk(output);
    writer.Done(output.out);
}

// The line between offset `from` and offset `to` of base.
ODDEVEN_INLINE std::size_t Between(unsigned from, unsigned to) {
    return static_cast<std::size_t>(to - from);
}

// Where the line before break k ends: at the break's first byte (the CR
// before an LF that ends marks, where the ends mark last bytes).
ODDEVEN_INLINE const char* LineEnd(const char* base, const Breaks& x, std::size_t k) {
    const unsigned at = x.ends[k];
    const bool crlf = x.lasts && at != 0 && base[at] == '\n' && base[at - 1] == '\r';
    return base + at - (crlf ? 1 : 0);
}

// The longest of the lines between the batch's breaks (the walks' loops
// copy those; the lines before the first break and after the last are
// copied apart), a CR that a line may take with it counted in.
template <bool Lasts> ODDEVEN_INLINE unsigned Longest(const Breaks& x, std::size_t n) {
    unsigned longest = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const auto size = static_cast<std::uint16_t>(x.ends[i + 1] - Next<Lasts>(x, i));
        longest = size > longest ? size : longest;
    }
    return longest;
}

ODDEVEN_INLINE Copy CopyFor(const Breaks& x, std::size_t n, const char* base,
                            const char* readable) {
    // The lines between breaks start at the last break or before.
    const unsigned longest = x.lasts ? Longest<true>(x, n) : Longest<false>(x, n);
    const std::ptrdiff_t room = readable - (base + x.ends[n - 1]);
    if (longest < 16 && room >= 16 && x.lfOnly) {
        return Copy::ShortLF;
    }
    if (longest <= 16 && room >= 16) {
        return Copy::Short;
    }
    if (longest <= ShortLine && room >= static_cast<std::ptrdiff_t>(ShortLine)) {
        return Copy::Fits;
    }
    return x.lfOnly ? Copy::CheckedLF : Copy::Checked;
}

// walk.template operator()<How, Lasts>() for the Copy `how` and whether
// the batch's ends mark last bytes (`lasts`: its breaks are never all LF),
// made constants.
template <typename Walk> ODDEVEN_INLINE void WithCopy(Copy how, bool lasts, Walk&& walk) {
    if (lasts) {
        switch (how) {
        case Copy::Short:
            walk.template operator()<Copy::Short, true>();
            break;
        case Copy::Fits:
            walk.template operator()<Copy::Fits, true>();
            break;
        default:
            walk.template operator()<Copy::Checked, true>();
            break;
        }
        return;
    }
    switch (how) {
    case Copy::ShortLF:
        walk.template operator()<Copy::ShortLF, false>();
        break;
    case Copy::Short:
        walk.template operator()<Copy::Short, false>();
        break;
    case Copy::Fits:
        walk.template operator()<Copy::Fits, false>();
        break;
    case Copy::Checked:
        walk.template operator()<Copy::Checked, false>();
        break;
    case Copy::CheckedLF:
        walk.template operator()<Copy::CheckedLF, false>();
        break;
    }
}

// A forward walk's state: where the line being walked starts, and whether
// its position is odd.
struct Ahead {
    const char* start;
    bool odd;
};

// One batch forwards: the lines at odd positions that end in it go out. The
// lines go by in pairs, an even one and an odd one; those between breaks are
// copied as How says (Lasts: x.lasts).
template <Copy How, bool Lasts>
ODDEVEN_INLINE void WalkForward(Output& o, Ahead& a, const char* base, const Breaks& x,
                                std::size_t n) {
    std::size_t i = 0;
    if (a.odd) {
        Emit(o, a.start, static_cast<std::size_t>(LineEnd(base, x, 0) - a.start));
        i = 1;
    }
#pragma GCC unroll 4
    for (; i + 1 < n; i += 2) {
        const unsigned next = Next<Lasts>(x, i);
        Emit<How, Lasts>(o, base + next, Between(next, x.ends[i + 1]));
    }
    // i == n - 1: the last break ends an even line, and an odd one follows.
    a.odd = i < n;
    a.start = base + Next(x, n - 1);
}

// Each batch copied as CopyFor says (a batch of short lines costs a move a
// line, not four, and no test).
ODDEVEN_INLINE void WalkForward(Output& o, Ahead& a, const char* base, const Breaks& x,
                                std::size_t n) {
    if (n == 0) {
        return;
    }
    Room(o);
    WithCopy(CopyFor(x, n, base, o.readable), x.lasts, [&]<Copy How, bool Lasts>() ODDEVEN_LAMBDA {
        WalkForward<How, Lasts>(o, a, base, x, n);
    });
}

struct Behind {
    const char* lineEnd;
    bool even;
    bool last; // no break seen yet: the line is the file's last
};

#ifdef ODDEVEN_X86

// The backward walk of a batch whose lines between its first break and its
// last are of a byte or none, all ending in LF: those lines gathered from
// each 8 bytes, the highest first, with one shuffle. Read backwards, a
// line's LF comes before its byte: the bytes so gathered go one place early
// (over an LF, as LineWriter::Window allows) and an LF after them, which
// puts every LF after its line. Returns false, having done nothing, where
// the batch is not such.
__attribute__((target("avx2,bmi,bmi2,popcnt"))) bool
GatherBackward(Output& o, Behind& b, const char* p, const ChunkMasks* masks, std::size_t chunks) {
    if (b.last) {
        return false; // (the file's last break may start no line)
    }
    std::size_t lo = 0; // the chunks from the first break to the last
    while (lo < chunks && masks[lo].breaks == 0) {
        ++lo;
    }
    if (lo == chunks) {
        return false;
    }
    std::size_t hi = chunks - 1;
    while (masks[hi].breaks == 0) {
        --hi;
    }
    const std::size_t first = lo * 64 + static_cast<std::size_t>(__builtin_ctzll(masks[lo].breaks));
    const std::size_t last =
        hi * 64 + 63 - static_cast<std::size_t>(__builtin_clzll(masks[hi].breaks));
    if (first == last) {
        return false;
    }
    // Which bits of chunk c lie after the first break and up to the last.
    const auto inside = [&](std::size_t c) {
        std::uint64_t bits = ~std::uint64_t{0};
        if (c == lo) {
            bits &= ~std::uint64_t{0} << (first % 64) << 1;
        }
        if (c == hi) {
            bits &= ~std::uint64_t{0} >> (63 - last % 64);
        }
        return bits;
    };
    // No two bytes in a row there that are not breaks.
    bool byteBefore = false; // the byte before the chunk is not a break
    for (std::size_t c = lo; c <= hi; ++c) {
        const std::uint64_t bytes = ~masks[c].breaks & inside(c);
        if ((bytes & (bytes << 1 | (byteBefore ? 1U : 0U))) != 0) {
            return false;
        }
        byteBefore = (bytes >> 63) != 0;
    }
    // The line after the last break comes first.
    Room(o);
    if (b.even) {
        const char* start = p + last + 1;
        Emit(o, start, static_cast<std::size_t>(b.lineEnd - start));
    }
    char* out = o.out - 1;
    bool even = b.even; // the line holding the byte above the chunk is even
    for (std::size_t c = hi + 1; c-- > lo;) {
        const std::uint64_t m = masks[c].breaks;
        // Bit i: how many breaks from byte i to the chunk's end, odd or even.
        std::uint64_t from = m;
        for (int shift = 1; shift < 64; shift <<= 1) {
            from ^= from >> shift;
        }
        std::uint64_t keep = even ? ~from : from;
        // Not the LFs of empty lines (those right after a break).
        const std::uint64_t below = c > lo ? masks[c - 1].breaks >> 63 : 0;
        keep &= ~(m & (m << 1 | below)) & inside(c);
        out = GatherChunk<true>(p + c * 64, keep, out);
        even ^= (std::popcount(m) & 1) != 0;
    }
    *out++ = '\n';
    o.out = out;
    b.even = even;
    b.lineEnd = p + first;
    return true;
}

#endif

// One batch backwards: the lines at even positions that start in it go out,
// the later first, in pairs of an even line and the odd one before it;
// those between breaks are copied as How says (Lasts: x.lasts).
template <Copy How, bool Lasts>
ODDEVEN_INLINE void WalkBackward(Output& o, Behind& b, const char* base, const Breaks& x,
                                 std::size_t n) {
    std::size_t i = n;
    if (b.even) {
        const char* start = base + Next(x, n - 1);
        Emit(o, start, static_cast<std::size_t>(b.lineEnd - start));
        i = n - 1;
    }
#pragma GCC unroll 4
    for (; i >= 2; i -= 2) {
        const unsigned next = Next<Lasts>(x, i - 2);
        Emit<How, Lasts>(o, base + next, Between(next, x.ends[i - 1]));
    }
    // i == 1: the line before the first break is even.
    b.even = i == 1;
    b.lineEnd = LineEnd(base, x, 0);
}

ODDEVEN_INLINE void WalkBackward(Output& o, Behind& b, const char* end, const char* base,
                                 const Breaks& x, std::size_t n) {
    if (n != 0 && b.last) {
        b.last = false;
        // A break at the very end of the file starts no line.
        if (base + Next(x, n - 1) == end) {
            b.lineEnd = LineEnd(base, x, n - 1);
            --n;
        }
    }
    if (n == 0) {
        return;
    }
    Room(o);
    WithCopy(CopyFor(x, n, base, o.readable), x.lasts, [&]<Copy How, bool Lasts>() ODDEVEN_LAMBDA {
        WalkBackward<How, Lasts>(o, b, base, x, n);
    });
}

// The chunks of a text as both walks take them: whole chunks (which may be
// read 2 bytes past their end) in batches, then the tail (under 2 chunks),
// 64 bytes at a time.
std::size_t WholeChunks(const Text& text) {
    std::size_t whole = text.bytes.size() / 64;
    if (whole != 0 && text.bytes.data() + whole * 64 + 2 > text.readable) {
        --whole;
    }
    return whole;
}

// The tail's masks; returns how many chunks it has.
std::size_t TailMasks(const Text& text, std::size_t whole, ChunkMasks* masks) {
    const char* const begin = text.bytes.data();
    const char* const end = begin + text.bytes.size();
    std::size_t chunks = 0;
    for (const char* p = begin + whole * 64; p < end; p += 64) {
        masks[chunks++] = detail::FindBreaksTail(p, end, p > begin && p[-1] == '\r');
    }
    return chunks;
}

#ifdef ODDEVEN_X86

// The forward walk of a batch of very short lines, all ending in LF: no
// offsets, but the bytes of the odd lines gathered from each 8 bytes with
// one shuffle. The bytes after the batch's last break are its unfinished
// line's, left to the walk of what follows. Returns false, having done
// nothing, where the line carried into the batch does not start in the
// batch or its first 64 bytes (a longer odd one is not copied in front).
__attribute__((target("avx2,bmi,bmi2,popcnt"))) bool
GatherForward(Output& o, Ahead& a, const char* p, const ChunkMasks* masks, std::size_t chunks,
              std::size_t& count) {
    std::size_t last = chunks; // the chunks up to the last one with a break
    while (last != 0 && masks[last - 1].breaks == 0) {
        --last;
    }
    const std::ptrdiff_t carried = p - a.start;
    if (last == 0 || carried < 0 || (a.odd && carried > static_cast<std::ptrdiff_t>(ShortLine))) {
        return false;
    }
    Room(o);
    char* out = o.out;
    if (a.odd) {
        std::memcpy(out, a.start, ShortLine);
        out += carried;
    }
    bool odd = a.odd;               // the line at the chunk's first byte is odd
    bool lineStarts = carried == 0; // and starts there
    for (std::size_t c = 0; c < last; ++c) {
        const std::uint64_t m = masks[c].breaks;
        // Bit i: how many breaks are before byte i, odd or even.
        std::uint64_t before = m << 1;
        for (int shift = 1; shift < 64; shift <<= 1) {
            before ^= before << shift;
        }
        std::uint64_t keep = odd ? ~before : before;
        // Not the LFs of empty lines (those right after a break).
        keep &= ~(m & (m << 1 | (lineStarts ? 1U : 0U)));
        if (c == last - 1) {
            keep &= ~std::uint64_t{0} >> __builtin_clzll(m);
        }
        out = GatherChunk<false>(p + c * 64, keep, out);
        const int breaks = std::popcount(m);
        count += static_cast<std::size_t>(breaks);
        odd ^= (breaks & 1) != 0;
        lineStarts = (m >> 63) != 0;
    }
    const std::uint64_t m = masks[last - 1].breaks;
    a.start = p + (last - 1) * 64 + (64 - __builtin_clzll(m));
    a.odd = odd;
    o.out = out;
    return true;
}

#endif

// Whether a batch may be gathered: LF only, lines of 4 bytes or less on
// average.
ODDEVEN_INLINE bool ForGathering(const ChunkMasks* masks, std::size_t chunks) {
    std::uint64_t other = 0;
    std::size_t total = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
        other |= masks[c].other;
        total += static_cast<std::size_t>(std::popcount(masks[c].breaks));
    }
    return other == 0 && total >= 16 * chunks;
}

// Forwards through one text: writes the lines at odd positions, the first
// line's position being odd if `odd`; returns how many lines it has.
// Gather: batches of very short lines may be walked by GatherForward.
template <bool Gather>
ODDEVEN_INLINE std::size_t Forward(const Text& text, bool odd, Output& output, Index& index,
                                   Saved& saved) {
    const char* const begin = text.bytes.data();
    const char* const end = begin + text.bytes.size();
    Output o = output;
    o.readable = text.readable;
    Ahead a{begin, odd};
    std::size_t count = 0;
    ChunkMasks masks[Batch];
    bool carried = false;
    const std::size_t whole = WholeChunks(text);
    std::size_t batch = 0;
    // A batch saved before the walk.
    const auto replay = [&](const char* p) ODDEVEN_LAMBDA {
        Breaks x{};
        std::size_t n = 0;
        Replay(saved, index, x, n);
        WalkForward(o, a, p, x, n);
        count += n;
    };
    for (std::size_t done = 0; done < whole; ++batch) {
        const std::size_t chunks = whole - done < Batch ? whole - done : Batch;
        const char* p = begin + done * 64;
        done += chunks;
        if (batch < saved.ahead) {
            replay(p);
            carried = p[chunks * 64 - 1] == '\r';
            continue;
        }
        detail::FindBreaks(p, chunks, masks, carried);
#ifdef ODDEVEN_X86
        if constexpr (Gather) {
            // (Once no more breaks are saved: the backward walk takes the
            // first batches' from there.)
            if (saved.full && ForGathering(masks, chunks) &&
                GatherForward(o, a, p, masks, chunks, count)) {
                ++saved.walked;
                continue;
            }
        }
#endif
        const Decoded d = Decode(masks, chunks, index);
        Save(saved, index, d);
        WalkForward(o, a, p, {index.ends, index.nexts, d.lfOnly, d.lasts}, d.n);
        count += d.n;
    }
    if (begin + whole * 64 < end && batch < saved.ahead) {
        replay(begin + whole * 64);
    } else if (const std::size_t chunks = TailMasks(text, whole, masks); chunks != 0) {
        const Decoded d = Decode(masks, chunks, index);
        Save(saved, index, d);
        WalkForward(o, a, begin + whole * 64, {index.ends, index.nexts, d.lfOnly, d.lasts}, d.n);
        count += d.n;
    }
    if (a.start < end) {
        if (a.odd) {
            Room(o);
            Emit(o, a.start, static_cast<std::size_t>(end - a.start));
        }
        ++count;
    }
    output = o;
    return count;
}

// Backwards through one text: writes the lines at even positions, from the
// last, the last line's position being even if `even`.
// The batches are those of the forward walk, in the reverse order.
// Gather: batches of very short lines may be walked by GatherBackward.
template <bool Gather>
ODDEVEN_INLINE void Backward(const Text& text, bool even, Output& output, Index& index,
                             Saved& saved) {
    const char* const begin = text.bytes.data();
    const char* const end = begin + text.bytes.size();
    if (begin == end) {
        return;
    }
    Output o = output;
    o.readable = text.readable;
    Behind b{end, even, true};
    ChunkMasks masks[Batch];
    const std::size_t whole = WholeChunks(text);
    Breaks x{index.ends, index.nexts, false, false};
    std::size_t n = 0;
    if (begin + whole * 64 < end) {
        if (!Restore(saved, index, x, n)) {
            const Decoded d = Decode(masks, TailMasks(text, whole, masks), index);
            n = d.n;
            x = {index.ends, index.nexts, d.lfOnly, d.lasts};
        }
        WalkBackward(o, b, end, begin + whole * 64, x, n);
    }
    for (std::size_t k = (whole + Batch - 1) / Batch; k-- > 0;) {
        const std::size_t first = k * Batch;
        const char* p = begin + first * 64;
        if (!Restore(saved, index, x, n)) {
            const std::size_t chunks = whole - first < Batch ? whole - first : Batch;
            // The CR carried into a chunk is the byte before it.
            bool carried = p > begin && p[-1] == '\r';
            detail::FindBreaks(p, chunks, masks, carried);
#ifdef ODDEVEN_X86
            if constexpr (Gather) {
                if (ForGathering(masks, chunks) && GatherBackward(o, b, p, masks, chunks)) {
                    continue;
                }
            }
#endif
            const Decoded d = Decode(masks, chunks, index);
            n = d.n;
            x = {index.ends, index.nexts, d.lfOnly, d.lasts};
        }
        WalkBackward(o, b, end, p, x, n);
    }
    // The file's first line (it has one: it is not empty).
    if (b.even) {
        Room(o);
        Emit(o, begin, static_cast<std::size_t>(b.lineEnd - begin));
    }
    output = o;
}

} // namespace

// The order elements::InResultOrder states (odd positions forwards, then
// even positions backwards, empty lines left out). Each walk takes a batch
// of chunks at a time: their breaks decoded into offsets, then the lines of
// its own parity copied straight into the writer's buffer, a fixed-size
// copy each, without a branch on the line's length.
std::size_t WriteReordered(std::span<const Text> texts, LineWriter& writer) {
    std::vector<std::size_t> firsts(texts.size());
    const auto saved = std::make_unique_for_overwrite<std::uint16_t[]>(SavedRoom(texts));
    return WriteReordered(texts, writer, {firsts, {saved.get(), SavedRoom(texts)}});
}

namespace {

template <bool Gather>
ODDEVEN_INLINE std::size_t Reorder(std::span<const Text> texts, LineWriter& writer,
                                   std::span<std::size_t> firsts, std::span<std::uint16_t> room) {
    Index index;
    Saved saved{room.data(), room.size()};
    std::size_t count = 0;
    Writing(writer, [&](Output& output) ODDEVEN_LAMBDA {
        // firsts[f]: text f's first line's position.
        for (std::size_t f = 0; f < texts.size(); ++f) {
            firsts[f] = count;
            count += Forward<Gather>(texts[f], (count & 1) != 0, output, index, saved);
        }
        std::size_t after = count;
        for (std::size_t f = texts.size(); f-- > 0;) {
            const std::size_t lines = after - firsts[f];
            after = firsts[f];
            if (lines != 0) {
                Backward<Gather>(texts[f], ((firsts[f] + lines - 1) & 1) == 0, output, index,
                                 saved);
            }
        }
    });
    return count;
}

std::size_t ReorderPlain(std::span<const Text> texts, LineWriter& writer,
                         std::span<std::size_t> firsts, std::span<std::uint16_t> room) {
    return Reorder<false>(texts, writer, firsts, room);
}

#ifdef ODDEVEN_X86
__attribute__((target("avx2,bmi,bmi2,popcnt"))) std::size_t
ReorderAvx2(std::span<const Text> texts, LineWriter& writer, std::span<std::size_t> firsts,
            std::span<std::uint16_t> room) {
    return Reorder<true>(texts, writer, firsts, room);
}
#endif

// One part's walks, with a writer of its own: the forward one saving the
// breaks it finds into saved while they fit, the backward one taking them
// from there.
template <bool Gather>
ODDEVEN_INLINE std::size_t ForwardPart(const Text& part, bool odd, LineWriter& writer, Index& index,
                                       Saved& saved) {
    std::size_t count = 0;
    Writing(writer, [&](Output& output) ODDEVEN_LAMBDA {
        count = Forward<Gather>(part, odd, output, index, saved);
    });
    return count;
}

template <bool Gather>
ODDEVEN_INLINE void BackwardPart(const Text& part, bool even, LineWriter& writer, Index& index,
                                 Saved& saved) {
    Writing(writer, [&](Output& output)
                        ODDEVEN_LAMBDA { Backward<Gather>(part, even, output, index, saved); });
}

// A part's search before its forward walk: its breaks saved batch after
// batch while they fit (see Saved), the rest only counted; returns how many
// lines it has (its breaks, and a last line without one).
ODDEVEN_INLINE std::size_t Survey(const Text& part, Index& index, Saved& saved) {
    ChunkMasks masks[Batch];
    const char* const begin = part.bytes.data();
    std::size_t count = 0;
    const auto take = [&](std::size_t chunks) ODDEVEN_LAMBDA {
        if (!saved.full) {
            const Decoded d = Decode(masks, chunks, index);
            count += d.n;
            Save(saved, index, d);
            return;
        }
        for (std::size_t c = 0; c < chunks; ++c) {
            count += static_cast<std::size_t>(std::popcount(masks[c].breaks));
        }
    };
    bool carried = false;
    const std::size_t whole = WholeChunks(part);
    for (std::size_t done = 0; done < whole;) {
        const std::size_t chunks = whole - done < Batch ? whole - done : Batch;
        detail::FindBreaks(begin + done * 64, chunks, masks, carried);
        take(chunks);
        done += chunks;
    }
    if (const std::size_t tail = TailMasks(part, whole, masks); tail != 0) {
        take(tail);
    }
    // (The walk counts the batches it searches as it saves no more.)
    saved.ahead = saved.batches;
    saved.walked = saved.batches;
    const std::string_view b = part.bytes;
    const bool ended = b.ends_with('\n') || b.ends_with('\r') || b.ends_with("\xE2\x80\xA9");
    return count + (b.empty() || ended ? 0 : 1);
}

std::size_t SurveyPlain(const Text& part, Index& index, Saved& saved) {
    return Survey(part, index, saved);
}

std::size_t ForwardPartPlain(const Text& part, bool odd, LineWriter& writer, Index& index,
                             Saved& saved) {
    return ForwardPart<false>(part, odd, writer, index, saved);
}

void BackwardPartPlain(const Text& part, bool even, LineWriter& writer, Index& index,
                       Saved& saved) {
    BackwardPart<false>(part, even, writer, index, saved);
}

#ifdef ODDEVEN_X86
__attribute__((target("avx2,bmi,bmi2,popcnt"))) std::size_t SurveyAvx2(const Text& part,
                                                                       Index& index, Saved& saved) {
    return Survey(part, index, saved);
}

__attribute__((target("avx2,bmi,bmi2,popcnt"))) std::size_t
ForwardPartAvx2(const Text& part, bool odd, LineWriter& writer, Index& index, Saved& saved) {
    return ForwardPart<true>(part, odd, writer, index, saved);
}

__attribute__((target("avx2,bmi,bmi2,popcnt"))) void
BackwardPartAvx2(const Text& part, bool even, LineWriter& writer, Index& index, Saved& saved) {
    BackwardPart<true>(part, even, writer, index, saved);
}
#endif

#undef ODDEVEN_INLINE
#undef ODDEVEN_LAMBDA

} // namespace

std::size_t WriteReordered(std::span<const Text> texts, LineWriter& writer, WalkRoom room) {
#ifdef ODDEVEN_X86
    if (SearchInUse() == Search::Avx2) {
        return ReorderAvx2(texts, writer, room.firsts, room.saved);
    }
#endif
    return ReorderPlain(texts, writer, room.firsts, room.saved);
}

namespace {

// Threads that run numbered jobs, each job with a slot (a writer and an
// index) of its own, as many at once as there are slots and threads; the
// calling thread takes each job's result in turn.
class Crew {
public:
    struct Slot {
        Slot(std::size_t capacity, std::size_t pieces, std::size_t room)
            : writer(spill, capacity, pieces),
              scratch(std::make_unique_for_overwrite<std::uint16_t[]>(room)), scratchSize(room) {}
        // What the writer wrote before its turn, had its part's lines not
        // fitted in its buffer (they are sized to fit).
        StringSink spill;
        LineWriter writer;
        Index index;
        // Where a forward walk saves its part's breaks.
        std::unique_ptr<std::uint16_t[]> scratch;
        std::size_t scratchSize;
    };

    // Throws std::system_error if not one thread could be started.
    Crew(unsigned threads, std::size_t slots, std::size_t capacity, std::size_t pieces,
         std::size_t room) {
        for (std::size_t i = 0; i < slots; ++i) {
            slots_.push_back(std::make_unique<Slot>(capacity, pieces, room));
            free_.push_back(slots_.back().get());
        }
        for (unsigned i = 0; i < threads; ++i) {
            try {
                threads_.emplace_back(&Crew::Work, this);
            } catch (const std::system_error&) {
                if (threads_.empty()) {
                    throw;
                }
                break; // fewer threads, then
            }
        }
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew() {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        jobs_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    // Runs job(i, slot) for each i < count, in the order of i, on the
    // threads, and result(i, slot) on this thread in the same order. A job
    // returns false to stop the run: no job starts after it, and no result
    // is taken after. Returns whether every result was taken; rethrows what
    // a job or a result threw, once no job runs. A stopped crew is not run
    // again.
    template <typename Job, typename Result> bool Run(std::size_t count, Job& job, Result& result) {
        {
            const std::lock_guard lock(mutex_);
            job_ = [&job](std::size_t i, Slot& slot) { return job(i, slot); };
            count_ = count;
            next_ = 0;
            done_.assign(count, nullptr);
            stopped_ = false;
        }
        jobs_.notify_all();
        std::exception_ptr thrown;
        std::size_t taken = 0;
        for (; taken < count; ++taken) {
            Slot* slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                results_.wait(lock, [&] { return done_[taken] != nullptr || stopped_; });
                if (stopped_) {
                    break;
                }
                slot = done_[taken];
            }
            try {
                result(taken, *slot);
            } catch (...) {
                thrown = std::current_exception();
                break;
            }
            {
                const std::lock_guard lock(mutex_);
                free_.push_back(slot);
            }
            jobs_.notify_one();
        }
        std::unique_lock lock(mutex_);
        stopped_ = true;
        waits_.notify_all();
        results_.wait(lock, [&] { return running_ == 0; });
        job_ = nullptr;
        if (!thrown) {
            thrown = error_;
        }
        if (thrown) {
            std::rethrow_exception(thrown);
        }
        return taken == count;
    }

    // In a job: waits until ready(), which is called under the crew's lock;
    // false if the run was stopped instead.
    template <typename Ready> bool Wait(Ready&& ready) {
        std::unique_lock lock(mutex_);
        waits_.wait(lock, [&] { return stopped_ || ready(); });
        return !stopped_;
    }
    // change() under the crew's lock, then the waiting jobs look again.
    template <typename Change> void Publish(Change&& change) {
        {
            const std::lock_guard lock(mutex_);
            change();
        }
        waits_.notify_all();
    }

private:
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            jobs_.wait(lock,
                       [&] { return ending_ || (!stopped_ && next_ < count_ && !free_.empty()); });
            if (ending_) {
                return;
            }
            const std::size_t i = next_++;
            Slot* slot = free_.back();
            free_.pop_back();
            ++running_;
            lock.unlock();
            bool go = false;
            std::exception_ptr thrown;
            try {
                go = job_(i, *slot);
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            --running_;
            done_[i] = slot;
            if (thrown && !error_) {
                error_ = thrown;
            }
            if (!go) {
                stopped_ = true;
                waits_.notify_all();
            }
            results_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable jobs_;    // the threads': a job to take, or the end
    std::condition_variable results_; // the caller's: a job done
    std::condition_variable waits_;   // jobs waiting for what others publish
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<Slot*> free_;
    std::function<bool(std::size_t, Slot&)> job_;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::size_t running_ = 0;
    std::vector<Slot*> done_; // done_[i]: job i's slot, once it is done
    bool stopped_ = false;
    bool ending_ = false;
    std::exception_ptr error_;
    std::vector<std::thread> threads_;
};

// The texts cut into parts of about partBytes, each cut made right after a
// break (a CRLF kept whole), so that a part's lines are its text's lines
// there; a text's last part runs to its end. An empty text has none. Parts
// must have room for them all (PartsAtMost): this reads the input, and may
// be stopped by its guard, with nothing to free.
std::size_t PartsAtMost(std::span<const Text> texts, std::size_t partBytes) {
    std::size_t most = 0;
    for (const Text& text : texts) {
        // (Each part but the last is longer than partBytes.)
        most += text.bytes.size() / (partBytes + 1) + 1;
    }
    return most;
}

void Cut(std::span<const Text> texts, std::size_t partBytes, std::vector<Text>& parts) {
    for (const Text& text : texts) {
        const char* p = text.bytes.data();
        const char* const end = p + text.bytes.size();
        while (static_cast<std::size_t>(end - p) > partBytes) {
            const char* q = p + partBytes;
            const char* cut = nullptr;
            for (; q < end && cut == nullptr; ++q) {
                if (*q == '\n') {
                    cut = q + 1;
                } else if (*q == '\r') {
                    cut = q + (q + 1 < end && q[1] == '\n' ? 2 : 1);
                } else if (*q == '\xE2' && end - q >= 3 && q[1] == '\x80' && q[2] == '\xA9') {
                    cut = q + 3;
                }
            }
            if (cut == nullptr) {
                break; // one line to the end
            }
            parts.push_back({{p, static_cast<std::size_t>(cut - p)}, text.readable});
            p = cut;
        }
        if (p < end) {
            parts.push_back({{p, static_cast<std::size_t>(end - p)}, text.readable});
        }
    }
}

// Runs f() under the guard (if there is one); false, with where, if it was
// stopped.
template <typename F> bool Guarded(const Threads& threads, F& f, const void*& where) {
    if (threads.guard == nullptr) {
        f();
        return true;
    }
    return threads.guard([](void* context) { (*static_cast<F*>(context))(); }, &f, where);
}

// The walks on threads; nothing if not one thread could start.
std::optional<Walked> OnThreads(std::span<const Text> texts, LineWriter& writer,
                                const Threads& threads) {
    std::vector<Text> parts;
    try {
        parts.reserve(PartsAtMost(texts, threads.partBytes));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    Walked walked;
    auto cutting = [&] { Cut(texts, threads.partBytes, parts); };
    if (!Guarded(threads, cutting, walked.fault)) {
        return walked;
    }
    // A part's writer takes all of its lines, so that it writes nothing
    // before its turn: a short line and its LF are no longer than the line
    // and its break (a last line without one gains a byte), and they lie
    // in the first partBytes of the part, but for the line across the cut
    // (shorter than DirectFrom, or it is written from where it is, as a
    // piece, which long lines are: three pieces at most each).
    const std::size_t capacity =
        threads.partBytes + 2 * LineWriter::DirectFrom + BatchRoom + ShortLine;
    const std::size_t pieces = 3 * (threads.partBytes / LineWriter::DirectFrom + 2) + 4;
    // The breaks a forward walk saves, in its slot, then kept for the backward
    // walk of its part while they fit in the room the walk on one thread
    // would have: lines of 8 bytes and more fit a slot's room.
    const std::size_t room = threads.partBytes / 8 + 4 * (threads.partBytes / BatchBytes + 4);
    const std::size_t keepRoom = SavedRoom(texts);
    std::unique_ptr<std::uint16_t[]> kept;
    std::optional<Crew> crew;
    try {
        kept = std::make_unique_for_overwrite<std::uint16_t[]>(keepRoom);
        crew.emplace(threads.count, 2 * std::size_t{threads.count}, capacity, pieces, room);
    } catch (const std::system_error&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::size_t keptUsed = 0; // under the crew's lock
    const bool avx2 = SearchInUse() == Search::Avx2;
#ifdef ODDEVEN_X86
    const auto survey = avx2 ? SurveyAvx2 : SurveyPlain;
    const auto forward = avx2 ? ForwardPartAvx2 : ForwardPartPlain;
    const auto backward = avx2 ? BackwardPartAvx2 : BackwardPartPlain;
#else
    const auto survey = SurveyPlain;
    const auto forward = ForwardPartPlain;
    const auto backward = BackwardPartPlain;
#endif
    // Under the crew's lock: each part's lines, as they are counted, and the
    // position of each part's first line, known for parts [0, known].
    std::vector<std::size_t> lines(parts.size());
    std::vector<char> counted(parts.size());
    std::vector<std::size_t> firsts(parts.size() + 1);
    std::size_t known = 0;
    // What each part's forward walk saved (see Saved), and where it is kept.
    struct Keeping {
        std::size_t at = 0;
        std::size_t used = 0;
        std::size_t batches = 0;
        std::size_t walked = 0;
    };
    std::vector<Keeping> keeping(parts.size());
    const auto fault = [&](const void* where) {
        crew->Publish([&] { walked.fault = walked.fault != nullptr ? walked.fault : where; });
        return false;
    };
    const auto take = [&writer](std::size_t, Crew::Slot& slot) {
        if (!slot.spill.text.empty()) {
            // (Every line in it ends in LF, which Write gives back.)
            const std::string_view early(slot.spill.text);
            writer.Write(early.substr(0, early.size() - 1));
        }
        writer.Append(slot.writer);
        slot.spill.text.clear();
    };
    const auto ahead = [&](std::size_t i, Crew::Slot& slot) {
        const void* where = nullptr;
        std::size_t n = 0;
        Saved saved{slot.scratch.get(), slot.scratchSize};
        auto surveying = [&] { n = survey(parts[i], slot.index, saved); };
        if (!Guarded(threads, surveying, where)) {
            return fault(where);
        }
        crew->Publish([&] {
            lines[i] = n;
            counted[i] = 1;
            for (; known < parts.size() && counted[known] != 0; ++known) {
                firsts[known + 1] = firsts[known] + lines[known];
            }
        });
        // (firsts[i] is written once, before known passes i.)
        if (!crew->Wait([&] { return known > i; })) {
            return false;
        }
        auto walking = [&] {
            forward(parts[i], (firsts[i] & 1) != 0, slot.writer, slot.index, saved);
        };
        if (!Guarded(threads, walking, where)) {
            return fault(where);
        }
        if (saved.batches != 0) {
            Keeping k{0, saved.used, saved.batches, saved.walked};
            crew->Publish([&] {
                if (keepRoom - keptUsed >= k.used) {
                    k.at = keptUsed;
                    keptUsed += k.used;
                } else {
                    k.batches = 0;
                }
            });
            if (k.batches != 0) {
                std::memcpy(kept.get() + k.at, saved.data, k.used * sizeof *saved.data);
                keeping[i] = k;
            }
        }
        return true;
    };
    const auto behind = [&](std::size_t j, Crew::Slot& slot) {
        const std::size_t i = parts.size() - 1 - j;
        const void* where = nullptr;
        const Keeping& k = keeping[i];
        Saved saved{kept.get() + k.at, k.used};
        saved.used = k.used;
        saved.batches = k.batches;
        saved.walked = k.walked;
        auto walking = [&] {
            backward(parts[i], ((firsts[i] + lines[i] - 1) & 1) == 0, slot.writer, slot.index,
                     saved);
        };
        return Guarded(threads, walking, where) || fault(where);
    };
    if (crew->Run(parts.size(), ahead, take) && crew->Run(parts.size(), behind, take)) {
        walked.lines = firsts[parts.size()];
    }
    return walked;
}

} // namespace

Walked WriteReordered(std::span<const Text> texts, LineWriter& writer, const Threads& threads) {
    std::size_t bytes = 0;
    for (const Text& text : texts) {
        bytes += text.bytes.size();
    }
    if (threads.count > 1 && bytes >= threads.from) {
        if (const std::optional<Walked> walked = OnThreads(texts, writer, threads)) {
            return *walked;
        }
        // (No thread, or no memory for the parts' room: one thread walks.)
    }
    // One walk under one guard, its room made before (see WalkRoom).
    std::vector<std::size_t> firsts(texts.size());
    const std::size_t size = SavedRoom(texts);
    const auto saved = std::make_unique_for_overwrite<std::uint16_t[]>(size);
    const WalkRoom room{firsts, {saved.get(), size}};
    Walked walked;
    bool failed = false;
    auto walk = [&] {
        try {
            walked.lines = WriteReordered(texts, writer, room);
        } catch (const LineWriter::Failed&) {
            failed = true;
        }
    };
    if (!Guarded(threads, walk, walked.fault)) {
        walked.lines = 0;
    }
    if (failed) {
        throw LineWriter::Failed{};
    }
    return walked;
}

std::size_t RoomToSaveAll(std::span<const Text> texts) {
    // Two offsets a break at most, and a break a byte; four more a batch,
    // of which a text has its whole ones and a tail.
    std::size_t room = 0;
    for (const Text& text : texts) {
        room += 2 * text.bytes.size() + 4 * (text.bytes.size() / BatchBytes + 2);
    }
    return room;
}

std::size_t SavedRoom(std::span<const Text> texts) {
    // At most 4 MiB, and a quarter of the input: 2 bytes a line (4 where
    // U+2029 comes among other breaks) is room for every break of lines of
    // 8 bytes and more (16 and more).
    constexpr std::size_t Most = std::size_t{2} << 20;
    std::size_t bytes = 0;
    for (const Text& text : texts) {
        bytes += text.bytes.size();
    }
    return bytes / 8 < Most ? bytes / 8 : Most;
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
