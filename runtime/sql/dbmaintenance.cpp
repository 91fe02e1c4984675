#include "runtime/sql/dbmaintenance.h"

#include "runtime/sql/backupcheck.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/embedded_use.h"
#include "runtime/sql/partfile.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/transaction.h"
#include "runtime/sql/transaction_p.h"
#include "runtime/sys/savefile.h"
#include "runtime/testing/sql_hooks.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include <sqlite3.h>
#include <unistd.h>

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

// Copies from into a part file, every byte on the disk at the end.
MaintenanceResult copyIntoPart(const QString &from, PartFile &part)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return failure(kFileNotOpened, QStringLiteral("无法打开文件 %1").arg(from));
    QFile &out = part.file();
    auto failed = [&](int error) {
        if (error == ENOSPC || error == EDQUOT)
            return failure(kDiskFull, diskFullText(part.fileName()));
        return failure(kFileNotOpened, QStringLiteral("无法写入文件 %1：%2").arg(part.fileName(), out.errorString()));
    };
    for (;;) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                return failure(kFileNotOpened, QStringLiteral("无法读取文件 %1").arg(from));
            break;
        }
        if (out.write(block) != block.size())
            return failed(errno);
    }
    if (!out.flush() || ::fsync(out.handle()) != 0)
        return failed(errno);
    return {};
}

// ---- embedded database ----------------------------------------------------

MaintenanceResult sqliteBackup(Transaction &tr, const QString &file)
{
    PartFile::removeLeftovers(file);
    PartFile part(file);
    QString error;
    if (!part.create(error))
        return failure(kFileNotOpened, QStringLiteral("无法在 %1 写入文件：%2").arg(QFileInfo(file).absolutePath(), error));
    // VACUUM cannot run inside a transaction: the work was committed above,
    // so AutoCommit runs it on its own.
    const bool autoCommit = tr.AutoCommit;
    tr.AutoCommit = true;
    QSqlQuery q(tr.database());
    bool ok = tr.prepare(q, QStringLiteral("VACUUM INTO ?"));
    if (ok) {
        q.addBindValue(part.fileName());
        ok = tr.exec(q);
    }
    const long code = tr.SQLDBCode;
    const QString text = tr.SQLErrText;
    q.finish();
    tr.AutoCommit = autoCommit;
    if (!ok) {
        // SQLITE_BUSY, SQLITE_LOCKED; SQLITE_FULL; SQLITE_CANTOPEN, SQLITE_IOERR, SQLITE_READONLY
        if (code == 5 || code == 6)
            return failure(kDbInUse, text);
        if (code == 13)
            return failure(kDiskFull, diskFullText(file));
        if (code == 14 || code == 10 || code == 8)
            return failure(kFileNotOpened, text);
        return failure(code, text);
    }
    return copyInto(part.fileName(), absolute(file));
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
    PartFile::removeLeftovers(live);
    PartFile copy(live);
    QString error;
    if (!copy.create(error))
        return failure(kFileNotOpened, QStringLiteral("无法在 %1 写入文件：%2").arg(QFileInfo(live).absolutePath(), error));
    MaintenanceResult r = copyIntoPart(file, copy);
    if (r.ok())
        r = checkSqliteBackup(copy.fileName());
    if (!r.ok()) {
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
            if (std::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(live).constData()) != 0)
                r = failure(kFileNotOpened, QStringLiteral("无法替换数据库文件 %1：%2").arg(live, QString::fromLocal8Bit(std::strerror(errno))));
            else
                copy.kept();
        }
    }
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

// Runs work on a thread of its own while this thread goes on handling its
// events: the window repaints and its 取消 can be pressed.
void awayFromEvents(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread worker([&] {
        work();
        done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    tick.start(50);
    while (!done)
        loop.exec();
    worker.join();
}

std::atomic<bool> g_cancel{false};

// Why a client program was stopped before its end.
enum class Stop { None, Lock, NoAnswer, Cancelled };

// A session of its own, on the thread that watches a client program, that
// looks every few seconds at the program's session on the server (found by
// its application name); each look is bounded like every statement of the
// program. The program is stopped when the user cancels, when its session
// waits for another session's lock longer than the lock bound (when
// watchLocks), and when the server does not answer, or shows no sign of the
// session's work, for a whole statement bound. Its session is ended with it:
// a server session does not notice that its client went away.
class PgWatcher {
public:
    PgWatcher(const PgTarget &t, QString application, bool watchLocks, QString progressFile)
        : m_name(QStringLiteral("vrt_maintenance_watch_%1").arg(g_counter.fetchAndAddOrdered(1))),
          m_application(std::move(application)), m_watchLocks(watchLocks), m_progressFile(std::move(progressFile))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(t.host);
        if (t.port > 0)
            db.setPort(t.port);
        db.setUserName(t.user);
        if (!t.password.isEmpty())
            db.setPassword(t.password);
        db.setDatabaseName(t.database);
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(std::max<qint64>(2, (statementTimeout().count() + 999) / 1000)));
        m_connected = db.open();
        if (!m_connected)
            m_connectError = db.lastError().text();
        // The progress of a COPY shows from PostgreSQL 14 on, that of a key
        // being built from 12 on; an older server shows the statements only.
        const PGconn *c = m_connected ? rt::txn::pgHandle(db) : nullptr;
        const int version = c ? PQserverVersion(c) : 0;
        const bool copy = version >= 140000, index = version >= 120000;
        m_lookSql = QStringLiteral("SELECT coalesce(string_agg(concat_ws('|', a.pid, a.state, a.wait_event_type, a.wait_event, "
                                   "a.query_start, a.state_change%1%2), ';'), ''), "
                                   "count(*) FILTER (WHERE EXISTS (SELECT 1 FROM pg_catalog.pg_locks l "
                                   "WHERE l.pid = a.pid AND NOT l.granted)) "
                                   "FROM pg_catalog.pg_stat_activity a %3 %4"
                                   "WHERE a.application_name = ? AND a.pid <> pg_catalog.pg_backend_pid()")
                        .arg(copy ? QStringLiteral(", c.bytes_processed, c.tuples_processed") : QString(),
                             index ? QStringLiteral(", i.blocks_done, i.tuples_done") : QString(),
                             copy ? QStringLiteral("LEFT JOIN pg_catalog.pg_stat_progress_copy c ON c.pid = a.pid") : QString(),
                             index ? QStringLiteral("LEFT JOIN pg_catalog.pg_stat_progress_create_index i ON i.pid = a.pid ") : QString());
        m_quiet.start();
        m_looked.start();
    }
    ~PgWatcher()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool connected() const { return m_connected; }
    QString connectError() const { return m_connectError; }
    Stop stop() const { return m_stop; }

    // Asked a few times a second while the program runs.
    QString watch()
    {
        if (g_cancel) {
            m_stop = Stop::Cancelled;
            return QStringLiteral("已取消");
        }
        if (m_looked.elapsed() < kLookEveryMs)
            return {};
        m_looked.restart();
        const qint64 bound = statementTimeout().count();
        // A lock waited for shows as not granted (m_lookSql): a session's
        // own record would go on saying so when it stopped after the lock
        // was granted.
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.prepare(m_lookSql);
        q.addBindValue(m_application);
        if (!boundedExec(q) || !q.next()) {
            m_stop = Stop::NoAnswer;
            return noAnswer(bound);
        }
        QString state = q.value(0).toString();
        const bool waitsForLock = q.value(1).toLongLong() > 0;
        if (!m_progressFile.isEmpty())
            state += QLatin1Char('#') + QString::number(QFileInfo(m_progressFile).size());
        // The session's work shows in its record on the server: each
        // statement, each row copied, each block of a key built, each
        // change of its state. A lock wait is bounded on its own.
        if (state != m_state || waitsForLock) {
            m_state = state;
            m_quiet.restart();
        } else if (m_quiet.elapsed() >= bound) {
            m_stop = Stop::NoAnswer;
            return noAnswer(bound);
        }
        if (!m_watchLocks || !waitsForLock) {
            m_waiting.invalidate();
            return {};
        }
        if (!m_waiting.isValid())
            m_waiting.start();
        if (m_waiting.elapsed() < maintenanceLockBound())
            return {};
        m_stop = Stop::Lock;
        return QStringLiteral("等待其他工作站释放数据表超过 %1 秒").arg(seconds(maintenanceLockBound()));
    }
    // Whether the program's session waits for a lock now.
    bool waitsForLock()
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.prepare(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_stat_activity a JOIN pg_catalog.pg_locks l "
                                 "ON l.pid = a.pid WHERE a.application_name = ? AND NOT l.granted"));
        q.addBindValue(m_application);
        return boundedExec(q) && q.next() && q.value(0).toLongLong() > 0;
    }
    // Ends the program's session on the server (on a new connection when
    // this one was given up).
    void end()
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (m_dropped) {
            db.close();
            if (!db.open())
                return;
            m_dropped = false;
        }
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT pg_catalog.pg_terminate_backend(pid) FROM pg_catalog.pg_stat_activity "
                                 "WHERE application_name = ? AND pid <> pg_catalog.pg_backend_pid()"));
        q.addBindValue(m_application);
        boundedExec(q);
    }

private:
    // A statement of this connection within the statement bound: a server
    // that does not answer is sent a cancel, then the connection given up.
    bool boundedExec(QSqlQuery &q)
    {
        if (m_dropped)
            return false;
        PGconn *c = rt::txn::pgHandle(QSqlDatabase::database(m_name, false));
        if (!c || PQstatus(c) != CONNECTION_OK)
            return false;
        std::shared_ptr<PGcancel> cancel(PQgetCancel(c), [](PGcancel *p) {
            if (p)
                PQfreeCancel(p);
        });
        const auto token = StatementWatch::instance().start(PQsocket(c), std::move(cancel), statementTimeout(), StatementWatch::kGrace);
        const bool ok = q.exec();
        const StatementWatch::Outcome o = StatementWatch::instance().stop(token);
        if (o == StatementWatch::Outcome::Dropped)
            m_dropped = true;
        return ok && o == StatementWatch::Outcome::Waiting;
    }
    static QString noAnswer(qint64 bound) { return QStringLiteral("数据库服务器超过 %1 秒没有回应").arg(seconds(int(bound))); }
    // How often the session is looked at.
    static constexpr qint64 kLookEveryMs = 2000;
    QString m_name;
    QString m_application;
    bool m_watchLocks;
    QString m_progressFile;
    bool m_connected = false;
    bool m_dropped = false;
    QString m_connectError;
    QString m_lookSql;   // what each look asks
    QString m_state;
    QElapsedTimer m_quiet, m_looked, m_waiting;
    Stop m_stop = Stop::None;
};

QString applicationName(const char *what)
{
    return QStringLiteral("varn %1 %2-%3").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid()).arg(g_counter.fetchAndAddOrdered(1));
}

// Runs a client program against the server, away from the window's events
// and within the bounds above or the program bound; its server session is
// ended with it.
struct BoundedRun {
    ToolRun run;
    bool waitedForLock = false;
    Stop stop = Stop::None;
};
BoundedRun runOnServer(const PgTarget &t, ToolCommand c, bool watchLocks, const char *what, const QString &progressFile = {})
{
    const QString app = applicationName(what);
    c.environment.insert(QStringLiteral("PGAPPNAME"), app);
    BoundedRun b;
    rt::test::beforeMaintenanceTool(c.program, c.arguments);
    awayFromEvents([&] {
        PgWatcher watcher(t, app, watchLocks, progressFile);
        if (!watcher.connected()) {
            b.run.err = watcher.connectError();
            b.stop = Stop::NoAnswer;
            return;
        }
        b.run = runTool(c, maintenanceToolBound(), {}, [&] { return watcher.watch(); });
        b.stop = watcher.stop();
        if (b.run.timedOut || !b.run.stopped.isEmpty()) {
            if (b.stop == Stop::Lock || (b.run.timedOut && watcher.waitsForLock()))
                b.waitedForLock = true;
            watcher.end();
        }
    });
    return b;
}

// A client program that does not talk to the server (reading an archive),
// away from the window's events; stopped when the user cancels.
ToolRun runAway(const ToolCommand &c, const ToolOutput &output, bool &cancelled)
{
    ToolRun r;
    rt::test::beforeMaintenanceTool(c.program, c.arguments);
    awayFromEvents([&] {
        r = runTool(c, maintenanceToolBound(), output, [] { return g_cancel ? QStringLiteral("已取消") : QString(); });
    });
    cancelled = r.stopped == QLatin1String("已取消");
    return r;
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

// A client program stopped before its end, said for a backup ("备份") or a
// restore ("恢复"); after says what stayed as it was.
MaintenanceResult stoppedRun(const BoundedRun &b, const QString &what, const QString &after)
{
    const ToolRun &r = b.run;
    MaintenanceResult m;
    switch (b.stop) {
    case Stop::Cancelled:
        m = failure(-1, QStringLiteral("已取消%1，数据库服务器上的%1工作已结束，%2").arg(what, after));
        m.cancelled = true;
        return m;
    case Stop::NoAnswer:
        if (!r.started && !r.err.isEmpty())
            return failure(-1, QStringLiteral("%1失败：不能连接到数据库服务器（%2）").arg(what, r.err));
        return failure(kStatementTimeoutCode,
                       QStringLiteral("%1，%2已停止，%3").arg(r.stopped, what, after));
    case Stop::Lock:
        return failure(kDbInUse, QStringLiteral("%1%2，已停止，%3").arg(what, r.stopped, after));
    case Stop::None:
        break;
    }
    return failure(b.waitedForLock ? kDbInUse : -1,
                   QStringLiteral("%1超过 %2 秒没有完成，已停止%3，%4")
                       .arg(what, seconds(maintenanceToolBound()),
                            b.waitedForLock ? QStringLiteral("（其他工作站占用着数据表）") : QString(), after));
}

MaintenanceResult pgBackup(const PgTarget &t, const QString &file)
{
    // pg_dump writes a file of its own beside the target; the target is then
    // written from it through the checked write.
    PartFile::removeLeftovers(file);
    PartFile part(file);
    QString error;
    if (!part.create(error))
        return failure(kFileNotOpened, QStringLiteral("无法在 %1 写入文件：%2").arg(QFileInfo(file).absolutePath(), error));
    const BoundedRun b = runOnServer(t, pgDumpCommand(t, part.fileName(), maintenanceLockBound()), false, "backup", part.fileName());
    const ToolRun &r = b.run;
    if (b.stop != Stop::None || r.timedOut)
        return stoppedRun(b, QStringLiteral("备份"), QStringLiteral("备份文件没有改变"));
    if (!r.started)
        return failure(-1, r.err);
    if (r.exitCode != 0) {
        const long code = pgToolErrorCode(r.err, r.exitCode);
        if (code == kDiskFull)
            return failure(kDiskFull, diskFullText(file));
        return failure(code, QStringLiteral("备份失败：") + pgToolErrorText(r.err));
    }
    return copyInto(part.fileName(), absolute(file));
}

// The archive's table of contents and the statements its restore would
// send, read without a database.
MaintenanceResult pgCheckBackup(const PgTarget &t, const QString &archive)
{
    auto unreadable = [](const ToolRun &r, bool cancelled) {
        if (cancelled) {
            MaintenanceResult m = failure(-1, QStringLiteral("已取消恢复，数据库没有改变"));
            m.cancelled = true;
            return m;
        }
        if (!r.started)
            return failure(-1, r.err);
        if (r.timedOut)
            return failure(-1, QStringLiteral("读备份文件超过 %1 秒没有完成，已停止").arg(seconds(maintenanceToolBound())));
        if (pgToolErrorCode(r.err, r.exitCode) == kFileNotOpened)
            return failure(kFileNotOpened, QStringLiteral("无法读取备份文件"));
        return failure(kNotABackup, notABackupText(QStringLiteral("文件已损坏，不能读出其中的数据")));
    };
    QByteArray listing;
    bool cancelled = false;
    const ToolRun list = runAway(pgRestoreListCommand(t, archive), [&](const QByteArray &out) {
        listing += out;
        return listing.size() < (64 << 20);
    }, cancelled);
    if (!list.started || list.exitCode != 0)
        return unreadable(list, cancelled);
    MaintenanceResult r = checkPgContents(QString::fromUtf8(listing));
    if (!r.ok())
        return r;
    PgScriptCheck script;
    const ToolRun statements = runAway(pgRestoreScriptCommand(t, archive), [&](const QByteArray &out) {
        script.add(out);
        return true;
    }, cancelled);
    if (!statements.started || statements.exitCode != 0)
        return unreadable(statements, cancelled);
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
    if (b.stop != Stop::None || run.timedOut)
        return stoppedRun(b, QStringLiteral("恢复"), QStringLiteral("数据库没有改变"));
    if (!run.started)
        return failure(-1, run.err);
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

void cancelMaintenance() { g_cancel = true; }

MaintenanceResult backupDatabase(Transaction &tr, const QString &file)
{
    g_cancel = false;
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
    g_cancel = false;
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
