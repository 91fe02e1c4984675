#include "runtime/dw/data/helperthreads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace rt::dw {

namespace {

struct Offer {
    std::function<void()> run;
    std::size_t left;   // helpers that may still take it
};

struct Helpers {
    std::mutex m;
    std::condition_variable offered;
    std::deque<std::shared_ptr<Offer>> offers;
    std::size_t started = 0;
};

// Never destroyed: the helpers wait on it until the process ends.
Helpers &helpers()
{
    static Helpers *h = new Helpers;
    return *h;
}

void help(Helpers &h)
{
    std::unique_lock<std::mutex> lock(h.m);
    for (;;) {
        h.offered.wait(lock, [&] { return !h.offers.empty(); });
        std::shared_ptr<Offer> o = h.offers.front();
        if (--o->left == 0)
            h.offers.pop_front();
        lock.unlock();
        o->run();
        o.reset();
        lock.lock();
    }
}

} // namespace

std::shared_ptr<const void> HelperThreads::offer(std::function<void()> run, std::size_t count)
{
    if (count == 0)
        return nullptr;
    auto o = std::make_shared<Offer>(Offer{std::move(run), count});
    Helpers &h = helpers();
    std::size_t start = 0;
    {
        const std::lock_guard<std::mutex> lock(h.m);
        h.offers.push_back(o);
        // Helpers busy with an offer taken are counted as well: they are
        // soon free again, and a pass that follows another at once (a
        // retrieve's stretches) would otherwise start one after another.
        // Each thread's memory is its own (the allocator's arenas).
        std::size_t wanted = 0;
        for (const auto &w : h.offers)
            wanted += w->left;
        wanted = std::min(wanted, kMost);
        start = wanted > h.started ? wanted - h.started : 0;
        h.started += start;
    }
    if (count == 1)
        h.offered.notify_one();
    else
        h.offered.notify_all();
    for (std::size_t t = 0; t < start; ++t) {
        try {
            std::thread([&h] { help(h); }).detach();
        } catch (const std::system_error &) {
            // no more threads to be had: the caller does the work
            const std::lock_guard<std::mutex> lock(h.m);
            h.started -= start - t;
            break;
        }
    }
    return o;
}

void HelperThreads::withdraw(const std::shared_ptr<const void> &offer)
{
    if (!offer)
        return;
    Helpers &h = helpers();
    const std::lock_guard<std::mutex> lock(h.m);
    const auto at = std::find_if(h.offers.begin(), h.offers.end(), [&](const auto &o) { return o.get() == offer.get(); });
    if (at != h.offers.end())
        h.offers.erase(at);
}

} // namespace rt::dw
