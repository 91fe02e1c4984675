#pragma once
// SQL text helpers of the engine: retrieval arguments and statement text
// for error reports.

#include <QString>
#include <QStringList>
#include <QVariant>

namespace rt::dw {

// Replaces every `:name` placeholder outside quotes and comments by "?" and
// lists the names in order of appearance ("::" casts stay as they are).
QString positionalPlaceholders(const QString &sql, QStringList &names);

// A statement with its bound values written in, for dberror's sqlsyntax
// and the error box: strings quoted with '' doubling, null as NULL.
QString statementWithValues(const QString &sql, const QVariantList &values);

// A literal of a value in SQL text.
QString sqlLiteral(const QVariant &v);

// The column part of a dbname ("sys_user.username" -> "username").
QString dbColumnName(const QString &dbname);
// The table part ("sys_user.username" -> "sys_user"), "" when none.
QString dbTableName(const QString &dbname);

// The SELECT with `item` read after its last value (put before its own
// FROM, outside brackets, quotes and comments); "" when it has none.
QString withValueRead(const QString &select, const QString &item);

// The first table after FROM of a simple SELECT, "" when none is found.
QString fromTable(const QString &select);

} // namespace rt::dw
