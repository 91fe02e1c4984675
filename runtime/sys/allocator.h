#pragma once
// How the C allocator treats the program's memory (allocator.cpp): large
// arrays from its heap and freed memory kept for the next action, set when
// the runtime library is loaded; and the heap's growth backed by large pages.

namespace rt {

// To be called in a loop that takes memory in many small pieces (the rows
// of a file or of a retrieval): the part of the allocator's heap grown since
// the last call is given to the system to back with large pages (2 MB
// instead of 4 kB) where it does so on request. A fresh page costs a page
// fault; one large page instead of 512 small ones saves nearly all of them
// for an action's first 100 MB. Cheap when the heap has not grown (no call
// to the system); does nothing where the system or allocator has no such
// pages. Safe on any thread.
// `piece`, when given, is memory the calling thread has just taken in such
// a piece: on a thread of its own the allocator takes it from a heap of
// that thread's, which is given large pages too.
void adviseHeapGrowth(const void *piece = nullptr);

// Gives the memory freed so far back to the system, from every thread's
// heap. The memory one thread frees is taken again only by the allocations
// of that thread: an action whose next step takes much memory on other
// threads than those that freed a large part of it (rows made on helper
// threads and freed, a save on the caller's thread) calls it between the
// two, so that the freed memory does not stay resident beside the new.
// Does nothing where the allocator has no such call.
void releaseFreedMemory();

} // namespace rt
