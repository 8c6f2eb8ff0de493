// How the filter makes lines of its input files, and the order it writes them
// in.

#include "elements/elements.h"
#include "filter/input.h"
#include "filter/lines.h"
#include "testing/reordered.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

Strings LinesOf(const Strings& files) {
    filter::InputText text;
    for (const std::string& file : files) {
        text.AddBytes(file);
    }
    const filter::Lines lines(text.Files());
    Strings out;
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        out.emplace_back(lines(i));
    }
    return out;
}

struct Case {
    const char* name;
    Strings files;
    Strings expected;
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

class Splitting : public testing::TestWithParam<Case> {};

TEST_P(Splitting, GivesTheFilesLinesInOrder) {
    EXPECT_EQ(GetParam().expected, LinesOf(GetParam().files));
}

const std::string Nul("a\0b", 3);

INSTANTIATE_TEST_SUITE_P(
    Input, Splitting,
    testing::Values(Case{"no_files", {}, {}}, Case{"empty_file", {""}, {}},
                    Case{"LF", {"a\nb\n"}, {"a", "b"}},
                    Case{"no_final_break", {"a\nb"}, {"a", "b"}},
                    Case{"CRLF", {"a\r\nb\r\n"}, {"a", "b"}},
                    Case{"lone_CR", {"a\rb\r"}, {"a", "b"}},
                    Case{"mixed_breaks", {"a\r\nb\rc\nd"}, {"a", "b", "c", "d"}},
                    Case{"CR_CR_LF_is_an_empty_line", {"a\r\r\nb"}, {"a", "", "b"}},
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

// Reading from a stream, with or without the size known, in reads that
// cross the first block and a byte-order mark.
TEST(Input, ReadsStreamsWhateverTheSizeHint) {
    std::string big;
    for (int i = 0; i < 300'000; ++i) {
        big += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
    }
    const std::string content = "\xEF\xBB\xBF" + big + "tail";
    for (const std::size_t hint : {std::size_t{0}, content.size(), std::size_t{10}}) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fwrite(content.data(), 1, content.size(), file);
        std::rewind(file);
        filter::InputText fromStream;
        ASSERT_TRUE(fromStream.AddStream(file, hint));
        std::fclose(file);
        ASSERT_EQ(1u, fromStream.Files().size());
        EXPECT_EQ(content.substr(3), fromStream.Files().front()) << "size hint " << hint;
    }
}

// Input of many blocks (with a line longer than a block, mixed breaks and
// several files): every line reads back right, in the order the reordering
// reads them and in any other.
TEST(Lines, ManyBlocksReadInAnyOrder) {
    const char* const breaks[] = {"\n", "\r\n", "\r"};
    Strings expectedLines;
    Strings files(3);
    for (std::size_t i = 0; i < 60'000; ++i) {
        std::string line = i % 7 == 0 ? std::string() : std::to_string(i);
        if (i == 30'000) {
            line.assign(3 * filter::Lines::BlockBytes, 'x');
        }
        std::string& file = files[i * files.size() / 60'000];
        file += line;
        // The last line of each file goes without a break.
        if ((i + 1) * files.size() % 60'000 != 0) {
            // (A lone CR before an empty line that ends in LF would be CRLF.)
            file += breaks[i % 3 == 2 && (i + 1) % 7 == 0 ? 0 : i % 3];
        } else if (line.empty()) {
            file += "\n";
        }
        expectedLines.push_back(line);
    }
    filter::InputText input;
    for (const std::string& file : files) {
        input.AddBytes(file);
    }
    const filter::Lines lines(input.Files());
    ASSERT_EQ(expectedLines.size(), lines.Count());
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        ASSERT_EQ(expectedLines[i], lines(i)) << "ascending, line " << i;
    }
    for (std::size_t i = lines.Count(); i-- > 0;) {
        ASSERT_EQ(expectedLines[i], lines(i)) << "descending, line " << i;
    }
    for (std::size_t i = 0; i < lines.Count(); i = (i * 7919 + 13) % lines.Count()) {
        ASSERT_EQ(expectedLines[i], lines(i)) << "scattered, line " << i;
        if (i == 0) {
            break;
        }
    }

    Strings got;
    elements::InResultOrder(lines.Count(), lines,
                            [&got](std::string_view line) { got.emplace_back(line); });
    EXPECT_EQ(testing_support::Reordered(expectedLines), got);
}

} // namespace
