#pragma once
// The bytes the database holds for a row's retrieved texts that are no
// valid UTF-8 (written by another program: GBK bytes, a lone surrogate), by
// column, each a QByteArray. Almost no row has any: such a row keeps them
// in a list of its own, every other row one empty pointer.

#include <QByteArray>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

namespace rt::dw {

class StoredBytes {
public:
    StoredBytes() = default;
    StoredBytes(const StoredBytes &o) : m_list(o.m_list ? std::make_unique<List>(*o.m_list) : nullptr) {}
    StoredBytes(StoredBytes &&) noexcept = default;
    StoredBytes &operator=(const StoredBytes &o)
    {
        StoredBytes copy(o);
        std::swap(m_list, copy.m_list);
        return *this;
    }
    StoredBytes &operator=(StoredBytes &&) noexcept = default;

    bool empty() const { return !m_list; }
    // Column c's bytes; nullptr when the row has none for it.
    const QVariant *find(int c) const
    {
        if (m_list)
            for (const auto &b : *m_list)
                if (b.first == c)
                    return &b.second;
        return nullptr;
    }
    void keep(int c, QByteArray bytes)
    {
        if (!m_list)
            m_list = std::make_unique<List>();
        m_list->emplace_back(c, QVariant(std::move(bytes)));
    }
    // Keeps those of the columns for which `keep(c)` answers true.
    template <class F> void keepOnly(F keep)
    {
        if (!m_list)
            return;
        List now;
        for (auto &b : *m_list)
            if (keep(b.first))
                now.push_back(std::move(b));
        if (now.empty())
            m_list.reset();
        else
            *m_list = std::move(now);
    }
    void clear() { m_list.reset(); }

private:
    using List = std::vector<std::pair<int, QVariant>>;
    std::unique_ptr<List> m_list;
};

} // namespace rt::dw
