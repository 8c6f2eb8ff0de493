#pragma once

// Where the filter's result goes: lines gathered into pieces (short lines
// copied into a large buffer, long ones pointed to where they are) and
// handed to a sink many pieces at a time, the way writev takes them.

#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace filter {

// A run of bytes to write.
struct Piece {
    const char* data;
    std::size_t size;
};

// Takes the output. Write returns false, with errno set, when the bytes
// could not all be written.
class Sink {
public:
    virtual ~Sink() = default;
    [[nodiscard]] virtual bool Write(const Piece* pieces, std::size_t count) = 0;

protected:
    Sink() = default;
    Sink(const Sink&) = default;
    Sink& operator=(const Sink&) = default;
};

// Collects the output in memory.
class StringSink final : public Sink {
public:
    [[nodiscard]] bool Write(const Piece* pieces, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) {
            text.append(pieces[i].data, pieces[i].size);
        }
        return true;
    }
    std::string text;
};

// Writes lines, each with a final LF, to a sink. A failed write throws
// Failed, so that the caller stops producing lines nobody will get; Finish
// says whether all went out, and errno why not.
//
// Short lines are copied into a buffer; a long one is not copied but handed
// to the sink from where it is, as a piece of its own (with its LF when an
// LF follows it there, else the LF starts the buffer's next run). The
// buffered bytes since the last such piece make one piece. So a line's
// memory must stay as it is until the next Flush or Finish.
//
// The bounds, checked in debug builds: out_ <= end_; count_ < maxPieces_
// between calls, which leaves room for the open run's piece at any time.
class LineWriter {
public:
    struct Failed {};
    static constexpr std::size_t Capacity = std::size_t{1} << 20;
    static constexpr std::size_t MaxPieces = 1024;
    // From this size on, a line goes out from where it is, not copied.
    static constexpr std::size_t DirectFrom = 128;
    // The room Write's copy of a short line takes: four 16-byte moves,
    // whatever its length (a branch on the length cost more, on lines of
    // mixed lengths, than the stores it saved).
    static constexpr std::size_t ShortCopy = 64;

    explicit LineWriter(Sink& sink) : LineWriter(sink, Capacity, MaxPieces) {}
    // With a buffer of `capacity` bytes (at least DirectFrom) and room for
    // `pieces` pieces (at least 3) between writes.
    LineWriter(Sink& sink, std::size_t capacity, std::size_t pieces);
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Writes line and an LF. The line's memory may be read up to readable:
    // a line of up to ShortCopy bytes with that much readable after its
    // start is copied in fixed moves.
    void Write(std::string_view line, const char* readable) {
        if (!CopyShort(line, readable, out_, end_)) {
            WriteOther(line, readable);
        }
    }
    void Write(std::string_view line) { Write(line, line.data() + line.size()); }

    // For a walk that copies short lines into the buffer itself, with the
    // place it writes to in a register rather than in this object: the free
    // part of the buffer, and Close with where the walk got to (before the
    // walk calls anything else of this writer's).
    struct Window {
        char* out;
        char* end;
    };
    [[nodiscard]] Window Open() const { return {out_, end_}; }
    void Close(char* out) {
        assert(out_ <= out && out <= end_);
        out_ = out;
    }

    // Writes a piece as it is: its memory, as a long line's, must stay as
    // it is until the next Flush or Finish.
    void WritePiece(Piece piece);

    // Makes room for `bytes` more in the buffer, writing out what it holds
    // if need be; false, doing nothing, where the buffer is smaller than
    // that. (Throws Failed as a write does.)
    [[nodiscard]] bool MakeRoom(std::size_t bytes) {
        if (bytes > static_cast<std::size_t>(end_ - buffer_.get())) {
            return false;
        }
        if (static_cast<std::size_t>(end_ - out_) < bytes) {
            Flush();
        }
        return true;
    }

    // Writes out everything gathered. Returns false, with errno set, if any
    // write failed.
    [[nodiscard]] bool Finish();
    // The pieces of the write that failed (empty when none did): a failed
    // write may be about the memory they are in.
    [[nodiscard]] std::span<const Piece> FailedPieces() const { return {pieces_.get(), failed_}; }

    // Copies a short line and its LF to out, which it moves on, where the
    // fixed moves may: false, doing nothing, where they may not.
    static bool CopyShort(std::string_view line, const char* readable, char*& out,
                          const char* end) {
        const std::size_t size = line.size();
        const char* from = line.data();
        if (size > ShortCopy || static_cast<std::size_t>(readable - from) < ShortCopy ||
            static_cast<std::size_t>(end - out) <= ShortCopy) {
            return false;
        }
        std::memcpy(out, from, 16);
        std::memcpy(out + 16, from + 16, 16);
        std::memcpy(out + 32, from + 32, 16);
        std::memcpy(out + 48, from + 48, 16);
        out[size] = '\n';
        out += size + 1;
        return true;
    }

private:
    void WriteOther(std::string_view line, const char* readable);
    // The buffered bytes since the last piece become one.
    void CloseRun();
    void Flush();

    Sink* sink_;
    std::unique_ptr<char[]> buffer_;
    char* run_; // where the buffered bytes not yet in a piece start
    char* out_; // where the next byte goes
    char* end_; // the buffer's end
    std::unique_ptr<Piece[]> pieces_;
    std::size_t maxPieces_;
    std::size_t count_ = 0;
    std::size_t failed_ = 0;
    int error_ = 0;
};

} // namespace filter
