#pragma once
// A scratch array for one pass over many rows (a sort's keys and records).
// Touching fresh memory costs a page fault per 4 KB, which is most of the
// cost of a fresh array of a few megabytes; so the last few are kept for the
// next pass of the thread (up to kKept bytes in all) instead of going back to
// the system. Elements are not initialised.
//
// Fresh blocks are not asked for in huge pages: where the system makes such
// a request wait until it has compacted memory into a free huge page (its
// default), the first pass of a process paid tens of milliseconds for it on
// a machine that had been up a while, against about a millisecond for the
// same few megabytes in ordinary pages.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace rt::dw {

namespace scratch {

// One block of memory: where it starts (what is freed) and what it holds.
struct Block {
    void *base = nullptr;
    std::size_t bytes = 0;   // usable from `data`
    void *data = nullptr;
};

constexpr std::size_t kKept = std::size_t(64) << 20;
constexpr std::size_t kSmall = std::size_t(256) << 10;   // cheap enough to take afresh

inline void release(const Block &b) { std::free(b.base); }

// The blocks kept for the next pass of this thread.
struct Kept {
    std::array<Block, 4> blocks{};
    ~Kept()
    {
        for (const Block &b : blocks)
            if (b.base)
                release(b);
    }
    std::size_t total() const
    {
        std::size_t t = 0;
        for (const Block &b : blocks)
            t += b.base ? b.bytes : 0;
        return t;
    }
};

inline Kept &kept()
{
    thread_local Kept k;
    return k;
}

inline Block take(std::size_t bytes)
{
    // the smallest kept block that is large enough
    Kept &k = kept();
    Block *best = nullptr;
    for (Block &b : k.blocks)
        if (b.base && b.bytes >= bytes && (!best || b.bytes < best->bytes))
            best = &b;
    if (best) {
        const Block b = *best;
        *best = Block{};
        return b;
    }
    Block b;
    b.base = std::malloc(bytes ? bytes : 1);
    if (!b.base)
        throw std::bad_alloc();
    b.data = b.base;
    b.bytes = bytes;
    return b;
}

inline void give(const Block &b)
{
    // an empty place, else the smallest kept block when it is smaller
    Kept &k = kept();
    Block *place = nullptr;
    for (Block &slot : k.blocks) {
        if (!slot.base) {
            place = &slot;
            break;
        }
        if (!place || slot.bytes < place->bytes)
            place = &slot;
    }
    const std::size_t freed = place->base ? place->bytes : 0;
    if (b.bytes < kSmall || (place->base && place->bytes >= b.bytes) || k.total() - freed + b.bytes > kKept) {
        release(b);
        return;
    }
    if (place->base)
        release(*place);
    *place = b;
}

} // namespace scratch

template <class T> class Scratch {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit Scratch(std::size_t n) : m_block(scratch::take(n * sizeof(T))), m_data(static_cast<T *>(m_block.data)), m_size(n) {}
    ~Scratch() { scratch::give(m_block); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T *begin() { return m_data; }
    T *end() { return m_data + m_size; }
    T &operator[](std::size_t i) { return m_data[i]; }
    const T &operator[](std::size_t i) const { return m_data[i]; }
    std::size_t size() const { return m_size; }

private:
    scratch::Block m_block;
    T *m_data;
    std::size_t m_size;
};

} // namespace rt::dw
