#include "runtime/sql/savemark.h"

#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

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

// Says in the server's log, once a run for each cluster, database and
// account, that this account cannot write the marks (`missing`: the table
// is not there and it may not make it; else it may not write or read
// it): the administrator reads it there, and only the administrator can
// change it. (Sent at level LOG: to the server's log, not to the
// program.)
void reportNoMarks(PGconn *c, bool missing)
{
    static QMutex lock;
    static QSet<QByteArray> said;
    // (the cluster by its identifier: reached at another address, the same)
    QByteArray cluster = oneValue(c, "SELECT system_identifier::text FROM pg_catalog.pg_control_system()");
    if (cluster.isEmpty())
        cluster = QByteArray(PQhost(c)) + ':' + PQport(c);
    const QByteArray where = cluster + '/' + PQdb(c) + '/' + PQuser(c);
    {
        const QMutexLocker locked(&lock);
        if (said.contains(where))
            return;
        said.insert(where);
    }
    const QByteArray why = missing ? "没有这张表，这个账号也没有在 public 模式中建表的权限"
                                   : "这个账号没有这张表的 SELECT 和 INSERT 权限";
    PQclear(PQexec(c, "DO $varn$BEGIN RAISE LOG '%', pg_catalog.format("
                      "'varn 程序的数据库账号 %s 不能写入保存标记表 " + table() + "（" + why
                          + "）。保存时如果与数据库服务器的连接断开，程序常常不能查明那次保存是否已经写入数据库。"
                            "请数据库管理员运行 varn 的 scripts/setup-server，或者执行 GRANT SELECT, INSERT, DELETE ON "
                          + table() + " TO %s（没有这张表时执行 GRANT CREATE ON SCHEMA public TO %s）。', "
                            "current_user, quote_ident(current_user), quote_ident(current_user)); END$varn$"));
}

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
    if (ready)
        return true;
    // 42P01: no such table. Made where the server may write and the
    // account may create it, as one implicit transaction, the table and its
    // index together. Another workstation making it at the same moment may
    // make this one fail on a name already taken: it is there all the same.
    if (!answered && state == "42P01"
        && oneValue(c, "SELECT (NOT pg_catalog.pg_is_in_recovery() AND pg_catalog.has_schema_privilege('public', 'CREATE'))::text")
               == "true")
        PQclear(PQexec(c, "SET LOCAL client_min_messages = warning; CREATE TABLE IF NOT EXISTS " + t
                              + " (token varchar(40) PRIMARY KEY, saved_at timestamp NOT NULL DEFAULT now()); "
                                "CREATE INDEX IF NOT EXISTS "
                              + QByteArray(kSaveMarkTable) + "_saved_at ON " + t + " (saved_at)"));
    const QByteArray said = oneValue(c, "SELECT CASE WHEN pg_catalog.pg_is_in_recovery() THEN 'standby' WHEN pg_catalog.to_regclass('" + t
                                            + "') IS NULL THEN 'missing' WHEN " + usable + " THEN 'true' ELSE 'denied' END");
    if (said == "missing" || said == "denied")
        reportNoMarks(c, said == "missing");
    return said == "true";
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
                          "THEN pg_current_wal_insert_lsn()::text END, '%1'::regclass::oid::text")
        .arg(QLatin1String(kSaveMarkTableQualified), QString::fromLatin1(token));
}

QString saveMarkUndoSql() { return QStringLiteral("ROLLBACK TO SAVEPOINT vrt_mark; RELEASE SAVEPOINT vrt_mark"); }

const char *saveMarkHeldSql()
{
    // (a table of that name that is another one: made again since)
    static const QByteArray sql = "SELECT CASE WHEN pg_catalog.to_regclass('" + table() + "')::oid = $2::oid THEN EXISTS (SELECT 1 FROM "
                                  + table() + " WHERE token = $1)::text ELSE 'gone' END";
    return sql.constData();
}

} // namespace rt::sql
