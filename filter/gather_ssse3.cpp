// The gathering with SSSE3's byte shuffle, 8 bytes at a time.

#include "filter/gather.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#include <tmmintrin.h>
#endif

namespace filter::gather {

#if defined(__x86_64__) || defined(_M_X64)

namespace {

// For each byte of keep bits: the shuffle that moves the kept bytes of 8
// to the front, and how many they are.
struct Shuffles {
    std::array<std::array<std::uint8_t, 8>, 256> order{};
    std::array<std::uint8_t, 256> count{};
};
constexpr Shuffles MakeShuffles() {
    Shuffles s;
    for (unsigned keep = 0; keep < 256; ++keep) {
        unsigned k = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if ((keep >> i & 1) != 0) {
                s.order[keep][k++] = static_cast<std::uint8_t>(i);
            }
        }
        s.count[keep] = static_cast<std::uint8_t>(k);
        for (; k < 8; ++k) {
            s.order[keep][k] = 0x80; // (a zero byte, overwritten by the next)
        }
    }
    return s;
}
constexpr Shuffles Table = MakeShuffles();

// Bit j set where the count of bits set in bits[0, j] is odd.
std::uint64_t ParityUpTo(std::uint64_t bits) {
    for (unsigned shift = 1; shift < 64; shift *= 2) {
        bits ^= bits << shift;
    }
    return bits;
}

std::size_t Ones(std::uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<std::size_t>((bits * 0x0101010101010101) >> 56);
}

} // namespace

bool Available() {
    return __builtin_cpu_supports("ssse3") != 0;
}

__attribute__((target("ssse3"))) char* Forward(const char* p, const search::Marks* marks,
                                               std::size_t chunks, const char*& start, bool& odd,
                                               std::size_t& lines, char* out) {
    using search::Chunk;
    // Up to the last chunk with a break.
    std::size_t last = chunks;
    while (last != 0 && marks[last - 1].all == 0) {
        --last;
    }
    std::uint64_t other = 0;
    for (std::size_t c = 0; c < last; ++c) {
        other |= marks[c].cr | std::uint64_t{marks[c].a9};
    }
    const auto carried = p - start;
    if (last == 0 || other != 0 || (carried > 0 && p[-1] == '\r') ||
        (odd && carried > static_cast<std::ptrdiff_t>(Chunk))) {
        return nullptr;
    }
    if (odd) {
        // (The carried line's bytes before p, in one move of a chunk from
        // its start: only those up to p count.)
        std::memcpy(out, start, Chunk);
        out += carried;
    }
    bool lineOdd = odd;             // whether the line at the chunk's first byte is odd
    bool lineStarts = carried == 0; // and starts there
    for (std::size_t c = 0; c < last; ++c) {
        const std::uint64_t ends = marks[c].all;
        const std::uint64_t upTo = ParityUpTo(ends);
        // Bit j: whether the line byte j is in is odd (the LFs before j
        // counted), for the bytes kept; but not the LF of an empty line.
        const std::uint64_t before = upTo << 1;
        std::uint64_t keep = lineOdd ? ~before : before;
        keep &= ~(ends & ((ends << 1) | std::uint64_t{lineStarts}));
        if (c == last - 1) {
            keep &= ~std::uint64_t{0} >> __builtin_clzll(ends); // (up to its last LF)
        }
        const char* const q = p + Chunk * c;
        for (unsigned b = 0; b < 8; ++b) {
            const unsigned bits = static_cast<unsigned>(keep >> (8 * b)) & 0xFF;
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 8 * b));
            const __m128i order =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Table.order[bits].data()));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, order));
            out += Table.count[bits];
        }
        lines += Ones(ends);
        lineOdd ^= (upTo >> 63) != 0;
        lineStarts = (ends >> 63) != 0;
    }
    start =
        p + Chunk * (last - 1) + (64 - static_cast<unsigned>(__builtin_clzll(marks[last - 1].all)));
    odd = lineOdd;
    return out;
}

#else

bool Available() {
    return false;
}

char* Forward(const char* /*p*/, const search::Marks* /*marks*/, std::size_t /*chunks*/,
              const char*& /*start*/, bool& /*odd*/, std::size_t& /*lines*/, char* /*out*/) {
    return nullptr;
}

#endif

} // namespace filter::gather
