// From varn.ini's [option] values to the connection that is made.
#include "runtime/sql/connect.h"
#include "runtime/sql/sql_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rt::sql;

namespace {

// The two folders are plain names that these tests do not create, so a planned embedded file falls
// to dataDir as long as the machine has no such file under /opt/varn. dbUser and dbPassword stay
// unset, which leaves the account in the settings as it is; a test that wants another account sets
// them on its own copy.
ConnectEnvironment env(QStringList dataSources = {})
{
    ConnectEnvironment e;
    e.programDir = QStringLiteral("/opt/varn");
    e.dataDir = QStringLiteral("/home/office/.local/share/varn");
    e.odbcDataSources = dataSources;
    return e;
}

// Expected and actual texts are compared as UTF-8 std::string, so a failed check prints them
// readably, Chinese names included. A null and an empty QString both become "", so these checks do
// not tell the two apart.
std::string s(const QString &q) { return q.toStdString(); }

} // namespace

// The start-up's settings, then the plan, for the values a varn.ini can hold.
TEST(ConnectModes, SettingsFromTheOptionSection)
{
    // Rows are filled by position, and the order changes midway: the inputs give logPass before
    // logId, as composeSettings takes them, while the expected settings give LogID before LogPass.
    // The row with inputs "pw2", "u2" therefore expects "u2", "pw2".
    struct Case {
        const char *what;
        QString dbms, logPass, logId, server;
        // expected settings
        QString DBMS, Database, LogID, LogPass, ServerName, DBParm;
    };
    const QString standAlone = QStringLiteral("ConnectString='DSN=varn;UID=dba;PWD=pw'");
    // The first four rows are the two ODBC modes: everything travels in DBParm, with the account
    // from the uid and pwd arguments, and the other fields stay empty. The last three name an
    // interface: the values go into their own fields, DBParm is empty and Database is "varn",
    // though no input gives it. There the text "none" is passed on as a literal account.
    const Case cases[] = {
        {"no file: the defaults", "单机", "none", "none", "none", "ODBC", "", "", "", "", standAlone},
        {"stand-alone ignores Logid and LogPass", "单机", "secret", "boss", "host1", "ODBC", "", "", "", "", standAlone},
        {"network without ServerName: host NONE", "网络", "none", "none", "none", "ODBC", "", "", "", "",
         "ConnectString='DSN=varn;UID=dba;PWD=pw;eng=varn;links=tcpip(host=NONE)'"},
        {"network host upper-cased", "网络", "x", "y", "db.school.lan", "ODBC", "", "", "", "",
         "ConnectString='DSN=varn;UID=dba;PWD=pw;eng=varn;links=tcpip(host=DB.SCHOOL.LAN)'"},
        {"a blank after 网络 names an interface", "网络 ", "pw2", "u2", "srv", "网络 ", "varn", "u2", "pw2", "SRV", ""},
        {"a named interface", "PostgreSQL", "pw3", "u3", "localhost", "PostgreSQL", "varn", "u3", "pw3", "LOCALHOST", ""},
        {"a blank after 单机 names an interface too", "单机 ", "none", "none", "none", "单机 ", "varn",
         "none", "none", "NONE", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ConnectSettings got = composeSettings(c.dbms, c.logPass, c.logId, c.server, QStringLiteral("dba"), QStringLiteral("pw"));
        EXPECT_EQ(s(got.DBMS), s(c.DBMS));
        EXPECT_EQ(s(got.Database), s(c.Database));
        EXPECT_EQ(s(got.LogID), s(c.LogID));
        EXPECT_EQ(s(got.LogPass), s(c.LogPass));
        EXPECT_EQ(s(got.ServerName), s(c.ServerName));
        EXPECT_EQ(s(got.DBParm), s(c.DBParm));
    }
}

TEST(ConnectModes, PlanForEachMode)
{
    // settings is filled by position in the order of ConnectSettings: DBMS, Database, LogID,
    // LogPass, ServerName, DBParm. All six are strings, so reordering that struct would still
    // compile and quietly shift the values in these rows.
    struct Case {
        const char *what;
        ConnectSettings settings;
        QStringList dataSources;
        Driver driver;
        QString database, host, user, password;
        int port;
    };
    const QString standAlone = QStringLiteral("ConnectString='DSN=varn;UID=dba;PWD=pw'");
    // Data source "VARN" matches DSN=varn whatever the letter case, but the connect string keeps
    // the name as the settings wrote it. A link decides for PostgreSQL even when a data source
    // varn exists. "SCHOOL-DB:5433" splits into host and port 5433; "FD00::5" must stay whole, as
    // splitting at its last colon would give host "FD00:" and port 5. The password "p;x" is put in
    // braces, since a bare ';' would end the value in an ODBC connect string.
    const Case cases[] = {
        {"stand-alone without a data source: the embedded file in the data folder", {"ODBC", "", "", "", "", standAlone}, {},
         Driver::SQLite, "/home/office/.local/share/varn/varn.db", "", "", "", -1},
        {"stand-alone with the system's data source varn", {"ODBC", "", "", "", "", standAlone}, {"Other", "VARN"},
         Driver::ODBC, "DSN=varn;UID=dba;PWD=pw", "", "dba", "pw", -1},
        {"network: PostgreSQL at the link's host, database eng",
         {"ODBC", "", "", "", "", "ConnectString='DSN=varn;UID=dba;PWD=pw;eng=varn;links=tcpip(host=NONE)'"}, {"varn"},
         Driver::PostgreSQL, "varn", "NONE", "dba", "pw", -1},
        {"network link with a port",
         {"ODBC", "", "", "", "", "ConnectString='DSN=varn;UID=dba;PWD=pw;eng=school;links=tcpip(host=10.0.0.5;port=6543)'"},
         {}, Driver::PostgreSQL, "school", "10.0.0.5", "dba", "pw", 6543},
        {"network: varn.ini's ServerName with a port",
         {"ODBC", "", "", "", "", "ConnectString='DSN=varn;UID=dba;PWD=pw;eng=varn;links=tcpip(host=SCHOOL-DB:5433)'"}, {},
         Driver::PostgreSQL, "varn", "SCHOOL-DB", "dba", "pw", 5433},
        {"network: an IPv6 address keeps its colons",
         {"ODBC", "", "", "", "", "ConnectString='DSN=varn;UID=dba;PWD=pw;eng=varn;links=tcpip(host=FD00::5)'"}, {},
         Driver::PostgreSQL, "varn", "FD00::5", "dba", "pw", -1},
        {"named PostgreSQL", {"PostgreSQL", "varn", "u", "p", "DBHOST", ""}, {}, Driver::PostgreSQL, "varn", "DBHOST", "u", "p", -1},
        {"named PostgreSQL with a port", {"PostgreSQL", "varn", "u", "p", "DBHOST:6000", ""}, {},
         Driver::PostgreSQL, "varn", "DBHOST", "u", "p", 6000},
        {"named PostgreSQL: the lowest port", {"PostgreSQL", "varn", "u", "p", "DBHOST:1", ""}, {},
         Driver::PostgreSQL, "varn", "DBHOST", "u", "p", 1},
        {"named PostgreSQL: the highest port", {"PostgreSQL", "varn", "u", "p", "DBHOST:65535", ""}, {},
         Driver::PostgreSQL, "varn", "DBHOST", "u", "p", 65535},
        {"named interface ignores letter case", {"postgres", "varn", "u", "p", "H", ""}, {}, Driver::PostgreSQL, "varn", "H", "u", "p", -1},
        {"named SQLite: a file in the data folder", {"SQLite", "varn", "none", "none", "NONE", ""}, {},
         Driver::SQLite, "/home/office/.local/share/varn/varn.db", "", "", "", -1},
        {"named SQLite: an absolute path stays", {"SQLite", "/data/school.sqlite", "", "", "", ""}, {},
         Driver::SQLite, "/data/school.sqlite", "", "", "", -1},
        {"named ODBC: the data source is Database", {"ODBC", "varn", "u", "p;x", "", ""}, {},
         Driver::ODBC, "DSN=varn;UID=u;PWD={p;x}", "", "u", "p;x", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ConnectPlan p = planConnection(c.settings, env(c.dataSources));
        // Comparing the text, rather than testing that it is empty, makes a failure print the
        // planner's own message.
        EXPECT_EQ(s(p.error), "");
        EXPECT_EQ(int(p.driver), int(c.driver));
        EXPECT_EQ(s(p.database), s(c.database));
        EXPECT_EQ(s(p.host), s(c.host));
        EXPECT_EQ(s(p.user), s(c.user));
        EXPECT_EQ(s(p.password), s(c.password));
        EXPECT_EQ(p.port, c.port);
        // Each SQLite plan may create its database, the one with an absolute path included; a plan
        // for a server or a data source must never ask for it.
        EXPECT_EQ(p.createIfNew, c.driver == Driver::SQLite);
    }
}

// A database file already in the program directory, as the system kept it,
// is used where it is; only a new one goes to the data folder, which the
// connection then makes.
TEST(ConnectModes, AFileKeptInTheProgramDirectoryIsUsedThere)
{
    // The choice between the two folders depends on which files exist, so this test needs real
    // folders; they are removed when dir goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ConnectEnvironment e = env();
    e.programDir = dir.filePath(QStringLiteral("program"));
    e.dataDir = dir.filePath(QStringLiteral("data"));
    // Only the program folder is made. The data folder stays missing through the whole test, and
    // the plan must still name a file in it and ask for the folder through makeFolder.
    ASSERT_TRUE(QDir().mkpath(e.programDir));
    const ConnectSettings standAlone{"ODBC", "", "", "", "", "ConnectString='DSN=varn;UID=dba;PWD=pw'"};
    const ConnectSettings named{"SQLite", "school", "", "", "", ""};

    // First round, with the program folder still empty: DSN "varn" becomes varn.db and Database
    // "school" becomes school.db, both in the data folder.
    ConnectPlan p = planConnection(standAlone, e);
    EXPECT_EQ(s(p.database), s(e.dataDir + "/varn.db"));
    EXPECT_TRUE(p.makeFolder);
    p = planConnection(named, e);
    EXPECT_EQ(s(p.database), s(e.dataDir + "/school.db"));
    EXPECT_TRUE(p.makeFolder);

    // Empty files are enough, because the plan goes by their presence. Settings and environment
    // stay the same for the second round, so a different answer can come only from these files.
    for (const char *name : {"varn.db", "school.db"}) {
        QFile f(QDir(e.programDir).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    p = planConnection(standAlone, e);
    EXPECT_EQ(s(p.database), s(e.programDir + "/varn.db"));
    EXPECT_FALSE(p.makeFolder);
    p = planConnection(named, e);
    EXPECT_EQ(s(p.database), s(e.programDir + "/school.db"));
    EXPECT_FALSE(p.makeFolder);
    // An absolute path is the user's choice: no folder is made for it.
    p = planConnection({"SQLite", dir.filePath("elsewhere/x.db"), "", "", "", ""}, e);
    EXPECT_EQ(s(p.database), s(dir.filePath("elsewhere/x.db")));
    EXPECT_FALSE(p.makeFolder);
}

// A refused plan has two parts that belong together: the driver stays None and error says why.
TEST(ConnectModes, UnknownInterfaceIsAClearError)
{
    for (const QString &dbms : {QStringLiteral("网络 "), QStringLiteral("O84"), QStringLiteral("")}) {
        SCOPED_TRACE(s(dbms));
        const ConnectPlan p = planConnection({dbms, "varn", "none", "none", "NONE", ""}, env());
        EXPECT_EQ(int(p.driver), int(Driver::None));
        // The message must repeat the name inside quotation marks exactly as given; only so can a
        // user see the blank at the end of "网络 ", or that the name is empty.
        EXPECT_TRUE(p.error.contains(u'“' + dbms + u'”')) << s(p.error);
        EXPECT_TRUE(p.error.contains(QLatin1String("PostgreSQL"))) << s(p.error);
    }
    const ConnectPlan noDsn = planConnection({"ODBC", "", "", "", "", "ConnectString='UID=a;PWD=b'"}, env());
    EXPECT_FALSE(noDsn.error.isEmpty());
    const ConnectPlan noHost = planConnection({"ODBC", "", "", "", "", "ConnectString='DSN=varn;links=tcpip()'"}, env());
    EXPECT_FALSE(noHost.error.isEmpty());
    // A port that is not one names the server and the port.
    for (const ConnectSettings &bad : {ConnectSettings{"ODBC", "", "", "", "", "ConnectString='DSN=varn;links=tcpip(host=SCHOOL-DB:54x)'"},
                                       ConnectSettings{"ODBC", "", "", "", "", "ConnectString='DSN=varn;links=tcpip(host=SCHOOL-DB:)'"},
                                       ConnectSettings{"PostgreSQL", "varn", "u", "p", "SCHOOL-DB:0", ""},
                                       ConnectSettings{"PostgreSQL", "varn", "u", "p", "SCHOOL-DB:65536", ""},
                                       ConnectSettings{"PostgreSQL", "varn", "u", "p", "SCHOOL-DB:70000", ""}}) {
        // In each row one of the two fields is empty, so joining them shows just the text that
        // holds the server.
        SCOPED_TRACE(s(bad.DBParm + bad.ServerName));
        // The port must be a whole number from 1 to 65535. "54x" and the empty text after a colon
        // are no numbers, and 0 lies below the range. 65536 and 70000 lie above it: cut to 16 bits
        // they would turn into 0 and 4464, so they have to be refused before any narrowing.
        const ConnectPlan p = planConnection(bad, env());
        EXPECT_EQ(int(p.driver), int(Driver::None));
        EXPECT_TRUE(p.error.contains(QLatin1String("SCHOOL-DB"))) << s(p.error);
        EXPECT_TRUE(p.error.contains(QStringLiteral("端口"))) << s(p.error);
    }
}

// VARN_DB_USER and VARN_DB_PASSWORD replace the built-in account of the two
// ODBC modes, never the account of a named interface.
TEST(ConnectModes, AccountFromTheEnvironment)
{
    const ConnectSettings network{"ODBC", "", "", "", "",
                                  "ConnectString='DSN=varn;UID=dba;PWD=builtin;eng=varn;links=tcpip(host=H)'"};
    ConnectEnvironment e = env();
    e.dbUser = QStringLiteral("office");
    // This optional holds a value, an empty one, which is not the same as unset: unset would leave
    // "builtin" in the plan, while the empty value replaces it.
    e.dbPassword = QString();   // set but empty: the client library's password file
    ConnectPlan p = planConnection(network, e);
    EXPECT_EQ(s(p.user), "office");
    EXPECT_EQ(s(p.password), "");

    e.dbPassword = QStringLiteral("a;b}c");
    // This plan gets a fresh environment without an account, so the values in e play no part and
    // the built-in account must come through unchanged.
    p = planConnection({"ODBC", "", "", "", "", "ConnectString='DSN=varn;UID=dba;PWD=builtin'"},
                       env({QStringLiteral("varn")}));
    EXPECT_EQ(s(p.database), "DSN=varn;UID=dba;PWD=builtin");
    ConnectEnvironment e2 = env({QStringLiteral("varn")});
    e2.dbUser = QStringLiteral("office");
    e2.dbPassword = QStringLiteral("a;b}c");
    p = planConnection({"ODBC", "", "", "", "", "ConnectString='DSN=varn;UID=dba;PWD=builtin'"}, e2);
    // "a;b}c" holds a ';', so it is wrapped in braces, and its own '}' is doubled so that it does
    // not close them early: {a;b}}c}. "office" needs no braces.
    EXPECT_EQ(s(p.database), "DSN=varn;UID=office;PWD={a;b}}c}");

    // e still carries "office" and "a;b}c" here, so getting "u" and "p" back shows that the
    // variables were passed over.
    p = planConnection({"PostgreSQL", "varn", "u", "p", "H", ""}, e);
    EXPECT_EQ(s(p.user), "u");
    EXPECT_EQ(s(p.password), "p");
}

TEST(ConnectModes, ConnectStringParsing)
{
    struct Case {
        QString dbparm;
        bool valid;
        QMap<QString, QString> kv;
    };
    // In "{x;y}};z}" the braces keep both ';' inside the value, "}}" stands for one '}' and the
    // last '}' closes, which gives "x;y};z". A doubled quote stands for one. An empty piece
    // between two ';' is skipped, but "UID=" keeps its key with an empty value. Without the
    // ConnectString name or the closing quote there is no result at all.
    const Case cases[] = {
        {"ConnectString='DSN=varn;UID=a;PWD=b'", true, {{"DSN", "varn"}, {"UID", "a"}, {"PWD", "b"}}},
        {"connectstring = 'dsn=varn;uid=a'", true, {{"DSN", "varn"}, {"UID", "a"}}},
        {"ConnectString='DSN=v;links=tcpip(host=h;port=1);eng=e'", true,
         {{"DSN", "v"}, {"LINKS", "tcpip(host=h;port=1)"}, {"ENG", "e"}}},
        {"ConnectString='PWD={x;y}};z};DSN=v'", true, {{"PWD", "x;y};z"}, {"DSN", "v"}}},
        {"ConnectString='PWD=it''s'", true, {{"PWD", "it's"}}},
        {"ConnectString='DSN=v;;UID=;'", true, {{"DSN", "v"}, {"UID", ""}}},
        {"", false, {}},
        {"DSN=varn", false, {}},
        {"ConnectString='DSN=varn", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(s(c.dbparm));
        const auto kv = parseConnectString(c.dbparm);
        // Rows marked invalid have no map to compare, so the contents are looked at only when
        // there is a value. The maps are compared whole, so an extra key fails as well as a
        // missing one.
        ASSERT_EQ(kv.has_value(), c.valid);
        if (kv) {
            EXPECT_EQ(*kv, c.kv);
        }
    }
    EXPECT_EQ(parseLinks(QStringLiteral("tcpip(host=A)")).value("host"), QStringLiteral("A"));
    // Blanks around names and values are dropped and a comma separates parameters here, while the
    // plan test above uses ';' for the same purpose.
    EXPECT_EQ(parseLinks(QStringLiteral("TCPIP( Host = A , Port=5 )")).value("port"), QStringLiteral("5"));
    EXPECT_TRUE(parseLinks(QStringLiteral("shmem")).isEmpty());
}

TEST(ConnectModes, OdbcDataSourcesOfAnIniFile)
{
    // varn appears twice, as an entry under [ODBC Data Sources] and as a section; only the section
    // counts, so it is listed once. The blanks around and inside the brackets of "[ school db ]"
    // are trimmed, but the one within the name stays.
    const QString ini = QStringLiteral("[ODBC Data Sources]\nvarn = PostgreSQL Unicode\n\n[varn]\nDriver=PostgreSQL\n"
                                       "Servername=x\n  [ school db ]  \n[ODBC]\nTrace=No\n");
    EXPECT_EQ(odbcDataSourcesIn(ini), (QStringList{"varn", "school db"}));
    EXPECT_TRUE(odbcDataSourcesIn(QString()).isEmpty());
}
