#pragma once

// Files in and out of the window: a file's text for a box, and a box's lines
// for a file. What goes wrong comes back as the message for the user: a
// Russian sentence that names the file, with the system's own wording as the
// detail.

#include "elements/linelist.h"
#include "mainwindow/tapplication.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

namespace textfile {

// Why a file couldn't be read or written, as the user is told it.
using Failure = TApplication::Message;

// The whole content of the file at path, or why it can't be had.
struct Bytes {
    QByteArray data;
    std::optional<Failure> failure;
};
[[nodiscard]] Bytes Read(const QString& path);

// The text of data read as UTF-8, a byte-order mark at its start left out;
// nothing if data is not valid UTF-8.
[[nodiscard]] std::optional<QString> DecodeUtf8(const QByteArray& data);
// The text of data read as Windows-1251 (every byte is a character there).
[[nodiscard]] QString DecodeWindows1251(const QByteArray& data);

// The texts of several files as one list: each file's end ends its last line.
[[nodiscard]] QString Joined(const QStringList& texts);

// The lines of a box as UTF-8, each ending in LF.
[[nodiscard]] QByteArray LinesAsUtf8(const elements::LineList& lines);
// Writes data to path as a whole: either the file holds data afterwards, or
// it is as it was (and no partial file is left). Nothing on success.
[[nodiscard]] std::optional<Failure> Write(const QString& path, const QByteArray& data);

// The files dragged in mime, when it holds local files only (as file managers
// send them); otherwise none.
[[nodiscard]] QStringList LocalFiles(const QMimeData* mime);

// How a file is named in messages.
[[nodiscard]] QString Quoted(const QString& path);

} // namespace textfile
