#include "filter/lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

// The number of lines in text, which holds whole lines.
std::size_t CountLines(std::string_view text, bool hasCR) {
    if (text.empty()) {
        return 0;
    }
    std::size_t breaks = 0;
    if (!hasCR) {
        breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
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

} // namespace

Lines::Lines(std::span<const std::string_view> files) {
    for (const std::string_view file : files) {
        AddFile(file);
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
        const std::size_t count = CountLines(text, blockHasCR);
        blocks_.push_back({text, blockHasCR, count_, count});
        count_ += count;
        begin = end;
    }
}

// Calls lineEnd(p) for every LF in text, in order.
template <typename LineEnd> void ForEachLF(std::string_view text, LineEnd&& lineEnd) {
    const char* p = text.data();
    const char* const end = p + text.size();
#ifdef __SSE2__
    // Sixteen bytes compared at a time: most lines are shorter than a call
    // to memchr costs.
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
        while (mask != 0) {
            lineEnd(p + __builtin_ctz(mask));
            mask &= mask - 1;
        }
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\n') {
            lineEnd(p);
        }
    }
}

void Lines::Decode(std::size_t block) const {
    const Block& b = blocks_[block];
    cached_.clear();
    const char* at = b.text.data();
    const char* const end = at + b.text.size();
    if (!b.hasCR) {
        ForEachLF(b.text, [this, &at](const char* lf) {
            cached_.emplace_back(at, static_cast<std::size_t>(lf - at));
            at = lf + 1;
        });
        if (at < end) {
            cached_.emplace_back(at, static_cast<std::size_t>(end - at));
        }
        cachedBlock_ = block;
        cachedFirst_ = b.firstLine;
        return;
    }
    while (at < end) {
        const auto* lf =
            static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const char* lineEnd = lf != nullptr ? lf : end;
        const char* next = lf != nullptr ? lf + 1 : end;
        if (b.hasCR) {
            // A CR before the LF ends the line there: CRLF, or a lone CR.
            if (const auto* cr = static_cast<const char*>(
                    std::memchr(at, '\r', static_cast<std::size_t>(lineEnd - at)))) {
                lineEnd = cr;
                next = cr + 1 < end && cr[1] == '\n' ? cr + 2 : cr + 1;
            }
        }
        cached_.emplace_back(at, static_cast<std::size_t>(lineEnd - at));
        at = next;
    }
    cachedBlock_ = block;
    cachedFirst_ = b.firstLine;
}

std::string_view Lines::Find(std::size_t i) const {
    const auto inBlock = [this, i](std::size_t block) {
        return block < blocks_.size() && i >= blocks_[block].firstLine &&
               i - blocks_[block].firstLine < blocks_[block].count;
    };
    if (!inBlock(cachedBlock_)) {
        // In order, the line is in the next block or the one before.
        std::size_t block = 0;
        if (inBlock(cachedBlock_ + 1)) {
            block = cachedBlock_ + 1;
        } else if (cachedBlock_ != 0 && inBlock(cachedBlock_ - 1)) {
            block = cachedBlock_ - 1;
        } else {
            const auto after = std::upper_bound(
                blocks_.begin(), blocks_.end(), i,
                [](std::size_t line, const Block& b) { return line < b.firstLine; });
            // Every block holds at least one line, so this is the one.
            block = static_cast<std::size_t>(after - blocks_.begin()) - 1;
        }
        Decode(block);
    }
    return cached_[i - blocks_[cachedBlock_].firstLine];
}

} // namespace filter
