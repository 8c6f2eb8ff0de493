#pragma once

// A multi-line text box whose lines the element operations can read and write.
//
// A TMemo is a QPlainTextEdit set up as the program's text boxes are: word wrap
// on, no scroll bars, a single-line frame, Enter starting a new line and Tab
// moving the focus. Lines() is the box seen as a LineList (tmemolines.h). A
// line is what the user typed between two line breaks (a text block); word
// wrap only changes how it is shown, never how many lines there are.
//
// Large changes never risk the user's text. Whatever the program writes into
// the box (ReplaceText), and every large edit of the user's (a large paste,
// deleting or typing over a large selection, a drag of much text), is built
// aside in a document of its own, piece by piece with its progress shown
// (progress.h) and the memory looked at before each piece; it takes the box's
// place only once it is complete, and the document it replaces is kept as the
// step before it (documenthistory.h). Undo (Ctrl+Z, the context menu) first
// walks back through the current document's own history (the typing in it)
// and then to the document before it, with its own history intact; Redo
// walks forward again.
//
// Copy and cut put plain text only on the clipboard (no rich-text renderings
// of a plain box), checked for memory first; a paste is inserted in one pass.
// A drop takes text out of its source only once it has it; a refusal is said
// once the drop is over.

#include "mainwindow/documenthistory.h"
#include "mainwindow/tmemolines.h"
#include "mainwindow/usermessage.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QTextDocument;

class TMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    // The least the history of replaced documents may hold.
    static constexpr std::size_t HistoryBudgetFloor = DocumentHistory::DefaultFloor;
    // From this many characters, or lines, on, an edit is large: built aside,
    // with the busy cursor.
    static constexpr qsizetype LargeChars = 256 * 1024;
    static constexpr int LargeLines = 10'000;
    // A document is built from a large text in pieces of about this many
    // characters (a few thousand lines; as fast as one piece), between
    // which the progress shows.
    static constexpr qsizetype BuildPiece = 256 * 1024;

    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    [[nodiscard]] elements::LineList& Lines() { return lines_; }

    // Replaces the box's whole text as one undo step: Undo brings back what
    // the box held, with the typing history before it. Exactly the text the
    // box already holds changes nothing (no step, no memory). Throws
    // std::bad_alloc, with the box untouched, if the memory for the new text
    // can't be had, and Progress::Cancelled, the same, if the user stops it.
    void ReplaceText(const QString& text);

    // The box's own Undo and Redo (see above), what the keys and the context
    // menu do.
    void Undo();
    void Redo();
    [[nodiscard]] bool CanUndo() const;
    [[nodiscard]] bool CanRedo() const;
    // The documents kept as steps before the current one, and after it.
    [[nodiscard]] std::size_t StepsBack() const {
        return history_.Steps(DocumentHistory::Side::Back);
    }
    [[nodiscard]] std::size_t StepsForward() const {
        return history_.Steps(DocumentHistory::Side::Forward);
    }
    // What the kept documents take, as memory::ForDocument estimates it.
    [[nodiscard]] std::size_t HistoryBytes() const;
    // The history's floor (HistoryBudgetFloor unless set): the tests lower it
    // to reach the budget with texts of a few MiB.
    void SetHistoryFloor(std::size_t bytes) { history_.SetFloor(bytes); }

    // The selection to the clipboard as plain text (and, for Cut, out of the
    // box); refused with a message, the clipboard as it was, when the memory
    // for it can't be had.
    void Copy();
    void Cut();

    // Actions of the program's own, shown below the box's standard context
    // menu entries.
    void AddContextAction(QAction* action) { contextActions_.append(action); }
    // The context menu for a click at pos: the box's own entries (undo,
    // redo, cut, copy, paste, delete, select all), then the program's.
    [[nodiscard]] std::unique_ptr<QMenu> CreateContextMenu(const QPoint& pos);

signals:
    // Local files were dropped on the box (text dropped is inserted as usual).
    void FilesDropped(const QStringList& paths);
    // An edit of the user's was refused (short of memory); message says so.
    void Refused(const UserMessage& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A new document holding text, with the box's font and layout, not yet
    // shown; throws std::bad_alloc if it can't be had, Progress::Cancelled
    // if the user stops it (nothing else changes).
    [[nodiscard]] QTextDocument* BuildDocument(const QString& text);
    // Makes doc the box's document; the current one goes to the history's
    // `keep` side. The cursor goes to where it was in doc (start, for a new
    // one).
    void Show(QTextDocument* doc, DocumentHistory::Side keep);
    // Shows text, in a document built aside, as one step, the cursor at
    // position; throws std::bad_alloc, the box as it was, if the memory
    // can't be had.
    void ShowAside(const QString& text, int position);
    // Throws std::bad_alloc where a large edit that replaces [from, to) by
    // inserted can't have its memory.
    void RoomForEdit(int from, int to, const QString& inserted) const;
    // Shows edit(the whole text) aside as one step, with the cursor at
    // position, once the memory for an edit replacing [from, to) by inserted
    // is there; refused with a message, or cancelled, the box as it was.
    void EditAside(int from, int to, const QString& inserted, int position,
                   const std::function<QString(QStringView whole)>& edit);
    // Replaces [from, to) of the text by text, built aside as one step; the
    // cursor ends after the inserted text. Refused, with a message, if the
    // memory can't be had.
    void ReplaceLarge(int from, int to, const QString& text);
    // Moves the selection to position `to` (a drag within the box), aside
    // when large; refused, with a message, if the memory can't be had.
    void MoveSelection(int to);
    // Tells the user an edit was refused: at once, or once a drop is over.
    void Refuse(const UserMessage& message);
    // Tells it once the event being handled is over.
    void RefuseLater(const UserMessage& message);
    // Replaces the selection by text, aside when large, in place otherwise.
    void ReplaceSelection(const QString& text);
    // Whether replacing the selection by `inserted` is a large edit.
    [[nodiscard]] bool IsLarge(qsizetype inserted) const;
    // The current document was edited (not walked through its history).
    void Edited();
    // The text changed, or another document is shown: what was read from it
    // may be stale.
    void Forget();
    void Watch(QTextDocument* doc);
    // The files of a drag of local files, which is accepted here (for
    // FilesDropped); none for anything else, which the box handles as usual.
    QStringList TakeFileDrag(QDropEvent* event);

    TMemoLines lines_;
    QList<QAction*> contextActions_;
    DocumentHistory history_;
    // Set while the box changes documents or walks a document's own history,
    // which is not an edit.
    bool walking_ = false;
    // Set while a drop is handled, and when an edit in it was refused.
    bool dropping_ = false;
    bool refusedDrop_ = false;
    // Set while Copy or Cut asks for the selection's data: a refusal is then
    // said, and the clipboard left alone.
    mutable bool copying_ = false;
    mutable bool copyRefused_ = false;
    // Set while the mouse moves (where a drag starts), and when the drag's
    // text could not be had.
    bool movingMouse_ = false;
    mutable bool dragRefused_ = false;
    // The selection last made into clipboard text, until the text changes.
    struct Copied {
        int start = 0;
        int end = 0;
        QString text;
    };
    mutable Copied copied_;
};
