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

} // namespace rt
