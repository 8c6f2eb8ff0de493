// How the filter finds lines and writes them in the result order: the plain
// walk against the plain model on cases picked by hand, the fast walk
// against the plain walk byte for byte on random inputs of every shape and
// size, and the writer's bounds under lines of every length.

#include "elements/elements.h"
#include "filter/output.h"
#include "filter/reorder.h"
#include "testing/reordered.h"
#include "testing/splitlines.h"
#include "testing/textshapes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The files as the filter holds them: each in memory of its own with room
// after it to be read (as a buffer's padding), or with none at all when
// tight (a mapping that ends where the file does).
struct Files {
    explicit Files(const Strings& files, bool tight = false) {
        for (const std::string& file : files) {
            const std::size_t room = tight ? 0 : 64;
            auto copy = std::make_unique<char[]>(file.size() + room + 1);
            file.copy(copy.get(), file.size());
            std::string_view bytes(copy.get(), file.size());
            if (bytes.starts_with("\xEF\xBB\xBF")) {
                bytes.remove_prefix(3);
            }
            texts.push_back({bytes, copy.get() + file.size() + room});
            memory.push_back(std::move(copy));
        }
    }
    std::vector<std::unique_ptr<char[]>> memory;
    std::vector<filter::Text> texts;
};

// A writer's sizes: the filter's own, and small ones that make every bound
// of the buffer and of the pieces come up often.
struct WriterSize {
    std::size_t capacity;
    std::size_t pieces;
};
constexpr WriterSize FiltersOwn{filter::LineWriter::Capacity, filter::LineWriter::MaxPieces};
constexpr WriterSize Small{filter::LineWriter::DirectFrom, 3};

// The fast walk keeps lines in up to keptRoom bytes (less than its own
// room makes it stop keeping them early, anywhere).
std::string Reordered(const Files& files, filter::Walk walk, WriterSize size = FiltersOwn,
                      std::size_t* lines = nullptr,
                      std::size_t keptRoom = filter::detail::KeptRoom) {
    filter::StringSink sink;
    filter::LineWriter writer(sink, size.capacity, size.pieces);
    const std::size_t n = walk == filter::Walk::Fast
                              ? filter::detail::WriteFast(files.texts, writer, keptRoom)
                              : filter::WriteReordered(files.texts, writer, walk);
    EXPECT_TRUE(writer.Finish());
    if (lines != nullptr) {
        *lines = n;
    }
    return sink.text;
}

// What the result must be: the model's lines in the model's order, each
// with an LF.
std::string Expected(const Strings& files) {
    std::string out;
    for (const std::string& line : testing_support::Reordered(testing_support::SplitLines(files))) {
        out += line;
        out += '\n';
    }
    return out;
}

std::string Escaped(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            out += c;
        } else {
            constexpr const char* hex = "0123456789ABCDEF";
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

// Nothing, or where two outputs first differ (with a little of each around
// it): never the outputs themselves, which may be megabytes.
testing::AssertionResult Same(const std::string& expected, const std::string& actual) {
    if (expected == actual) {
        return testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    const std::size_t from = at < 40 ? 0 : at - 40;
    const auto around = [from](const std::string& s) {
        return Escaped(std::string_view(s).substr(std::min(from, s.size()), 80));
    };
    return testing::AssertionFailure()
           << "sizes " << expected.size() << " and " << actual.size()
           << ", first difference at byte " << at << "\n  expected from byte " << from << ": \""
           << around(expected) << "\"\n  actual from byte   " << from << ": \"" << around(actual)
           << "\"";
}

struct Case {
    const char* name;
    Strings files;
    Strings lines; // as the model splits them
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Walks : public testing::TestWithParam<Case> {};

// The model splits as stated, and every walk, with memory tight after the
// files or not, through the filter's writer and a small one, gives the
// model's result and line count; the fast walk also where it can keep few
// lines or none.
TEST_P(Walks, GiveTheModelsLinesInTheResultOrder) {
    const Case& c = GetParam();
    ASSERT_EQ(c.lines, testing_support::SplitLines(c.files));
    const std::string expected = Expected(c.files);
    for (const filter::Walk walk : {filter::Walk::Plain, filter::Walk::Fast}) {
        if (!filter::CanRun(walk)) {
            continue;
        }
        for (const bool tight : {false, true}) {
            for (const WriterSize size : {FiltersOwn, Small}) {
                // (A short line kept takes its bytes, its LF and 80 more
                // free: so the first rooms stop at each of the first lines.)
                for (const std::size_t room :
                     {filter::detail::KeptRoom, std::size_t{0}, std::size_t{81}, std::size_t{82},
                      std::size_t{83}, std::size_t{84}, std::size_t{85}, std::size_t{86},
                      std::size_t{88}, std::size_t{90}, std::size_t{95}, std::size_t{100},
                      std::size_t{130}, std::size_t{200}, std::size_t{400}}) {
                    if (walk == filter::Walk::Plain && room != filter::detail::KeptRoom) {
                        continue;
                    }
                    SCOPED_TRACE(std::string(walk == filter::Walk::Plain ? "plain" : "fast") +
                                 (tight ? ", tight memory" : "") +
                                 (size.pieces == Small.pieces ? ", small writer" : "") +
                                 (room != filter::detail::KeptRoom
                                      ? ", lines kept in " + std::to_string(room) + " bytes"
                                      : ""));
                    std::size_t lines = 0;
                    EXPECT_TRUE(
                        Same(expected, Reordered(Files(c.files, tight), walk, size, &lines, room)));
                    EXPECT_EQ(c.lines.size(), lines);
                }
            }
        }
    }
}

std::string Repeated(std::string_view piece, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) {
        s += piece;
    }
    return s;
}

// A case of one file, its lines as the model splits them.
Case Split(const char* name, const std::string& text) {
    return Case{name, {text}, testing_support::SplitLines({text})};
}

INSTANTIATE_TEST_SUITE_P(
    Filter, Walks,
    testing::Values(
        Case{"nothing", {""}, {}}, Case{"no files", {}, {}}, Case{"one break", {"\n"}, {""}},
        Case{"the example", {"a\nb\nc\nd\ne\n"}, {"a", "b", "c", "d", "e"}},
        Case{"last line without break", {"a\nb"}, {"a", "b"}},
        Case{"two breaks at the end", {"a\n\n"}, {"a", ""}},
        Case{"every kind of break",
             {"a\r\nb\rc\xE2\x80\xA9"
              "d\n"},
             {"a", "b", "c", "d"}},
        Case{"CR at the end, then LF", {"a\r", "\nb"}, {"a", "", "b"}},
        Case{"CR CR LF", {"a\r\r\nb"}, {"a", "", "b"}},
        Case{"parts of U+2029",
             {"a\xE2\x80"
              "b\x80\xA9"
              "c\xA9\n"},
             {"a\xE2\x80"
              "b\x80\xA9"
              "c\xA9"}},
        Case{"U+2029 cut by the file's end",
             {"a\xE2\x80", "\xA9"
                           "b"},
             {"a\xE2\x80", "\xA9"
                           "b"}},
        Case{"byte-order mark",
             {"\xEF\xBB\xBF"
              "a\nb\n",
              "\xEF\xBB\xBF"},
             {"a", "b"}},
        Case{"NUL and bytes that are no UTF-8",
             {std::string("a\0b\n\xFF\xFE\n", 7)},
             {std::string("a\0b", 3), "\xFF\xFE"}},
        Case{"blanks stay", {"  \n \t\n"}, {"  ", " \t"}},
        // Lines either side of the writer's sizes, and breaks either side
        // of a chunk's and a batch's edges.
        Case{"lines around the copy and direct sizes",
             {std::string(31, 'a') + "\n" + std::string(32, 'b') + "\n" + std::string(33, 'c') +
              "\n" + std::string(127, 'd') + "\n" + std::string(128, 'e') + "\n" +
              std::string(129, 'f')},
             {std::string(31, 'a'), std::string(32, 'b'), std::string(33, 'c'),
              std::string(127, 'd'), std::string(128, 'e'), std::string(129, 'f')}},
        Case{"CRLF across a chunk's edge",
             {std::string(63, 'a') + "\r\n" + std::string(62, 'b') + "\r\n" + "c"},
             {std::string(63, 'a'), std::string(62, 'b'), "c"}},
        Case{"U+2029 across a chunk's edge",
             {std::string(62, 'a') + "\xE2\x80\xA9" + std::string(63, 'b') + "\xE2\x80\xA9"},
             {std::string(62, 'a'), std::string(63, 'b')}},
        Case{"CR at a batch's end, LF after it",
             {std::string(4095, 'a') + "\r\n" + "b\n"},
             {std::string(4095, 'a'), "b"}},
        Case{
            "the lines that overflowed the writer's pieces",
            {Repeated("s\ns\n" + std::string(200, 'L') + "\n" + std::string(200, 'L') + "\n", 600)},
            testing_support::SplitLines({Repeated(
                "s\ns\n" + std::string(200, 'L') + "\n" + std::string(200, 'L') + "\n", 600)})},
        // Very short lines over several batches (the fast walk gathers
        // them), and what it must leave to the other ways: a long line
        // carried into a batch at an even and at an odd position, a CRLF
        // and a U+2029 across a batch's edge, empty lines.
        Split("short lines", Repeated("a\nbc\n\nd\n", 4000)),
        Split("long lines among short ones",
              Repeated("x\n", 3000) + std::string(5000, 'L') + "\n" + Repeated("x\n", 3000) +
                  std::string(5001, 'M') + "\n" + Repeated("x\n", 3000) + std::string(70, 'N') +
                  "\n" + Repeated("x\n", 3000)),
        Split("CRLF across a batch's edge among short lines",
              Repeated("x\n", 4095) + "y\r\n" + Repeated("x\n", 3000)),
        Split("U+2029 among short lines",
              Repeated("ab\n", 3000) + "c\xE2\x80\xA9" + Repeated("ab\n", 3000)),
        Split("short lines ending in CRLF, CR and both",
              Repeated("a\r\nbc\r\r\n\r\n\rd\n\r", 3000)),
        Split("a CRLF across every chunk's edge", Repeated(std::string(63, 'x') + "\r\n", 300)),
        Split("empty lines only", Repeated("\n", 20000)),
        Split("empty lines among short ones", Repeated("a\n\n", 6000))),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* p = info.param.name; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
        }
        return name;
    });

// The differential test: on random inputs of every shape, from empty to
// several MiB, in one file or several, the fast walk writes exactly what
// the plain walk writes, through the filter's writer and a small one, and
// where it stops keeping lines at a random point; the plain walk writes
// what the model says where the model is quick enough.
TEST(Walks, FastWalkWritesWhatThePlainWalkWrites) {
    if (!filter::CanRun(filter::Walk::Fast)) {
        GTEST_SKIP() << "this build has no fast walk";
    }
    std::mt19937_64 random(20261225);
    const std::size_t sizes[] = {0, 1, 63, 64, 65, 200, 4095, 4097, 70'000, 1 << 20, 5 << 20};
    int run = 0;
    for (int lengths = 0; lengths < static_cast<int>(testing_support::Lengths::Count); ++lengths) {
        for (int breaks = 0; breaks < static_cast<int>(testing_support::Breaks::Count); ++breaks) {
            for (const std::size_t size : sizes) {
                const testing_support::Shape shape{static_cast<testing_support::Lengths>(lengths),
                                                   static_cast<testing_support::Breaks>(breaks),
                                                   run % 3 == 0};
                ++run;
                // The largest size for every third shape only: enough to
                // cross many batches, and the test stays quick.
                if (size == sizes[std::size(sizes) - 1] && run % 3 != 0) {
                    continue;
                }
                Strings files;
                const std::size_t count = 1 + random() % (size < 100'000 ? 4 : 2);
                for (std::size_t f = 0; f < count; ++f) {
                    files.push_back(testing_support::RandomText(random, size / count, shape));
                }
                SCOPED_TRACE(std::string(NameOf(shape.lengths)) + " lines, " +
                             NameOf(shape.breaks) + " breaks" +
                             (shape.oddBytes ? ", odd bytes" : "") + ", " + std::to_string(count) +
                             " files of about " + std::to_string(size / count) + " bytes");
                const bool tight = run % 2 == 0;
                const Files held(files, tight);
                const std::string plain = Reordered(held, filter::Walk::Plain);
                if (size <= 70'000) {
                    ASSERT_TRUE(Same(Expected(files), plain));
                }
                ASSERT_TRUE(Same(plain, Reordered(held, filter::Walk::Fast)));
                ASSERT_TRUE(Same(plain, Reordered(held, filter::Walk::Fast, Small)));
                const std::size_t room = random() % (size + 200); // (about twice what is kept)
                SCOPED_TRACE("lines kept in " + std::to_string(room) + " bytes");
                ASSERT_TRUE(
                    Same(plain, Reordered(held, filter::Walk::Fast, FiltersOwn, nullptr, room)));
            }
        }
    }
}

// A writer whose sink fails stops the reordering, and says why.
TEST(Writer, FailedWriteStopsTheWork) {
    struct Full final : filter::Sink {
        [[nodiscard]] bool Write(const filter::Piece*, std::size_t) override {
            errno = ENOSPC;
            return false;
        }
    };
    std::string big;
    for (int i = 0; i < 400'000; ++i) {
        big += "line " + std::to_string(i) + "\n";
    }
    const Files files({big});
    for (const filter::Walk walk : {filter::Walk::Plain, filter::Walk::Fastest}) {
        Full full;
        filter::LineWriter writer(full);
        EXPECT_THROW(filter::WriteReordered(files.texts, writer, walk), filter::LineWriter::Failed);
        EXPECT_FALSE(writer.Finish());
        EXPECT_EQ(ENOSPC, errno);
        EXPECT_FALSE(writer.FailedPieces().empty());
    }
}

// Lines of every length from 0 to past the direct size, in every order of
// short and long, through writers of every small size: the output is the
// lines, and (in the debug and sanitizer builds) no bound is crossed.
TEST(Writer, LinesOfEveryLengthInEveryOrder) {
    std::mt19937_64 random(7);
    Strings lines;
    std::string text;
    std::vector<std::size_t> starts;
    for (int i = 0; i < 20'000; ++i) {
        const std::size_t length = random() % 2 == 0 ? random() % 40 : 100 + random() % 200;
        lines.push_back(std::string(length, static_cast<char>('a' + i % 26)));
        starts.push_back(text.size());
        text += lines.back() + "\n";
    }
    std::string expected;
    for (const std::string& line : lines) {
        expected += line + "\n";
    }
    for (const std::size_t capacity : {std::size_t{128}, std::size_t{300}, std::size_t{4096}}) {
        for (const std::size_t pieces : {std::size_t{3}, std::size_t{4}, std::size_t{5}}) {
            SCOPED_TRACE(std::to_string(capacity) + " bytes, " + std::to_string(pieces) +
                         " pieces");
            filter::StringSink sink;
            filter::LineWriter writer(sink, capacity, pieces);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // Alternately read from the text (an LF after each line) and
                // from the line alone (none after it).
                if (i % 3 != 0) {
                    writer.Write(std::string_view(text).substr(starts[i], lines[i].size()),
                                 text.data() + text.size());
                } else {
                    writer.Write(lines[i], lines[i].data() + lines[i].size());
                }
            }
            ASSERT_TRUE(writer.Finish());
            EXPECT_TRUE(Same(expected, sink.text));
        }
    }
}

} // namespace
