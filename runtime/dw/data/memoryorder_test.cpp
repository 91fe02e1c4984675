// The memory order of a list's rows visits every row once, in the order of
// their ids, and the order kept from an earlier pass never stands for rows
// that have moved since.
#include "runtime/dw/data/memoryorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

using rt::dw::MemoryOrder;
using rt::dw::Row;

std::vector<std::size_t> visits(const std::vector<Row *> &rows, std::size_t count)
{
    const MemoryOrder place(rows, count);
    std::vector<std::size_t> out(count);
    for (std::size_t j = 0; j < count; ++j)
        out[j] = place[j];
    return out;
}

// Each row once, and by ascending id.
void expectByIds(const std::vector<Row *> &rows, std::size_t count, const char *what)
{
    SCOPED_TRACE(what);
    const std::vector<std::size_t> v = visits(rows, count);
    std::vector<std::size_t> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> all(count);
    std::iota(all.begin(), all.end(), std::size_t(0));
    ASSERT_EQ(sorted, all);
    for (std::size_t j = 1; j < count; ++j)
        ASSERT_LT(rows[v[j - 1]]->id, rows[v[j]]->id) << j;
}

TEST(MemoryOrder, VisitsEachRowOnceByIdAndFollowsRowsThatMoved)
{
    std::vector<std::unique_ptr<Row>> owned;
    std::vector<Row *> rows;
    for (std::uint32_t i = 0; i < 5000; ++i) {
        owned.push_back(std::make_unique<Row>());
        owned.back()->id = i + 1;
        rows.push_back(owned.back().get());
    }
    EXPECT_EQ(visits(rows, rows.size()), [&] {
        std::vector<std::size_t> v(rows.size());
        std::iota(v.begin(), v.end(), std::size_t(0));
        return v;
    }()) << "rows in order are taken as they are";

    std::mt19937 random(7);
    std::shuffle(rows.begin(), rows.end(), random);
    expectByIds(rows, rows.size(), "shuffled");
    expectByIds(rows, rows.size(), "the same rows again, from the kept order");
    expectByIds(rows, 3000, "the first rows only");
    std::reverse(rows.begin(), rows.end());
    expectByIds(rows, rows.size(), "the same rows moved");
    std::swap(rows[10], rows[4000]);
    expectByIds(rows, rows.size(), "two rows swapped");
}

TEST(MemoryOrder, AnIdMetTwiceTakesTheRowsInTheirOwnOrder)
{
    // Never made by a store; were it, no row may be skipped.
    std::vector<std::unique_ptr<Row>> owned;
    std::vector<Row *> rows;
    for (std::uint32_t i = 0; i < 2000; ++i) {
        owned.push_back(std::make_unique<Row>());
        owned.back()->id = 2000 - i;
        rows.push_back(owned.back().get());
    }
    rows[1500]->id = rows[10]->id;
    const std::vector<std::size_t> v = visits(rows, rows.size());
    for (std::size_t j = 0; j < v.size(); ++j)
        ASSERT_EQ(v[j], j);
}

} // namespace
