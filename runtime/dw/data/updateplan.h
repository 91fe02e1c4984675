#pragma once
// The statements an Update sends, in order: DELETEs of the delete buffer,
// UPDATEs of DataModified rows (primary and filter), INSERTs of NewModified
// rows. A key change that another pending row's old key blocks waits for
// that row; a cycle of key changes first moves one row to a temporary
// unique key. Values travel as bound parameters; identifiers are quoted.
// Statements of the same shape share one text.

#include "runtime/dw/data/rowstore.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace rt::dw {

struct UpdateColumn {
    int col = 0;            // 0-based column of the row store
    QString dbColumn;       // column name in the update table
    bool key = false;
    bool updatable = false;
    bool whereClause = true;   // may appear in the WHERE of updatewhere 1 / 2
};

struct UpdateSpec {
    QString table;
    std::vector<UpdateColumn> columns;
    // 0: WHERE on key columns; 1: key and updatable columns; 2: key and
    // modified columns.
    int whereMode = 0;
};

// The text of one statement shape: the table, the columns in SET (or the
// INSERT's list) and in WHERE, and which WHERE values are null (matched by
// IS NULL). Statements of one shape share one text, prepared once.
struct StatementShape {
    QString sql;              // with "?" placeholders
    std::vector<int> set;     // row-store columns bound first, in order
    std::vector<int> where;   // row-store columns bound after them (original values)
    // An UPDATE that changes no key column, or an INSERT of at least one
    // column: rows of this shape may go to the database together, in one
    // statement (see batchUpdateText() and batchInsertText()).
    bool batchable = false;
    bool insert = false;
    QString table;            // quoted, as in `sql`
    QStringList setNames;     // quoted columns of `set`
    QStringList whereNames;   // quoted columns of `where`
    QStringList nullNames;    // quoted columns matched by IS NULL
    std::vector<int> nulls;   // their row-store columns
    std::vector<int> keys;    // the key columns among `where`
    // The columns among `where` compared by the bytes the database holds
    // (Row::stored): such a shape is sent row by row.
    std::vector<int> bytes;
};

// One statement; its values are read from its row when it is sent (see
// statementValues()), so a plan of many rows holds no copy of them.
struct PlannedStatement {
    // (a plan holds one for every row it sends: kept small)
    enum Kind : std::uint8_t { Delete, Update, Insert, TempKey };
    Kind kind = Update;
    Buf buffer = Buf::Primary;
    int shape = 0;          // index into UpdatePlan::shapes
    long row = 0;           // 1-based row in `buffer`
    const Row *source = nullptr;
    // Update: the key column whose WHERE value is the temporary value (the
    // row was moved to that temporary key first); TempKey: the column set
    // to it.
    int tempCol = -1;
    int temp = -1;          // the temporary value, an index into UpdatePlan::tempValues
};

struct UpdatePlan {
    std::vector<StatementShape> shapes;
    std::vector<PlannedStatement> statements;
    std::vector<QVariant> tempValues;   // the temporary keys' values
};

// The bound values of a planned statement, in placeholder order.
QVariantList statementValues(const UpdatePlan &plan, const PlannedStatement &s);
// Bound values as statements take them: where each is, the ones read from
// rows held here. The texts a row sets are held where the row keeps them:
// valid while the rows stay unwritten (the values are bound and cleared
// before then).
struct BoundValues {
    std::vector<const QVariant *> at;
    std::deque<QVariant> held;
    void clear()
    {
        at.clear();
        held.clear();
    }
    void reserve(size_t n) { at.reserve(n); }
};
// The same, appended to `out`.
void appendStatementValues(const UpdatePlan &plan, const PlannedStatement &s, QVariantList &out);
void appendStatementValues(const UpdatePlan &plan, const PlannedStatement &s, BoundValues &out);

// Whether `s` may be sent together with other statements of its shape.
bool batchable(const UpdatePlan &plan, const PlannedStatement &s);

// One UPDATE of `rows` rows of a batchable shape: the rows' values, each
// row's as statementValues() gives them, in a VALUES list joined to the
// table by the shape's WHERE, so that every row changes the table row its
// own statement would change. It touches as many table rows as the rows
// given when every one of them is still there as it was retrieved.
// `casts`, when not empty, holds per value of a row the type its
// placeholders take (a database that cannot tell the type of a value in a
// VALUES list by itself), followed by the types of the shape's null
// columns when `byKey` is set.
//
// `byKey`: the table's rows are found by the key alone, and every other
// column is compared with the list's value only once the key found its
// row: the other columns are compared null-safe (IS NOT DISTINCT FROM),
// and the columns whose original value is null are compared with a null
// of the list rather than by IS NULL on the table. A server that plans the
// statement then cannot take those tests for a cheap filter of the whole
// table (without statistics it guesses that IS NULL keeps almost no rows,
// and scans the table once for every row of the list); only the key can
// lead it to the rows. It matches the same rows.
QString batchUpdateText(const StatementShape &shape, int rows, const QStringList &casts = {}, bool byKey = false);
// One INSERT of `rows` rows of a batchable INSERT shape: one parenthesised
// list of placeholders per row, each row's values as statementValues()
// gives them.
QString batchInsertText(const StatementShape &shape, int rows);

struct UpdatePlanHooks {
    // Quotes an identifier for the connected database.
    std::function<QString(const QString &)> quote;
    // A temporary key value for column `col` (0-based in the row store)
    // that no row in the table or in the plan holds; `n` counts the
    // temporary keys asked for so far. False when none can be made.
    std::function<bool(int col, int n, QVariant &value)> tempKey;
};

// Builds the statements. False with `error` when the update cannot be
// planned (no update table, no key column, no temporary key).
bool planUpdate(const UpdateSpec &target, const RowStore &store, const UpdatePlanHooks &hooks, UpdatePlan &out,
                QString &error);

} // namespace rt::dw
