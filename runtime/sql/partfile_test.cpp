// Files made beside a backup's target or the embedded database on the way:
// a program killed part-way leaves its file behind, and the program started
// again (or its next backup into the same file) removes it; a file another
// run still works on stays, and so does every other file.
#include "runtime/sql/partfile.h"

#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/toolprocess.h"
#include "runtime/sys/ownfile.h"
#include "runtime/testing/sql_hooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <sys/xattr.h>

using rt::Transaction;
using namespace rt::sql;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

QStringList parts(const QString &dir) { return QDir(dir).entryList({QStringLiteral("*.part")}, QDir::Files); }

bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file as a run of the program killed part-way leaves it: with the
// program's mark, held by nobody.
bool writeOwnLeftover(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush() && rt::markOwnFile(f.handle(), name);
}

TEST(PartFile, OnlyUnheldFilesOfTheTargetAreRemoved)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("varn.db"));
    ASSERT_TRUE(writeFile(target, "the database"));
    PartFile held(target);
    QString error;
    ASSERT_TRUE(held.create(error)) << s(error);
    ASSERT_TRUE(QFileInfo(held.fileName()).fileName().startsWith(QStringLiteral("varn.db.")));
    ASSERT_TRUE(writeOwnLeftover(dir.filePath(QStringLiteral("varn.db.Ab12Cd.part")), "x"));
    for (const char *name : {"varn.db.abc.part", "varn.db.Ab12Cd.part.keep", "other.db.Ab12Cd.part", "varn.db-inuse"})
        ASSERT_TRUE(writeFile(dir.filePath(QString::fromLatin1(name)), "x"));
    // A name of the kind the program gives that another program chose, and
    // a leftover of the program's copied under another name of that kind:
    // neither is the program's own.
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("varn.db.Notes1.part")), "x"));
    ASSERT_TRUE(writeOwnLeftover(dir.filePath(QStringLiteral("varn.db.Zz99Yy.part")), "x"));
    ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("varn.db.Zz99Yy.part")), dir.filePath(QStringLiteral("varn.db.Copy01.part"))));
    ASSERT_EQ(::setxattr(QFile::encodeName(dir.filePath(QStringLiteral("varn.db.Copy01.part"))).constData(), "user.varn.own",
                         "varn.db.Zz99Yy.part", 19, 0),
              0);

    PartFile::removeLeftovers(target);
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    QStringList want{QFileInfo(held.fileName()).fileName(), QStringLiteral("other.db.Ab12Cd.part"), QStringLiteral("varn.db"),
                     QStringLiteral("varn.db-inuse"), QStringLiteral("varn.db.Ab12Cd.part.keep"), QStringLiteral("varn.db.abc.part"),
                     QStringLiteral("varn.db.Notes1.part"), QStringLiteral("varn.db.Copy01.part")};
    want.sort();
    EXPECT_EQ(left, want);
}

// A database engine writing into a part file (VACUUM INTO) makes its
// journal beside it; a run killed there leaves both. They go together; a
// journal whose part file is already gone cannot be proved the program's
// and stays, and the journal of a part file another run still works on
// stays with it.
TEST(PartFile, APartFilesJournalAndWalGoWithIt)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("varn.bak"));
    PartFile held(target);
    QString error;
    ASSERT_TRUE(held.create(error)) << s(error);
    const QString heldName = QFileInfo(held.fileName()).fileName();
    const QStringList made{QStringLiteral("varn.bak.Ab12Cd.part"),         QStringLiteral("varn.bak.Ab12Cd.part-journal"),
                           QStringLiteral("varn.bak.Ab12Cd.part-wal"),     QStringLiteral("varn.bak.Ab12Cd.part-shm"),
                           QStringLiteral("varn.bak.Zz99Yy.part-journal"), heldName + QStringLiteral("-journal"),
                           QStringLiteral("other.bak.Ab12Cd.part-journal"), QStringLiteral("varn.bak-journal")};
    for (const QString &name : made)
        ASSERT_TRUE(name == QLatin1String("varn.bak.Ab12Cd.part") ? writeOwnLeftover(dir.filePath(name), "x") : writeFile(dir.filePath(name), "x"));
    PartFile::removeLeftovers(target);
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    QStringList want{heldName, heldName + QStringLiteral("-journal"), QStringLiteral("other.bak.Ab12Cd.part-journal"),
                     QStringLiteral("varn.bak-journal"), QStringLiteral("varn.bak.Zz99Yy.part-journal")};
    left.sort();
    want.sort();
    EXPECT_EQ(left, want);

    // A run that ends without renaming its file takes the journal along.
    {
        PartFile ending(target);
        ASSERT_TRUE(ending.create(error)) << s(error);
        ASSERT_TRUE(writeFile(ending.fileName() + QStringLiteral("-journal"), "x"));
    }
    left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, want);
}

// A name with the characters a wildcard reads as patterns: its own
// leftovers go, a file the pattern would have matched stays.
TEST(PartFile, NamesWithWildcardCharactersAreMatchedLiterally)
{
    QTemporaryDir dir;
    for (const char *name : {"备份[1].bak", "备份[周一].bak", "a*b?.bak"}) {
        SCOPED_TRACE(name);
        const QString target = dir.filePath(QString::fromUtf8(name));
        const QString leftover = target + QStringLiteral(".Ab12Cd.part");
        ASSERT_TRUE(writeOwnLeftover(leftover, "x"));
        // "备份1.bak" is what the wildcard "备份[1].bak" stands for.
        const QString other = dir.filePath(QStringLiteral("备份1.bak.Ab12Cd.part"));
        ASSERT_TRUE(writeOwnLeftover(other, "x"));
        PartFile::removeLeftovers(target);
        EXPECT_FALSE(QFile::exists(leftover));
        EXPECT_TRUE(QFile::exists(other));
    }
}

// ---- a program killed part-way ------------------------------------------------

// The program that is killed: this test program run again with the run to
// do in its environment. It kills itself once its part file is there
// (a backup), or is killed by the test while it waits for the database (a
// restore).
const char *const kChildRun = "VARN_TEST_KILLED_RUN";

TEST(PartFileKilledRunChild, Run)
{
    const QString run = qEnvironmentVariable(kChildRun);
    if (run.isEmpty())
        GTEST_SKIP() << "only run by the tests below, as a program of its own";
    Transaction tr;
    tr.DBMS = qEnvironmentVariable("VARN_TEST_KILLED_DBMS");
    tr.Database = qEnvironmentVariable("VARN_TEST_KILLED_DATABASE");
    tr.ServerName = qEnvironmentVariable("VARN_TEST_KILLED_SERVER");
    tr.LogID = qEnvironmentVariable("VARN_TEST_KILLED_LOGID");
    ASSERT_EQ(tr.connect(), 0) << s(tr.SQLErrText);
    const QString file = qEnvironmentVariable("VARN_TEST_KILLED_FILE");
    if (run == QLatin1String("backup")) {
        rt::test::beforeSql(QStringLiteral("VACUUM INTO"), 1, [] { ::raise(SIGKILL); });
        rt::test::setBeforeMaintenanceTool([](const QString &, const QStringList &) { ::raise(SIGKILL); });
        backupDatabase(tr, file);
    } else {
        rt::test::setMaintenanceBounds(0, 60000);
        restoreDatabase(tr, file);
    }
    FAIL() << "not killed";
}

class PartFileKilledRun : public rt::test::EngineTest {
protected:
    // Starts this program again to do run on the test's database (by fork
    // and exec, which a thread checker sees, as the program starts its
    // client programs).
    void start(rt::sql::ToolProcess &child, const char *run, const QString &file)
    {
        Transaction settings;
        db->configure(settings);
        const QStringList env{QString::fromLatin1(kChildRun) + QLatin1Char('=') + QString::fromLatin1(run),
                              QStringLiteral("VARN_TEST_KILLED_DBMS=") + settings.DBMS,
                              QStringLiteral("VARN_TEST_KILLED_DATABASE=") + settings.Database,
                              QStringLiteral("VARN_TEST_KILLED_SERVER=") + settings.ServerName,
                              QStringLiteral("VARN_TEST_KILLED_LOGID=") + settings.LogID,
                              QStringLiteral("VARN_TEST_KILLED_FILE=") + file};
        ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PartFileKilledRunChild.Run")}, env))
            << s(child.error());
    }
    // Waits for the child to end, at most waitMs; its output so far.
    static bool finish(rt::sql::ToolProcess &child, int waitMs, QByteArray &output)
    {
        QElapsedTimer t;
        t.start();
        while (!child.finished() && t.elapsed() < waitMs) {
            child.wait(100);
            output += child.takeOutput();
        }
        output += child.takeOutput();
        return child.finished();
    }
};

// A backup killed once its part file is there leaves it beside the target;
// the next backup into that file removes it and goes through.
TEST_P(PartFileKilledRun, ABackupKilledPartWayLeavesNothingAfterTheNextBackup)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("varn.bak"));
    rt::sql::ToolProcess child;
    start(child, "backup", file);
    QByteArray output;
    ASSERT_TRUE(finish(child, 60000, output));
    ASSERT_EQ(child.exitCode(), -1) << output.toStdString();   // killed
    ASSERT_EQ(parts(dir.path()).size(), 1) << "the killed backup's own file";

    const MaintenanceResult r = backupDatabase(tr(), file);
    ASSERT_TRUE(r.ok()) << s(r.text);
    EXPECT_EQ(parts(dir.path()), QStringList());
    EXPECT_TRUE(QFile::exists(file));
}

// A restore killed while it waits for the database (another program is in
// the middle of a change) leaves its copy beside the database file; the
// program started again removes it.
TEST_P(PartFileKilledRun, ARestoreKilledPartWayLeavesNothingOnceTheProgramStartsAgain)
{
    if (isPg())
        GTEST_SKIP() << "a restore on PostgreSQL makes no file beside the database";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("varn.bak"));
    ASSERT_TRUE(backupDatabase(tr(), file).ok()) << s(tr().SQLErrText);
    const QString folder = QFileInfo(db->name()).absolutePath();
    tr().disconnect();
    // A program that does not register, in the middle of a change.
    QProcess writer;
    writer.start(QStringLiteral("sqlite3"), {db->name()});
    ASSERT_TRUE(writer.waitForStarted());
    writer.write("BEGIN IMMEDIATE; UPDATE fb_xsxx SET name = name; SELECT 'held';\n");
    ASSERT_TRUE(writer.waitForReadyRead(10000));

    rt::sql::ToolProcess child;
    start(child, "restore", file);
    QByteArray output;
    QElapsedTimer t;
    t.start();
    while (parts(folder).isEmpty() && !child.finished() && t.elapsed() < 30000) {
        child.wait(20);
        output += child.takeOutput();
    }
    ASSERT_EQ(parts(folder).size(), 1) << output.toStdString();
    QThread::msleep(300);   // the copy is made and checked; the restore waits for the database
    ASSERT_FALSE(child.finished());
    child.kill();
    writer.write("ROLLBACK;\n.quit\n");
    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished(10000));
    ASSERT_EQ(parts(folder).size(), 1) << "the killed restore's copy";

    ASSERT_EQ(tr().connect(), 0) << s(tr().SQLErrText);
    EXPECT_EQ(parts(folder), QStringList());
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, PartFileKilledRun, ::testing::Values(Transaction::Engine::SQLite, Transaction::Engine::PostgreSQL),
                         rt::test::engineName);
