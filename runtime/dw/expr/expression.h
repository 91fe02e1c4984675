#pragma once
// DataWindow expressions: filters, finds, sort keys, computed fields, display
// and property expressions, Evaluate(). Compile once against a context (names
// become column numbers), then evaluate per row.
//
//   rt::dw::Expression e;
//   QString err;
//   if (!e.compile("sex = 1 AND chr1='0'", ctx, err)) return -1;
//   for (int r = 1; r <= ctx.rowCount(); ++r) if (e.isTrue(ctx, r)) …

#include "runtime/dw/expr/context.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace rt::dw {

struct ExprProgram;  // the compiled form

class Expression {
public:
    Expression();
    ~Expression();
    Expression(const Expression &);
    Expression &operator=(const Expression &);
    Expression(Expression &&) noexcept;
    Expression &operator=(Expression &&) noexcept;

    // Compiles `text` against the names of `ctx`. On failure returns false,
    // leaves the expression invalid and sets `error` ("…at position n").
    bool compile(const QString &text, const ExprContext &ctx, QString &error);
    bool isValid() const;
    QString text() const;

    // Value for `row` (1-based; 0 allowed for expressions that need no row).
    // A typed null when the result is null. Never throws.
    QVariant evaluate(const ExprContext &ctx, int row) const;
    // For filters, finds and IF conditions: null and false are false; a
    // number is true when not 0.
    bool isTrue(const ExprContext &ctx, int row) const;
    // isTrue() for rows first .. first + count - 1, 1 or 0 each.
    void truths(const ExprContext &ctx, int first, int count, std::uint8_t *out) const;
    // True when truths() judges runs of rows at once (IsSelected(), IsNull
    // of a column, a column or its Left/Right/String against a literal, and
    // AND/OR with one of those; the other side of those row by row) rather
    // than every row apart.
    bool judgesRuns() const;
    // True when the expression's value does not depend on the row (constant
    // or whole-set aggregates only).
    bool isRowIndependent() const;
    // The 0-based column the expression reads first from its own row, to
    // fetch ahead when many rows are judged; -1 when none.
    int firstColumn() const;

private:
    std::shared_ptr<ExprProgram> m_program;
};

// Evaluates `text` once for `row`; answers the value as text as Evaluate()
// does ("" for null), or "!" when the expression is invalid.
QString evaluateToText(const QString &text, const ExprContext &ctx, int row);

// Plain text of a value as expressions and Evaluate() show it: numbers in
// the shortest form ("158.5"), dates "yyyy-mm-dd", datetimes
// "yyyy-mm-dd hh:mm:ss", times "hh:mm:ss", null as "".
QString valueText(const QVariant &v);

// Orders two values of one column or sort key: null first, then numbers
// numerically, dates and times in time order, texts by code point. -1, 0, 1.
int compareValues(const QVariant &a, const QVariant &b);

// A sort criterion: `col A`, `#3 D`, `case(…) A`.
struct SortKey {
    Expression expr;     // the key
    int column = 0;      // > 0 when the key is a plain column (fast path)
    bool descending = false;
};
// Parses sort criteria: items "<column or expression> A|D" separated by
// commas and/or blanks (a missing direction means A). "" gives no keys.
// False with `error` for an unknown column or a bad expression.
bool parseSort(const QString &text, const ExprContext &ctx, std::vector<SortKey> &keys, QString &error);
// "name A, name D": the criteria as Describe("DataWindow.Table.Sort")
// answers them.
QString normalizeSort(const QString &text);

// An expression string literal for user text: 'text' with ~ escapes, so
// typed text never changes an expression's meaning.
QString quoteString(const QString &text);

} // namespace rt::dw

namespace rt {
// Escapes user text for a quoted Modify value ('…' or "…"): ~, ' and " get
// a ~ before them. The caller writes the quotes.
QString dwQuote(const QString &text);
} // namespace rt
