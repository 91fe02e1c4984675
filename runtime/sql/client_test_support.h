#pragma once
// The database's own client (sqlite3, psql) asked by a test, to see what
// was stored as another program sees it.

#include "runtime/sql/program_run_test_support.h"
#include "runtime/sql/scratch_database.h"

#include <QString>

namespace rt::test {

// What the database's own client answers for a query (sqlite3, psql):
// rows by "\n", columns by "|", null as "<null>".
inline QString clientQuery(const ScratchDatabase &db, const QString &sql)
{
    ProgramRun p;
    if (db.engine() == rt::Transaction::Engine::PostgreSQL) {
        PgServer server;
        QString reason;
        testPgServer(server, reason);
        p = runProgram(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                                                QStringLiteral("-F|"), QStringLiteral("-P"), QStringLiteral("null=<null>"),
                                                QStringLiteral("-h"), server.host, QStringLiteral("-p"), QString::number(server.port),
                                                QStringLiteral("-U"), server.user, QStringLiteral("-d"), db.name(), QStringLiteral("-c"), sql});
    } else {
        p = runProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"), QStringLiteral("-nullvalue"),
                                                   QStringLiteral("<null>"), db.name(), sql});
    }
    if (!p.ok())
        return QStringLiteral("client failed: ") + (p.started ? QString::fromUtf8(p.errorOutput) : p.error);
    QString out = QString::fromUtf8(p.output);
    while (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

} // namespace rt::test
