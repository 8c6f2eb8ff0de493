#include "mainwindow/tmemolines.h"

#include "mainwindow/tmemo.h"
#include "mainwindow/utf8.h"

#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// A block's length counts the line break (or the document's end) after it.
bool IsEmpty(const QTextBlock& block) {
    return block.length() <= 1;
}

// A snapshot of the text is worth taking from this many lines on.
constexpr std::size_t SnapshotLines = 1000;

} // namespace

std::size_t TMemoLines::Count() const {
    const QTextDocument* doc = memo_->document();
    // The document always ends in a block. When it is empty, the text either
    // is empty or ends in a line break, and that break starts no line.
    const int blocks = doc->blockCount() - (IsEmpty(doc->lastBlock()) ? 1 : 0);
    return static_cast<std::size_t>(blocks);
}

void TMemoLines::Forget() {
    cached_ = {};
    snapshot_.reset();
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
    // (The count, from the snapshot while there is one: asking the document
    // for it looks up its last block, a search of its own for each line.)
    const std::size_t count = snapshot_ ? snapshot_->count : Count();
    if (i >= count) {
        throw elements::LineIndexOutOfRange(i, count);
    }
    if (!snapshot_ && i == 0 && count >= SnapshotLines) {
        auto snapshot = std::make_unique<Snapshot>();
        snapshot->count = count;
        snapshot->text = memo_->document()->toRawText();
        snapshot->starts.reserve(count + 1);
        snapshot->starts.push_back(0);
        const QChar* text = snapshot->text.constData();
        for (qsizetype p = 0; p < snapshot->text.size(); ++p) {
            if (text[p] == QChar::ParagraphSeparator) {
                snapshot->starts.push_back(p + 1);
            }
        }
        snapshot->starts.push_back(snapshot->text.size() + 1);
        snapshot_ = std::move(snapshot);
    }
    if (snapshot_) {
        const qsizetype start = snapshot_->starts[i];
        const qsizetype end = snapshot_->starts[i + 1] - 1;
        std::string line =
            utf8::FromUtf16Fast(QStringView(snapshot_->text).mid(start, end - start));
        if (i + 1 == count) {
            snapshot_.reset(); // read through: no need to keep a copy
        }
        return line;
    }
    return utf8::FromUtf16(Line(i).text());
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
    // Decoded straight into one string, with LF between the lines.
    qsizetype size = 1;
    for (const std::string& line : lines) {
        size += static_cast<qsizetype>(line.size()) + 1;
    }
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            *out++ = u'\n';
        }
        out = decoder.appendToBuffer(
            out, QByteArrayView(lines[i].data(), static_cast<qsizetype>(lines[i].size())));
    }
    // An empty last line needs a break after it to count as a line.
    if (!lines.empty() && lines.back().empty()) {
        *out++ = u'\n';
    }
    text.truncate(out - text.constData());
    lines = {};
    memo_->ReplaceText(text);
}
