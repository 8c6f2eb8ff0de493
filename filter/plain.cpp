// The plain walk, the filter's reference: every byte is asked whether a
// break starts there (walking forwards) or ends there (walking backwards).
// Nothing else is assumed about the input, so this is the walk to trust when
// a faster one is in doubt, and the one that runs where there is no other.

#include "elements/linebreak.h"
#include "filter/order.h"

namespace filter::detail {

namespace {

struct PlainWalk {
    // visit(line) for each line of text, the first first.
    template <typename Visit> static void Forward(std::string_view text, Visit& visit) {
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        const char* start = begin;
        for (const char* p = begin; p < end;) {
            const std::size_t length = elements::BreakAt(p, end);
            if (length == 0) {
                ++p;
                continue;
            }
            visit(std::string_view(start, static_cast<std::size_t>(p - start)));
            p += length;
            start = p;
        }
        if (start < end) {
            visit(std::string_view(start, static_cast<std::size_t>(end - start)));
        }
    }

    // The same, the last first.
    template <typename Visit> static void Backward(std::string_view text, Visit& visit) {
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        const char* lineEnd = end;
        for (const char* p = end; p > begin;) {
            --p;
            const std::size_t length = elements::BreakEndingAt(begin, p, end);
            if (length == 0) {
                continue;
            }
            // (A break at the very end starts no line.)
            if (p + 1 != end) {
                visit(std::string_view(p + 1, static_cast<std::size_t>(lineEnd - (p + 1))));
            }
            p -= length - 1;
            lineEnd = p;
        }
        if (begin < end) {
            visit(std::string_view(begin, static_cast<std::size_t>(lineEnd - begin)));
        }
    }
};

} // namespace

std::size_t WritePlain(std::span<const Text> texts, LineWriter& writer) {
    return WriteInOrder(texts, writer, PlainWalk{});
}

} // namespace filter::detail
