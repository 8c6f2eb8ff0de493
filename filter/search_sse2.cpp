// The search with SSE2: 16 bytes a compare.

#include "filter/search.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace filter::search {

#if defined(__x86_64__) || defined(_M_X64)

bool Available() {
    return true; // part of x86-64
}

void Mark(const char* p, std::size_t chunks, Marks* marks) {
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i para = _mm_set1_epi8(static_cast<char>(0xA9));
    for (std::size_t c = 0; c < chunks; ++c, p += Chunk) {
        std::uint64_t lfs = 0;
        std::uint64_t others = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const auto lf =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed)));
            const auto other = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, para))));
            lfs |= std::uint64_t{lf} << (16 * i);
            others |= std::uint64_t{other} << (16 * i);
        }
        marks[c] = {lfs | others, others};
    }
}

#else

bool Available() {
    return false;
}

void Mark(const char* /*p*/, std::size_t /*chunks*/, Marks* /*marks*/) {}

#endif

} // namespace filter::search
