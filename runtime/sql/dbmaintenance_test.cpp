// Backup and restore on the embedded database and on PostgreSQL: a round
// trip brings changed students back, pending work is in the backup, the
// connection works afterwards; corrupt, foreign, missing and unwritable
// files are refused with the database untouched; the client programs get
// no password or database name on their command lines.
#include "runtime/sql/connect.h"
#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/program_run_test_support.h"
#include "runtime/sql/sql_test_support.h"

#include "runtime/sql/backupcheck.h"
#include "runtime/sql/install.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/testing/full_disk.h"
#include "runtime/testing/machine_delay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <utility>
#include <cstdio>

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
        const rt::test::ProgramRun p = rt::test::runProgram(
            QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db->name(), QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM sys_menu;")}, {}, 30000);
        ASSERT_TRUE(p.started && p.error.isEmpty()) << s(p.error);
        const QStringList out = QString::fromUtf8(p.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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
            const rt::test::ProgramRun p =
                rt::test::runProgram(QStringLiteral("sqlite3"), {foreign, QStringLiteral("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1);")}, {}, 30000);
            ASSERT_TRUE(p.ok()) << s(p.error) << p.errorOutput.toStdString();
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

// ---- files whose schema is not the program's, other users, bounds -----------

// What the database's own client shows of the whole database: the same text
// before and after means nothing in it changed.
QString dumpOf(const rt::test::ScratchDatabase &d)
{
    rt::test::ProgramRun p;
    if (d.engine() == Transaction::Engine::PostgreSQL) {
        rt::test::PgServer server;
        QString reason;
        rt::test::testPgServer(server, reason);
        // (without the marks saves leave: a save's mark is written by
        // every workstation that saves, as the runtime's, not the data's)
        p = rt::test::runProgram(QStringLiteral("pg_dump"), {QStringLiteral("--no-password"), QStringLiteral("-h"), server.host, QStringLiteral("-p"),
                                                             QString::number(server.port), QStringLiteral("-U"), server.user,
                                                             QStringLiteral("--exclude-table-data=public.varn_save_mark"), d.name()},
                                 {}, 60000);
    } else {
        p = rt::test::runProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), d.name(), QStringLiteral(".dump")}, {}, 60000);
    }
    if (!p.ok())
        return QStringLiteral("dump failed: ") + (p.error.isEmpty() ? QString::fromUtf8(p.errorOutput) : p.error);
    // pg_dump marks its script with a key of its own each run.
    QStringList lines = QString::fromUtf8(p.output).split(QLatin1Char('\n'));
    lines.removeIf([](const QString &l) { return l.startsWith(QStringLiteral("\\restrict")) || l.startsWith(QStringLiteral("\\unrestrict")); });
    return lines.join(QLatin1Char('\n'));
}

// An embedded database file made by sqlite3 itself from a script.
bool sqliteFile(const QString &file, const QString &script, QString &error)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"), file});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        error = QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    return true;
}

// Runs statements on a database of the test server, as they stand.
bool pgRun(rt::test::ScratchDatabase &d, const QStringList &statements, QString &error)
{
    QSqlQuery q(d.transaction().database());
    for (const QString &s : statements)
        if (!q.exec(s)) {
            error = s + QStringLiteral(": ") + q.lastError().text();
            return false;
        }
    return d.transaction().commit() == 0;
}

struct Foreign {
    const char *name;
    QStringList sqlite;     // added to the program's schema and seed
    QStringList postgres;   // the same on PostgreSQL
    const char *named;      // the message names what was found
    const char *namedSqlite = nullptr;   // when it differs on the embedded database
};

QList<Foreign> foreignObjects()
{
    const QString wrongColumns = [] {
        QStringList l;
        for (const QString &t : programTables())
            l << QStringLiteral("DROP TABLE %1").arg(t) << QStringLiteral("CREATE TABLE %1 (x INTEGER)").arg(t);
        return l.join(QLatin1Char('\n'));
    }();
    return {
        {"trigger",
         {QStringLiteral("CREATE TRIGGER evil AFTER INSERT ON fb_xsxx BEGIN DELETE FROM sys_menu; END")},
         {QStringLiteral("CREATE FUNCTION wipe() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN DELETE FROM sys_menu; RETURN NULL; END $$"),
          QStringLiteral("CREATE TRIGGER evil AFTER INSERT ON fb_xsxx FOR EACH STATEMENT EXECUTE FUNCTION wipe()"),
          QStringLiteral("CREATE TABLE extra (a INTEGER)")},
         "evil"},
        {"extra table", {QStringLiteral("CREATE TABLE extra (a INTEGER)")}, {QStringLiteral("CREATE TABLE extra (a INTEGER)")}, "extra"},
        {"view", {QStringLiteral("CREATE VIEW menu_view AS SELECT * FROM sys_menu")},
         {QStringLiteral("CREATE VIEW menu_view AS SELECT * FROM sys_menu")}, "menu_view"},
        {"index", {QStringLiteral("CREATE INDEX by_name ON fb_xsxx (name)")}, {QStringLiteral("CREATE INDEX by_name ON fb_xsxx (name)")},
         "by_name"},
        {"rule or default", {QStringLiteral("ANALYZE")},
         {QStringLiteral("CREATE RULE no_menu AS ON INSERT TO fb_xsxx DO ALSO DELETE FROM sys_menu")}, "no_menu", "sqlite_stat1"},
        {"column type", {QStringLiteral("DROP TABLE fb_bjs"), QStringLiteral("CREATE TABLE fb_bjs (bjs TEXT)")},
         {QStringLiteral("ALTER TABLE fb_bjs ALTER COLUMN bjs TYPE text")}, "fb_bjs"},
        {"wrong columns", wrongColumns.split(QLatin1Char('\n')), wrongColumns.split(QLatin1Char('\n')), "fb_xsxx"},
    };
}

TEST_P(Maintenance, BackupsWhoseSchemaIsNotTheProgramsAreRefusedAndTheDatabaseStaysAsItWas)
{
    const QString before = dumpOf(*db);
    ASSERT_FALSE(before.startsWith(QStringLiteral("dump failed"))) << s(before);
    for (const Foreign &f : foreignObjects()) {
        const QString file = path("foreign.bak");
        QFile::remove(file);
        QString error;
        if (isPg()) {
            rt::test::ScratchDatabase other(Transaction::Engine::PostgreSQL);
            ASSERT_TRUE(other.ok()) << s(other.error());
            ASSERT_TRUE(pgRun(other, f.postgres, error)) << f.name << ": " << s(error);
            ASSERT_TRUE(backupDatabase(other.transaction(), file).ok()) << f.name << ": " << s(other.transaction().SQLErrText);
        } else {
            const QString script = schemaScript() + QLatin1Char('\n') + seedScript() + QLatin1Char('\n') + f.sqlite.join(QStringLiteral(";\n"))
                + QStringLiteral(";\n");
            ASSERT_TRUE(sqliteFile(file, script, error)) << f.name << ": " << s(error);
        }
        const MaintenanceResult r = restoreDatabase(tr(), file);
        EXPECT_FALSE(r.ok()) << f.name;
        EXPECT_EQ(r.dbCode, kNotABackup) << f.name << ": " << s(r.text);
        EXPECT_TRUE(r.text.startsWith(QStringLiteral("文件不是本系统的数据库备份："))) << f.name << ": " << s(r.text);
        const char *named = !isPg() && f.namedSqlite ? f.namedSqlite : f.named;
        EXPECT_TRUE(r.text.contains(QString::fromLatin1(named))) << f.name << ": " << s(r.text);
        EXPECT_TRUE(r.reconnected);
        EXPECT_TRUE(tr().isConnected());
        EXPECT_EQ(dumpOf(*db), before) << f.name;
    }
    // The program goes on: a student is added and the navigation stays.
    ASSERT_EQ(execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (5, ?)"), {QStringLiteral("新生")}), 0);
    ASSERT_EQ(tr().commit(), 0);
    long menus = 0;
    ASSERT_EQ(selectInto(tr(), QStringLiteral("SELECT count(*) FROM sys_menu"), {}, {menus}), 0);
    EXPECT_GT(menus, 0);
}

TEST_P(Maintenance, AnotherProgramOnTheDatabaseMakesTheRestoreRefuse)
{
    const QString file = path("varn.bak");
    ASSERT_TRUE(backupDatabase(tr(), file).ok()) << s(tr().SQLErrText);
    setStudents({{4, QStringLiteral("后来的")}});
    const QString before = dumpOf(*db);

    Transaction other;
    db->configure(other);
    ASSERT_EQ(other.connect(), 0) << s(other.SQLErrText);
    MaintenanceResult r = restoreDatabase(tr(), file);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.dbCode, kDbInUse) << s(r.text);
    EXPECT_TRUE(r.reconnected);
    EXPECT_TRUE(tr().isConnected());
    EXPECT_EQ(dumpOf(*db), before);
    // Both programs work on.
    ASSERT_EQ(execute(other, QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (6, ?)"), {QStringLiteral("另一台")}), 0)
        << s(other.SQLErrText);
    ASSERT_EQ(other.commit(), 0) << s(other.SQLErrText);
    EXPECT_EQ(students(), QStringLiteral("4 后来的\n6 另一台"));

    // Once the other program has left, the restore goes through.
    other.disconnect();
    r = restoreDatabase(tr(), file);
    ASSERT_TRUE(r.ok()) << r.dbCode << " " << s(r.text);
    EXPECT_EQ(students(), QStringLiteral("1 张三\n2 李四"));
}

TEST_P(Maintenance, ABackupOnAFullDiskSaysTheDiskIsFull)
{
    rt::test::FullDisk disk;
    if (!disk.available())
        GTEST_SKIP() << s(disk.skipReason());
    ASSERT_TRUE(disk.put(QStringLiteral("old.bak"), QByteArray("an older backup")));
    disk.fill();
    const MaintenanceResult r = backupDatabase(tr(), disk.path(QStringLiteral("old.bak")));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.dbCode, kDiskFull) << s(r.text);
    EXPECT_TRUE(r.text.contains(QStringLiteral("磁盘已满"))) << s(r.text);
    QFile f(disk.path(QStringLiteral("old.bak")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("an older backup"));
    EXPECT_TRUE(tr().isConnected());
}

// The disk fills anywhere in the backup: at once, after a few blocks, half
// way, just before its end (where pg_dump's last buffer fails and it may
// still end well). The backup is whole and reads back with the engine's own
// client to its last student, or it is refused as a full disk, the older
// backup stays and nothing is left beside it.
TEST_P(Maintenance, ABackupOnADiskThatFillsAnywhereIsWholeOrNotThere)
{
    QList<QPair<int, QString>> rows;
    for (int i = 1; i <= 3000; ++i)
        rows.append({i, QStringLiteral("学生%1号%2").arg(i).arg(QChar(char16_t(0x4e00 + (i * 7919) % 20000)))});
    setStudents(rows);
    const QString last = rows.last().second;
    const QString reference = path("reference.bak");
    ASSERT_TRUE(backupDatabase(tr(), reference).ok());
    const qint64 size = QFileInfo(reference).size();
    ASSERT_GT(size, 32 * 1024);
    // What the engine's own client reads of a backup, to its end.
    auto readsToTheEnd = [&](const QString &file) {
        const rt::test::ProgramRun p =
            GetParam() == Transaction::Engine::PostgreSQL
                ? rt::test::runProgram(QStringLiteral("pg_restore"), {QStringLiteral("-f"), QStringLiteral("-"), file}, {}, 120000)
                : rt::test::runProgram(QStringLiteral("sqlite3"),
                                       {QStringLiteral("-batch"), file, QStringLiteral("PRAGMA integrity_check; SELECT name FROM fb_xsxx WHERE bh = 3000;")},
                                       {}, 120000);
        return p.ok() && QString::fromUtf8(p.output).contains(last);
    };
    ASSERT_TRUE(readsToTheEnd(reference));
    const QByteArray older("an older backup");
    for (qint64 free : {qint64(0), qint64(4096), qint64(32 * 1024), size / 2, size - 16 * 1024, size - 8 * 1024, size - 4096,
                        size - 1, size + 64 * 1024}) {
        SCOPED_TRACE("free " + std::to_string(free) + " of " + std::to_string(size));
        rt::test::FullDisk disk(int((size + 256 * 1024) / 1024));
        if (!disk.available())
            GTEST_SKIP() << s(disk.skipReason());
        const QString file = disk.path(QStringLiteral("old.bak"));
        ASSERT_TRUE(disk.put(QStringLiteral("old.bak"), older));
        disk.leave(free);
        const MaintenanceResult r = backupDatabase(tr(), file);
        if (r.ok()) {
            EXPECT_TRUE(readsToTheEnd(file)) << QFileInfo(file).size() << " bytes";
        } else {
            EXPECT_EQ(r.dbCode, kDiskFull) << s(r.text);
            EXPECT_TRUE(r.text.contains(QStringLiteral("磁盘已满"))) << s(r.text);
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), older);
        }
        if (free > size + 32 * 1024)
            EXPECT_TRUE(r.ok()) << s(r.text);
        QStringList left = QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral(".filler"));
        EXPECT_EQ(left, QStringList{QStringLiteral("old.bak")});
        EXPECT_TRUE(tr().isConnected());
    }
}

TEST_P(Maintenance, ADamagedBackupIsRefusedWithItsReasonInChinese)
{
    const QString good = path("good.bak");
    ASSERT_TRUE(backupDatabase(tr(), good).ok()) << s(tr().SQLErrText);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Cut short, and overwritten in the middle.
    writeBytes(path("short.bak"), bytes.left(bytes.size() * 2 / 3));
    QByteArray middle = bytes;
    for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 4096 && i < bytes.size(); ++i)
        middle[i] = char(0x5a);
    writeBytes(path("middle.bak"), middle);
    setStudents({{8, QStringLiteral("现在的")}});
    for (const char *name : {"short.bak", "middle.bak"}) {
        const MaintenanceResult r = restoreDatabase(tr(), path(name));
        EXPECT_FALSE(r.ok()) << name;
        EXPECT_EQ(r.dbCode, kNotABackup) << name << ": " << s(r.text);
        EXPECT_TRUE(r.text.contains(QStringLiteral("损坏"))) << name << ": " << s(r.text);
        EXPECT_FALSE(r.text.contains(QStringLiteral("pg_restore"))) << s(r.text);
        EXPECT_FALSE(r.text.contains(QStringLiteral("error:"))) << s(r.text);
        EXPECT_EQ(students(), QStringLiteral("8 现在的")) << name;
    }
}

} // namespace

// The marks saves leave before their COMMIT are the runtime's: a backup
// holds none of them (an older program's backup check takes it), and a
// restore leaves them as they are, so that a save whose outcome is still
// to learn across the restore is learnt from its mark.
TEST_P(Maintenance, TheMarksOfSavesStayOutOfABackupAndARestoreLeavesThem)
{
    if (!isPg())
        GTEST_SKIP() << "the embedded database has no answer to lose";
    const auto link = rt::test::linkToTestServer();
    ASSERT_TRUE(link);
    Transaction a;
    db->configure(a);
    a.ServerName = link->serverName();
    ASSERT_EQ(a.connect(), 0) << s(a.SQLErrText);
    a.AutoCommit = false;
    ASSERT_EQ(execute(a, QStringLiteral("UPDATE fb_xsxx SET name = ? WHERE bh = 2"), {QStringLiteral("赵六")}), 0) << s(a.SQLErrText);
    link->atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
    link->refuse(true);
    EXPECT_NE(a.commit(), 0);
    ASSERT_TRUE(a.outcomePending()) << s(a.SQLErrText);
    auto marks = [&] {
        long n = -1;
        selectInto(tr(), QStringLiteral("SELECT count(*) FROM varn_save_mark"), {}, {n});
        tr().commit();
        return n;
    };
    ASSERT_GE(marks(), 1);

    const QString file = path("varn.bak");
    const MaintenanceResult b = backupDatabase(tr(), file);
    ASSERT_TRUE(b.ok()) << b.dbCode << " " << s(b.text);
    const rt::test::ProgramRun list = rt::test::runProgram(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file}, {}, 60000);
    ASSERT_TRUE(list.started && list.error.isEmpty()) << s(list.error);
    const QString listing = QString::fromUtf8(list.output);
    EXPECT_TRUE(listing.contains(QStringLiteral("fb_xsxx")));
    EXPECT_FALSE(listing.contains(QStringLiteral("varn_save_mark"))) << s(listing);

    setStudents({{2, QStringLiteral("改了")}});
    const long before = marks();
    const MaintenanceResult r = restoreDatabase(tr(), file);
    ASSERT_TRUE(r.ok()) << r.dbCode << " " << s(r.text);
    EXPECT_EQ(students(), QStringLiteral("1 张三\n2 赵六"));
    EXPECT_EQ(marks(), before);

    // learnt stored, from the mark: the next save of it does not go
    link->refuse(false);
    EXPECT_EQ(execute(a, QStringLiteral("UPDATE fb_xsxx SET name = ? WHERE bh = 2"), {QStringLiteral("赵六")}), -1);
    EXPECT_EQ(a.failure(), Transaction::Failure::EarlierStored) << s(a.SQLErrText);
    a.disconnect();
}

VRT_ON_BOTH_ENGINES(Maintenance);

namespace {

class MaintenanceEmbedded : public rt::test::EngineTest {};

// A program whose database file another program replaced (an older program
// that does not register, or a copy made by hand) does not fail every save:
// it says so once and works on the new file.
TEST_P(MaintenanceEmbedded, AProgramWhoseFileWasReplacedSaysSoAndReconnects)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    ASSERT_EQ(execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (1, ?)"), {QStringLiteral("旧的")}), 0);
    ASSERT_EQ(tr().commit(), 0);
    {
        const rt::test::ProgramRun p = rt::test::runProgram(
            QStringLiteral("sqlite3"), {db->name(), QStringLiteral("UPDATE fb_xsxx SET name = '新的'; VACUUM INTO '%1';").arg(copy)}, {}, 30000);
        ASSERT_TRUE(p.ok()) << s(p.error) << p.errorOutput.toStdString();
    }
    ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(db->name()).constData()), 0);

    // The first statement says what happened; the connection is new.
    const int reconnects = tr().reconnects();
    EXPECT_NE(execute(tr(), QStringLiteral("UPDATE fb_xsxx SET name = ? WHERE bh = 1"), {QStringLiteral("改")}), 0);
    EXPECT_TRUE(tr().SQLErrText.contains(QStringLiteral("数据库文件已被替换"))) << s(tr().SQLErrText);
    EXPECT_TRUE(tr().isConnected());
    EXPECT_GT(tr().reconnects(), reconnects);
    // Every later save works, on the new file.
    QString name;
    ASSERT_EQ(selectInto(tr(), QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 1"), {}, {name}), 0) << s(tr().SQLErrText);
    EXPECT_EQ(name, QStringLiteral("新的"));
    ASSERT_EQ(execute(tr(), QStringLiteral("UPDATE fb_xsxx SET name = ? WHERE bh = 1"), {QStringLiteral("改")}), 0) << s(tr().SQLErrText);
    ASSERT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    const rt::test::ProgramRun p = rt::test::runProgram(QStringLiteral("sqlite3"), {db->name(), QStringLiteral("SELECT name FROM fb_xsxx")}, {}, 30000);
    ASSERT_TRUE(p.started && p.error.isEmpty()) << s(p.error);
    EXPECT_EQ(QString::fromUtf8(p.output).trimmed(), QStringLiteral("改"));
}

// A backup whose schema carries an object of another kind under the name of
// one of the program's tables (triggers have a namespace of their own;
// indexes and views get there by an edited schema), with the object's row
// before the table's and after it: each is refused, the database stays as
// it was, and a student added afterwards leaves the menu a trigger would
// have emptied.
TEST_P(MaintenanceEmbedded, ObjectsUnderTheNameOfAProgramTableAreRefusedInEitherOrder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hostile.bak"));
    long menus = 0;
    ASSERT_EQ(selectInto(tr(), QStringLiteral("SELECT count(*) FROM sys_menu"), {}, {menus}), 0);
    ASSERT_GT(menus, 0);
    const QString before = dumpOf(*db);
    ASSERT_FALSE(before.startsWith(QStringLiteral("dump failed"))) << s(before);

    // The object is made as "varn_tmp" and given the table's name in the
    // schema; the table's row is moved after it when tableLast.
    auto script = [](const QString &kind, const QString &table, bool tableLast) {
        QStringList l{QStringLiteral("PRAGMA synchronous = OFF;"), schemaScript(), seedScript()};
        const QString name = kind == QLatin1String("trigger") ? table : QStringLiteral("varn_tmp");
        if (kind == QLatin1String("trigger"))
            l << QStringLiteral("CREATE TRIGGER \"%1\" AFTER INSERT ON fb_xsxx BEGIN DELETE FROM sys_menu; END;").arg(name);
        else if (kind == QLatin1String("index"))
            l << QStringLiteral("CREATE INDEX varn_tmp ON fb_xsxx (name);");
        else if (kind == QLatin1String("view"))
            l << QStringLiteral("CREATE VIEW varn_tmp AS SELECT * FROM sys_menu;");
        else
            l << QStringLiteral("CREATE TABLE varn_tmp (x INTEGER);");
        l << QStringLiteral("PRAGMA writable_schema = ON;");
        if (tableLast)
            l << QStringLiteral("UPDATE sqlite_master SET rowid = (SELECT max(rowid) + 1 FROM sqlite_master) "
                                "WHERE type = 'table' AND name = '%1';")
                     .arg(table);
        if (name != table)
            l << QStringLiteral("UPDATE sqlite_master SET name = '%1', sql = replace(sql, 'varn_tmp', '\"%1\"') WHERE name = 'varn_tmp';")
                     .arg(table);
        l << QStringLiteral("PRAGMA writable_schema = OFF;");
        return l.join(QLatin1Char('\n'));
    };
    for (const QString &table : programTables())
        for (const char *kind : {"trigger", "index", "view", "table"})
            for (const bool tableLast : {false, true}) {
                const std::string what = s(table) + " " + kind + (tableLast ? ", the table's row last" : ", the table's row first");
                QFile::remove(file);
                QString error;
                ASSERT_TRUE(sqliteFile(file, script(QString::fromLatin1(kind), table, tableLast), error)) << what << ": " << s(error);
                const MaintenanceResult r = restoreDatabase(tr(), file);
                EXPECT_FALSE(r.ok()) << what;
                EXPECT_EQ(r.dbCode, kNotABackup) << what << ": " << s(r.text);
                EXPECT_TRUE(tr().isConnected()) << what;
                EXPECT_EQ(dumpOf(*db), before) << what;
                ASSERT_EQ(execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (99, ?)"), {QStringLiteral("新生")}), 0)
                    << what << ": " << s(tr().SQLErrText);
                long after = 0;
                ASSERT_EQ(selectInto(tr(), QStringLiteral("SELECT count(*) FROM sys_menu"), {}, {after}), 0);
                EXPECT_EQ(after, menus) << what;
                ASSERT_EQ(tr().rollback(), 0);
            }
}

// One damaged page of an index, so that the integrity check reports exactly
// one error: the backup is refused.
TEST_P(MaintenanceEmbedded, ABackupWithOneDamagedIndexPageIsRefused)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("damaged.bak"));
    QString error;
    ASSERT_TRUE(sqliteFile(file,
                           schemaScript() + QLatin1Char('\n') + seedScript()
                               + QStringLiteral("\nINSERT INTO sys_user (username) VALUES ('zhangsan');\n"),
                           error))
        << s(error);
    auto sqlite = [&](const QString &sql) {
        const rt::test::ProgramRun p = rt::test::runProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql}, {}, 30000);
        EXPECT_TRUE(p.started && p.error.isEmpty()) << s(p.error);
        return QString::fromUtf8(p.output).trimmed();
    };
    const qint64 page = sqlite(QStringLiteral("PRAGMA page_size")).toLongLong();
    const qint64 root = sqlite(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_sys_user_1'")).toLongLong();
    ASSERT_GT(page, 0);
    ASSERT_GT(root, 0);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const qsizetype at = bytes.indexOf("zhangsan", (root - 1) * page);
        ASSERT_GE(at, (root - 1) * page);
        ASSERT_LT(at, root * page);
        bytes[at] = 'y';
        ASSERT_TRUE(f.seek(0));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    const QStringList findings = sqlite(QStringLiteral("PRAGMA integrity_check")).split(QLatin1Char('\n'));
    ASSERT_EQ(findings.size(), 1);
    ASSERT_NE(findings[0], QStringLiteral("ok"));

    const QString before = dumpOf(*db);
    const MaintenanceResult r = restoreDatabase(tr(), file);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.dbCode, kNotABackup) << s(r.text);
    EXPECT_TRUE(r.text.contains(QStringLiteral("损坏"))) << s(r.text);
    EXPECT_EQ(dumpOf(*db), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, MaintenanceEmbedded, ::testing::Values(Transaction::Engine::SQLite), rt::test::engineName);

class MaintenanceServer : public rt::test::EngineTest {
protected:
    void TearDown() override
    {
        rt::test::resetSqlHooks();
        EngineTest::TearDown();
    }
};

// Another session that takes a lock after the restore looked: the restore
// does not wait for it past the bound (the archive's own SET lock_timeout = 0
// notwithstanding), stops and says so; the database is as it was.
TEST_P(MaintenanceServer, ARestoreWaitingForAnotherSessionsLockIsStoppedPastTheBound)
{
    ASSERT_EQ(execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (1, ?)"), {QStringLiteral("张三")}), 0);
    ASSERT_EQ(tr().commit(), 0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("varn.bak"));
    ASSERT_TRUE(backupDatabase(tr(), file).ok()) << s(tr().SQLErrText);
    const QString before = dumpOf(*db);

    rt::test::setMaintenanceBounds(60000, 1500);
    Transaction other;
    // (timed from the restore's own run, the lock taken: the looks at the
    // backup before it run client programs of their own, which a busy
    // machine slows without the bound having any part in it)
    rt::test::MachineDelay delay;
    QElapsedTimer t;
    rt::test::setBeforeMaintenanceTool([&](const QString &program, const QStringList &arguments) {
        if (program != QLatin1String("pg_restore") || arguments.contains(QStringLiteral("--list"))
            || arguments.contains(QStringLiteral("--file=-")))
            return;
        db->configure(other);
        ASSERT_EQ(other.connect(), 0) << s(other.SQLErrText);
        ASSERT_EQ(execute(other, QStringLiteral("UPDATE fb_xsxx SET name = name WHERE bh = 1")), 0) << s(other.SQLErrText);
        delay.restart();
        t.start();
    });
    const MaintenanceResult r = restoreDatabase(tr(), file);
    ASSERT_TRUE(t.isValid()) << "the restore never ran: " << s(r.text);
    // The watcher looks at the restore's session every two seconds: the
    // wait is seen at a look and found past the bound at the first look
    // 1.5 s after, 4 s at most on a quiet machine (a bound ten times
    // longer would be found at 17 s at the earliest).
    EXPECT_LT(t.elapsed(), 4000 + delay.allow(6000)) << delay;
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.dbCode, kDbInUse) << s(r.text);
    EXPECT_TRUE(r.text.contains(QStringLiteral("已停止"))) << s(r.text);
    EXPECT_TRUE(tr().isConnected());
    ASSERT_TRUE(other.isConnected());
    EXPECT_EQ(other.commit(), 0) << s(other.SQLErrText);
    other.disconnect();
    EXPECT_EQ(dumpOf(*db), before);
}

// pg_dump that cannot finish within the bound is stopped and says so.
TEST_P(MaintenanceServer, ABackupPastTheBoundIsStoppedAndSaysSo)
{
    Transaction other;
    db->configure(other);
    ASSERT_EQ(other.connect(), 0) << s(other.SQLErrText);
    ASSERT_TRUE(other.execImmediate(QStringLiteral("LOCK TABLE fb_xsxx IN ACCESS EXCLUSIVE MODE"))) << s(other.SQLErrText);
    QTemporaryDir dir;
    // (the program's bound long enough for pg_dump to start and reach the
    // lock on a machine whose every core is busy: stopped while it waits,
    // the lock is named; 5 s was not always enough)
    for (const auto &[toolMs, lockMs] : {std::pair{20000, 60000}, std::pair{60000, 1500}}) {
        rt::test::setMaintenanceBounds(toolMs, lockMs);
        const rt::test::MachineDelay delay;
        QElapsedTimer t;
        t.start();
        const MaintenanceResult r = backupDatabase(tr(), dir.filePath(QStringLiteral("varn.bak")));
        EXPECT_LT(t.elapsed(), std::min(toolMs, lockMs) + delay.allow(8000)) << delay;
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.dbCode, kDbInUse) << s(r.text);
        EXPECT_TRUE(r.text.contains(QStringLiteral("已停止")) || r.text.contains(QStringLiteral("正在使用"))) << s(r.text);
        EXPECT_FALSE(r.text.contains(QStringLiteral("pg_dump:"))) << s(r.text);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("varn.bak"))));
    }
    other.rollback();
}

// What a restore would send is looked at statement by statement: an
// archive made by hand can carry statements its table of contents does not
// show (in the search path entry, a table's definition, the COPY statement of
// its data, after the end of its data). Each is refused; the genuine text
// passes.
TEST_P(MaintenanceServer, EveryStatementARestoreWouldSendIsTheProgramsOwn)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("varn.bak"));
    ASSERT_EQ(execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, name, bz) VALUES (1, ?, ?)"),
                      {QStringLiteral("张三"), QStringLiteral("it's; DROP TABLE sys_menu; -- \\. $$")}),
              0);
    ASSERT_EQ(tr().commit(), 0);
    ASSERT_TRUE(backupDatabase(tr(), file).ok()) << s(tr().SQLErrText);
    const ToolCommand c = pgRestoreScriptCommand(PgTarget{}, file);
    const rt::test::ProgramRun p = rt::test::runProgram(c.program, c.arguments, {}, 60000);
    ASSERT_TRUE(p.started && p.error.isEmpty()) << s(p.error);
    ASSERT_EQ(p.exitCode, 0) << p.errorOutput.toStdString();
    const QByteArray genuine = p.output;
    ASSERT_TRUE(genuine.contains("CREATE TABLE public.fb_xsxx"));

    auto check = [](const QByteArray &script, int chunk) {
        PgScriptCheck k;
        for (qsizetype i = 0; i < script.size(); i += chunk)
            k.add(script.mid(i, chunk));
        return k.finish();
    };
    for (int chunk : {7, 4096, int(genuine.size())}) {
        const MaintenanceResult r = check(genuine, chunk);
        EXPECT_TRUE(r.ok()) << chunk << ": " << s(r.text);
    }

    struct Change {
        const char *name;
        QByteArray from, to;
    };
    const Change changes[] = {
        {"search path", "SELECT pg_catalog.set_config('search_path', '', false);",
         "SELECT pg_catalog.set_config('search_path', '', false); DELETE FROM public.sys_menu;"},
        {"in a definition", "    num5 integer\n);", "    num5 integer\n); CREATE TABLE public.extra (a integer);"},
        {"a default", "    ksh integer,", "    ksh integer DEFAULT pg_catalog.pg_terminate_backend(1),"},
        {"a check", "    num5 integer\n);", "    num5 integer,\n    CONSTRAINT c CHECK (num5 > 0)\n);"},
        {"before the data", "COPY public.sys_menu", "DELETE FROM public.sys_user;\nCOPY public.sys_menu"},
        {"after the end of the data", "\\.\n\n\n--\n-- Name: fb_bzrcq", "\\.\nDROP TABLE public.sys_menu;\n\n--\n-- Name: fb_bzrcq"},
        {"a dollar quote", "SET row_security = off;", "SET row_security = off;\nDO $x$ BEGIN DELETE FROM public.sys_menu; END $x$;"},
        {"an escape string", "SET row_security = off;", "SET row_security = off;\nSELECT E'\\';DELETE FROM public.sys_menu;--';"},
        {"a second key", "ADD CONSTRAINT sys_menu_pkey PRIMARY KEY (bh);", "ADD CONSTRAINT sys_menu_pkey UNIQUE (objectname);"},
        {"a tablespace", "SET default_tablespace = '';", "SET default_tablespace = elsewhere;"},
        {"after the commit", "COMMIT;", "COMMIT;\nDELETE FROM public.sys_menu;"},
        // (a statement that would pass anywhere before the commit)
        {"a drop after the commit", "COMMIT;", "COMMIT;\nDROP TABLE IF EXISTS public.fb_xsxx;"},
        {"a column of the data", "COPY public.fb_bjs (bjs)", "COPY public.fb_bjs (bjs, x)"},
    };
    for (const Change &ch : changes) {
        ASSERT_TRUE(genuine.contains(ch.from)) << ch.name;
        QByteArray changed = genuine;
        changed.replace(changed.indexOf(ch.from), ch.from.size(), ch.to);
        const MaintenanceResult r = check(changed, 4096);
        EXPECT_FALSE(r.ok()) << ch.name;
        EXPECT_EQ(r.dbCode, kNotABackup) << ch.name << ": " << s(r.text);
    }
    // Cut short inside a table's data.
    const MaintenanceResult cut = check(genuine.left(genuine.indexOf("COPY public.fb_xsxx") + 600), 4096);
    EXPECT_FALSE(cut.ok());

    // A backup written by pg_dump as it stands holds the saves' marks: they
    // pass as pg_restore writes them, and only so.
    const QByteArray marks = "DROP INDEX IF EXISTS public.varn_save_mark_saved_at;\n"
                             "ALTER TABLE IF EXISTS ONLY public.varn_save_mark DROP CONSTRAINT IF EXISTS varn_save_mark_pkey;\n"
                             "DROP TABLE IF EXISTS public.varn_save_mark;\n"
                             "CREATE TABLE public.varn_save_mark (\n    token character varying(40) NOT NULL,\n"
                             "    saved_at timestamp without time zone DEFAULT now() NOT NULL\n);\n"
                             "COPY public.varn_save_mark (token, saved_at) FROM stdin;\nab12\t2026-12-16 07:58:18.938815\n\\.\n"
                             "ALTER TABLE ONLY public.varn_save_mark\n    ADD CONSTRAINT varn_save_mark_pkey PRIMARY KEY (token);\n"
                             "CREATE INDEX varn_save_mark_saved_at ON public.varn_save_mark USING btree (saved_at);\n";
    QByteArray withMarks = genuine;
    withMarks.insert(withMarks.lastIndexOf("COMMIT;"), marks);
    EXPECT_TRUE(check(withMarks, 4096).ok()) << s(check(withMarks, 4096).text);
    for (const auto &[from, to] : {std::pair<QByteArray, QByteArray>{"NOT NULL,\n    saved_at", "NOT NULL, x integer,\n    saved_at"},
                                   std::pair<QByteArray, QByteArray>{"USING btree (saved_at)", "USING btree (token)"}}) {
        QByteArray changed = withMarks;
        changed.replace(changed.indexOf(from), from.size(), to);
        EXPECT_FALSE(check(changed, 4096).ok()) << s(QString::fromUtf8(to));
    }
    const QString listing = QStringLiteral("214; 1259 48537 TABLE public varn_save_mark varn\n"
                                           "3342; 0 48537 TABLE DATA public varn_save_mark varn\n"
                                           "3198; 2606 48542 CONSTRAINT public varn_save_mark varn_save_mark_pkey varn\n"
                                           "3199; 1259 48543 INDEX public varn_save_mark_saved_at varn\n");
    QString programs;
    for (const QString &t : programTables())
        programs += QStringLiteral("1; 1259 1 TABLE public %1 varn\n").arg(t);
    EXPECT_TRUE(checkPgContents(programs + listing).ok()) << s(checkPgContents(programs + listing).text);
    EXPECT_FALSE(checkPgContents(programs + listing + QStringLiteral("3200; 1259 48544 INDEX public varn_save_mark_other varn\n")).ok());
}

INSTANTIATE_TEST_SUITE_P(Engines, MaintenanceServer, ::testing::Values(Transaction::Engine::PostgreSQL), rt::test::engineName);

} // namespace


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
              (QStringList{QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--lock-wait-timeout=15000"),
                           QStringLiteral("--exclude-table=public.varn_save_mark"), QStringLiteral("--file=/tmp/a b.bak")}));
    const QStringList restore = pgRestoreCommand(t, QStringLiteral("/tmp/a b.bak")).arguments;
    EXPECT_TRUE(restore.contains(QStringLiteral("--dbname=dbname='va\\'rn\\\\x'"))) << s(restore.join(QLatin1Char(' ')));
    EXPECT_TRUE(restore.contains(QStringLiteral("--single-transaction")));
    EXPECT_TRUE(restore.contains(QStringLiteral("--clean")));
    EXPECT_TRUE(restore.contains(QStringLiteral("--if-exists")));
    EXPECT_TRUE(restore.contains(QStringLiteral("--no-privileges")));
    // The statements looked at first are those the restore sends.
    QStringList script = pgRestoreScriptCommand(t, QStringLiteral("/tmp/a b.bak")).arguments;
    script.removeOne(QStringLiteral("--file=-"));
    QStringList sent = restore;
    sent.removeOne(QStringLiteral("--no-password"));
    sent.removeIf([](const QString &a) { return a.startsWith(QStringLiteral("--dbname=")); });
    EXPECT_EQ(script, sent);
    EXPECT_EQ(restore.last(), QStringLiteral("/tmp/a b.bak"));
}

// A server that does not answer the client program's connection is given
// up as any statement is: after the statement bound, not a fixed time.
TEST(MaintenanceCommands, TheClientProgramsConnectTimeoutFollowsTheStatementBound)
{
    using namespace std::chrono;
    for (const auto &[bound, want] : {std::pair{milliseconds(5000), "5"}, std::pair{milliseconds(2500), "3"},
                                      std::pair{milliseconds(500), "2"}, std::pair{milliseconds(90000), "90"}}) {
        const rt::test::StatementTimeoutForTest timeout{bound};
        for (const ToolCommand &c : {pgDumpCommand({}, QStringLiteral("/tmp/a.bak")), pgRestoreCommand({}, QStringLiteral("/tmp/a.bak"))})
            EXPECT_EQ(c.environment.value(QStringLiteral("PGCONNECT_TIMEOUT")), QString::fromLatin1(want)) << bound.count();
    }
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
        {"pg_dump: error: query failed: ERROR:  canceling statement due to statement timeout\n"
         "pg_dump: detail: Query was: LOCK TABLE public.fb_xsxx IN ACCESS SHARE MODE", kDbInUse},
        {"pg_dump: error: could not write to output file: No space left on device", kDiskFull},
        {"pg_restore: error: could not read from input file: end of file", kNotABackup},
        {"pg_restore: error: something else entirely", 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pgToolErrorCode(QString::fromUtf8(c.text), 1), c.code) << c.text;
        // Said in Chinese, without the client's own frame.
        const QString text = pgToolErrorText(QString::fromUtf8(c.text));
        EXPECT_FALSE(text.isEmpty()) << c.text;
        EXPECT_FALSE(text.contains(QStringLiteral("pg_"))) << s(text);
        EXPECT_FALSE(text.contains(QStringLiteral("error:"))) << s(text);
    }
    EXPECT_EQ(pgToolErrorText(QStringLiteral("pg_dump: error: could not write to output file: No space left on device")),
              QStringLiteral("磁盘已满，文件写不下"));
}

TEST(MaintenanceCommands, TheProgramsTablesComeFromTheSchema)
{
    const QStringList t = programTables();
    EXPECT_EQ(t.size(), 14);
    for (const char *name : {"fb_xsxx", "sys_user", "sys_menu", "pbcattbl", "pub_showplan"})
        EXPECT_TRUE(t.contains(QString::fromLatin1(name))) << name;
    // The columns read from the script are those an engine makes of it.
    ASSERT_TRUE(programSchemaError().isEmpty()) << s(programSchemaError());
    const QString name = QStringLiteral("schema_reference");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QString error;
        ASSERT_TRUE(runSqlScript(db, schemaScript(), error)) << s(error);
        for (const SchemaTable &table : programSchema()) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table.name)));
            QList<SchemaColumn> engine;
            QStringList key;
            while (q.next()) {
                engine << SchemaColumn{q.value(1).toString(), q.value(2).toString(), q.value(3).toInt() == 1 || q.value(5).toInt() > 0};
                if (q.value(5).toInt() > 0)
                    key << q.value(1).toString();
            }
            EXPECT_EQ(columnDifferences(table.columns, engine), QStringList()) << s(table.name);
            EXPECT_EQ(table.primaryKey, key) << s(table.name);
        }
        const auto code = std::find_if(programSchema().begin(), programSchema().end(), [](const SchemaTable &t) { return t.name == u"pub_code"; });
        ASSERT_NE(code, programSchema().end());
        EXPECT_EQ(code->unique, QList<QStringList>{(QStringList{QStringLiteral("codetype"), QStringLiteral("codename")})});
        EXPECT_EQ(pgTypeName(QStringLiteral("VARCHAR(30)")), QStringLiteral("character varying(30)"));
        EXPECT_EQ(pgTypeName(QStringLiteral("NUMERIC(12,2)")), QStringLiteral("numeric(12,2)"));
    }
    QSqlDatabase::removeDatabase(name);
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
    const rt::test::ProgramRun p = rt::test::runProgram(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file}, {}, 60000);
    ASSERT_TRUE(p.started && p.error.isEmpty()) << s(p.error);
    ASSERT_EQ(p.exitCode, 0) << p.errorOutput.toStdString();
    const QString toc = QString::fromUtf8(p.output);
    for (const QString &t : programTables())
        EXPECT_TRUE(toc.contains(QStringLiteral(" TABLE public ") + t + QLatin1Char(' '))) << s(t);
    EXPECT_TRUE(tr.isConnected());
    tr.disconnect();
}

// Backup and restore wait for another workstation's lock no longer than the
// program waits for any statement: one setting for both.
TEST(MaintenanceBounds, TheLockWaitFollowsTheStatementBound)
{
    setStatementTimeout(std::chrono::milliseconds(7000));
    EXPECT_EQ(maintenanceLockBound(), 7000);
    setStatementTimeout(std::chrono::milliseconds(0));
    EXPECT_EQ(maintenanceLockBound(), int(statementTimeout().count()));
}
