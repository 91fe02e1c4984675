// How the C allocator treats the program's large arrays.
//
// One user action over a big list takes arrays of a few megabytes and gives
// them back when it ends: a sort's keys, the students a division reads, the
// values a column write converts. By default the allocator maps each such
// array afresh and returns it to the system when it is freed (or trims the
// top of its heap), so the next action touches fresh pages again, and a
// fresh page costs a page fault: about 15 microseconds each on the virtual
// machines the program runs on, 4 ms for every megabyte. Here arrays up to
// the allocator's limit come from its heap, and up to kKeptFree bytes that
// it frees stay with the program for the next action. Memory in use is not
// changed by this; only what the program holds between actions.
//
// Set when the runtime library is loaded, so that the program, its tests
// and its benchmarks run with the same allocator.
//
// The first action over a big list still finds no freed memory to take: a
// file of 100,000 students read into a list grows the heap by some 150 MB,
// 40,000 fresh pages, most of a second in page faults alone. The heap's
// growth is therefore backed by large pages (adviseHeapGrowth): with the
// system's transparent huge pages in "madvise" mode (the common default)
// one fault brings 2 MB.
#include "runtime/sys/allocator.h"

#include <cstdlib>   // defines __GLIBC__ with the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#endif

namespace {

#if defined(__GLIBC__)
constexpr int kHeapArrays = 32 << 20;   // the allocator's largest threshold on 64 bits
constexpr int kKeptFree = 64 << 20;

#if defined(__linux__)
// The end of the heap as far as it was given large pages: at first where it
// ended when the library was loaded.
std::atomic<std::uintptr_t> g_advised{0};
// Where the main heap starts (the process's first break); memory below it or
// above the break is not the main heap's. 0 when not known.
std::uintptr_t g_heapStart = 0;

// The process's first break: the 47th field of /proc/self/stat.
std::uintptr_t firstBreak()
{
    char buf[1024];
    FILE *f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return 0;
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // (the fields after the name in brackets, which may hold anything)
    const char *p = std::strrchr(buf, ')');
    for (int field = 2; p && field < 47; ++field)
        p = std::strchr(p + 1, ' ');
    return p ? std::uintptr_t(std::strtoull(p + 1, nullptr, 10)) : 0;
}
#endif

const bool g_allocatorSet = [] {
    mallopt(M_MMAP_THRESHOLD, kHeapArrays);
    mallopt(M_TOP_PAD, kKeptFree);
#if defined(__linux__)
    g_heapStart = firstBreak();
    g_advised = reinterpret_cast<std::uintptr_t>(sbrk(0));
#endif
    return true;
}();
#endif

} // namespace

namespace rt {

void adviseHeapGrowth(const void *piece)
{
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    // (the allocator grows its main heap by the break, kKeptFree at least at
    // a time; a thread's heaps are blocks of kThreadHeap bytes, aligned to
    // their size, each mapped whole and opened as it fills)
    constexpr std::uintptr_t kThreadHeap = std::uintptr_t(2) * kHeapArrays;
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const auto at = reinterpret_cast<std::uintptr_t>(piece);
    if (piece && g_heapStart && (at < g_heapStart || at >= end)) {
        thread_local std::uintptr_t advisedBlock = 0;
        const std::uintptr_t block = at & ~(kThreadHeap - 1);
        if (block != advisedBlock) {
            advisedBlock = block;
            madvise(reinterpret_cast<void *>(block), kThreadHeap, MADV_HUGEPAGE);
        }
        // (and the main heap, which the arrays of the same work grow)
    }
    std::uintptr_t advised = g_advised.load(std::memory_order_relaxed);
    if (end == advised)
        return;
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    if (end < advised) {
        // The heap was trimmed: what grows again is new.
        g_advised.compare_exchange_strong(advised, end, std::memory_order_relaxed);
        return;
    }
    if (!g_advised.compare_exchange_strong(advised, end, std::memory_order_relaxed))
        return;   // another thread gives it
    const std::uintptr_t from = advised & ~(page - 1);
    madvise(reinterpret_cast<void *>(from), end - from, MADV_HUGEPAGE);
#else
    (void)piece;
#endif
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace rt
