#pragma once

// The fast walk's store of lines for its second pass: the forward walk
// keeps the lines at even positions it passes, as long as they fit, in the
// order the backward walk would write them, which then walks only the rest
// of the input, from its end back to the first line not kept, and hands
// the store to the writer as it is. Reading the text a second time (the
// search and the breaks, half the walk's work) is then left out for the
// first 32 MiB of kept lines: ordinary lines are walked about 1.3 times
// as fast, 199-byte lines 1.3 times and CRLF ones 1.4 times. (The walk
// stops keeping lines where they are short enough to gather: gathered
// forwards and walked again backwards, they go faster.)
//
// One block of memory holds two stacks that grow towards each other: from
// its top down, the short lines' bytes, each with its LF (a line kept later
// lies below those kept before, so the bytes read upwards are the lines in
// reverse); from its bottom up, the pieces the writer gets: runs of those
// bytes, and the long lines where they lie in the text (as the writer
// passes long lines on).

#include "filter/output.h"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace filter {

class KeptLines {
public:
    // The store is empty, and has the room [base, base + size) (none for a
    // null base), base aligned for a Piece.
    void Reset(char* base, std::size_t size) {
        pieces_ = reinterpret_cast<Piece*>(base);
        bottom_ = pieces_;
        top_ = run_ = base + size;
    }

    // Keeps a line, which the writer will get with an LF: false, keeping
    // nothing, once it doesn't fit. Its text may be read from begin to
    // readable.
    [[nodiscard]] bool Add(std::string_view line, const char* begin, const char* readable) {
        const std::size_t size = line.size();
        const char* const from = line.data();
        if (size == 0) {
            return true;
        }
        // (Always room left for the piece of the run open at the end.)
        const auto room = static_cast<std::size_t>(top_ - reinterpret_cast<char*>(bottom_));
        if (size < LineWriter::DirectFrom) {
            if (room < size + 1 + LineWriter::ShortCopy + sizeof(Piece)) {
                return false;
            }
            char* const to = top_ - size - 1;
            if (size <= LineWriter::ShortCopy &&
                static_cast<std::size_t>(from + size - begin) >= LineWriter::ShortCopy) {
                // Four 16-byte moves that end where the line ends (so the
                // bytes they write before it are free room below).
                const char* const in = from + size - LineWriter::ShortCopy;
                char* const out = to + size - LineWriter::ShortCopy;
                std::memcpy(out, in, 16);
                std::memcpy(out + 16, in + 16, 16);
                std::memcpy(out + 32, in + 32, 16);
                std::memcpy(out + 48, in + 48, 16);
            } else {
                std::memcpy(to, from, size);
            }
            to[size] = '\n';
            top_ = to;
            return true;
        }
        if (room < 1 + 3 * sizeof(Piece)) {
            return false;
        }
        // The LF the line needs where none follows it in the text: in the
        // open run, which the writer gets after the line.
        const bool lfAfter = static_cast<std::size_t>(readable - from) > size && from[size] == '\n';
        if (!lfAfter) {
            *--top_ = '\n';
        }
        CloseRun();
        *bottom_++ = {from, lfAfter ? size + 1 : size};
        return true;
    }

    // Hands what is kept to writer, the line kept last first: the room and
    // the texts must stay as they are until its next Flush or Finish.
    void WriteTo(LineWriter& writer) {
        CloseRun();
        for (const Piece* piece = bottom_; piece != pieces_;) {
            writer.WritePiece(*--piece);
        }
        bottom_ = pieces_;
    }

private:
    void CloseRun() {
        if (top_ != run_) {
            assert(reinterpret_cast<char*>(bottom_ + 1) <= top_);
            *bottom_++ = {top_, static_cast<std::size_t>(run_ - top_)};
            run_ = top_;
        }
    }

    Piece* pieces_ = nullptr; // the room's bottom
    Piece* bottom_ = nullptr; // the pieces' end
    char* top_ = nullptr;     // where the bytes kept start
    char* run_ = nullptr;     // where the open run of them ends
};

} // namespace filter
