// Backup and restore on the embedded database and on PostgreSQL: a round
// trip brings changed students back, pending work is in the backup, the
// connection works afterwards; corrupt, foreign, missing and unwritable
// files are refused with the database untouched; the client programs get
// no password or database name on their command lines.
#include "runtime/sql/connect.h"
#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/sql_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using rt::Transaction;
using namespace rt::sql;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

class Maintenance : public rt::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.isValid());
        setStudents({{1, QStringLiteral("张三")}, {2, QStringLiteral("李四")}});
    }

    void setStudents(const QList<QPair<int, QString>> &rows)
    {
        ASSERT_NE(execute(tr(), QStringLiteral("DELETE FROM fb_xsxx")), -1) << s(tr().SQLErrText);
        for (const auto &r : rows)
            ASSERT_EQ(execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (?, ?)"), {r.first, r.second}), 0)
                << s(tr().SQLErrText);
        ASSERT_EQ(tr().commit(), 0);
    }

    // The students as "bh name" lines, read through the transaction.
    QString students()
    {
        Cursor c(tr(), QStringLiteral("SELECT bh, name FROM fb_xsxx ORDER BY bh"));
        EXPECT_EQ(c.open(), 0) << s(tr().SQLErrText);
        QStringList l;
        long bh = 0;
        QString name;
        while (c.fetch({bh, name}) == 0)
            l << QStringLiteral("%1 %2").arg(bh).arg(name);
        c.close();
        return l.join(QLatin1Char('\n'));
    }

    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    static void writeBytes(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QTemporaryDir dir;
};

TEST_P(Maintenance, BackupThenRestoreBringsTheStudentsBack)
{
    const QString file = path("varn.bak");
    MaintenanceResult b = backupDatabase(tr(), file);
    ASSERT_TRUE(b.ok()) << b.dbCode << " " << s(b.text);
    EXPECT_EQ(tr().SQLCode, 0);
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_GT(QFileInfo(file).size(), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty()) << "no leftovers";

    setStudents({{2, QStringLiteral("改了")}, {3, QStringLiteral("王五")}});
    EXPECT_EQ(students(), QStringLiteral("2 改了\n3 王五"));

    MaintenanceResult r = restoreDatabase(tr(), file);
    ASSERT_TRUE(r.ok()) << r.dbCode << " " << s(r.text);
    EXPECT_TRUE(r.reconnected) << s(r.reconnectError);
    EXPECT_TRUE(tr().isConnected());
    EXPECT_FALSE(tr().AutoCommit) << "the connection's own settings";
    EXPECT_EQ(students(), QStringLiteral("1 张三\n2 李四"));

    // The program works on afterwards: a change is kept.
    ASSERT_EQ(execute(tr(), QStringLiteral("UPDATE fb_xsxx SET name = ? WHERE bh = 1"), {QStringLiteral("张三丰")}), 0)
        << s(tr().SQLErrText);
    ASSERT_EQ(tr().commit(), 0);
    EXPECT_EQ(students(), QStringLiteral("1 张三丰\n2 李四"));

    if (!isPg()) {
        // What nobody's code but sqlite3's own sees in the database file.
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db->name(), QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM sys_menu;")});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(out.size(), 2);
        EXPECT_EQ(out[0], QStringLiteral("ok"));
        EXPECT_GT(out[1].toInt(), 0);
    }
}

TEST_P(Maintenance, PendingWorkIsCommittedBeforeTheBackupAndAnOldFileIsReplacedWhole)
{
    const QString file = path("pending.bak");
    writeBytes(file, QByteArray("an older file"));
    ASSERT_EQ(execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (9, ?)"), {QStringLiteral("未提交")}), 0);
    ASSERT_TRUE(backupDatabase(tr(), file).ok()) << s(tr().SQLErrText);
    EXPECT_FALSE(tr().inTransaction());
    setStudents({});
    ASSERT_TRUE(restoreDatabase(tr(), file).ok()) << s(tr().SQLErrText);
    EXPECT_EQ(students(), QStringLiteral("1 张三\n2 李四\n9 未提交"));
}

TEST_P(Maintenance, FilesThatAreNoBackupAreRefusedAndTheDatabaseStays)
{
    const QString good = path("good.bak");
    ASSERT_TRUE(backupDatabase(tr(), good).ok()) << s(tr().SQLErrText);
    setStudents({{7, QStringLiteral("现在的")}});

    // A text file, a backup with its middle overwritten, and a database of
    // something else.
    writeBytes(path("text.bak"), QByteArray("backup database quorbel to disk = 'c:\\q.bak';\n"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 4096 && i < bytes.size(); ++i)
            bytes[i] = char(0x5a);
        writeBytes(path("corrupt.bak"), bytes);
    }
    {
        QTemporaryDir other;
        const QString foreign = path("foreign.bak");
        if (isPg()) {
            rt::test::ScratchDatabase empty(Transaction::Engine::PostgreSQL);
            ASSERT_TRUE(empty.ok()) << s(empty.error());
            QSqlQuery drop(empty.transaction().database());
            ASSERT_TRUE(drop.exec(QStringLiteral("DROP TABLE fb_xsxx"))) << s(drop.lastError().text());
            ASSERT_TRUE(backupDatabase(empty.transaction(), foreign).ok()) << s(empty.transaction().SQLErrText);
        } else {
            QProcess p;
            p.start(QStringLiteral("sqlite3"), {foreign, QStringLiteral("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1);")});
            ASSERT_TRUE(p.waitForFinished(30000));
            ASSERT_EQ(p.exitCode(), 0);
        }
    }

    struct Case {
        const char *file;
        long code;
    };
    const Case cases[] = {{"text.bak", kNotABackup}, {"corrupt.bak", kNotABackup}, {"foreign.bak", kNotABackup},
                          {"missing.bak", kFileNotOpened}};
    for (const Case &c : cases) {
        MaintenanceResult r = restoreDatabase(tr(), path(c.file));
        EXPECT_FALSE(r.ok()) << c.file;
        // A corrupt custom archive may pass its table of contents and fail
        // while restoring: then pg_restore's own number comes back.
        if (!(isPg() && QByteArray(c.file) == "corrupt.bak")) {
            EXPECT_EQ(r.dbCode, c.code) << c.file << ": " << s(r.text);
        }
        EXPECT_EQ(tr().SQLCode, -1);
        EXPECT_EQ(tr().SQLDBCode, r.dbCode);
        EXPECT_FALSE(r.text.isEmpty());
        EXPECT_TRUE(r.reconnected) << c.file;
        EXPECT_TRUE(tr().isConnected()) << c.file;
        EXPECT_EQ(students(), QStringLiteral("7 现在的")) << c.file;
    }
    if (!isPg()) {
        EXPECT_TRUE(restoreDatabase(tr(), path("corrupt.bak")).text.startsWith(QStringLiteral("文件不是本系统的数据库备份")));
    } else {
        EXPECT_TRUE(restoreDatabase(tr(), path("foreign.bak")).text.contains(QStringLiteral("fb_xsxx")));
    }
}

TEST_P(Maintenance, NamesThatCannotBeUsedAreRefused)
{
    for (const QString &file : {QString(), QStringLiteral("  "), dir.filePath(QStringLiteral("no/such/folder/x.bak")), dir.path()}) {
        MaintenanceResult b = backupDatabase(tr(), file);
        EXPECT_FALSE(b.ok()) << s(file);
        EXPECT_EQ(b.dbCode, kFileNotOpened) << s(file) << ": " << s(b.text);
        EXPECT_TRUE(tr().isConnected());
    }
    for (const QString &file : {QString(), dir.path()}) {
        MaintenanceResult r = restoreDatabase(tr(), file);
        EXPECT_EQ(r.dbCode, kFileNotOpened) << s(file) << ": " << s(r.text);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList()) << "nothing written";
    EXPECT_EQ(students(), QStringLiteral("1 张三\n2 李四"));
}

} // namespace

VRT_ON_BOTH_ENGINES(Maintenance);

TEST(MaintenanceCommands, ThePasswordAndTheDatabaseTravelOutsideTheCommandLine)
{
    PgTarget t{QStringLiteral("db.school"), 5433, QStringLiteral("varn"), QStringLiteral("s3cret pw"),
               QStringLiteral("va'rn\\x")};
    for (const ToolCommand &c : {pgDumpCommand(t, QStringLiteral("/tmp/a b.bak")), pgRestoreListCommand(t, QStringLiteral("-x.bak")),
                                 pgRestoreCommand(t, QStringLiteral("/tmp/a b.bak"))}) {
        EXPECT_FALSE(c.arguments.join(QLatin1Char(' ')).contains(QStringLiteral("s3cret"))) << s(c.program);
        EXPECT_EQ(c.environment.value(QStringLiteral("PGPASSWORD")), QStringLiteral("s3cret pw"));
        EXPECT_EQ(c.environment.value(QStringLiteral("PGHOST")), QStringLiteral("db.school"));
        EXPECT_EQ(c.environment.value(QStringLiteral("PGPORT")), QStringLiteral("5433"));
        EXPECT_EQ(c.environment.value(QStringLiteral("PGUSER")), QStringLiteral("varn"));
        // A file name is one argument and never read as an option.
        for (const QString &a : c.arguments)
            if (a.endsWith(QStringLiteral(".bak"))) {
                EXPECT_TRUE(a.startsWith(QLatin1Char('/')) || a.startsWith(QStringLiteral("--file=/"))) << s(a);
            }
    }
    EXPECT_EQ(pgDumpCommand(t, QStringLiteral("/tmp/a b.bak")).arguments,
              (QStringList{QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--file=/tmp/a b.bak")}));
    const QStringList restore = pgRestoreCommand(t, QStringLiteral("/tmp/a b.bak")).arguments;
    EXPECT_TRUE(restore.contains(QStringLiteral("--dbname=dbname='va\\'rn\\\\x'"))) << s(restore.join(QLatin1Char(' ')));
    EXPECT_TRUE(restore.contains(QStringLiteral("--single-transaction")));
    EXPECT_TRUE(restore.contains(QStringLiteral("--clean")));
    EXPECT_TRUE(restore.contains(QStringLiteral("--if-exists")));
    EXPECT_EQ(restore.last(), QStringLiteral("/tmp/a b.bak"));
}

TEST(MaintenanceCommands, ClientErrorsMapToTheCodesTheWindowsKnow)
{
    struct Case {
        const char *text;
        long code;
    };
    const Case cases[] = {
        {"pg_dump: error: could not open output file \"/x/y.bak\": No such file or directory", kFileNotOpened},
        {"pg_restore: error: could not open input file \"/x.bak\": Permission denied", kFileNotOpened},
        {"pg_dump: error: connection to server failed: FATAL:  database \"varn\" does not exist", kNoDatabase},
        {"pg_restore: error: could not execute query: ERROR:  canceling statement due to lock timeout", kDbInUse},
        {"pg_restore: error: input file does not appear to be a valid archive", kNotABackup},
        {"pg_restore: error: something else entirely", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pgToolErrorCode(QString::fromUtf8(c.text), 1), c.code) << c.text;
}

TEST(MaintenanceCommands, TheProgramsTablesComeFromTheSchema)
{
    const QStringList t = programTables();
    EXPECT_EQ(t.size(), 14);
    for (const char *name : {"fb_xsxx", "sys_user", "sys_menu", "pbcattbl", "pub_showplan"})
        EXPECT_TRUE(t.contains(QString::fromLatin1(name))) << name;
}

TEST(MaintenanceNetwork, TheProgramsPasswordCheckedAccountBacksUpTheNetworkDatabase)
{
    rt::test::PgServer server;
    QString reason;
    if (!rt::test::testPgServer(server, reason))
        GTEST_SKIP() << s(reason);
    if (qEnvironmentVariable("VARN_TEST_PGDATABASE").isEmpty() || qEnvironmentVariable("VARN_DB_PASSWORD").isEmpty())
        GTEST_SKIP() << "no password-checked network database: VARN_TEST_PGDATABASE / VARN_DB_PASSWORD not set (.ci/run makes them)";
    // The start-up's network settings: the account and its password come
    // from VARN_DB_USER and VARN_DB_PASSWORD, the server checks the password.
    const ConnectSettings c = composeSettings(QStringLiteral("网络"), "none", "none", server.host, "nobody", "wrong");
    Transaction tr;
    tr.DBMS = c.DBMS;
    tr.DBParm = c.DBParm;
    ASSERT_EQ(tr.connect(), 0) << s(tr.SQLErrText);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("network.bak"));
    const MaintenanceResult r = backupDatabase(tr, file);
    ASSERT_TRUE(r.ok()) << r.dbCode << " " << s(r.text);
    // What pg_restore itself lists in the file, asked without any account.
    QProcess p;
    p.start(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString toc = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString &t : programTables())
        EXPECT_TRUE(toc.contains(QStringLiteral(" TABLE public ") + t + QLatin1Char(' '))) << s(t);
    EXPECT_TRUE(tr.isConnected());
    tr.disconnect();
}
