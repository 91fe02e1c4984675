#include "runtime/dw/data/rowstore.h"

#include <algorithm>

namespace rt::dw {

bool Row::anyModified() const
{
    return std::find(modified.begin(), modified.end(), true) != modified.end();
}

RowStore::~RowStore()
{
    clear();
}

void RowStore::setColumns(std::vector<DataColumn> cols)
{
    clear();
    m_cols = std::move(cols);
    m_nextId = 1;
}

void RowStore::invalidateViews()
{
    m_viewsValid = false;
    ++m_version;
}

void RowStore::rebuildViews() const
{
    m_primaryView.clear();
    m_filterView.clear();
    m_primaryView.reserve(m_order.size() - size_t(m_hidden));
    m_filterView.reserve(size_t(m_hidden));
    for (Row *r : m_order)
        (r->hidden ? m_filterView : m_primaryView).push_back(r);
    m_viewsValid = true;
}

const std::vector<Row *> &RowStore::primary() const
{
    if (m_hidden == 0)
        return m_order;
    if (!m_viewsValid)
        rebuildViews();
    return m_primaryView;
}

const std::vector<Row *> &RowStore::filtered() const
{
    static const std::vector<Row *> none;
    if (m_hidden == 0)
        return none;
    if (!m_viewsValid)
        rebuildViews();
    return m_filterView;
}

long RowStore::count(Buf b) const
{
    switch (b) {
    case Buf::Primary: return long(m_order.size()) - m_hidden;
    case Buf::Filter: return m_hidden;
    case Buf::Delete: return long(m_deleted.size());
    }
    return 0;
}

Row *RowStore::row(Buf b, long index) const
{
    if (index < 0 || index >= count(b))
        return nullptr;
    switch (b) {
    case Buf::Primary: return primary()[size_t(index)];
    case Buf::Filter: return filtered()[size_t(index)];
    case Buf::Delete: return m_deleted[size_t(index)];
    }
    return nullptr;
}

Row *RowStore::makeRow()
{
    Row *r = new Row;
    r->values.reserve(m_cols.size());
    for (const DataColumn &c : m_cols)
        r->values.push_back(c.initial.isValid() ? c.initial : c.type.nullValue());
    r->id = m_nextId++;
    r->status = RowStatus::New;
    return r;
}

Row *RowStore::makeRow(std::vector<QVariant> &&values)
{
    Row *r = new Row;
    r->values = std::move(values);
    r->id = m_nextId++;
    r->status = RowStatus::New;
    return r;
}

QVariant RowStore::initialValue(int col) const
{
    const DataColumn &c = m_cols[size_t(col)];
    return c.initial.isValid() ? c.initial : c.type.nullValue();
}

Row *RowStore::makeRetrievedRow(std::vector<QVariant> &&values)
{
    Row *r = new Row;
    r->values = std::move(values);
    r->id = m_nextId++;
    r->status = RowStatus::NotModified;
    return r;
}

void RowStore::append(Row *r)
{
    r->hidden = false;
    m_order.push_back(r);
    enterSelection(r);
    if (m_hidden > 0)
        m_viewsValid = false;
    ++m_version;
}

size_t RowStore::orderPosOfPrimary(long before) const
{
    if (m_hidden == 0)
        return size_t(std::clamp<long>(before, 0, long(m_order.size())));
    const auto &p = primary();
    if (before >= long(p.size()))
        return m_order.size();
    const Row *target = p[size_t(std::max<long>(before, 0))];
    return size_t(std::find(m_order.begin(), m_order.end(), target) - m_order.begin());
}

void RowStore::insertPrimary(long before, Row *r)
{
    r->hidden = false;
    const size_t pos = orderPosOfPrimary(before);
    m_order.insert(m_order.begin() + long(pos), r);
    enterSelection(r);
    invalidateViews();
}

void RowStore::insertInto(Buf b, long before, Row *r)
{
    switch (b) {
    case Buf::Primary: insertPrimary(before, r); return;
    case Buf::Delete:
        r->hidden = false;
        before = std::clamp<long>(before, 0, long(m_deleted.size()));
        m_deleted.insert(m_deleted.begin() + before, r);
        ++m_version;
        return;
    case Buf::Filter: {
        const auto &f = filtered();
        size_t pos = m_order.size();
        if (before >= 0 && before < long(f.size()))
            pos = size_t(std::find(m_order.begin(), m_order.end(), f[size_t(before)]) - m_order.begin());
        r->hidden = true;
        m_order.insert(m_order.begin() + long(pos), r);
        enterSelection(r);
        ++m_hidden;
        invalidateViews();
        return;
    }
    }
}

std::vector<Row *> RowStore::take(Buf b, long first, long last)
{
    std::vector<Row *> out;
    const long n = count(b);
    first = std::max<long>(first, 0);
    last = std::min<long>(last, n - 1);
    if (first > last)
        return out;
    if (b == Buf::Delete) {
        out.assign(m_deleted.begin() + first, m_deleted.begin() + last + 1);
        m_deleted.erase(m_deleted.begin() + first, m_deleted.begin() + last + 1);
        ++m_version;
        return out;
    }
    if (b == Buf::Primary && m_hidden == 0) {
        out.assign(m_order.begin() + first, m_order.begin() + last + 1);
        m_order.erase(m_order.begin() + first, m_order.begin() + last + 1);
        for (Row *r : out)
            leaveSelection(r);
        invalidateViews();
        return out;
    }
    const auto &view = b == Buf::Primary ? primary() : filtered();
    out.assign(view.begin() + first, view.begin() + last + 1);
    for (Row *r : out)
        leaveSelection(r);
    // remove by address
    std::vector<Row *> gone(out);
    std::sort(gone.begin(), gone.end());
    std::erase_if(m_order, [&](Row *r) { return std::binary_search(gone.begin(), gone.end(), r); });
    if (b == Buf::Filter) {
        m_hidden -= long(out.size());
        for (Row *r : out)
            r->hidden = false;
    }
    invalidateViews();
    return out;
}

void RowStore::deletePrimary(long index)
{
    std::vector<Row *> rows = take(Buf::Primary, index, index);
    for (Row *r : rows) {
        if (r->status == RowStatus::New || r->status == RowStatus::NewModified)
            delete r;
        else
            m_deleted.push_back(r);
    }
}

void RowStore::deletePrimaryRange(long first, long last)
{
    std::vector<Row *> rows = take(Buf::Primary, first, last);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        Row *r = *it;
        if (r->status == RowStatus::New || r->status == RowStatus::NewModified)
            delete r;
        else
            m_deleted.push_back(r);
    }
}

void RowStore::clear()
{
    for (Row *r : m_order)
        delete r;
    for (Row *r : m_deleted)
        delete r;
    m_order.clear();
    m_deleted.clear();
    m_selected.clear();
    m_primaryView.clear();
    m_filterView.clear();
    m_hidden = 0;
    m_viewsValid = true;
    ++m_version;
}

void RowStore::resetUpdate()
{
    for (Row *r : m_order) {
        r->original.clear();
        r->modified.clear();
        if (r->status != RowStatus::New)
            r->status = RowStatus::NotModified;
    }
    for (Row *r : m_deleted)
        delete r;
    m_deleted.clear();
    ++m_version;
}

void RowStore::leaveSelection(Row *r)
{
    if (!r->selected)
        return;
    const size_t slot = r->selectionSlot;
    if (slot >= m_selected.size() || m_selected[slot] != r)
        return;
    Row *last = m_selected.back();
    m_selected[slot] = last;
    last->selectionSlot = std::uint32_t(slot);
    m_selected.pop_back();
}

void RowStore::setSelected(Row *r, bool on)
{
    if (r->selected == on)
        return;
    if (on) {
        r->selected = true;
        enterSelection(r);
    } else {
        leaveSelection(r);
        r->selected = false;
    }
    ++m_version;
}

void RowStore::selectAllPrimary(bool on)
{
    bool changed = false;
    if (on) {
        const auto &p = primary();
        const size_t n = p.size();
        for (size_t i = 0; i < n; ++i) {
            if (i + 16 < n)
                __builtin_prefetch(p[i + 16], 1);
            Row *r = p[i];
            if (!r->selected) {
                r->selected = true;
                enterSelection(r);
                changed = true;
            }
        }
    } else {
        // filtered rows stay selected
        size_t kept = 0;
        for (Row *r : m_selected) {
            if (r->hidden) {
                r->selectionSlot = std::uint32_t(kept);
                m_selected[kept++] = r;
            } else {
                r->selected = false;
            }
        }
        changed = kept != m_selected.size();
        m_selected.resize(kept);
    }
    if (changed)
        ++m_version;
}

long RowStore::selectedPrimaryCount() const
{
    if (m_hidden == 0)
        return long(m_selected.size());
    long n = 0;
    for (const Row *r : m_selected)
        n += r->hidden ? 0 : 1;
    return n;
}

void RowStore::setValue(Row *r, int col, QVariant v)
{
    const size_t c = size_t(col);
    if (r->status == RowStatus::NotModified || r->status == RowStatus::DataModified)
        r->keepOriginal(col);
    r->values[c] = std::move(v);
    if (r->modified.empty())
        r->modified.assign(m_cols.size(), false);
    r->modified[c] = true;
    if (r->status == RowStatus::New)
        r->status = RowStatus::NewModified;
    else if (r->status == RowStatus::NotModified)
        r->status = RowStatus::DataModified;
    ++m_version;
}

void RowStore::setValues(Row *r, const int *cols, QVariant *values, size_t count)
{
    if (r->status == RowStatus::NotModified || r->status == RowStatus::DataModified) {
        size_t fresh = 0;
        for (size_t k = 0; k < count; ++k)
            fresh += std::none_of(r->original.begin(), r->original.end(), [&](const auto &o) { return o.first == cols[k]; });
        r->original.reserve(r->original.size() + fresh);
        for (size_t k = 0; k < count; ++k)
            r->keepOriginal(cols[k]);
    }
    if (r->modified.empty())
        r->modified.assign(m_cols.size(), false);
    for (size_t k = 0; k < count; ++k) {
        r->values[size_t(cols[k])] = std::move(values[k]);
        r->modified[size_t(cols[k])] = true;
    }
    if (r->status == RowStatus::New)
        r->status = RowStatus::NewModified;
    else if (r->status == RowStatus::NotModified)
        r->status = RowStatus::DataModified;
    ++m_version;
}

void RowStore::setItemStatus(Row *r, int col, RowStatus s)
{
    if (col < 0) {
        // the row's status
        switch (s) {
        case RowStatus::NotModified:
            r->modified.clear();
            r->original.clear();
            r->status = RowStatus::NotModified;
            break;
        case RowStatus::DataModified:
            r->status = RowStatus::DataModified;
            break;
        case RowStatus::New:
            r->modified.clear();
            r->original.clear();
            r->status = RowStatus::New;
            break;
        case RowStatus::NewModified:
            r->status = RowStatus::NewModified;
            break;
        }
        ++m_version;
        return;
    }
    const size_t c = size_t(col);
    if (s == RowStatus::DataModified) {
        if (r->modified.empty())
            r->modified.assign(m_cols.size(), false);
        r->modified[c] = true;
        if (r->status == RowStatus::NotModified)
            r->status = RowStatus::DataModified;
        else if (r->status == RowStatus::New)
            r->status = RowStatus::NewModified;
    } else if (s == RowStatus::NotModified) {
        if (!r->modified.empty())
            r->modified[c] = false;
        if (!r->anyModified() && r->status == RowStatus::DataModified)
            r->status = RowStatus::NotModified;
    }
    ++m_version;
}

long RowStore::modifiedCount() const
{
    long n = 0;
    for (const Row *r : m_order)
        if (r->status == RowStatus::DataModified || r->status == RowStatus::NewModified)
            ++n;
    return n;
}

void RowStore::applyFilter(const std::vector<bool> &hide)
{
    size_t i = 0;
    applyFilter([&](const Row &) { const bool h = i < hide.size() && hide[i]; ++i; return h; }, -1);
}

void RowStore::showAll()
{
    for (Row *r : m_order)
        r->hidden = false;
    m_hidden = 0;
    invalidateViews();
}

void RowStore::permute(const std::vector<std::uint32_t> &perm)
{
    std::vector<Row *> next;
    next.reserve(m_order.size());
    for (std::uint32_t i : perm)
        next.push_back(m_order[i]);
    m_order.swap(next);
    invalidateViews();
}

long RowStore::indexOfId(Buf b, std::uint32_t id) const
{
    const long n = count(b);
    for (long i = 0; i < n; ++i)
        if (row(b, i)->id == id)
            return i;
    return -1;
}

long RowStore::indexOf(Buf b, const Row *r) const
{
    const long n = count(b);
    for (long i = 0; i < n; ++i)
        if (row(b, i) == r)
            return i;
    return -1;
}

} // namespace rt::dw
