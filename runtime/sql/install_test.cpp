// The script runner and the schema of a new installation.
#include "runtime/sql/install.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/testing/full_disk.h"
#include "runtime/sys/files.h"
#include "runtime/testing/sys_hooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <QSqlIndex>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace rt::sql;

namespace {
std::string s(const QString &q) { return q.toStdString(); }
}

TEST(SqlScript, SplitsAtTheSemicolonsThatEndStatements)
{
    struct Case {
        const char *what;
        QString script;
        QStringList statements;
    };
    const Case cases[] = {
        {"two statements", "CREATE TABLE a (x INTEGER);\nINSERT INTO a VALUES (1);",
         {"CREATE TABLE a (x INTEGER)", "INSERT INTO a VALUES (1)"}},
        {"a semicolon inside a text", "INSERT INTO a VALUES ('x;y');", {"INSERT INTO a VALUES ('x;y')"}},
        {"doubled quotes", "INSERT INTO a VALUES ('it''s; fine');SELECT 1", {"INSERT INTO a VALUES ('it''s; fine')", "SELECT 1"}},
        {"a quoted identifier", "SELECT \"a;b\" FROM t;", {"SELECT \"a;b\" FROM t"}},
        {"line comments", "-- a comment; not a statement\nSELECT 1; -- after\n", {"SELECT 1"}},
        {"a comment marker inside a text", "SELECT '--x;' ;", {"SELECT '--x;'"}},
        {"block comments", "/* x; y */ SELECT 2;/**/", {"SELECT 2"}},
        {"empty statements", ";;  ;\n", {}},
        {"no final semicolon", "SELECT 3", {"SELECT 3"}},
        {"an unterminated text", "SELECT 'abc;", {"SELECT 'abc;"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(splitSqlScript(c.script), c.statements);
    }
}

class Schema : public rt::test::EngineTest {};
VRT_ON_BOTH_ENGINES(Schema);

// Every table the system names, with its key.
TEST_P(Schema, EveryTableWithItsKey)
{
    struct Table {
        const char *name;
        QStringList key;
        int columns;
    };
    const Table tables[] = {
        {"fb_xsxx", {"bh"}, 34},        {"fb_bjs", {}, 1},          {"fb_bzrcq", {"fzbh"}, 2},
        {"fb_tiao", {"bh"}, 3},         {"sys_code", {"bh"}, 4},    {"fb_kskm", {"bh"}, 3},
        {"sys_sort", {"xh"}, 4},        {"sys_user", {"username"}, 8}, {"sys_menu", {"bh"}, 12},
        {"sys_school", {"xxmc"}, 8},    {"pub_showplan", {"bh"}, 6}, {"pub_code", {"bh"}, 5},
        {"pbcattbl", {"pbt_tnam"}, 3},  {"pbcatvld", {"pbv_name"}, 2},
    };
    QSqlDatabase d = tr().database();
    for (const Table &t : tables) {
        SCOPED_TRACE(t.name);
        const QSqlRecord rec = d.record(QString::fromUtf8(t.name));
        EXPECT_EQ(rec.count(), t.columns);
        const QSqlIndex pk = d.primaryIndex(QString::fromUtf8(t.name));
        QStringList key;
        for (int i = 0; i < pk.count(); ++i)
            key << pk.fieldName(i);
        EXPECT_EQ(key, t.key);
    }
}

TEST_P(Schema, TypesAndSeed)
{
    struct Col {
        const char *select;
        const char *type;
    };
    const Col cols[] = {
        {"SELECT cj3 FROM fb_xsxx", "decimal(2)"},      {"SELECT lxdz FROM fb_xsxx", "char(100)"},
        {"SELECT num5 FROM fb_xsxx", "long"},           {"SELECT userright FROM sys_user", "char(32766)"},
        {"SELECT e_mail FROM sys_school", "char(255)"}, {"SELECT parm FROM sys_menu", "char(200)"},
        {"SELECT codetype FROM pub_code", "char(60)"},  {"SELECT planname FROM pub_showplan", "char(100)"},
    };
    for (const Col &c : cols) {
        SCOPED_TRACE(c.select);
        QList<rt::Transaction::ColumnInfo> info;
        QString error;
        ASSERT_TRUE(tr().describeSelect(QString::fromUtf8(c.select), info, error)) << s(error);
        ASSERT_EQ(info.size(), 1);
        EXPECT_EQ(s(info[0].type), c.type);
    }
    // The catalog offers only the year's working data for clearing.
    QSqlQuery q(tr().database());
    ASSERT_TRUE(q.exec("SELECT pbt_tnam, pbd_fitl FROM pbcattbl ORDER BY pbt_tnam"));
    QStringList catalog;
    while (q.next())
        catalog << q.value(0).toString() + u'=' + q.value(1).toString();
    EXPECT_EQ(catalog, (QStringList{"fb_bzrcq=Y", "fb_xsxx=Y"}));
}

// The first start makes the embedded database in its folder. Where that
// cannot be done (the folder is missing or read-only, the disk is full) the
// start fails with a Chinese message naming the folder and the cause, never
// the statement that met it, and leaves nothing in the folder for the next
// start.
TEST(FirstStart, AFolderThatCannotHoldTheDatabaseIsNamedWithItsCauseAndKeepsNothing)
{
    rt::test::resetSqlHooks();
    rt::test::FullDisk disk;
    if (!disk.available())
        GTEST_SKIP() << s(disk.skipReason());
    ASSERT_TRUE(disk.put(QStringLiteral("notes.txt"), QByteArray("kept")));
    struct Case {
        const char *what;
        QString database;
        const char *cause;
        void (*prepare)(const rt::test::FullDisk &);
    };
    const Case cases[] = {
        {"a missing folder", disk.path(QStringLiteral("gone/new.db")), "不存在", [](const rt::test::FullDisk &) {}},
        {"a full disk", disk.path(QStringLiteral("new.db")), "磁盘已满", [](const rt::test::FullDisk &d) { d.fill(); }},
        {"a read-only folder", disk.path(QStringLiteral("new.db")), "只读", [](const rt::test::FullDisk &d) {
             ASSERT_TRUE(d.makeReadOnly());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare(disk);
        rt::Transaction tr;
        tr.DBMS = QStringLiteral("SQLite");
        tr.Database = c.database;
        EXPECT_EQ(tr.connect(), -1);
        const QString text = tr.SQLErrText;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.cause))) << s(text);
        EXPECT_TRUE(text.contains(QFileInfo(c.database).absolutePath())) << s(text);
        const qsizetype open = text.indexOf(QStringLiteral("（"));
        const QString own = open < 0 ? text : text.left(open);
        for (const char *english : {"unable", "database", "full", "CREATE", "error"})
            EXPECT_FALSE(own.contains(QLatin1String(english), Qt::CaseInsensitive)) << s(text);
        EXPECT_FALSE(text.contains(QStringLiteral("CREATE TABLE"))) << s(text);
        const QStringList left = QDir(QFileInfo(disk.path(QStringLiteral("x"))).absolutePath())
                                     .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(left.filter(QStringLiteral("new.db")), QStringList()) << s(left.join(QLatin1Char(' ')));
        EXPECT_TRUE(left.contains(QStringLiteral("notes.txt")));
        tr.disconnect();
    }
}

// A first start whose data folder cannot be made (the home, or the data
// home XDG_DATA_HOME names, on a read-only disk; a file where one of its
// folders should be) names the data folder, why it cannot be made and
// where, and what to do, another data home among it; nothing is made.
TEST(FirstStart, ADataFolderThatCannotBeMadeIsNamedWithItsCauseAndWhatToDo)
{
    rt::test::resetSqlHooks();
    rt::test::setDataDir(QString());
    rt::test::FullDisk disk;
    if (!disk.available())
        GTEST_SKIP() << s(disk.skipReason());
    ASSERT_TRUE(disk.put(QStringLiteral("notes.txt"), QByteArray("kept")));
    ASSERT_TRUE(disk.makeReadOnly());
    const QString mount = QFileInfo(disk.path(QStringLiteral("x"))).absolutePath();
    const QByteArray home = qgetenv("HOME"), dataHome = qgetenv("XDG_DATA_HOME");
    struct Case {
        const char *what;
        QString home;
        QString dataHome;   // empty: not set
        QString folder;     // the data folder
        const char *cause;
        QString where;      // named as where it cannot be made
    };
    const Case cases[] = {
        {"a read-only home", mount, {}, mount + QStringLiteral("/.local/share/varn"), "在只读的磁盘上", mount},
        {"a read-only data home", QString::fromLocal8Bit(home), mount + QStringLiteral("/data"), mount + QStringLiteral("/data/varn"),
         "在只读的磁盘上", mount},
        {"a file in the way", QString::fromLocal8Bit(home), mount + QStringLiteral("/notes.txt/data"),
         mount + QStringLiteral("/notes.txt/data/varn"), "是一个文件，不是文件夹", mount + QStringLiteral("/notes.txt")},
        // (a user whose home was never made, as nobody's /nonexistent: the
        // home is named missing, not the folder above it to be opened up)
        {"a home that does not exist", mount + QStringLiteral("/nohome"), {}, mount + QStringLiteral("/nohome/.local/share/varn"),
         "主文件夹", mount + QStringLiteral("/nohome")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qputenv("HOME", c.home.toLocal8Bit());
        if (c.dataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", c.dataHome.toLocal8Bit());
        rt::Transaction tr;
        tr.DBMS = QStringLiteral("SQLite");
        tr.Database = QStringLiteral("varn-first-start.db");   // (in the data folder: no such file beside the program)
        EXPECT_EQ(tr.connect(), -1);
        const QString text = tr.SQLErrText;
        EXPECT_TRUE(text.startsWith(QStringLiteral("不能建立数据文件夹 %1：").arg(c.folder))) << s(text);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.cause))) << s(text);
        EXPECT_TRUE(text.contains(c.where + QLatin1Char(' '))) << s(text);
        EXPECT_TRUE(text.contains(QStringLiteral("XDG_DATA_HOME 设为一个可以写入的文件夹，再启动程序"))) << s(text);
        // the system's words only in brackets after it
        const qsizetype open = text.indexOf(QStringLiteral("（"));
        EXPECT_GT(open, 0) << s(text);
        EXPECT_TRUE(text.endsWith(QStringLiteral("）"))) << s(text);
        for (const char *english : {"read-only", "not a directory", "file system"})
            EXPECT_FALSE(text.left(open).contains(QLatin1String(english), Qt::CaseInsensitive)) << s(text);
        EXPECT_FALSE(QFileInfo::exists(c.folder));
        EXPECT_FALSE(tr.isConnected());
    }
    qputenv("HOME", home);
    if (dataHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome);
}

// One of two programs started at one moment on a fresh data folder (a
// newcomer double-clicking the menu entry twice): waits for the word to
// start, then starts.
TEST(FirstStartChild, Start)
{
    const QString go = qEnvironmentVariable("VARN_TEST_FIRST_START_GO");
    if (go.isEmpty())
        GTEST_SKIP() << "only run by the test below, as a program of its own";
    // The test program's start gives every run a private home of its own:
    // both starts are pointed back at the one data folder they share.
    qputenv("HOME", qgetenv("VARN_TEST_FIRST_START_HOME"));
    qputenv("XDG_DATA_HOME", qgetenv("VARN_TEST_FIRST_START_DATA"));
    ASSERT_EQ(rt::dataDir(), qEnvironmentVariable("VARN_TEST_FIRST_START_DATA") + QStringLiteral("/varn"));
    while (!QFile::exists(go))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A slow disk: the schema is written a moment after the database was
    // found empty (as on a busy machine), so that the two starts meet there.
    rt::test::beforeSql(QStringLiteral("CREATE TABLE"), 1, [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    rt::Transaction tr;
    tr.DBMS = QStringLiteral("SQLite");
    tr.Database = QStringLiteral("varn.db");
    ASSERT_EQ(tr.connect(), 0) << s(tr.SQLErrText);
    QSqlQuery q(tr.database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT (SELECT count(*) FROM fb_kskm) || ' ' || (SELECT count(*) FROM sys_menu)")) && q.next()) << s(q.lastError().text());
    std::printf("users %s\n", q.value(0).toString().toUtf8().constData());
    std::fflush(stdout);
}

// Two first starts at one moment on a fresh data folder: making the
// database is one step under a lock, the second program waits for the first
// and opens what it made; both start, and the database holds the seed once.
TEST(FirstStart, TwoStartsAtOneMomentOnAFreshDataFolderBothOpenOneDatabase)
{
    QString once;
    for (int attempt = 1; attempt <= 20; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        QTemporaryDir home;
        const QString go = home.filePath(QStringLiteral("go"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VARN_TEST_FIRST_START_HOME"), home.path());
        env.insert(QStringLiteral("VARN_TEST_FIRST_START_DATA"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("VARN_TEST_FIRST_START_GO"), go);
        QProcess a, b;
        for (QProcess *p : {&a, &b}) {
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FirstStartChild.Start")});
            ASSERT_TRUE(p->waitForStarted(60000));
        }
        // Both are up and waiting before the word is given.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QFile(go).open(QIODevice::WriteOnly);
        QStringList users;
        for (QProcess *p : {&a, &b}) {
            ASSERT_TRUE(p->waitForFinished(300000));
            const QString out = QString::fromUtf8(p->readAll());
            EXPECT_EQ(p->exitCode(), 0) << s(out);
            const qsizetype at = out.indexOf(QStringLiteral("users "));
            users << (at < 0 ? QString() : out.mid(at, out.indexOf(u'\n', at) - at));
        }
        EXPECT_EQ(users[0], users[1]);
        // Both met in the one folder, which holds the one database.
        EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("data/varn/varn.db"))).isFile());
        if (once.isEmpty())
            once = users[0];
        EXPECT_EQ(users[0], once) << "the seed made once, as by a single start";
        EXPECT_FALSE(once.isEmpty());
    }
}
