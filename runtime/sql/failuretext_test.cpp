// Every failure a person can meet at login, save, backup and restore says in
// Chinese what is wrong and what to do; the library's own words follow in
// brackets at most.
#include "runtime/sql/failuretext.h"

#include "runtime/sql/passwordfile.h"
#include "runtime/sql/pgtool.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rt::sql;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

// The message says the Chinese part first; the library's words only inside
// the brackets.
void expectChineseFirst(const QString &message, const QString &library)
{
    EXPECT_FALSE(message.isEmpty());
    const qsizetype open = message.indexOf(QStringLiteral("（"));
    const QString own = open < 0 ? message : message.left(open);
    for (const char *english : {"FATAL", "failed", "refused", "readonly", "full", "error"})
        EXPECT_FALSE(own.contains(QLatin1String(english), Qt::CaseInsensitive)) << s(message);
    if (!library.isEmpty()) {
        EXPECT_TRUE(message.contains(library.simplified())) << s(message);
    }
}

TEST(FailureText, ConnectionFailuresOfLoginBackupAndRestoreAreSaidInChinese)
{
    struct Case {
        const char *library;
        const char *want;
    };
    const Case cases[] = {
        {"connection to server at \"db\" (10.0.0.5), port 5432 failed: FATAL:  password authentication failed for user \"varn\"",
         "密码不对"},
        {"connection to server at \"localhost\" (127.0.0.1), port 5999 failed: Connection refused\n"
         "\tIs the server running on that host and accepting TCP/IP connections?",
         "数据库服务器 localhost 的端口 5999 没有应答"},
        {"connection to server on socket \"/tmp/.s.PGSQL.5998\" failed: No such file or directory\n\tIs the server running locally",
         "端口 5998 没有应答"},
        {"connection to server at \"db\" (10.0.0.5), port 5432 failed: timeout expired", "数据库服务器 db 的端口 5432 没有应答"},
        {"could not translate host name \"dbx\" to address: Name or service not known", "找不到数据库服务器"},
        // The program's database and account are made by scripts/setup-server;
        // the network mode's varn.ini names neither.
        {"connection to server at \"db\" (10.0.0.5), port 5432 failed: FATAL:  database \"varnx\" does not exist",
         "数据库服务器 db 上没有数据库“varnx”。请服务器的管理员运行 scripts/setup-server"},
        {"connection to server at \"db\" (10.0.0.5), port 5432 failed: FATAL:  role \"x\" does not exist",
         "数据库服务器 db 上没有帐号“x”。请服务器的管理员运行 scripts/setup-server"},
        // The server answered and refused by its access rules: it runs.
        {"connection to server at \"db\" (10.0.0.5), port 5432 failed: FATAL:  pg_hba.conf rejects connection for host "
         "\"10.0.0.7\", user \"varn\", database \"varn\", no encryption",
         "数据库服务器 db 按它的访问规则（pg_hba.conf）拒绝了这台计算机或这个帐号的连接"},
        {"connection to server at \"db\" (10.0.0.5), port 5432 failed: FATAL:  no pg_hba.conf entry for host \"10.0.0.7\", "
         "user \"varn\", database \"varn\", no encryption",
         "拒绝了这台计算机或这个帐号的连接"},
    };
    for (const Case &c : cases) {
        const QString library = QString::fromUtf8(c.library);
        const QString text = connectFailureText(library);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.want))) << c.library << "\n" << s(text);
        expectChineseFirst(text, library);
        // Never a remedy that cannot be followed: no running server said not
        // to run, no setting of varn.ini that the network mode does not have.
        if (library.contains(QLatin1String("FATAL"))) {
            EXPECT_FALSE(text.contains(QStringLiteral("没有应答"))) << s(text);
            EXPECT_FALSE(text.contains(QStringLiteral("没有运行"))) << s(text);
            EXPECT_FALSE(text.contains(QStringLiteral("varn.ini 中的数据库名"))) << s(text);
        }
        // The backup's and restore's client programs say it the same way.
        const QString tool = pgToolErrorText(QStringLiteral("pg_dump: error: ") + library);
        EXPECT_TRUE(tool.contains(QString::fromUtf8(c.want))) << s(tool);
    }
    EXPECT_TRUE(connectFailureText(QStringLiteral("connection refused"), QStringLiteral("school-db"), QStringLiteral("6000"))
                    .contains(QStringLiteral("数据库服务器 school-db 的端口 6000 没有应答")));
    EXPECT_TRUE(connectFailureText(QStringLiteral("ERROR: syntax error at or near \"x\"")).isEmpty());
    // The program's own side connection that got no answer to its connect.
    EXPECT_TRUE(connectFailureText(QStringLiteral("数据库服务器没有回应"), QStringLiteral("school-db"), QStringLiteral("6000"))
                    .contains(QStringLiteral("数据库服务器 school-db 的端口 6000 没有应答")));
}

TEST(FailureText, WritesThatCannotBeDoneAreSaidInChinese)
{
    struct Case {
        const char *library;
        const char *want;
    };
    const Case cases[] = {
        {"attempt to write a readonly database", "数据文件夹是只读的"},
        {"database or disk is full", "磁盘已满"},
        {"ERROR:  could not extend file \"base/16384/16385\": No space left on device", "磁盘已满"},
    };
    for (const Case &c : cases) {
        const QString library = QString::fromUtf8(c.library);
        const QString text = statementFailureText(library, QStringLiteral("/data/varn/varn.db"));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.want))) << s(text);
        expectChineseFirst(text, library);
    }
    EXPECT_TRUE(statementFailureText(QStringLiteral("attempt to write a readonly database"), QStringLiteral("/data/varn/varn.db"))
                    .contains(QStringLiteral("/data/varn")));
    // A database file that cannot be opened names its folder and why, as
    // far as the folder tells.
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("gone/varn.db"));
    const QString open = statementFailureText(QStringLiteral("unable to open database file Error opening database"), missing);
    EXPECT_TRUE(open.contains(QStringLiteral("数据文件夹 %1 不存在").arg(dir.filePath(QStringLiteral("gone"))))) << s(open);
    expectChineseFirst(open, QStringLiteral("unable to open database file"));
    const QString made = newDatabaseFailureText(QStringLiteral("database or disk is full"), dir.filePath(QStringLiteral("varn.db")));
    EXPECT_TRUE(made.contains(QStringLiteral("磁盘已满，不能在数据文件夹 %1 中建立数据库").arg(dir.path()))) << s(made);
    expectChineseFirst(made, QStringLiteral("database or disk is full"));
    // Anything else stays as it was.
    EXPECT_EQ(statementFailureText(QStringLiteral("UNIQUE constraint failed: fb_xsxx.bh")),
              QStringLiteral("UNIQUE constraint failed: fb_xsxx.bh"));
}

// A password file others may read is passed over by the client library:
// the message says so, with the line that mends it, instead of asking for
// the line the file already holds.
TEST(FailureText, APasswordFileOthersMayReadIsNamedWithItsChmodLine)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pgpass"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("db:5432:varn:varn:secret\n");
    f.close();
    ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString text = missingPasswordText(QStringLiteral("db"), QStringLiteral("5432"), QStringLiteral("varn"), QStringLiteral("varn"), file);
    EXPECT_TRUE(text.contains(QStringLiteral("的权限必须是 600"))) << s(text);
    EXPECT_TRUE(text.contains(QStringLiteral("chmod 600 ") + file)) << s(text);
    ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_TRUE(passwordFileModeText(file).isEmpty());
    EXPECT_FALSE(missingPasswordText(QStringLiteral("db"), QStringLiteral("5432"), QStringLiteral("varn"), QStringLiteral("varn"), file)
                     .contains(QStringLiteral("chmod")));
}

} // namespace
