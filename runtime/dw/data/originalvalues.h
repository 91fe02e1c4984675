#pragma once
// The retrieved values of a row's items changed since, each column once,
// kept in the row values' compact storage: each value after the number of
// its column. An item not among them still holds its retrieved value.
// Empty (no storage at all) until a retrieved row changes.

#include "runtime/dw/data/rowvalues.h"

#include <QVariant>

#include <cstddef>
#include <new>
#include <vector>

namespace rt::dw {

class OriginalValues {
public:
    bool empty() const { return m_kept.empty(); }
    std::size_t size() const { return m_kept.size() / 2; }
    void clear() { m_kept = RowValues(); }
    bool has(int c) const { return placeOf(c) < m_kept.size(); }
    // The value kept for column c into `out`; false when none is.
    bool find(int c, QVariant &out) const
    {
        const std::size_t at = placeOf(c);
        if (at >= m_kept.size())
            return false;
        out = m_kept.at(at + 1);
        return true;
    }
    // Keeps values[k] for column cols[k], k < count (columns not kept yet,
    // each once).
    void keep(const int *cols, const QVariant *values, std::size_t count)
    {
        if (count == 0)
            return;
        // a few at a time (a row's first change) without a block of their own
        constexpr std::size_t kOnStack = 8;
        if (count > kOnStack) {
            std::vector<QVariant> pairs;
            pairs.reserve(2 * count);
            for (std::size_t k = 0; k < count; ++k) {
                pairs.emplace_back(qlonglong(cols[k]));
                pairs.push_back(values[k]);
            }
            m_kept.append(pairs.data(), pairs.size());
            return;
        }
        alignas(QVariant) unsigned char room[2 * kOnStack * sizeof(QVariant)];
        auto *pairs = reinterpret_cast<QVariant *>(room);
        for (std::size_t k = 0; k < count; ++k) {
            new (pairs + 2 * k) QVariant(qlonglong(cols[k]));
            new (pairs + 2 * k + 1) QVariant(values[k]);
        }
        m_kept.append(pairs, 2 * count);
        for (std::size_t k = 0; k < 2 * count; ++k)
            pairs[k].~QVariant();
    }
    // Keeps the values of columns cols[k], k < count, of the row's values
    // `from` (columns not kept yet, each once), copied straight from them.
    void keepFrom(const RowValues &from, const int *cols, std::size_t count)
    {
        m_kept.appendNumbered(cols, from, count);
    }
    // Where they are kept, for fetching ahead.
    const void *address() const { return m_kept.address(); }

private:
    // The place of column c's number in m_kept; size() when not there.
    std::size_t placeOf(int c) const
    {
        const std::size_t n = m_kept.size();
        for (std::size_t i = 0; i < n; i += 2)
            if (m_kept.whole(i) == c)
                return i;
        return n;
    }

    RowValues m_kept;   // column number, value, column number, value, ...
};

} // namespace rt::dw
