#include "runtime/sql/pgtool.h"

#include "runtime/sql/dbmaintenance.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

namespace rt::sql {

namespace {

QString absolute(const QString &file) { return QFileInfo(file).absoluteFilePath(); }

// A value of a libpq connection string: quoted, with \ and ' escaped.
QString conninfoValue(const QString &v)
{
    QString out = v;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QMap<QString, QString> pgEnvironment(const PgTarget &t)
{
    QMap<QString, QString> env;
    if (!t.host.isEmpty())
        env.insert(QStringLiteral("PGHOST"), t.host);
    if (t.port > 0)
        env.insert(QStringLiteral("PGPORT"), QString::number(t.port));
    if (!t.user.isEmpty())
        env.insert(QStringLiteral("PGUSER"), t.user);
    if (!t.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), t.password);
    env.insert(QStringLiteral("PGDATABASE"), t.database);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("15"));
    // The error texts are read by the program: the client speaks English.
    env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

// What a restore does, the same whether it goes to the database or is
// written out to be looked at first.
QStringList restoreOptions()
{
    return {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-owner"),
            QStringLiteral("--no-privileges"), QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error")};
}

} // namespace

ToolCommand pgDumpCommand(const PgTarget &t, const QString &file, int lockWaitMs)
{
    return {QStringLiteral("pg_dump"),
            {QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--lock-wait-timeout=%1").arg(lockWaitMs),
             QStringLiteral("--file=") + absolute(file)},
            pgEnvironment(t)};
}

ToolCommand pgRestoreListCommand(const PgTarget &t, const QString &file)
{
    return {QStringLiteral("pg_restore"), {QStringLiteral("--list"), absolute(file)}, pgEnvironment(t)};
}

ToolCommand pgRestoreScriptCommand(const PgTarget &t, const QString &file)
{
    return {QStringLiteral("pg_restore"), restoreOptions() << QStringLiteral("--file=-") << absolute(file), pgEnvironment(t)};
}

ToolCommand pgRestoreCommand(const PgTarget &t, const QString &file)
{
    ToolCommand c{QStringLiteral("pg_restore"),
                  restoreOptions() << QStringLiteral("--no-password")
                                   // only the database name travels here, as a quoted value
                                   << QStringLiteral("--dbname=dbname=") + conninfoValue(t.database) << absolute(file),
                  pgEnvironment(t)};
    return c;
}

ToolRun runTool(const ToolCommand &c, int boundMs, const ToolOutput &output, const ToolWatch &watch)
{
    ToolRun r;
    const QString exe = QStandardPaths::findExecutable(c.program);
    if (exe.isEmpty()) {
        r.err = QStringLiteral("找不到程序 %1（postgresql-client）").arg(c.program);
        return r;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = c.environment.begin(); it != c.environment.end(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(exe, c.arguments);
    if (!p.waitForStarted()) {
        r.err = p.errorString();
        return r;
    }
    r.started = true;
    QByteArray err;
    bool outputRefused = false;
    auto drain = [&] {
        const QByteArray out = p.readAllStandardOutput();
        if (!out.isEmpty() && output && !outputRefused && !output(out))
            outputRefused = true;
        // The error output is kept only as far as it is read.
        err += p.readAllStandardError();
        if (err.size() > 65536)
            err = err.left(65536);
    };
    QElapsedTimer since, watched;
    since.start();
    watched.start();
    bool stop = false;
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        drain();
        if (outputRefused) {
            stop = true;
            break;
        }
        if (since.elapsed() >= boundMs) {
            r.timedOut = true;
            stop = true;
            break;
        }
        if (watch && watched.elapsed() >= 200) {
            watched.restart();
            r.stopped = watch();
            if (!r.stopped.isEmpty()) {
                stop = true;
                break;
            }
        }
    }
    if (stop) {
        p.kill();
        p.waitForFinished(10000);
        drain();
        r.exitCode = -1;
    } else {
        p.waitForFinished(10000);
        drain();
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    r.err = QString::fromUtf8(err).trimmed();
    return r;
}

long pgToolErrorCode(const QString &text, int exitCode)
{
    const QString t = text.toLower();
    if (t.contains(QLatin1String("no space left on device")) || t.contains(QLatin1String("disk quota exceeded")))
        return kDiskFull;
    if (t.contains(QLatin1String("could not open input file")) || t.contains(QLatin1String("could not open output file"))
        || t.contains(QLatin1String("no such file or directory"))
        || (t.contains(QLatin1String("permission denied")) && !t.contains(QLatin1String("permission denied for")))
        || t.contains(QLatin1String("could not write")) || t.contains(QLatin1String("is a directory")))
        return kFileNotOpened;
    if (t.contains(QLatin1String("database")) && t.contains(QLatin1String("does not exist")))
        return kNoDatabase;
    // pg_dump waits for its table locks under a statement timeout.
    if (t.contains(QLatin1String("lock timeout")) || t.contains(QLatin1String("could not obtain lock"))
        || (t.contains(QLatin1String("statement timeout")) && t.contains(QLatin1String("lock table")))
        || t.contains(QLatin1String("being accessed by other users")) || t.contains(QLatin1String("deadlock detected")))
        return kDbInUse;
    if (t.contains(QLatin1String("not appear to be a valid archive")) || t.contains(QLatin1String("unsupported version"))
        || t.contains(QLatin1String("did not find magic string")) || t.contains(QLatin1String("could not read from input file"))
        || t.contains(QLatin1String("unexpected end of file")) || t.contains(QLatin1String("could not uncompress"))
        || t.contains(QLatin1String("unrecognized data block")) || t.contains(QLatin1String("found unexpected block"))
        || t.contains(QLatin1String("corrupt")) || t.contains(QLatin1String("could not find block")))
        return kNotABackup;
    return exitCode;
}

QString pgToolErrorText(const QString &text)
{
    const QString t = text.toLower();
    switch (pgToolErrorCode(text, -1)) {
    case kDiskFull:
        return QStringLiteral("磁盘已满，文件写不下");
    case kFileNotOpened:
        return QStringLiteral("不能打开或写入文件");
    case kNoDatabase:
        return QStringLiteral("数据库不存在");
    case kDbInUse:
        return QStringLiteral("其他工作站正在使用数据库，等待它释放数据表超时");
    case kNotABackup:
        return QStringLiteral("文件已损坏，或不是本系统的数据库备份");
    default:
        break;
    }
    if (t.contains(QLatin1String("password authentication failed")) || t.contains(QLatin1String("no password supplied")))
        return QStringLiteral("数据库账户或口令不对，不能登录数据库服务器");
    if (t.contains(QLatin1String("could not connect")) || t.contains(QLatin1String("connection refused"))
        || t.contains(QLatin1String("could not translate host name")) || t.contains(QLatin1String("timeout expired"))
        || (t.contains(QLatin1String("connection to server")) && t.contains(QLatin1String("failed"))))
        return QStringLiteral("不能连接到数据库服务器");
    if (t.contains(QLatin1String("server closed the connection")) || t.contains(QLatin1String("terminating connection"))
        || t.contains(QLatin1String("connection lost")))
        return QStringLiteral("与数据库服务器的连接中断了");
    if (t.contains(QLatin1String("must be owner")) || t.contains(QLatin1String("permission denied for")))
        return QStringLiteral("数据库账户没有足够的权限");
    if (t.contains(QLatin1String("out of memory")))
        return QStringLiteral("内存不足");
    if (t.contains(QLatin1String("statement timeout")))
        return QStringLiteral("数据库服务器上的操作超时");
    // Another refusal of the server: its own words, without the program's
    // frame around them.
    static const QRegularExpression serverText(QStringLiteral("(?:ERROR|FATAL):\\s+([^\\n]+)"));
    const auto m = serverText.match(text);
    if (m.hasMatch())
        return QStringLiteral("数据库服务器拒绝了操作：") + m.captured(1).trimmed();
    return QStringLiteral("数据库客户程序没有完成工作");
}

} // namespace rt::sql
