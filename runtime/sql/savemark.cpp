#include "runtime/sql/savemark.h"

#include <QRandomGenerator>

#include <libpq-fe.h>

namespace rt::sql {

namespace {

// One answer of one value: "t", "f", or empty when refused or NULL.
QByteArray oneValue(PGconn *c, const QByteArray &sql)
{
    PGresult *r = PQexec(c, sql.constData());
    QByteArray v;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0))
        v = QByteArray(PQgetvalue(r, 0, 0));
    PQclear(r);
    return v;
}

QByteArray table() { return QByteArray(kSaveMarkTableQualified); }

} // namespace

bool prepareSaveMarks(PGconn *c)
{
    if (!c || PQstatus(c) != CONNECTION_OK || PQtransactionStatus(c) != PQTRANS_IDLE)
        return false;
    const QByteArray t = table();
    // The rights, with the removal of old marks on the way: rows locked by
    // another workstation's removal are skipped, never waited for; the
    // table held locked as a whole (an administrator, a VACUUM FULL) is
    // waited for half a second at most, and then asked about without it.
    const QByteArray usable = "pg_catalog.has_table_privilege('" + t + "', 'INSERT') AND pg_catalog.has_table_privilege('" + t
                              + "', 'SELECT') AND NOT pg_catalog.pg_is_in_recovery()";
    PGresult *r = PQexec(c, "SET LOCAL lock_timeout = 500; WITH old AS (DELETE FROM " + t + " WHERE token IN (SELECT token FROM " + t
                                + " WHERE saved_at < now() - interval '30 days' ORDER BY saved_at LIMIT 100 "
                                  "FOR UPDATE SKIP LOCKED) RETURNING 1) "
                                  "SELECT ("
                                + usable + ")::text, (SELECT count(*) FROM old)");
    const bool answered = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    const bool ready = answered && !PQgetisnull(r, 0, 0) && qstrcmp(PQgetvalue(r, 0, 0), "true") == 0;
    const char *code = answered ? nullptr : PQresultErrorField(r, PG_DIAG_SQLSTATE);
    const QByteArray state = code ? QByteArray(code) : QByteArray();
    PQclear(r);
    if (answered)
        return ready;
    // 42P01: no such table. Made where the server may write and the
    // account may create it, as one implicit transaction, the table and its
    // index together. Another workstation making it at the same moment may
    // make this one fail on a name already taken: it is there all the same.
    if (state == "42P01"
        && oneValue(c, "SELECT (NOT pg_catalog.pg_is_in_recovery() AND pg_catalog.has_schema_privilege('public', 'CREATE'))::text")
               == "true")
        PQclear(PQexec(c, "SET LOCAL client_min_messages = warning; CREATE TABLE IF NOT EXISTS " + t
                              + " (token varchar(40) PRIMARY KEY, saved_at timestamp NOT NULL DEFAULT now()); "
                                "CREATE INDEX IF NOT EXISTS "
                              + QByteArray(kSaveMarkTable) + "_saved_at ON " + t + " (saved_at)"));
    return oneValue(c, "SELECT (CASE WHEN pg_catalog.to_regclass('" + t + "') IS NULL THEN false ELSE " + usable + " END)::text")
        == "true";
}

QByteArray newSaveToken()
{
    quint64 bits[2];
    QRandomGenerator::system()->fillRange(bits);
    return QByteArray(reinterpret_cast<const char *>(bits), sizeof bits).toHex();
}

QString saveMarkSql(const QByteArray &token)
{
    // The table held locked as a whole (an administrator, a VACUUM FULL)
    // is waited for half a second at most: the mark is then refused and
    // the save goes on without it. The COMMIT waits as it always did.
    return QStringLiteral("SAVEPOINT vrt_mark; SET LOCAL lock_timeout = 500; "
                          "INSERT INTO %1 (token) SELECT '%2' WHERE txid_current_if_assigned() IS NOT NULL; "
                          "RELEASE SAVEPOINT vrt_mark; SET LOCAL lock_timeout TO DEFAULT; "
                          "SELECT txid_current_if_assigned(), CASE WHEN txid_current_if_assigned() IS NOT NULL "
                          "THEN pg_current_wal_insert_lsn()::text END")
        .arg(QLatin1String(kSaveMarkTableQualified), QString::fromLatin1(token));
}

QString saveMarkUndoSql() { return QStringLiteral("ROLLBACK TO SAVEPOINT vrt_mark; RELEASE SAVEPOINT vrt_mark"); }

const char *saveMarkHeldSql()
{
    static const QByteArray sql = "SELECT EXISTS (SELECT 1 FROM " + table() + " WHERE token = $1)::text";
    return sql.constData();
}

} // namespace rt::sql
