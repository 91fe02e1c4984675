#pragma once
// One mark per item of a row (whether it changed since it was retrieved),
// kept in the row itself for up to 64 columns: marking the items of many
// rows then costs no allocation and no memory of its own to fetch.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rt::dw {

class ItemMarks {
public:
    // No marks at all (no item changed); size() is 0.
    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    // `n` marks, all clear.
    void reset(std::size_t n)
    {
        m_size = std::uint32_t(n);
        m_inline = 0;
        if (n > kInline)
            m_more.assign((n + 63) / 64, 0);
        else
            m_more.clear();
    }
    void clear() { reset(0); }
    bool operator[](std::size_t c) const { return (word(c) >> (c & 63)) & 1u; }
    void set(std::size_t c, bool on)
    {
        std::uint64_t &w = word(c);
        const std::uint64_t bit = std::uint64_t(1) << (c & 63);
        w = on ? (w | bit) : (w & ~bit);
    }
    void push_back(bool on)
    {
        const std::size_t c = m_size;
        if (c == kInline) {
            m_more.assign(2, 0);
            m_more[0] = m_inline;
        } else if (c > kInline && c % 64 == 0) {
            m_more.push_back(0);
        }
        ++m_size;
        set(c, on);
    }
    bool any() const
    {
        if (m_size <= kInline)
            return m_inline != 0;
        for (std::uint64_t w : m_more)
            if (w)
                return true;
        return false;
    }

private:
    static constexpr std::size_t kInline = 64;
    std::uint64_t word(std::size_t c) const { return m_size <= kInline ? m_inline : m_more[c / 64]; }
    std::uint64_t &word(std::size_t c) { return m_size <= kInline ? m_inline : m_more[c / 64]; }

    std::uint64_t m_inline = 0;
    std::vector<std::uint64_t> m_more;   // more than 64 columns
    std::uint32_t m_size = 0;
};

} // namespace rt::dw
