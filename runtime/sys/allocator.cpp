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

#include <cstdlib>   // defines __GLIBC__ with the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
constexpr int kHeapArrays = 32 << 20;   // the allocator's largest threshold on 64 bits
constexpr int kKeptFree = 64 << 20;

const bool g_allocatorSet = [] {
    mallopt(M_MMAP_THRESHOLD, kHeapArrays);
    mallopt(M_TOP_PAD, kKeptFree);
    return true;
}();
#endif

} // namespace
