/*
 * Turns SQL scripts into single statements and runs them on an open connection, chiefly to fill a
 * new database with its schema and seed. A script text passes through splitSqlScript, and
 * runStatements executes the pieces in order until one fails. installSchema wraps both compiled-in
 * scripts in one transaction and words the failure for the user, while runSqlScript reports the
 * database's text with the failing statement. databaseIsEmpty tells whether a database still has
 * no tables.
 */
#include "runtime/sql/install.h"

#include "runtime/sql/failuretext.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace rt::sql {

// One pass over the characters, collecting the current statement in cur. Quotes are tested before
// comment marks and semicolons, so '--x;' inside a text is copied whole and ends nothing.
QStringList splitSqlScript(const QString &script)
{
    QStringList out;
    QString cur;
    const int n = int(script.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (c == u'\'' || c == u'"') {
            // A quoted text up to its closing quote; a doubled quote stays inside.
            cur += c;
            ++i;
            while (i < n) {
                cur += script[i];
                if (script[i] == c) {
                    if (i + 1 < n && script[i + 1] == c) {
                        // In 'it''s' the first inner quote finds its twin, so both are copied and
                        // the text goes on. The pair stays doubled because the database reads it
                        // that way.
                        cur += script[++i];
                    } else {
                        // i stays on the closing quote, already copied, and the outer loop steps
                        // past it. A text never closed runs to the end of the script and is kept.
                        break;
                    }
                }
                ++i;
            }
            continue;
        }
        if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            while (i < n && script[i] != u'\n')
                ++i;
            // The newline stands in for the comment, so words on either side of it don't run
            // together.
            cur += u'\n';
            continue;
        }
        if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            i += 2;
            while (i + 1 < n && !(script[i] == u'*' && script[i + 1] == u'/'))
                ++i;
            // Stops on the closing '/', which the outer loop then passes; an unclosed comment
            // swallows the rest of the script.
            ++i;
            cur += u' ';
            continue;
        }
        if (c == u';') {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    // The last statement may lack its semicolon.
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

// An empty result also stands for a resource that can't be opened, which installSchema relies on.
static QString resourceText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString schemaScript() { return resourceText(QStringLiteral(":/db/schema.sql")); }

QString seedScript() { return resourceText(QStringLiteral(":/db/seed.sql")); }

namespace {

// Prefers the database's own words; the general error text serves only when those are blank.
QString databaseText(const QSqlError &e)
{
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text() : text;
}

// Runs the statements in order; at the first failure: the database's text,
// and the statement in `failed`.
bool runStatements(QSqlDatabase &db, const QString &script, QString &error, QString &failed)
{
    QSqlQuery q(db);
    for (const QString &stmt : splitSqlScript(script)) {
        if (!q.exec(stmt)) {
            error = databaseText(q.lastError());
            failed = stmt;
            return false;
        }
    }
    return true;
}

} // namespace

// Opens no transaction itself, so statements run before the failing one stay in effect unless the
// caller has one open to roll back.
bool runSqlScript(QSqlDatabase &db, const QString &script, QString &error)
{
    QString failed;
    if (runStatements(db, script, error, failed))
        return true;
    error += QStringLiteral("\n") + failed;
    return false;
}

bool installSchema(QSqlDatabase &db, QString &error)
{
    const QString schema = schemaScript();
    const QString seed = seedScript();
    if (schema.isEmpty() || seed.isEmpty()) {
        error = QStringLiteral("程序中没有数据库结构 (db/schema.sql, db/seed.sql)");
        return false;
    }
    // An embedded database made at the first start fails for what its
    // folder and disk allow (missing, read-only, full): said in Chinese with
    // the folder, never with the statement that met it. Another failure is
    // the program's own schema: its statement is kept.
    const bool embedded = db.driverName() == QLatin1String("QSQLITE");
    // Stays empty when beginning or committing fails, so said then adds no statement.
    QString failed;
    auto said = [&](const QString &library) {
        // An unnamed or in-memory database has no folder to blame.
        if (embedded && !db.databaseName().isEmpty() && db.databaseName() != QLatin1String(":memory:"))
            return newDatabaseFailureText(library, db.databaseName());
        return failed.isEmpty() ? library : library + QStringLiteral("\n") + failed;
    };
    if (!db.transaction()) {
        error = said(databaseText(db.lastError()));
        return false;
    }
    if (!runStatements(db, schema, error, failed) || !runStatements(db, seed, error, failed)) {
        error = said(error);
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        error = said(databaseText(db.lastError()));
        db.rollback();
        return false;
    }
    return true;
}

// False can also mean the query failed; error is then filled.
bool databaseIsEmpty(QSqlDatabase &db, QString &error)
{
    QSqlQuery q(db);
    QString sql;
    if (db.driverName() == QLatin1String("QSQLITE"))
        sql = QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    else if (db.driverName() == QLatin1String("QPSQL"))
        // (the marks saves leave are the runtime's, see savemark.h)
        sql = QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema() "
                             "AND tablename <> 'varn_save_mark'");
    else
        return db.tables(QSql::Tables).isEmpty();
    if (!q.exec(sql) || !q.next()) {
        error = q.lastError().databaseText().trimmed();
        if (error.isEmpty())
            error = q.lastError().text();
        return false;
    }
    return q.value(0).toLongLong() == 0;
}

} // namespace rt::sql
