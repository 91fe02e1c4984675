#include "runtime/sql/dbmaintenance.h"

#include "runtime/sql/install.h"
#include "runtime/sql/transaction.h"
#include "runtime/sys/savefile.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <functional>

namespace rt::sql {

namespace {

QAtomicInt g_checkCounter;

// A PostgreSQL client program may take long on a large database; past this
// it is stopped and the work counts as failed.
constexpr int kToolTimeoutMs = 2 * 60 * 60 * 1000;

MaintenanceResult failure(long code, const QString &text)
{
    MaintenanceResult r;
    r.code = -1;
    r.dbCode = code;
    r.text = text;
    return r;
}

// The result, also as the transaction's status of the last statement.
MaintenanceResult finish(Transaction &tr, MaintenanceResult r)
{
    if (r.ok())
        tr.setSuccess();
    else
        tr.setError(r.dbCode, r.text);
    return r;
}

QString absolute(const QString &file) { return QFileInfo(file).absoluteFilePath(); }

// Copies from over to through the program's checked write: to is replaced
// whole or stays as it was. beforeReplace runs once every byte is on the
// disk, just before the new file takes the old one's place.
MaintenanceResult copyInto(const QString &from, const QString &to, const std::function<void()> &beforeReplace = {})
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return failure(kFileNotOpened, in.errorString());
    SaveFile out(to);
    if (!out.open())
        return failure(kFileNotOpened, out.errorString());
    for (;;) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty()) {
            if (in.error() != QFileDevice::NoError) {
                out.cancel();
                return failure(kFileNotOpened, in.errorString());
            }
            break;
        }
        if (!out.write(block))
            return failure(kFileNotOpened, out.errorString());
    }
    if (!out.flush())
        return failure(kFileNotOpened, out.errorString());
    if (beforeReplace)
        beforeReplace();
    if (!out.commit())
        return failure(kFileNotOpened, out.errorString());
    return {};
}

// A free name for a new file beside target (the file itself is not made).
bool freeNameBeside(const QString &target, QString &name, QString &error)
{
    QTemporaryFile t(absolute(target) + QStringLiteral(".XXXXXX.part"));
    if (!t.open()) {
        error = t.errorString();
        return false;
    }
    name = t.fileName();
    t.close();
    t.remove();
    return true;
}

QSet<QString> missingTables(const QSet<QString> &present)
{
    QSet<QString> missing;
    for (const QString &t : programTables())
        if (!present.contains(t))
            missing.insert(t);
    return missing;
}

QString notABackupText(const QString &detail)
{
    return QStringLiteral("文件不是本系统的数据库备份：") + detail;
}

// ---- embedded database ----------------------------------------------------

MaintenanceResult sqliteBackup(Transaction &tr, const QString &file)
{
    QString temp, error;
    if (!freeNameBeside(file, temp, error))
        return failure(kFileNotOpened, error);
    // VACUUM cannot run inside a transaction: the work was committed above,
    // so AutoCommit runs it on its own.
    const bool autoCommit = tr.AutoCommit;
    tr.AutoCommit = true;
    QSqlQuery q(tr.database());
    bool ok = tr.prepare(q, QStringLiteral("VACUUM INTO ?"));
    if (ok) {
        q.addBindValue(temp);
        ok = tr.exec(q);
    }
    const long code = tr.SQLDBCode;
    const QString text = tr.SQLErrText;
    q.finish();
    tr.AutoCommit = autoCommit;
    if (!ok) {
        QFile::remove(temp);
        // SQLITE_BUSY, SQLITE_LOCKED; SQLITE_CANTOPEN, SQLITE_IOERR, SQLITE_READONLY
        if (code == 5 || code == 6)
            return failure(kDbInUse, text);
        if (code == 14 || code == 10 || code == 8)
            return failure(kFileNotOpened, text);
        return failure(code, text);
    }
    const MaintenanceResult r = copyInto(temp, absolute(file));
    QFile::remove(temp);
    return r;
}

// Looks at a file as a database of this system without changing it.
MaintenanceResult checkSqliteBackup(const QString &file)
{
    QFileInfo fi(file);
    if (!fi.isFile() || !fi.isReadable())
        return failure(kFileNotOpened, QStringLiteral("无法打开文件 %1").arg(file));
    const QString name = QStringLiteral("vrt_backup_check_%1").arg(g_checkCounter.fetchAndAddOrdered(1));
    MaintenanceResult r;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(fi.absoluteFilePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            r = failure(kFileNotOpened, db.lastError().text());
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
                r = failure(kNotABackup, notABackupText(q.lastError().databaseText()));
            } else {
                QStringList problems;
                while (q.next())
                    problems << q.value(0).toString();
                if (problems != QStringList{QStringLiteral("ok")}) {
                    r = failure(kNotABackup, notABackupText(problems.join(QLatin1Char('\n'))));
                } else {
                    QSet<QString> present;
                    QSqlQuery t(db);
                    if (t.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
                        while (t.next())
                            present.insert(t.value(0).toString().toLower());
                    const QSet<QString> missing = missingTables(present);
                    if (!missing.isEmpty()) {
                        QStringList l(missing.begin(), missing.end());
                        l.sort();
                        r = failure(kNotABackup, notABackupText(QStringLiteral("缺少数据表 ") + l.join(QStringLiteral(", "))));
                    }
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return r;
}

// Copies the backup over the database file in one step: the copy is
// written beside it and renamed over it only when complete.
MaintenanceResult replaceSqliteFile(const QString &backup, const QString &live)
{
    return copyInto(backup, live, [&live] {
        // Journals of the database that was there must not meet the new file.
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            QFile::remove(live + QLatin1String(suffix));
    });
}

MaintenanceResult sqliteRestore(Transaction &tr, const QString &file, const QString &live)
{
    MaintenanceResult r = checkSqliteBackup(file);
    if (!r.ok())
        return r;
    tr.rollback();
    tr.disconnect();
    r = replaceSqliteFile(file, live);
    return r;
}

// ---- PostgreSQL -------------------------------------------------------------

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

struct ToolRun {
    bool started = false;
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun runTool(const ToolCommand &c)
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
    if (!p.waitForFinished(kToolTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("%1 没有在规定时间内完成").arg(c.program);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return r;
}

MaintenanceResult toolFailure(const ToolRun &r)
{
    if (!r.started)
        return failure(-1, r.err);
    return failure(pgToolErrorCode(r.err, r.exitCode), r.err.isEmpty() ? QStringLiteral("exit %1").arg(r.exitCode) : r.err);
}

PgTarget pgTarget(const QSqlDatabase &db)
{
    PgTarget t;
    t.host = db.hostName();
    t.port = db.port();
    t.user = db.userName();
    t.password = db.password();
    t.database = db.databaseName();
    return t;
}

MaintenanceResult pgBackup(const PgTarget &t, const QString &file)
{
    // pg_dump writes a file of its own beside the target; the target is then
    // written from it through the checked write.
    QString temp, error;
    if (!freeNameBeside(file, temp, error))
        return failure(kFileNotOpened, error);
    const ToolRun r = runTool(pgDumpCommand(t, temp));
    if (!r.started || r.exitCode != 0) {
        QFile::remove(temp);
        return toolFailure(r);
    }
    const MaintenanceResult copied = copyInto(temp, absolute(file));
    QFile::remove(temp);
    return copied;
}

MaintenanceResult pgCheckBackup(const PgTarget &t, const QString &file)
{
    QFileInfo fi(file);
    if (!fi.isFile() || !fi.isReadable())
        return failure(kFileNotOpened, QStringLiteral("无法打开文件 %1").arg(file));
    const ToolRun r = runTool(pgRestoreListCommand(t, file));
    if (!r.started)
        return toolFailure(r);
    if (r.exitCode != 0)
        return failure(kNotABackup, notABackupText(r.err));
    // Lines of the table of contents: "214; 1259 16386 TABLE public fb_xsxx varn".
    static const QRegularExpression re(QStringLiteral("^\\s*\\d+;\\s*\\d+\\s+\\d+\\s+TABLE\\s+(\\S+)\\s+(\\S+)"),
                                       QRegularExpression::MultilineOption);
    QSet<QString> present;
    for (auto it = re.globalMatch(r.out); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1) != QLatin1String("DATA"))
            present.insert(m.captured(2).toLower());
    }
    const QSet<QString> missing = missingTables(present);
    if (!missing.isEmpty()) {
        QStringList l(missing.begin(), missing.end());
        l.sort();
        return failure(kNotABackup, notABackupText(QStringLiteral("缺少数据表 ") + l.join(QStringLiteral(", "))));
    }
    return {};
}

MaintenanceResult pgRestore(Transaction &tr, const PgTarget &t, const QString &file)
{
    MaintenanceResult r = pgCheckBackup(t, file);
    if (!r.ok())
        return r;
    // The connection's own locks would keep pg_restore from dropping tables.
    tr.rollback();
    tr.disconnect();
    const ToolRun run = runTool(pgRestoreCommand(t, file));
    if (!run.started || run.exitCode != 0)
        return toolFailure(run);
    return {};
}

const QString kNoSuchEngine = QStringLiteral("这种数据库接口不能备份或恢复");

// Connects the transaction again with its own settings.
void reconnect(Transaction &tr, MaintenanceResult &r)
{
    if (!tr.isConnected() && tr.connect() != 0) {
        r.reconnected = false;
        r.reconnectError = tr.SQLErrText;
        return;
    }
    r.reconnected = tr.isConnected();
}

} // namespace

QStringList programTables()
{
    static const QStringList tables = [] {
        QStringList l;
        static const QRegularExpression re(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(\\w+)"),
                                           QRegularExpression::CaseInsensitiveOption);
        for (const QString &s : splitSqlScript(schemaScript())) {
            const auto m = re.match(s);
            if (m.hasMatch())
                l << m.captured(1).toLower();
        }
        return l;
    }();
    return tables;
}

ToolCommand pgDumpCommand(const PgTarget &t, const QString &file)
{
    return {QStringLiteral("pg_dump"),
            {QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--file=") + absolute(file)},
            pgEnvironment(t)};
}

ToolCommand pgRestoreListCommand(const PgTarget &t, const QString &file)
{
    return {QStringLiteral("pg_restore"), {QStringLiteral("--list"), absolute(file)}, pgEnvironment(t)};
}

ToolCommand pgRestoreCommand(const PgTarget &t, const QString &file)
{
    ToolCommand c{QStringLiteral("pg_restore"),
                  {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-owner"),
                   QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
                   QStringLiteral("--no-password"),
                   // only the database name travels here, as a quoted value
                   QStringLiteral("--dbname=dbname=") + conninfoValue(t.database), absolute(file)},
                  pgEnvironment(t)};
    // Other workstations' locks make the restore give up instead of waiting.
    c.environment.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c lock_timeout=15000"));
    return c;
}

long pgToolErrorCode(const QString &text, int exitCode)
{
    const QString t = text.toLower();
    if (t.contains(QLatin1String("could not open input file")) || t.contains(QLatin1String("could not open output file"))
        || t.contains(QLatin1String("no such file or directory")) || t.contains(QLatin1String("permission denied"))
        || t.contains(QLatin1String("could not write")) || t.contains(QLatin1String("is a directory")))
        return kFileNotOpened;
    if (t.contains(QLatin1String("database")) && t.contains(QLatin1String("does not exist")))
        return kNoDatabase;
    if (t.contains(QLatin1String("lock timeout")) || t.contains(QLatin1String("being accessed by other users"))
        || t.contains(QLatin1String("deadlock detected")))
        return kDbInUse;
    if (t.contains(QLatin1String("not appear to be a valid archive")) || t.contains(QLatin1String("unsupported version"))
        || t.contains(QLatin1String("did not find magic string")))
        return kNotABackup;
    return exitCode;
}

MaintenanceResult backupDatabase(Transaction &tr, const QString &file)
{
    if (file.trimmed().isEmpty())
        return finish(tr, failure(kFileNotOpened, QStringLiteral("没有给出备份文件名")));
    if (!tr.isConnected())
        return finish(tr, failure(-1, QStringLiteral("未连接到数据库")));
    if (tr.engine() == Transaction::Engine::ODBC)
        return finish(tr, failure(-1, kNoSuchEngine));
    // The backup holds what is committed: pending work goes in first.
    if (tr.commit() != 0)
        return finish(tr, failure(tr.SQLDBCode, tr.SQLErrText));
    if (tr.engine() == Transaction::Engine::SQLite)
        return finish(tr, sqliteBackup(tr, file));
    const PgTarget target = pgTarget(tr.database());
    return finish(tr, pgBackup(target, file));
}

MaintenanceResult restoreDatabase(Transaction &tr, const QString &file)
{
    if (file.trimmed().isEmpty())
        return finish(tr, failure(kFileNotOpened, QStringLiteral("没有给出备份文件名")));
    if (!tr.isConnected())
        return finish(tr, failure(-1, QStringLiteral("未连接到数据库")));
    if (tr.engine() == Transaction::Engine::ODBC)
        return finish(tr, failure(-1, kNoSuchEngine));
    MaintenanceResult r;
    if (tr.engine() == Transaction::Engine::SQLite) {
        const QString live = tr.database().databaseName();
        if (live.isEmpty() || live == QLatin1String(":memory:"))
            return finish(tr, failure(-1, QStringLiteral("内存数据库不能恢复")));
        r = sqliteRestore(tr, file, QFileInfo(live).absoluteFilePath());
    } else {
        const PgTarget target = pgTarget(tr.database());
        r = pgRestore(tr, target, file);
    }
    reconnect(tr, r);
    return finish(tr, r);
}

} // namespace rt::sql
