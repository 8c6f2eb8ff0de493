#include "mainwindow/textfile.h"

#include "mainwindow/memory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMimeData>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace textfile {

namespace {

// The upper half of Windows-1251, 0x80 to 0xFF. 0x98 is unassigned there; it
// is read as the C1 control of the same number, as web browsers (and the
// WHATWG encoding standard) read it, so that no byte is lost or refused.
constexpr std::array<char16_t, 128> Windows1251High{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// How much of a file's start is looked at to tell text from binary.
constexpr qsizetype SniffBytes = 64 * 1024;

bool PermissionDenied(int error) {
    return error == EACCES || error == EPERM;
}

// The system's code for the error just met: errno, or on Windows (where Qt
// keeps only the error's text) the thread's last error, read right after the
// call that failed.
int LastSystemError() {
#ifdef Q_OS_WIN
    return static_cast<int>(::GetLastError());
#else
    return errno;
#endif
}

// Why a call failed, in the user's words: from its code, or from the text
// the system gave for it where that code has no words of ours.
#ifdef Q_OS_UNIX
QString Reason(int error) {
    return usermessage::SystemReason(error, QString::fromLocal8Bit(std::strerror(error)));
}
#endif
QString Reason(int code, const QFileDevice& file) {
    return usermessage::SystemReason(code, file.errorString());
}

// What no text holds: U+0000 (a NUL byte in UTF-8 or Windows-1251), and the
// characters Qt's documents use to mark frames, which would end the line
// there.
bool HasNonText(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() == 0 || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1) {
            return true;
        }
    }
    return false;
}

// The text of data in encoding, or nothing where data is not in it.
std::optional<QString> DecodeAs(QStringConverter::Encoding encoding, const QByteArray& data) {
    // The decoder leaves out the byte-order mark at the start.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// Text, unless it holds what a box can't.
textfile::Decoded AsText(QString text, Encoding encoding) {
    if (HasNonText(text)) {
        return {textfile::Decoded::Kind::NotText, {}, encoding};
    }
    return {textfile::Decoded::Kind::Text, std::move(text), encoding};
}

// The byte each character of Windows-1251 is written as; 0 for a character
// it lacks (U+0000 is never in a box's text).
const std::array<unsigned char, 0x10000>& Windows1251Bytes() {
    static const auto bytes = [] {
        std::array<unsigned char, 0x10000> table{};
        for (unsigned byte = 1; byte < 0x80; ++byte) {
            table[byte] = static_cast<unsigned char>(byte);
        }
        for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
            table[Windows1251High[byte - 0x80]] = static_cast<unsigned char>(byte);
        }
        return table;
    }();
    return bytes;
}

// text appended to out in Windows-1251; false where a character has no byte.
bool AppendWindows1251(QByteArray& out, QStringView text) {
    const auto& bytes = Windows1251Bytes();
    for (const QChar c : text) {
        const unsigned char byte = bytes[c.unicode()];
        if (byte == 0) {
            return false;
        }
        out += static_cast<char>(byte);
    }
    return true;
}

#ifdef Q_OS_UNIX
// Opens a regular file for reading and tells its size; never blocks on
// anything else, which is refused before it is opened.
struct Opened {
    int fd = -1;
    qsizetype size = 0;
    std::optional<UserMessage> failure;
};

Opened OpenRegular(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) {
        const int error = errno;
        if (error == ELOOP) {
            return {-1, 0, usermessage::LinkLoop(path)};
        }
        if (PermissionDenied(error)) {
            return {-1, 0, usermessage::NoReadPermission(path)};
        }
        if (error == ENOENT || error == ENOTDIR) {
            return {-1, 0, usermessage::FileNotFound(path)};
        }
        return {-1, 0, usermessage::CannotOpen(path, Reason(error))};
    }
    if (S_ISDIR(status.st_mode)) {
        return {-1, 0, usermessage::FileIsAFolder(path)};
    }
    if (!S_ISREG(status.st_mode)) {
        return {-1, 0, usermessage::NotARegularFile(path)};
    }
    // Non-blocking, in case the name was switched to a pipe meanwhile.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (PermissionDenied(error)) {
            return {-1, 0, usermessage::NoReadPermission(path)};
        }
        if (error == ELOOP) {
            return {-1, 0, usermessage::LinkLoop(path)};
        }
        return {-1, 0, usermessage::CannotOpen(path, Reason(error))};
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return {-1, 0, usermessage::NotARegularFile(path)};
    }
    return {fd, static_cast<qsizetype>(status.st_size), std::nullopt};
}

// Up to size bytes of fd: what the file holds now, if it shrank.
Bytes ReadOpened(const QString& path, int fd, qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data.data() + got, static_cast<std::size_t>(size - got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return {{}, usermessage::CannotRead(path, Reason(errno))};
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    data.truncate(got);
    return {std::move(data), std::nullopt};
}
#endif

// Why a file of `size` bytes is not read, if it isn't: too large for the
// window, or its text can't have the memory now.
std::optional<UserMessage> RefusedSize(const QString& path, qsizetype size) {
    if (size > MaxFileBytes) {
        return usermessage::FileTooLarge(path);
    }
    if (!memory::Available(memory::ForFileText(static_cast<std::size_t>(size)))) {
        return usermessage::FileOutOfMemory({path});
    }
    return std::nullopt;
}

} // namespace

QStringList LocalFiles(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) {
        return {};
    }
    QStringList paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) {
            return {};
        }
        QString path = url.toLocalFile();
        if (QFileInfo(path).isDir()) {
            return {};
        }
        paths << std::move(path);
    }
    return paths;
}

bool HoldsAFolder(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) {
        return false;
    }
    bool folder = false;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) {
            return false;
        }
        folder = folder || QFileInfo(url.toLocalFile()).isDir();
    }
    return folder;
}

Bytes Read(const QString& path) {
    try {
#ifdef Q_OS_UNIX
        const Opened opened = OpenRegular(path);
        if (opened.failure) {
            return {{}, opened.failure};
        }
        if (auto refused = RefusedSize(path, opened.size)) {
            ::close(opened.fd);
            return {{}, std::move(refused)};
        }
        Bytes bytes;
        try {
            bytes = ReadOpened(path, opened.fd, opened.size);
        } catch (...) {
            ::close(opened.fd);
            throw;
        }
        ::close(opened.fd);
        return bytes;
#else
        const QFileInfo info(path);
        if (!info.exists()) {
            return {{}, usermessage::FileNotFound(path)};
        }
        if (info.isDir()) {
            return {{}, usermessage::FileIsAFolder(path)};
        }
        if (!info.isFile()) {
            return {{}, usermessage::NotARegularFile(path)};
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            const int error = LastSystemError();
            if (file.error() == QFileDevice::PermissionsError) {
                return {{}, usermessage::NoReadPermission(path)};
            }
            return {{}, usermessage::CannotOpen(path, Reason(error, file))};
        }
        const qsizetype size = file.size();
        if (auto refused = RefusedSize(path, size)) {
            return {{}, std::move(refused)};
        }
        QByteArray data = file.read(size);
        if (file.error() != QFileDevice::NoError) {
            return {{}, usermessage::CannotRead(path, Reason(LastSystemError(), file))};
        }
        return {std::move(data), std::nullopt};
#endif
    } catch (const std::bad_alloc&) {
        return {{}, usermessage::FileOutOfMemory({path})};
    }
}

Decoded Decode(const QByteArray& data) {
    // A byte-order mark says what the text is; UTF-32's starts as UTF-16's.
    const auto startsWith = [&data](const char* mark, qsizetype size) {
        return data.startsWith(QByteArrayView(mark, size));
    };
    struct Marked {
        QStringConverter::Encoding qt;
        Encoding encoding;
        qsizetype unit;
    };
    std::optional<Marked> marked;
    if (startsWith("\xFF\xFE\x00\x00", 4)) {
        marked = {QStringConverter::Utf32LE, Encoding::Utf32LE, 4};
    } else if (startsWith("\x00\x00\xFE\xFF", 4)) {
        marked = {QStringConverter::Utf32BE, Encoding::Utf32BE, 4};
    } else if (startsWith("\xFF\xFE", 2)) {
        marked = {QStringConverter::Utf16LE, Encoding::Utf16LE, 2};
    } else if (startsWith("\xFE\xFF", 2)) {
        marked = {QStringConverter::Utf16BE, Encoding::Utf16BE, 2};
    }
    if (marked) {
        // Whole code units only: a file cut short is not text.
        if (data.size() % marked->unit != 0) {
            return {Decoded::Kind::NotText, {}};
        }
        std::optional<QString> text = DecodeAs(marked->qt, data);
        return text ? AsText(std::move(*text), marked->encoding)
                    : Decoded{Decoded::Kind::NotText, {}};
    }
    // A NUL byte anywhere is no text (a scan at memory speed); the start is
    // enough for Qt to tell a picture or an archive.
    const QByteArray head = data.left(SniffBytes);
    if (!head.isEmpty() && (data.contains('\0') || !QMimeDatabase().mimeTypeForData(head).inherits(
                                                       QStringLiteral("text/plain")))) {
        return {Decoded::Kind::NotText, {}};
    }
    if (std::optional<QString> text = DecodeAs(QStringConverter::Utf8, data)) {
        return AsText(std::move(*text),
                      startsWith("\xEF\xBB\xBF", 3) ? Encoding::Utf8WithMark : Encoding::Utf8);
    }
    return {Decoded::Kind::NeedsWindows1251, {}};
}

QString DecodeWindows1251(const QByteArray& data) {
    // A UTF-8 byte-order mark is no text, whatever follows it.
    const QByteArrayView bytes =
        data.startsWith("\xEF\xBB\xBF") ? QByteArrayView(data).sliced(3) : QByteArrayView(data);
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = byte < 0x80 ? QChar(byte) : QChar(Windows1251High[byte - 0x80]);
    }
    return text;
}

QString Joined(const QStringList& texts) {
    if (texts.size() == 1) {
        return texts.front(); // shared, not copied
    }
    qsizetype size = 0;
    for (const QString& text : texts) {
        size += text.size() + 1;
    }
    QString all;
    all.reserve(size);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString& text = texts[i];
        const bool last = i + 1 == texts.size();
        // (A file that ends in a CR gets an LF too: with it the CR makes one
        // break, and the next file's first LF is a break of its own.)
        all += text;
        if (!last && !text.isEmpty() && !text.endsWith(u'\n') &&
            !text.endsWith(QChar::ParagraphSeparator)) {
            all += u'\n';
        }
    }
    return all;
}

QByteArray SavedLineEnd() {
#ifdef Q_OS_WIN
    return QByteArrayLiteral("\r\n");
#else
    return QByteArrayLiteral("\n");
#endif
}

Encoding TypedTextEncoding() {
#ifdef Q_OS_WIN
    return Encoding::Utf8WithMark;
#else
    return Encoding::Utf8;
#endif
}

QByteArray LinesAsUtf8(const elements::LineList& lines, const QByteArray& lineEnd) {
    QByteArray data;
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        const std::string line = lines.Strings(i);
        data.append(line.data(), static_cast<qsizetype>(line.size()));
        data += lineEnd;
    }
    return data;
}

std::optional<QByteArray> Encoded(const elements::LineList& lines, Encoding encoding,
                                  const QByteArray& lineEnd) {
    if (encoding == Encoding::Utf8) {
        return LinesAsUtf8(lines, lineEnd);
    }
    if (encoding == Encoding::Utf8WithMark) {
        return "\xEF\xBB\xBF" + LinesAsUtf8(lines, lineEnd);
    }
    // Line by line through the box's own UTF-16 (no more than one line's
    // copy at a time beside the file's bytes).
    const QString end = QString::fromUtf8(lineEnd);
    QByteArray data;
    if (encoding == Encoding::Windows1251) {
        for (std::size_t i = 0; i < lines.Count(); ++i) {
            if (!AppendWindows1251(data, QString::fromStdString(lines.Strings(i))) ||
                !AppendWindows1251(data, end)) {
                return std::nullopt;
            }
        }
        return data;
    }
    struct Unicode {
        QStringConverter::Encoding qt;
        QByteArrayView mark;
    };
    const Unicode unicode = [encoding]() -> Unicode {
        switch (encoding) {
        case Encoding::Utf16LE:
            return {QStringConverter::Utf16LE, QByteArrayView("\xFF\xFE", 2)};
        case Encoding::Utf16BE:
            return {QStringConverter::Utf16BE, QByteArrayView("\xFE\xFF", 2)};
        case Encoding::Utf32LE:
            return {QStringConverter::Utf32LE, QByteArrayView("\xFF\xFE\0\0", 4)};
        default:
            return {QStringConverter::Utf32BE, QByteArrayView("\0\0\xFE\xFF", 4)};
        }
    }();
    data += unicode.mark;
    QStringEncoder encoder(unicode.qt, QStringEncoder::Flag::Stateless);
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        data += encoder.encode(QString::fromStdString(lines.Strings(i)) + end);
    }
    return data;
}

namespace {

// The new file takes the replaced one's owner and group where the system
// lets us (root saving another user's file); otherwise it is ours, as any
// file we write.
void KeepOwner([[maybe_unused]] QSaveFile& file, [[maybe_unused]] const QString& path) {
#ifdef Q_OS_UNIX
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
        (status.st_uid != ::geteuid() || status.st_gid != ::getegid())) {
        [[maybe_unused]] const int kept = ::fchown(file.handle(), status.st_uid, status.st_gid);
    }
#endif
}

// Whether the system's error code says that the disk is full.
bool DiskFull(int code) {
#ifdef Q_OS_WIN
    return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
#else
    return code == ENOSPC || code == EDQUOT;
#endif
}

} // namespace

Bytes ReadStream(QIODevice& in, const QString& name) {
    // In blocks: a stream's size is not known before its end.
    constexpr qsizetype Block = 1 << 20;
    QByteArray data;
    while (true) {
        const qsizetype had = data.size();
        if (had > MaxFileBytes) {
            return {{}, usermessage::FileTooLarge(name)};
        }
        data.resize(had + Block);
        const qint64 got = in.read(data.data() + had, Block);
        if (got < 0) {
            return {{}, usermessage::CannotRead(name, in.errorString())};
        }
        data.resize(had + got);
        if (got == 0) {
            break; // its end (a file's read waits for data)
        }
    }
    data.squeeze();
    return {std::move(data), std::nullopt};
}

std::optional<UserMessage> Write(const QString& path, const QByteArray& data) {
    const QFileInfo info(path);
    if (info.isDir()) {
        return usermessage::SaveTargetIsAFolder(path);
    }
    if (!info.dir().exists()) {
        return usermessage::SaveFolderMissing(path, info.path());
    }
    const bool existed = info.exists();
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int error = LastSystemError();
        if (PermissionDenied(errno) || file.error() == QFileDevice::PermissionsError) {
            return usermessage::NoWritePermission(path, existed);
        }
        if (DiskFull(error)) {
            return usermessage::DiskFull(path, existed);
        }
        return usermessage::CannotCreate(path, existed, Reason(error, file));
    }
    KeepOwner(file, path);
    errno = 0;
    // (Flushed before the commit, so that a write that fails is the last
    // thing the system did when its error is read.)
    const bool written = file.write(data) == data.size() && file.flush();
    int error = written ? 0 : LastSystemError();
    if (written) {
        if (file.commit()) {
            return std::nullopt;
        }
        error = LastSystemError();
    }
    // Not committed, the new file goes with `file`; the old one stays.
    if (DiskFull(error) || file.error() == QFileDevice::ResourceError) {
        return usermessage::DiskFull(path, existed);
    }
    return usermessage::CannotWrite(path, existed, Reason(error, file));
}

} // namespace textfile
