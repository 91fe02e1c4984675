/*
 * Builds row objects for a list ahead of time, from raw values converted to the column types, and
 * holds them until they are handed over. The constructor copies the initial values and checks the
 * column numbers; make() and value() index with those numbers unchecked, so ok() must hold first.
 * The object owns the rows still in its slots, and a null slot means no row.
 */
#include "runtime/dw/newrows.h"

#include "runtime/dw/dwbase_p.h"

#include <iterator>
#include <utility>

namespace rt {

NewRows::NewRows(const DWBase &list, std::vector<int> columns, std::size_t count)
    : m_cols(list.d->store.columns()), m_columns(std::move(columns)), m_rows(count, nullptr)
{
    const std::size_t ncols = m_cols.size();
    // A list without a definition or without columns fails here too, not just a column number
    // outside 1..ncols.
    m_ok = list.d->def && ncols > 0;
    for (int c : m_columns)
        if (c < 1 || std::size_t(c) > ncols)
            m_ok = false;
    m_initial.resize(ncols);
    for (std::size_t c = 0; c < ncols; ++c)
        m_initial[c] = list.d->store.initialValue(int(c));
}

NewRows::~NewRows()
{
    for (dw::Row *r : m_rows)
        delete r;
}

int NewRows::make(std::size_t i, std::vector<QVariant> &given, bool refuse)
{
    const std::size_t ncols = m_cols.size();
    const std::size_t n = std::min(m_columns.size(), given.size());
    // (one list a thread, its room kept from row to row: the row takes
    // the values and leaves it empty)
    thread_local std::vector<QVariant> values;
    values.assign(m_initial.begin(), m_initial.end());
    dw::ItemMarks modified;
    modified.reset(ncols);
    bool anyGiven = false;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t c = std::size_t(m_columns[k] - 1);
        if (dw::convertValue(m_cols[c].type, given[k], values[c]) != dw::Conv::Ok) {
            if (refuse) {
                values.clear();
                return int(k) + 1;
            }
            values[c] = m_initial[c];
            continue;
        }
        modified.set(c, true);
        anyGiven = true;
    }
    // Reached only when nothing was refused, so a refused call leaves a row made earlier in slot i
    // as it was.
    delete m_rows[i];
    dw::Row *r = dw::RowStore::newRow(std::move(values), anyGiven ? RowStatus::NewModified : RowStatus::New);
    if (anyGiven)
        r->modified = std::move(modified);
    m_rows[i] = r;
    std::vector<QVariant>().swap(given);
    return 0;
}

QVariant NewRows::value(std::size_t i, std::size_t k) const
{
    return m_rows[i]->values[std::size_t(m_columns[k] - 1)];
}

void NewRows::moveTo(std::size_t to, std::size_t from)
{
    delete m_rows[to];
    m_rows[to] = std::exchange(m_rows[from], nullptr);
}

bool NewRows::isFor(const DWBase &list) const
{
    const std::vector<dw::DataColumn> &cols = list.d->store.columns();
    // m_cols refers to the column vector of the list given at construction, so the same address
    // means the same list.
    if (&cols == &m_cols)
        return true;
    if (cols.size() != m_cols.size())
        return false;
    for (std::size_t c = 0; c < cols.size(); ++c)
        if (!(cols[c].type == m_cols[c].type))
            return false;
    return true;
}

dw::Row *NewRows::take(std::size_t i)
{
    return std::exchange(m_rows[i], nullptr);
}

} // namespace rt
