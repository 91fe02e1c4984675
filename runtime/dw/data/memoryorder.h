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
//
// One action often makes several passes over the same rows (read some
// columns, sort, write others). The order found last on a thread is kept
// with the rows it was found for, and a pass over the same rows in the same
// places takes it again. Any order of the rows is a correct one to visit
// them in, so a kept order can only be slower, never wrong.

#include "runtime/dw/data/rowstore.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rt::dw {

class MemoryOrder {
public:
    // The first `count` rows of `rows`.
    MemoryOrder(const std::vector<Row *> &rows, std::size_t count)
        : m_found(looksInOrder(rows, count) ? nullptr : find(rows, count)),
          m_order(m_found ? m_found->order.data() : nullptr)
    {
    }
    // The index (into rows) of the j-th row in memory.
    std::size_t operator[](std::size_t j) const { return m_order ? std::size_t(m_order[j]) : j; }

private:
    struct Found {
        std::vector<const Row *> rows;   // the rows it was found for
        std::vector<std::uint32_t> order;
    };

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

    static std::shared_ptr<const Found> find(const std::vector<Row *> &rows, std::size_t count)
    {
        thread_local std::shared_ptr<const Found> last;
        if (last && last->rows.size() == count && std::equal(rows.begin(), rows.begin() + std::ptrdiff_t(count), last->rows.begin()))
            return last;
        auto f = std::make_shared<Found>();
        f->rows.assign(rows.begin(), rows.begin() + std::ptrdiff_t(count));
        f->order = sortByIds(rows, count);
        last = f;
        return f;
    }

    static std::vector<std::uint32_t> sortByIds(const std::vector<Row *> &rows, std::size_t count)
    {
        std::vector<std::uint32_t> ids(count);
        std::uint32_t top = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i + 32 < count)
                __builtin_prefetch(&rows[i + 32]->id);
            ids[i] = rows[i]->id;
            top = std::max(top, ids[i]);
        }
        // ids are unique: one slot each (were one met twice, the rows are
        // taken in their own order rather than one of them skipped)
        constexpr std::uint32_t none = ~std::uint32_t(0);
        std::vector<std::uint32_t> at(std::size_t(top) + 1, none);
        for (std::size_t i = 0; i < count; ++i) {
            if (at[ids[i]] != none) {
                for (std::size_t j = 0; j < count; ++j)
                    ids[j] = std::uint32_t(j);
                return ids;
            }
            at[ids[i]] = std::uint32_t(i);
        }
        std::size_t k = 0;
        for (std::uint32_t i : at)
            if (i != none)
                ids[k++] = i;
        return ids;
    }

    std::shared_ptr<const Found> m_found;
    const std::uint32_t *m_order;
};

} // namespace rt::dw
