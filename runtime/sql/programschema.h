#pragma once
// The program's own schema as db/schema.sql writes it: its tables, their
// columns with types, their primary keys and unique constraints. A backup
// is checked against it before a restore; nothing here is kept by hand.

#include <QList>
#include <QString>
#include <QStringList>

namespace rt::sql {

struct SchemaColumn {
    QString name;   // lower case
    QString type;   // as schema.sql writes it, upper case: INTEGER, VARCHAR(30), NUMERIC(12,2), TEXT
    bool notNull = false;
    bool operator==(const SchemaColumn &) const = default;
};

struct SchemaTable {
    QString name;   // lower case
    QList<SchemaColumn> columns;
    QStringList primaryKey;     // column names in key order
    QList<QStringList> unique;  // each unique constraint's columns
};

// The tables of db/schema.sql in their order. Empty when the script holds a
// statement this reading does not know (error() says which).
const QList<SchemaTable> &programSchema();
QString programSchemaError();

// The tables of the program's schema (db/schema.sql), lower case.
QStringList programTables();

// The type as PostgreSQL names it (pg_dump, format_type): "integer",
// "character varying(30)", "numeric(12,2)", "text".
QString pgTypeName(const QString &schemaType);

// Differences between the columns a table should have and those found, as
// short Chinese phrases ("缺少列 bh", "多出列 x", "列 name 的类型是 text，应为
// character varying(30)", "列 bh 可以为空"); empty when they are the same.
// Types are compared as written, after `normalize`.
QStringList columnDifferences(const QList<SchemaColumn> &expected, const QList<SchemaColumn> &found);

} // namespace rt::sql
