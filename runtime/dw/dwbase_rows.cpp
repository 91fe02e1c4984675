/*
 * Carries out the row, selection, item and code-table calls of DWBase on the row store and
 * definition held behind d. Rows and columns are numbered from 1 in these calls and from 0 in the
 * store, so one is subtracted on the way in and added on the way out, and 0 often means "none",
 * "all" or "the current one". Calls that insert, delete, move or copy rows check their arguments,
 * then call editTaken(), and change the store only after both succeed, ending with rowsChanged().
 * Single items go through getItem and setItem, while the bulk calls walk the primary buffer
 * directly, some of them in memory order and in parallel parts.
 */
#include "runtime/dw/dwbase_p.h"

#include "runtime/dw/data/inparts.h"
#include "runtime/dw/data/memoryorder.h"

#include <atomic>
#include <memory>
#include <new>

namespace rt {

// ---- rows -------------------------------------------------------------------

long DWBase::rowCount() const
{
    return d->store.count(Buf::Primary);
}

long DWBase::filteredCount() const
{
    return d->store.count(Buf::Filter);
}

long DWBase::deletedCount() const
{
    return d->store.count(Buf::Delete);
}

long DWBase::modifiedCount() const
{
    return d->store.modifiedCount();
}

// Both 0 and rowCount() + 1 append; other values insert ahead of that row. With 5 rows, before = 0
// or 6 gives at = 5 and returns 6, while before = 2 gives at = 1 and returns 2. Anything outside
// that range is refused, unlike in rowsMove and copyRows, which append instead.
long DWBase::insertRow(long before)
{
    if (!d->def || d->store.columnCount() == 0)
        return -1;
    const long n = rowCount();
    if (before < 0 || before > n + 1)
        return -1;
    if (!editTaken())
        return -1;
    const long at = before == 0 ? n : before - 1;
    d->store.insertPrimary(at, d->store.makeRow());
    // currentRow counts from 1 and at from 0, so "greater than at" means the current row stood at
    // or behind the insertion point. With row 3 current and before = 3, at is 2 and currentRow
    // becomes 4, which is still the same row.
    if (n == 0)
        d->currentRow = 1;   // the first row is current, as after a retrieve
    else if (d->currentRow > at)
        ++d->currentRow;
    d->retrieveChildren(true);
    d->rowsChanged();
    return at + 1;
}

int DWBase::deleteRow(long row)
{
    // Row 0 stands for the current row. If there is no current row either, row stays 0 and the
    // range check below refuses the call.
    if (row == 0)
        row = d->currentRow;
    if (row < 1 || row > rowCount())
        return -1;
    if (!editTaken())
        return -1;
    d->store.deletePrimary(row - 1);
    // Only a row ahead of the current one shifts its number. When the current row itself goes, the
    // number stays and now names the row that followed it.
    if (d->currentRow > row)
        --d->currentRow;
    d->rowsChanged();
    return 1;
}

int DWBase::deleteRows(long first, long last)
{
    long n = rowCount();
    if (first < 1 || last < first || last > n)
        return -1;
    if (!editTaken())
        return -1;
    d->store.deletePrimaryRange(first - 1, last - 1);
    // The current row moves as it would row by row.
    long current = d->currentRow;
    // Replays the deletions from the last row up, on numbers only, as the store has already
    // dropped the range. With 5 rows, current row 4 and rows 2 to 4 deleted, current goes 4, 3, 2
    // while n goes 4, 3, 2: the result is 2, the former row 5. Deleting every row brings current
    // down to 0 with n.
    for (long row = last; row >= first; --row) {
        if (current > row)
            --current;
        --n;
        if (current > n)
            current = n;
        // A current row of 0 means none and has to stay 0, even though rows remain.
        if (current < 1 && n > 0 && current != 0)
            current = 1;
    }
    d->currentRow = current;
    d->rowsChanged();
    return 1;
}

int DWBase::reset()
{
    // Every row goes, and the text typed into one with it: nothing is left
    // that could take it.
    d->store.clear();
    d->forgetSent();
    // With no rows there is no current one; insertRow makes row 1 current when it adds the first.
    d->currentRow = 0;
    d->rowsChanged();
    return 1;
}

namespace {

// Values of a row for another DataWindow: by position, converted to its
// column types (null where they do not convert or are missing).
std::vector<QVariant> valuesFor(const dw::RowStore &target, const Row &src)
{
    std::vector<QVariant> out;
    const auto &cols = target.columns();
    out.reserve(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) {
        QVariant v;
        // The size test has to come first, as it keeps the index within a source row with fewer
        // columns. The result has as many values as the target has columns: from 3 source values,
        // a target of 5 columns gets two nulls at the end, and a target of 2 drops the third
        // value.
        if (i >= src.values.size() || dw::convertValue(cols[i].type, src.values[i], v) != dw::Conv::Ok)
            v = cols[i].type.nullValue();
        out.push_back(v);
    }
    return out;
}

} // namespace

// Moves the Row objects themselves instead of copying them, so within one DataWindow they keep
// their values, status and id. A before outside 1 to the target buffer's count appends the rows.
int DWBase::rowsMove(long startRow, long endRow, DWBuffer from, DWBase *target, long before, DWBuffer to)
{
    if (!target || !d->def || !target->d->def)
        return -1;
    const Buf fb = toBuf(from), tb = toBuf(to);
    const long n = d->store.count(fb);
    if (startRow < 1 || endRow < startRow || endRow > n)
        return -1;
    // Each refusal has to come before take(), because from then on the moved rows are held only by
    // the local vector until they are inserted again. When target is this object, editTaken() is
    // asked just once.
    if (!editTaken() || (target != this && !target->editTaken()))
        return -1;
    dw::RowStore &ts = target->d->store;
    const bool same = target == this;
    // where the rows go, as a row of the target that stays in place
    const long tn = ts.count(tb);
    // The place is remembered as a row, not as an index, because taking rows out of the same
    // buffer shifts the indexes behind them.
    Row *anchor = nullptr;
    if (before >= 1 && before <= tn)
        anchor = ts.row(tb, before - 1);
    std::vector<Row *> rows = d->store.take(fb, startRow - 1, endRow - 1);
    if (same && anchor && std::find(rows.begin(), rows.end(), anchor) != rows.end()) {
        // the place was inside the moved rows: the first row after them
        anchor = nullptr;
        const long at = before - 1;   // index in the old numbering
        for (long i = at + 1; i < tn; ++i) {
            Row *r = d->store.row(tb, i - long(rows.size()));
            if (r && std::find(rows.begin(), rows.end(), r) == rows.end()) {
                anchor = r;
                break;
            }
        }
    }
    // Looked up after the rows were taken out, so the index fits the shortened buffer. Moving rows
    // 1 and 2 of 5 before row 5 finds row 5 at index 2, and the order becomes 3, 4, 1, 2, 5.
    long pos = anchor ? ts.indexOf(tb, anchor) : ts.count(tb);
    for (Row *r : rows) {
        // A row entering another store must fit that store's columns and is new there, so its
        // original values, modified marks and stored bytes from the source no longer apply. It is
        // renumbered by the target before it is inserted.
        if (!same) {
            r->values = valuesFor(ts, *r);
            r->dropStoredBytes(true);
            r->original.clear();
            r->modified.clear();
            r->status = RowStatus::NewModified;
            ts.renumber(r);
        }
        // Stepping pos after each insertion keeps the moved rows in their old order.
        ts.insertInto(tb, pos++, r);
    }
    d->rowsChanged();
    if (!same)
        target->d->rowsChanged();
    return 1;
}

int DWBase::rowsCopy(long startRow, long endRow, DWBuffer from, DWBase *target, long before, DWBuffer to)
{
    return copyRows(startRow, endRow, from, target, before, to, false);
}

// Differs from rowsCopy in that the copies are marked NotModified instead of NewModified, and keep
// the stored bytes where the column types of both sides agree.
int DWBase::rowsCopyAsStored(long startRow, long endRow, DWBuffer from, DWBase *target, long before, DWBuffer to)
{
    return copyRows(startRow, endRow, from, target, before, to, true);
}

// Shared by rowsCopy and rowsCopyAsStored. The source rows stay as they are; the copies are made
// by the target's store. A before outside 1 to the target buffer's count appends them.
int DWBase::copyRows(long startRow, long endRow, DWBuffer from, DWBase *target, long before, DWBuffer to, bool asStored)
{
    if (!target || !d->def || !target->d->def)
        return -1;
    const Buf fb = toBuf(from), tb = toBuf(to);
    const long n = d->store.count(fb);
    if (startRow < 1 || endRow < startRow || endRow > n)
        return -1;
    // The rows copied carry what their cells show.
    if (!editTaken() || (target != this && !target->editTaken()))
        return -1;
    dw::RowStore &ts = target->d->store;
    // (a copy that is a new row is inserted with the values it shows: the
    // bytes are kept only for copies taken as stored)
    const auto &sc = d->store.columns(), &tc = ts.columns();
    // Given both end iterators, std::equal also compares the number of columns, so one column more
    // or fewer on either side is enough to leave the bytes behind.
    const bool keepBytes = asStored && std::equal(sc.begin(), sc.end(), tc.begin(), tc.end(), [](const dw::DataColumn &a, const dw::DataColumn &b) {
                               return a.type == b.type;
                           });
    // All copies are made before the first is inserted, since source and target may be the same
    // buffer. Copying rows 1 and 2 before row 1 one at a time would push row 1 to index 1, and the
    // second step would copy it again instead of row 2.
    std::vector<Row *> copies;
    for (long i = startRow - 1; i <= endRow - 1; ++i) {
        const Row *src = d->store.row(fb, i);
        Row *r = ts.makeRow();
        r->values = valuesFor(ts, *src);
        if (keepBytes)
            r->stored = src->stored;
        r->status = asStored ? RowStatus::NotModified : RowStatus::NewModified;
        copies.push_back(r);
    }
    const long tn = ts.count(tb);
    long pos = before >= 1 && before <= tn ? before - 1 : tn;
    for (Row *r : copies)
        ts.insertInto(tb, pos++, r);
    target->d->rowsChanged();
    return 1;
}

// Takes the rows out of their buffer and destroys them, so they end up in no other buffer.
// Pointers to these rows are invalid afterwards.
int DWBase::rowsDiscard(long startRow, long endRow, DWBuffer buffer)
{
    const Buf b = toBuf(buffer);
    if (startRow < 1 || endRow < startRow || endRow > d->store.count(b))
        return -1;
    // Only discarding from the primary buffer needs the pending edit taken in first.
    if (buffer == DWBuffer::Primary && !editTaken())
        return -1;
    for (Row *r : d->store.take(b, startRow - 1, endRow - 1))
        d->store.destroyRow(r);
    d->rowsChanged();
    return 1;
}

long DWBase::getRowIdFromRow(long row, DWBuffer buffer) const
{
    const Row *r = d->store.row(toBuf(buffer), row - 1);
    return r ? long(r->id) : 0;
}

long DWBase::getRowFromRowId(long id, DWBuffer buffer) const
{
    // Rejected before the cast to an unsigned 32-bit number, which would turn -1 into 4294967295
    // and search for that id.
    if (id <= 0)
        return 0;
    return d->store.indexOfId(toBuf(buffer), std::uint32_t(id)) + 1;
}

// Column number 0 asks for the status of the whole row. For a single column the answer is only
// ever DataModified or NotModified. A missing row or unknown column also gives NotModified, so
// callers cannot tell those cases apart by the result.
DWItemStatus DWBase::getItemStatus(long row, const DWColumn &col, DWBuffer buffer) const
{
    const Row *r = d->store.row(toBuf(buffer), row - 1);
    if (!r)
        return DWItemStatus::NotModified;
    if (!col.byName() && col.number() == 0)
        return toStatus(r->status);
    const int c = d->column(col);
    if (c < 1)
        return DWItemStatus::NotModified;
    return r->itemModified(c - 1) ? DWItemStatus::DataModified : DWItemStatus::NotModified;
}

int DWBase::setItemStatus(long row, const DWColumn &col, DWBuffer buffer, DWItemStatus status)
{
    Row *r = d->store.row(toBuf(buffer), row - 1);
    if (!r)
        return -1;
    // c stays 0 when the whole row is meant, so the store is handed -1 as its column index. A
    // name, or a number other than 0, must resolve to a column or the call fails.
    int c = 0;
    if (col.byName() || col.number() != 0) {
        c = d->column(col);
        if (c < 1)
            return -1;
    }
    // The status is converted by its number, so DWItemStatus and RowStatus must keep matching
    // values.
    d->store.setItemStatus(r, c - 1, RowStatus(int(status)));
    return 1;
}

// ---- current row and column ----------------------------------------------------

long DWBase::getRow() const
{
    return d->currentRow;
}

int DWBase::setRow(long row)
{
    if (row < 1 || row > rowCount())
        return -1;
    // Setting the row that is already current succeeds without a signal, which also lets a handler
    // of currentRowChanged set the same row again without recursing.
    if (d->currentRow != row) {
        d->currentRow = row;
        d->store.touch();
        emit currentRowChanged(row);
    }
    return 1;
}

int DWBase::getColumn() const
{
    return d->currentColumn;
}

QString DWBase::getColumnName() const
{
    return columnName(d->currentColumn);
}

int DWBase::setColumn(const DWColumn &col)
{
    const int c = d->column(col);
    if (c < 1)
        return -1;
    d->currentColumn = c;
    return 1;
}

// ---- selection --------------------------------------------------------------------

int DWBase::selectRow(long row, bool select)
{
    // Row 0 applies to all primary rows. The signal below goes out after each successful call,
    // even if the selection was already as asked.
    if (row == 0)
        d->store.selectAllPrimary(select);
    else if (!d->store.setSelected(row - 1, select))
        return -1;
    emit selectionChanged();
    return 1;
}

bool DWBase::isSelected(long row) const
{
    return d->store.isSelected(Buf::Primary, row - 1);
}

// The search starts behind afterRow, so passing back the previous result steps through the
// selection, starting from 0. As afterRow counts from 1, it is also the 0-based index of the next
// row: 3 starts at index 3, which is row 4.
long DWBase::getSelectedRow(long afterRow) const
{
    const long n = rowCount();
    if (afterRow < 0)
        afterRow = 0;
    if (afterRow >= n)
        return 0;
    return d->store.selectedPrimaryIn(afterRow, n - 1) + 1;
}

// ---- items -----------------------------------------------------------------------

// A computed field named where a column was expected: its value for a row
// of the primary buffer (the rows its expression sees); null elsewhere.
static QVariant computedItem(const DWBase *q, const dw::ExprContext &rows, long row, const DWColumn &col,
                             DWBuffer buffer)
{
    // A computed field can be found only by name; an unresolved column number gives null.
    if (!col.byName() || buffer != DWBuffer::Primary || row < 1 || row > q->rowCount())
        return QVariant();
    const int index = rows.computedIndex(col.name().trimmed());
    return index > 0 ? rows.computed(int(row), index) : QVariant();
}

// A null result may mean a null item, a missing row or an unknown column.
QVariant DWBase::getItem(long row, const DWColumn &col, DWBuffer buffer, bool original) const
{
    const int c = d->column(col);
    // A name that is no column is tried as a computed field. That has no original value, so
    // original has no effect on this path.
    if (c < 1)
        return d->def ? computedItem(this, *d->primaryRows, row, col, buffer) : QVariant();
    const Row *r = d->store.row(toBuf(buffer), row - 1);
    if (!r)
        return QVariant();
    return original ? r->originalValue(c - 1) : r->values[size_t(c - 1)];
}

// Gives a null variant when the column or row does not exist, or when the row keeps no bytes for
// that column.
QVariant DWBase::getItemStoredBytes(long row, const DWColumn &col, DWBuffer buffer) const
{
    const int c = d->column(col);
    const Row *r = c < 1 ? nullptr : d->store.row(toBuf(buffer), row - 1);
    const QVariant *b = r ? r->storedBytes(c - 1) : nullptr;
    return b ? *b : QVariant();
}

QString DWBase::getItemString(long row, const DWColumn &col, DWBuffer buffer, bool original) const
{
    const int c = d->column(col);
    if (c < 1) {
        const QVariant v = getItem(row, col, buffer, original);
        return isNull(v) ? QString() : dw::valueText(v);
    }
    // Column values are written out by their column's type, while the computed values above have
    // no column and are written by the type of the value itself. The column is passed on by
    // number, as it is already resolved.
    return dw::plainText(d->store.columns()[size_t(c - 1)].type, getItem(row, c, buffer, original));
}

// NaN stands for a null item, a missing one and a value that is not a number. Test the result with
// std::isnan, since NaN does not compare equal even to itself.
double DWBase::getItemNumber(long row, const DWColumn &col, DWBuffer buffer, bool original) const
{
    const QVariant v = getItem(row, col, buffer, original);
    if (isNull(v))
        return std::numeric_limits<double>::quiet_NaN();
    // Text is read by the runtime's own number parser instead of QVariant's conversion.
    if (v.typeId() == QMetaType::QString) {
        double x = 0;
        return dw::parseNumber(v.toString(), x) ? x : std::numeric_limits<double>::quiet_NaN();
    }
    bool ok = false;
    const double x = v.toDouble(&ok);
    return ok ? x : std::numeric_limits<double>::quiet_NaN();
}

// The result is a double, so decimals with more digits than a double holds are rounded.
double DWBase::getItemDecimal(long row, const DWColumn &col, DWBuffer buffer, bool original) const
{
    return getItemNumber(row, col, buffer, original);
}

// The item is first brought to the Date kind by itemAs; if that leaves nothing QVariant can give
// as a date, the result is an invalid QDate. The date-time and time getters below work the same
// way with their own kinds.
QDate DWBase::getItemDate(long row, const DWColumn &col, DWBuffer buffer, bool original) const
{
    return itemAs(getItem(row, col, buffer, original), dw::ColKind::Date).toDate();
}

QDateTime DWBase::getItemDateTime(long row, const DWColumn &col, DWBuffer buffer, bool original) const
{
    return itemAs(getItem(row, col, buffer, original), dw::ColKind::DateTime).toDateTime();
}

QTime DWBase::getItemTime(long row, const DWColumn &col, DWBuffer buffer, bool original) const
{
    return itemAs(getItem(row, col, buffer, original), dw::ColKind::Time).toTime();
}

int DWBase::setItem(long row, const DWColumn &col, const QVariant &value)
{
    Row *r = nullptr;
    int c = 0;
    QVariant v;
    // itemToSet finds the row and column and fills v with the value to store. If it refuses,
    // nothing has been stored and no signal is sent.
    if (!d->itemToSet(row, col, value, r, c, v))
        return -1;
    d->store.setValue(r, c - 1, std::move(v));
    emit itemChanged(row, c);
    return 1;
}

namespace {

// Where the items of columns lie in a row's values (first and last byte of
// each), to fetch them ahead.
// Fetches ahead the values of a row's columns.
void prefetchColumns(const dw::RowValues &values, const std::vector<int> &columns)
{
    for (int c : columns)
        values.prefetch(size_t(c), size_t(c));
}

} // namespace

int DWBase::setColumnItems(const DWColumn &col, const std::vector<QVariant> &values)
{
    // The first value goes to row 1. Fewer values than rows leave the remaining rows as they were;
    // more values than rows are refused.
    return setColumnsItems({col}, long(values.size()), [&values](long i, int) { return values[size_t(i)]; });
}

// Sets the first rows of the primary buffer, with value(i, k) giving the item for 0-based row i
// and for cols[k]. The callback runs twice for each item when all goes well, in no fixed row order
// and possibly on several threads at once, so it must be thread-safe and give the same value both
// times.
int DWBase::setColumnsItems(const std::vector<DWColumn> &cols, long rows, const std::function<QVariant(long i, int k)> &value)
{
    const size_t nc = cols.size();
    std::vector<int> at(nc);
    for (size_t k = 0; k < nc; ++k) {
        at[k] = d->column(cols[k]) - 1;
        if (at[k] < 0)
            return -1;
    }
    if (rows < 0 || rows > rowCount())
        return -1;
    const auto &columns = d->store.columns();
    const auto &primary = d->store.primary();
    const size_t n = size_t(rows);
    // place[j] is the index in primary of the row that comes j-th in memory. If rows 0, 1 and 2
    // lie in memory as 2, 0, 1, then place[0] is 2. Loops count j, but the callback has to be
    // given the row index.
    const dw::MemoryOrder place(primary, n);
    // Every value is made and converted, in the order the rows lie in
    // memory, before the first item changes: a first pass only checks that
    // each converts; the second makes each row's values again and writes
    // them. Both in parts on several threads, each part on its own rows.
    // (The values are not kept from one pass to the next: rows times
    // columns of them are megabytes of memory that the first such write of
    // a process would take fresh, a page fault every 4 KB, which costs more
    // than making each value twice.)
    std::atomic<bool> refused{false};
    dw::inParts(n, 32768, [&](size_t from, size_t to) {
        // The flag only cuts the work short in the other parts and guards no data, so relaxed
        // order is enough. The decision is made by the load after the pass.
        for (size_t j = from; j < to && !refused.load(std::memory_order_relaxed); ++j) {
            const long i = long(place[j]);
            for (size_t k = 0; k < nc; ++k) {
                QVariant v = value(i, int(k));
                if (dw::convertValue(columns[size_t(at[k])].type, v) != dw::Conv::Ok) {
                    refused.store(true, std::memory_order_relaxed);
                    return;
                }
            }
        }
    });
    if (refused.load())
        return -1;
    // (rows kept as sent while a save is pending: noted here, on one thread)
    if (d->store.keepsSent())
        for (size_t j = 0; j < n; ++j)
            d->store.keepAsSent(primary[j], 0);
    // Each row is its own: many are written in parts on several threads.
    dw::inParts(n, 32768, [&](size_t from, size_t to) {
        // One buffer for each part, reused from row to row, so threads do not share it.
        std::vector<QVariant> row(nc);
        for (size_t j = from; j < to; ++j) {
            // rows and their values live apart: fetch both ahead
            if (j + 32 < to) {
                __builtin_prefetch(primary[place[j + 32]], 1);
                __builtin_prefetch(&primary[place[j + 32]]->status, 1);
            }
            // Reading r->values touches the Row itself, which was requested 16 steps earlier. The
            // Row at place 32 is fetched at j = 0, its values at j = 16, and it is written at j =
            // 32, so the two distances must stay in this order.
            if (j + 16 < to) {
                const Row *r = primary[place[j + 16]];
                prefetchColumns(r->values, at);
                __builtin_prefetch(r->original.address(), 1);
            }
            const long i = long(place[j]);
            for (size_t k = 0; k < nc; ++k) {
                row[k] = value(i, int(k));
                // The result is not checked, which holds only because the callback repeats the
                // values of the first pass.
                dw::convertValue(columns[size_t(at[k])].type, row[k]);   // converted in the first pass
            }
            d->store.setValues(primary[place[j]], at.data(), row.data(), nc, false);
        }
    });
    d->store.touch();
    // Signals are sent from the calling thread after the parts are done, one for each column
    // given. Row 0 says that no single row is named.
    for (int c : at)
        emit itemChanged(0, c + 1);
    return 1;
}

// With inMemoryOrder the callback may run on several threads and sees the rows out of order, so it
// has to place results by i. Without it, rows come in ascending order on the calling thread.
int DWBase::getColumnsItems(const std::vector<DWColumn> &cols,
                            const std::function<void(long i, int k, const QVariant &value)> &read, bool inMemoryOrder) const
{
    return readColumns(cols, 0, long(d->store.primary().size()), read, inMemoryOrder);
}

// first and last are 0-based and last is not included. Both are clamped, not refused: with 10
// rows, -2 to 4 reads rows 0 to 3, and 8 to 20 reads rows 8 and 9.
int DWBase::getColumnsItems(const std::vector<DWColumn> &cols, long first, long last,
                            const std::function<void(long i, int k, const QVariant &value)> &read) const
{
    return readColumns(cols, first, last, read, false);
}

int DWBase::readColumns(const std::vector<DWColumn> &cols, long first, long last,
                        const std::function<void(long i, int k, const QVariant &value)> &read, bool inMemoryOrder) const
{
    const size_t nc = cols.size();
    std::vector<int> at(nc);
    for (size_t k = 0; k < nc; ++k) {
        at[k] = d->column(cols[k]) - 1;
        if (at[k] < 0)
            return -1;
    }
    const auto &primary = d->store.primary();
    const size_t n = std::min(primary.size(), size_t(std::max(last, 0L)));
    // The order is built for no rows at all when it is not asked for, as rowAt then returns j
    // itself.
    const dw::MemoryOrder place(primary, inMemoryOrder ? n : 0);
    auto rowAt = [&](size_t j) { return inMemoryOrder ? place[j] : j; };
    auto readPart = [&](size_t from, size_t to) {
        for (size_t j = from; j < to; ++j) {
            if (j + 32 < to)
                __builtin_prefetch(primary[rowAt(j + 32)]);
            if (j + 16 < to)
                prefetchColumns(primary[rowAt(j + 16)]->values, at);
            const size_t i = rowAt(j);
            const dw::RowValues &values = primary[i]->values;
            for (size_t k = 0; k < nc; ++k)
                read(long(i), int(k), values.at(size_t(at[k])));
        }
    };
    // Limiting begin to n makes an empty or reversed range read nothing, and keeps n - begin from
    // wrapping around, as both are unsigned.
    const size_t begin = std::min(n, size_t(std::max(first, 0L)));
    // In this mode begin counts places in memory order, not row numbers. getColumnsItems passes 0
    // as first here, so the two agree.
    if (inMemoryOrder)
        dw::inParts(n - begin, 32768, [&](size_t from, size_t to) { readPart(begin + from, begin + to); });
    else
        readPart(begin, n);
    return 1;
}

// An unknown column gives an empty vector, the same as a buffer without rows.
std::vector<QVariant> DWBase::getColumnItems(const DWColumn &col) const
{
    std::vector<QVariant> out;
    const int c = d->column(col);
    if (c < 1)
        return out;
    const auto &rows = d->store.primary();
    const size_t n = rows.size();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // The Row is fetched 16 ahead and its value 8 ahead, because finding the value needs the
        // Row to be there already.
        if (i + 16 < n)
            __builtin_prefetch(rows[i + 16]);
        if (i + 8 < n)
            rows[i + 8]->values.prefetch(size_t(c - 1), size_t(c - 1));
        out.push_back(rows[i]->values[size_t(c - 1)]);
    }
    return out;
}

// Ids come in primary buffer order, so out[0] belongs to row 1.
std::vector<long> DWBase::getRowIds() const
{
    const auto &rows = d->store.primary();
    const size_t n = rows.size();
    std::vector<long> out(n);
    for (size_t i = 0; i < n; ++i) {
        if (i + 16 < n)
            __builtin_prefetch(&rows[i + 16]->id);
        out[i] = long(rows[i]->id);
    }
    return out;
}

// Returns 0 when there is no definition, which callers can treat as "no such column", since
// columns count from 1.
int DWBase::columnIndex(const QString &name) const
{
    return d->def ? d->def->columnIndex(name.trimmed()) : 0;
}

int DWBase::columnCount() const
{
    return d->store.columnCount();
}

QString DWBase::columnName(int col) const
{
    const dw::ColumnDef *c = d->def ? d->def->column(col) : nullptr;
    return c ? c->name : QString();
}

// ---- code tables --------------------------------------------------------------------

int DWBase::setValue(const DWColumn &col, int index, const QString &value)
{
    const int c = d->column(col);
    if (c < 1 || index < 1)
        return -1;
    dw::ColumnDef *cd = d->def->column(c);
    // items keep their places; only the empty part after a final "/" goes
    QStringList items = cd->values.isEmpty() ? QStringList() : cd->values.split(u'/');
    // Splitting "a/b/" gives "a", "b" and an empty third part; without this step that part would
    // count as an item.
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    // Missing places are filled with empty items so that index exists. Setting item 4 of "a/b/" to
    // "x" gives "a/b//x".
    while (items.size() < index)
        items.append(QString());
    items[index - 1] = value;
    cd->values = items.join(u'/');
    emit definitionChanged();
    return 1;
}

int DWBase::clearValues(const DWColumn &col)
{
    const int c = d->column(col);
    if (c < 1)
        return -1;
    d->def->column(c)->values.clear();
    emit definitionChanged();
    return 1;
}

} // namespace rt
