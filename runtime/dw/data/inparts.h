#pragma once
// A pass over many rows in parts on several threads: work(first, last)
// runs for consecutive ranges covering [0, n), on up to four threads when
// there are enough items for them to pay (`least` a thread), else all on
// the caller's thread. The parts must touch nothing in common. The caller
// waits for all of them; an exception from a part is rethrown once all
// have ended.
//
// The helpers are the process's (helperthreads.h), started once.
//
// Each thread takes the next part as long as one is left, and there are
// several parts a thread: on a busy machine a helper that gets no
// processor for a while leaves its parts to the threads that run (the
// caller's among them), instead of keeping the caller waiting for it. A
// helper that starts after the last part was taken ends without touching
// the work; the caller waits for the parts, not for the helpers.

#include "runtime/dw/data/helperthreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace rt::dw {

// Parts 0..parts-1, part(p) for each, taken by up to `helpers` of the
// process's helpers as soon as they are free while the caller runs
// beside() (reading what comes next, say); then the caller takes the parts
// left itself and waits for every part taken. An exception of a part is
// rethrown once all have ended; one of beside() too, the parts no thread
// had taken then left undone.
template <class Part, class Beside> void partsBeside(std::size_t parts, std::size_t helpers, Part part, Beside beside)
{
    struct State {
        std::atomic<std::size_t> next{0};
        std::mutex m;
        std::condition_variable allDone;
        std::size_t done = 0;
        std::exception_ptr error;
    };
    const auto state = std::make_shared<State>();
    auto ended = [parts](State &s, std::size_t count, std::exception_ptr e) {
        const std::lock_guard<std::mutex> lock(s.m);
        if (e && !s.error)
            s.error = e;
        s.done += count;
        if (s.done == parts)
            s.allDone.notify_all();
    };
    // Runs parts while any is left; `part` is reached only through a part
    // taken, and the caller is still waiting for every part taken.
    auto takeParts = [parts, &part, ended](State &s) {
        for (std::size_t p; (p = s.next.fetch_add(1)) < parts;) {
            std::exception_ptr e;
            try {
                part(p);
            } catch (...) {
                e = std::current_exception();
            }
            ended(s, 1, e);
        }
    };
    const auto offer = helpers > 0 && parts > 0 ? HelperThreads::offer([state, takeParts] { takeParts(*state); }, std::min(helpers, parts))
                                                : nullptr;
    std::exception_ptr besideError;
    try {
        beside();
    } catch (...) {
        besideError = std::current_exception();
    }
    if (besideError) {
        std::size_t left = 0;
        while (state->next.fetch_add(1) < parts)
            ++left;
        if (left > 0)
            ended(*state, left, nullptr);
    } else {
        takeParts(*state);
    }
    HelperThreads::withdraw(offer);
    std::unique_lock<std::mutex> lock(state->m);
    state->allDone.wait(lock, [&] { return state->done == parts; });
    if (besideError)
        std::rethrow_exception(besideError);
    if (state->error)
        std::rethrow_exception(state->error);
}

template <class Work> void inParts(std::size_t n, std::size_t least, Work work)
{
    constexpr std::size_t kMostThreads = 4;
    constexpr std::size_t kPartsAThread = 4;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min({cores, kMostThreads, least > 0 ? n / least : n});
    if (threads <= 1) {
        work(std::size_t(0), n);
        return;
    }
    const std::size_t parts = threads * kPartsAThread;
    partsBeside(
        parts, threads - 1, [n, parts, &work](std::size_t p) { work(p * n / parts, (p + 1) * n / parts); }, [] {});
}

} // namespace rt::dw
