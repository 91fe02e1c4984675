#pragma once
// Filters and finds made of column comparisons ("sex = 1 AND chr1 = '0'",
// "bh = 99"; "zdbj > 0 AND class <> zdbj" is not one: it compares two
// columns), IsNull(column), IsSelected(), Left/Right(text column, n) or
// String(column) against a text, joined by AND and OR, are judged directly
// on the stored rows, without the expression evaluator. The answers are the
// evaluator's: a comparison with null is false, a text literal compared with
// a number column counts as that number, texts compare by code point and
// case. Anything else (other functions, NOT, arithmetic, column against
// column, dates, literals that need converting the other way) is not taken,
// and the caller uses the evaluator.

#include "runtime/dw/data/rowstore.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace rt::dw {

class FastPredicate {
public:
    FastPredicate();
    ~FastPredicate();
    FastPredicate(FastPredicate &&) noexcept;
    FastPredicate &operator=(FastPredicate &&) noexcept;

    // Compiles `text`; `columnIndex` answers the 1-based column of a name
    // (0 when none). False when the text is not such a predicate.
    bool compile(const QString &text, const std::function<int(const QString &)> &columnIndex,
                 const std::vector<DataColumn> &columns);
    // Judges a row; `selected`: whether it is (the store keeps that apart).
    bool test(const Row &row, bool selected) const;
    // The 0-based column test() reads first; -1 when it reads only the
    // row's flags.
    int firstColumn() const;
    // True when only selected rows can pass (IsSelected() alone or in an
    // AND).
    bool needsSelection() const;
    // True when the answer is whether the row is selected (IsSelected()
    // alone, or joined only with itself).
    bool onlySelection() const;
    // True when test() looks at `selected` at all.
    bool readsSelection() const;

    // Tests switch the shortcut off to compare it with the evaluator.
    static void setEnabled(bool on);
    static bool enabled();

    struct Node;

private:
    std::unique_ptr<Node> m_root;
};

} // namespace rt::dw
