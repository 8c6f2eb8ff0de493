// A differential fuzzer: the window's reading of files (decoding UTF-8, its
// byte-order mark, Windows-1251, joining several files, and the lines a box
// makes of the text: CR, CRLF, LF, U+2029) against the line rule the filter
// reads by, on the same bytes. Where the window takes the files as text, both must
// give the same entries, byte for byte once the window's are encoded back.
// UTF-16 and UTF-32 files, which the filter reads as bytes, are given to
// the filter as the UTF-8 of the window's text: what its lines are checked
// against. (Where they can't agree by design, the input is passed over: files
// the window refuses as not text, and Windows-1251 text with the bytes
// E2 80 A9, which the filter takes for U+2029 wherever they stand.)

#include "fuzz/report.h"
#include "mainwindow/textfile.h"
#include "testing/splitlines.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzreport::Fail;
using fuzzreport::Show;

constexpr std::size_t MaxBytes = 4096;

// The UTF-16 file of the text of file (what isn't UTF-8 in it as U+FFFD),
// with its byte-order mark.
std::string AsUtf16(const std::string& file, bool bigEndian) {
    const QString text = QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size()));
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const QChar c : text) {
        const auto high = static_cast<char>(c.unicode() >> 8);
        const auto low = static_cast<char>(c.unicode() & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

std::string GenerateFile(FuzzedDataProvider& data) {
    const int utf16 = data.ConsumeIntegralInRange<int>(0, 7); // 1 or 2: UTF-16
    std::string file;
    if (data.ConsumeBool()) {
        file = "\xEF\xBB\xBF";
    }
    const int pieces = data.ConsumeIntegralInRange<int>(0, 16);
    for (int p = 0; p < pieces && data.remaining_bytes() > 0 && file.size() < MaxBytes; ++p) {
        switch (data.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            file += "\n";
            break;
        case 1:
            file += "\r\n";
            break;
        case 2:
            file += "\r";
            break;
        case 3:
            file += "\xE2\x80\xA9"; // U+2029
            break;
        case 4:
            file += "\xE2\x80\xA8"; // U+2028, inside a line for both
            break;
        case 5:
            file += "\xD0\x9F\xD1\x80\xD0\xB8"; // Cyrillic in UTF-8
            break;
        case 6:
            file += "\xCF\xF0\xE8"; // Cyrillic in Windows-1251
            break;
        default:
            file += data.ConsumeRandomLengthString(24);
            break;
        }
    }
    if (utf16 == 1 || utf16 == 2) {
        if (file.starts_with("\xEF\xBB\xBF")) {
            file.erase(0, 3);
        }
        return AsUtf16(file, utf16 == 2);
    }
    return file;
}

// Windows-1251's bytes for its characters, to encode the window's lines back.
const std::map<char16_t, char>& Windows1251() {
    static const std::map<char16_t, char> table = [] {
        std::map<char16_t, char> t;
        for (int byte = 0; byte < 256; ++byte) {
            const QString c = textfile::DecodeWindows1251(QByteArray(1, static_cast<char>(byte)));
            t[c.at(0).unicode()] = static_cast<char>(byte);
        }
        return t;
    }();
    return table;
}

std::string Encode(const QString& line, bool windows1251) {
    if (!windows1251) {
        return line.toStdString();
    }
    std::string bytes;
    for (const QChar c : line) {
        bytes += Windows1251().at(c.unicode());
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    std::vector<std::string> files;
    const int count = data.ConsumeIntegralInRange<int>(1, 3);
    for (int f = 0; f < count; ++f) {
        files.push_back(GenerateFile(data));
    }

    Show(files);
    // The window: each file decoded (Windows-1251 where it isn't UTF-8, as
    // if the user agreed), joined, and cut into a box's lines.
    QStringList texts;
    std::vector<bool> asWindows1251;
    std::vector<std::string> filterFiles; // the bytes the filter reads
    for (const std::string& file : files) {
        const QByteArray raw(file.data(), static_cast<qsizetype>(file.size()));
        textfile::Decoded decoded = textfile::Decode(raw);
        if (decoded.kind == textfile::Decoded::Kind::NotText) {
            return 0;
        }
        const std::string_view bytes(file);
        if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
            bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
            // UTF-16 or UTF-32 by its mark. (A second mark after the first
            // is a character to the window, a mark to the filter.)
            filterFiles.push_back(decoded.text.toStdString());
            if (filterFiles.back().starts_with("\xEF\xBB\xBF")) {
                return 0;
            }
        } else {
            filterFiles.push_back(file);
        }
        const bool cp1251 = decoded.kind == textfile::Decoded::Kind::NeedsWindows1251;
        if (cp1251) {
            if (file.find("\xE2\x80\xA9") != std::string::npos) {
                return 0;
            }
            decoded.text = textfile::DecodeWindows1251(raw);
        }
        asWindows1251.push_back(cp1251);
        texts << decoded.text;
    }
    // (Windows-1251 and UTF-8 files mixed give lines the filter writes as
    // bytes of either: compared only where all are of one kind.)
    for (const bool cp1251 : asWindows1251) {
        if (cp1251 != asWindows1251.front()) {
            return 0;
        }
    }
    QTextDocument document;
    QTextCursor(&document).insertText(textfile::Joined(texts));
    std::vector<std::string> window;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        window.push_back(Encode(block.text(), asWindows1251.front()));
    }
    if (document.lastBlock().length() <= 1) {
        window.pop_back(); // the empty block after a final break is no line
    }

    // The filter's lines, on the same bytes (the same text for UTF-16 and
    // UTF-32): the rule both read lines by.
    std::vector<std::string> lines;
    for (const std::string& file : filterFiles) {
        testing_support::SplitLines(file, lines);
    }

    if (lines.size() != window.size()) {
        Fail("the number of lines", std::min(lines.size(), window.size()));
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != window[i]) {
            Fail("line", i);
        }
    }
    return 0;
}
