#include "filter/output.h"

#include <cerrno>

namespace filter {

namespace {
const char LineFeed = '\n';
} // namespace

LineWriter::LineWriter(Sink& sink, std::size_t capacity, std::size_t pieces)
    : sink_(&sink), buffer_(std::make_unique_for_overwrite<char[]>(1 + capacity)),
      run_(buffer_.get() + 1), out_(buffer_.get() + 1), end_(buffer_.get() + 1 + capacity),
      pieces_(std::make_unique_for_overwrite<Piece[]>(pieces)), maxPieces_(pieces) {}

void LineWriter::Flush() {
    CloseRun();
    const std::size_t count = count_;
    count_ = 0;
    run_ = out_ = buffer_.get() + 1;
    if (count > 0 && error_ == 0 && !sink_->Write(pieces_.get(), count)) {
        error_ = errno != 0 ? errno : EIO;
    }
    if (error_ != 0) {
        // Nothing more will go out: stop the work that produces it.
        throw Failed{};
    }
}

void LineWriter::CloseRun() {
    if (out_ != run_) {
        pieces_[count_++] = {run_, static_cast<std::size_t>(out_ - run_)};
        run_ = out_;
    }
}

void LineWriter::AddPiece(const char* data, std::size_t size) {
    // Room for the run before it too.
    if (count_ + 2 > maxPieces_) {
        Flush();
    }
    CloseRun();
    pieces_[count_++] = {data, size};
}

void LineWriter::WriteLong(std::string_view line, const char* readable) {
    const std::size_t size = line.size();
    if (size >= DirectFrom) {
        // With the LF after it where there is one (the line ended in LF).
        WriteDirect(line, readable - line.data() > static_cast<std::ptrdiff_t>(size) &&
                              line.data()[size] == '\n');
        return;
    }
    if (static_cast<std::size_t>(end_ - out_) < size + 1) {
        Flush();
    }
    std::memcpy(out_, line.data(), size);
    out_[size] = '\n';
    out_ += size + 1;
}

void LineWriter::WriteDirect(std::string_view line, bool lfAfter) {
    lastDirect_ = line.data();
    AddPiece(line.data(), lfAfter ? line.size() + 1 : line.size());
    if (!lfAfter) {
        AddPiece(&LineFeed, 1);
    }
}

void LineWriter::Append(LineWriter& other) {
    Flush();
    other.CloseRun();
    const std::size_t count = other.count_;
    other.count_ = 0;
    other.run_ = other.out_ = other.buffer_.get() + 1;
    if (other.lastDirect_ != nullptr) {
        lastDirect_ = other.lastDirect_;
        other.lastDirect_ = nullptr;
    }
    if (count > 0 && !sink_->Write(other.pieces_.get(), count)) {
        error_ = errno != 0 ? errno : EIO;
        throw Failed{};
    }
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
