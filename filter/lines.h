#pragma once

// The lines of the filter's input, read in place: no line is copied.
//
// CRLF, LF and CR each end a line, and so does the end of a file; a break at
// the very end of a file starts no further line. Lines cuts each file into
// blocks of about BlockBytes that end where a line ends, and counts the lines
// of each with a vectorised count of line breaks. A line is found in its
// block, and the lines of the block last used are kept at hand, so that
// reading them in order, forwards or backwards, costs one more pass over the
// text each way and memory for one block's lines, whatever the input's size.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace filter {

class Lines {
public:
    static constexpr std::size_t BlockBytes = std::size_t{64} << 10;

    explicit Lines(std::span<const std::string_view> files);

    [[nodiscard]] std::size_t Count() const { return count_; }
    // Line i, without its break; i < Count(). The view is into the input.
    // (Inline for the common case: the line is in the block at hand.)
    [[nodiscard]] std::string_view operator()(std::size_t i) const {
        if (i - cachedFirst_ < cached_.size()) {
            return cached_[i - cachedFirst_];
        }
        return Find(i);
    }

private:
    struct Block {
        std::string_view text; // whole lines
        bool hasCR;
        std::size_t firstLine;
        std::size_t count;
    };
    void AddFile(std::string_view file);
    void Decode(std::size_t block) const;
    [[nodiscard]] std::string_view Find(std::size_t i) const;

    std::vector<Block> blocks_;
    std::size_t count_ = 0;
    mutable std::size_t cachedBlock_ = static_cast<std::size_t>(-1);
    mutable std::size_t cachedFirst_ = 0; // the first line of that block
    mutable std::vector<std::string_view> cached_;
};

} // namespace filter
