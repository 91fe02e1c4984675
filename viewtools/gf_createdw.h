#pragma once
// gf_createdw: builds a plain grid of `cols` text columns c1 … cN (char(255),
// headers c1_t … showing "C1" …) inside a DataWindow control, replacing the
// DataWindow it held and its rows. The import window imports a text file
// into that grid, the file's fields landing in c1, c2, … in order.
//
// Answers the error text of the creation: empty when the grid was created.
// A count below 1 (or above the 16-bit loop range) creates nothing, leaves
// the control as it was and answers a refusal text.
//
// Also registered as the global function "gf_createdw" (arguments: the
// DataWindow as a QObject*, the count; answer: the error text).

#include <QString>

namespace rt {
class DWBase;
}

// The source text of the grid for `cols` columns (cols >= 1), one line.
QString gf_createdw_syntax(int cols);

QString gf_createdw(rt::DWBase *dw, int cols);
