#pragma once
// The database's own client (sqlite3, psql) asked by a test, to see what
// was stored as another program sees it.

#include "runtime/sql/scratch_database.h"

#include <QProcess>
#include <QString>

namespace rt::test {

// What the database's own client answers for a query (sqlite3, psql):
// rows by "\n", columns by "|", null as "<null>".
inline QString clientQuery(const ScratchDatabase &db, const QString &sql)
{
    QProcess p;
    if (db.engine() == rt::Transaction::Engine::PostgreSQL) {
        PgServer server;
        QString reason;
        testPgServer(server, reason);
        p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                                         QStringLiteral("-F|"), QStringLiteral("-P"), QStringLiteral("null=<null>"),
                                         QStringLiteral("-h"), server.host, QStringLiteral("-p"), QString::number(server.port),
                                         QStringLiteral("-U"), server.user, QStringLiteral("-d"), db.name(), QStringLiteral("-c"), sql});
    } else {
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"), QStringLiteral("-nullvalue"),
                                            QStringLiteral("<null>"), db.name(), sql});
    }
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("client failed: ") + QString::fromUtf8(p.readAllStandardError());
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    while (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

} // namespace rt::test
