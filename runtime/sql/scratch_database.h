#pragma once
// Fresh databases for tests: an embedded file in a temporary directory, or a
// new database on the PostgreSQL server the test run was given
// (VARN_TEST_PGHOST, VARN_TEST_PGPORT, VARN_TEST_PGUSER), each made from the
// schema and the seed and dropped again at the end.
//
//   rt::test::ScratchDatabase db(rt::Transaction::Engine::PostgreSQL);
//   if (!db.skipReason().isEmpty()) GTEST_SKIP() << db.skipReason().toStdString();
//   ASSERT_TRUE(db.ok()) << db.error().toStdString();
//   rt::Transaction &tr = db.transaction();   // connected, AutoCommit false

#include "runtime/sql/transaction.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace rt::test {

class ScratchDatabase {
public:
    explicit ScratchDatabase(rt::Transaction::Engine engine = rt::Transaction::Engine::SQLite);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    bool ok() const { return m_ok; }
    // Why the database could not be had when that is not a fault (no
    // PostgreSQL server given); empty otherwise.
    QString skipReason() const { return m_skip; }
    QString error() const { return m_error; }

    rt::Transaction &transaction() { return *m_tr; }
    // Gives another transaction the settings of this database (then connect it).
    void configure(rt::Transaction &other) const;
    // The same for the database `name` of `engine` that another process made.
    static void configure(rt::Transaction &other, rt::Transaction::Engine engine, const QString &name);
    rt::Transaction::Engine engine() const { return m_engine; }
    // The embedded file (SQLite) or the database name (PostgreSQL).
    QString name() const { return m_name; }

private:
    rt::Transaction::Engine m_engine;
    std::unique_ptr<rt::Transaction> m_tr;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_name;
    bool m_ok = false;
    QString m_skip;
    QString m_error;
};

// The PostgreSQL server of the test run, or why there is none.
struct PgServer {
    QString host;
    int port = -1;
    QString user;
};
bool testPgServer(PgServer &server, QString &reason);

// Runs one statement on the server's maintenance database as its user
// (CREATE DATABASE, DROP DATABASE). Answers the error text, empty on success.
QString pgAdmin(const PgServer &server, const QString &sql);

} // namespace rt::test
