#pragma once
// One mark per item of a row (whether it changed since it was retrieved),
// in one word kept in the row: for up to 56 columns the marks and their
// count lie in the word itself, so that marking the items of many rows
// costs no allocation and no memory of its own to fetch; a wider list's
// marks lie in words of their own that the word points to.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace rt::dw {

class ItemMarks {
public:
    ItemMarks() = default;
    ItemMarks(const ItemMarks &o) : m_word(o.m_word)
    {
        if (wide()) {
            const std::size_t n = 1 + words(o.size());
            auto *copy = new std::uint64_t[n];
            std::memcpy(copy, o.block(), n * sizeof(std::uint64_t));
            m_word = std::uint64_t(reinterpret_cast<std::uintptr_t>(copy));
        }
    }
    ItemMarks(ItemMarks &&o) noexcept : m_word(std::exchange(o.m_word, 0)) {}
    ItemMarks &operator=(const ItemMarks &o)
    {
        ItemMarks copy(o);
        std::swap(m_word, copy.m_word);
        return *this;
    }
    ItemMarks &operator=(ItemMarks &&o) noexcept
    {
        std::swap(m_word, o.m_word);
        return *this;
    }
    ~ItemMarks() { free(); }

    // No marks at all (no item changed); size() is 0.
    bool empty() const { return m_word == 0; }
    std::size_t size() const
    {
        if (m_word & kInline)
            return std::size_t((m_word >> 1) & kCountMask);
        return m_word ? std::size_t(block()[0]) : 0;
    }
    // `n` marks, all clear.
    void reset(std::size_t n)
    {
        free();
        if (n == 0)
            return;
        if (n <= kInlineMarks) {
            m_word = kInline | (std::uint64_t(n) << 1);
            return;
        }
        const std::size_t k = 1 + words(n);
        auto *b = new std::uint64_t[k]();
        b[0] = n;
        m_word = std::uint64_t(reinterpret_cast<std::uintptr_t>(b));
    }
    void clear() { reset(0); }
    bool operator[](std::size_t c) const
    {
        if (m_word & kInline)
            return (m_word >> (kFirstMark + c)) & 1u;
        return (block()[1 + c / 64] >> (c & 63)) & 1u;
    }
    void set(std::size_t c, bool on)
    {
        std::uint64_t *w = nullptr;
        std::uint64_t bit = 0;
        if (m_word & kInline) {
            w = &m_word;
            bit = std::uint64_t(1) << (kFirstMark + c);
        } else {
            w = block() + 1 + c / 64;
            bit = std::uint64_t(1) << (c & 63);
        }
        *w = on ? (*w | bit) : (*w & ~bit);
    }
    void push_back(bool on)
    {
        const std::size_t c = size();
        if (c < kInlineMarks) {
            // one more in the word
            m_word = (m_word & ~(kCountMask << 1)) | kInline | (std::uint64_t(c + 1) << 1);
        } else if (c == kInlineMarks || c % 64 == 0) {
            // into words of their own, or one word more
            ItemMarks wider;
            wider.reset(c + 1);
            for (std::size_t i = 0; i < c; ++i)
                if ((*this)[i])
                    wider.set(i, true);
            *this = std::move(wider);
        } else {
            block()[0] = c + 1;
        }
        set(c, on);
    }
    bool any() const
    {
        if (m_word & kInline)
            return (m_word >> kFirstMark) != 0;
        if (!m_word)
            return false;
        const std::uint64_t *b = block();
        for (std::size_t k = 1; k <= words(std::size_t(b[0])); ++k)
            if (b[k])
                return true;
        return false;
    }

private:
    // The word: 0 (no marks), or bit 0 set, the count in bits 1..7 and the
    // marks from bit 8 on, or else where the count and the words of the
    // marks lie (a pointer, whose bit 0 is clear).
    static constexpr std::uint64_t kInline = 1;
    static constexpr std::uint64_t kCountMask = 0x7f;
    static constexpr unsigned kFirstMark = 8;
    static constexpr std::size_t kInlineMarks = 64 - kFirstMark;

    static std::size_t words(std::size_t n) { return (n + 63) / 64; }
    bool wide() const { return m_word && !(m_word & kInline); }
    std::uint64_t *block() const { return reinterpret_cast<std::uint64_t *>(std::uintptr_t(m_word)); }
    void free()
    {
        if (wide())
            delete[] block();
        m_word = 0;
    }

    std::uint64_t m_word = 0;
};
static_assert(sizeof(ItemMarks) == 8);

} // namespace rt::dw
