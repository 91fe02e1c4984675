// A client program of another PostgreSQL version than the backup it reads
// or the server it backs up: the message names both versions and the client
// to install, never "damaged". Stand-ins for the programs come first on
// PATH, where the program looks for them.
#include "runtime/sql/pgtool.h"

#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/sql_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using rt::Transaction;
using namespace rt::sql;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

// The header of a custom-format archive as pg_dump writes it (format 1.16,
// integers of 4 bytes), from a server and pg_dump of version.
QByteArray archiveHeader(const QByteArray &version)
{
    QByteArray h("PGDMP");
    h += char(1);
    h += char(16);
    h += char(0);
    h += char(4);   // int size
    h += char(8);   // offset size
    h += char(1);   // custom format
    h += char(0);   // no compression
    auto putInt = [&](int v) {
        h += char(0);
        for (int i = 0; i < 4; ++i)
            h += char((v >> (8 * i)) & 0xff);
    };
    for (int v : {1, 2, 3, 4, 5, 125, 0})
        putInt(v);
    for (const QByteArray &str : {QByteArray("varn"), version, version}) {
        putInt(int(str.size()));
        h += str;
    }
    return h + QByteArray(64, '\0');
}

class PathStandIn {
public:
    // A program named name on a folder put first on PATH, whose output is
    // script's.
    PathStandIn(const QString &name, const QByteArray &script) : m_path(qgetenv("PATH"))
    {
        QFile f(m_dir.filePath(name));
        if (f.open(QIODevice::WriteOnly)) {
            f.write("#!/bin/sh\n" + script);
            f.close();
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_path);
    }
    ~PathStandIn() { qputenv("PATH", m_path); }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

TEST(ClientVersions, AnOlderPgRestoreOnANewerBackupNamesBothVersionsAndTheClientToInstall)
{
    const PathStandIn restore(QStringLiteral("pg_restore"),
                              "case \"$1\" in --version) echo 'pg_restore (PostgreSQL) 13.16'; exit 0;; esac\n"
                              "echo 'pg_restore: error: unsupported version (1.16) in file header' >&2; exit 1\n");
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("new.bak"));
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(archiveHeader("17.2"));
    f.close();
    const ToolRun r = runTool(pgRestoreListCommand({}, archive), 30000);
    ASSERT_TRUE(r.started) << s(r.err);
    ASSERT_NE(r.exitCode, 0);
    const QString text = pgToolVersionText(r.err, archive);
    EXPECT_TRUE(text.contains(QStringLiteral("PostgreSQL 17.2"))) << s(text);
    EXPECT_TRUE(text.contains(QStringLiteral("13.16"))) << s(text);
    EXPECT_TRUE(text.contains(QStringLiteral("postgresql-client-17"))) << s(text);
    EXPECT_FALSE(text.contains(QStringLiteral("损坏"))) << s(text);
    // A file that is no archive at all is not called another version.
    EXPECT_TRUE(pgToolVersionText(QStringLiteral("pg_restore: error: input file does not appear to be a valid archive"), archive).isEmpty());
}

TEST(ClientVersions, APgDumpOfAnotherMajorVersionThanTheServerNamesBoth)
{
    const PathStandIn dump(QStringLiteral("pg_dump"),
                           "echo 'pg_dump: error: aborting because of server version mismatch' >&2\n"
                           "echo 'pg_dump: detail: server version: 16.4; pg_dump version: 15.8' >&2; exit 1\n");
    QTemporaryDir dir;
    const ToolRun r = runTool(pgDumpCommand({}, dir.filePath(QStringLiteral("x.bak"))), 30000);
    ASSERT_TRUE(r.started) << s(r.err);
    const QString text = pgToolVersionText(r.err, {});
    EXPECT_TRUE(text.contains(QStringLiteral("PostgreSQL 16.4"))) << s(text);
    EXPECT_TRUE(text.contains(QStringLiteral("15.8"))) << s(text);
    EXPECT_TRUE(text.contains(QStringLiteral("postgresql-client-16"))) << s(text);
    // Any other lower-case "error:" of a client program keeps its cause.
    const QString other = pgToolErrorText(QStringLiteral("pg_dump: error: query failed: something odd"));
    EXPECT_TRUE(other.contains(QStringLiteral("something odd"))) << s(other);
}

// The same through the backup and the restore of the program: the
// messages say the versions, the restore leaves the database as it was.
class ClientVersionsOnTheServer : public rt::test::EngineTest {};

TEST_P(ClientVersionsOnTheServer, BackupAndRestoreNameTheVersions)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.bak"));
    ASSERT_TRUE(backupDatabase(tr(), good).ok()) << s(tr().SQLErrText);
    {
        const PathStandIn dump(QStringLiteral("pg_dump"),
                               "echo 'pg_dump: error: aborting because of server version mismatch' >&2\n"
                               "echo 'pg_dump: detail: server version: 16.4; pg_dump version: 15.8' >&2; exit 1\n");
        const MaintenanceResult r = backupDatabase(tr(), dir.filePath(QStringLiteral("new.bak")));
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.text.startsWith(QStringLiteral("备份失败：数据库服务器是 PostgreSQL 16.4"))) << s(r.text);
        EXPECT_TRUE(r.text.contains(QStringLiteral("postgresql-client-16"))) << s(r.text);
    }
    {
        const PathStandIn restore(QStringLiteral("pg_restore"),
                                  "case \"$1\" in --version) echo 'pg_restore (PostgreSQL) 9.6.24'; exit 0;; esac\n"
                                  "echo 'pg_restore: [archiver] unsupported version (1.16) in file header' >&2; exit 1\n");
        const MaintenanceResult r = restoreDatabase(tr(), good);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.text.contains(QStringLiteral("9.6.24"))) << s(r.text);
        EXPECT_TRUE(r.text.contains(QStringLiteral("的 pg_dump "))) << s(r.text);
        EXPECT_TRUE(r.text.contains(QStringLiteral("postgresql-client-"))) << s(r.text);
        EXPECT_FALSE(r.text.contains(QStringLiteral("损坏"))) << s(r.text);
        EXPECT_TRUE(tr().isConnected());
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, ClientVersionsOnTheServer, ::testing::Values(Transaction::Engine::PostgreSQL), rt::test::engineName);
