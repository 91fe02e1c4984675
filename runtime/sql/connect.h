#pragma once
// From the transaction's settings to a database connection: one pure
// function that decides the driver, the database and the account, so that
// every mode and its edge cases can be checked without a server.
//
//   DBMS "ODBC", DBParm "ConnectString='DSN=varn;UID=..;PWD=..'"
//       stand-alone: the ODBC data source when the system defines one of
//       that name, else the embedded database file <DSN>.db: the program
//       directory's when it holds one (as the system kept it), else the
//       user's data folder's;
//   DBMS "ODBC", DBParm "...;eng=varn;links=tcpip(host=SERVER)'"
//       network: the PostgreSQL server SERVER, database <eng>; SERVER
//       may carry its port ("school-db:5433");
//   any other DBMS
//       a directly named interface (PostgreSQL, SQLite, ODBC) with
//       Database, ServerName (PostgreSQL: "host" or "host:port"), LogID
//       and LogPass.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace rt::sql {

// The settings a connection is made from (the transaction's properties).
struct ConnectSettings {
    QString DBMS;
    QString Database;
    QString LogID;
    QString LogPass;
    QString ServerName;
    QString DBParm;
};

// The settings of the start-up from the [option] keys of varn.ini (DBMS,
// LogPass, Logid, ServerName, each already defaulted) and the built-in
// account: "单机" and "网络" (compared exactly) are the two ODBC modes,
// any other value names an interface. ServerName is upper-cased here.
ConnectSettings composeSettings(const QString &dbms, const QString &logPass, const QString &logId,
                                const QString &serverName, const QString &uid, const QString &pwd);

// What the planner may look at besides the settings.
struct ConnectEnvironment {
    QString programDir;              // where an embedded database may be kept
    QString dataDir;                 // where a new embedded database goes
    QStringList odbcDataSources;     // names of the ODBC data sources defined on the system
    std::optional<QString> dbUser;   // VARN_DB_USER
    std::optional<QString> dbPassword;   // VARN_DB_PASSWORD
};

// The real environment: the program directory, the data folder, the ODBC data sources of
// the system's and the user's ODBC configuration, the account variables.
ConnectEnvironment currentEnvironment();

// ODBC data source names of one odbc.ini text (its [sections], without
// [ODBC Data Sources] and [ODBC]).
QStringList odbcDataSourcesIn(const QString &iniText);

enum class Driver { None, SQLite, PostgreSQL, ODBC };

struct ConnectPlan {
    Driver driver = Driver::None;
    QString database;         // SQLite: file path; PostgreSQL: database name; ODBC: connect string
    QString host;             // PostgreSQL
    int port = -1;            // PostgreSQL; -1: the client library's default
    QString user;
    QString password;         // empty: the client library's password file (PostgreSQL)
    bool createIfNew = false; // SQLite: create the schema and seed in a new database
    bool makeFolder = false;  // SQLite: the file's folder (the data folder) is made when missing
    QString error;            // the settings name nothing that can be connected
};

// The DBParm value "ConnectString='k=v;k=v'": its keys upper-cased, values
// as written. Parentheses keep their ';' ("links=tcpip(host=a;port=1)").
// Answers nullopt when the text is not of that form.
std::optional<QMap<QString, QString>> parseConnectString(const QString &dbparm);

// The tcpip(...) link's parameters ("host", "port"), keys lower-cased.
QMap<QString, QString> parseLinks(const QString &links);

ConnectPlan planConnection(const ConnectSettings &settings, const ConnectEnvironment &env);

// Names a directly named interface may carry, mapped to drivers
// (compared without regard to letter case).
Driver driverForInterface(const QString &dbms);

} // namespace rt::sql
