#include "filter/lines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace filter {

namespace {

// Whether a line starts at p of text (0 < p < text.size()).
bool LineStartsAt(std::string_view text, std::size_t p) {
    return text[p - 1] == '\n' || (text[p - 1] == '\r' && text[p] != '\n');
}

// Where the first line at or after `from` starts, or text.size().
std::size_t NextLineStart(std::string_view text, std::size_t from, bool hasCR) {
    if (!hasCR) {
        const void* lf = std::memchr(text.data() + from - 1, '\n', text.size() - from + 1);
        return lf != nullptr
                   ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1
                   : text.size();
    }
    while (from < text.size() && !LineStartsAt(text, from)) {
        ++from;
    }
    return from;
}

// The number of LFs in text.
std::size_t CountLF(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::size_t count = 0;
#ifdef __SSE2__
    // Byte counters summed every 255 rounds, before they can wrap.
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        __m128i counters = _mm_setzero_si128();
        for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, lf));
        }
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    return count + static_cast<std::size_t>(std::count(p, end, '\n'));
}

// The number of lines in text, which holds whole lines.
std::size_t CountLines(std::string_view text, bool hasCR) {
    if (text.empty()) {
        return 0;
    }
    std::size_t breaks = 0;
    if (!hasCR) {
        breaks = CountLF(text);
    } else {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' ||
                (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
                ++breaks;
            }
        }
    }
    // The last line of a file that ends without a break.
    const char last = text.back();
    return breaks + (last != '\n' && last != '\r' ? 1 : 0);
}

// std::popcount without the instruction (not in the baseline x86-64 set) is
// a library call; this is a few inline operations.
int Popcount(std::uint64_t x) {
#ifdef __POPCNT__
    return std::popcount(x);
#else
    x -= (x >> 1) & 0x5555555555555555U;
    x = (x & 0x3333333333333333U) + ((x >> 2) & 0x3333333333333333U);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FU;
    return static_cast<int>((x * 0x0101010101010101U) >> 56);
#endif
}

// Room for the line starts of a plain block: its lines, the end, and the
// whole words DecodePlain writes past the last line.
constexpr std::size_t StartsSlack = 2 + 64;

} // namespace

Lines::Lines(std::span<const std::string_view> files) {
    for (const std::string_view file : files) {
        AddFile(file);
    }
    std::size_t mostPlain = 0;
    std::size_t mostGeneral = 0;
    for (const Block& b : blocks_) {
        std::size_t& most = b.plain ? mostPlain : mostGeneral;
        most = std::max(most, b.count);
    }
    if (mostPlain != 0) {
        starts_ = std::make_unique<std::uint32_t[]>(mostPlain + StartsSlack);
    }
    if (mostGeneral != 0) {
        views_ = std::make_unique<std::string_view[]>(mostGeneral);
    }
}

void Lines::AddFile(std::string_view file) {
    const bool hasCR = std::memchr(file.data(), '\r', file.size()) != nullptr;
    std::size_t begin = 0;
    while (begin < file.size()) {
        const std::size_t end = file.size() - begin <= BlockBytes
                                    ? file.size()
                                    : NextLineStart(file, begin + BlockBytes, hasCR);
        const std::string_view text = file.substr(begin, end - begin);
        const bool blockHasCR = hasCR && text.find('\r') != std::string_view::npos;
        const bool plain = !blockHasCR && text.size() < std::numeric_limits<std::uint32_t>::max();
        const std::size_t count = CountLines(text, blockHasCR);
        blocks_.push_back({text, plain, count_, count});
        count_ += count;
        begin = end;
    }
}

void Lines::Decode(std::size_t block) const {
    const Block& b = blocks_[block];
    if (b.plain) {
        DecodePlain(b);
    } else {
        DecodeGeneral(b);
    }
    cachedBlock_ = block;
    cachedFirst_ = b.firstLine;
    cachedCount_ = b.count;
    cachedText_ = b.text.data();
    cachedPlain_ = b.plain;
}

void Lines::DecodePlain(const Block& b) const {
    const char* const text = b.text.data();
    const auto size = static_cast<std::uint32_t>(b.text.size());
    std::uint32_t* out = starts_.get();
    *out++ = 0;
    std::uint32_t p = 0;
#ifdef __SSE2__
    // 64 bytes at a time into a mask of their LFs. The first four LFs are
    // written whether there are that many or not (most lines are longer than
    // 16 bytes), which saves a hard-to-predict branch per line.
    const __m128i lf = _mm_set1_epi8('\n');
    const auto maskOf = [&lf](const char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<std::uint64_t>(
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf))));
    };
    for (; size - p >= 64; p += 64) {
        const char* at = text + p;
        std::uint64_t mask =
            maskOf(at) | maskOf(at + 16) << 16 | maskOf(at + 32) << 32 | maskOf(at + 48) << 48;
        const int n = Popcount(mask);
        for (int j = 0; j < 4; ++j) {
            out[j] = p + static_cast<std::uint32_t>(std::countr_zero(mask)) + 1;
            mask &= mask - 1;
        }
        for (int j = 4; j < n; ++j) {
            out[j] = p + static_cast<std::uint32_t>(std::countr_zero(mask)) + 1;
            mask &= mask - 1;
        }
        out += n;
    }
#endif
    for (; p < size; ++p) {
        if (text[p] == '\n') {
            *out++ = p + 1;
        }
    }
    if (size != 0 && text[size - 1] != '\n') {
        *out = size + 1;
    }
}

void Lines::DecodeGeneral(const Block& b) const {
    std::string_view* out = views_.get();
    const char* at = b.text.data();
    const char* const end = at + b.text.size();
    while (at < end) {
        const auto* lf =
            static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const char* lineEnd = lf != nullptr ? lf : end;
        const char* next = lf != nullptr ? lf + 1 : end;
        // A CR before the LF ends the line there: CRLF, or a lone CR.
        if (const auto* cr = static_cast<const char*>(
                std::memchr(at, '\r', static_cast<std::size_t>(lineEnd - at)))) {
            lineEnd = cr;
            next = cr + 1 < end && cr[1] == '\n' ? cr + 2 : cr + 1;
        }
        *out++ = std::string_view(at, static_cast<std::size_t>(lineEnd - at));
        at = next;
    }
}

std::string_view Lines::Find(std::size_t i) const {
    const auto inBlock = [this, i](std::size_t block) {
        return block < blocks_.size() && i >= blocks_[block].firstLine &&
               i - blocks_[block].firstLine < blocks_[block].count;
    };
    // In order, the line is in the next block or the one before.
    std::size_t block = 0;
    if (inBlock(cachedBlock_ + 1)) {
        block = cachedBlock_ + 1;
    } else if (cachedBlock_ != 0 && inBlock(cachedBlock_ - 1)) {
        block = cachedBlock_ - 1;
    } else {
        const auto after =
            std::upper_bound(blocks_.begin(), blocks_.end(), i,
                             [](std::size_t line, const Block& b) { return line < b.firstLine; });
        // Every block holds at least one line, so this is the one.
        block = static_cast<std::size_t>(after - blocks_.begin()) - 1;
    }
    Decode(block);
    return (*this)(i);
}

} // namespace filter
