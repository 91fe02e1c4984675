#pragma once
// The order of a DataWindow's rows under sort criteria. Every key is read
// once into a typed vector (numbers as ordered integers, texts as their
// rank in the code page's order, null below every value), and then indexes
// are sorted on those integers. Keys whose values mix kinds are compared as
// values, as the expression evaluator compares them.

#include "runtime/dw/data/rowstore.h"

#include <QVariant>

#include <cstdint>
#include <vector>

namespace rt::dw {

struct SortKeyValues {
    // A stored column (1-based) of the rows, or, when 0, the values an
    // expression gave for each row (one per row, in the rows' order).
    int column = 0;
    bool text = false;   // the column holds texts (column keys only)
    const std::vector<QVariant> *values = nullptr;
    bool descending = false;
};

// The stable order of `rows` by `keys`: indexes into `rows`, first the
// row that sorts first. Equal rows keep their present order.
std::vector<std::uint32_t> sortOrder(const std::vector<Row *> &rows, const std::vector<SortKeyValues> &keys);

} // namespace rt::dw
