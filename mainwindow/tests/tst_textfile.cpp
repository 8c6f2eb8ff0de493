// A file's bytes as the window reads them: which are text and in what
// encoding, Windows-1251 byte for byte against the system's own converter,
// what can't be read and what the user is told, and lines saved back.

#include "elements/linelist.h"
#include "formdriver.h"
#include "mainwindow/textfile.h"
#include "mainwindow/usermessage.h"
#include "testing/splitlines.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_DECLARE_METATYPE(textfile::Decoded::Kind)
Q_DECLARE_METATYPE(textfile::Encoding)

using formdriver::WriteFile;

namespace {

// One byte of Windows-1251 as the system converts it: glibc's iconv, or
// Windows' own code page 1251.
QString SystemWindows1251(unsigned char byte) {
#ifdef Q_OS_WIN
    wchar_t out[4];
    const char in = static_cast<char>(byte);
    const int n = MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &in, 1, out, 4);
    return n == 1 ? QString(QChar(out[0])) : QString();
#else
    iconv_t converter = iconv_open("UTF-16LE", "CP1251");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return {};
    }
    char in = static_cast<char>(byte);
    char out[8];
    char* inAt = &in;
    char* outAt = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    const std::size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1) || outLeft != sizeof out - 2) {
        return {};
    }
    return QString(QChar(static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                               static_cast<unsigned char>(out[1]) << 8)));
#endif
}

} // namespace

class TestTextFile : public QObject {
    Q_OBJECT

private slots:
    void decode_data() {
        using K = textfile::Decoded::Kind;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<K>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << K::Text << QString();
        QTest::newRow("UTF-8") << QByteArray("при\nвет") << K::Text << QStringLiteral("при\nвет");
        QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF"
                                                           "a\nb")
                                             << K::Text << "a\nb";
        QTest::newRow("UTF-16LE with its mark") << QByteArray("\xFF\xFE\x3F\x04\x40\x04\n\0a\0", 10)
                                                << K::Text << QStringLiteral("пр\na");
        QTest::newRow("UTF-16BE with its mark") << QByteArray("\xFE\xFF\x04\x3F\x04\x40\0\n\0a", 10)
                                                << K::Text << QStringLiteral("пр\na");
        QTest::newRow("UTF-32LE with its mark")
            << QByteArray("\xFF\xFE\0\0a\0\0\0\n\0\0\0", 12) << K::Text << "a\n";
        QTest::newRow("UTF-16 cut in half")
            << QByteArray("\xFF\xFE\x3F\x04\x40", 5) << K::NotText << QString();
        QTest::newRow("Windows-1251")
            << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2") << K::NeedsWindows1251 << QString();
        QTest::newRow("a NUL byte") << QByteArray("a\nb\0c\n", 6) << K::NotText << QString();
        // (Past the first bytes, which Qt's own sniffing looks at.)
        QTest::newRow("a NUL byte after some text")
            << QByteArray(2000, 'a') + QByteArray("\n\0b\n", 4) << K::NotText << QString();
        // (And past the first 64 KiB, which were once all that was looked at.)
        QTest::newRow("a NUL byte after 70,000 bytes of text")
            << QByteArray(70'000, 'a') + QByteArray("\n\0b\n", 4) << K::NotText << QString();
        QTest::newRow("a NUL byte in the file's last byte")
            << QByteArray(200'000, 'a') + QByteArray("\0", 1) << K::NotText << QString();
        QTest::newRow("a NUL byte after Windows-1251")
            << QByteArray(70'000, '\xCF') + QByteArray("\0", 1) << K::NotText << QString();
        QTest::newRow("U+0000 in UTF-16 with its mark") << QByteArray("\xFF\xFE"
                                                                      "a\0\0\0b\0",
                                                                      8)
                                                        << K::NotText << QString();
        QTest::newRow("a PNG") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) << K::NotText
                               << QString();
        QTest::newRow("a PDF") << QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n") << K::NotText
                               << QString();
        QTest::newRow("Qt's frame marks (noncharacters) in UTF-8") << QByteArray("a\xEF\xB7\x90"
                                                                                 "b")
                                                                   << K::NotText << QString();
        QTest::newRow("U+2029 is a break like LF") << QByteArray("a\xE2\x80\xA9"
                                                                 "b")
                                                   << K::Text << QStringLiteral("a\u2029b");
    }
    // Standard input is read whole, however it arrives.
    void readStream_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a line") << QByteArray("a\n");
        QTest::newRow("several blocks") << QByteArray(3 * 1024 * 1024 + 17, 'x');
    }
    void readStream() {
        QFETCH(QByteArray, bytes);
        QBuffer in(&bytes);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const textfile::Bytes read = textfile::ReadStream(in, QStringLiteral("-"));
        QVERIFY(!read.failure);
        QCOMPARE(read.data, bytes);
    }

    void decode() {
        QFETCH(QByteArray, bytes);
        QFETCH(textfile::Decoded::Kind, kind);
        QFETCH(QString, text);
        const textfile::Decoded decoded = textfile::Decode(bytes);
        QCOMPARE(decoded.kind, kind);
        QCOMPARE(decoded.text, text);
    }

    // All 128 upper bytes, each as the system's converter reads it. 0x98 is
    // unassigned in Windows-1251: the converters refuse it, we read it as
    // the C1 control of the same number (as web browsers do), so that no
    // byte of a file is lost or refused.
    void windows1251AgainstTheSystem() {
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const QString ours =
                textfile::DecodeWindows1251(QByteArray(1, static_cast<char>(byte)));
            if (byte == 0x98) {
                QCOMPARE(ours, QString(QChar(0x98)));
                continue;
            }
            const QString system = SystemWindows1251(static_cast<unsigned char>(byte));
            QVERIFY2(!system.isEmpty(), qPrintable(QString::number(byte, 16)));
            QVERIFY2(ours == system, qPrintable(QString::number(byte, 16)));
        }
        QCOMPARE(textfile::DecodeWindows1251("abc\r\n"), QStringLiteral("abc\r\n"));
    }

    // What can't be read: refused with a message naming the file, at once
    // (nothing that never ends, nothing that blocks).
    void unreadable_data() {
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << "missing" << usermessage::FileNotFound("X").text;
        QTest::newRow("a folder") << "folder" << usermessage::FileIsAFolder("X").text;
#ifndef Q_OS_WIN
        QTest::newRow("a FIFO without a writer")
            << "fifo" << usermessage::NotARegularFile("X").text;
        QTest::newRow("a device without end")
            << "/dev/zero" << usermessage::NotARegularFile("X").text;
        QTest::newRow("a link loop") << "loop" << usermessage::LinkLoop("X").text;
#endif
    }
    void unreadable() {
        QFETCH(QString, make);
        QFETCH(QString, says);
        QTemporaryDir dir;
        QString path = dir.filePath(make);
        if (make == "folder") {
            QVERIFY(QDir(dir.path()).mkdir(make));
        }
#ifndef Q_OS_WIN
        if (make == "fifo") {
            QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        } else if (make == "loop") {
            QVERIFY(QFile::link(dir.filePath("loop2"), path));
            QVERIFY(QFile::link(path, dir.filePath("loop2")));
        } else if (make.startsWith(u'/')) {
            path = make;
        }
#endif
        const textfile::Bytes bytes = textfile::Read(path);
        QVERIFY(bytes.failure);
        QCOMPARE(bytes.failure->text,
                 QString(says).replace(usermessage::Quoted("X"), usermessage::Quoted(path)));
        QVERIFY(bytes.data.isEmpty());
    }

    void readsWhatTheFileHolds() {
        QTemporaryDir dir;
        const QByteArray bytes = QByteArray("line\r\n").repeated(100'000);
        WriteFile(dir.filePath("f"), bytes);
        const textfile::Bytes read = textfile::Read(dir.filePath("f"));
        QVERIFY(!read.failure);
        QCOMPARE(read.data, bytes);
    }

    // Several files joined into one text keep each file's lines: each file's
    // end ends its last line, and a break across two files (a CR at the end
    // of one, an LF at the start of the next) stays two breaks.
    void joinedFilesKeepTheirLines_data() {
        QTest::addColumn<QStringList>("files");
        QTest::newRow("plain") << QStringList{"a", "b"};
        QTest::newRow("first ends in LF") << QStringList{"a\n", "b"};
        QTest::newRow("CR, then LF") << QStringList{"a\r", "\nb"};
        QTest::newRow("two CRs, then text") << QStringList{"a\r\r", "b"};
        QTest::newRow("CRLF, then LF") << QStringList{"a\r\n", "\n"};
        QTest::newRow("U+2029 at the end") << QStringList{"a\u2029", "b"};
        QTest::newRow("an empty file between") << QStringList{"a", "", "b"};
        QTest::newRow("three, CR and LF between each") << QStringList{"a\r", "\nb\r", "\nc"};
    }
    void joinedFilesKeepTheirLines() {
        QFETCH(QStringList, files);
        std::vector<std::string> each;
        for (const QString& file : files) {
            testing_support::SplitLines(file.toStdString(), each);
        }
        std::vector<std::string> joined;
        testing_support::SplitLines(textfile::Joined(files).toStdString(), joined);
        QCOMPARE(joined, each);
    }

    // Saved lines end as the system's text files do; the file as a whole.
    void savedLines() {
        elements::StringList lines({"один", "", "two"});
        QCOMPARE(textfile::LinesAsUtf8(lines, "\n"), QByteArray("один\n\ntwo\n"));
        QCOMPARE(textfile::LinesAsUtf8(lines, "\r\n"), QByteArray("один\r\n\r\ntwo\r\n"));
#ifdef Q_OS_WIN
        QCOMPARE(textfile::SavedLineEnd(), QByteArray("\r\n"));
#else
        QCOMPARE(textfile::SavedLineEnd(), QByteArray("\n"));
#endif
    }

    // Each encoding read is written back byte for byte as it was read: the
    // mark, the characters, the line ends.
    void encodingsRoundTrip_data() {
        using E = textfile::Encoding;
        QTest::addColumn<E>("encoding");
        QTest::addColumn<QByteArray>("bytes"); // of the lines "пр", "😀"
        QTest::newRow("UTF-8") << E::Utf8 << QByteArray("пр\n😀\n");
        QTest::newRow("UTF-8 with its mark")
            << E::Utf8WithMark << QByteArray("\xEF\xBB\xBFпр\n😀\n");
        QTest::newRow("UTF-16LE") << E::Utf16LE
                                  << QByteArray("\xFF\xFE\x3F\x04\x40\x04\n\0\x3D\xD8\x00\xDE\n\0",
                                                14);
        QTest::newRow("UTF-16BE") << E::Utf16BE
                                  << QByteArray("\xFE\xFF\x04\x3F\x04\x40\0\n\xD8\x3D\xDE\x00\0\n",
                                                14);
        QTest::newRow("UTF-32LE") << E::Utf32LE
                                  << QByteArray("\xFF\xFE\0\0\x3F\x04\0\0\x40\x04\0\0\n\0\0\0"
                                                "\x00\xF6\x01\0\n\0\0\0",
                                                24);
        QTest::newRow("UTF-32BE") << E::Utf32BE
                                  << QByteArray("\0\0\xFE\xFF\0\0\x04\x3F\0\0\x04\x40\0\0\0\n"
                                                "\0\x01\xF6\x00\0\0\0\n",
                                                24);
    }
    void encodingsRoundTrip() {
        QFETCH(textfile::Encoding, encoding);
        QFETCH(QByteArray, bytes);
        const textfile::Decoded decoded = textfile::Decode(bytes);
        QCOMPARE(decoded.kind, textfile::Decoded::Kind::Text);
        QCOMPARE(decoded.text, QStringLiteral("пр\n😀\n"));
        QCOMPARE(decoded.encoding, encoding);
        const elements::StringList lines({"пр", "😀"});
        QCOMPARE(textfile::Encoded(lines, encoding, "\n"), std::optional<QByteArray>(bytes));
    }

    // Every byte of Windows-1251 is written back as it was read (0x98 too);
    // a character it lacks can't be written in it at all.
    void windows1251RoundTrip() {
        QByteArray all;
        for (int byte = 1; byte <= 0xFF; ++byte) {
            all += static_cast<char>(byte);
        }
        const elements::StringList line({textfile::DecodeWindows1251(all).toStdString()});
        QCOMPARE(textfile::Encoded(line, textfile::Encoding::Windows1251, "\r\n"),
                 std::optional<QByteArray>(all + "\r\n"));
        const elements::StringList lines({"Привет", "日本"});
        QCOMPARE(textfile::Encoded(lines, textfile::Encoding::Windows1251, "\n"), std::nullopt);
    }

    // What typed text is saved as: with the mark only on Windows.
    void typedText() {
#ifdef Q_OS_WIN
        QCOMPARE(textfile::TypedTextEncoding(), textfile::Encoding::Utf8WithMark);
#else
        QCOMPARE(textfile::TypedTextEncoding(), textfile::Encoding::Utf8);
#endif
    }

    // A drag of local files is taken, unless it holds a folder (refused at
    // once: no accept cursor) or anything not local.
    void draggedFiles() {
        QTemporaryDir dir;
        WriteFile(dir.filePath("a.txt"), "a");
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(dir.filePath("a.txt"))});
        QCOMPARE(textfile::LocalFiles(&files), QStringList{dir.filePath("a.txt")});
        QMimeData withFolder;
        withFolder.setUrls(
            {QUrl::fromLocalFile(dir.filePath("a.txt")), QUrl::fromLocalFile(dir.path())});
        QCOMPARE(textfile::LocalFiles(&withFolder), QStringList{});
        QMimeData remote;
        remote.setUrls({QUrl("https://example.org/a.txt")});
        QCOMPARE(textfile::LocalFiles(&remote), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
