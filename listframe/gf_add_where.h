#pragma once
// gf_add_where: adds a search condition to a DataWindow's SELECT
// ("DataWindow.Table.Select"). The lists narrow their queries with it; the
// caller retrieves afterwards.
//
// The clauses are found as SQL words: WHERE, GROUP BY and ORDER BY count
// only outside quoted texts, comments and parentheses, with any white space
// between and around them, never as letters inside a longer name. The new
// condition goes in front of GROUP BY or ORDER BY (the earlier of the two).
// Both conditions are put in parentheses: an existing one becomes
// "WHERE (old) AND (new)", so an OR in either keeps its meaning; without one
// the new condition becomes "WHERE (new)". The keyword WHERE is written in
// capitals; every other character keeps its case.
//
// The rebuilt SELECT travels to Modify escaped, so quotes and "~" inside
// the condition reach the SELECT unchanged.
//
// Also registered as the global function "gf_add_where" for callers in
// other libraries: arguments (the DataWindow as a QObject*, the condition);
// result 1 or -1.

#include <QString>

namespace rt {
class DWBase;
}

// 1: the condition is null or empty (nothing read or changed), or the
// engine took the new SELECT. -1: the engine refused it; the SELECT read at
// the start has been put back. A null dw is the null-object error.
int gf_add_where(rt::DWBase *dw, const QString &ls_where);

// The SELECT that gf_add_where sends for a SELECT and a condition that is
// not empty (the condition without the keyword WHERE, not yet bracketed).
QString gf_add_where_select(const QString &ls_old, const QString &ls_where);

// Where the top-level clauses of a SELECT begin: the index (from 0) of the
// first character of the keyword FROM, WHERE, GROUP (of GROUP BY) and ORDER
// (of ORDER BY); -1 for a clause that is not there.
struct SqlClauses {
    qsizetype from = -1;
    qsizetype where = -1;
    qsizetype groupBy = -1;
    qsizetype orderBy = -1;
};
SqlClauses gf_sql_clauses(const QString &select);
