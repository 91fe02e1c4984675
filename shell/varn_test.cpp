// The start-up: the settings of the three connection modes, the connection
// failure, the first run and the login hand-over, and the close sequence.
#include "shell/varn.h"

#include "runtime/core/error.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/messagebox.h"
#include "session/test_support.h"
#include "shell/w_init.h"
#include "shell/w_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <gtest/gtest.h>

using sessiontest::Installation;

namespace {

// ---- settings -------------------------------------------------------------

struct SettingsCase {
    // This becomes the last part of the test's name, so it must be unique in its suite and made of
    // letters and digits.
    const char *name;
    const char *ini;   // nullptr: no varn.ini at all
    // From here on, the values expected in the settings that readSettings returns, compared one to
    // one with the fields of the same names.
    QString DBMS;
    QString Database;
    QString LogID;
    QString LogPass;
    QString ServerName;
    QString DBParm;
};

// There is no shared set-up here: each case makes its own Installation in the test body, and no
// connection is opened.
class StartUpSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(StartUpSettings, OptionKeysGiveTheTransactionSettings)
{
    const SettingsCase &c = GetParam();
    Installation inst;
    // Without a file, readSettings works from its defaults: 单机 as the mode and "none" for login,
    // password and server, the server then upper-cased to NONE.
    if (c.ini)
        inst.writeIni(QString::fromUtf8(c.ini));
    // A local object does the decoding, because the global uo_fun is made by startUp, which this
    // test does not run.
    uo_function fun;
    const rt::sql::ConnectSettings s =
        varn::readSettings(fun.f_decode(varn::builtinUser()), fun.f_decode(varn::builtinPassword()));
    EXPECT_EQ(s.DBMS, c.DBMS);
    EXPECT_EQ(s.Database, c.Database);
    EXPECT_EQ(s.LogID, c.LogID);
    EXPECT_EQ(s.LogPass, c.LogPass);
    EXPECT_EQ(s.ServerName, c.ServerName);
    EXPECT_EQ(s.DBParm, c.DBParm);
}

// The stand-alone connect string has no server part. Network mode adds eng and links to it, with
// the upper-cased server name as the host.
const QString kStandAlone = QStringLiteral("ConnectString='DSN=varn;UID=varn;PWD='");

// An absent DBMS key defaults to 单机, so a missing file, an empty section and a wrongly cased key
// give the same result. Both built-in modes become ODBC and carry everything in DBParm. Another
// DBMS text is kept as it stands, with the database varn, the file's login and an empty DBParm.
// For example, DBMS=SQLite alone gives login and password "none" but server "NONE", since the
// server name alone is upper-cased.
INSTANTIATE_TEST_SUITE_P(
    Modes, StartUpSettings,
    ::testing::Values(
        SettingsCase{"NoIniFile", nullptr, "ODBC", "", "", "", "", kStandAlone},
        SettingsCase{"EmptyOptionSection", "[option]\n", "ODBC", "", "", "", "", kStandAlone},
        // Login id and password of the file count only for a named interface.
        SettingsCase{"StandAloneIgnoresLogin", "[option]\nDBMS=单机\nLogid=sa\nLogPass=secret\nServerName=db1\n", "ODBC",
                     "", "", "", "", kStandAlone},
        SettingsCase{"NetworkWithoutServer", "[option]\nDBMS=网络\n", "ODBC", "", "", "", "",
                     "ConnectString='DSN=varn;UID=varn;PWD=;eng=varn;links=tcpip(host=NONE)'"},
        SettingsCase{"NetworkServerUpperCased", "[option]\nDBMS=网络\nServerName=school-db\nLogid=sa\n", "ODBC", "", "",
                     "", "", "ConnectString='DSN=varn;UID=varn;PWD=;eng=varn;links=tcpip(host=SCHOOL-DB)'"},
        // Compared exactly: a trailing blank makes it the name of an interface.
        SettingsCase{"NetworkWithTrailingBlank", "[option]\nDBMS=网络 \nLogid=sa\nLogPass=pw\nServerName=db1\n", "网络 ",
                     "varn", "sa", "pw", "DB1", ""},
        SettingsCase{"NamedInterface", "[option]\nDBMS=PostgreSQL\nLogid=varn\nLogPass=Pa55\nServerName=school-db\n",
                     "PostgreSQL", "varn", "varn", "Pa55", "SCHOOL-DB", ""},
        SettingsCase{"NamedInterfaceDefaults", "[option]\nDBMS=SQLite\n", "SQLite", "varn", "none", "none", "NONE", ""},
        // Keys match exactly: "dbms" is not "DBMS".
        SettingsCase{"KeyLetterCaseMatters", "[option]\ndbms=网络\n", "ODBC", "", "", "", "", kStandAlone}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StartUpAccount, OnlyTheUserNameIsBuiltIn)
{
    uo_function fun;
    // The four letters take six Base64 characters when the padding is left off, so f_decode has to
    // accept a text whose length is not a multiple of four.
    EXPECT_EQ(fun.f_decode(varn::builtinUser()), QStringLiteral("varn"));
    EXPECT_EQ(fun.f_decode(varn::builtinPassword()), QString());
}

// ---- the start-up ---------------------------------------------------------

class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The doubles let a test script the answer of both dialogs with answerWindow or onOpen.
        // w_main is not replaced, so an accepted login opens the real frame.
        sessiontest::registerDialogDouble(QStringLiteral("w_init"));
        sessiontest::registerDialogDouble(QStringLiteral("w_login"));
    }
    void TearDown() override
    {
        // An accepted login leaves w_main open after the test body. It is closed here, while inst
        // still exists, and so that the next test's frame() cannot find it.
        sessiontest::closeAllWindows();
        // Class registrations outlast the fixture, so the real w_init is put back for tests that
        // run later in the same process. w_login has no real class included here and is just
        // removed.
        rt::registerClass(QStringLiteral("w_init"), rt::ClassKind::Window,
                          [](rt::Object *p) -> rt::Object * { return new w_init(p); });
        rt::unregisterClass(QStringLiteral("w_login"));
    }
    // The application's create and open events, as the runtime runs them.
    void start(varn &app)
    {
        // Triggering the events directly avoids run() and its event loop. startUp has finished
        // when the second call returns, so tests can check the result at once, and answers must be
        // set before start().
        app.triggerEvent(QStringLiteral("create"));
        app.triggerEvent(QStringLiteral("open"), rt::Args{QString()});
    }
    // Gives nullptr when no main frame is open, which is how tests see that the start stopped
    // before w_main.
    w_main *frame() const
    {
        for (rt::Window *w : rt::openWindows())
            if (auto *m = qobject_cast<w_main *>(w))
                return m;
        return nullptr;
    }
    Installation inst;
};

TEST_F(StartUp, ConnectionFailureShowsTheDatabaseTextAndOpensNothing)
{
    // No engine has this name, so connect() leaves a SQLCode other than 0 and startUp returns
    // before it reads the school.
    inst.writeIni(QStringLiteral("[option]\nDBMS=nosuchdb\n"));
    rt::test::answerMessageBox(1);
    varn app;
    start(app);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    const auto &box = rt::test::messageBoxes().front();
    EXPECT_EQ(box.title, QStringLiteral("Morvel软件"));
    // Checked before the comparison below, which an empty error text on both sides would also
    // satisfy.
    EXPECT_FALSE(sqlca.SQLErrText.isEmpty());
    EXPECT_EQ(box.text, QStringLiteral("不能连接到指定的数据库!!!\n错误信息：\n") + sqlca.SQLErrText);
    EXPECT_EQ(box.icon, rt::Exclamation);
    EXPECT_EQ(box.buttons, rt::OK);
    EXPECT_TRUE(rt::test::opens().empty());
    EXPECT_FALSE(sqlca.isConnected());
}

// A varn.ini that is there but cannot be read is reported, and no new local
// database is made in its place.
TEST_F(StartUp, UnreadableIniIsReportedAndNothingIsCreated)
{
    ASSERT_TRUE(QDir().mkpath(inst.iniPath()));   // a directory by that name cannot be read as a file
    rt::test::answerMessageBox(1);
    varn app;
    start(app);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    // Just the beginning is compared, because the reason that follows comes from the failed read
    // and can differ between systems.
    EXPECT_TRUE(rt::test::messageBoxes().front().text.startsWith(QStringLiteral("不能读取配置文件 ") + inst.iniPath()))
        << rt::test::messageBoxes().front().text.toStdString();
    EXPECT_FALSE(sqlca.isConnected());
    EXPECT_FALSE(QFileInfo::exists(inst.dbPath()));
    EXPECT_TRUE(rt::test::opens().empty());
}

// varn.ini saved as UTF-16 (with its byte-order mark) is read.
TEST_F(StartUp, Utf16IniIsRead)
{
    QFile f(inst.iniPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QStringEncoder utf16(QStringConverter::Utf16LE);
    // The encoder writes no byte-order mark by itself, so the two bytes FF FE, the mark of
    // little-endian UTF-16, are put in front by hand.
    f.write(QByteArray("\xFF\xFE") + QByteArray(utf16.encode(QStringLiteral("[option]\r\nDBMS=nosuchdb\r\n"))));
    f.close();
    rt::test::answerMessageBox(1);
    varn app;
    start(app);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    // The failure proves that nosuchdb was read from the file. Had the text not been understood,
    // the default stand-alone mode would have made a local database and shown no such box.
    EXPECT_TRUE(rt::test::messageBoxes().front().text.startsWith(QStringLiteral("不能连接到指定的数据库!!!")));
    EXPECT_FALSE(QFileInfo::exists(inst.dbPath()));
}

TEST_F(StartUp, SchoolReadFailureIsNotAFirstRun)
{
    inst.prepareDatabase();
    // This makes readSchool fail with a database error. saidSeveralSchools then finds no second
    // school and puts the saved SQLErrText back, so the box shows this text and not the outcome of
    // the count.
    rt::test::failNextSql(QStringLiteral("FROM sys_school"), 11, QStringLiteral("database disk image is malformed"));
    rt::test::answerMessageBox(1);
    varn app;
    start(app);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes().front().text,
              QStringLiteral("不能连接到指定的数据库!!!\n错误信息：\ndatabase disk image is malformed"));
    EXPECT_EQ(rt::test::messageBoxes().front().icon, rt::Exclamation);
    EXPECT_TRUE(rt::test::opens().empty());
}

TEST_F(StartUp, NewInstallationCreatesTheDatabaseAndStartsTheFirstRun)
{
    ASSERT_FALSE(QFile::exists(inst.dbPath()));
    // A null answer closes the window without a result. openAnsweredSuccess is then false, and
    // startUp disconnects and halts before it gets to the login.
    sessiontest::answerWindow(QStringLiteral("w_init"), QString());
    varn app;
    start(app);
    EXPECT_TRUE(QFile::exists(inst.dbPath()));
    EXPECT_EQ(sessiontest::openedClasses(), QStringList{QStringLiteral("w_init")});
    // Every table of the system is there, with the seed's navigation rows.
    EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM sys_menu WHERE show = 'T'")), QStringLiteral("19"));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM sys_school")), QStringLiteral("0"));
}

TEST_F(StartUp, SchoolWithoutNameStartsTheFirstRun)
{
    // A row with an empty name and no row at all both leave gs_xxmc empty, and that is the one
    // thing startUp tests.
    inst.prepareDatabase({QStringLiteral("INSERT INTO sys_school (xxmc) VALUES ('')")});
    sessiontest::answerWindow(QStringLiteral("w_init"), QString());
    varn app;
    start(app);
    EXPECT_EQ(sessiontest::openedClasses(), QStringList{QStringLiteral("w_init")});
}

TEST_F(StartUp, RecordedSchoolGoesStraightToTheLogin)
{
    inst.prepareDatabase({QStringLiteral("INSERT INTO sys_school (xxmc) VALUES ('第一中学')")});
    QString seen;
    // The handler runs while w_login is being opened, so seen holds the name as the login would
    // find it. Closing without an answer then ends the start-up.
    rt::test::onOpen(QStringLiteral("w_login"), [&seen](rt::Window *w) {
        seen = gs_xxmc;
        EXPECT_TRUE(gs_parm.isEmpty());
        rt::closeWindow(w);
    });
    varn app;
    start(app);
    EXPECT_EQ(sessiontest::openedClasses(), QStringList{QStringLiteral("w_login")});
    EXPECT_EQ(seen, QStringLiteral("第一中学"));
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

// Two schools stored (two first-run set-ups at one moment, before the
// set-up locked the school record): the start says so, and what to do,
// instead of the bare "more than one row" of the read; nothing opens, not
// the first run either.
TEST_F(StartUp, SeveralSchoolsAreSaidAsSuchWithWhatToDo)
{
    // Two rows make the single-row read fail with SQLCode -1, which sends startUp to
    // saidSeveralSchools.
    inst.prepareDatabase({QStringLiteral("INSERT INTO sys_school (xxmc) VALUES ('第一中学')"),
                          QStringLiteral("INSERT INTO sys_school (xxmc) VALUES ('第二中学')")});
    rt::test::answerMessageBox(1);
    varn app;
    start(app);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    const QString said = rt::test::messageBoxes().front().text;
    // The count is 2 and the names are MIN and MAX of xxmc, so 第一中学 comes first whatever the order
    // of insertion. 等 is added from three rows on and must not appear here.
    EXPECT_TRUE(said.startsWith(QStringLiteral("数据库的学校表（sys_school）中有 2 个学校的记录（“第一中学”、“第二中学”），"
                                               "本系统只能有一个学校，程序不能启动。")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("请数据库管理员在学校表中只留下本校的一行"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("不止一行"))) << said.toStdString();
    // The stop sign tells this message from showConnectFailure, which uses the exclamation mark.
    EXPECT_EQ(rt::test::messageBoxes().front().icon, rt::StopSign);
    EXPECT_TRUE(rt::test::opens().empty());
}

struct AnswerCase {
    const char *name;
    QString answer;   // null: closed without an answer
    bool accepted;
};

// The answer is lower-cased, trimmed and then compared whole: "  success " becomes "success" and
// passes, while "successful" does not. The trim takes off blanks but not a tab, so "success\t" is
// refused. Both dialogs are tested with this one list because both go through openAnsweredSuccess.
const auto kAnswers = ::testing::Values(AnswerCase{"Exact", QStringLiteral("success"), true},
                                        AnswerCase{"Blanks", QStringLiteral("  success "), true},
                                        AnswerCase{"UpperCase", QStringLiteral("SUCCESS"), true},
                                        AnswerCase{"Mixed", QStringLiteral(" SucCess"), true},
                                        AnswerCase{"NoAnswer", QString(), false},
                                        AnswerCase{"Cancel", QStringLiteral("cancel"), false},
                                        AnswerCase{"Longer", QStringLiteral("successful"), false},
                                        AnswerCase{"Tab", QStringLiteral("success\t"), false},
                                        AnswerCase{"Inner", QStringLiteral("suc cess"), false});

auto answerName = [](const auto &info) { return std::string(info.param.name); };

// StartUp already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class FirstRunAnswer : public StartUp, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(FirstRunAnswer, OnlySuccessGoesOnToTheLogin)
{
    const AnswerCase &c = GetParam();
    // The set-up writes the school before it answers.
    rt::test::onOpen(QStringLiteral("w_init"), [&c](rt::Window *w) {
        // The row goes in through sqlca, the connection startUp has just opened. AutoCommit is off
        // by then, so the insert needs its own commit.
        rt::sql::execute(sqlca, QStringLiteral("INSERT INTO sys_school (xxmc) VALUES (:x)"), {QStringLiteral("实验学校")});
        sqlca.commit();
        if (c.answer.isNull())
            rt::closeWindow(w);
        else
            rt::closeWithReturn(w, c.answer);
    });
    QString seen;
    rt::test::onOpen(QStringLiteral("w_login"), [&seen](rt::Window *w) {
        seen = gs_xxmc;
        rt::closeWindow(w);
    });
    varn app;
    start(app);
    if (c.accepted) {
        EXPECT_EQ(sessiontest::openedClasses(), (QStringList{QStringLiteral("w_init"), QStringLiteral("w_login")}));
        // The name just recorded, read again before the login opens.
        EXPECT_EQ(seen, QStringLiteral("实验学校"));
    } else {
        // The school is recorded in these cases too, yet the login stays shut: the answer of
        // w_init decides, not the stored name.
        EXPECT_EQ(sessiontest::openedClasses(), QStringList{QStringLiteral("w_init")});
        EXPECT_FALSE(sqlca.isConnected());
        EXPECT_TRUE(app.closed());
        // startUp itself only disconnects. uo_fun is freed by shutDown, which the halt reaches
        // through the application's close event.
        EXPECT_EQ(uo_fun, nullptr);
    }
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, FirstRunAnswer, kAnswers, answerName);

class LoginAnswer : public StartUp, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(LoginAnswer, OnlySuccessOpensTheMainFrame)
{
    const AnswerCase &c = GetParam();
    inst.prepareDatabase({QStringLiteral("INSERT INTO sys_school (xxmc) VALUES ('第一中学')")});
    sessiontest::answerWindow(QStringLiteral("w_login"), c.answer);
    varn app;
    start(app);
    QStringList expected{QStringLiteral("w_login")};
    // Unlike a refused first run, a refused login makes startUp simply return, without a
    // disconnect or a halt.
    if (c.accepted)
        expected << QStringLiteral("w_main");
    EXPECT_EQ(sessiontest::openedClasses(), expected);
    if (c.accepted) {
        ASSERT_NE(frame(), nullptr);
        // The frame has run its set-up by the time the start-up ends.
        EXPECT_TRUE(frame()->isVisible());
    }
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, LoginAnswer, kAnswers, answerName);

TEST_F(StartUp, MissingLoginWindowNeverReusesTheFirstRunAnswer)
{
    // With the class gone, rt::open does not return 1. The "success" of w_init must not count for
    // the login, which is why openAnsweredSuccess clears the message first and gives up on a
    // failed open.
    rt::unregisterClass(QStringLiteral("w_login"));
    sessiontest::answerWindow(QStringLiteral("w_init"), QStringLiteral("success"));
    varn app;
    start(app);
    EXPECT_EQ(sessiontest::openedClasses(), QStringList{QStringLiteral("w_init")});
    EXPECT_EQ(frame(), nullptr);
}

TEST_F(StartUp, CloseSequenceToleratesWhatTheFrameAlreadyFreed)
{
    inst.prepareDatabase({QStringLiteral("INSERT INTO sys_school (xxmc) VALUES ('第一中学')")});
    sessiontest::answerWindow(QStringLiteral("w_login"), QStringLiteral("success"));
    varn app;
    start(app);
    ASSERT_NE(frame(), nullptr);
    ASSERT_NE(uo_fun, nullptr);
    // Closing the frame already frees uo_fun and disconnects, so shutDown later meets a null
    // pointer and a closed connection. It sets uo_fun to nullptr after the delete so that it can
    // run again.
    rt::closeWindow(frame());
    EXPECT_EQ(uo_fun, nullptr);
    EXPECT_FALSE(sqlca.isConnected());
    // The application's close finds neither; a second close does nothing.
    app.runClose();
    app.runClose();
    EXPECT_EQ(uo_fun, nullptr);
    EXPECT_FALSE(sqlca.isConnected());
}

TEST_F(StartUp, ApplicationCloseFreesWhatIsStillThere)
{
    inst.prepareDatabase({QStringLiteral("INSERT INTO sys_school (xxmc) VALUES ('第一中学')")});
    // The unanswered login leaves the object and the connection in place with no frame to free
    // them, so here shutDown does the work itself.
    sessiontest::answerWindow(QStringLiteral("w_login"), QString());
    varn app;
    start(app);
    ASSERT_NE(uo_fun, nullptr);
    ASSERT_TRUE(sqlca.isConnected());
    app.runClose();
    EXPECT_EQ(uo_fun, nullptr);
    EXPECT_FALSE(sqlca.isConnected());
}

TEST_F(StartUp, NetworkModeReachesTheServerWithTheAccountSetting)
{
    // The test run's server with the program's database and account
    // (VARN_DB_USER, VARN_DB_PASSWORD), as CI prepares them.
    const QString host = qEnvironmentVariable("VARN_TEST_PGHOST");
    const QString port = qEnvironmentVariable("VARN_TEST_PGPORT");
    if (host.isEmpty() || qEnvironmentVariable("VARN_TEST_PGDATABASE") != QLatin1String("varn")
        || qEnvironmentVariable("VARN_DB_USER").isEmpty())
        GTEST_SKIP() << "no network database for the program's account";
    // varn.ini has no key for the port, so it is passed in PGPORT, which the PostgreSQL client
    // library reads. The variable belongs to the whole process, so the old value is kept and put
    // back, and a null value means it was not set.
    const QByteArray oldPort = qgetenv("PGPORT");
    qputenv("PGPORT", port.toUtf8());
    inst.writeIni(QStringLiteral("[option]\nDBMS=网络\nServerName=") + host + QLatin1Char('\n'));
    // Whichever window comes first is closed: nothing is written.
    sessiontest::answerWindow(QStringLiteral("w_init"), QString());
    // Which window opens depends on whether the server's database has a school name. Both are
    // given an empty answer, and either one ends the start, hence the single open expected below.
    sessiontest::answerWindow(QStringLiteral("w_login"), QString());
    varn app;
    start(app);
    if (oldPort.isNull())
        qunsetenv("PGPORT");
    else
        qputenv("PGPORT", oldPort);
    EXPECT_TRUE(rt::test::messageBoxes().empty()) << sqlca.SQLErrText.toStdString();
    EXPECT_EQ(rt::test::opens().size(), 1u);
    EXPECT_EQ(sqlca.engine(), rt::Transaction::Engine::PostgreSQL);
    EXPECT_FALSE(QFile::exists(inst.dbPath()));
}

TEST_F(StartUp, UnhandledRunTimeErrorOpensTheSystemErrorWindow)
{
    sessiontest::answerWindow(QStringLiteral("w_system_error"), QString());
    varn app;
    // The create and open events are not triggered in this test, so the object that startUp would
    // make is made by hand.
    uo_fun = new uo_function;
    // guarded catches the error and reports it by returning false. The systemerror handler set in
    // varn's constructor opens the window, so the application object must exist before this call.
    const bool ok = rt::guarded([] { rt::throwDivideByZero(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(sessiontest::openedClasses(), QStringList{QStringLiteral("w_system_error")});
    EXPECT_EQ(rt::error().Number, rt::ErrDivideByZero);
    // The program goes on: the application is not closing.
    EXPECT_FALSE(app.closed());
}

} // namespace
