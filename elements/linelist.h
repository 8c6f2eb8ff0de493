#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace elements {

// The error every LineList throws for a line index at or past count.
[[nodiscard]] std::out_of_range LineIndexOutOfRange(std::size_t i, std::size_t count);

// An ordered list of text lines, numbered from 0. The element operations see
// both text boxes only through this interface: the window implements it over a
// text box, and StringList keeps the lines in memory.
class LineList {
public:
    virtual ~LineList() = default;

    // The number of lines. A line break at the very end of the text starts no
    // further line, and an empty list has 0 lines.
    [[nodiscard]] virtual std::size_t Count() const = 0;
    // The text of line i without its line break; throws std::out_of_range
    // when i >= Count().
    [[nodiscard]] virtual std::string Strings(std::size_t i) const = 0;
    // Appends s as the new last line; an empty s appends an empty line.
    virtual void Add(const std::string& s) = 0;
    // Removes line i, the later lines move up by one; throws std::out_of_range
    // when i >= Count().
    virtual void Delete(std::size_t i) = 0;
    // Replaces all lines at once: the same outcome as deleting every line and
    // adding these in order, done as one change so that a list backed by a
    // widget redraws once and a list of a million lines is not shifted a
    // million times.
    virtual void Assign(std::vector<std::string> lines) = 0;

protected:
    LineList() = default;
    LineList(const LineList&) = default;
    LineList& operator=(const LineList&) = default;
    LineList(LineList&&) = default;
    LineList& operator=(LineList&&) = default;
};

// A LineList held in memory.
class StringList final : public LineList {
public:
    StringList() = default;
    explicit StringList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    [[nodiscard]] std::size_t Count() const override { return lines_.size(); }
    [[nodiscard]] std::string Strings(std::size_t i) const override;
    void Add(const std::string& s) override { lines_.push_back(s); }
    void Delete(std::size_t i) override;
    void Assign(std::vector<std::string> lines) override { lines_ = std::move(lines); }

    [[nodiscard]] const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

} // namespace elements
