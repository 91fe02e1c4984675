#pragma once
// The values of one row, one per column, in storage that copies of the row
// share: copying a row (a DataWindow's rows copied into another's) takes
// no room for its values until one of the copies writes one, and only that
// one then gets storage of its own. Reading never copies; writing goes
// through mutableAt()/mutableData(), which take the storage for this row
// alone first. The count is atomic, so that rows apart may be written on
// several threads at once.

#include <QVariant>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <utility>
#include <vector>

namespace rt::dw {

class RowValues {
public:
    RowValues() = default;
    // Takes the values; `values` is left empty, with its capacity.
    RowValues(std::vector<QVariant> &&values) { assign(std::move(values)); }
    RowValues(std::initializer_list<QVariant> values)
    {
        m_d = Block::make(values.size());
        QVariant *to = m_d->items();
        for (const QVariant &v : values)
            new (to++) QVariant(v);
    }
    RowValues(const RowValues &o) noexcept : m_d(o.m_d)
    {
        if (m_d)
            m_d->ref.fetch_add(1, std::memory_order_relaxed);
    }
    RowValues(RowValues &&o) noexcept : m_d(std::exchange(o.m_d, nullptr)) {}
    RowValues &operator=(const RowValues &o) noexcept
    {
        RowValues copy(o);
        std::swap(m_d, copy.m_d);
        return *this;
    }
    RowValues &operator=(RowValues &&o) noexcept
    {
        std::swap(m_d, o.m_d);
        return *this;
    }
    ~RowValues() { release(m_d); }

    std::size_t size() const { return m_d ? m_d->size : 0; }
    bool empty() const { return size() == 0; }
    const QVariant *data() const { return m_d ? m_d->items() : nullptr; }
    const QVariant &operator[](std::size_t i) const { return m_d->items()[i]; }
    const QVariant *begin() const { return data(); }
    const QVariant *end() const { return data() + size(); }

    // Whether another row holds the same storage.
    bool isShared() const { return m_d && m_d->ref.load(std::memory_order_acquire) > 1; }
    bool sharesWith(const RowValues &o) const { return m_d && m_d == o.m_d; }

    // ---- writing: the storage becomes this row's own first --------------
    QVariant &mutableAt(std::size_t i)
    {
        detach();
        return m_d->items()[i];
    }
    QVariant *mutableData()
    {
        detach();
        return m_d ? m_d->items() : nullptr;
    }
    // Replaces the values; `values` is left empty, with its capacity.
    void assign(std::vector<QVariant> &&values)
    {
        Block *b = Block::make(values.size());
        QVariant *to = b->items();
        for (QVariant &v : values)
            new (to++) QVariant(std::move(v));
        values.clear();
        release(std::exchange(m_d, b));
    }

private:
    struct alignas(alignof(QVariant)) Block {
        std::atomic<int> ref{1};
        std::uint32_t size = 0;

        QVariant *items() { return reinterpret_cast<QVariant *>(this + 1); }
        static Block *make(std::size_t n)
        {
            void *at = ::operator new(sizeof(Block) + n * sizeof(QVariant));
            Block *b = new (at) Block;
            b->size = std::uint32_t(n);
            return b;
        }
    };
    static_assert(sizeof(Block) % alignof(QVariant) == 0);

    static void release(Block *b) noexcept
    {
        if (!b || b->ref.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        QVariant *items = b->items();
        for (std::uint32_t i = 0; i < b->size; ++i)
            items[i].~QVariant();
        b->~Block();
        ::operator delete(b);
    }
    void detach()
    {
        if (!isShared())
            return;
        Block *b = Block::make(m_d->size);
        const QVariant *from = m_d->items();
        QVariant *to = b->items();
        for (std::uint32_t i = 0; i < m_d->size; ++i)
            new (to + i) QVariant(from[i]);
        release(std::exchange(m_d, b));
    }

    Block *m_d = nullptr;
};

} // namespace rt::dw
