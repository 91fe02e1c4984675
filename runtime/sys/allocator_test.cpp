#include "runtime/sys/allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Whether the system gives large pages to memory that asks for them
// (transparent huge pages in "always" or "madvise" mode).
bool largePagesOnRequest()
{
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(in, modes);
    return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

// The "THPeligible" line of the mapping of /proc/self/smaps that holds
// `at`: 1 when the memory may have large pages, 0 when not, -1 when no
// mapping holds it.
int largePagesAt(const void *at)
{
    const auto a = reinterpret_cast<std::uintptr_t>(at);
    std::ifstream in("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            inside = from <= a && a < to;
            continue;
        }
        if (inside && line.rfind("THPeligible:", 0) == 0)
            return std::atoi(line.c_str() + 12);
    }
    return -1;
}

// Rows' worth of small pieces, as a big list takes them: about `mb` MB in
// pieces of 800 bytes, each advised as it comes; answers the last piece.
void *takePieces(std::vector<void *> &pieces, int mb)
{
    for (int i = 0; i < mb * 1310; ++i) {
        pieces.push_back(std::malloc(800));
        rt::adviseHeapGrowth(pieces.back());
    }
    return pieces.back();
}

// The memory a list's rows grow into may have large pages, on the main
// thread and on a helper thread (whose pieces the allocator takes from a
// heap of that thread's); without the advice neither may.
TEST(AllocatorTest, MemoryGrownByManySmallPiecesMayHaveLargePages)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's own allocator takes the place of the C library's heap";
#endif
    if (!largePagesOnRequest())
        GTEST_SKIP() << "the system gives no large pages on request";
    std::vector<void *> pieces;
    void *last = takePieces(pieces, 100);
    EXPECT_EQ(largePagesAt(last), 1) << "main thread";

    std::vector<void *> threadPieces;
    void *threadLast = nullptr;
    std::thread helper([&] { threadLast = takePieces(threadPieces, 40); });
    helper.join();
    EXPECT_EQ(largePagesAt(threadLast), 1) << "helper thread";

    for (void *p : pieces)
        std::free(p);
    for (void *p : threadPieces)
        std::free(p);
    // Grown again after the memory went back: advised again.
    pieces.clear();
    last = takePieces(pieces, 100);
    EXPECT_EQ(largePagesAt(last), 1) << "grown again";
    for (void *p : pieces)
        std::free(p);
}

} // namespace
