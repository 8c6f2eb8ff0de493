#pragma once

// Files in and out of the window: a file's text for a box, and a box's lines
// for a file. What goes wrong comes back as the message for the user: a
// Russian sentence that names the file, with the system's own wording as the
// detail.
//
// Only regular files are read (a pipe, a device or a socket is refused before
// it is opened, so that nothing blocks or runs without end), and each is read
// to the size it had when it was opened. A file is text when it is UTF-8,
// UTF-16 or UTF-32 with a byte-order mark, or, if the user agrees, Windows-1251;
// anything with NUL bytes or what the MIME database calls binary is not.

#include "elements/linelist.h"
#include "mainwindow/usermessage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;
class QMimeData;

namespace textfile {

// The largest file the window opens: a box's text is counted in int.
inline constexpr qsizetype MaxFileBytes = qsizetype{1} << 30;

// The whole content of the file at path, or why it can't be had.
struct Bytes {
    QByteArray data;
    std::optional<UserMessage> failure;
};
[[nodiscard]] Bytes Read(const QString& path);

// The name that stands for standard input among the files to open.
inline const QString StandardInputName = QStringLiteral("-");
// All of in (standard input: read to its end before the window opens, so
// that the window never waits on it), up to MaxFileBytes; name is how the
// messages call it.
[[nodiscard]] Bytes ReadStream(QIODevice& in, const QString& name);

// How a file's text is written as bytes: each encoding the window reads, so
// that a list is saved the way it came in.
enum class Encoding {
    Utf8,
    Utf8WithMark, // the byte-order mark EF BB BF first
    Utf16LE,      // these with their byte-order marks
    Utf16BE,
    Utf32LE,
    Utf32BE,
    Windows1251,
};
// What text typed or pasted is saved as: UTF-8, with its byte-order mark on
// Windows, where Notepad and Excel read a file without one in the ANSI code
// page; without it elsewhere, as the system's own tools write it.
[[nodiscard]] Encoding TypedTextEncoding();

// What a file's bytes are as text.
struct Decoded {
    enum class Kind {
        Text,             // text holds it
        NotText,          // binary: refused
        NeedsWindows1251, // not UTF-8; DecodeWindows1251 if the user agrees
    };
    Kind kind;
    QString text;
    Encoding encoding = Encoding::Utf8; // of Text
};
[[nodiscard]] Decoded Decode(const QByteArray& data);
// The text of data read as Windows-1251 (every byte is a character there),
// a UTF-8 byte-order mark at its start left out.
[[nodiscard]] QString DecodeWindows1251(const QByteArray& data);

// The texts of several files as one list: each file's end ends its last line.
[[nodiscard]] QString Joined(const QStringList& texts);

// How each saved line ends: CRLF on Windows, as its programs expect; LF
// elsewhere.
[[nodiscard]] QByteArray SavedLineEnd();
// The lines of a box as UTF-8, each ending in lineEnd.
[[nodiscard]] QByteArray LinesAsUtf8(const elements::LineList& lines,
                                     const QByteArray& lineEnd = SavedLineEnd());
// The lines of a box as a file in encoding, each ending in lineEnd (in that
// encoding too), its byte-order mark first where it has one; none where a
// character of theirs has no place in the encoding (Windows-1251's 255).
[[nodiscard]] std::optional<QByteArray> Encoded(const elements::LineList& lines, Encoding encoding,
                                                const QByteArray& lineEnd = SavedLineEnd());
// Writes data to path as a whole: either the file holds data afterwards, or
// it is as it was (and no partial file is left). A file replaced keeps its
// permissions and, where the system lets us, its owner. Nothing on success.
[[nodiscard]] std::optional<UserMessage> Write(const QString& path, const QByteArray& data);

// The files dragged in mime, when it holds local files only (as file managers
// send them) and none of them is a folder; otherwise none.
[[nodiscard]] QStringList LocalFiles(const QMimeData* mime);
// Whether mime is a drag of local files and folders with a folder among
// them: refused outright (not taken as text either).
[[nodiscard]] bool HoldsAFolder(const QMimeData* mime);

} // namespace textfile
