#include "mainwindow/tmemo.h"

#include "elements/linebreak.h"

#include "mainwindow/busycursor.h"
#include "mainwindow/memory.h"
#include "mainwindow/progress.h"
#include "mainwindow/textfile.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <new>
#include <optional>

namespace {

// Qt's documents also end a block at the marks of a frame.
bool IsFrameMark(char16_t c) {
    return c == 0xFDD0 || c == 0xFDD1;
}

// Characters that end a line in a box: Qt's documents make a new block of
// each (and of CRLF, as one).
bool IsBreak(QChar c) {
    return elements::MayEndBreak(c.unicode()) || IsFrameMark(c.unicode());
}

// The lines text makes in a box.
std::size_t LinesIn(QStringView text) {
    const char16_t* const begin = text.utf16();
    const char16_t* const end = begin + text.size();
    std::size_t breaks = 0;
    for (const char16_t* p = begin; p < end;) {
        const std::size_t length = elements::BreakAt(p, end);
        if (length != 0 || IsFrameMark(*p)) {
            ++breaks;
        }
        p += length != 0 ? length : 1;
    }
    return breaks + 1;
}

// The characters text takes in a document, where CRLF is one break.
qsizetype DocumentLength(QStringView text) {
    qsizetype length = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'\r' && text[i + 1] == u'\n') {
            --length;
        }
    }
    return length;
}

// Whether doc holds exactly text, line for line.
bool SameText(const QTextDocument* doc, const QString& text) {
    if (doc->characterCount() != text.size() + 1) {
        return false;
    }
    qsizetype at = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString line = block.text();
        if (QStringView(text).mid(at, line.size()) != line) {
            return false;
        }
        at += line.size();
        if (block.next().isValid()) {
            // A break of one character (CRLF would have made the sizes differ).
            if (at >= text.size() || !IsBreak(text[at]) || text[at] == u'\r') {
                return false;
            }
            ++at;
        }
    }
    return at == text.size();
}

// The end of a piece of text that takes the box's document from `from` on
// (or the text's end): just after a line break, never between CR and LF.
qsizetype PieceEnd(const QString& text, qsizetype from) {
    qsizetype end = std::min(from, text.size());
    while (end < text.size() &&
           (!IsBreak(text[end - 1]) || (text[end - 1] == u'\r' && text[end] == u'\n'))) {
        ++end;
    }
    return end;
}

// Where the cursor was in a document the box showed, for when it comes back.
const char* const CursorProperty = "oddevenCursor";
const char* const AnchorProperty = "oddevenAnchor";

} // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent), lines_(*this) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Wrapping at word boundaries only: Qt's "or anywhere" mode takes time
    // quadratic in the length of an unbroken run, minutes for a 1 MB line.
    setWordWrapMode(QTextOption::WordWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setTabChangesFocus(true);
    // Every document the box shows is ours, a child of the box (so that Qt
    // never deletes one when another takes its place).
    auto* first = new QTextDocument(this);
    first->setDocumentLayout(new QPlainTextDocumentLayout(first));
    setDocument(first);
    Watch(first);
}

TMemo::~TMemo() = default;

void TMemo::Watch(QTextDocument* doc) {
    connect(doc, &QTextDocument::contentsChange, this, [this, doc] {
        if (doc == document()) {
            Forget();
            if (!walking_) {
                Edited();
            }
        }
    });
}

void TMemo::Forget() {
    lines_.Forget();
    copied_ = {};
}

void TMemo::Edited() {
    // A new edit: what was undone is gone for good, as in any editor.
    history_.Drop(DocumentHistory::Side::Forward);
}

std::size_t TMemo::HistoryBytes() const {
    return history_.Bytes();
}

QTextDocument* TMemo::BuildDocument(const QString& text) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc.get()));
    doc->setDefaultFont(document()->defaultFont());
    doc->setDefaultTextOption(document()->defaultTextOption());
    doc->setDocumentMargin(document()->documentMargin());
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc.get());
    if (text.size() <= BuildPiece) {
        cursor.insertText(text);
    } else {
        // Piece by piece, each cut after a line break: the progress shows,
        // and the memory is looked at again before each piece, as another
        // program or a lowered limit may have taken it since the check.
        Progress progress(this, usermessage::FillingBox());
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype end = PieceEnd(text, at + BuildPiece);
            const QString piece = text.mid(at, end - at);
            if (!memory::Available(
                    memory::ForBoxText(static_cast<std::size_t>(piece.size()), LinesIn(piece)))) {
                throw std::bad_alloc();
            }
            cursor.insertText(piece);
            at = end;
            progress.Step(at, text.size());
        }
    }
    doc->setUndoRedoEnabled(true);
    Watch(doc.get());
    return doc.release();
}

void TMemo::Show(QTextDocument* doc, DocumentHistory::Side keep) {
    QTextDocument* old = document();
    const QTextCursor cursor = textCursor();
    old->setProperty(CursorProperty, cursor.position());
    old->setProperty(AnchorProperty, cursor.anchor());
    history_.Reserve();
    walking_ = true;
    doc->setParent(this);
    setDocument(doc);
    walking_ = false;
    history_.Keep(keep, old);
    Forget();
    QTextCursor restored(doc);
    const int end = doc->characterCount() - 1;
    restored.setPosition(std::clamp(doc->property(AnchorProperty).toInt(), 0, end));
    restored.setPosition(std::clamp(doc->property(CursorProperty).toInt(), 0, end),
                         QTextCursor::KeepAnchor);
    setTextCursor(restored);
    ensureCursorVisible();
    emit textChanged();
}

void TMemo::ReplaceText(const QString& text) {
    if (SameText(document(), text)) {
        return;
    }
    ShowAside(text, 0);
}

bool TMemo::CanUndo() const {
    return document()->isUndoAvailable() || history_.Steps(DocumentHistory::Side::Back) != 0;
}

bool TMemo::CanRedo() const {
    return document()->isRedoAvailable() || history_.Steps(DocumentHistory::Side::Forward) != 0;
}

void TMemo::Undo() {
    if (document()->isUndoAvailable()) {
        walking_ = true;
        undo();
        walking_ = false;
        Forget();
    } else if (QTextDocument* previous = history_.Take(DocumentHistory::Side::Back)) {
        Show(previous, DocumentHistory::Side::Forward);
    }
}

void TMemo::Redo() {
    if (document()->isRedoAvailable()) {
        walking_ = true;
        redo();
        walking_ = false;
        Forget();
    } else if (QTextDocument* next = history_.Take(DocumentHistory::Side::Forward)) {
        Show(next, DocumentHistory::Side::Back);
    }
}

bool TMemo::IsLarge(qsizetype inserted) const {
    const QTextCursor cursor = textCursor();
    const qsizetype selected = cursor.selectionEnd() - cursor.selectionStart();
    if (inserted >= LargeChars || selected >= LargeChars) {
        return true;
    }
    const QTextDocument* doc = document();
    const int blocks = doc->findBlock(cursor.selectionEnd()).blockNumber() -
                       doc->findBlock(cursor.selectionStart()).blockNumber();
    return blocks >= LargeLines;
}

void TMemo::ShowAside(const QString& text, int position) {
    const std::size_t chars = static_cast<std::size_t>(text.size());
    const std::size_t lines = LinesIn(text);
    const std::size_t bytes = memory::ForDocument(chars, lines);
    const std::size_t need = memory::ForBoxText(chars, lines);
    if (!memory::Available(need)) {
        // Short: the history makes room first, so that the old documents
        // are gone before the new one is built. (Otherwise it is trimmed
        // only once the new one is there: work cancelled keeps it whole.)
        history_.Trim(DocumentHistory::BytesOf(document()), bytes);
        if (!memory::Available(need)) {
            throw std::bad_alloc();
        }
    }
    // Built aside: if that fails, or is cancelled, the box is as it was.
    QTextDocument* fresh = BuildDocument(text);
    history_.Trim(DocumentHistory::BytesOf(document()), bytes);
    fresh->setProperty(CursorProperty, position);
    fresh->setProperty(AnchorProperty, position);
    history_.Drop(DocumentHistory::Side::Forward);
    Show(fresh, DocumentHistory::Side::Back);
}

void TMemo::RoomForEdit(int from, int to, const QString& inserted) const {
    const QTextDocument* doc = document();
    const auto whole = static_cast<std::size_t>(doc->characterCount());
    const auto removedLines = static_cast<std::size_t>(doc->findBlock(to).blockNumber() -
                                                       doc->findBlock(from).blockNumber());
    const std::size_t chars =
        whole - static_cast<std::size_t>(to - from) + static_cast<std::size_t>(inserted.size());
    const std::size_t lines =
        static_cast<std::size_t>(doc->blockCount()) - removedLines + LinesIn(inserted) - 1;
    if (!memory::Available(memory::ForBoxEdit(whole, chars, lines))) {
        throw std::bad_alloc();
    }
}

void TMemo::EditAside(int from, int to, const QString& inserted, int position,
                      const std::function<QString(QStringView whole)>& edit) {
    const BusyCursor busy(true);
    try {
        RoomForEdit(from, to, inserted);
        ShowAside(edit(document()->toRawText()), position);
    } catch (const std::bad_alloc&) {
        Refuse(usermessage::PasteOutOfMemory());
    } catch (const Progress::Cancelled&) {
        // The box as it was.
    }
}

void TMemo::ReplaceLarge(int from, int to, const QString& text) {
    // The cursor after what was put in: where it was typed or pasted.
    EditAside(from, to, text, from + static_cast<int>(DocumentLength(text)),
              [from, to, &text](QStringView whole) {
                  QString replaced;
                  replaced.reserve(whole.size() - (to - from) + text.size());
                  replaced.append(whole.left(from));
                  replaced.append(text);
                  replaced.append(whole.mid(to));
                  return replaced;
              });
}

void TMemo::Refuse(const UserMessage& message) {
    if (!dropping_) {
        emit Refused(message);
        return;
    }
    // Said once the drop is over: a message box inside the drop would run
    // while the drag's source still waits for its answer.
    refusedDrop_ = true;
    RefuseLater(message);
}

void TMemo::RefuseLater(const UserMessage& message) {
    QMetaObject::invokeMethod(
        this, [this, message] { emit Refused(message); }, Qt::QueuedConnection);
}

void TMemo::ReplaceSelection(const QString& text) {
    QTextCursor cursor = textCursor();
    if (IsLarge(text.size())) {
        ReplaceLarge(cursor.selectionStart(), cursor.selectionEnd(), text);
        return;
    }
    const std::size_t chars = static_cast<std::size_t>(text.size());
    if (!memory::Available(memory::ForBoxText(chars, LinesIn(text)))) {
        Refuse(usermessage::PasteOutOfMemory());
        return;
    }
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData* TMemo::createMimeDataFromSelection() const {
    // Plain text only: what a plain text box holds. Qt's own would render
    // the selection as HTML and as an office document too, at many times
    // the cost and memory.
    auto data = std::make_unique<QMimeData>();
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    // Most of the box is taken from the document's whole text, copied out in
    // one pass (a tenth of the time of collecting the selection piece by
    // piece); a smaller part piece by piece, as it costs no more than itself.
    const bool whole = end - start >= document()->characterCount() / 2;
    const auto chars = static_cast<std::size_t>(whole ? document()->characterCount() : end - start);
    if (!memory::Available(memory::ForClipboardText(chars))) {
        copyRefused_ = copying_;
        dragRefused_ = movingMouse_;
        return data.release(); // nothing to offer
    }
    // The same selection asked for again (as the X11 selection and a copy
    // do, one after the other) shares the text made the first time.
    if (copied_.start != start || copied_.end != end || copied_.text.isNull()) {
        QString text;
        if (whole) {
            text = document()->toRawText();
            text.truncate(end);
            text.remove(0, start);
        } else {
            text = cursor.selectedText();
        }
        text.replace(QChar::ParagraphSeparator, u'\n');
        copied_ = {start, end, std::move(text)};
    }
    data->setText(copied_.text);
    return data.release();
}

void TMemo::Copy() {
    if (!textCursor().hasSelection()) {
        return;
    }
    const QTextCursor cursor = textCursor();
    const BusyCursor busy(cursor.selectionEnd() - cursor.selectionStart() >= LargeChars);
    copying_ = true;
    copyRefused_ = false;
    std::unique_ptr<QMimeData> data;
    try {
        data.reset(createMimeDataFromSelection());
    } catch (const std::bad_alloc&) {
        copyRefused_ = true;
    }
    copying_ = false;
    if (copyRefused_) {
        emit Refused(usermessage::CopyOutOfMemory());
        return;
    }
    QGuiApplication::clipboard()->setMimeData(data.release());
}

void TMemo::Cut() {
    if (!textCursor().hasSelection() || isReadOnly()) {
        return;
    }
    if (IsLarge(0)) {
        // The box's part first: a cut that could copy but not take the
        // text out would leave the text in both places.
        try {
            RoomForEdit(textCursor().selectionStart(), textCursor().selectionEnd(), {});
        } catch (const std::bad_alloc&) {
            Refuse(usermessage::CutOutOfMemory());
            return;
        }
    }
    Copy();
    if (copyRefused_) {
        return;
    }
    ReplaceSelection({});
}

void TMemo::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QString text;
    try {
        // Asked for once: from another program, every text() is a transfer.
        text = source->text();
    } catch (const std::bad_alloc&) {
        Refuse(usermessage::PasteOutOfMemory());
        return;
    }
    const BusyCursor busy(IsLarge(text.size()));
    ReplaceSelection(text);
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Undo) {
        Undo();
        event->accept();
        return;
    }
    if (event == QKeySequence::Redo ||
        (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier)) {
        Redo();
        event->accept();
        return;
    }
    if (event == QKeySequence::Copy) {
        Copy();
        event->accept();
        return;
    }
    if (event == QKeySequence::Cut) {
        Cut();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // The keyboard's way to a context menu, besides the Menu key.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, cursorRect().center(),
                               viewport()->mapToGlobal(cursorRect().center()));
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!isReadOnly() && textCursor().hasSelection() && IsLarge(1)) {
        // Deleting or typing over a large selection: built aside, one step.
        const bool erase = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
        const QString typed = enter ? QStringLiteral("\n") : event->text();
        const bool printable = !typed.isEmpty() && (enter || typed.front().isPrint());
        if (erase || printable) {
            ReplaceSelection(erase ? QString() : typed);
            event->accept();
            return;
        }
    }
    // Shift+Enter would put an in-line separator (U+2028) into the line: shown
    // as a break, read as none. A break the user types always ends an entry.
    if (enter && (event->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                        event->text(), event->isAutoRepeat(), event->count());
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::mouseMoveEvent(QMouseEvent* event) {
    movingMouse_ = true;
    dragRefused_ = false;
    QPlainTextEdit::mouseMoveEvent(event);
    movingMouse_ = false;
    if (dragRefused_) {
        // Nothing was dragged; said once the mouse event is over.
        dragRefused_ = false;
        RefuseLater(usermessage::DragOutOfMemory());
    }
}

std::unique_ptr<QMenu> TMemo::CreateContextMenu(const QPoint& /*pos*/) {
    // The box's own menu, every entry going through its own history and
    // clipboard; in the words of Qt's text boxes (its translation, or our
    // own table where it isn't installed), each with its keys.
    auto menu = std::make_unique<QMenu>(this);
    const auto add = [this, &menu](const char* name, const char* text, bool enabled,
                                   std::optional<QKeySequence::StandardKey> key, auto slot) {
        QString caption = QCoreApplication::translate("QWidgetTextControl", text);
        if (key) {
            caption += u'\t' + QKeySequence(*key).toString(QKeySequence::NativeText);
        }
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    const bool editable = !isReadOnly();
    const bool selection = textCursor().hasSelection();
    add("edit-undo", "&Undo", editable && CanUndo(), QKeySequence::Undo, [this] { Undo(); });
    add("edit-redo", "&Redo", editable && CanRedo(), QKeySequence::Redo, [this] { Redo(); });
    menu->addSeparator();
    add("edit-cut", "Cu&t", editable && selection, QKeySequence::Cut, [this] { Cut(); });
    add("edit-copy", "&Copy", selection, QKeySequence::Copy, [this] { Copy(); });
    add("edit-paste", "&Paste", editable && canPaste(), QKeySequence::Paste, [this] { paste(); });
    add("edit-delete", "Delete", editable && selection, std::nullopt,
        [this] { ReplaceSelection({}); });
    menu->addSeparator();
    add("select-all", "Select All", !document()->isEmpty(), QKeySequence::SelectAll,
        [this] { selectAll(); });
    if (!contextActions_.isEmpty()) {
        menu->addSeparator();
        menu->addActions(contextActions_);
    }
    return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent* event) {
    CreateContextMenu(event->pos())->exec(event->globalPos());
}

QStringList TMemo::TakeFileDrag(QDropEvent* event) {
    QStringList files = textfile::LocalFiles(event->mimeData());
    if (!files.isEmpty()) {
        event->acceptProposedAction();
    }
    return files;
}

void TMemo::dragEnterEvent(QDragEnterEvent* event) {
    if (textfile::HoldsAFolder(event->mimeData())) {
        event->ignore();
    } else if (TakeFileDrag(event).isEmpty()) {
        QPlainTextEdit::dragEnterEvent(event);
    }
}

void TMemo::dragMoveEvent(QDragMoveEvent* event) {
    if (textfile::HoldsAFolder(event->mimeData())) {
        event->ignore();
    } else if (TakeFileDrag(event).isEmpty()) {
        QPlainTextEdit::dragMoveEvent(event);
    }
}

void TMemo::dropEvent(QDropEvent* event) {
    const QStringList files = TakeFileDrag(event);
    if (!files.isEmpty()) {
        emit FilesDropped(files);
        return;
    }
    const bool within = event->source() == viewport() && event->dropAction() == Qt::MoveAction &&
                        !isReadOnly() && textCursor().hasSelection();
    if (within) {
        MoveSelection(cursorForPosition(event->position().toPoint()).position());
    } else {
        dropping_ = true;
        refusedDrop_ = false;
        QPlainTextEdit::dropEvent(event);
        dropping_ = false;
    }
    if (refusedDrop_) {
        // The text did not come in: a move's source keeps it.
        refusedDrop_ = false;
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    } else if (within) {
        event->acceptProposedAction();
    }
}

void TMemo::MoveSelection(int to) {
    const QTextCursor selection = textCursor();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    if (to >= start && to <= end) {
        return; // onto itself
    }
    const int length = end - start;
    // Where the text goes once it is out of its place.
    const int at = to > end ? to - length : to;
    dropping_ = true;
    refusedDrop_ = false;
    if (IsLarge(0)) {
        // The whole text with the selection moved, built aside, one step.
        EditAside(0, 0, {}, at + length, [start, end, at, length](QStringView whole) {
            QString moved;
            moved.reserve(whole.size());
            moved.append(whole.left(start));
            moved.append(whole.mid(end));
            moved.insert(at, whole.mid(start, length));
            return moved;
        });
    } else {
        const QString text = selection.selectedText();
        if (!memory::Available(
                memory::ForBoxText(static_cast<std::size_t>(text.size()), LinesIn(text)))) {
            Refuse(usermessage::PasteOutOfMemory());
        } else {
            // One undo step, as Qt makes of a move.
            QTextCursor cursor(document());
            cursor.beginEditBlock();
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            cursor.setPosition(at);
            cursor.insertText(text);
            cursor.endEditBlock();
            setTextCursor(cursor);
        }
    }
    dropping_ = false;
}
