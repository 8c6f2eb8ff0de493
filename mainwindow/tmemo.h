#pragma once

// A multi-line text box whose lines the element operations can read and write.
//
// A TMemo is a QPlainTextEdit set up as the program's text boxes are: word wrap
// on, no scroll bars, a single-line frame, Enter starting a new line and Tab
// moving the focus. Lines() is the box seen as a LineList. A line is what the
// user typed between two line breaks (a text block); word wrap only changes
// how it is shown, never how many lines there are.
//
// Whatever the program writes into a box goes through ReplaceText, one step
// of the box's own undo history, so the user can always take it back.

#include "elements/linelist.h"

#include <QList>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <memory>

class QAction;
class QMenu;
class TMemo;

class TMemoLines final : public elements::LineList {
public:
    explicit TMemoLines(TMemo& memo) : memo_(&memo) {}

    [[nodiscard]] std::size_t Count() const override;
    [[nodiscard]] std::string Strings(std::size_t i) const override;
    void Add(const std::string& s) override;
    void Delete(std::size_t i) override;
    // Replaces the whole text in one edit: one layout, one repaint and one
    // undo step.
    void Assign(std::vector<std::string> lines) override;

    // The box's text changed: a remembered block may be gone.
    void Forget() { cached_ = {}; }

private:
    [[nodiscard]] QTextBlock Line(std::size_t i) const;

    TMemo* memo_;
    // The block last looked up, so that reading the lines in order steps
    // from one block to the next instead of searching for each by number.
    struct Cached {
        std::size_t index = 0;
        QTextBlock block;
    };
    mutable Cached cached_;
};

class TMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TMemo(QWidget* parent = nullptr);

    [[nodiscard]] elements::LineList& Lines() { return lines_; }

    // Replaces the box's whole text as one undo step: Undo brings back what
    // the box held, with the typing history before it. Throws std::bad_alloc,
    // with the box untouched, if the memory for the new text can't be had;
    // TUserError, saying so, if Qt still runs out part way and the box had to
    // be emptied to keep it working.
    void ReplaceText(const QString& text);

    // Actions of the program's own, shown below the box's standard context
    // menu entries.
    void AddContextAction(QAction* action) { contextActions_.append(action); }
    // The context menu for a click at pos: Qt's standard entries, then ours.
    [[nodiscard]] std::unique_ptr<QMenu> CreateContextMenu(const QPoint& pos);

signals:
    // Local files were dropped on the box (text dropped is inserted as usual).
    void FilesDropped(const QStringList& paths);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A paste (or a drop of text) that would not fit in the memory left is
    // refused, with a message, before Qt starts inserting it.
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // After Qt ran out of memory inside the box's document: a new, empty one,
    // so that the box works again.
    void ResetDocument();
    // Keeps the line list's remembered block in step with the document.
    void WatchDocument();
    // The files of a drag of local files, which is accepted here (for
    // FilesDropped); none for anything else, which the box handles as usual.
    QStringList TakeFileDrag(QDropEvent* event);
    // ResetDocument, and what the user is to be told about it.
    QString ResetAfterFailure() noexcept;

    TMemoLines lines_;
    QList<QAction*> contextActions_;
};
