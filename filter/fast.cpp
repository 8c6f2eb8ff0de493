// The fast walk: the plain walk's lines, found by asking the rule only at
// the bytes the search marks (search.h) instead of at every byte. A chunk
// of text with no break costs a few vector compares, and a line one
// question. The last bytes of a file that make no whole chunk are asked one
// by one, as the plain walk asks them.

#include "elements/linebreak.h"
#include "filter/order.h"
#include "filter/search.h"

#include <algorithm>
#include <cstdint>

namespace filter::detail {

namespace {

using search::Batch;
using search::Chunk;

// Whether each break marked in a chunk is an LF alone (no CR before it),
// which is all the rule would say of it.
inline bool OnlyLineFeeds(const search::Marks& marks, const char* begin, const char* chunk) {
    return marks.other == 0 && (chunk == begin || chunk[-1] != '\r');
}

struct FastWalk {
    template <typename Visit> void Forward(std::string_view text, Visit& visit) const {
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        const char* start = begin;
        // q may end a break.
        const auto at = [&](const char* q) {
            const std::size_t length = elements::BreakEndingAt(begin, q, end);
            if (length != 0) {
                visit(std::string_view(start, static_cast<std::size_t>(q + 1 - length - start)));
                start = q + 1;
            }
        };
        search::Marks marks[Batch];
        const char* p = begin;
        while (static_cast<std::size_t>(end - p) >= Chunk) {
            const std::size_t chunks = std::min(Batch, static_cast<std::size_t>(end - p) / Chunk);
            search::Mark(p, chunks, marks);
            for (std::size_t c = 0; c < chunks; ++c) {
                const char* const chunk = p + Chunk * c;
                std::uint64_t bits = marks[c].all;
                if (OnlyLineFeeds(marks[c], begin, chunk)) {
                    for (; bits != 0; bits &= bits - 1) {
                        const char* q = chunk + static_cast<unsigned>(__builtin_ctzll(bits));
                        visit(std::string_view(start, static_cast<std::size_t>(q - start)));
                        start = q + 1;
                    }
                    continue;
                }
                for (; bits != 0; bits &= bits - 1) {
                    at(chunk + static_cast<unsigned>(__builtin_ctzll(bits)));
                }
            }
            p += Chunk * chunks;
        }
        for (; p < end; ++p) {
            if (elements::MayEndBreak(*p)) {
                at(p);
            }
        }
        if (start < end) {
            visit(std::string_view(start, static_cast<std::size_t>(end - start)));
        }
    }

    template <typename Visit> void Backward(std::string_view text, Visit& visit) const {
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        const char* lineEnd = end;
        const auto at = [&](const char* q) {
            const std::size_t length = elements::BreakEndingAt(begin, q, end);
            if (length != 0) {
                // (A break at the very end starts no line.)
                if (q + 1 != end) {
                    visit(std::string_view(q + 1, static_cast<std::size_t>(lineEnd - (q + 1))));
                }
                lineEnd = q + 1 - length;
            }
        };
        // The same chunks as the forward walk: the bytes after the last
        // whole one first.
        std::size_t whole = text.size() / Chunk;
        for (const char* p = end; p > begin + Chunk * whole;) {
            --p;
            if (elements::MayEndBreak(*p)) {
                at(p);
            }
        }
        search::Marks marks[Batch];
        while (whole > 0) {
            const std::size_t chunks = std::min(Batch, whole);
            whole -= chunks;
            const char* const p = begin + Chunk * whole;
            search::Mark(p, chunks, marks);
            for (std::size_t c = chunks; c-- > 0;) {
                const char* const chunk = p + Chunk * c;
                const bool onlyLineFeeds = OnlyLineFeeds(marks[c], begin, chunk);
                for (std::uint64_t bits = marks[c].all; bits != 0;) {
                    const unsigned top = 63U - static_cast<unsigned>(__builtin_clzll(bits));
                    bits ^= std::uint64_t{1} << top;
                    const char* q = chunk + top;
                    if (!onlyLineFeeds) {
                        at(q);
                    } else if (q + 1 != end) {
                        visit(std::string_view(q + 1, static_cast<std::size_t>(lineEnd - (q + 1))));
                        lineEnd = q;
                    } else {
                        lineEnd = q;
                    }
                }
            }
        }
        if (begin < end) {
            visit(std::string_view(begin, static_cast<std::size_t>(lineEnd - begin)));
        }
    }
};

} // namespace

// (Flattened, so that the walk, the order and the writing make one loop whose
// state stays in registers.)
__attribute__((flatten)) std::size_t WriteFast(std::span<const Text> texts, LineWriter& writer) {
    Cursor cursor(writer);
    return WriteInOrder(texts, cursor, FastWalk{});
}

} // namespace filter::detail
