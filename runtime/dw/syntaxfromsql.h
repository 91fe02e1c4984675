#pragma once
// SyntaxFromSQL on a transaction: DataWindow source for a SELECT.

#include <QString>

namespace rt {

class Transaction;

// Source text of a grid over `select` (style "Style(Type=grid)"): one
// column per result column, typed from the database, dbname "table.column",
// a header text <column>_t above each, the FROM table as update table with
// its primary key as key columns. The SELECT is prepared, not fetched. On
// failure answers "" and `errors` holds the database's text; on success
// `errors` is empty.
QString syntaxFromSQL(Transaction &trans, const QString &select, const QString &style, QString &errors);

} // namespace rt
