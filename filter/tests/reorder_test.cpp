// How the filter cuts its input into lines and writes them in the result
// order: every break search (scalar, SSE2, AVX2) against the plain model,
// lines of every length through the writer, and inputs spanning many chunks.

#include "elements/elements.h"
#include "filter/output.h"
#include "filter/reorder.h"
#include "testing/reordered.h"
#include "testing/splitlines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The searches this processor can run.
std::vector<filter::Search> Searches() {
    std::vector<filter::Search> searches{filter::Search::Scalar};
    for (const filter::Search s : {filter::Search::Sse2, filter::Search::Avx2}) {
        if (filter::UseSearch(s)) {
            searches.push_back(s);
        }
    }
    filter::UseSearch(filter::Search::Auto);
    return searches;
}

const char* NameOf(filter::Search s) {
    switch (s) {
    case filter::Search::Scalar:
        return "scalar";
    case filter::Search::Sse2:
        return "SSE2";
    case filter::Search::Avx2:
        return "AVX2";
    case filter::Search::Auto:
        break;
    }
    return "auto";
}

// The files as the filter holds them: each in memory of its own with room
// after it to be read (as a mapping's last page or a buffer's padding), or
// with none at all when tight (a mapping that ends where the file does).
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

Strings LinesOf(const Files& files) {
    Strings lines;
    filter::EachLine(std::span<const filter::Text>(files.texts),
                     [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

// Room for the breaks the first pass saves for the second.
enum class Saving { None, AsTheFilter, All };

std::string Reordered(const Files& files, Saving saving = Saving::AsTheFilter) {
    const std::size_t room = saving == Saving::None          ? 0
                             : saving == Saving::AsTheFilter ? filter::SavedRoom(files.texts)
                                                             : filter::RoomToSaveAll(files.texts);
    std::vector<std::size_t> firsts(files.texts.size());
    std::vector<std::uint16_t> saved(room);
    filter::StringSink sink;
    filter::LineWriter writer(sink);
    filter::WriteReordered(files.texts, writer, {firsts, saved});
    EXPECT_TRUE(writer.Finish());
    return sink.text;
}

// The walks on threads, the input cut into parts of about partBytes.
std::string ReorderedOnThreads(const Files& files, std::size_t partBytes, std::size_t& lines) {
    filter::StringSink sink;
    filter::LineWriter writer(sink);
    filter::Threads threads;
    threads.count = 3;
    threads.partBytes = partBytes;
    threads.from = 0;
    const filter::Walked walked = filter::WriteReordered(files.texts, writer, threads);
    EXPECT_EQ(nullptr, walked.fault);
    EXPECT_TRUE(writer.Finish());
    lines = walked.lines;
    return sink.text;
}

// What the result must be: the model's lines in the order the element core
// states, each with an LF.
std::string Expected(const Strings& files) {
    const Strings lines = testing_support::SplitLines(files);
    std::string out;
    elements::InResultOrder(
        lines.size(), [&lines](std::size_t i) { return std::string_view(lines[i]); },
        [&out](std::string_view line) {
            out.append(line);
            out += '\n';
        });
    return out;
}

// Each search, memory tight and not, and the second pass searching again,
// using the first pass's breaks in part (as the filter's room allows) or in
// whole, gives the model's lines and order.
void ExpectAgreement(const Strings& files) {
    const Strings lines = testing_support::SplitLines(files);
    const std::string expected = Expected(files);
    const std::vector<filter::Search> searches = Searches();
    for (const filter::Search search : searches) {
        ASSERT_TRUE(filter::UseSearch(search));
        for (const bool tight : {false, true}) {
            SCOPED_TRACE(std::string(NameOf(search)) + (tight ? ", tight memory" : ""));
            const Files held(files, tight);
            EXPECT_EQ(lines, LinesOf(held));
            for (const Saving saving : {Saving::None, Saving::AsTheFilter, Saving::All}) {
                SCOPED_TRACE(saving == Saving::None          ? "nothing saved"
                             : saving == Saving::AsTheFilter ? "the filter's room"
                                                             : "all saved");
                EXPECT_EQ(expected, Reordered(held, saving));
            }
            // On threads, in parts from a line or two (every break kind at
            // a cut, parts saving some breaks or none) to many batches;
            // with the best search only (the parts are walked as above).
            if (search != searches.back()) {
                continue;
            }
            std::size_t bytes = 0;
            for (const std::string& file : files) {
                bytes += file.size();
            }
            for (const std::size_t partBytes : {1, 3, 100, 5000, 70'000}) {
                if (bytes / partBytes > 20'000) {
                    continue; // (too many parts to be worth the time)
                }
                SCOPED_TRACE("on threads, parts of " + std::to_string(partBytes) + " bytes");
                std::size_t count = 0;
                EXPECT_EQ(expected, ReorderedOnThreads(held, partBytes, count));
                EXPECT_EQ(lines.size(), count);
            }
        }
    }
    filter::UseSearch(filter::Search::Auto);
}

struct Case {
    const char* name;
    Strings files;
    Strings expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Splitting : public testing::TestWithParam<Case> {};

TEST_P(Splitting, GivesTheFilesLinesInOrder) {
    EXPECT_EQ(GetParam().expected, testing_support::SplitLines(GetParam().files));
    ExpectAgreement(GetParam().files);
}

const std::string Nul("a\0b", 3);
const std::string Para = "\xE2\x80\xA9";

INSTANTIATE_TEST_SUITE_P(
    Input, Splitting,
    testing::Values(Case{"no_files", {}, {}}, Case{"empty_file", {""}, {}},
                    Case{"LF", {"a\nb\n"}, {"a", "b"}},
                    Case{"no_final_break", {"a\nb"}, {"a", "b"}},
                    Case{"CRLF", {"a\r\nb\r\n"}, {"a", "b"}},
                    Case{"lone_CR", {"a\rb\r"}, {"a", "b"}},
                    Case{"mixed_breaks", {"a\r\nb\rc\nd"}, {"a", "b", "c", "d"}},
                    Case{"CR_CR_LF_is_an_empty_line", {"a\r\r\nb"}, {"a", "", "b"}},
                    Case{"paragraph_separator", {"a" + Para + "b" + Para}, {"a", "b"}},
                    Case{"paragraph_separator_then_LF", {"a" + Para + "\nb"}, {"a", "", "b"}},
                    Case{"part_of_a_separator_is_text",
                         {"a\xE2\x80"
                          "b\xE2"
                          "c\x80\xA9"},
                         {"a\xE2\x80"
                          "b\xE2"
                          "c\x80\xA9"}},
                    Case{"empty_lines_kept", {"\n\na\n\n"}, {"", "", "a", ""}},
                    Case{"only_a_break", {"\n"}, {""}},
                    Case{"BOM_left_out",
                         {"\xEF\xBB\xBF"
                          "a\nb"},
                         {"a", "b"}},
                    Case{"BOM_of_every_file", {"\xEF\xBB\xBFx", "\xEF\xBB\xBFy"}, {"x", "y"}},
                    Case{"BOM_alone", {"\xEF\xBB\xBF"}, {}},
                    Case{"BOM_only_at_the_start",
                         {"a\n\xEF\xBB\xBF"
                          "b"},
                         {"a", "\xEF\xBB\xBF"
                               "b"}},
                    Case{"end_of_file_ends_a_line", {"a", "b"}, {"a", "b"}},
                    Case{"CR_at_end_and_LF_at_start_stay_apart", {"a\r", "\nb"}, {"a", "", "b"}},
                    Case{"empty_files_add_nothing", {"", "a", "", "b\n", ""}, {"a", "b"}},
                    Case{"bytes_pass_through", {Nul + "\n\xFF\xFE\x80\n"}, {Nul, "\xFF\xFE\x80"}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Breaks at every place a chunk of 64 bytes can put them: at its start and
// end, a CRLF or a U+2029 across two chunks, at the very end of the memory.
TEST(Splitting, BreaksAtChunkEdges) {
    for (const std::string& brk : Strings{"\n", "\r\n", "\r", Para}) {
        for (std::size_t at = 56; at < 72; ++at) {
            for (std::size_t size = at + 1; size < at + 80; size += 7) {
                std::string file(size, 'x');
                file.replace(at, std::min(brk.size(), size - at), brk.substr(0, size - at));
                file[at / 3] = '\n';
                SCOPED_TRACE("break " + std::to_string(brk.size()) + " bytes at " +
                             std::to_string(at) + " of " + std::to_string(size));
                ExpectAgreement({file});
            }
        }
    }
}

// A line whose break is not an LF, in the chunk after the one its text
// begins in, written backwards: its break is no LF to copy with it.
TEST(Splitting, BreakInTheNextChunk) {
    for (const std::string& brk : Strings{"\r", "\r\n", Para}) {
        for (std::size_t n = 248; n < 262; ++n) {
            SCOPED_TRACE("break " + std::to_string(brk.size()) + " bytes after " +
                         std::to_string(n) + " empty lines");
            ExpectAgreement({std::string(n, '\n') + "xyz" + brk});
            ExpectAgreement({std::string(n, '\n') + "xyz" + brk + "tail"});
        }
    }
}

// Lines of every length the writer treats differently: the short copy (up
// to 32 bytes), copied lines, lines written from where they are, and
// lengths around the writer's buffer.
TEST(Writer, LinesOfEveryLength) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 33; ++n) {
        lengths.push_back(n);
    }
    constexpr std::size_t Buffer = filter::LineWriter::Capacity;
    for (const std::size_t n : {std::size_t{64}, std::size_t{127}, std::size_t{128}, Buffer - 2,
                                Buffer - 1, Buffer, Buffer + 1, 3 * Buffer}) {
        lengths.push_back(n);
    }
    for (const std::size_t n : lengths) {
        SCOPED_TRACE("lines of " + std::to_string(n) + " bytes");
        std::string lf;
        std::string crlf;
        for (int i = 0; i < 7; ++i) {
            const std::string line(n, static_cast<char>('a' + i));
            lf += line + "\n";
            crlf += line + "\r\n";
        }
        ExpectAgreement({lf});
        ExpectAgreement({crlf});
        ExpectAgreement({lf + "tail"});

        filter::StringSink sink;
        filter::LineWriter writer(sink);
        const std::string line(n, 'q');
        for (int i = 0; i < 3; ++i) {
            writer.Write(line);
        }
        ASSERT_TRUE(writer.Finish());
        EXPECT_EQ(line + "\n" + line + "\n" + line + "\n", sink.text);
    }
}

// Input of many chunks and files, every kind of break and a line longer
// than the writer's buffer.
TEST(Reorder, ManyChunksAndFiles) {
    const char* const breaks[] = {"\n", "\r\n", "\r", "\xE2\x80\xA9"};
    Strings files(3);
    for (std::size_t i = 0; i < 60'000; ++i) {
        std::string line = i % 7 == 0 ? std::string() : std::to_string(i);
        if (i == 30'000) {
            line.assign(3 * filter::LineWriter::Capacity, 'x');
        }
        std::string& file = files[i * files.size() / 60'000];
        file += line;
        // (A lone CR before an empty line that ends in LF would be CRLF.)
        file += breaks[i % 4 == 2 && (i + 1) % 7 == 0 ? 0 : i % 4];
    }
    files.back() += "no final break";
    ExpectAgreement(files);
}

// The walks take 4 KiB of chunks at a time, decode a batch of very short
// lines another way, and copy the lines of a batch whose lines are all short
// in smaller moves: every kind of break just before, across and after a
// batch's edge, and batches of short lines next to batches of longer ones.
// A batch that mixes CRLF with breaks of a byte is walked by the breaks'
// last bytes: such batches next to batches of one kind of break, and to
// those with U+2029, each edge a CRLF.
TEST(Reorder, BatchEdges) {
    constexpr std::size_t BatchBytes = 64 * 64;
    const std::vector<std::vector<Strings>> kinds = {
        {{"\n"}},
        {{"\r\n"}},
        {{"\r"}},
        {{Para}},
        {{"\r\n", "\n"}, {"\r\n"}, {"\r", "\n", "\r\n"}, {"\n"}, {"\r\n", Para, "\n"}}};
    for (const std::vector<Strings>& batches : kinds) {
        const std::string& brk = batches[0][0];
        for (std::size_t at = BatchBytes - 3; at <= BatchBytes + 1; ++at) {
            SCOPED_TRACE("break " + testing::PrintToString(brk) + " at " + std::to_string(at) +
                         (batches.size() > 1 ? ", batches of mixed breaks" : ""));
            std::string file(at, 'a');
            file += brk;
            for (std::size_t i = 0; file.size() < 6 * BatchBytes; ++i) {
                // A batch of lines up to 16 bytes, one of up to 70, one of
                // lines of a byte (or none).
                const std::size_t lengths[] = {16, 70, 1};
                const std::size_t batch = file.size() / BatchBytes;
                const std::size_t longest = lengths[batch % 3];
                const Strings& breaks = batches[batch % batches.size()];
                file += std::string((i + i / 3) % (longest + 1), static_cast<char>('b' + i % 20)) +
                        breaks[i % breaks.size()];
                if (batches.size() > 1 && file.size() / BatchBytes != batch) {
                    // The next batch begins with the LF of a CRLF.
                    file.resize((batch + 1) * BatchBytes - 1, 'c');
                    file += "\r\n";
                }
            }
            ExpectAgreement({file});
            ExpectAgreement({file, file.substr(0, at + 1)});
        }
    }
}

// Lines of a byte or none (and a few of 2), more than the writer's buffer
// holds of them both ways: batches gathered right after the buffer goes out
// too.
TEST(Reorder, ShortLinesPastTheBuffer) {
    std::minstd_rand random(1);
    std::string file;
    for (std::size_t i = 0; file.size() < 5 * filter::LineWriter::Capacity; ++i) {
        // In one batch of four a line of 2 bytes (which a batch gathered
        // must not have) within a chunk, in another one across two.
        const std::size_t batch = file.size() / 4096;
        const std::size_t at = file.size() % 4096;
        const bool two = (batch % 4 == 1 && at >= 100 && at < 102) ||
                         (batch % 4 == 3 && at % 64 == 63 && at > 2000 && at < 2064);
        file += two                 ? "yz"
                : random() % 2 != 0 ? std::string(1, static_cast<char>('a' + i % 26))
                                    : std::string();
        file += '\n';
    }
    ExpectAgreement({file});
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
    for (const unsigned threads : {1U, 3U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        Full full;
        filter::LineWriter writer(full);
        filter::Threads on;
        on.count = threads;
        on.partBytes = 10'000;
        on.from = 0;
        EXPECT_THROW(filter::WriteReordered(files.texts, writer, on), filter::LineWriter::Failed);
        EXPECT_FALSE(writer.Finish());
        EXPECT_EQ(ENOSPC, errno);
    }
}

// A part of the work that its guard stops (a mapped input shrank under it)
// stops the rest, on any thread, and says where; a walk on one thread is
// guarded as a whole.
TEST(Reorder, StoppedWorkSaysWhere) {
    std::string big;
    for (int i = 0; i < 100'000; ++i) {
        big += "line " + std::to_string(i) + "\n";
    }
    const Files files({big});
    static std::atomic<int> calls;
    static std::atomic<int> stopAt;
    static const char* where = nullptr;
    where = files.texts[0].bytes.data() + 12'345;
    const auto guard = [](void (*work)(void*), void* context, const void*& at) {
        if (++calls == stopAt) {
            at = where;
            return false;
        }
        work(context);
        return true;
    };
    struct Case {
        unsigned threads;
        int stopAt;
    };
    // On threads, the input is cut (reading it), then each of its 22 parts
    // counted, walked forwards, then backwards, each under the guard:
    // stopped in the cut, in the first pass, at its end, in the second, at
    // its end.
    for (const Case c :
         {Case{1, 1}, Case{3, 1}, Case{3, 7}, Case{3, 45}, Case{3, 50}, Case{3, 67}}) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, stopped at guarded work " +
                     std::to_string(c.stopAt));
        calls = 0;
        stopAt = c.stopAt;
        filter::StringSink sink;
        filter::LineWriter writer(sink);
        filter::Threads on;
        on.count = c.threads;
        on.partBytes = 50'000;
        on.from = 0;
        on.guard = guard;
        const filter::Walked walked = filter::WriteReordered(files.texts, writer, on);
        EXPECT_EQ(static_cast<const void*>(where), walked.fault);
        EXPECT_EQ(0U, walked.lines);
    }
}

} // namespace
