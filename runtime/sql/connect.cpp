/*
 * Turns database settings into a plan that names the driver, host, port, database, account and
 * file handling; no database is opened here. composeSettings builds the settings for a chosen
 * mode, currentEnvironment gathers folders, ODBC data source names and account overrides, and
 * planConnection combines the two. For ODBC settings it takes the connect string apart with
 * parseConnectString and parseLinks and may settle on PostgreSQL, ODBC or an SQLite file; other
 * interfaces go through driverForInterface. What cannot be planned comes back as a message in the
 * plan's error.
 */
#include "runtime/sql/connect.h"

#include "runtime/sys/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace rt::sql {

namespace {

// Splits "a=1;b=(x;y);c={p;q}" at the ';' outside parentheses and braces.
QStringList splitPairs(const QString &text)
{
    QStringList parts;
    QString cur;
    int depth = 0;
    bool brace = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside braces everything is copied as it stands, so "{a;(b}" stays one value and its
        // parenthesis does not count towards depth. The braces and doubled "}}" are kept in the
        // piece, because unbrace resolves them later.
        if (brace) {
            cur += c;
            if (c == u'}') {
                if (i + 1 < text.size() && text[i + 1] == u'}')
                    cur += text[++i];   // "}}" stands for one "}" inside
                else
                    brace = false;
            }
            continue;
        }
        if (c == u'{') {
            brace = true;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // A ")" without its "(" leaves depth at 0; a negative depth would stop every later ';'
            // from splitting.
            if (depth > 0)
                --depth;
        } else if (c == u';' && depth == 0) {
            parts << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    // The last piece has no ';' behind it and is added here. Text ending in ';' gives no extra
    // blank piece, while ";;" in the middle does give an empty one, which parseConnectString skips
    // for want of a '='.
    if (!cur.trimmed().isEmpty())
        parts << cur;
    return parts;
}

// An ODBC connect-string value: braced when it holds characters that would
// end or split it.
QString odbcValue(const QString &v)
{
    static const QRegularExpression special(QStringLiteral("[;{}=]|^\\s|\\s$"));
    if (!v.contains(special))
        return v;
    QString b = v;
    // Inner braces are doubled before the outer pair is put on, otherwise the closing brace would
    // be doubled too: p;q} becomes {p;q}}}.
    b.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + b + u'}';
}

// The reverse of odbcValue: {p;q}}} gives p;q} again. A value not wrapped in braces from its first
// to its last character comes back unchanged, surrounding spaces included.
QString unbrace(const QString &v)
{
    if (v.size() >= 2 && v.startsWith(u'{') && v.endsWith(u'}')) {
        QString inner = v.mid(1, v.size() - 2);
        inner.replace(QStringLiteral("}}"), QStringLiteral("}"));
        return inner;
    }
    return v;
}

// An empty user or password leaves its keyword out altogether instead of sending a blank value.
// Each value passes through odbcValue, so a ';' in a password cannot start a new keyword.
QString odbcConnectString(const QString &dsn, const QString &user, const QString &password)
{
    QString s = QStringLiteral("DSN=") + odbcValue(dsn);
    if (!user.isEmpty())
        s += QStringLiteral(";UID=") + odbcValue(user);
    if (!password.isEmpty())
        s += QStringLiteral(";PWD=") + odbcValue(password);
    return s;
}

// A file that cannot be opened reads as empty text, so a missing ODBC configuration simply counts
// as one without data sources.
QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

// Takes the section headings as data source names and ignores the key lines below them. Names keep
// their case and may repeat when both configuration files define them; planConnection only asks
// whether a name occurs.
QStringList odbcDataSourcesIn(const QString &iniText)
{
    QStringList names;
    static const QRegularExpression section(QStringLiteral("^\\s*\\[([^\\]]+)\\]\\s*$"));
    for (const QString &line : iniText.split(u'\n')) {
        const auto m = section.match(line);
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1).trimmed();
        // These two sections hold the list of sources and the driver manager's own options, so
        // they are not data sources themselves.
        if (name.compare(QLatin1String("ODBC Data Sources"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0)
            continue;
        names << name;
    }
    return names;
}

// The first two modes use uid and pwd and put everything into DBParm; any other dbms is taken as
// an interface name and uses logId and logPass in separate fields. The server name is upper-cased
// and may carry a port: "db1:5433" becomes host=DB1:5433 in the network mode, which placeServer
// splits later.
ConnectSettings composeSettings(const QString &dbms, const QString &logPass, const QString &logId,
                                const QString &serverName, const QString &uid, const QString &pwd)
{
    ConnectSettings s;
    const QString server = serverName.toUpper();
    if (dbms == QStringLiteral("单机")) {
        s.DBMS = QStringLiteral("ODBC");
        s.DBParm = QStringLiteral("ConnectString='DSN=varn;UID=") + uid + QStringLiteral(";PWD=") + pwd + QStringLiteral("'");
    } else if (dbms == QStringLiteral("网络")) {
        s.DBMS = QStringLiteral("ODBC");
        s.DBParm = QStringLiteral("ConnectString='DSN=varn;UID=") + uid + QStringLiteral(";PWD=") + pwd
            + QStringLiteral(";eng=varn;links=tcpip(host=") + server + QStringLiteral(")'");
    } else {
        s.DBMS = dbms;
        s.Database = QStringLiteral("varn");
        s.LogID = logId;
        s.LogPass = logPass;
        s.ServerName = server;
    }
    return s;
}

ConnectEnvironment currentEnvironment()
{
    ConnectEnvironment env;
    env.programDir = rt::programDir();
    env.dataDir = rt::dataDir();

    // The system's and the user's ODBC configuration, where the ODBC driver
    // manager looks for them.
    QStringList files;
    const QString sysDir = qEnvironmentVariable("ODBCSYSINI");
    // ODBCSYSINI names a folder in which odbc.ini is looked up, whereas ODBCINI below names the
    // file itself.
    files << (sysDir.isEmpty() ? QStringLiteral("/etc/odbc.ini") : QDir(sysDir).filePath(QStringLiteral("odbc.ini")));
    const QString userIni = qEnvironmentVariable("ODBCINI");
    files << (userIni.isEmpty() ? QDir::home().filePath(QStringLiteral(".odbc.ini")) : userIni);
    for (const QString &f : files)
        env.odbcDataSources << odbcDataSourcesIn(readText(f));

    const QString user = qEnvironmentVariable("VARN_DB_USER");
    if (!user.isEmpty())
        env.dbUser = user;
    // Unlike the user name, a password that is set but empty still counts, so an account without a
    // password can replace the built-in one.
    if (qEnvironmentVariableIsSet("VARN_DB_PASSWORD"))
        env.dbPassword = qEnvironmentVariable("VARN_DB_PASSWORD");
    return env;
}

// Answers nullopt when the parameter is not a ConnectString='...' at all, which planConnection
// treats differently from a connect string with missing keys. Keys are trimmed and upper-cased, so
// lookups must use upper case; of a repeated key the last one wins.
std::optional<QMap<QString, QString>> parseConnectString(const QString &dbparm)
{
    static const QRegularExpression re(QStringLiteral("^\\s*ConnectString\\s*=\\s*'(.*)'\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(dbparm);
    if (!m.hasMatch())
        return std::nullopt;
    QString body = m.captured(1);
    // A quote inside the quoted parameter is written twice and is made single again before the
    // pairs are split.
    body.replace(QStringLiteral("''"), QStringLiteral("'"));
    QMap<QString, QString> kv;
    for (const QString &pair : splitPairs(body)) {
        // Only the first '=' divides key from value, so LINKS=tcpip(host=DB1) gives the key LINKS
        // with the value tcpip(host=DB1).
        const int eq = pair.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = pair.left(eq).trimmed().toUpper();
        if (key.isEmpty())
            continue;
        kv.insert(key, unbrace(pair.mid(eq + 1)));
    }
    return kv;
}

// "tcpip(host=DB1;port=5433)" gives host DB1 and port 5433. Keys are lower-cased here, unlike
// those of parseConnectString. Any other form of link gives an empty map, which planConnection
// reports as a link without a server.
QMap<QString, QString> parseLinks(const QString &links)
{
    QMap<QString, QString> out;
    static const QRegularExpression re(QStringLiteral("^\\s*tcpip\\s*\\((.*)\\)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(links);
    if (!m.hasMatch())
        return out;
    // Link parameters are separated by ';' (or ',').
    for (const QString &pair : m.captured(1).split(QRegularExpression(QStringLiteral("[;,]")))) {
        const int eq = pair.indexOf(u'=');
        if (eq < 0)
            continue;
        out.insert(pair.left(eq).trimmed().toLower(), pair.mid(eq + 1).trimmed());
    }
    return out;
}

// Compares whole names without regard to case; an unknown or empty name gives Driver::None, which
// planConnection turns into an error.
Driver driverForInterface(const QString &dbms)
{
    const QString n = dbms.toLower();
    static const QStringList pg = {QStringLiteral("postgresql"), QStringLiteral("postgres"), QStringLiteral("pgsql"),
                                   QStringLiteral("psql"), QStringLiteral("pg"), QStringLiteral("qpsql")};
    static const QStringList lite = {QStringLiteral("sqlite"), QStringLiteral("sqlite3"), QStringLiteral("qsqlite")};
    static const QStringList odbc = {QStringLiteral("odbc"), QStringLiteral("qodbc")};
    if (pg.contains(n))
        return Driver::PostgreSQL;
    if (lite.contains(n))
        return Driver::SQLite;
    if (odbc.contains(n))
        return Driver::ODBC;
    return Driver::None;
}

namespace {
// A server written as "host:port" (varn.ini's ServerName): the port is taken
// from behind the one colon. A name with several colons is an IPv6 address
// and stays whole. Answers false for a port that is not a number 1..65535.
bool placeServer(ConnectPlan &plan, const QString &server)
{
    // The whole text is the host until a single colon is found, so a plain name or an IPv6 address
    // leaves the plan's port untouched.
    plan.host = server;
    if (server.count(u':') != 1)
        return true;
    const qsizetype colon = server.indexOf(u':');
    const QString port = server.mid(colon + 1);
    bool ok = false;
    const int n = port.toInt(&ok);
    // toInt would also accept a sign, as in "+5433"; the pattern insists on digits alone. "db1:"
    // is refused as well, since an empty port is no number.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!ok || n < 1 || n > 65535 || !digits.match(port).hasMatch()) {
        // The callers set the driver to PostgreSQL beforehand, so it is taken back here to keep a
        // refused plan from naming a usable driver.
        plan.driver = Driver::None;
        plan.error = QStringLiteral("数据库服务器“%1”的端口“%2”不正确：端口是 1 到 65535 的数").arg(server, port);
        return false;
    }
    plan.host = server.left(colon);
    plan.port = n;
    return true;
}

// An embedded database file: an absolute path as it is; a name in the
// program directory when a file of that name is kept there, else in the
// data folder, which the connection makes.
void placeDatabaseFile(ConnectPlan &plan, const QString &file, const ConnectEnvironment &env)
{
    if (QDir::isAbsolutePath(file)) {
        plan.database = file;
        return;
    }
    const QString kept = QDir(env.programDir).filePath(file);
    if (QFileInfo::exists(kept)) {
        plan.database = kept;
        return;
    }
    plan.database = QDir(env.dataDir).filePath(file);
    plan.makeFolder = true;
}
} // namespace

ConnectPlan planConnection(const ConnectSettings &s, const ConnectEnvironment &env)
{
    ConnectPlan plan;
    const auto kv = parseConnectString(s.DBParm);

    // The two ODBC modes: the connect string names the data source and the
    // built-in account; links=tcpip(host=...) makes it the network mode.
    if (s.DBMS.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0 && kv) {
        const QString dsn = kv->value(QStringLiteral("DSN"));
        // An override from the environment takes precedence over the account in the connect
        // string, for the network mode and the ODBC data source alike.
        const QString user = env.dbUser.value_or(kv->value(QStringLiteral("UID")));
        const QString password = env.dbPassword.value_or(kv->value(QStringLiteral("PWD")));
        if (kv->contains(QStringLiteral("LINKS"))) {
            const auto link = parseLinks(kv->value(QStringLiteral("LINKS")));
            if (!link.contains(QStringLiteral("host"))) {
                plan.error = QStringLiteral("连接串的网络链接没有指定服务器：") + kv->value(QStringLiteral("LINKS"));
                return plan;
            }
            plan.driver = Driver::PostgreSQL;
            if (!placeServer(plan, link.value(QStringLiteral("host"))))
                return plan;
            // the link's own port= names it as well
            bool ok = false;
            // A numeric port= in the link wins over one written behind the host:
            // host=DB1:5433;port=6000 gives 6000. Without it the port from placeServer stays.
            const int port = link.value(QStringLiteral("port")).toInt(&ok);
            if (ok)
                plan.port = port;
            const QString eng = kv->value(QStringLiteral("ENG"));
            // ENG names the database on the server; the data source name stands in when it is
            // absent.
            plan.database = eng.isEmpty() ? dsn : eng;
            plan.user = user;
            plan.password = password;
            return plan;
        }
        if (dsn.isEmpty()) {
            plan.error = QStringLiteral("连接串没有指定数据源 (DSN)");
            return plan;
        }
        bool defined = false;
        // Whether the DSN is configured on this machine decides the driver: a known name goes
        // through ODBC, an unknown one becomes an SQLite file, so DSN=varn leads to varn.db. The
        // account is not carried into the SQLite plan.
        for (const QString &name : env.odbcDataSources)
            defined = defined || name.compare(dsn, Qt::CaseInsensitive) == 0;
        if (defined) {
            plan.driver = Driver::ODBC;
            plan.database = odbcConnectString(dsn, user, password);
            plan.user = user;
            plan.password = password;
            return plan;
        }
        plan.driver = Driver::SQLite;
        placeDatabaseFile(plan, dsn + QStringLiteral(".db"), env);
        plan.createIfNew = true;
        return plan;
    }

    // A directly named interface.
    plan.driver = driverForInterface(s.DBMS);
    switch (plan.driver) {
    case Driver::None:
        plan.error = QStringLiteral("不支持的数据库接口“%1”，可用的接口是 PostgreSQL、SQLite 和 ODBC").arg(s.DBMS);
        break;
    case Driver::PostgreSQL:
        // On a bad port placeServer has already filled in the error, so the plan is returned as it
        // is.
        if (!placeServer(plan, s.ServerName))
            break;
        plan.database = s.Database;
        plan.user = s.LogID;
        plan.password = s.LogPass;
        break;
    case Driver::SQLite: {
        QString file = s.Database;
        if (file.isEmpty()) {
            plan.driver = Driver::None;
            plan.error = QStringLiteral("没有指定数据库文件 (Database)");
            break;
        }
        // "varn" becomes "varn.db", while "data.sqlite" keeps its ending. Whatever follows the
        // last dot counts as an ending, so "v1.2" gets no ".db" either.
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".db");
        placeDatabaseFile(plan, file, env);
        plan.createIfNew = true;
        break;
    }
    case Driver::ODBC:
        // For a directly named ODBC interface, Database holds the data source name, and the plan's
        // database is the complete connect string.
        plan.database = odbcConnectString(s.Database, s.LogID, s.LogPass);
        plan.user = s.LogID;
        plan.password = s.LogPass;
        break;
    }
    return plan;
}

} // namespace rt::sql
