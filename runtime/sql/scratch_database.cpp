/*
 * Creates and removes the throwaway database behind each ScratchDatabase. The constructor picks a
 * branch by engine, fills in m_name, passes it to the transaction through configure() and
 * connects; each way out sets m_ok, m_skip or m_error. PostgreSQL databases are created and
 * dropped by pgAdmin() over a separate short-lived connection, with the server read from the
 * environment by testPgServer(). The destructor disconnects before it removes anything.
 */
#include "runtime/sql/scratch_database.h"

#include "runtime/sql/install.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace rt::test {

namespace {
// Shared by connection names and database names, so numbers have gaps: a first database takes 0,
// and the admin connection that creates it takes 1.
QAtomicInt g_counter;
}

bool testPgServer(PgServer &server, QString &reason)
{
    server.host = qEnvironmentVariable("VARN_TEST_PGHOST");
    if (server.host.isEmpty()) {
        reason = QStringLiteral("no PostgreSQL server for the tests: VARN_TEST_PGHOST is not set (.ci/run starts one)");
        return false;
    }
    bool ok = false;
    const int port = qEnvironmentVariable("VARN_TEST_PGPORT").toInt(&ok);
    // An unset or non-numeric port becomes -1; users of the field test for > 0 and otherwise leave
    // the port to the client library.
    server.port = ok ? port : -1;
    server.user = qEnvironmentVariable("VARN_TEST_PGUSER", QStringLiteral("postgres"));
    // Connections made from the transaction's settings carry no port: the
    // client library takes it from PGPORT.
    if (server.port > 0)
        qputenv("PGPORT", QByteArray::number(server.port));
    return true;
}

QString pgAdmin(const PgServer &server, const QString &sql)
{
    const QString name = QStringLiteral("vrt_pg_admin_%1").arg(g_counter.fetchAndAddOrdered(1));
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(server.host);
        if (server.port > 0)
            db.setPort(server.port);
        db.setUserName(server.user);
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(sql))
                error = q.lastError().text();
        }
        db.close();
    }
    // Qt wants every QSqlDatabase and QSqlQuery on a connection gone before its name is removed,
    // hence the inner block above.
    QSqlDatabase::removeDatabase(name);
    return error;
}

ScratchDatabase::ScratchDatabase(rt::Transaction::Engine engine)
    : m_engine(engine), m_tr(std::make_unique<rt::Transaction>())
{
    if (engine == rt::Transaction::Engine::SQLite) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid()) {
            m_error = QStringLiteral("no temporary directory");
            return;
        }
        m_name = m_dir->filePath(QStringLiteral("varn.db"));
        // Reads m_name, so the name has to be set first.
        configure(*m_tr);
        if (m_tr->connect() != 0) {
            m_error = m_tr->SQLErrText;
            return;
        }
        m_ok = true;
        return;
    }
    if (engine != rt::Transaction::Engine::PostgreSQL) {
        m_skip = QStringLiteral("no scratch database for ODBC");
        return;
    }
    PgServer server;
    if (!testPgServer(server, m_skip))
        return;
    m_name = QStringLiteral("varn_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(g_counter.fetchAndAddOrdered(1));
    // The name goes into the text because CREATE DATABASE takes no bound parameters; it consists
    // of a fixed prefix and numbers, so it needs no quoting. template0 accepts an encoding that
    // differs from template1's.
    m_error = pgAdmin(server, QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(m_name));
    if (!m_error.isEmpty())
        return;
    configure(*m_tr);
    if (m_tr->connect() != 0) {
        m_error = m_tr->SQLErrText;
        return;
    }
    QSqlDatabase db = m_tr->database();
    if (!rt::sql::installSchema(db, m_error))
        return;
    m_ok = true;
}

ScratchDatabase::~ScratchDatabase()
{
    m_tr->rollback();
    m_tr->disconnect();
    // m_name is still empty if no server was found. It is set before CREATE DATABASE runs, so IF
    // EXISTS covers a creation that failed, and FORCE ends sessions that other transactions still
    // hold.
    if (m_engine == rt::Transaction::Engine::PostgreSQL && !m_name.isEmpty() && m_skip.isEmpty()) {
        PgServer server;
        QString reason;
        if (testPgServer(server, reason))
            pgAdmin(server, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    }
}

void ScratchDatabase::configure(rt::Transaction &other) const { configure(other, m_engine, m_name); }

void ScratchDatabase::configure(rt::Transaction &other, rt::Transaction::Engine engine, const QString &name)
{
    other.DBParm.clear();
    if (engine == rt::Transaction::Engine::SQLite) {
        other.DBMS = QStringLiteral("SQLite");
        other.Database = name;
        return;
    }
    PgServer server;
    QString reason;
    // Also called for its side effect: it exports PGPORT, the only way the port reaches this
    // transaction. Without a server, the host and user stay empty.
    testPgServer(server, reason);
    other.DBMS = QStringLiteral("PostgreSQL");
    other.Database = name;
    other.ServerName = server.host;
    other.LogID = server.user;
    other.LogPass.clear();
}

} // namespace rt::test
