#pragma once

// The order as the element core states it, for a walk that finds lines:
// the files taken in turn, forwards and then backwards, each line offered
// to elements::InResultOrder, and what it keeps written out. A walk brings
// only Forward(text, visit) and Backward(text, visit), which give one
// file's lines to visit in order.

#include "elements/elements.h"
#include "filter/output.h"
#include "filter/reorder.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace filter::detail {

template <typename Walk>
std::size_t WriteInOrder(std::span<const Text> texts, LineWriter& writer, const Walk& walk) {
    // The file whose lines are being offered: the writer may read up to its
    // readable end.
    const Text* current = nullptr;
    return elements::InResultOrder(
        [&](auto&& visit) {
            for (const Text& text : texts) {
                current = &text;
                walk.Forward(text.bytes, visit);
            }
        },
        [&](auto&& visit) {
            for (std::size_t i = texts.size(); i-- > 0;) {
                current = &texts[i];
                walk.Backward(texts[i].bytes, visit);
            }
        },
        [&](std::string_view line) { writer.Write(line, current->readable); });
}

} // namespace filter::detail
