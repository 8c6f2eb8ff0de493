#include "mainwindow/tmemo.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// A block's length counts the line break (or the document's end) after it.
bool IsEmpty(const QTextBlock& block) {
    return block.length() <= 1;
}

// The line as UTF-8. QString::toUtf8() writes '?' for a lone surrogate, which
// would read back as a real question mark; it becomes U+FFFD instead, the
// character that says "something undecodable stood here".
std::string ToUtf8(QString text) {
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
    const QTextDocument* doc = edit_->document();
    // The document always ends in a block. When it is empty, the text either
    // is empty or ends in a line break, and that break starts no line.
    const int blocks = doc->blockCount() - (IsEmpty(doc->lastBlock()) ? 1 : 0);
    return static_cast<std::size_t>(blocks);
}

// Block i, as long as it is a counted line: the empty block after a final
// line break is not one. Count() is left to the error path, it costs a look
// at the last block.
QTextBlock TMemoLines::Line(std::size_t i) const {
    const QTextDocument* doc = edit_->document();
    QTextBlock block;
    if (i < static_cast<std::size_t>(doc->blockCount())) {
        block = doc->findBlockByNumber(static_cast<int>(i));
    }
    if (!block.isValid() || (IsEmpty(block) && !block.next().isValid())) {
        throw elements::LineIndexOutOfRange(i, Count());
    }
    return block;
}

std::string TMemoLines::Strings(std::size_t i) const {
    // The block's own text: unlike toPlainText() it keeps non-breaking spaces
    // and in-line separators (U+2028) as they were typed.
    return ToUtf8(Line(i).text());
}

void TMemoLines::Add(const std::string& s) {
    QTextDocument* doc = edit_->document();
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
    QTextCursor cursor(edit_->document());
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
    edit_->setPlainText(QString::fromStdString(text));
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
}
