// The search with SSE2: 16 bytes a compare.

#include "filter/search.h"

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace filter::search {

#if defined(__x86_64__) || defined(_M_X64)

bool Available() {
    return true; // part of x86-64
}

void Mark(const char* p, std::size_t chunks, Marks* marks, std::ptrdiff_t ahead) {
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i para = _mm_set1_epi8(static_cast<char>(0xA9));
    for (std::size_t c = 0; c < chunks; ++c, p += Chunk) {
        // (Worked out as a number: the address may lie outside the text.)
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) +
                                                         static_cast<std::uintptr_t>(ahead)));
        // Kept so that the second loop, which tells CR from A9, need not load the chunk again.
        __m128i bytes[4];
        std::uint64_t all = 0;
        __m128i others = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) {
            // An unaligned load, as p may point anywhere in the text.
            bytes[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const __m128i other =
                _mm_or_si128(_mm_cmpeq_epi8(bytes[i], cr), _mm_cmpeq_epi8(bytes[i], para));
            const auto hits = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes[i], lineFeed), other)));
            // Each compare gives 16 bits, shifted to their place in the chunk: an LF at byte 37 is
            // bit 5 of the mask for i = 2, and lands on bit 32 + 5 = 37.
            all |= std::uint64_t{hits} << (16 * i);
            others = _mm_or_si128(others, other);
        }
        // Every field is set here, so a chunk with no CR and no A9 is finished and can skip the
        // second loop.
        marks[c] = {all, 0, false};
        if (_mm_movemask_epi8(others) == 0) {
            continue; // (most chunks of most text: LFs alone)
        }
        __m128i a9s = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) {
            const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes[i], cr)));
            marks[c].cr |= std::uint64_t{crs} << (16 * i);
            a9s = _mm_or_si128(a9s, _mm_cmpeq_epi8(bytes[i], para));
        }
        marks[c].a9 = _mm_movemask_epi8(a9s) != 0;
    }
}

#else

bool Available() {
    return false;
}

// Leaves marks unset, so its result may be read only where Available returns true.
void Mark(const char* /*p*/, std::size_t /*chunks*/, Marks* /*marks*/, std::ptrdiff_t /*ahead*/) {}

#endif

} // namespace filter::search
