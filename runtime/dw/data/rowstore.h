#pragma once
// Rows of a DataWindow: the primary, filter and delete buffers, row and item
// statuses, original values, selection and stable row ids.
//
// Primary and filtered rows share one order (`order()`): filtering only
// marks rows hidden, so rows that come back return to their places, and a
// sort reorders the whole set. The primary and filter buffers are views of
// that order. Whether a row of the order is selected or hidden is kept in a
// byte per place beside it (`flags()`), so that a filter or a pass over the
// selection reads 100,000 bytes rather than 100,000 rows. Indexes here are
// 0-based.

#include "runtime/dw/data/coltype.h"
#include "runtime/dw/data/itemmarks.h"
#include "runtime/dw/data/originalvalues.h"
#include "runtime/dw/data/rowvalues.h"
#include "runtime/dw/data/sentrows.h"
#include "runtime/dw/data/storedbytes.h"

#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace rt::dw {

enum class Buf { Primary = 0, Delete = 1, Filter = 2 };
enum class RowStatus : std::uint8_t { NotModified = 0, DataModified = 1, New = 2, NewModified = 3 };

struct DataColumn {
    QString name;
    ColType type;
    QVariant initial;   // value of a new row (storage type), null when none
};

struct Row {
    // Shared with the copies of the row until one side writes
    // (RowValues::set).
    RowValues values;
    // The retrieved values of the items changed since.
    OriginalValues original;
    ItemMarks modified;               // per item; empty when none is
    std::uint32_t id = 0;
    RowStatus status = RowStatus::New;
    // Whether the row is selected while it is outside a store's order (in
    // the delete buffer, taken out to move, not yet inserted); in the order
    // the store's flags hold it.
    bool selected = false;

    QVariant originalValue(int c) const
    {
        QVariant v;
        return original.find(c, v) ? v : values.at(size_t(c));
    }
    // Whether setting column c to v leaves the item as it is: a null set to
    // its own type's null. Such an item keeps no original, as it still holds
    // its retrieved value (a new class's 100,000 students cleared before
    // their first division would each take room for nothing).
    bool keepsItsValue(int c, const QVariant &v) const
    {
        return values.isNull(size_t(c)) && storedNull(v) && values.metaType(size_t(c)) == v.metaType();
    }
    // Keeps the retrieved value of column c the first time it changes: the
    // value is copied to the originals, and the caller then sets the item.
    void keepOriginal(int c)
    {
        if (!original.has(c))
            original.keepFrom(values, &c, 1);
    }
    bool itemModified(int c) const { return !modified.empty() && modified[size_t(c)]; }
    bool anyModified() const;

    // The bytes the database holds for retrieved texts that are no valid
    // UTF-8, by column: the item shows the text as the engine reads it,
    // which cannot find the row again; the WHERE that finds it compares
    // these bytes. Under kOtherValues: the stored values of the row the
    // list does not read, as one text (DWBase::setOtherValues()).
    StoredBytes stored;
    static constexpr int kOtherValues = -1;
    const QVariant *storedBytes(int c) const { return stored.find(c); }
    void keepStoredBytes(int c, QByteArray bytes) { stored.keep(c, std::move(bytes)); }
    // Forgets the stored bytes of the modified items (written since, or
    // about to be taken for the row's values) and, with `all`, every one,
    // the row's other values too (a row made new).
    void dropStoredBytes(bool all)
    {
        if (stored.empty())
            return;
        if (all)
            stored.clear();
        else
            stored.keepOnly([this](int c) { return c == kOtherValues || !itemModified(c); });
    }
};
// A row is allocated on its own, 100,000 of them for a year's intake: it
// stays within the allocator's 48-byte blocks.
static_assert(sizeof(void *) != 8 || sizeof(Row) <= 40);

class RowStore {
public:
    // A place's flags in flags().
    static constexpr std::uint8_t kSelected = 1;
    static constexpr std::uint8_t kHidden = 2;   // in the filter buffer

    RowStore() = default;
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    // Replaces the columns; drops every row.
    void setColumns(std::vector<DataColumn> cols);
    const std::vector<DataColumn> &columns() const { return m_cols; }
    int columnCount() const { return int(m_cols.size()); }
    // Changes names, types or initial values of the same number of columns;
    // the rows stay.
    void updateColumns(std::vector<DataColumn> cols)
    {
        if (cols.size() == m_cols.size())
            m_cols = std::move(cols);
        ++m_version;
    }

    // ---- buffers ----------------------------------------------------------
    long count(Buf b) const;
    Row *row(Buf b, long index) const;   // nullptr outside the buffer
    const std::vector<Row *> &primary() const;
    const std::vector<Row *> &filtered() const;
    const std::vector<Row *> &deleted() const { return m_deleted; }
    // Primary and filtered rows in their one order.
    const std::vector<Row *> &order() const { return m_order; }
    // kSelected and kHidden of each place of order().
    const std::vector<std::uint8_t> &flags() const { return m_flags; }
    long hiddenCount() const { return m_hidden; }
    // Place in order() of primary row `index` (valid).
    size_t primaryPlace(long index) const
    {
        return m_hidden == 0 ? size_t(index) : primaryPlaces()[size_t(index)];
    }

    // ---- rows ---------------------------------------------------------------
    // A new row with initial values, status New, not yet in a buffer.
    Row *makeRow();
    // A new row that takes its values (already converted, one per column),
    // status New, not yet in a buffer.
    Row *makeRow(std::vector<QVariant> &&values);
    // The value a new row starts with in a column.
    QVariant initialValue(int col) const;
    // A row that takes the values (already converted) made apart from any
    // store, on any thread; it gets its id from renumber() when a store
    // takes it.
    static Row *newRow(std::vector<QVariant> &&values, RowStatus status);
    // Appends a row at the end of the order, shown (retrieve, import) or
    // hidden.
    void append(Row *r, bool hidden = false);
    void reserve(size_t n)
    {
        m_order.reserve(n);
        m_flags.reserve(n);
    }
    // Inserts before primary row `before` (count() appends). Hidden rows
    // between the neighbours stay where they are.
    void insertPrimary(long before, Row *r);
    // Inserts into a buffer before index `before` (count = append).
    void insertInto(Buf b, long before, Row *r);
    // Takes rows [first, last] out of a buffer; the caller owns them, and
    // each keeps whether it was selected.
    std::vector<Row *> take(Buf b, long first, long last);
    // Deletes a primary row: a retrieved row goes to the delete buffer,
    // a new one is discarded.
    void deletePrimary(long index);
    // The same for primary rows [first, last] in one pass, as if each were
    // deleted from the last to the first (the delete buffer gets them in
    // that order).
    void deletePrimaryRange(long first, long last);
    void clear();
    // Drops statuses, original values and the delete buffer.
    void resetUpdate();
    void destroyRow(Row *r) const { delete r; }

    // ---- values and statuses ----------------------------------------------
    // Sets an already converted value and marks the item and row modified.
    void setValue(Row *r, int col, QVariant v);
    // The same for several columns of one row (values[k] to cols[k]), the
    // row's bookkeeping done once. With `version` false it touches nothing
    // but the row, so that rows apart may be set on several threads at
    // once; touch() follows them.
    void setValues(Row *r, const int *cols, QVariant *values, size_t count, bool version = true);
    void setItemStatus(Row *r, int col, RowStatus s);   // col -1: the row
    long modifiedCount() const;

    // ---- selection ------------------------------------------------------------
    // A row keeps its flag while it is in the delete buffer or moves to
    // another store.
    bool isSelected(Buf b, long index) const;   // false outside the buffer
    // Selects primary row `index`; false outside the buffer.
    bool setSelected(long index, bool on);
    // Every primary row selected or not; filtered rows keep theirs.
    void selectAllPrimary(bool on);
    // The first selected primary row from `from` towards `to` (either
    // direction, both inclusive and valid); -1 when none.
    long selectedPrimaryIn(long from, long to) const;
    // Selected rows of the primary buffer.
    long selectedPrimaryCount() const;
    enum class Places { Order, Primary };
    // Whether rows first .. first + rows - 1 of order() or of the primary
    // buffer are selected, 1 or 0 each (0 outside).
    void selectedFlags(Places of, long first, long rows, std::uint8_t *out) const;

    // ---- order --------------------------------------------------------------
    // Hides the rows for which `hide(place)` answers true, for each place
    // of order() in turn. `fetchColumn` is the column the
    // judgement reads first from the row (-1: none, only the flags),
    // `fetchText` that it reads the text there. The primary buffer's view
    // is built in the same pass.
    template <class F> void applyFilter(F hide, int fetchColumn = -1, bool fetchText = false)
    {
        const size_t n = m_order.size();
        m_primaryView.clear();
        m_primaryPlaces.clear();
        size_t hidden = 0;
        for (size_t i = 0; i < n; ++i) {
            // rows and their values live apart: fetch them ahead
            if (fetchColumn >= 0) {
                if (i + 16 < n)
                    __builtin_prefetch(m_order[i + 16]);
                if (i + 8 < n)
                    __builtin_prefetch(m_order[i + 8]->values.address());
                if (fetchText && i + 4 < n)
                    __builtin_prefetch(m_order[i + 4]->values.text(size_t(fetchColumn)).data());
            }
            const bool h = hide(i);
            m_flags[i] = std::uint8_t((m_flags[i] & ~kHidden) | (h ? kHidden : 0));
            if (h) {
                ++hidden;
            } else {
                m_primaryView.push_back(m_order[i]);
                m_primaryPlaces.push_back(std::uint32_t(i));
            }
        }
        m_hidden = long(hidden);
        m_primaryValid = true;
        m_filterValid = false;
        ++m_version;
    }
    void showAll();
    // Reorders the whole order stably by a permutation (indexes into order()).
    void permute(const std::vector<std::uint32_t> &perm);

    // ---- ids ------------------------------------------------------------------
    long indexOfId(Buf b, std::uint32_t id) const;   // -1 when absent
    long indexOf(Buf b, const Row *r) const;          // -1 when absent
    std::uint32_t nextId() const { return m_nextId; }
    void setNextId(std::uint32_t n) { m_nextId = n; }
    // Gives the row a fresh id of this store.
    void renumber(Row *r) { r->id = m_nextId++; }

    // ---- rows as sent ------------------------------------------------------
    // The rows' edits went in a save whose outcome may be learnt later:
    // from now on each row is kept as it was the first time it changes, is
    // deleted or taken out, and rows made later are known by their ids
    // (see SentRows). Again: starts over. Nothing is kept without it.
    void markSent();
    void forgetSent() { m_sent.reset(); }
    std::unique_ptr<SentRows> takeSent() { return std::move(m_sent); }
    bool keepsSent() const { return m_sent != nullptr; }
    // Sets column `col` of `r` as sent (kept as sent with it too), without
    // a change of its statuses; the value it was read with stays its
    // original.
    void setValueAsSent(Row *r, int col, QVariant v);
    // Row `r` is about to change (`deleted`: 1 it is in the delete
    // buffer, 0 it is not, -1 not known): kept as it was sent, the first
    // time. Writes from several threads at once (setValues() without
    // `version`) call this before, on one thread.
    void keepAsSent(const Row *r, int deleted = -1)
    {
        if (m_sent && r->id < m_sent->firstLater)
            keepSentRow(r, deleted);
    }

    // Bumps on every change of rows, values or order.
    std::uint64_t version() const { return m_version; }
    void touch() { ++m_version; }

private:
    void invalidateViews();
    // Places in order() of the primary and the filter buffer's rows, built
    // with their views while some rows are hidden.
    const std::vector<std::uint32_t> &primaryPlaces() const;
    const std::vector<std::uint32_t> &filterPlaces() const;
    void rebuildView(bool hidden) const;
    // Inserts at place `pos` of the order.
    void insertAt(size_t pos, Row *r, bool hidden);
    void keepSentRow(const Row *r, int deleted);
    // Rows deleted from the primary buffer: kept as sent and marked deleted since.
    void noteDeleted(const std::vector<Row *> &rows);

    std::vector<DataColumn> m_cols;
    std::vector<Row *> m_order;             // primary + filter, one order
    std::vector<std::uint8_t> m_flags;      // per place of m_order
    std::vector<Row *> m_deleted;
    mutable std::vector<Row *> m_primaryView;
    mutable std::vector<std::uint32_t> m_primaryPlaces;
    mutable std::vector<Row *> m_filterView;
    mutable std::vector<std::uint32_t> m_filterPlaces;
    mutable bool m_primaryValid = true;
    mutable bool m_filterValid = true;
    long m_hidden = 0;
    std::uint32_t m_nextId = 1;
    std::uint64_t m_version = 1;
    std::unique_ptr<SentRows> m_sent;
};

} // namespace rt::dw
