// The helpers of passes in parts are started once and serve every later
// pass; passes at once on several threads, and a pass inside a part of
// another, each end with every item done once, whatever helpers are free.
#include "runtime/dw/data/helperthreads.h"
#include "runtime/dw/data/inparts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

using rt::dw::inParts;

// The system's number of the running thread: a thread started afresh gets
// a new one (the library's thread handles are reused).
long systemThread()
{
    return long(syscall(SYS_gettid));
}

// Runs a pass over n items checking that each is done once.
bool everyItemOnce(std::size_t n, std::size_t least, const std::function<void(std::size_t)> &also = {})
{
    std::vector<std::atomic<int>> seen(n);
    inParts(n, least, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            seen[i].fetch_add(1);
            if (also)
                also(i);
        }
    });
    for (std::size_t i = 0; i < n; ++i)
        if (seen[i].load() != 1)
            return false;
    return true;
}

TEST(HelperThreads, PassAfterPassIsHelpedByTheSameFewThreads)
{
    std::mutex m;
    std::set<long> threads;
    const long caller = systemThread();
    for (int pass = 0; pass < 40; ++pass) {
        ASSERT_TRUE(everyItemOnce(1 << 15, 1024, [&](std::size_t i) {
            // work enough for the helpers to take parts
            volatile std::size_t x = i;
            for (int k = 0; k < 200; ++k)
                x = x * 31 + std::size_t(k);
            if (i % 512 == 0) {
                const std::lock_guard<std::mutex> lock(m);
                threads.insert(systemThread());
            }
        }));
    }
    threads.erase(caller);
    EXPECT_LE(threads.size(), rt::dw::HelperThreads::kMost) << "helpers started afresh for a pass";
}

TEST(HelperThreads, PassesAtOnceOnSeveralThreadsAndAPassInsideAPartEachDoEveryItemOnce)
{
    std::atomic<int> failed{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 6; ++t)
        callers.emplace_back([&] {
            for (int pass = 0; pass < 20; ++pass)
                if (!everyItemOnce(20000, 1000))
                    failed.fetch_add(1);
        });
    for (std::thread &c : callers)
        c.join();
    EXPECT_EQ(failed.load(), 0);

    // Every helper may be busy with the outer pass: an inner one is done by
    // its caller then.
    std::atomic<int> innerFailed{0};
    std::vector<std::atomic<int>> seen(64);
    inParts(seen.size(), 1, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            seen[i].fetch_add(1);
            if (!everyItemOnce(5000, 500))
                innerFailed.fetch_add(1);
        }
    });
    EXPECT_EQ(innerFailed.load(), 0);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].load(), 1) << i;
}

TEST(HelperThreads, AnOfferWithdrawnBeforeAnyHelperTookItIsNeverRun)
{
    // No helper may take it: all that are free are kept waiting in a pass
    // of their own until the offer is withdrawn.
    std::atomic<bool> release{false};
    std::atomic<std::size_t> holding{0};
    auto hold = rt::dw::HelperThreads::offer(
        [&] {
            holding.fetch_add(1);
            while (!release.load())
                std::this_thread::yield();
        },
        rt::dw::HelperThreads::kMost);
    while (holding.load() < rt::dw::HelperThreads::kMost)
        std::this_thread::yield();
    std::atomic<bool> ran{false};
    auto late = rt::dw::HelperThreads::offer([&] { ran.store(true); }, 2);
    rt::dw::HelperThreads::withdraw(late);
    release.store(true);
    rt::dw::HelperThreads::withdraw(hold);
    // a pass of every helper afterwards: had the offer stayed, one of them
    // would have run it before taking this one
    for (int pass = 0; pass < 5; ++pass)
        ASSERT_TRUE(everyItemOnce(1 << 15, 1024));
    EXPECT_FALSE(ran.load());
}

} // namespace
