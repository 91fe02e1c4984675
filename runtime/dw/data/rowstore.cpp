/*
 * Holds the rows of a list in one ordered vector, with a parallel byte of flags per row saying
 * whether it is selected or hidden. Filtered rows stay in that order among the shown ones, while
 * deleted rows move to a vector of their own. The shown and the hidden rows are views built from
 * the flags when first asked for after a change, and bypassed while no row is hidden. Changes to
 * values and statuses first keep the row's state as last sent, if a sending was marked, then its
 * retrieved originals. A version number moves on with changes, and the store frees the rows it
 * holds.
 */
#include "runtime/dw/data/rowstore.h"
#include "runtime/sys/allocator.h"

#include <algorithm>
#include <cstring>

namespace rt::dw {

// True while at least one item's flag is set. An empty set of flags, as in a row not yet changed,
// counts as none.
bool Row::anyModified() const
{
    return modified.any();
}

RowStore::~RowStore()
{
    clear();
}

// The old rows go first, since their values are laid out for the old columns. Only here do ids
// start again at 1; clear() alone goes on counting.
void RowStore::setColumns(std::vector<DataColumn> cols)
{
    clear();
    m_cols = std::move(cols);
    m_nextId = 1;
}

// Only marks the views stale: their vectors keep the old contents until rebuildView() fills them
// again, so a reference taken before a change still shows the state before it.
void RowStore::invalidateViews()
{
    m_primaryValid = false;
    m_filterValid = false;
    ++m_version;
}

// Fills a view and its places together in one pass, so that view[k] is the row at
// m_order[places[k]]. With A and C shown and B hidden between them, the primary view is A, C with
// places 0, 2, and the filter view is B with place 1.
void RowStore::rebuildView(bool hidden) const
{
    auto &view = hidden ? m_filterView : m_primaryView;
    auto &places = hidden ? m_filterPlaces : m_primaryPlaces;
    const size_t size = hidden ? size_t(m_hidden) : m_order.size() - size_t(m_hidden);
    view.clear();
    places.clear();
    view.reserve(size);
    places.reserve(size);
    const std::uint8_t want = hidden ? kHidden : 0;
    for (size_t i = 0; i < m_order.size(); ++i) {
        if ((m_flags[i] & kHidden) == want) {
            view.push_back(m_order[i]);
            places.push_back(std::uint32_t(i));
        }
    }
    (hidden ? m_filterValid : m_primaryValid) = true;
}

// While nothing is hidden the order itself is the answer and no view is built. The reference may
// therefore be to m_order, which changes with the next insertion or removal.
const std::vector<Row *> &RowStore::primary() const
{
    if (m_hidden == 0)
        return m_order;
    if (!m_primaryValid)
        rebuildView(false);
    return m_primaryView;
}

const std::vector<Row *> &RowStore::filtered() const
{
    static const std::vector<Row *> none;
    if (m_hidden == 0)
        return none;
    if (!m_filterValid)
        rebuildView(true);
    return m_filterView;
}

// Meant for when rows are hidden: append() leaves the valid marks alone while none are, so the
// places may lag behind the order then. The callers here handle m_hidden == 0 on their own, where
// a row's index is its place.
const std::vector<std::uint32_t> &RowStore::primaryPlaces() const
{
    if (!m_primaryValid)
        rebuildView(false);
    return m_primaryPlaces;
}

const std::vector<std::uint32_t> &RowStore::filterPlaces() const
{
    if (!m_filterValid)
        rebuildView(true);
    return m_filterPlaces;
}

// Worked out from the sizes, so asking for a count builds no view.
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

// The row belongs to the caller until it is appended or inserted. Each item starts with its
// column's initial value, or the null of the column's type if there is none.
Row *RowStore::makeRow()
{
    Row *r = new Row;
    rt::adviseHeapGrowth(r);
    std::vector<QVariant> values;
    values.reserve(m_cols.size());
    for (const DataColumn &c : m_cols)
        values.push_back(c.initial.isValid() ? c.initial : c.type.nullValue());
    r->values = std::move(values);
    r->id = m_nextId++;
    r->status = RowStatus::New;
    return r;
}

Row *RowStore::makeRow(std::vector<QVariant> &&values)
{
    Row *r = newRow(std::move(values), RowStatus::New);
    renumber(r);
    return r;
}

// Leaves the id unset and touches none of the store's members, unlike both makeRow() forms, which
// number the row.
Row *RowStore::newRow(std::vector<QVariant> &&values, RowStatus status)
{
    Row *r = new Row;
    // (rows come by the thousand, also on helper threads: the heap they
    // grow gets large pages)
    rt::adviseHeapGrowth(r);
    r->values = std::move(values);
    r->status = status;
    return r;
}

QVariant RowStore::initialValue(int col) const
{
    const DataColumn &c = m_cols[size_t(col)];
    return c.initial.isValid() ? c.initial : c.type.nullValue();
}

// From here on the selection lives in m_flags, taken over from r->selected; the row's own member
// is brought up to date again only when take() removes it.
void RowStore::append(Row *r, bool hidden)
{
    m_order.push_back(r);
    m_flags.push_back(std::uint8_t((r->selected ? kSelected : 0) | (hidden ? kHidden : 0)));
    if (hidden)
        ++m_hidden;
    // Without hidden rows the views are not consulted, so appending many rows needs no more than
    // the version moved on.
    if (m_hidden > 0)
        invalidateViews();
    else
        ++m_version;
}

// `pos` is a place in the whole order, hidden rows included. Both vectors must get their entry at
// the same place, or every flag behind it would belong to the wrong row.
void RowStore::insertAt(size_t pos, Row *r, bool hidden)
{
    m_order.insert(m_order.begin() + long(pos), r);
    m_flags.insert(m_flags.begin() + long(pos), std::uint8_t((r->selected ? kSelected : 0) | (hidden ? kHidden : 0)));
    if (hidden)
        ++m_hidden;
    invalidateViews();
}

// `before` counts shown rows only. With A, a hidden h and B in the order, inserting before 1 finds
// B's place 2 and gives A, h, new, B. An index past the last shown row puts the row at the very
// end, behind any hidden rows there; a negative one counts as 0.
void RowStore::insertPrimary(long before, Row *r)
{
    size_t pos = m_order.size();
    if (m_hidden == 0)
        pos = size_t(std::clamp<long>(before, 0, long(m_order.size())));
    else if (before < count(Buf::Primary))
        pos = primaryPlaces()[size_t(std::max<long>(before, 0))];
    insertAt(pos, r, false);
}

void RowStore::insertInto(Buf b, long before, Row *r)
{
    switch (b) {
    case Buf::Primary: insertPrimary(before, r); return;
    case Buf::Delete:
        before = std::clamp<long>(before, 0, long(m_deleted.size()));
        m_deleted.insert(m_deleted.begin() + before, r);
        ++m_version;
        return;
    // Unlike in the other two buffers, a negative index means the end here, not the start.
    case Buf::Filter: {
        size_t pos = m_order.size();
        if (before >= 0 && before < m_hidden)
            pos = filterPlaces()[size_t(before)];
        insertAt(pos, r, true);
        return;
    }
    }
}

// Removes rows `first` to `last` (both included, cut to the buffer) and hands them to the caller,
// who must put them back into a buffer or delete them. They come in the buffer's order, with
// `selected` set from the flags.
std::vector<Row *> RowStore::take(Buf b, long first, long last)
{
    std::vector<Row *> out;
    const long n = count(b);
    first = std::max<long>(first, 0);
    last = std::min<long>(last, n - 1);
    if (first > last)
        return out;
    // Done while the rows are still in their buffer. The caller's knowledge of the buffer is
    // passed on, which saves keepSentRow() a search through the deleted rows for each.
    if (m_sent)
        for (long i = first; i <= last; ++i)
            keepAsSent(row(b, i), b == Buf::Delete ? 1 : 0);
    if (b == Buf::Delete) {
        out.assign(m_deleted.begin() + first, m_deleted.begin() + last + 1);
        m_deleted.erase(m_deleted.begin() + first, m_deleted.begin() + last + 1);
        ++m_version;
        return out;
    }
    out.reserve(size_t(last - first + 1));
    if (b == Buf::Primary && m_hidden == 0) {
        for (long i = first; i <= last; ++i) {
            Row *r = m_order[size_t(i)];
            r->selected = (m_flags[size_t(i)] & kSelected) != 0;
            out.push_back(r);
        }
        m_order.erase(m_order.begin() + first, m_order.begin() + last + 1);
        m_flags.erase(m_flags.begin() + first, m_flags.begin() + last + 1);
        invalidateViews();
        return out;
    }
    // the places of the rows, in the order's sequence: close up behind them
    const auto &places = b == Buf::Primary ? primaryPlaces() : filterPlaces();
    // One pass moves the remaining rows down over the gaps. With A, hidden h, C, D and shown row 1
    // taken, the places are 0, 2, 3: the pass starts at 2, takes C, moves D to 2 and cuts the
    // order to A, h, D. `places` stays usable meanwhile, as nothing rebuilds it.
    const size_t from = places[size_t(first)];
    size_t next = size_t(first), w = from;
    for (size_t i = from; i < m_order.size(); ++i) {
        if (next <= size_t(last) && places[next] == i) {
            Row *r = m_order[i];
            r->selected = (m_flags[i] & kSelected) != 0;
            out.push_back(r);
            ++next;
            continue;
        }
        m_order[w] = m_order[i];
        m_flags[w] = m_flags[i];
        ++w;
    }
    m_order.resize(w);
    m_flags.resize(w);
    if (b == Buf::Filter)
        m_hidden -= long(out.size());
    invalidateViews();
    return out;
}

// Has to run before any of the rows is freed, since it looks them up by their ids. Rows with no
// kept state are passed over.
void RowStore::noteDeleted(const std::vector<Row *> &rows)
{
    if (!m_sent)
        return;
    for (const Row *r : rows)
        if (const auto it = m_sent->changed.find(r->id); it != m_sent->changed.end())
            it->second.deletedSince = true;
}

// Copies no rows: a row's state is kept only when it is about to change. Rows numbered from
// firstLater on came after the sending. Marking again drops the states kept for the sending
// before.
void RowStore::markSent()
{
    m_sent = std::make_unique<SentRows>();
    m_sent->firstLater = m_nextId;
}

// Changes a value without marking the item or row as modified. A state already kept gets the value
// too, so it does not appear as a change since the sending; a row without one will have it copied
// from its values later.
void RowStore::setValueAsSent(Row *r, int col, QVariant v)
{
    const size_t c = size_t(col);
    if (m_sent)
        if (const auto it = m_sent->changed.find(r->id); it != m_sent->changed.end())
            it->second.values.set(c, v);
    if ((r->status == RowStatus::NotModified || r->status == RowStatus::DataModified) && !r->keepsItsValue(col, v))
        r->keepOriginal(col);
    r->values.set(c, std::move(v));
    ++m_version;
}

// The first state kept for a row stands; later calls leave it alone, so it stays the one before
// the first change. `deleted` is 1 or 0 where the caller knows the buffer, and negative to have
// the deleted rows searched.
void RowStore::keepSentRow(const Row *r, int deleted)
{
    const auto [it, fresh] = m_sent->changed.try_emplace(r->id);
    if (!fresh)
        return;
    it->second.values = r->values;
    it->second.status = r->status;
    it->second.deleted = deleted < 0 ? std::find(m_deleted.begin(), m_deleted.end(), r) != m_deleted.end() : deleted == 1;
}

// A row still new is freed at once, so pointers to it are dead afterwards; others go to the end of
// the Delete buffer. An index out of range takes nothing.
void RowStore::deletePrimary(long index)
{
    std::vector<Row *> rows = take(Buf::Primary, index, index);
    noteDeleted(rows);
    for (Row *r : rows) {
        if (r->status == RowStatus::New || r->status == RowStatus::NewModified)
            delete r;
        else
            m_deleted.push_back(r);
    }
}

// Goes from the last row to the first, giving the Delete buffer the order that single deletions
// from the end would: rows 2 to 4 arrive as 4, 3, 2.
void RowStore::deletePrimaryRange(long first, long last)
{
    std::vector<Row *> rows = take(Buf::Primary, first, last);
    noteDeleted(rows);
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
    m_flags.clear();
    m_deleted.clear();
    m_primaryView.clear();
    m_primaryPlaces.clear();
    m_filterView.clear();
    m_filterPlaces.clear();
    m_hidden = 0;
    // Empty views are right for an empty order, so they count as built.
    m_primaryValid = true;
    m_filterValid = true;
    ++m_version;
}

// Makes the current values the new baseline: originals and item flags go, and the deleted rows are
// freed. An untouched New row stays New, while a NewModified one becomes NotModified. Hidden rows
// are included.
void RowStore::resetUpdate()
{
    for (Row *r : m_order) {
        r->dropStoredBytes(false);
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

// Rows in the order have their selection in m_flags, deleted ones in the row itself, where take()
// wrote it.
bool RowStore::isSelected(Buf b, long index) const
{
    if (index < 0 || index >= count(b))
        return false;
    switch (b) {
    case Buf::Primary: return (m_flags[primaryPlace(index)] & kSelected) != 0;
    case Buf::Filter: return (m_flags[filterPlaces()[size_t(index)]] & kSelected) != 0;
    case Buf::Delete: return m_deleted[size_t(index)]->selected;
    }
    return false;
}

// Returns whether the row exists, not whether anything changed; the version moves on only for a
// real change.
bool RowStore::setSelected(long index, bool on)
{
    if (index < 0 || index >= count(Buf::Primary))
        return false;
    std::uint8_t &f = m_flags[primaryPlace(index)];
    const std::uint8_t now = std::uint8_t(on ? f | kSelected : f & ~kSelected);
    if (now != f) {
        f = now;
        ++m_version;
    }
    return true;
}

void RowStore::selectAllPrimary(bool on)
{
    // filtered rows keep theirs
    std::uint8_t changed = 0;
    for (std::uint8_t &f : m_flags) {
        // The hidden bit lies just above the selected one, so shifting it down and inverting gives
        // a mask that is zero for hidden rows, and both cases below then leave their byte as it
        // is.
        const std::uint8_t shown = std::uint8_t(~(f >> 1) & kSelected);   // kSelected unless hidden
        const std::uint8_t now = std::uint8_t(on ? f | shown : f & ~shown);
        changed |= std::uint8_t(now ^ f);
        f = now;
    }
    if (changed)
        ++m_version;
}

// The first selected row met going from `from` towards `to`, backwards if `to` is smaller, or -1.
// Both ends are cut to the rows there are.
long RowStore::selectedPrimaryIn(long from, long to) const
{
    const long n = count(Buf::Primary);
    if (n == 0)
        return -1;
    from = std::clamp<long>(from, 0, n - 1);
    to = std::clamp<long>(to, 0, n - 1);
    const std::uint8_t *f = m_flags.data();
    if (m_hidden == 0) {
        // places are the rows: skip eight unselected bytes at a time
        constexpr std::uint64_t kEvery = 0x0101010101010101ull * kSelected;
        if (from <= to) {
            long i = from;
            // The word test only says that one of eight rows is selected; the loop after it finds
            // which, so byte order does not matter. For rows 0 to 9 it reads 0 to 7 at once and
            // leaves 8 and 9 to that loop.
            for (; i + 8 <= to + 1; i += 8) {
                std::uint64_t w;
                std::memcpy(&w, f + i, 8);
                if (w & kEvery)
                    break;
            }
            for (; i <= to; ++i)
                if (f[i] & kSelected)
                    return i;
        } else {
            long i = from;
            // The same downwards, with the word ending at i: from 9 to 0 it reads rows 2 to 9,
            // then leaves 1 and 0 to the single steps.
            for (; i - 7 >= to; i -= 8) {
                std::uint64_t w;
                std::memcpy(&w, f + i - 7, 8);
                if (w & kEvery)
                    break;
            }
            for (; i >= to; --i)
                if (f[i] & kSelected)
                    return i;
        }
        return -1;
    }
    const auto &places = primaryPlaces();
    const long step = from <= to ? 1 : -1;
    for (long i = from;; i += step) {
        if (f[places[size_t(i)]] & kSelected)
            return i;
        if (i == to)
            return -1;
    }
}

// `out` must have room for `rows` bytes; those outside the existing rows are 0. With first -2,
// rows 5 and ten rows present, rows 0 to 2 are written from out + 2 on.
void RowStore::selectedFlags(Places of, long first, long rows, std::uint8_t *out) const
{
    const long n = of == Places::Order ? long(m_order.size()) : count(Buf::Primary);
    const long from = std::clamp<long>(first, 0, n), to = std::clamp<long>(first + rows, 0, n);
    std::fill(out, out + rows, std::uint8_t(0));
    if (from >= to)
        return;
    std::uint8_t *o = out + (from - first);
    if (of == Places::Order || m_hidden == 0) {
        for (long i = from; i < to; ++i)
            *o++ = m_flags[size_t(i)] & kSelected;
        return;
    }
    const auto &places = primaryPlaces();
    for (long i = from; i < to; ++i)
        *o++ = m_flags[places[size_t(i)]] & kSelected;
}

long RowStore::selectedPrimaryCount() const
{
    long n = 0;
    for (std::uint8_t f : m_flags)
        n += (f & (kSelected | kHidden)) == kSelected ? 1 : 0;
    return n;
}

// The original is kept before the new value overwrites it, and only for a retrieved row, as a new
// one has none to go back to. The row's status then moves from New to NewModified or from
// NotModified to DataModified; the other two stay.
void RowStore::setValue(Row *r, int col, QVariant v)
{
    keepAsSent(r);
    const size_t c = size_t(col);
    if ((r->status == RowStatus::NotModified || r->status == RowStatus::DataModified) && !r->keepsItsValue(col, v))
        r->keepOriginal(col);
    r->values.set(c, std::move(v));
    if (r->modified.empty())
        r->modified.reset(m_cols.size());
    r->modified.set(size_t(c), true);
    if (r->status == RowStatus::New)
        r->status = RowStatus::NewModified;
    else if (r->status == RowStatus::NotModified)
        r->status = RowStatus::DataModified;
    ++m_version;
}

// Like setValue() for several items at once. With `version` false neither the state as sent is
// kept nor the version moved on: both are left to the caller.
void RowStore::setValues(Row *r, const int *cols, QVariant *values, size_t count, bool version)
{
    if (version)
        keepAsSent(r);
    if (r->status == RowStatus::NotModified || r->status == RowStatus::DataModified) {
        // the retrieved values of the items changing the first time, kept
        // together, copied from the row's values as they lie
        constexpr size_t kOnStack = 8;
        int onStack[kOnStack];
        std::vector<int> many;
        int *keptCols = onStack;
        if (count > kOnStack) {
            many.resize(count);
            keptCols = many.data();
        }
        size_t m = 0;
        for (size_t k = 0; k < count; ++k) {
            const int c = cols[k];
            // Skips items that keep their value, already have an original, or were listed earlier
            // in this call: columns 3, 5, 3 are kept as 3, 5.
            if (r->keepsItsValue(c, values[k]) || r->original.has(c)
                || std::find(keptCols, keptCols + m, c) != keptCols + m)
                continue;
            keptCols[m++] = c;
        }
        r->original.keepFrom(r->values, keptCols, m);
    }
    if (r->modified.empty())
        r->modified.reset(m_cols.size());
    r->values.set(cols, values, count);
    for (size_t k = 0; k < count; ++k)
        r->modified.set(size_t(cols[k]), true);
    if (r->status == RowStatus::New)
        r->status = RowStatus::NewModified;
    else if (r->status == RowStatus::NotModified)
        r->status = RowStatus::DataModified;
    if (version)
        ++m_version;
}

// A negative `col` addresses the row itself. Setting the row to NotModified or New also drops its
// originals and item flags; the two modified statuses leave them as they are.
void RowStore::setItemStatus(Row *r, int col, RowStatus s)
{
    keepAsSent(r);
    if (col < 0) {
        // the row's status
        switch (s) {
        case RowStatus::NotModified:
            r->dropStoredBytes(false);
            r->modified.clear();
            r->original.clear();
            r->status = RowStatus::NotModified;
            break;
        case RowStatus::DataModified:
            r->status = RowStatus::DataModified;
            break;
        case RowStatus::New:
            r->dropStoredBytes(true);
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
            r->modified.reset(m_cols.size());
        r->modified.set(size_t(c), true);
        if (r->status == RowStatus::NotModified)
            r->status = RowStatus::DataModified;
        else if (r->status == RowStatus::New)
            r->status = RowStatus::NewModified;
    } else if (s == RowStatus::NotModified) {
        if (!r->modified.empty())
            r->modified.set(size_t(c), false);
        // Clearing the last flag takes a DataModified row back to NotModified, but a NewModified
        // one stays so. The item's original is not dropped here.
        if (!r->anyModified() && r->status == RowStatus::DataModified)
            r->status = RowStatus::NotModified;
    }
    ++m_version;
}

// Counts hidden rows too, but not the deleted ones.
long RowStore::modifiedCount() const
{
    long n = 0;
    for (const Row *r : m_order)
        if (r->status == RowStatus::DataModified || r->status == RowStatus::NewModified)
            ++n;
    return n;
}

// Hidden rows never left the order, so they show again at the places where they stood.
void RowStore::showAll()
{
    for (std::uint8_t &f : m_flags)
        f = std::uint8_t(f & ~kHidden);
    m_hidden = 0;
    invalidateViews();
}

// `perm` must name each place exactly once, as a cycle ends only on coming back to its start. For
// A, B, C and perm 2, 0, 1 the first cycle saves A, puts C at 0 and B at 2, then A at 1, giving C,
// A, B. Flags travel with their rows.
void RowStore::permute(const std::vector<std::uint32_t> &perm)
{
    // In place, cycle by cycle: place j takes what was at perm[j]. (A copy
    // of the order would be a fresh megabyte for 100,000 rows.)
    const size_t n = m_order.size();
    std::vector<bool> done(n, false);
    for (size_t start = 0; start < n; ++start) {
        if (done[start])
            continue;
        Row *const first = m_order[start];
        const std::uint8_t firstFlags = m_flags[start];
        for (size_t j = start;;) {
            done[j] = true;
            const size_t from = perm[j];
            if (from == start) {
                m_order[j] = first;
                m_flags[j] = firstFlags;
                break;
            }
            m_order[j] = m_order[from];
            m_flags[j] = m_flags[from];
            j = from;
        }
    }
    invalidateViews();
}

// Searches one buffer from its start, so the cost grows with its rows; -1 if the row is not in
// that buffer, even if another holds it.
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
