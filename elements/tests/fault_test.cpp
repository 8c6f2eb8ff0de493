// Runs the load and the result building with every allocation they make, in
// turn, failing, and checks that a failed call leaves everything as it was.
// It links the failing operator new, which is why it is a test program of its
// own.

#include "elements/elements.h"

#include <gtest/gtest.h>

#include "testing/failingnew.h"

namespace {

using elements::ElementArray;
using elements::StringList;
using Lines = std::vector<std::string>;

// Longer than any small-string buffer, so each copy allocates.
Lines LongLines(std::size_t n, const std::string& prefix) {
    Lines lines;
    for (std::size_t i = 0; i < n; ++i) {
        lines.push_back(prefix + " entry number " + std::to_string(i) + " with a long text");
    }
    return lines;
}

Lines Entries(const ElementArray& array) {
    Lines out;
    for (std::size_t i = 0; i < array.Size(); ++i) {
        out.push_back(array[i]);
    }
    return out;
}

// Calls op with the k-th allocation failing, k = 0, 1, ..., until op gets
// through without a failure; returns how many calls failed.
template <typename Op, typename OnFailure> int FailEachAllocation(Op op, OnFailure check) {
    for (int k = 0; k < 100000; ++k) {
        failingnew::FailAfter(k);
        bool failed = false;
        try {
            op();
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        failingnew::Disarm();
        if (!failed) {
            return k;
        }
        check();
    }
    ADD_FAILURE() << "the operation never completed";
    return -1;
}

TEST(OutOfMemory, FailedLoadLeavesArrayAsItWas) {
    ElementArray array;
    elements::LoadElements(StringList(LongLines(5, "old")), array);
    const Lines before = Entries(array);
    const StringList input(LongLines(150, "new"));

    const int failures = FailEachAllocation([&] { elements::LoadElements(input, array); },
                                            [&] { ASSERT_EQ(before, Entries(array)); });

    EXPECT_GT(failures, 150);
    EXPECT_EQ(LongLines(150, "new"), Entries(array));
}

TEST(OutOfMemory, FailedResultLeavesResultListAsItWas) {
    ElementArray array;
    const StringList input(LongLines(150, "in"));
    elements::LoadElements(input, array);
    const Lines entries = Entries(array);
    StringList result({"previous result"});

    const int failures = FailEachAllocation([&] { elements::BuildResult(input, result, array); },
                                            [&] {
                                                ASSERT_EQ(Lines{"previous result"}, result.Lines());
                                                ASSERT_EQ(entries, Entries(array));
                                            });

    EXPECT_GT(failures, 150);
    ASSERT_EQ(150u, result.Count());
    EXPECT_EQ(input.Strings(1), result.Strings(0));
    EXPECT_EQ(input.Strings(0), result.Strings(149));
}

} // namespace
