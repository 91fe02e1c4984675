#include "runtime/sql/failuretext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace rt::sql {

namespace {

QString bracketed(const QString &text)
{
    const QString t = text.simplified();
    return t.isEmpty() ? QString() : QStringLiteral("（%1）").arg(t);
}

// The password file as its user writes it: "~/.pgpass" in the home folder.
QString shown(const QString &file)
{
    const QString home = QDir::homePath();
    if (file.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~/") + file.mid(home.size() + 1);
    return file;
}

} // namespace

QString passwordFileModeText(const QString &file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & (S_IRWXG | S_IRWXO)))
        return {};
    return QStringLiteral("密码文件 %1 的权限必须是 600（只有它的主人能读写），否则其中的密码不会被使用。请执行：chmod 600 %1")
        .arg(shown(file));
}

QString connectFailureText(const QString &text, const QString &givenHost, const QString &givenPort)
{
    const QString t = text.toLower();
    QString host = givenHost, port = givenPort;
    static const QRegularExpression at(QStringLiteral("server at \"([^\"]*)\"(?: \\([^)]*\\))?, port (\\d+)"));
    static const QRegularExpression socket(QStringLiteral("\\.s\\.PGSQL\\.(\\d+)"));
    if (const auto m = at.match(text); m.hasMatch()) {
        if (host.isEmpty())
            host = m.captured(1);
        if (port.isEmpty())
            port = m.captured(2);
    } else if (const auto s = socket.match(text); s.hasMatch() && port.isEmpty()) {
        port = s.captured(1);
    }
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    if (port.isEmpty())
        port = QStringLiteral("5432");
    const QString words = bracketed(text);
    if (t.contains(QLatin1String("password authentication failed")))
        return QStringLiteral("密码不对，数据库服务器 %1 拒绝了登录。请改正密码文件（~/.pgpass）或环境变量 VARN_DB_PASSWORD 中的密码%2")
            .arg(host, words);
    if (t.contains(QLatin1String("no password supplied"))) {
        QString mode;
        const QString named = qEnvironmentVariable("PGPASSFILE");
        mode = passwordFileModeText(named.isEmpty() ? QDir::home().filePath(QStringLiteral(".pgpass")) : named);
        return QStringLiteral("数据库服务器 %1 要求密码，但没有找到密码。%2%3")
            .arg(host, mode.isEmpty() ? QStringLiteral("请在密码文件 ~/.pgpass 中写上密码") : mode, words);
    }
    if (t.contains(QLatin1String("could not translate host name")) || t.contains(QLatin1String("name or service not known")))
        return QStringLiteral("找不到数据库服务器 %1：服务器名写错了，或者网络不通。请检查 varn.ini 中的服务器名%2").arg(host, words);
    if (t.contains(QLatin1String("role")) && t.contains(QLatin1String("does not exist")))
        return QStringLiteral("数据库服务器 %1 上没有这个帐号，请检查 varn.ini 中的帐号%2").arg(host, words);
    if (t.contains(QLatin1String("database")) && t.contains(QLatin1String("does not exist")))
        return QStringLiteral("数据库服务器 %1 上没有这个数据库，请检查 varn.ini 中的数据库名%2").arg(host, words);
    if (t.contains(QLatin1String("no pg_hba.conf entry")))
        return QStringLiteral("数据库服务器 %1 不允许这台计算机或这个帐号连接，请管理员在服务器的 pg_hba.conf 中允许它%2").arg(host, words);
    if (t.contains(QLatin1String("too many clients")) || t.contains(QLatin1String("too many connections")))
        return QStringLiteral("数据库服务器 %1 的连接数已满，请稍后再试%2").arg(host, words);
    if (t.contains(QLatin1String("connection refused")) || t.contains(QLatin1String("timeout expired"))
        || t.contains(QLatin1String("timed out")) || t.contains(QLatin1String("no route to host"))
        || t.contains(QLatin1String("network is unreachable")) || t.contains(QLatin1String("is the server running"))
        || t.contains(QLatin1String("could not connect")) || t.contains(QLatin1String("没有回应"))
        || (t.contains(QLatin1String("connection to server")) && t.contains(QLatin1String("failed"))))
        return QStringLiteral("数据库服务器 %1 的端口 %2 没有应答：服务器没有运行，或者服务器名、端口写错了。"
                              "请检查服务器已经启动，以及 varn.ini 中的服务器名和端口%3")
            .arg(host, port, words);
    return {};
}

QString statementFailureText(const QString &text, const QString &databaseFile)
{
    const QString t = text.toLower();
    const QString folder = databaseFile.isEmpty() ? QString() : QFileInfo(databaseFile).absolutePath();
    if (t.contains(QLatin1String("readonly database")) || t.contains(QLatin1String("read-only file system"))
        || t.contains(QLatin1String("read only database")))
        return QStringLiteral("数据文件夹是只读的，修改不能保存。请让数据文件夹%1可以写入后再保存%2")
            .arg(folder.isEmpty() ? QString() : QStringLiteral(" %1 ").arg(QDir::toNativeSeparators(folder)), bracketed(text));
    if (t.contains(QLatin1String("database or disk is full")) || t.contains(QLatin1String("no space left on device"))
        || t.contains(QLatin1String("could not extend file")) || t.contains(QLatin1String("disk quota exceeded")))
        return QStringLiteral("磁盘已满，修改不能保存。请腾出磁盘空间后再保存%1").arg(bracketed(text));
    return text;
}

} // namespace rt::sql
