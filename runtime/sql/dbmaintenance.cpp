#include "runtime/sql/dbmaintenance.h"

#include "runtime/sql/backupcheck.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/embedded_use.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/transaction.h"
#include "runtime/sys/savefile.h"
#include "runtime/testing/sql_hooks.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include <sqlite3.h>

namespace rt::sql {

namespace {

QAtomicInt g_counter;

// A client program may take long on a large database; past this it is
// stopped and the work counts as failed.
constexpr int kToolBoundMs = 30 * 60 * 1000;
// Another session's or program's lock is waited for this long at most.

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

QString seconds(int ms) { return QString::number((ms + 999) / 1000); }

QString diskFullText(const QString &file)
{
    return QStringLiteral("磁盘已满，%1 所在的磁盘没有足够的空间写下文件").arg(QFileInfo(file).absolutePath());
}

// Copies from over to through the program's checked write: to is replaced
// whole or stays as it was. beforeReplace runs once every byte is on the
// disk, just before the new file takes the old one's place.
MaintenanceResult copyInto(const QString &from, const QString &to, const std::function<void()> &beforeReplace = {})
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return failure(kFileNotOpened, QStringLiteral("无法打开文件 %1").arg(from));
    SaveFile out(to);
    auto failed = [&] {
        if (out.diskFull())
            return failure(kDiskFull, diskFullText(to));
        return failure(kFileNotOpened, QStringLiteral("无法写入文件 %1：%2").arg(to, out.errorString()));
    };
    if (!out.open())
        return failed();
    for (;;) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty()) {
            if (in.error() != QFileDevice::NoError) {
                out.cancel();
                return failure(kFileNotOpened, QStringLiteral("无法读取文件 %1").arg(from));
            }
            break;
        }
        if (!out.write(block))
            return failed();
    }
    if (!out.flush())
        return failed();
    if (beforeReplace)
        beforeReplace();
    if (!out.commit())
        return failed();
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

// ---- embedded database ----------------------------------------------------

MaintenanceResult sqliteBackup(Transaction &tr, const QString &file)
{
    QString temp, error;
    if (!freeNameBeside(file, temp, error))
        return failure(kFileNotOpened, QStringLiteral("无法在 %1 写入文件：%2").arg(QFileInfo(file).absolutePath(), error));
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
        // SQLITE_BUSY, SQLITE_LOCKED; SQLITE_FULL; SQLITE_CANTOPEN, SQLITE_IOERR, SQLITE_READONLY
        if (code == 5 || code == 6)
            return failure(kDbInUse, text);
        if (code == 13)
            return failure(kDiskFull, diskFullText(file));
        if (code == 14 || code == 10 || code == 8)
            return failure(kFileNotOpened, text);
        return failure(code, text);
    }
    const MaintenanceResult r = copyInto(temp, absolute(file));
    QFile::remove(temp);
    return r;
}

// The database file taken for the restore: no other connection registered,
// none in the middle of a change (a program that does not register), and
// none let in until it is given back.
class SqliteAlone {
public:
    ~SqliteAlone()
    {
        if (m_probe)
            sqlite3_close_v2(m_probe);
    }
    MaintenanceResult take(const QString &live)
    {
        QString error;
        if (!m_use.takeAlone(live, error))
            return failure(kDbInUse, error);
        if (sqlite3_open_v2(QFile::encodeName(live).constData(), &m_probe, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return failure(kFileNotOpened, QStringLiteral("无法打开数据库文件 %1").arg(live));
        sqlite3_busy_timeout(m_probe, maintenanceLockBound());
        const int rc = sqlite3_exec(m_probe, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            return failure(kDbInUse, QStringLiteral("另有程序正在修改数据库，等待 %1 秒后仍没有结束").arg(seconds(maintenanceLockBound())));
        if (rc != SQLITE_OK)
            return failure(kFileNotOpened, QString::fromUtf8(sqlite3_errmsg(m_probe)));
        return {};
    }

private:
    EmbeddedUse m_use;
    sqlite3 *m_probe = nullptr;
};

MaintenanceResult sqliteRestore(Transaction &tr, const QString &file, const QString &live)
{
    if (!QFileInfo(file).isFile())
        return failure(kFileNotOpened, QStringLiteral("无法打开文件 %1").arg(file));
    // The backup is copied beside the database first, and that copy is what
    // is checked and what takes the database's place.
    QString copy, error;
    if (!freeNameBeside(live, copy, error))
        return failure(kFileNotOpened, QStringLiteral("无法在 %1 写入文件：%2").arg(QFileInfo(live).absolutePath(), error));
    MaintenanceResult r = copyInto(file, copy);
    if (r.ok())
        r = checkSqliteBackup(copy);
    if (!r.ok()) {
        QFile::remove(copy);
        if (r.dbCode == kFileNotOpened && !r.text.contains(file))
            r.text = QStringLiteral("无法打开文件 %1").arg(file);
        return r;
    }
    tr.rollback();
    tr.disconnect();
    {
        SqliteAlone alone;
        r = alone.take(live);
        if (r.ok()) {
            // Journals of the database that was there must not meet the new file.
            for (const char *suffix : {"-journal", "-wal", "-shm"})
                QFile::remove(live + QLatin1String(suffix));
            if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(live).constData()) != 0)
                r = failure(kFileNotOpened, QStringLiteral("无法替换数据库文件 %1：%2").arg(live, QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    QFile::remove(copy);
    return r;
}

// ---- PostgreSQL -------------------------------------------------------------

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

// A session of its own that looks at a client program's session on the
// server (found by its application name) and ends it when the program is
// stopped: a server session waiting for a lock does not notice that its
// client went away.
class PgWatcher {
public:
    explicit PgWatcher(const PgTarget &t)
        : m_name(QStringLiteral("vrt_maintenance_watch_%1").arg(g_counter.fetchAndAddOrdered(1)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(t.host);
        if (t.port > 0)
            db.setPort(t.port);
        db.setUserName(t.user);
        if (!t.password.isEmpty())
            db.setPassword(t.password);
        db.setDatabaseName(t.database);
        db.setConnectOptions(QStringLiteral("connect_timeout=15"));
        db.open();
    }
    ~PgWatcher()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // Whether the program's session waits for a lock now.
    bool waitsForLock(const QString &application)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.prepare(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE application_name = ? AND wait_event_type = 'Lock'"));
        q.addBindValue(application);
        return q.exec() && q.next() && q.value(0).toLongLong() > 0;
    }
    void end(const QString &application)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.prepare(QStringLiteral("SELECT pg_catalog.pg_terminate_backend(pid) FROM pg_catalog.pg_stat_activity "
                                 "WHERE application_name = ? AND pid <> pg_catalog.pg_backend_pid()"));
        q.addBindValue(application);
        q.exec();
    }

private:
    QString m_name;
};

QString applicationName(const char *what)
{
    return QStringLiteral("varn %1 %2-%3").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid()).arg(g_counter.fetchAndAddOrdered(1));
}

// Runs a client program against the server within the bounds: stopped when
// it waits for a lock longer than the lock bound (when watchLocks) or runs
// longer than the program bound; its server session is ended with it.
struct BoundedRun {
    ToolRun run;
    bool waitedForLock = false;
};
BoundedRun runOnServer(const PgTarget &t, ToolCommand c, bool watchLocks, const char *what)
{
    const QString app = applicationName(what);
    c.environment.insert(QStringLiteral("PGAPPNAME"), app);
    BoundedRun b;
    std::unique_ptr<PgWatcher> watcher;
    ToolWatch watch;
    QElapsedTimer waiting;
    if (watchLocks) {
        watcher = std::make_unique<PgWatcher>(t);
        watch = [&]() -> QString {
            if (!watcher->waitsForLock(app)) {
                waiting.invalidate();
                return {};
            }
            if (!waiting.isValid())
                waiting.start();
            if (waiting.elapsed() < maintenanceLockBound())
                return {};
            b.waitedForLock = true;
            return QStringLiteral("等待其他工作站释放数据表超过 %1 秒").arg(seconds(maintenanceLockBound()));
        };
    }
    b.run = runTool(c, maintenanceToolBound(), {}, watch);
    if (b.run.timedOut || !b.run.stopped.isEmpty()) {
        if (!watcher)
            watcher = std::make_unique<PgWatcher>(t);
        if (b.run.timedOut && watcher->waitsForLock(app))
            b.waitedForLock = true;
        watcher->end(app);
    }
    return b;
}

// Another session on the database than the transaction's own.
MaintenanceResult pgInUse(Transaction &tr)
{
    long others = 0;
    if (selectInto(tr,
                   QStringLiteral("SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE datname = current_database() "
                                  "AND pid <> pg_catalog.pg_backend_pid() AND usesysid IS NOT NULL "
                                  "AND (backend_type IS NULL OR backend_type = 'client backend')"),
                   {}, {others})
        != 0)
        return failure(tr.SQLDBCode, tr.SQLErrText);
    if (others > 0)
        return failure(kDbInUse, QStringLiteral("另有 %1 个连接正在使用数据库 %2").arg(others).arg(tr.database().databaseName()));
    return {};
}

MaintenanceResult pgBackup(const PgTarget &t, const QString &file)
{
    // pg_dump writes a file of its own beside the target; the target is then
    // written from it through the checked write.
    QString temp, error;
    if (!freeNameBeside(file, temp, error))
        return failure(kFileNotOpened, QStringLiteral("无法在 %1 写入文件：%2").arg(QFileInfo(file).absolutePath(), error));
    const BoundedRun b = runOnServer(t, pgDumpCommand(t, temp, maintenanceLockBound()), false, "backup");
    const ToolRun &r = b.run;
    if (!r.started || r.exitCode != 0) {
        QFile::remove(temp);
        if (!r.started)
            return failure(-1, r.err);
        if (r.timedOut)
            return failure(b.waitedForLock ? kDbInUse : -1,
                           QStringLiteral("备份超过 %1 秒没有完成，已停止%2")
                               .arg(seconds(maintenanceToolBound()),
                                    b.waitedForLock ? QStringLiteral("（其他工作站占用着数据表）") : QString()));
        const long code = pgToolErrorCode(r.err, r.exitCode);
        if (code == kDiskFull)
            return failure(kDiskFull, diskFullText(file));
        return failure(code, QStringLiteral("备份失败：") + pgToolErrorText(r.err));
    }
    const MaintenanceResult copied = copyInto(temp, absolute(file));
    QFile::remove(temp);
    return copied;
}

// The archive's table of contents and the statements its restore would
// send, read without a database.
MaintenanceResult pgCheckBackup(const PgTarget &t, const QString &archive)
{
    auto unreadable = [](const ToolRun &r) {
        if (!r.started)
            return failure(-1, r.err);
        if (r.timedOut)
            return failure(-1, QStringLiteral("读备份文件超过 %1 秒没有完成，已停止").arg(seconds(maintenanceToolBound())));
        if (pgToolErrorCode(r.err, r.exitCode) == kFileNotOpened)
            return failure(kFileNotOpened, QStringLiteral("无法读取备份文件"));
        return failure(kNotABackup, notABackupText(QStringLiteral("文件已损坏，不能读出其中的数据")));
    };
    QByteArray listing;
    const ToolRun list = runTool(pgRestoreListCommand(t, archive), maintenanceToolBound(), [&](const QByteArray &out) {
        listing += out;
        return listing.size() < (64 << 20);
    });
    if (!list.started || list.exitCode != 0)
        return unreadable(list);
    MaintenanceResult r = checkPgContents(QString::fromUtf8(listing));
    if (!r.ok())
        return r;
    PgScriptCheck script;
    const ToolRun statements = runTool(pgRestoreScriptCommand(t, archive), maintenanceToolBound(), [&](const QByteArray &out) {
        script.add(out);
        return true;
    });
    if (!statements.started || statements.exitCode != 0)
        return unreadable(statements);
    return script.finish();
}

MaintenanceResult pgRestore(Transaction &tr, const PgTarget &t, const QString &file)
{
    if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable())
        return failure(kFileNotOpened, QStringLiteral("无法打开文件 %1").arg(file));
    // What is checked is what is restored: a copy of the program's own.
    QTemporaryDir dir;
    if (!dir.isValid())
        return failure(kFileNotOpened, QStringLiteral("无法建立临时目录"));
    const QString archive = dir.filePath(QStringLiteral("restore.bak"));
    MaintenanceResult r = copyInto(file, archive);
    if (r.ok())
        r = pgCheckBackup(t, archive);
    if (!r.ok())
        return r;
    tr.rollback();
    r = pgInUse(tr);
    if (!r.ok())
        return r;
    // The connection's own locks would keep pg_restore from dropping tables.
    tr.disconnect();
    const BoundedRun b = runOnServer(t, pgRestoreCommand(t, archive), true, "restore");
    const ToolRun &run = b.run;
    if (!run.started)
        return failure(-1, run.err);
    if (!run.stopped.isEmpty())
        return failure(kDbInUse, QStringLiteral("恢复%1，已停止，数据库没有改变").arg(run.stopped));
    if (run.timedOut)
        return failure(b.waitedForLock ? kDbInUse : -1,
                       QStringLiteral("恢复超过 %1 秒没有完成，已停止，数据库没有改变").arg(seconds(maintenanceToolBound())));
    if (run.exitCode != 0)
        return failure(pgToolErrorCode(run.err, run.exitCode), QStringLiteral("恢复失败，数据库没有改变：") + pgToolErrorText(run.err));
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

int maintenanceToolBound()
{
    const int o = rt::test::maintenanceToolBoundOverride();
    return o > 0 ? o : kToolBoundMs;
}

int maintenanceLockBound()
{
    // A lock is waited for no longer than any statement of the program.
    const int o = rt::test::maintenanceLockBoundOverride();
    return o > 0 ? o : int(rt::sql::statementTimeout().count());
}

MaintenanceResult backupDatabase(Transaction &tr, const QString &file)
{
    if (file.trimmed().isEmpty())
        return finish(tr, failure(kFileNotOpened, QStringLiteral("没有给出备份文件名")));
    if (!tr.isConnected())
        return finish(tr, failure(-1, QStringLiteral("未连接到数据库")));
    if (tr.engine() == Transaction::Engine::ODBC)
        return finish(tr, failure(-1, kNoSuchEngine));
    if (QFileInfo(file).isDir())
        return finish(tr, failure(kFileNotOpened, QStringLiteral("%1 是一个目录").arg(file)));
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
