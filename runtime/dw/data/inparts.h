#pragma once
// A pass over many rows in parts on several threads: work(first, last)
// runs for consecutive ranges covering [0, n), each on its own thread when
// there are enough items for it to pay (`least` a part), else all on the
// caller's thread. The parts must touch nothing in common. The caller
// waits for all of them; an exception from a part is rethrown once all
// have ended.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace rt::dw {

template <class Work> void inParts(std::size_t n, std::size_t least, Work work)
{
    constexpr std::size_t kMostParts = 4;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t parts = std::min({cores, kMostParts, least > 0 ? n / least : n});
    if (parts <= 1) {
        work(std::size_t(0), n);
        return;
    }
    std::vector<std::exception_ptr> errors(parts);
    auto run = [&](std::size_t p) {
        try {
            work(p * n / parts, (p + 1) * n / parts);
        } catch (...) {
            errors[p] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::size_t started = 1;
    try {
        for (; started < parts; ++started)
            threads.emplace_back(run, started);
    } catch (const std::system_error &) {
        // no more threads to be had: the rest run here
    }
    run(0);
    for (std::size_t p = started; p < parts; ++p)
        run(p);
    for (std::thread &t : threads)
        t.join();
    for (const std::exception_ptr &e : errors)
        if (e)
            std::rethrow_exception(e);
}

} // namespace rt::dw
