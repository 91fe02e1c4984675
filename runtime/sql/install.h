#pragma once
// The database of a new installation: the schema and the seed compiled into
// the library (db/schema.sql, db/seed.sql), and the runner of such scripts.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace rt::sql {

// The statements of a script, split at the ';' that end them. Quoted texts
// ('...', "..."), line comments (-- ...) and block comments are respected;
// comments are dropped and empty statements left out.
QStringList splitSqlScript(const QString &script);

// The texts of db/schema.sql and db/seed.sql.
QString schemaScript();
QString seedScript();

// Runs the statements of a script on db in order; stops at the first
// failure and answers false with the database's text and the statement.
bool runSqlScript(QSqlDatabase &db, const QString &script, QString &error);

// Creates the schema and the seed in one transaction; on failure nothing
// stays behind.
bool installSchema(QSqlDatabase &db, QString &error);

// True when the database holds no table at all (a new or empty file).
bool databaseIsEmpty(QSqlDatabase &db, QString &error);

} // namespace rt::sql
