#pragma once
// The threads that help a pass in parts (inparts.h), kept for the life of
// the process. Starting a thread costs about a millisecond on the virtual
// machines the program runs on, several on a busy one, and the caller pays
// it: a pass over 100,000 rows that started its helpers afresh paid that
// for each of them, every time.
//
// A pass offers its work to a number of helpers; each helper that is free
// takes the offer and runs it once. Helpers are started only while there
// are fewer of them, free or busy, than the offers want (up to kMost), and
// then wait for the next offer. What no helper has taken by the time the caller has done the work
// itself is withdrawn. Two passes at once (on two threads) each get the
// helpers that are free and do the rest themselves.

#include <cstddef>
#include <functional>
#include <memory>

namespace rt::dw {

class HelperThreads {
public:
    static constexpr std::size_t kMost = 8;

    // Offers `run` to up to `count` helpers, each running it once; `run`
    // must not throw. Answers the offer, for withdraw().
    static std::shared_ptr<const void> offer(std::function<void()> run, std::size_t count);
    // Takes back what no helper has taken of the offer yet; a helper that
    // took it may still be running it.
    static void withdraw(const std::shared_ptr<const void> &offer);
};

} // namespace rt::dw
