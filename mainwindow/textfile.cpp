#include "mainwindow/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <array>
#include <cerrno>

namespace textfile {

namespace {

// The upper half of Windows-1251, 0x80 to 0xFF (0x98, unassigned there, as
// the C1 control of the same number, as web browsers read it).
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

const QString Unchanged = QStringLiteral(" Данные не изменены.");

bool PermissionDenied(int error) {
    return error == EACCES || error == EPERM;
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
        paths << url.toLocalFile();
    }
    return paths;
}

QString Quoted(const QString& path) {
    return QStringLiteral("«%1»").arg(QDir::toNativeSeparators(path));
}

Bytes Read(const QString& path) {
    const QFileInfo info(path);
    const QString name = Quoted(path);
    if (!info.exists()) {
        return {{}, Failure{QStringLiteral("Файл %1 не найден.").arg(name) + Unchanged, {}}};
    }
    if (info.isDir()) {
        return {{},
                Failure{QStringLiteral("%1 — это папка, а не файл.").arg(name) + Unchanged, {}}};
    }
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int error = errno;
        if (PermissionDenied(error)) {
            return {{},
                    Failure{QStringLiteral("Нет прав на чтение файла %1.").arg(name) + Unchanged,
                            file.errorString()}};
        }
        return {{},
                Failure{QStringLiteral("Не удалось открыть файл %1.").arg(name) + Unchanged,
                        file.errorString()}};
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return {{},
                Failure{QStringLiteral("Не удалось прочитать файл %1.").arg(name) + Unchanged,
                        file.errorString()}};
    }
    return {std::move(data), std::nullopt};
}

std::optional<QString> DecodeUtf8(const QByteArray& data) {
    // The decoder leaves out a byte-order mark at the start.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

QString DecodeWindows1251(const QByteArray& data) {
    QString text(data.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : data) {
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
        all += text;
        const bool last = i + 1 == texts.size();
        if (!last && !text.isEmpty() && !text.endsWith(u'\n') && !text.endsWith(u'\r') &&
            !text.endsWith(QChar::ParagraphSeparator)) {
            all += u'\n';
        }
    }
    return all;
}

QByteArray LinesAsUtf8(const elements::LineList& lines) {
    QByteArray data;
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        const std::string line = lines.Strings(i);
        data.append(line.data(), static_cast<qsizetype>(line.size()));
        data += '\n';
    }
    return data;
}

std::optional<Failure> Write(const QString& path, const QByteArray& data) {
    const QFileInfo info(path);
    const QString name = Quoted(path);
    const QString notSaved = QStringLiteral(" Результат не сохранён.");
    if (info.isDir()) {
        return Failure{QStringLiteral("%1 — это папка.").arg(name) + notSaved, {}};
    }
    if (!info.dir().exists()) {
        return Failure{QStringLiteral("Не удалось сохранить %1: папка %2 не найдена.")
                               .arg(name, Quoted(info.path())) +
                           notSaved,
                       {}};
    }
    const QString kept = info.exists() ? QStringLiteral(" Файл остался прежним.") : QString();
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int error = errno;
        if (PermissionDenied(error)) {
            return Failure{QStringLiteral("Нет прав на запись в %1.").arg(name) + notSaved + kept,
                           file.errorString()};
        }
        return Failure{QStringLiteral("Не удалось создать файл %1.").arg(name) + notSaved + kept,
                       file.errorString()};
    }
    errno = 0;
    if (file.write(data) == data.size() && file.commit()) {
        return std::nullopt;
    }
    // Not committed, the new file goes with `file`; the old one stays.
    const int error = errno;
    const QString details = file.errorString();
    if (file.error() == QFileDevice::ResourceError || error == ENOSPC) {
        return Failure{QStringLiteral("Не удалось сохранить %1: на диске нет места.").arg(name) +
                           notSaved + kept,
                       details};
    }
    return Failure{QStringLiteral("Не удалось записать файл %1.").arg(name) + notSaved + kept,
                   details};
}

} // namespace textfile
