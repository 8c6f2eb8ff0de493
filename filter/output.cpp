#include "filter/output.h"

#include <cassert>
#include <cerrno>

namespace filter {

LineWriter::LineWriter(Sink& sink, std::size_t capacity, std::size_t pieces)
    : sink_(&sink), buffer_(std::make_unique_for_overwrite<char[]>(capacity)), run_(buffer_.get()),
      out_(buffer_.get()), end_(buffer_.get() + capacity),
      pieces_(std::make_unique_for_overwrite<Piece[]>(pieces)), maxPieces_(pieces) {
    assert(capacity >= DirectFrom && pieces >= 3);
}

void LineWriter::CloseRun() {
    if (out_ != run_) {
        assert(count_ < maxPieces_);
        pieces_[count_++] = {run_, static_cast<std::size_t>(out_ - run_)};
        run_ = out_;
    }
}

void LineWriter::Flush() {
    if (error_ != 0) {
        throw Failed{}; // (the failed write's pieces kept as they are)
    }
    CloseRun();
    const std::size_t count = count_;
    count_ = 0;
    run_ = out_ = buffer_.get();
    if (count > 0 && !sink_->Write(pieces_.get(), count)) {
        error_ = errno != 0 ? errno : EIO;
        failed_ = count;
        // Nothing more will go out: stop the work that produces it.
        throw Failed{};
    }
}

void LineWriter::WriteOther(std::string_view line, const char* readable) {
    const std::size_t size = line.size();
    if (size < DirectFrom) {
        if (static_cast<std::size_t>(end_ - out_) < size + 1) {
            Flush();
        }
        std::memcpy(out_, line.data(), size);
        out_[size] = '\n';
        out_ += size + 1;
        return;
    }
    if (out_ == end_) {
        Flush(); // (room for the LF that may follow)
    }
    const bool lfAfter =
        static_cast<std::size_t>(readable - line.data()) > size && line.data()[size] == '\n';
    WritePiece({line.data(), lfAfter ? size + 1 : size});
    if (!lfAfter) {
        *out_++ = '\n';
    }
    assert(out_ <= end_);
}

void LineWriter::WritePiece(Piece piece) {
    // The open run's piece, this one, and the one left free between calls.
    if (maxPieces_ - count_ < 3) {
        Flush();
    }
    CloseRun();
    pieces_[count_++] = piece;
    assert(count_ < maxPieces_);
}

bool LineWriter::Finish() {
    try {
        Flush();
    } catch (const Failed&) {
        // error_ says why.
    }
    errno = error_;
    return error_ == 0;
}

} // namespace filter
