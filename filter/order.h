#pragma once

// What every walk shares: the files taken in turn, forwards and then
// backwards, each line offered to elements::InResultOrder, and what it
// keeps written out. A walk brings only Forward(text, visit) and
// Backward(text, visit), which give one file's lines to visit in order.

#include "elements/elements.h"
#include "filter/output.h"
#include "filter/reorder.h"

#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace filter::detail {

// Writes lines as LineWriter::Write does, copying short ones itself.
class Cursor {
public:
    explicit Cursor(LineWriter& writer) : writer_(writer), window_(writer.Open()) {}
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    ~Cursor() { writer_.Close(window_.out); }

    void Write(std::string_view line, const char* readable) {
        const std::size_t size = line.size();
        char* const out = window_.out;
        if (size <= LineWriter::ShortCopy &&
            static_cast<std::size_t>(readable - line.data()) >= LineWriter::ShortCopy &&
            static_cast<std::size_t>(window_.end - out) > LineWriter::ShortCopy) {
            std::memcpy(out, line.data(), 16);
            std::memcpy(out + 16, line.data() + 16, 16);
            out[size] = '\n';
            window_.out = out + size + 1;
            return;
        }
        writer_.Close(out);
        writer_.Write(line, readable);
        window_ = writer_.Open();
    }

private:
    LineWriter& writer_;
    LineWriter::Window window_;
};

template <typename Walk, typename Output>
std::size_t WriteInOrder(std::span<const Text> texts, Output& output, const Walk& walk) {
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
        [&](std::string_view line) { output.Write(line, current->readable); });
}

} // namespace filter::detail
