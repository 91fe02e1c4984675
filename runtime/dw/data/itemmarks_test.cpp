// Item marks kept in the row's word for narrow lists and in words of their
// own for wide ones answer as a plain array of flags would, across the edge
// between the two and the word edges; a copy keeps its own marks.
#include "runtime/dw/data/itemmarks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using rt::dw::ItemMarks;

void expectSame(const ItemMarks &m, const std::vector<bool> &want, size_t n)
{
    ASSERT_EQ(m.size(), want.size()) << n;
    bool any = false;
    for (size_t c = 0; c < want.size(); ++c) {
        EXPECT_EQ(m[c], want[c]) << "columns " << n << ", item " << c;
        any = any || want[c];
    }
    EXPECT_EQ(m.any(), any) << n;
}

TEST(ItemMarks, AnswerAsAnArrayOfFlagsOnEitherSideOfTheWordEdges)
{
    for (const size_t n : {1u, 2u, 55u, 56u, 57u, 63u, 64u, 65u, 127u, 128u, 129u, 200u}) {
        ItemMarks m;
        std::vector<bool> want(n, false);
        m.reset(n);
        expectSame(m, want, n);
        // the first, the last and the items around every word edge
        std::vector<size_t> items{0, n - 1};
        for (size_t edge = 64; edge < n + 1; edge += 64)
            for (size_t c : {edge - 1, edge})
                if (c < n)
                    items.push_back(c);
        for (size_t c : items) {
            m.set(c, true);
            want[c] = true;
            expectSame(m, want, n);
        }
        for (size_t c : items) {
            m.set(c, false);
            want[c] = false;
        }
        expectSame(m, want, n);
        m.set(n - 1, true);
        m.clear();
        EXPECT_TRUE(m.empty());
        EXPECT_FALSE(m.any());

        // read back one at a time, as a list's saved state is
        ItemMarks read;
        std::vector<bool> pushed;
        for (size_t c = 0; c < n; ++c) {
            const bool on = c % 3 == 0 || c == 56 || c == 64;
            read.push_back(on);
            pushed.push_back(on);
        }
        expectSame(read, pushed, n);
        read.set(n - 1, !pushed[n - 1]);
        pushed[n - 1] = !pushed[n - 1];
        expectSame(read, pushed, n);

        // a copy (a row copied into another list) and the row it came from
        // change apart
        ItemMarks copy(read);
        expectSame(copy, pushed, n);
        copy.set(0, !pushed[0]);
        expectSame(read, pushed, n);
        std::vector<bool> changed = pushed;
        changed[0] = !changed[0];
        expectSame(copy, changed, n);
        read = copy;
        expectSame(read, changed, n);
        ItemMarks moved(std::move(copy));
        expectSame(moved, changed, n);
    }
}

} // namespace
