// A differential fuzzer: the window's reading of files (decoding UTF-8, its
// byte-order mark, Windows-1251, joining several files, and the lines a box
// makes of the text: CR, CRLF, LF, U+2029) against the filter's line search
// on the same bytes. Where the window takes the files as text, both must
// give the same entries, byte for byte once the window's are encoded back.
// (Where they can't agree by design, the input is passed over: files the
// window refuses as not text, UTF-16 and UTF-32 files, which the filter
// reads as bytes, and Windows-1251 text with the bytes E2 80 A9, which the
// filter takes for U+2029 wherever they stand.)

#include "filter/reorder.h"
#include "mainwindow/textfile.h"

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

// The files of the input that failed, escaped, for the report.
std::vector<std::string> shown;

void Show(const std::vector<std::string>& files) {
    shown = files;
}

[[noreturn]] void Fail(const char* what, std::size_t i) {
    for (const std::string& file : shown) {
        std::fprintf(stderr, "file: \"");
        for (const char c : file) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
                std::fputc(byte, stderr);
            } else {
                std::fprintf(stderr, "\\x%02X", byte);
            }
        }
        std::fprintf(stderr, "\"\n");
    }
    std::fprintf(stderr, "the window and the filter differ: %s at %zu\n", what, i);
    std::abort();
}

constexpr std::size_t MaxBytes = 4096;

std::string GenerateFile(FuzzedDataProvider& data) {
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
    for (const std::string& file : files) {
        const std::string_view bytes(file);
        if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
            bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
            return 0; // UTF-16 or UTF-32 by its mark: text to the window only
        }
        const QByteArray raw(file.data(), static_cast<qsizetype>(file.size()));
        textfile::Decoded decoded = textfile::Decode(raw);
        if (decoded.kind == textfile::Decoded::Kind::NotText) {
            return 0;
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

    // The filter, on the same bytes.
    std::vector<std::unique_ptr<char[]>> memory;
    std::vector<filter::Text> held;
    for (const std::string& file : files) {
        auto copy = std::make_unique<char[]>(file.size() + 64);
        std::memcpy(copy.get(), file.data(), file.size());
        std::string_view view(copy.get(), file.size());
        if (view.starts_with("\xEF\xBB\xBF")) {
            view.remove_prefix(3);
        }
        held.push_back({view, copy.get() + file.size() + 64});
        memory.push_back(std::move(copy));
    }
    std::vector<std::string> lines;
    filter::EachLine(std::span<const filter::Text>(held),
                     [&lines](std::string_view line) { lines.emplace_back(line); });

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
