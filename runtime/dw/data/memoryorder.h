#pragma once
// The order in which rows lie in memory, for a pass over many rows.
//
// A row's values are taken when the row is made, so rows lie in memory in
// the order of their ids. After a sort (a retrieve sorts too) the list's
// order is not that one, and a pass in the list's order reads a row and
// its values at random places, each a cache and TLB miss; in memory order
// it reads them in sequence. Finding that order reads every row's id once,
// which costs about what such a pass over the rows in sequence saves, so a
// list whose rows look in order on a sample is taken as it is.

#include "runtime/dw/data/rowstore.h"
#include "runtime/dw/data/scratch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rt::dw {

class MemoryOrder {
public:
    // The first `count` rows of `rows`.
    MemoryOrder(const std::vector<Row *> &rows, std::size_t count)
        : m_inOrder(looksInOrder(rows, count)), m_order(m_inOrder ? 0 : count)
    {
        if (!m_inOrder)
            sortByIds(rows);
    }
    // The index (into rows) of the j-th row in memory.
    std::size_t operator[](std::size_t j) const { return m_inOrder ? j : std::size_t(m_order[j]); }

private:
    static bool looksInOrder(const std::vector<Row *> &rows, std::size_t count)
    {
        constexpr std::size_t kSample = 64;
        if (count < 1024)
            return true;
        for (std::size_t s = 1; s <= kSample; ++s)
            if (rows[(s - 1) * (count - 1) / kSample]->id > rows[s * (count - 1) / kSample]->id)
                return false;
        return true;
    }

    void sortByIds(const std::vector<Row *> &rows)
    {
        const std::size_t count = m_order.size();
        Scratch<std::uint32_t> ids(count);
        std::uint32_t top = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i + 32 < count)
                __builtin_prefetch(&rows[i + 32]->id);
            ids[i] = rows[i]->id;
            top = std::max(top, ids[i]);
        }
        // ids are unique: one slot each
        constexpr std::uint32_t none = ~std::uint32_t(0);
        Scratch<std::uint32_t> at(std::size_t(top) + 1);
        std::fill(at.begin(), at.end(), none);
        for (std::size_t i = 0; i < count; ++i)
            at[ids[i]] = std::uint32_t(i);
        std::size_t k = 0;
        for (std::uint32_t i : at)
            if (i != none)
                m_order[k++] = i;
    }

    bool m_inOrder;
    Scratch<std::uint32_t> m_order;
};

} // namespace rt::dw
