// A pass in parts covers every item once whatever the threads manage, and an
// exception from a part reaches the caller after every part has ended.
#include "runtime/dw/data/inparts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using rt::dw::inParts;

TEST(InParts, EveryItemOnceForSizesBelowAndAboveWhatPaysForThreads)
{
    struct Case {
        std::size_t n, least;
    };
    for (const Case c : {Case{0, 8}, Case{7, 8}, Case{100, 8}, Case{100003, 1024}, Case{64, 1}}) {
        std::vector<std::atomic<int>> seen(c.n);
        inParts(c.n, c.least, [&](std::size_t from, std::size_t to) {
            ASSERT_LE(from, to);
            ASSERT_LE(to, c.n);
            for (std::size_t i = from; i < to; ++i)
                seen[i].fetch_add(1);
        });
        for (std::size_t i = 0; i < c.n; ++i)
            ASSERT_EQ(seen[i].load(), 1) << "n " << c.n << " item " << i;
    }
}

TEST(InParts, APartThatStallsKeepsOnlyItselfBackAndTheCallerWaitsForIt)
{
    // One part sleeps: the others are done by whoever runs, and the call
    // returns only after the sleeping part has written its items.
    const std::size_t n = 1 << 16;
    std::vector<int> items(n, 0);
    std::atomic<bool> slept{false};
    inParts(n, 1024, [&](std::size_t from, std::size_t to) {
        if (!slept.exchange(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (std::size_t i = from; i < to; ++i)
            items[i] = 1;
    });
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(items[i], 1) << i;
}

TEST(InParts, AnExceptionOfAPartIsRethrownAfterTheOtherPartsEnded)
{
    const std::size_t n = 1 << 16;
    std::atomic<std::size_t> written{0};
    EXPECT_THROW(inParts(n, 1024,
                         [&](std::size_t from, std::size_t to) {
                             if (from == 0)
                                 throw std::runtime_error("refused");
                             std::this_thread::sleep_for(std::chrono::milliseconds(5));
                             written.fetch_add(to - from);
                         }),
                 std::runtime_error);
    const std::size_t after = written.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(written.load(), after) << "no part still ran after the call";
    EXPECT_GT(after, 0u);
}

} // namespace
