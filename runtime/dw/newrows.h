#pragma once
// Rows for a list made apart from it: each from values for some of its
// columns, converted as SetItem converts them, on any thread (rows apart
// at once), and then appended to the list in one go
// (DWBase::appendRows). The list itself is not touched until then, and
// must keep its columns meanwhile.

#include <QVariant>

#include <cstddef>
#include <vector>

namespace rt {

class DWBase;
namespace dw {
struct Row;
struct DataColumn;
} // namespace dw

class NewRows {
public:
    // `count` rows to make for `list`, value k of each going to column
    // columns[k] (1-based); the other columns as a new row has them.
    NewRows(const DWBase &list, std::vector<int> columns, std::size_t count);
    ~NewRows();
    NewRows(const NewRows &) = delete;
    NewRows &operator=(const NewRows &) = delete;

    // Whether every column given is one of the list's.
    bool ok() const { return m_ok; }
    std::size_t size() const { return m_rows.size(); }
    // Makes row i of `given` (values[k] for columns[k]): 0, or the position
    // k (1-based) of the first value that does not convert, the row then
    // not made and `given` left as it was. Takes the values otherwise.
    // Without `refuse`, a value that does not convert leaves its item as a
    // new row has it (not marked changed), and the row is always made.
    int make(std::size_t i, std::vector<QVariant> &given, bool refuse = true);
    bool made(std::size_t i) const { return m_rows[i] != nullptr; }
    // Value k (0-based among the columns given) of row i as made.
    QVariant value(std::size_t i, std::size_t k) const;
    // Row `to` becomes row `from` as made; row `from` is then not made.
    void moveTo(std::size_t to, std::size_t from);

private:
    friend class DWBase;
    // Whether the rows are for a list of `list`'s columns: as many, each of
    // the same type.
    bool isFor(const DWBase &list) const;
    // Takes row i from here (nullptr when not made).
    dw::Row *take(std::size_t i);

    const std::vector<dw::DataColumn> &m_cols;
    std::vector<int> m_columns;
    std::vector<QVariant> m_initial;   // every column's, as a new row has it
    std::vector<dw::Row *> m_rows;
    bool m_ok = false;
};

} // namespace rt
