#include "mainwindow/tmemo.h"

#include "mainwindow/memory.h"
#include "mainwindow/tapplication.h"
#include "mainwindow/textfile.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdint>
#include <memory>
#include <new>

namespace {

// A block's length counts the line break (or the document's end) after it.
bool IsEmpty(const QTextBlock& block) {
    return block.length() <= 1;
}

// The line as UTF-8. QString::toUtf8() writes '?' for a lone surrogate, which
// would read back as a real question mark; it becomes U+FFFD instead, the
// character that says "something undecodable stood here".
std::string ToUtf8(QString text) {
    if (QStringView(text).isValidUtf16()) {
        return text.toStdString();
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate()) {
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else {
            text[i] = QChar::ReplacementCharacter;
        }
    }
    return text.toStdString();
}

} // namespace

std::size_t TMemoLines::Count() const {
    const QTextDocument* doc = memo_->document();
    // The document always ends in a block. When it is empty, the text either
    // is empty or ends in a line break, and that break starts no line.
    const int blocks = doc->blockCount() - (IsEmpty(doc->lastBlock()) ? 1 : 0);
    return static_cast<std::size_t>(blocks);
}

// Block i, as long as it is a counted line: the empty block after a final
// line break is not one. Count() is left to the error path, it costs a look
// at the last block.
QTextBlock TMemoLines::Line(std::size_t i) const {
    const QTextDocument* doc = memo_->document();
    QTextBlock block;
    if (cached_.block.isValid() && cached_.index == i) {
        block = cached_.block;
    } else if (cached_.block.isValid() && cached_.index + 1 == i) {
        block = cached_.block.next();
    } else if (i < static_cast<std::size_t>(doc->blockCount())) {
        block = doc->findBlockByNumber(static_cast<int>(i));
    }
    if (!block.isValid() || (IsEmpty(block) && !block.next().isValid())) {
        throw elements::LineIndexOutOfRange(i, Count());
    }
    cached_ = {i, block};
    return block;
}

std::string TMemoLines::Strings(std::size_t i) const {
    // The block's own text: unlike toPlainText() it keeps non-breaking spaces
    // and in-line separators (U+2028) as they were typed.
    return ToUtf8(Line(i).text());
}

void TMemoLines::Add(const std::string& s) {
    QTextDocument* doc = memo_->document();
    QString text = QString::fromStdString(s);
    // Every added line ends in a break, so an added empty line still counts.
    // A last line typed without a break gets one first.
    if (!IsEmpty(doc->lastBlock())) {
        text.prepend(u'\n');
    }
    text.append(u'\n');
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

void TMemoLines::Delete(std::size_t i) {
    const QTextBlock block = Line(i);
    QTextCursor cursor(memo_->document());
    if (const QTextBlock next = block.next(); next.isValid()) {
        // The line and the break after it.
        cursor.setPosition(block.position());
        cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
    } else if (const QTextBlock previous = block.previous(); previous.isValid()) {
        // The last line has no break after it: take the one before it.
        cursor.setPosition(previous.position() + previous.length() - 1);
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
}

void TMemoLines::Assign(std::vector<std::string> lines) {
    // Joined as UTF-8 first so that the text is converted in one go.
    std::size_t size = 1;
    for (const std::string& line : lines) {
        size += line.size() + 1;
    }
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text.push_back('\n');
        }
        text.append(lines[i]);
    }
    // An empty last line needs a break after it to count as a line.
    if (!lines.empty() && lines.back().empty()) {
        text.push_back('\n');
    }
    memo_->ReplaceText(QString::fromStdString(text));
}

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
    WatchDocument();
}

namespace {

// The lines text makes in a box: every break there is one more.
std::size_t LinesIn(const QString& text) {
    std::size_t breaks = 0;
    for (const QChar c : text) {
        breaks += c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator ? 1 : 0;
    }
    return breaks + 1;
}

// copies: how many times Qt builds the text's blocks on the way in.
bool RoomFor(const QString& text, std::size_t copies = 1) {
    const std::size_t once =
        memory::ForBoxText(static_cast<std::size_t>(text.size()), LinesIn(text));
    return memory::Available(once > SIZE_MAX / copies ? SIZE_MAX : once * copies);
}

const QString BoxEmptied =
    QStringLiteral("Не хватило памяти, чтобы заменить текст в поле, и поле пришлось очистить. "
                   "Остальные данные не изменены.");

} // namespace

void TMemo::WatchDocument() {
    connect(document(), &QTextDocument::contentsChange, this, [this] { lines_.Forget(); });
}

void TMemo::ReplaceText(const QString& text) {
    if (!RoomFor(text)) {
        throw std::bad_alloc();
    }
    try {
        // Select all and type over it, in one edit block: unlike
        // setPlainText, which empties the undo history, this is one more step
        // of it.
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
        cursor.endEditBlock();
        // Where the box's own setPlainText would leave it: at the start.
        moveCursor(QTextCursor::Start);
    } catch (const std::bad_alloc&) {
        throw TUserError(ResetAfterFailure());
    }
}

void TMemo::insertFromMimeData(const QMimeData* source) {
    try {
        if (!source->hasText()) {
            QPlainTextEdit::insertFromMimeData(source);
            return;
        }
        // Asked for once: from another program, every text() is a transfer.
        const QString text = source->text();
        // Qt pastes by making a document of the text first, then copying
        // that into the box's: the text's blocks are built twice.
        if (!RoomFor(text, 2)) {
            TApplication::ShowError(
                {QStringLiteral("Не хватает памяти, чтобы вставить этот текст. Поле не изменено."),
                 {}});
            return;
        }
        // A plain text box takes only the text, so the text alone, already
        // here, is what Qt is given to insert.
        QMimeData plain;
        plain.setText(text);
        QPlainTextEdit::insertFromMimeData(&plain);
    } catch (const std::bad_alloc&) {
        TApplication::ShowError({ResetAfterFailure(), {}});
    }
}

QString TMemo::ResetAfterFailure() noexcept {
    try {
        ResetDocument();
        return BoxEmptied;
    } catch (...) {
        return QStringLiteral("Не хватило памяти, чтобы заменить текст в поле; поле может "
                              "работать неверно. Сохраните результат и перезапустите программу.");
    }
}

void TMemo::ResetDocument() {
    // The reserve makes room for the new document; the old one, which holds
    // much more, goes right after.
    memory::ReleaseReserve();
    const QPointer<QTextDocument> old = document();
    auto* fresh = new QTextDocument(this);
    fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh));
    fresh->setDefaultFont(old->defaultFont());
    setDocument(fresh);
    // Unless the box already deleted it, as it does with a document it made.
    delete old.data();
    lines_.Forget();
    WatchDocument();
    memory::HoldReserve();
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    // Shift+Enter would put an in-line separator (U+2028) into the line: shown
    // as a break, read as none. A break the user types always ends an entry.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                        event->text(), event->isAutoRepeat(), event->count());
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

std::unique_ptr<QMenu> TMemo::CreateContextMenu(const QPoint& pos) {
    std::unique_ptr<QMenu> menu(createStandardContextMenu(pos));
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
    if (TakeFileDrag(event).isEmpty()) {
        QPlainTextEdit::dragEnterEvent(event);
    }
}

void TMemo::dragMoveEvent(QDragMoveEvent* event) {
    if (TakeFileDrag(event).isEmpty()) {
        QPlainTextEdit::dragMoveEvent(event);
    }
}

void TMemo::dropEvent(QDropEvent* event) {
    const QStringList files = TakeFileDrag(event);
    if (files.isEmpty()) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    emit FilesDropped(files);
}
