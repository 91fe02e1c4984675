#pragma once
// The statements an Update sends, in order: DELETEs of the delete buffer,
// UPDATEs of DataModified rows (primary and filter), INSERTs of NewModified
// rows. A key change that another pending row's old key blocks waits for
// that row; a cycle of key changes first moves one row to a temporary
// unique key. Values travel as bound parameters; identifiers are quoted.

#include "runtime/dw/data/rowstore.h"

#include <QString>
#include <QVariantList>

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

struct PlannedStatement {
    enum Kind { Delete, Update, Insert, TempKey };
    Kind kind = Update;
    QString sql;            // with "?" placeholders
    QVariantList values;
    Buf buffer = Buf::Primary;
    long row = 0;           // 1-based row in `buffer`
};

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
bool planUpdate(const UpdateSpec &target, const RowStore &store, const UpdatePlanHooks &hooks,
                std::vector<PlannedStatement> &out, QString &error);

} // namespace rt::dw
