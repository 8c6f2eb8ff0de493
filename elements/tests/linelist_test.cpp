/*
 * Checks a list of lines through its public calls: each test builds a small list and compares its
 * whole contents afterwards, so a line lost, kept or moved wrongly shows.
 */
#include "elements/linelist.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using elements::StringList;
using Lines = std::vector<std::string>;

TEST(StringList, AddAppendsEvenEmptyLines) {
    StringList list;
    list.Add("a");
    list.Add("");
    list.Add(" ");
    EXPECT_EQ(3u, list.Count());
    EXPECT_EQ((Lines{"a", "", " "}), list.Lines());
}

TEST(StringList, DeleteMovesLaterLinesUp) {
    StringList list({"a", "b", "c"});
    list.Delete(0);
    EXPECT_EQ((Lines{"b", "c"}), list.Lines());
    EXPECT_EQ("c", list.Strings(1));
}

TEST(StringList, OutOfRangeIndexThrows) {
    StringList list({"a"});
    // Index 1 equals the count, the first index out of range; the Delete that throws must leave
    // the line there.
    EXPECT_THROW((void)list.Strings(1), std::out_of_range);
    EXPECT_THROW(list.Delete(1), std::out_of_range);
    EXPECT_EQ((Lines{"a"}), list.Lines());
}

TEST(StringList, AssignReplacesEverything) {
    StringList list({"a", "b"});
    list.Assign({"x"});
    EXPECT_EQ((Lines{"x"}), list.Lines());
    list.Assign({});
    EXPECT_EQ(0u, list.Count());
}

} // namespace
