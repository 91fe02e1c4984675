// Keeps processor cores busy until it is stopped, one spinning thread a core
// (every core unless told): the second process of `bench/run --busy`, so
// that the benchmarks are measured on a machine that has other work to do,
// and of `scripts/test --busy`, so that the tests are run on one.
//
//   bench_busy [threads]
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : int(std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<unsigned long> sink{0};
    std::vector<std::thread> spinning;
    for (int i = 0; i < threads; ++i)
        spinning.emplace_back([&sink] {
            unsigned long x = 1;
            for (;;) {
                for (int k = 0; k < 1000000; ++k)
                    x = x * 6364136223846793005UL + 1442695040888963407UL;
                sink.fetch_add(x & 1, std::memory_order_relaxed);
            }
        });
    for (std::thread &t : spinning)
        t.join();
}
