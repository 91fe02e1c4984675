#pragma once
// Whether a file is a backup of this system: its schema must be the
// program's own (db/schema.sql) and nothing else. The program's tables with
// their columns and types, their keys and unique constraints; no trigger,
// view, function, rule, policy, extension, index, sequence, extra table or
// other object, on either engine. Nothing of the file runs while it is
// looked at. A refusal says what was found.

#include "runtime/sql/dbmaintenance.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace rt::sql {

// "文件不是本系统的数据库备份：" + what was found.
QString notABackupText(const QString &detail);

// An embedded database file, opened read-only: its integrity and every
// object of its schema against a database made from db/schema.sql.
MaintenanceResult checkSqliteBackup(const QString &file);

// A PostgreSQL archive's table of contents as pg_restore --list writes it:
// only the program's tables, their data and their constraints (and access
// rights, which a restore leaves out).
MaintenanceResult checkPgContents(const QString &listing);

// The statements a restore would send (pg_restore writing to a file, with
// the options of the restore), fed as they come: only the statements a
// restore of the program's own schema makes, with the program's columns and
// types, and the data of its tables.
class PgScriptCheck {
public:
    void add(const QByteArray &chunk);
    MaintenanceResult finish();

private:
    void line(const QByteArray &l);
    void statement(const QString &text);
    void problem(const QString &text);
    QByteArray m_pending;      // the start of a line not yet complete
    QString m_statement;       // the statement read so far
    bool m_inCopy = false;     // reading a table's data
    char m_quote = 0;          // inside '...' or "..."
    int m_statements = 0;
    bool m_begun = false;
    bool m_committed = false;
    QStringList m_problems;
    QSet<QString> m_created;
    QSet<QString> m_constraints;   // "table|PRIMARY KEY|a,b"
};

} // namespace rt::sql
