/*
 * Filters, sorts and searches the rows of a DWBase. setFilter() and setSort() only check a text
 * and keep it in the definition; filter() and sort() apply it to the store and then call
 * rowsChanged(). Filtering and finding first try to compile the text as a FastPredicate, which
 * tests a row directly, and turn to the general dw::Expression, which judges rows by number, when
 * that fails. Row numbers taken and returned by find() start at 1, while indexes into the store's
 * lists start at 0.
 */
#include "runtime/dw/dwbase_p.h"

#include "runtime/dw/sortorder.h"

#include <numeric>

namespace rt {

namespace {

// Rows and their values live apart: while row `i` (0-based) is judged, the
// row 16 further on (in `step`'s direction) is fetched, column `col` of the
// one 8 further on, whose row is there by then, and, when that column holds
// texts, the text of the one 4 further on. Nothing when the judgement reads
// no values (col -1).
inline __attribute__((always_inline)) void prefetchRow(const std::vector<dw::Row *> &rows, long i, long n, long step,
                                                       int col, bool text = false)
{
    if (col < 0)
        return;
    // Going forward from i = 0 this fetches row 16, the column of row 8 and the text of row 4;
    // going backward from i = 20 it is rows 4, 12 and 16. Near either end the bounds checks below
    // drop the fetches that would leave the list.
    const long far = i + 16 * step, ahead = i + 8 * step, near = i + 4 * step;
    if (far >= 0 && far < n)
        __builtin_prefetch(rows[size_t(far)]);
    // This dereferences the row pointer, so it has to trail the fetch above: row 16, fetched at i
    // = 0, is read here at i = 8.
    if (ahead >= 0 && ahead < n)
        rows[size_t(ahead)]->values.prefetch(size_t(col), size_t(col));
    if (text && near >= 0 && near < n)
        __builtin_prefetch(rows[size_t(near)]->values.text(size_t(col)).data());
}

// Whether column `col` (0-based) holds texts.
bool textColumn(const dw::RowStore &store, int col)
{
    // A col of -1 or past the last column gives false, so callers can pass firstColumn()
    // unchecked.
    return col >= 0 && col < store.columnCount() && store.columns()[size_t(col)].type.isString();
}

} // namespace

// ---- filter, sort, find ----------------------------------------------------------------

int DWBase::setFilter(const QVariant &expr)
{
    if (!d->def)
        return -1;
    // A null does not clear the filter: it makes the next filter() ask for one, and the stored
    // text stays. An empty text is what clears it.
    if (isNull(expr)) {
        d->filterAsk = true;
        return 1;
    }
    const QString text = expr.toString();
    if (!text.trimmed().isEmpty()) {
        // Compiled only to check the text; applyFilter() compiles it again. On failure neither the
        // stored filter nor filterAsk has changed.
        dw::Expression e;
        QString err;
        if (!e.compile(text, *d->orderRows, err))
            return -1;
    }
    d->filterAsk = false;
    d->def->table.filter = text;
    return 1;
}

// Returns false only when the text does not compile, before the store is touched. The functions
// handed to store.applyFilter() answer the opposite of the filter: true for a row that does not
// satisfy it.
bool DWBase::Private::applyFilter()
{
    const QString text = def->table.filter;
    if (text.trimmed().isEmpty()) {
        store.showAll();
        return true;
    }
    const auto &order = store.order();
    const auto &flags = store.flags();
    dw::FastPredicate fast;
    if (fast.compile(text, [this](const QString &n) { return q->columnIndex(n); }, store.columns())) {
        // The selection flag alone decides here, so no row is read and no column is named.
        if (fast.onlySelection()) {
            store.applyFilter([&](size_t i) { return !(flags[i] & dw::RowStore::kSelected); });
            return true;
        }
        const int col = fast.firstColumn();
        store.applyFilter([&](size_t i) { return !fast.test(*order[i], flags[i] & dw::RowStore::kSelected); }, col,
                          textColumn(store, col));
        return true;
    }
    dw::Expression e;
    QString err;
    if (!e.compile(text, *orderRows, err))
        return false;
    // The whole range is judged in one call. Expression rows count from 1 and keep from 0, so the
    // answer for row 1 is keep[0].
    if (e.judgesRuns()) {
        std::vector<std::uint8_t> keep(order.size());
        e.truths(*orderRows, 1, int(order.size()), keep.data());
        store.applyFilter([&](size_t i) { return !keep[i]; });
        return true;
    }
    const int col = e.firstColumn();
    store.applyFilter([&](size_t i) { return !e.isTrue(*orderRows, int(i) + 1); }, col, textColumn(store, col));
    return true;
}

int DWBase::filter()
{
    if (!d->def)
        return -1;
    if (!editTaken())
        return -1;
    // The question starts from the current filter. Only a successful setFilter() clears filterAsk,
    // so after a refused question or a text that does not compile the next filter() asks again.
    if (d->filterAsk) {
        QString text = d->def->table.filter;
        if (!askFilterExpression(text))
            return -1;
        if (setFilter(text) != 1)
            return -1;
    }
    if (!d->applyFilter())
        return -1;
    d->rowsChanged();
    return 1;
}

QString DWBase::filterText() const
{
    return d->def ? d->def->table.filter : QString();
}

int DWBase::setSort(const QVariant &criteria)
{
    // Unlike setFilter(), a null is an error here and asks nothing.
    if (!d->def || isNull(criteria))
        return -1;
    const QString text = criteria.toString();
    if (!text.trimmed().isEmpty()) {
        std::vector<dw::SortKey> keys;
        QString err;
        if (!dw::parseSort(text, *d->orderRows, keys, err))
            return -1;
    }
    // The keys parsed above served as a check and are dropped; sortPermutation() parses the
    // stored, normalized text again.
    d->def->table.sort = dw::normalizeSort(text);
    return 1;
}

bool DWBase::Private::applySort()
{
    std::vector<std::uint32_t> perm;
    if (!sortPermutation(perm))
        return false;
    if (!perm.empty())
        store.permute(perm);
    return true;
}

// Works out the sorted order without moving rows. True with an empty perm means there is nothing
// to reorder, which applySort() and sortOrder() each handle; false means the criteria did not
// parse.
bool DWBase::Private::sortPermutation(std::vector<std::uint32_t> &perm)
{
    perm.clear();
    std::vector<dw::SortKey> keys;
    QString err;
    if (!dw::parseSort(def->table.sort, *orderRows, keys, err))
        return false;
    if (keys.empty())
        return true;
    const auto &order = store.order();
    const size_t n = order.size();
    // column keys are read from the rows; expression keys computed once
    std::vector<std::vector<QVariant>> evaluated(keys.size());
    std::vector<dw::SortKeyValues> in(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        const int col = keys[k].column;
        in[k].descending = keys[k].descending;
        // Key columns count from 1, so column 3 takes its type from columns()[2]. A number outside
        // the range is treated as an expression.
        if (col > 0 && col <= store.columnCount()) {
            in[k].column = col;
            in[k].text = store.columns()[size_t(col - 1)].type.isString();
            continue;
        }
        evaluated[k].reserve(n);
        for (size_t i = 0; i < n; ++i)
            evaluated[k].push_back(keys[k].expr.evaluate(*orderRows, int(i) + 1));
        // sortOrder() reads through this pointer. It stays valid because evaluated got its full
        // size before the loop and lives until the function returns.
        in[k].values = &evaluated[k];
    }
    perm = dw::sortOrder(order, in);
    return true;
}

int DWBase::sort()
{
    if (!d->def)
        return -1;
    if (!editTaken())
        return -1;
    if (!d->applySort())
        return -1;
    d->rowsChanged();
    return 1;
}

// Gives the order sort() would use, leaving the rows where they are. An empty list means no
// definition, hidden rows or criteria that do not parse, but also a store without rows.
std::vector<std::uint32_t> DWBase::sortOrder()
{
    std::vector<std::uint32_t> perm;
    if (!d->def || d->store.hiddenCount() > 0 || !d->sortPermutation(perm))
        return {};
    // Without criteria the present order is the answer: three rows give 0, 1, 2.
    if (perm.empty()) {
        perm.resize(d->store.order().size());
        std::iota(perm.begin(), perm.end(), std::uint32_t(0));
    }
    return perm;
}

int DWBase::reorderRows(const std::vector<std::uint32_t> &order)
{
    const size_t n = d->store.order().size();
    if (!d->def || d->store.hiddenCount() > 0 || order.size() != n)
        return -1;
    // With the length already equal to n, distinct entries below n make a complete permutation.
    // For n = 3, {0, 2, 2} is refused at its last entry. The check finishes before permute(), so a
    // refused list moves nothing.
    std::vector<bool> seen(n, false);
    for (std::uint32_t i : order) {
        if (i >= n || seen[i])
            return -1;
        seen[i] = true;
    }
    d->store.permute(order);
    d->rowsChanged();
    return 1;
}

QString DWBase::sortText() const
{
    return d->def ? d->def->table.sort : QString();
}

// Searches from start to end, both included, and backward when start is the larger. Returns the
// row number, 0 when no row matches, or -1 without a definition or when the expression does not
// compile.
long DWBase::find(const QString &expr, long start, long end)
{
    if (!d->def)
        return -1;
    const long n = rowCount();
    const auto &rows = d->store.primary();
    dw::FastPredicate fast;
    if (fast.compile(expr, [this](const QString &name) { return columnIndex(name); }, d->store.columns())) {
        if (n == 0)
            return 0;
        // With 5 rows, 1 to 100 becomes 1 to 5, and 100 to 1 becomes 5 down to 1. The empty case
        // has to return first, since std::clamp needs its lower bound not to exceed the upper.
        start = std::clamp<long>(start, 1, n);
        end = std::clamp<long>(end, 1, n);
        const long step = start <= end ? 1 : -1;
        if (fast.needsSelection()) {
            // Only selected rows can be found: judge those, skipping the
            // others by their flags without reading them.
            for (long r = d->store.selectedPrimaryIn(start - 1, end - 1); r >= 0;) {
                if (fast.test(*rows[size_t(r)], true))
                    return r + 1;
                // Stops at the last row before r + step would leave the range.
                if (r == end - 1)
                    break;
                r = d->store.selectedPrimaryIn(r + step, end - 1);
            }
            return 0;
        }
        const int col = fast.firstColumn();
        const bool text = textColumn(d->store, col);
        const bool selection = fast.readsSelection();
        for (long r = start;; r += step) {
            prefetchRow(rows, r - 1, n, step, col, text);
            // The selection is looked up only when the predicate reads it.
            if (fast.test(*rows[size_t(r - 1)], selection && d->store.isSelected(dw::Buf::Primary, r - 1)))
                return r;
            if (r == end)
                return 0;
        }
    }
    dw::Expression e;
    QString err;
    if (!e.compile(expr, *d->primaryRows, err))
        return -1;
    if (n == 0)
        return 0;
    start = std::clamp<long>(start, 1, n);
    end = std::clamp<long>(end, 1, n);
    const long step = start <= end ? 1 : -1;
    if (e.judgesRuns()) {
        // runs of rows from `start` towards `end`, growing from a few
        std::uint8_t truths[1024];
        // Runs grow 16, 64, 256, 1024 and stay there, the size of truths. A near match costs few
        // evaluations, and a long search few calls.
        long run = 16;
        for (long r = start;;) {
            const long left = (end - r) * step + 1;
            const long count = std::min(run, left);
            // truths() takes the lowest row of a run in either direction. Backward from r = 50
            // with count 16, low is 35 and the answers are scanned from index 15 down, so the
            // match nearest to start wins.
            const long low = step > 0 ? r : r - count + 1;
            e.truths(*d->primaryRows, int(low), int(count), truths);
            for (long k = 0; k < count; ++k) {
                const long at = step > 0 ? k : count - 1 - k;
                if (truths[at])
                    return low + at;
            }
            if (count == left)
                return 0;
            r += step * count;
            run = std::min<long>(run * 4, long(sizeof truths));
        }
    }
    const int col = e.firstColumn();
    const bool text = textColumn(d->store, col);
    for (long r = start;; r += step) {
        prefetchRow(rows, r - 1, n, step, col, text);
        if (e.isTrue(*d->primaryRows, int(r)))
            return r;
        if (r == end)
            return 0;
    }
}

QString DWBase::evaluate(const QString &expr, long row)
{
    if (!d->def)
        return QStringLiteral("!");
    return dw::evaluateToText(expr, *d->primaryRows, int(row));
}

int DWBase::groupCalc()
{
    if (!d->def)
        return -1;
    // No group is computed here: the store is touched and the signal emitted directly, without the
    // d->rowsChanged() that filter() and sort() use.
    d->store.touch();
    emit rowsChanged();
    return 1;
}

} // namespace rt
