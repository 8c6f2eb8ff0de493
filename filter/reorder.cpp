// Which walk runs.

#include "filter/reorder.h"

#include "filter/search.h"

namespace filter {

bool CanRun(Walk walk) {
    return walk != Walk::Fast || search::Available();
}

std::size_t WriteReordered(std::span<const Text> texts, LineWriter& writer, Walk walk) {
    // Only Fastest falls back to the plain walk: Fast goes straight to WriteFast, so the caller
    // must have asked CanRun first.
    if (walk == Walk::Plain || (walk == Walk::Fastest && !search::Available())) {
        return detail::WritePlain(texts, writer);
    }
    return detail::WriteFast(texts, writer);
}

} // namespace filter
