#pragma once

// Where the filter's result goes: lines gathered into pieces (short lines
// copied into a large buffer, long ones pointed to where they are) and
// handed to a sink many pieces at a time, the way writev takes them.

#include <cstddef>
#include <cstring>
#include <memory>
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
class LineWriter {
public:
    struct Failed {};
    static constexpr std::size_t Capacity = std::size_t{1} << 20;
    static constexpr std::size_t MaxPieces = 1024;
    // From this size on, a line goes out from where it is, not copied.
    static constexpr std::size_t DirectFrom = 128;

    explicit LineWriter(Sink& sink) : LineWriter(sink, Capacity, MaxPieces) {}
    // With a buffer of `capacity` bytes and room for `pieces` pieces (at
    // least 4) between writes.
    LineWriter(Sink& sink, std::size_t capacity, std::size_t pieces);
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Writes line and an LF. The line's memory stays as it is until Finish
    // (long lines are written from there), and may be read up to readable:
    // short lines are copied in whole words.
    void Write(std::string_view line, const char* readable) {
        const std::size_t size = line.size();
        const char* from = line.data();
        if (size <= 32 && readable - from >= 32 && static_cast<std::size_t>(end_ - out_) >= 33) {
            std::memcpy(out_, from, 16);
            std::memcpy(out_ + 16, from + 16, 16);
            out_[size] = '\n';
            out_ += size + 1;
            return;
        }
        WriteLong(line, readable);
    }
    void Write(std::string_view line) { Write(line, line.data() + line.size()); }
    // The same for a line that its LF follows in memory: a long one goes out
    // with that LF, which need not be read (a second pass over a large input
    // would wait for memory to learn what it knows).
    void WriteBeforeLF(std::string_view line) {
        if (line.size() >= DirectFrom) {
            WriteDirect(line, true);
        } else {
            Write(line, line.data() + line.size() + 1);
        }
    }

    // For a loop that writes many short lines itself: the free part of the
    // buffer as [out, end), at least `room` bytes long (what is gathered
    // goes out first when needed), and Done with where the loop got to.
    // The byte before out may be written over with an LF: it is the LF of
    // the last line written, or a spare byte before the buffer.
    struct Window {
        char* out;
        char* end;
    };
    [[nodiscard]] Window Open(std::size_t room) {
        if (static_cast<std::size_t>(end_ - out_) < room) {
            Flush();
        }
        return {out_, end_};
    }
    void Done(char* out) { out_ = out; }

    // Writes out everything gathered. Returns false, with errno set, if any
    // write failed.
    [[nodiscard]] bool Finish();
    // Writes out everything gathered here, then everything `other` gathered,
    // now, through this writer's sink; other is left empty. (Lines gathered
    // apart, by another thread, go out in turn so; the memory other's pieces
    // are in may be used again as soon as this returns.) Throws Failed as a
    // write does.
    void Append(LineWriter& other);
    // Where the last line written from where it is came from (a failed write
    // may be about its memory).
    [[nodiscard]] const char* LastDirect() const { return lastDirect_; }

private:
    void WriteLong(std::string_view line, const char* readable);
    void WriteDirect(std::string_view line, bool lfAfter);
    // The buffered bytes since the last piece become one.
    void CloseRun();
    void AddPiece(const char* data, std::size_t size);
    void Flush();

    Sink* sink_;
    std::unique_ptr<char[]> buffer_; // the spare byte, then Capacity bytes
    char* run_;                      // where the buffered bytes not yet in a piece start
    char* out_;                      // where the next byte goes
    char* end_;                      // the buffer's end
    std::unique_ptr<Piece[]> pieces_;
    std::size_t maxPieces_;
    std::size_t count_ = 0;
    const char* lastDirect_ = nullptr;
    int error_ = 0;
};

} // namespace filter
