// A school's server made with scripts/setup-server, as its IT person makes
// it: a fresh PostgreSQL cluster, the program's account and database from the
// script, then a workstation in network mode (varn.ini DBMS=网络) that runs
// the first-run set-up on it, logs in and opens the main frame. A second run
// of the script refuses to touch the database that now holds the school.
#include "runtime/sql/connect.h"
#include "runtime/sql/dbmaintenance.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/messagebox.h"
#include "session/test_support.h"
#include "shell/varn.h"
#include "shell/w_init.h"
#include "shell/w_main.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using sessiontest::Installation;

namespace {

const QString kSchool = QStringLiteral("第二中学");
const QString kAdmin = QStringLiteral("admin");
const QString kPassword = QStringLiteral("口令Pw2");
const QString kAccountPassword = QStringLiteral("school's pass 1");

QString sourceDir() { return qEnvironmentVariable("VARN_SOURCE_DIR"); }

struct ScriptRun {
    int code = -1;
    QString out, err;
};

ScriptRun runScript(const QString &script, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(sourceDir() + QLatin1Char('/') + script, args);
    ScriptRun r;
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The NAME=value pairs of the "export" lines a script prints.
QMap<QString, QString> exportsOf(const QString &text)
{
    QMap<QString, QString> vars;
    static const QRegularExpression pair(QStringLiteral("([A-Z_]+)=('([^']*)'|(\\S*))"));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("export ")))
            continue;
        auto it = pair.globalMatch(line);
        while (it.hasNext()) {
            const auto m = it.next();
            vars.insert(m.captured(1), m.captured(3).isNull() ? m.captured(4) : m.captured(3));
        }
    }
    return vars;
}

class SchoolServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The cluster runs as the user postgres when the test runs as root:
        // its folder must be reachable for it.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        env = QProcessEnvironment::systemEnvironment();
        for (const char *var : {"PGHOST", "PGPORT", "PGUSER", "PGPASSWORD", "VARN_DB_USER", "VARN_DB_PASSWORD"})
            env.remove(QString::fromLatin1(var));
        servers = dir.filePath(QStringLiteral("servers"));
        const ScriptRun started = runScript(QStringLiteral("scripts/test-servers"), {QStringLiteral("start"), servers, QStringLiteral("pg-bare")}, env);
        ASSERT_EQ(started.code, 0) << started.err.toStdString();
        const auto vars = exportsOf(started.out);
        if (vars.contains(QStringLiteral("VARN_TEST_PG_UNAVAILABLE")))
            GTEST_SKIP() << "no PostgreSQL cluster of its own: " << vars.value(QStringLiteral("VARN_TEST_PG_UNAVAILABLE")).toStdString();
        host = vars.value(QStringLiteral("VARN_TEST_PGHOST"));
        port = vars.value(QStringLiteral("VARN_TEST_PGPORT"));
        ASSERT_FALSE(host.isEmpty());
        ASSERT_FALSE(port.isEmpty());
    }
    void TearDown() override
    {
        if (!servers.isEmpty())
            runScript(QStringLiteral("scripts/test-servers"), {QStringLiteral("stop"), servers}, env);
    }

    // scripts/setup-server as the cluster's administrator, the account's
    // password in its environment.
    ScriptRun setUpServer() const
    {
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("VARN_DB_PASSWORD"), kAccountPassword);
        return runScript(QStringLiteral("scripts/setup-server"),
                         {QStringLiteral("-h"), host, QStringLiteral("-p"), port, QStringLiteral("-U"), QStringLiteral("postgres")}, e);
    }

    // What psql answers the administrator in database varn (or `database`).
    QString adminQuery(const QString &sql, const QString &database = QStringLiteral("varn")) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-tA"), QStringLiteral("-h"), host, QStringLiteral("-p"), port,
                                          QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), database,
                                          QStringLiteral("-c"), sql});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return QStringLiteral("<psql failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
    QString servers, host, port;
};

TEST_F(SchoolServer, AWorkstationInNetworkModeSetsUpAndLogsInToTheDatabaseTheScriptMade)
{
    const ScriptRun made = setUpServer();
    ASSERT_EQ(made.code, 0) << made.out.toStdString() << made.err.toStdString();
    EXPECT_TRUE(made.out.contains(QLatin1String("database varn with 14 tables, owned by varn"))) << made.out.toStdString();
    // The password reached the server as a hash only.
    EXPECT_TRUE(adminQuery(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = 'varn'")).startsWith(QLatin1String("SCRAM-SHA-256$")));
    EXPECT_EQ(adminQuery(QStringLiteral("SELECT DISTINCT tableowner FROM pg_tables WHERE schemaname = 'public'")), QStringLiteral("varn"));

    // A workstation: varn.ini names the server; the account's password
    // comes from VARN_DB_PASSWORD, the port from the client library's PGPORT.
    Installation inst;
    inst.writeIni(QStringLiteral("[option]\r\nDBMS=网络\r\nServerName=%1\r\n").arg(host));
    qputenv("PGPORT", port.toLatin1());
    qputenv("VARN_DB_PASSWORD", kAccountPassword.toUtf8());
    qunsetenv("VARN_DB_USER");

    rt::test::answerMessageBox(1);
    rt::test::onOpen(QStringLiteral("w_init"), [](rt::Window *w) {
        auto *win = qobject_cast<w_init *>(w);
        ASSERT_NE(win, nullptr);
        const int x = int(win->dw_1->describe(QStringLiteral("xxmc.x")).toInt());
        const int y = int(win->dw_1->describe(QStringLiteral("xxmc.y")).toInt());
        rt::test::clickAt(win->dw_1->control(), QPoint(x + 40, y + 30));
        rt::test::type(win->dw_1->control(), kSchool);
        rt::test::type(win->sle_2, kAdmin);
        rt::test::type(win->sle_3, kPassword);
        rt::test::type(win->sle_4, kPassword);
        rt::test::click(win->cb_yes);
        EXPECT_TRUE(win->isClosed());
    });
    rt::test::onOpen(QStringLiteral("w_login"), [](rt::Window *w) {
        auto *names = w->control<rt::DropDownListBox>(QStringLiteral("ddlb_username"));
        ASSERT_NE(names, nullptr);
        const int index = names->items().indexOf(kAdmin) + 1;
        ASSERT_GT(index, 0) << "the administrator is not listed";
        rt::test::choose(names, index);
        rt::test::type(w->control<rt::SingleLineEdit>(QStringLiteral("sle_password")), kPassword);
        rt::test::click(w->control<rt::CommandButton>(QStringLiteral("cb_login")));
        EXPECT_TRUE(w->isClosed());
    });
    {
        varn app;
        app.triggerEvent(QStringLiteral("create"));
        app.triggerEvent(QStringLiteral("open"), rt::Args{QString()});
        EXPECT_EQ(sessiontest::openedClasses(), (QStringList{QStringLiteral("w_init"), QStringLiteral("w_login"), QStringLiteral("w_main")}));
        EXPECT_EQ(sqlca.engine(), rt::Transaction::Engine::PostgreSQL);
        EXPECT_EQ(gs_xxmc, kSchool);
        EXPECT_EQ(gs_username, kAdmin);
        EXPECT_EQ(gl_bjs, 4);
        for (rt::Window *w : rt::openWindows())
            if (qobject_cast<w_main *>(w))
                rt::closeWindow(w);
        app.runClose();
    }
    qunsetenv("VARN_DB_PASSWORD");
    EXPECT_FALSE(QFile::exists(inst.dbPath()));   // no local database on the way
    EXPECT_EQ(adminQuery(QStringLiteral("SELECT xxmc FROM sys_school")), kSchool);
    EXPECT_EQ(adminQuery(QStringLiteral("SELECT username || '|' || userstatus FROM sys_user")), QStringLiteral("admin|超级用户"));

    // The README's backup on the server, run as written (the server's name
    // put in, its port from PGPORT, the password from ~/.pgpass), makes an
    // archive that 数据恢复 takes back.
    {
        QFile readme(sourceDir() + QStringLiteral("/README.md"));
        ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
        QString command;
        for (const QString &line : QString::fromUtf8(readme.readAll()).split(u'\n'))
            if (line.startsWith(QLatin1String("pg_dump ")))
                command = line;
        ASSERT_FALSE(command.isEmpty()) << "the README gives no pg_dump command";
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QFile pgpass(home.filePath(QStringLiteral(".pgpass")));
        ASSERT_TRUE(pgpass.open(QIODevice::WriteOnly));
        pgpass.write(QStringLiteral("%1:%2:varn:varn:%3\n").arg(host, port, kAccountPassword).toUtf8());
        pgpass.close();
        ASSERT_TRUE(pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("HOME"), home.path());
        e.insert(QStringLiteral("PGPORT"), port);
        QProcess dump;
        dump.setProcessEnvironment(e);
        dump.setWorkingDirectory(home.path());
        dump.setStandardInputFile(QProcess::nullDevice());
        dump.start(QStringLiteral("bash"), {QStringLiteral("-c"), QString(command).replace(QLatin1String("school-db"), host)});
        ASSERT_TRUE(dump.waitForFinished(120000));
        ASSERT_EQ(dump.exitCode(), 0) << command.toStdString() << "\n" << dump.readAllStandardError().toStdString();
        const QStringList written = QDir(home.path()).entryList({QStringLiteral("*.BAK")}, QDir::Files);
        ASSERT_EQ(written.size(), 1) << "the README's command wrote no .BAK file in the current folder";

        qputenv("VARN_DB_PASSWORD", kAccountPassword.toUtf8());
        const rt::sql::ConnectSettings c = rt::sql::composeSettings(QStringLiteral("网络"), "none", "none", host, "varn", "");
        rt::Transaction tr;
        tr.DBMS = c.DBMS;
        tr.DBParm = c.DBParm;
        ASSERT_EQ(tr.connect(), 0) << tr.SQLErrText.toStdString();
        const rt::sql::MaintenanceResult restored = rt::sql::restoreDatabase(tr, home.filePath(written.front()));
        EXPECT_TRUE(restored.ok()) << restored.text.toStdString();
        tr.disconnect();
        qunsetenv("VARN_DB_PASSWORD");
        EXPECT_EQ(adminQuery(QStringLiteral("SELECT xxmc FROM sys_school")), kSchool);
    }

    // The school's database is never made over.
    const ScriptRun again = setUpServer();
    EXPECT_NE(again.code, 0);
    EXPECT_TRUE(again.err.contains(QLatin1String("already holds data"))) << again.err.toStdString();
    EXPECT_EQ(adminQuery(QStringLiteral("SELECT xxmc FROM sys_school")), kSchool);
}

// An empty database varn an administrator made before, with the table of
// the saves' marks made by the administrator too and nothing granted on
// it: the script leaves the program's account able to make and write its
// marks.
TEST_F(SchoolServer, TheAccountCanWriteTheMarksOfItsSavesAfterTheScript)
{
    ASSERT_EQ(adminQuery(QStringLiteral("CREATE DATABASE varn"), QStringLiteral("postgres")), QStringLiteral("CREATE DATABASE"));
    ASSERT_EQ(adminQuery(QStringLiteral("CREATE TABLE public.varn_save_mark (token varchar(40) PRIMARY KEY, "
                                        "saved_at timestamp NOT NULL DEFAULT now())")),
              QStringLiteral("CREATE TABLE"));
    const ScriptRun made = setUpServer();
    ASSERT_EQ(made.code, 0) << made.out.toStdString() << made.err.toStdString();
    EXPECT_EQ(adminQuery(QStringLiteral("SELECT concat_ws(',', has_table_privilege('varn', 'public.varn_save_mark', 'INSERT'), "
                                        "has_table_privilege('varn', 'public.varn_save_mark', 'SELECT'), "
                                        "has_table_privilege('varn', 'public.varn_save_mark', 'DELETE'), "
                                        "has_schema_privilege('varn', 'public', 'CREATE'))")),
              QStringLiteral("t,t,t,t"));
}

// Run where no terminal is (a script, a service), with no password in its
// environment, the script says what it needs and leaves the server as it was.
// A workstation whose varn.ini names the server in capitals with its port
// finds the password in ~/.pgpass written with the host in small letters;
// without one it says, in Chinese, which password is missing and where it is
// looked for.
TEST_F(SchoolServer, NoTerminalNoPasswordAndAWorkstationWithItsPasswordFile)
{
    QProcess noTerminal;
    noTerminal.setProcessEnvironment(env);
    noTerminal.setStandardInputFile(QProcess::nullDevice());
    // setsid: a session of its own, without a controlling terminal
    noTerminal.start(QStringLiteral("setsid"), {QStringLiteral("-w"), sourceDir() + QStringLiteral("/scripts/setup-server"), QStringLiteral("-h"),
                                                host, QStringLiteral("-p"), port, QStringLiteral("-U"), QStringLiteral("postgres")});
    ASSERT_TRUE(noTerminal.waitForFinished(60000));
    const QString said = QString::fromUtf8(noTerminal.readAllStandardError());
    EXPECT_NE(noTerminal.exitCode(), 0);
    EXPECT_TRUE(said.contains(QLatin1String("VARN_DB_PASSWORD")) && said.contains(QLatin1String("terminal"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1String("/dev/tty"))) << said.toStdString();
    EXPECT_EQ(adminQuery(QStringLiteral("SELECT 1")).left(13), QStringLiteral("<psql failed:"));   // no database varn

    const ScriptRun made = setUpServer();
    ASSERT_EQ(made.code, 0) << made.out.toStdString() << made.err.toStdString();
    ASSERT_EQ(host, QStringLiteral("127.0.0.1"));

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char *var : {"PGPORT", "PGPASSFILE", "PGPASSWORD", "VARN_DB_PASSWORD", "VARN_DB_USER"})
        qunsetenv(var);
    Installation inst;
    inst.writeIni(QStringLiteral("[option]\r\nDBMS=网络\r\nServerName=LOCALHOST:%1\r\n").arg(port));
    auto start = [] {
        rt::test::clearMessageBoxes();
        rt::test::onOpen(QStringLiteral("w_init"), [](rt::Window *w) { rt::closeWindow(w); });
        varn app;
        app.triggerEvent(QStringLiteral("create"));
        app.triggerEvent(QStringLiteral("open"), rt::Args{QString()});
        app.runClose();
    };

    rt::test::answerMessageBox(1);
    start();
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    const QString text = rt::test::messageBoxes().front().text;
    for (const QString &part : {QStringLiteral("数据库服务器 LOCALHOST 要求帐号 varn 的密码"), QStringLiteral("VARN_DB_PASSWORD"),
                                home.filePath(QStringLiteral(".pgpass")), QStringLiteral("LOCALHOST:") + port + QStringLiteral(":varn:varn:密码")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\nnot in\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("fe_sendauth"))) << text.toStdString();

    QFile pgpass(home.filePath(QStringLiteral(".pgpass")));
    ASSERT_TRUE(pgpass.open(QIODevice::WriteOnly));
    pgpass.write(QStringLiteral("localhost:%1:varn:varn:%2\n").arg(port, kAccountPassword).toUtf8());
    pgpass.close();
    ASSERT_TRUE(pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    start();
    EXPECT_TRUE(rt::test::messageBoxes().empty()) << rt::test::messageBoxes().front().text.toStdString();
    EXPECT_EQ(sessiontest::openedClasses().value(0), QStringLiteral("w_init"));   // connected: the first-run set-up
    qputenv("HOME", oldHome);
}

} // namespace
