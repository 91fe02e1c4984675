#pragma once
// Arrays of the system: 1-based.

#include "runtime/core/error.h"

#include <vector>

namespace rt {

// An array declared without bounds: reading past the end answers the
// default (null) value, assigning past the end grows it.
template <class T> class Array {
public:
    Array() = default;
    Array(std::initializer_list<T> init) : m_items(init) {}

    long upperBound() const { return long(m_items.size()); }
    T get(long i) const
    {
        if (i < 1)
            throwArrayBounds(i);
        return i <= upperBound() ? m_items[size_t(i - 1)] : T();
    }
    T operator[](long i) const { return get(i); }
    // Element for writing; grows the array up to i.
    T &at(long i)
    {
        if (i < 1)
            throwArrayBounds(i);
        if (i > upperBound())
            m_items.resize(size_t(i));
        return m_items[size_t(i - 1)];
    }
    void set(long i, const T &v) { at(i) = v; }
    void append(const T &v) { m_items.push_back(v); }
    void clear() { m_items.clear(); }
    const std::vector<T> &items() const { return m_items; }

private:
    std::vector<T> m_items;
};

// An array declared with bounds [Lo to Hi]: any index outside raises the
// array-bounds run-time error.
template <class T, long Lo, long Hi> class BoundedArray {
    static_assert(Lo <= Hi);

public:
    static constexpr long lowerBound() { return Lo; }
    static constexpr long upperBound() { return Hi; }
    const T &operator[](long i) const { return m_items[index(i)]; }
    T &operator[](long i) { return m_items[index(i)]; }

private:
    static size_t index(long i)
    {
        if (i < Lo || i > Hi)
            throwArrayBounds(i);
        return size_t(i - Lo);
    }
    T m_items[Hi - Lo + 1] = {};
};

} // namespace rt
