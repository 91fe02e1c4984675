/*
 * Builds the pg_dump and pg_restore command lines, runs one to its end or kills it, and turns its
 * error output into a native code or a Chinese sentence. A PgTarget becomes environment variables,
 * the command goes through runTool, and the err of the resulting ToolRun is what the text
 * functions read. They match English phrases, so they depend on the locale pgEnvironment sets.
 * pgToolErrorCode sorts the text and pgToolErrorText builds on its answer. pgToolVersionText has
 * to be asked before pgToolErrorText, which calls an unsupported archive version a damaged file.
 */
#include "runtime/sql/pgtool.h"

#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/failuretext.h"
#include "runtime/sql/savemark.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/toolprocess.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

namespace rt::sql {

namespace {

// pg_restore takes the archive as a bare argument, so a file named "-x.bak" would be read as an
// option; a full path starts with "/" and cannot be.
QString absolute(const QString &file) { return QFileInfo(file).absoluteFilePath(); }

// A client program's text without its own frame ("pg_dump: error: ").
QString withoutFrame(const QString &text)
{
    // (?m) lets ^ match at each line, so the frames of following "detail:" and "hint:" lines go
    // too.
    static const QRegularExpression frame(QStringLiteral("(?m)^pg_\\w+: (?:error|detail|hint|warning): "));
    QString t = text;
    return t.remove(frame);
}

// A value of a libpq connection string: quoted, with \ and ' escaped.
QString conninfoValue(const QString &v)
{
    QString out = v;
    // Backslashes first: the other way round, the backslash put before a quote would itself be
    // doubled. a'b\c becomes 'a\'b\\c'.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Fields left empty, or a port not above 0, are not set here, which leaves the client library its
// own defaults. The connect timeout is the statement timeout divided by 1000 and rounded up, at
// least 2: a count of 2001 gives 3, a count of 0 gives 2. Without that floor a 0 would make libpq
// wait without limit.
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
    // A server that does not answer is given up as any statement is.
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"),
               QString::number(std::max<long long>(2, (statementTimeout().count() + 999) / 1000)));
    // The error texts are read by the program: the client speaks English.
    env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));
    // LC_ALL overrides the other LC_ variables taken over from the desktop; the UTF-8 part suits
    // runTool, which decodes the error output as UTF-8.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

// What a restore does, the same whether it goes to the database or is
// written out to be looked at first.
QStringList restoreOptions()
{
    // --if-exists keeps --clean from failing on a table the database does not have yet, which
    // --exit-on-error would make fatal. With --single-transaction a restore that fails leaves the
    // database as it was.
    return {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-owner"),
            QStringLiteral("--no-privileges"), QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error")};
}

} // namespace

// --no-password makes a missing password an error instead of a prompt nobody would answer. A lock
// wait that runs out comes back from pgToolErrorCode as kDbInUse.
ToolCommand pgDumpCommand(const PgTarget &t, const QString &file, int lockWaitMs)
{
    // The marks saves leave (savemark.h) are the runtime's, not the
    // school's data: a backup holds the program's tables alone, as one
    // made before them did.
    return {QStringLiteral("pg_dump"),
            {QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--lock-wait-timeout=%1").arg(lockWaitMs),
             QStringLiteral("--exclude-table=") + QLatin1String(kSaveMarkTableQualified), QStringLiteral("--file=") + absolute(file)},
            pgEnvironment(t)};
}

// Listing reads the archive alone and needs no server, so an empty target will do; the environment
// still matters for the language of the errors.
ToolCommand pgRestoreListCommand(const PgTarget &t, const QString &file)
{
    return {QStringLiteral("pg_restore"), {QStringLiteral("--list"), absolute(file)}, pgEnvironment(t)};
}

// Without --dbname nothing is connected to; "--file=-" sends the script to standard output, where
// runTool hands it to its output callback.
ToolCommand pgRestoreScriptCommand(const PgTarget &t, const QString &file)
{
    return {QStringLiteral("pg_restore"), restoreOptions() << QStringLiteral("--file=-") << absolute(file), pgEnvironment(t)};
}

ToolCommand pgRestoreCommand(const PgTarget &t, const QString &file)
{
    // --dbname is what makes pg_restore write to a database at all. It also accepts a whole
    // connection string, so a plain name holding "=" would be read as one; hence the explicit
    // dbname= with a quoted value.
    ToolCommand c{QStringLiteral("pg_restore"),
                  restoreOptions() << QStringLiteral("--no-password")
                                   // only the database name travels here, as a quoted value
                                   << QStringLiteral("--dbname=dbname=") + conninfoValue(t.database) << absolute(file),
                  pgEnvironment(t)};
    return c;
}

// Callers look at started first: when it is false, err says why and no program ran. Otherwise err
// is the program's own error output, and exitCode is -1 for a run ended here.
ToolRun runTool(const ToolCommand &c, int boundMs, const ToolOutput &output, const ToolWatch &watch)
{
    ToolRun r;
    // PATH is searched on each call, so a change to it counts from the next run on.
    const QString exe = QStandardPaths::findExecutable(c.program);
    if (exe.isEmpty()) {
        r.err = QStringLiteral("找不到程序 %1（postgresql-client）").arg(c.program);
        return r;
    }
    QStringList env;
    for (auto it = c.environment.begin(); it != c.environment.end(); ++it)
        env << it.key() + QLatin1Char('=') + it.value();
    ToolProcess p;
    if (!p.start(exe, c.arguments, env)) {
        r.err = QStringLiteral("不能启动程序 %1（%2）").arg(exe, p.error());
        return r;
    }
    r.started = true;
    QByteArray err;
    bool outputRefused = false;
    // After a refusal the output is still taken from the process but no longer handed on, so the
    // callback is not called again once it has said no.
    auto drain = [&] {
        const QByteArray out = p.takeOutput();
        if (!out.isEmpty() && output && !outputRefused && !output(out))
            outputRefused = true;
        // The error output is kept only as far as it is read.
        err += p.takeErrorOutput();
        // Keeps the beginning, where the first error stands; the later ones often only follow from
        // it.
        if (err.size() > 65536)
            err = err.left(65536);
    };
    // since measures the whole run against boundMs; watched only spaces out the calls of watch and
    // is restarted at each.
    QElapsedTimer since, watched;
    since.start();
    watched.start();
    bool stop = false;
    // Looked at once: a stop asked for before the program started (取消
    // pressed between two steps) ends it before it does anything.
    if (watch) {
        r.stopped = watch();
        stop = !r.stopped.isEmpty();
    }
    while (!stop && !p.finished()) {
        p.wait(100);
        drain();
        if (outputRefused) {
            stop = true;
            break;
        }
        // Checked before watch, so a run past its bound is reported as timed out even if there is
        // a reason to stop it as well.
        if (since.elapsed() >= boundMs) {
            r.timedOut = true;
            stop = true;
            break;
        }
        if (watch && watched.elapsed() >= 200) {
            watched.restart();
            r.stopped = watch();
            // A program that ended meanwhile ended on its own: its exit
            // says how.
            if (!r.stopped.isEmpty() && p.finished())
                r.stopped.clear();
            if (!r.stopped.isEmpty()) {
                stop = true;
                break;
            }
        }
    }
    if (stop)
        p.kill();
    // Fetches what came in after the last round of the loop, or during a first round that never
    // happened; the last error lines would otherwise be lost.
    drain();
    // A run ended in the loop because output refused more has -1 with timedOut false and stopped
    // empty, so the caller has to remember its own refusal.
    r.exitCode = stop ? -1 : p.exitCode();
    r.err = QString::fromUtf8(err).trimmed();
    return r;
}

// The order of the tests decides, as one text can hold several of the phrases; a new phrase has to
// go where no earlier test takes it.
long pgToolErrorCode(const QString &text, int exitCode)
{
    const QString t = text.toLower();
    // Before the file errors: "could not write to output file: No space left on device" would
    // otherwise count as kFileNotOpened.
    if (t.contains(QLatin1String("no space left on device")) || t.contains(QLatin1String("disk quota exceeded")))
        return kDiskFull;
    // A server that is down can be reported as "connection to server on socket ... failed: No such
    // file or directory", which the next test would take for a missing backup file. A missing
    // database is also told while connecting, so "does not exist" goes on to the tests below.
    const bool connecting = t.contains(QLatin1String("connection to server")) || t.contains(QLatin1String("could not connect"));
    if (connecting && !t.contains(QLatin1String("does not exist")))
        return exitCode;
    // "permission denied for table x" is the server's refusal and not a file's, so it is left to
    // pgToolErrorText.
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
    // Nothing recognised: the caller gets its own exit code back, unchanged.
    return exitCode;
}

QString pgToolErrorText(const QString &text)
{
    const QString t = text.toLower();
    // Only the kind is wanted here; the -1 comes back for an unrecognised text and leads to the
    // default branch.
    switch (pgToolErrorCode(text, -1)) {
    case kDiskFull:
        return QStringLiteral("磁盘已满，文件写不下");
    case kFileNotOpened:
        return QStringLiteral("不能打开或写入文件");
    case kNoDatabase:
        if (const QString connecting = connectFailureText(withoutFrame(text)); !connecting.isEmpty())
            return connecting;
        return QStringLiteral("数据库不存在");
    case kDbInUse:
        return QStringLiteral("其他工作站正在使用数据库，等待它释放数据表超时");
    case kNotABackup:
        return QStringLiteral("文件已损坏，或不是本系统的数据库备份");
    default:
        break;
    }
    // Connection failures arrive here because pgToolErrorCode returns them without a code of their
    // own.
    if (const QString connecting = connectFailureText(withoutFrame(text)); !connecting.isEmpty())
        return connecting;
    if (t.contains(QLatin1String("server closed the connection")) || t.contains(QLatin1String("terminating connection"))
        || t.contains(QLatin1String("connection lost")))
        return QStringLiteral("与数据库服务器的连接中断了");
    if (t.contains(QLatin1String("must be owner")) || t.contains(QLatin1String("permission denied for")))
        return QStringLiteral("数据库账户没有足够的权限");
    if (t.contains(QLatin1String("out of memory")))
        return QStringLiteral("内存不足");
    // A timeout while locking tables was already answered as kDbInUse, so this is some other
    // statement.
    if (t.contains(QLatin1String("statement timeout")))
        return QStringLiteral("数据库服务器上的操作超时");
    // Another refusal of the server ("ERROR:", "FATAL:"), or of the client
    // program itself ("error:"): its own words in brackets.
    static const QRegularExpression serverText(QStringLiteral("(ERROR|FATAL):\\s+([^\\n]+)"));
    // Case matters here, and it goes before the client's pattern, which ignores case. Of
    // "pg_restore: error: could not execute query: ERROR:  relation x already exists" this quotes
    // "relation x already exists"; the other would start at the first "error:".
    if (const auto m = serverText.match(text); m.hasMatch())
        return QStringLiteral("数据库服务器拒绝了操作（%1）").arg(m.captured(2).trimmed());
    static const QRegularExpression clientText(QStringLiteral("(?:error|fatal):\\s+([^\\n]+)"), QRegularExpression::CaseInsensitiveOption);
    if (const auto m = clientText.match(text); m.hasMatch())
        return QStringLiteral("数据库客户程序没有完成工作（%1）").arg(m.captured(1).trimmed());
    return QStringLiteral("数据库客户程序没有完成工作");
}

namespace {

// The versions an archive of pg_dump's custom format names in its header:
// its format's, the server's it was dumped from, and pg_dump's own.
struct ArchiveVersions {
    // format can be known while the other two are empty; a header that breaks off empties both of
    // them.
    QString format, server, dump;
};
// Walks the header field by field, since the version strings lie behind fields whose size and
// presence depend on the format. A file that cannot be opened or lacks the PGDMP mark gives three
// empty strings.
ArchiveVersions archiveVersions(const QString &archive)
{
    ArchiveVersions v;
    QFile f(archive);
    if (!f.open(QIODevice::ReadOnly))
        return v;
    const QByteArray h = f.read(4096);
    if (!h.startsWith("PGDMP") || h.size() < 11)
        return v;
    const int major = quint8(h[5]), minor = quint8(h[6]), intSize = quint8(h[8]);
    v.format = QStringLiteral("%1.%2").arg(major).arg(minor);
    // Makes minor versions compare as numbers: 1.4 is 104 and 1.16 is 116.
    const auto version = major * 100 + minor;
    qsizetype at = 11;
    bool ok = intSize > 0 && intSize <= 8;
    // An integer is a sign byte and then intSize bytes, lowest first: with a size of 4, the length
    // of "17.2" is 0, 4, 0, 0, 0. The first read that would pass the end clears ok, and every
    // later one then fails too, so one check at the end is enough.
    auto readInt = [&]() -> qint64 {
        if (!ok || at + 1 + intSize > h.size()) {
            ok = false;
            return 0;
        }
        const bool negative = h[at++] != 0;
        quint64 n = 0;
        for (int i = 0; i < intSize; ++i)
            n |= quint64(quint8(h[at++])) << (8 * i);
        return negative ? -qint64(n) : qint64(n);
    };
    auto readString = [&]() -> QString {
        const qint64 n = readInt();
        if (!ok || n < 0 || at + n > h.size()) {
            ok = false;
            return {};
        }
        const QString s = QString::fromUtf8(h.mid(at, n));
        at += n;
        return s;
    };
    // The value is not used, but its width has to be right or everything after it is read from the
    // wrong place: one byte from 1.15 on, a whole integer for 1.4 to 1.14.
    if (version >= 115)
        ++at;   // the compression's algorithm
    else if (version >= 104)
        readInt();   // its level
    else if (version >= 102)
        ++at;
    if (version >= 104) {
        for (int i = 0; i < 7; ++i)
            readInt();   // when it was made
        readString();    // the database's name
    }
    if (version >= 110) {
        v.server = readString();
        v.dump = readString();
    }
    if (!ok)
        v.server = v.dump = QString();
    return v;
}

// "17.2" of "pg_restore (PostgreSQL) 17.2"; empty when it does not say.
QString toolVersion(const QString &program)
{
    // Asks the program itself and takes the first number in its answer. One that is missing or
    // does not finish within 5 seconds gives an empty string, and the message then leaves the
    // local version out.
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return {};
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(exe, {QStringLiteral("--version")});
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    static const QRegularExpression number(QStringLiteral("(\\d+(?:\\.\\d+)*)"));
    return number.match(QString::fromUtf8(p.readAllStandardOutput())).captured(1);
}

// The major version a client must have to work with a server of version
// ("9.6" of 9.6.24, "17" of 17.2).
QString majorVersion(const QString &version)
{
    // Anything after a space is dropped first, so "16.4 (Debian)" gives "16". From 10 on the first
    // number alone is the major version; before that it takes two.
    const QStringList parts = version.section(QLatin1Char(' '), 0, 0).split(QLatin1Char('.'));
    if (parts.value(0).toInt() >= 10 || parts.size() < 2)
        return parts.value(0);
    return parts.value(0) + QLatin1Char('.') + parts.value(1);
}

} // namespace

QString pgToolVersionText(const QString &stderrText, const QString &archive)
{
    const QString t = stderrText.toLower();
    if (t.contains(QLatin1String("unsupported version")) && !archive.isEmpty()) {
        const ArchiveVersions v = archiveVersions(archive);
        const QString tool = toolVersion(QStringLiteral("pg_restore"));
        const QString made = v.server.isEmpty() ? QStringLiteral("较新版本的 PostgreSQL")
                                                : QStringLiteral("PostgreSQL %1 的 pg_dump %2").arg(v.server, v.dump);
        // pg_dump's own version comes before the server's, because the program that wrote the
        // archive set its format.
        const QString need = majorVersion(v.dump.isEmpty() ? v.server : v.dump);
        return QStringLiteral("这个备份由%1写成（备份格式 %2），本机的 pg_restore%3读不了这种格式。"
                              "请安装 PostgreSQL %4 或更新版本的客户程序（postgresql-client-%4）后再恢复")
            .arg(made, v.format, tool.isEmpty() ? QString() : QStringLiteral(" 是 %1 版，").arg(tool),
                 need.isEmpty() ? QStringLiteral("新") : need);
    }
    // pg_dump: "server version: 17.2; pg_dump version: 15.4"
    static const QRegularExpression mismatch(QStringLiteral("server version:\\s*([^;\\s]+)[^\\n]*pg_dump version:\\s*(\\S+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Matched on the text as it came. For "server version: 16.4; pg_dump version: 15.8" the client
    // to install is 16, after the server, since pg_dump refuses a server of a newer major version
    // than its own.
    if (const auto m = mismatch.match(stderrText); m.hasMatch()) {
        const QString server = m.captured(1), dump = m.captured(2);
        return QStringLiteral("数据库服务器是 PostgreSQL %1，本机的 pg_dump 是 %2 版，两者的版本不相配。"
                              "请安装与服务器相同版本的客户程序（postgresql-client-%3）后再备份")
            .arg(server, dump, majorVersion(server));
    }
    return {};
}

} // namespace rt::sql
