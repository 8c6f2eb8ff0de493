#pragma once

// Where the filter's result goes: lines written through a large buffer to a
// stream, and an output file that is replaced only once the result is
// complete.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace filter {

// Writes lines, each with a final LF, to a stream in large blocks. A failed
// write throws Failed, so that the caller stops producing lines nobody will
// get; Finish says whether all went out, and errno why not.
class LineWriter {
public:
    struct Failed {};

    explicit LineWriter(std::FILE* stream);

    void Write(std::string_view line) {
        if (line.size() < Capacity - used_) {
            Copy(buffer_.get() + used_, line.data(), line.size());
            used_ += line.size();
            buffer_[used_++] = '\n';
        } else {
            WriteThrough(line);
        }
    }
    // Writes out what is buffered and flushes the stream. Returns false, with
    // errno set, if any write failed.
    [[nodiscard]] bool Finish();

private:
    // memcpy, with lines up to 32 bytes (most of them) copied in place by
    // two overlapping moves instead of a call; nothing outside [from, from +
    // size) is read.
    static void Copy(char* to, const char* from, std::size_t size) {
        if (size >= 16) {
            if (size > 32) {
                std::memcpy(to, from, size);
            } else {
                Overlapping<16>(to, from, size);
            }
        } else if (size >= 8) {
            Overlapping<8>(to, from, size);
        } else if (size >= 4) {
            Overlapping<4>(to, from, size);
        } else if (size != 0) {
            to[0] = from[0];
            to[size / 2] = from[size / 2];
            to[size - 1] = from[size - 1];
        }
    }
    // N <= size <= 2N bytes as the first N and the last N.
    template <std::size_t N> static void Overlapping(char* to, const char* from, std::size_t size) {
        char head[N];
        char tail[N];
        std::memcpy(head, from, N);
        std::memcpy(tail, from + size - N, N);
        std::memcpy(to, head, N);
        std::memcpy(to + size - N, tail, N);
    }

    static constexpr std::size_t Capacity = std::size_t{1} << 20;
    // Write when the buffer can't take the line: it goes out first.
    void WriteThrough(std::string_view line);
    void Flush();

    std::FILE* stream_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    int error_ = 0;
};

// A new file beside target, which becomes target on Commit: target is either
// left as it was or replaced whole, never half-written. A file not committed
// is removed when this goes. A target that is a device or a pipe is written
// to directly instead.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // Creates the new file; false, with errno set, if it can't be.
    [[nodiscard]] bool Create(const std::filesystem::path& target);
    [[nodiscard]] std::FILE* Stream() const { return stream_; }
    // Closes the new file and puts it in target's place; false, with errno
    // set, if that fails (the new file is then gone and target as it was).
    [[nodiscard]] bool Commit();

private:
    void Discard();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* stream_ = nullptr;
};

} // namespace filter
