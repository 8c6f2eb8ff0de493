/*
 * Checks the load and the result building on in-memory lists, without a window. A table of
 * scenarios goes through RunScenario, which gives each one a fresh ElementArray, performs its
 * loads and returns the built lines for comparison with the expected ones. Separate tests then
 * look at the array itself: its growth, the entries a shorter load leaves behind, repeated calls
 * and a read that fails part way.
 */
#include "elements/elements.h"
#include "testing/reordered.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using elements::BuildResult;
using elements::ElementArray;
using elements::LoadElements;
using elements::StringList;
using Lines = std::vector<std::string>;

Lines Numbered(std::size_t n, const std::string& prefix = "line ") {
    Lines lines;
    for (std::size_t i = 0; i < n; ++i) {
        lines.push_back(prefix + std::to_string(i));
    }
    return lines;
}

// One use of the program: the loads in order, then a result building while the
// input list holds resultInput lines, into a result list that held resultBefore.
struct Scenario {
    // Also becomes the end of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    std::string name;
    std::vector<Lines> loads;
    // BuildResult takes only the number of these lines, so they may differ from what was loaded.
    Lines resultInput;
    Lines resultBefore;
    Lines expected;
};

// GoogleTest prints the parameter with this when a scenario fails, giving its name instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const Scenario& s) {
    return os << s.name;
}

Lines RunScenario(const Scenario& s) {
    ElementArray array;
    // All loads go into the same array, so a later, shorter one leaves the tail of an earlier one
    // in place. With no loads every entry is still empty and the result has no lines.
    for (const Lines& load : s.loads) {
        LoadElements(StringList(load), array);
    }
    StringList result(s.resultBefore);
    BuildResult(StringList(s.resultInput), result, array);
    return result.Lines();
}

using testing_support::Reordered;

class Scenarios : public testing::TestWithParam<Scenario> {};

TEST_P(Scenarios, GiveTheExpectedResult) {
    const Scenario& s = GetParam();
    EXPECT_EQ(s.expected, RunScenario(s));
}

const Lines abcde{"a", "b", "c", "d", "e"};

// Worked case, stale_entries_after_shorter_load: loading a b c d e and then x y z leaves x y z d
// e. With five input lines, the odd indices 1 and 3 give y, d and the even ones 4, 2, 0 give e, z,
// x. With only three input lines, indices 3 and 4 are not visited, so d and e stay out of the
// result.
INSTANTIATE_TEST_SUITE_P(
    Elements, Scenarios,
    testing::Values(
        Scenario{"five_lines", {abcde}, abcde, {}, {"b", "d", "e", "c", "a"}},
        Scenario{"six_lines",
                 {{"a", "b", "c", "d", "e", "f"}},
                 {"a", "b", "c", "d", "e", "f"},
                 {},
                 {"b", "d", "f", "e", "c", "a"}},
        Scenario{"no_lines_clears_result", {{}}, {}, {"old", "text"}, {}},
        Scenario{"one_line", {{"a"}}, {"a"}, {}, {"a"}},
        Scenario{"two_lines", {{"a", "b"}}, {"a", "b"}, {}, {"b", "a"}},
        Scenario{"empty_entry_keeps_neighbours_parity",
                 {{"a", "", "c", "d"}},
                 {"a", "", "c", "d"},
                 {},
                 {"d", "c", "a"}},
        Scenario{"only_empty_entries", {{"", "", ""}}, {"", "", ""}, {"x"}, {}},
        Scenario{"blanks_are_kept",
                 {{" ", "b", "  c ", "\t"}},
                 {" ", "b", "  c ", "\t"},
                 {},
                 {"b", "\t", "  c ", " "}},
        Scenario{"cyrillic_text_unchanged",
                 {{"один", "два", "три"}},
                 {"один", "два", "три"},
                 {},
                 {"два", "три", "один"}},
        Scenario{"stale_entries_after_shorter_load",
                 {abcde, {"x", "y", "z"}},
                 abcde,
                 {},
                 {"y", "d", "e", "z", "x"}},
        Scenario{"fewer_lines_at_result_time", {abcde}, {"a", "b", "c"}, {}, {"b", "c", "a"}},
        Scenario{"more_lines_at_result_time", {{"a", "b", "c"}}, abcde, {}, {"b", "c", "a"}},
        Scenario{"before_any_load", {}, abcde, {}, {}},
        Scenario{"typed_result_text_replaced", {{"a", "b"}}, {"a", "b"}, {"typed"}, {"b", "a"}},
        Scenario{
            "more_than_101_lines", {Numbered(250)}, Numbered(250), {}, Reordered(Numbered(250))},
        Scenario{
            "result_input_past_array_end", {abcde}, Numbered(150), {}, {"b", "d", "e", "c", "a"}}),
    [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });

TEST(ElementArray, StartsWithInitialSizeEmptyEntries) {
    const ElementArray array;
    EXPECT_EQ(101u, array.Size());
    for (std::size_t i = 0; i < array.Size(); ++i) {
        EXPECT_EQ("", array[i]) << i;
    }
    // The index just past the end reads as an empty entry instead of failing.
    EXPECT_EQ("", array[array.Size()]);
}

// Holds only while nothing has loaded into the shared Elements beforehand; the other tests here
// use arrays of their own.
TEST(ElementArray, ModuleArrayStartsEmpty) {
    EXPECT_EQ(elements::InitialSize, elements::Elements.Size());
    EXPECT_EQ("", elements::Elements[0]);
}

TEST(Load, ShorterLoadLeavesLaterEntries) {
    ElementArray array;
    LoadElements(StringList(abcde), array);
    LoadElements(StringList({"x", "y", "z"}), array);
    EXPECT_EQ((Lines{"x", "y", "z", "d", "e", ""}),
              (Lines{array[0], array[1], array[2], array[3], array[4], array[5]}));
}

TEST(Load, EmptyInputChangesNothing) {
    ElementArray array;
    LoadElements(StringList(abcde), array);
    // With zero lines Overwrite has nothing to move, so the five earlier entries stay.
    LoadElements(StringList(), array);
    EXPECT_EQ("a", array[0]);
    EXPECT_EQ("e", array[4]);
}

TEST(Load, LongInputGrowsArrayWhichNeverShrinks) {
    ElementArray array;
    LoadElements(StringList(Numbered(300)), array);
    EXPECT_EQ(300u, array.Size());
    EXPECT_EQ("line 0", array[0]);
    EXPECT_EQ("line 299", array[299]);
    EXPECT_EQ("", array[300]);

    LoadElements(StringList(abcde), array);
    EXPECT_EQ(300u, array.Size());
    EXPECT_EQ("e", array[4]);
    // Entries 5 to 299 are still those of the first load, and a result built for more than five
    // lines would include them.
    EXPECT_EQ("line 5", array[5]);
    EXPECT_EQ("line 299", array[299]);
}

TEST(Load, TwiceIsTheSameAsOnce) {
    ElementArray once;
    ElementArray twice;
    LoadElements(StringList(abcde), once);
    LoadElements(StringList(abcde), twice);
    LoadElements(StringList(abcde), twice);
    // Compares all 101 entries, not just the five loaded, so a stray write further on would show
    // too.
    for (std::size_t i = 0; i < once.Size(); ++i) {
        EXPECT_EQ(once[i], twice[i]) << i;
    }
}

TEST(Result, TwiceGivesTheSameLines) {
    ElementArray array;
    LoadElements(StringList(abcde), array);
    StringList result;
    BuildResult(StringList(abcde), result, array);
    // The result list already holds five lines here; appending instead of replacing would leave
    // ten.
    BuildResult(StringList(abcde), result, array);
    EXPECT_EQ((Lines{"b", "d", "e", "c", "a"}), result.Lines());
}

TEST(Result, LeavesTheArrayAlone) {
    ElementArray array;
    LoadElements(StringList(abcde), array);
    StringList result;
    // Indices 101 to 199 lie past the array's end: reading them gives empty entries and must not
    // grow it.
    BuildResult(StringList(Numbered(200)), result, array);
    EXPECT_EQ(101u, array.Size());
    EXPECT_EQ("c", array[2]);
}

// A list whose line `failAt` cannot be read, as when a widget behind it fails.
class FailingList final : public elements::LineList {
public:
    FailingList(Lines lines, std::size_t failAt) : lines_(std::move(lines)), failAt_(failAt) {}
    [[nodiscard]] std::size_t Count() const override { return lines_.size(); }
    [[nodiscard]] std::string Strings(std::size_t i) const override {
        if (i == failAt_) {
            throw std::runtime_error("cannot read line");
        }
        return lines_.at(i);
    }
    // A load calls only Count and Strings; the interface requires these three, so they do nothing.
    void Add(const std::string&) override {}
    void Delete(std::size_t) override {}
    void Assign(Lines) override {}

private:
    Lines lines_;
    std::size_t failAt_;
};

TEST(Load, FailureWhileReadingLeavesArrayAsItWas) {
    ElementArray array;
    LoadElements(StringList(abcde), array);
    EXPECT_THROW(LoadElements(FailingList(Numbered(200), 150), array), std::runtime_error);
    EXPECT_EQ(101u, array.Size());
    EXPECT_EQ((Lines{"a", "b", "c", "d", "e", ""}),
              (Lines{array[0], array[1], array[2], array[3], array[4], array[5]}));
}

} // namespace
