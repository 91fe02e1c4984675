#pragma once
// What an expression sees of its DataWindow. The evaluator reaches data only
// through this interface; the DataStore (and the view, for pages) implement
// it. Rows are 1-based over the primary buffer; columns are 1-based.
//
// Names are resolved once, when an expression is compiled (columnIndex,
// computedIndex); evaluating then works on numbers only.

#include "runtime/dw/data/valuekind.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>

namespace rt::dw {

// Rows an aggregate runs over.
enum class Scope {
    All,    // FOR ALL: every primary row
    Group,  // FOR GROUP n: the rows of row's group at level n
    Page,   // FOR PAGE: the rows on row's page (screen viewport or printed page)
};

class ExprContext {
public:
    virtual ~ExprContext() = default;

    // --- names, resolved at compile time --------------------------------
    // 1-based column number of a column name (case-insensitive) or "#n";
    // 0 when there is none.
    virtual int columnIndex(const QString &name) const = 0;
    // Kind of values column `col` holds (its type text mapped by kindOfType).
    virtual ValueKind columnKind(int col) const = 0;
    // Number of a computed field (compute object) by name, > 0; 0 when none.
    virtual int computedIndex(const QString &name) const { (void)name; return 0; }

    // --- data, per row ----------------------------------------------------
    virtual int rowCount() const = 0;
    // Current value of column `col` in row `row` (a typed null when null).
    virtual QVariant item(int row, int col) const = 0;
    // The same value where the context keeps it, to be read in place (it
    // stays there while rows are judged);
    // nullptr where it does not (and outside the rows and columns), and
    // item() answers.
    virtual const QVariant *itemAt(int row, int col) const { (void)row; (void)col; return nullptr; }
    // The values of column `col` for rows first .. first + count - 1 at
    // once, copied into `out`; false (and `out` unspecified) when the
    // context does not keep every one of them, and item() answers.
    virtual bool itemsAt(int first, int count, int col, QVariant *out) const
    {
        for (int k = 0; k < count; ++k) {
            const QVariant *v = itemAt(first + k, col);
            if (!v)
                return false;
            out[k] = *v;
        }
        return true;
    }
    // The texts of column `col` for rows first .. first + count - 1, read
    // in place (they stay there while rows are judged), into `out`, and
    // whether each is null (1 or 0) into `nulls`; false (both unspecified)
    // when the context does not keep them so or one of them is no text,
    // and itemsAt() answers.
    virtual bool textsAt(int first, int count, int col, QStringView *out, std::uint8_t *nulls) const
    {
        (void)first, (void)count, (void)col, (void)out, (void)nulls;
        return false;
    }
    // Where the values of `row` are kept: rows that share their storage
    // (copies not written since) answer the same; nullptr where the
    // context does not say.
    virtual const void *valuesOf(int row) const { (void)row; return nullptr; }
    // Value of computed field `index` in `row`.
    virtual QVariant computed(int row, int index) const { (void)row; (void)index; return QVariant(); }
    // The current row (CurrentRow()); 0 when none.
    virtual int currentRow() const { return 0; }
    virtual bool isSelected(int row) const { (void)row; return false; }
    // isSelected() of rows first .. first + count - 1 at once, 1 or 0 each.
    virtual void selectedRows(int first, int count, std::uint8_t *out) const
    {
        for (int k = 0; k < count; ++k)
            out[k] = isSelected(first + k) ? 1 : 0;
    }

    // Changes whenever rows, values or their order change; aggregates keep
    // their result while it stays the same.
    virtual std::uint64_t dataVersion() const { return 0; }

    // --- scopes -------------------------------------------------------------
    // The contiguous range of rows [first, last] that `scope` covers for
    // `row` (for Group: the group of that level). The default is every row.
    virtual void scopeRange(Scope scope, int row, int level, int &first, int &last) const
    {
        (void)scope; (void)row; (void)level;
        first = 1;
        last = rowCount();
    }

    // --- pages and the definition -------------------------------------------
    // page() and pagecount(); 1 when nothing is paginated.
    virtual int page(int row) const { (void)row; return 1; }
    virtual int pageCount() const { return 1; }
    // Describe() inside an expression: the DataWindow's Describe answer.
    virtual QString describe(const QString &request) const { (void)request; return QStringLiteral("!"); }
};

} // namespace rt::dw
