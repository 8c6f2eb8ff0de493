#pragma once

// A text box's lines as the element operations read and write them: a line
// is what the user typed between two line breaks (a text block of the box's
// document); word wrap only changes how it is shown.

#include "elements/linelist.h"

#include <QString>
#include <QTextBlock>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class TMemo;

class TMemoLines final : public elements::LineList {
public:
    explicit TMemoLines(TMemo& memo) : memo_(&memo) {}

    [[nodiscard]] std::size_t Count() const override;
    [[nodiscard]] std::string Strings(std::size_t i) const override;
    void Add(const std::string& s) override;
    void Delete(std::size_t i) override;
    // Replaces the whole text at once: one document built aside, one undo
    // step.
    void Assign(std::vector<std::string> lines) override;

    // The box's text changed: what was read from it may be stale.
    void Forget();

private:
    [[nodiscard]] QTextBlock Line(std::size_t i) const;

    TMemo* memo_;
    // Reading the lines in order (the load reads each once) takes them from
    // one copy of the whole text, cut at the block breaks, instead of asking
    // each block for its text.
    struct Snapshot {
        std::size_t count = 0; // Count() when it was taken
        QString text;
        std::vector<qsizetype> starts; // line i is [starts[i], starts[i + 1] - 1)
    };
    mutable std::unique_ptr<Snapshot> snapshot_;
    // The block last looked up, for the lines read one by one.
    struct Cached {
        std::size_t index = 0;
        QTextBlock block;
    };
    mutable Cached cached_;
};
