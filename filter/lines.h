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
#include <cstdint>
#include <memory>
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
        const std::size_t k = i - cachedFirst_;
        if (k < cachedCount_) {
            if (cachedPlain_) {
                const std::uint32_t start = starts_[k];
                return {cachedText_ + start, starts_[k + 1] - 1 - start};
            }
            return views_[k];
        }
        return Find(i);
    }

private:
    struct Block {
        std::string_view text; // whole lines
        // Only LF breaks, and short enough for 32-bit offsets: the lines are
        // kept as where each starts.
        bool plain;
        std::size_t firstLine;
        std::size_t count;
    };
    void AddFile(std::string_view file);
    void Decode(std::size_t block) const;
    void DecodePlain(const Block& b) const;
    void DecodeGeneral(const Block& b) const;
    [[nodiscard]] std::string_view Find(std::size_t i) const;

    std::vector<Block> blocks_;
    std::size_t count_ = 0;

    // The block at hand.
    mutable std::size_t cachedBlock_ = static_cast<std::size_t>(-1);
    mutable std::size_t cachedFirst_ = 0; // its first line
    mutable std::size_t cachedCount_ = 0;
    mutable const char* cachedText_ = nullptr;
    mutable bool cachedPlain_ = false;
    // A plain block's lines: line k is [starts_[k], starts_[k + 1] - 1). The
    // end of a block without a final LF counts as one at its size.
    std::unique_ptr<std::uint32_t[]> starts_;
    // Any other block's lines.
    std::unique_ptr<std::string_view[]> views_;
};

} // namespace filter
