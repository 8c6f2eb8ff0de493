#pragma once

// A multi-line text box whose lines the element operations can read and write.
//
// A TMemo is a QPlainTextEdit set up as the program's text boxes are: word wrap
// on, no scroll bars, a single-line frame, Enter starting a new line and Tab
// moving the focus. Lines() is the box seen as a LineList. A line is what the
// user typed between two line breaks (a text block); word wrap only changes
// how it is shown, never how many lines there are.

#include "elements/linelist.h"

#include <QPlainTextEdit>
#include <QTextBlock>

class TMemoLines final : public elements::LineList {
public:
    explicit TMemoLines(QPlainTextEdit& edit) : edit_(&edit) {}

    [[nodiscard]] std::size_t Count() const override;
    [[nodiscard]] std::string Strings(std::size_t i) const override;
    void Add(const std::string& s) override;
    void Delete(std::size_t i) override;
    // Sets the whole text in one edit: one layout and one repaint.
    void Assign(std::vector<std::string> lines) override;

private:
    [[nodiscard]] QTextBlock Line(std::size_t i) const;

    QPlainTextEdit* edit_;
};

class TMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TMemo(QWidget* parent = nullptr);

    [[nodiscard]] elements::LineList& Lines() { return lines_; }

private:
    TMemoLines lines_;
};
