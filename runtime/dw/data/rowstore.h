#pragma once
// Rows of a DataWindow: the primary, filter and delete buffers, row and item
// statuses, original values, selection and stable row ids.
//
// Primary and filtered rows share one order (`order()`): filtering only
// marks rows hidden, so rows that come back return to their places, and a
// sort reorders the whole set. The primary and filter buffers are views of
// that order. Indexes here are 0-based.

#include "runtime/dw/data/coltype.h"

#include <QVariant>

#include <cstdint>
#include <functional>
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
    std::vector<QVariant> values;
    // The retrieved values of the items changed since, each column once;
    // an item not in it still holds its retrieved value. Empty until a
    // retrieved row changes.
    std::vector<std::pair<int, QVariant>> original;
    std::vector<bool> modified;       // per item; empty when none is
    std::uint32_t id = 0;
    // Place in the store's list of selected rows while the row is selected
    // and in the primary or filter buffer.
    std::uint32_t selectionSlot = 0;
    RowStatus status = RowStatus::New;
    bool selected = false;            // changed through RowStore::setSelected
    bool hidden = false;              // in the filter buffer

    const QVariant &originalValue(int c) const
    {
        for (const auto &o : original)
            if (o.first == c)
                return o.second;
        return values[size_t(c)];
    }
    // Keeps the retrieved value of column c before it changes.
    void keepOriginal(int c)
    {
        for (const auto &o : original)
            if (o.first == c)
                return;
        original.emplace_back(c, values[size_t(c)]);
    }
    bool itemModified(int c) const { return !modified.empty() && modified[size_t(c)]; }
    bool anyModified() const;
};

class RowStore {
public:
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
    long hiddenCount() const { return m_hidden; }

    // ---- rows ---------------------------------------------------------------
    // A new row with initial values, status New, not yet in a buffer.
    Row *makeRow();
    // A new row that takes its values (already converted, one per column),
    // status New, not yet in a buffer.
    Row *makeRow(std::vector<QVariant> &&values);
    // The value a new row starts with in a column.
    QVariant initialValue(int col) const;
    // A retrieved row: takes the values (already converted), NotModified.
    Row *makeRetrievedRow(std::vector<QVariant> &&values);
    // Appends a row at the end of the order, visible (retrieve, import).
    void append(Row *r);
    void reserve(size_t n) { m_order.reserve(n); m_primaryView.reserve(n); }
    // Inserts before primary row `before` (count() appends). Hidden rows
    // between the neighbours stay where they are.
    void insertPrimary(long before, Row *r);
    // Inserts into a buffer before index `before` (count = append).
    void insertInto(Buf b, long before, Row *r);
    // Takes rows [first, last] out of a buffer; the caller owns them.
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
    // row's bookkeeping done once.
    void setValues(Row *r, const int *cols, QVariant *values, size_t count);
    void setItemStatus(Row *r, int col, RowStatus s);   // col -1: the row
    long modifiedCount() const;

    // ---- selection ------------------------------------------------------------
    // The store keeps the selected rows of its primary and filter buffers,
    // so that clearing a selection costs the rows that are selected. A row
    // keeps its flag while it is in the delete buffer or moves to another
    // store. `r` is a row of the primary or filter buffer.
    void setSelected(Row *r, bool on);
    // Every primary row selected or not; filtered rows keep theirs.
    void selectAllPrimary(bool on);
    // Selected rows of the primary and filter buffers, in no order.
    const std::vector<Row *> &selectedRows() const { return m_selected; }
    // Selected rows of the primary buffer.
    long selectedPrimaryCount() const;

    // ---- order --------------------------------------------------------------
    // Hides the rows for which `hide` answers true (over the whole order).
    void applyFilter(const std::vector<bool> &hide);
    // The same with the judgement made row by row; `fetchColumn` is the
    // column the judgement reads first (-1: none, only the row's flags),
    // `fetchText` that it reads the text there. The buffers' views are
    // built in the same pass.
    template <class F> void applyFilter(F hide, int fetchColumn = 0, bool fetchText = false)
    {
        const size_t n = m_order.size();
        m_primaryView.clear();
        m_filterView.clear();
        m_primaryView.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            // rows, their flags and their values live apart: fetch them ahead
            if (i + 16 < n) {
                if (fetchColumn >= 0)
                    __builtin_prefetch(m_order[i + 16]);
                __builtin_prefetch(&m_order[i + 16]->hidden, 1);
            }
            if (fetchColumn >= 0 && i + 8 < n)
                __builtin_prefetch(m_order[i + 8]->values.data() + fetchColumn);
            if (fetchText && i + 4 < n) {
                const QVariant &v = m_order[i + 4]->values[size_t(fetchColumn)];
                if (v.data_ptr().typeInterface() == QMetaType::fromType<QString>().iface())
                    __builtin_prefetch(static_cast<const QString *>(v.constData())->constData());
            }
            Row *r = m_order[i];
            const bool h = hide(*r);
            r->hidden = h;
            (h ? m_filterView : m_primaryView).push_back(r);
        }
        m_hidden = long(m_filterView.size());
        m_viewsValid = true;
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

    // Bumps on every change of rows, values or order.
    std::uint64_t version() const { return m_version; }
    void touch() { ++m_version; }

private:
    void invalidateViews();
    void rebuildViews() const;
    size_t orderPosOfPrimary(long before) const;
    // Rows entering or leaving the primary and filter buffers.
    void enterSelection(Row *r)
    {
        if (r->selected) {
            r->selectionSlot = std::uint32_t(m_selected.size());
            m_selected.push_back(r);
        }
    }
    void leaveSelection(Row *r);

    std::vector<DataColumn> m_cols;
    std::vector<Row *> m_order;     // primary + filter, one order
    std::vector<Row *> m_deleted;
    std::vector<Row *> m_selected;
    mutable std::vector<Row *> m_primaryView;
    mutable std::vector<Row *> m_filterView;
    mutable bool m_viewsValid = true;
    long m_hidden = 0;
    std::uint32_t m_nextId = 1;
    std::uint64_t m_version = 1;
};

} // namespace rt::dw
