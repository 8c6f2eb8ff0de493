#pragma once

// The documents a text box showed before its current one, and those undone
// after it: the steps of its undo history that are whole documents (a text
// the program wrote, a large edit built aside), each with its own history of
// typing inside it. The history owns the documents it keeps. Kept documents
// have a memory budget: as much as the box's current document takes, or the
// floor, whichever is more; the oldest go first.

#include <QTextDocument>

#include <cstddef>
#include <vector>

class DocumentHistory {
public:
    // The least the budget is (64 MiB unless set).
    static constexpr std::size_t DefaultFloor = std::size_t{64} << 20;
    enum class Side { Back, Forward };

    DocumentHistory() = default;
    ~DocumentHistory();
    DocumentHistory(const DocumentHistory&) = delete;
    DocumentHistory& operator=(const DocumentHistory&) = delete;

    void SetFloor(std::size_t bytes) { floor_ = bytes; }
    [[nodiscard]] std::size_t Steps(Side side) const { return Docs(side).size(); }
    // The newest document on that side, taken out: the caller owns it.
    // None where the side is empty.
    [[nodiscard]] QTextDocument* Take(Side side);
    // Makes room to keep one more document on either side: the one step
    // that can fail (std::bad_alloc), so that Keep, after it, can't.
    void Reserve();
    // Keeps doc as the newest on that side.
    void Keep(Side side, QTextDocument* doc) noexcept;
    // Drops every document on that side.
    void Drop(Side side);
    // Drops the oldest documents back until those left and `adding` bytes
    // fit the budget for a current document of `current` bytes.
    void Trim(std::size_t adding, std::size_t current);
    // What the kept documents take, as memory::ForDocument estimates it.
    [[nodiscard]] std::size_t Bytes() const;
    [[nodiscard]] static std::size_t BytesOf(const QTextDocument* doc);

private:
    [[nodiscard]] std::vector<QTextDocument*>& Docs(Side side) {
        return side == Side::Back ? back_ : forward_;
    }
    [[nodiscard]] const std::vector<QTextDocument*>& Docs(Side side) const {
        return side == Side::Back ? back_ : forward_;
    }

    // The newest last on both sides.
    std::vector<QTextDocument*> back_;
    std::vector<QTextDocument*> forward_;
    std::size_t floor_ = DefaultFloor;
};
