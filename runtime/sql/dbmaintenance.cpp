#include "runtime/sql/dbmaintenance.h"

#include "runtime/sql/backupcheck.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/embedded_use.h"
#include "runtime/sql/failuretext.h"
#include "runtime/sql/partfile.h"
#include "runtime/sql/savemark.h"
#include "runtime/sql/sideconnection.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/toolworker.h"
#include "runtime/sql/transaction.h"
#include "runtime/sql/transaction_p.h"
#include "runtime/sys/checkedwriter.h"
#include "runtime/sys/filerename.h"
#include "runtime/sys/ownfile.h"
#include "runtime/sys/savefile.h"
#include "runtime/testing/sql_hooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace rt::sql {

namespace {

// A client program may take long on a large database; past this it is
// stopped and the work counts as failed.
constexpr int kToolBoundMs = 30 * 60 * 1000;

MaintenanceResult failure(long code, const QString &text)
{
    MaintenanceResult r;
    r.code = -1;
    r.dbCode = code;
    r.text = text;
    return r;
}

// 取消 pressed before the backup took the old one's place, or before the
// restore changed anything.
MaintenanceResult cancelled(const QString &text)
{
    MaintenanceResult m = failure(-1, text);
    m.cancelled = true;
    return m;
}
MaintenanceResult cancelledBackup() { return cancelled(QStringLiteral("已取消备份，备份文件没有改变")); }
MaintenanceResult cancelledRestore() { return cancelled(QStringLiteral("已取消恢复，数据库没有改变")); }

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

// A file that could not be opened or written: its path is wrong (the folder
// is not there, a name of it is no folder, or the name is a folder), or it
// failed for another reason the text gives.
long fileCode(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kFileNotOpened;
    default:
        return kFileFailed;
    }
}

// A part file that could not be made beside file.
long partCode(const QString &file) { return QFileInfo(QFileInfo(file).absolutePath()).isDir() ? kFileFailed : kFileNotOpened; }

QString seconds(int ms) { return QString::number((ms + 999) / 1000); }

QString diskFullText(const QString &file)
{
    return QStringLiteral("磁盘已满，%1 所在的磁盘没有足够的空间写下文件").arg(QFileInfo(file).absolutePath());
}

// Copies from over to through the program's checked write: to is replaced
// whole or stays as it was.
MaintenanceResult copyInto(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return failure(kFileNotOpened, QStringLiteral("无法打开文件 %1").arg(from));
    SaveFile out(to);
    auto failed = [&] {
        if (out.diskFull())
            return failure(kDiskFull, diskFullText(to));
        return failure(out.refused() ? kFileFailed : fileCode(out.errorNumber()), QStringLiteral("无法写入文件 %1：%2").arg(to, out.reason()));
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
    // Through the checked writer: a write the system takes only in part is
    // written on until it gives its reason, and the copy is whole only when
    // the file's size is every byte read.
    rt::CheckedWriter out(part.file().handle());
    auto failed = [&] {
        const int error = out.errorNumber();
        if (error == ENOSPC || error == EDQUOT)
            return failure(kDiskFull, diskFullText(part.fileName()));
        return failure(fileCode(error), QStringLiteral("无法写入文件 %1（%2）").arg(part.fileName(), out.systemText()));
    };
    for (;;) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                return failure(kFileNotOpened, QStringLiteral("无法读取文件 %1").arg(from));
            break;
        }
        if (out.write(block) != block.size() || out.failed())
            return failed();
    }
    if (!out.finish())
        return failed();
    return {};
}

// ---- embedded database ----------------------------------------------------

// The part file, every byte of it on the disk, takes the target's place:
// the backup is written once, beside the target, and needs no more room
// than its own. Only the file the program wrote does (another program may
// have put one of its own under the part file's name), and only while 取消
// was not pressed, and only while the name the user gave (a link, maybe)
// still leads to the target. The target keeps its permissions; a new one
// gets those of a new file.
MaintenanceResult commitPart(PartFile &part, const QString &target, const QString &named)
{
    if (maintenanceCancel())
        return cancelledBackup();
    QFile &f = part.file();
    if (const int error = rt::syncFile(f.handle())) {
        if (error == ENOSPC || error == EDQUOT)
            return failure(kDiskFull, diskFullText(target));
        return failure(fileCode(error), QStringLiteral("无法写入文件 %1（%2）").arg(target, QString::fromLocal8Bit(std::strerror(error))));
    }
    // What is there now is checked again (it may have changed while the
    // backup was written) and what it has is given to the new file.
    if (const QString refusal = rt::refusalToReplace(target); !refusal.isEmpty())
        return failure(kFileFailed, QStringLiteral("备份失败：") + refusal);
    if (QFileInfo::exists(target)) {
        if (const QString refusal = rt::keepAttributesOf(target, f.handle()); !refusal.isEmpty())
            return failure(kFileFailed, QStringLiteral("备份失败：") + refusal);
    } else {
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    const int error = rt::renameOwnFile(f.handle(), part.fileName(), target, absolute(named));
    if (error == rt::kReplacedByAnother)
        return failure(kFileFailed, QStringLiteral("备份失败：") + rt::replacedByAnotherText(part.fileName()));
    if (error == rt::kLeadsElsewhere)
        return failure(kFileFailed, QStringLiteral("备份失败：") + rt::leadsElsewhereText(absolute(named)));
    if (error != 0)
        return failure(fileCode(error), QStringLiteral("无法写入文件 %1（%2）").arg(target, QString::fromLocal8Bit(std::strerror(error))));
    rt::unmarkOwnFile(f.handle());
    part.kept();
    return {};
}

// The embedded backup written into the part file reads as a database (its
// pages and their order), checked on the file the program wrote.
MaintenanceResult readsAsDatabase(PartFile &part)
{
    if (!part.isOwn())
        return failure(kFileFailed, QStringLiteral("备份失败：") + rt::replacedByAnotherText(part.fileName()));
    sqlite3 *db = nullptr;
    QString answer;
    rt::test::aboutToSendSql(QStringLiteral("PRAGMA quick_check"));
    if (sqlite3_open_v2(QFile::encodeName(part.fileName()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            answer = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        else
            answer = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    if (answer == QLatin1String("ok"))
        return {};
    return failure(kFileFailed, QStringLiteral("备份失败：写下的备份文件读不出数据库，原来的备份文件没有改变（%1）").arg(answer));
}

// VACUUM INTO on the transaction's own connection, on this thread.
MaintenanceResult vacuumInto(Transaction &tr, const QString &part, const QString &file)
{
    // VACUUM cannot run inside a transaction: the work was committed
    // before, so AutoCommit runs it on its own.
    const bool autoCommit = tr.AutoCommit;
    tr.AutoCommit = true;
    QSqlQuery q(tr.database());
    bool ok = tr.prepare(q, QStringLiteral("VACUUM INTO ?"));
    if (ok) {
        q.addBindValue(part);
        ok = tr.exec(q);
    }
    const long code = tr.SQLDBCode;
    const QString text = tr.SQLErrText;
    q.finish();
    tr.AutoCommit = autoCommit;
    if (ok)
        return {};
    if (code == SQLITE_FULL)
        return failure(kDiskFull, diskFullText(file));
    return failure(code, QStringLiteral("备份失败（%1）").arg(text));
}

// VACUUM INTO the part file on a connection of its own, away from the
// window's events; the user's cancel interrupts it. file is the one written,
// named the name the user gave (a link to file, maybe).
MaintenanceResult sqliteBackup(Transaction &tr, const QString &file, const QString &named)
{
    const QString live = tr.database().databaseName();
    // A backup over the database's own file (or one of its companions)
    // would take the place of the file every workstation has open.
    const QString target = QFileInfo(file).canonicalFilePath();
    const QString own = QFileInfo(live).canonicalFilePath();
    if (!target.isEmpty() && !own.isEmpty()
        && (target == own || (target.startsWith(own + QLatin1Char('-')) && !target.mid(own.size() + 1).contains(QLatin1Char('/')))))
        return failure(kFileNotOpened, QStringLiteral("%1 是数据库文件本身，备份文件要用另外的文件名").arg(file));
    if (const QString refusal = rt::refusalToReplace(file); !refusal.isEmpty())
        return failure(kFileFailed, QStringLiteral("备份失败：") + refusal);
    PartFile::removeLeftovers(file);
    PartFile part(file);
    QString error;
    if (!part.create(error))
        return failure(partCode(file), QStringLiteral("无法在 %1 写入文件：%2").arg(QFileInfo(file).absolutePath(), rt::fileErrorText(error)));
    if (live.isEmpty() || live == QLatin1String(":memory:")) {
        // A database in memory is reached through its own connection only.
        MaintenanceResult r = vacuumInto(tr, part.fileName(), file);
        if (r.ok())
            r = readsAsDatabase(part);
        return r.ok() ? commitPart(part, absolute(file), named) : r;
    }
    MaintenanceResult r;
    rt::test::aboutToSendSql(QStringLiteral("VACUUM INTO ?"));
    awayFromEvents([&] {
        sqlite3 *db = nullptr;
        int rc = sqlite3_open_v2(QFile::encodeName(QFileInfo(live).absoluteFilePath()).constData(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_stmt *st = nullptr;
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, maintenanceLockBound());
            sqlite3_progress_handler(db, 1000, [](void *) { return maintenanceCancel() ? 1 : 0; }, nullptr);
            rc = sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &st, nullptr);
        }
        if (rc == SQLITE_OK) {
            const QByteArray name = part.fileName().toUtf8();
            sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
        }
        const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
        switch (rc & 0xff) {
        case SQLITE_DONE:
            r = {};
            break;
        case SQLITE_INTERRUPT:
            r = cancelledBackup();
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            r = failure(kDbInUse, QStringLiteral("备份失败：%1（%2）").arg(embeddedBusyText(), text));
            break;
        case SQLITE_FULL:
            r = failure(kDiskFull, diskFullText(file));
            break;
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_READONLY:
        case SQLITE_PERM:
            r = failure(kFileFailed, QStringLiteral("无法写入文件 %1（%2）").arg(file, text));
            break;
        default:
            r = failure(rc, QStringLiteral("备份失败（%1）").arg(text));
            break;
        }
    });
    if (!r.ok())
        return r;
    r = readsAsDatabase(part);
    if (!r.ok())
        return r;
    return commitPart(part, absolute(file), named);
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
        return failure(partCode(live), QStringLiteral("无法在 %1 写入文件：%2").arg(QFileInfo(live).absolutePath(), rt::fileErrorText(error)));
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
            const int error = rt::renameOwnFile(copy.file().handle(), copy.fileName(), live);
            if (error == rt::kReplacedByAnother)
                r = failure(kFileFailed, QStringLiteral("恢复失败：") + rt::replacedByAnotherText(copy.fileName()));
            else if (error != 0)
                r = failure(kFileFailed, QStringLiteral("无法替换数据库文件 %1（%2）").arg(live, QString::fromLocal8Bit(std::strerror(error))));
            else {
                rt::unmarkOwnFile(copy.file().handle());
                copy.kept();
            }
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
    case PgWatcher::Stop::Cancelled:
        m = failure(-1, QStringLiteral("已取消%1，%2").arg(what, after));
        m.cancelled = true;
        return m;
    case PgWatcher::Stop::NoAnswer:
        if (!r.started && !r.err.isEmpty())
        {
            const QString why = connectFailureText(r.err);
            return failure(-1, QStringLiteral("%1失败：%2").arg(what, why.isEmpty() ? QStringLiteral("不能连接到数据库服务器（%1）").arg(r.err) : why));
        }
        return failure(kStatementTimeoutCode, QStringLiteral("%1，%2已停止，%3").arg(r.stopped, what, after));
    case PgWatcher::Stop::Lock:
        return failure(kDbInUse, QStringLiteral("%1%2，已停止，%3").arg(what, r.stopped, after));
    case PgWatcher::Stop::None:
        break;
    }
    return failure(b.waitedForLock ? kDbInUse : -1,
                   QStringLiteral("%1超过 %2 秒没有完成，已停止%3，%4")
                       .arg(what, seconds(maintenanceToolBound()),
                            b.waitedForLock ? QStringLiteral("（其他工作站占用着数据表）") : QString(), after));
}

MaintenanceResult pgBackup(const PgTarget &t, const QString &file, const QString &named)
{
    // pg_dump writes a file of its own beside the target, which then takes
    // the target's place.
    if (const QString refusal = rt::refusalToReplace(file); !refusal.isEmpty())
        return failure(kFileFailed, QStringLiteral("备份失败：") + refusal);
    PartFile::removeLeftovers(file);
    PartFile part(file);
    QString error;
    if (!part.create(error))
        return failure(partCode(file), QStringLiteral("无法在 %1 写入文件：%2").arg(QFileInfo(file).absolutePath(), rt::fileErrorText(error)));
    // pg_dump writes into the part file made here, and it is read back from
    // there: another program may put a file of its own under its name.
    const BoundedRun b = runOnServer(t, pgDumpCommand(t, part.heldName(), maintenanceLockBound()), false, "backup", part.heldName());
    const ToolRun &r = b.run;
    if (b.stop != PgWatcher::Stop::None || r.timedOut)
        return stoppedRun(b, QStringLiteral("备份"), QStringLiteral("备份文件没有改变"));
    if (!r.started)
        return failure(-1, r.err);
    if (r.exitCode != 0) {
        const long code = pgToolErrorCode(r.err, r.exitCode);
        if (code == kDiskFull)
            return failure(kDiskFull, diskFullText(file));
        QString text = pgToolVersionText(r.err, {});
        // The part file was made: its path is right, and the client
        // program's own words say why it could not write there.
        if (text.isEmpty() && code == kFileNotOpened)
            return failure(kFileFailed, QStringLiteral("备份失败：备份程序不能写入备份文件 %1，原来的备份文件没有改变（%2）")
                                            .arg(QDir::toNativeSeparators(file), r.err.trimmed()));
        if (text.isEmpty())
            text = pgToolErrorText(r.err);
        return failure(code, QStringLiteral("备份失败：") + text);
    }
    // pg_dump can end well after a write of its last buffer failed (a disk
    // that filled there): its archive takes the old backup's place only
    // when pg_restore reads it to its end.
    bool cancelled = false;
    const ToolRun read = runAway(pgRestoreScriptCommand(t, part.heldName()), [](const QByteArray &) { return true; }, cancelled);
    if (cancelled)
        return cancelledBackup();
    // What was read back must be what pg_dump wrote.
    if (!part.isOwn())
        return failure(kFileFailed, QStringLiteral("备份失败：") + rt::replacedByAnotherText(part.fileName()));
    if (!read.started || read.timedOut || read.exitCode != 0) {
        const QStorageInfo disk(QFileInfo(file).absolutePath());
        if (disk.isValid() && disk.bytesAvailable() < 65536)
            return failure(kDiskFull, diskFullText(file));
        const QString said = read.err.trimmed().isEmpty() ? QString() : QStringLiteral("（") + read.err.trimmed() + QStringLiteral("）");
        return failure(-1, QStringLiteral("备份失败：写下的备份文件读不到结尾，原来的备份文件没有改变") + said);
    }
    return commitPart(part, absolute(file), named);
}

// The archive's table of contents and the statements its restore would
// send, read without a database.
MaintenanceResult pgCheckBackup(const PgTarget &t, const QString &archive)
{
    auto unreadable = [&archive](const ToolRun &r) {
        if (!r.started)
            return failure(-1, r.err);
        if (r.timedOut)
            return failure(-1, QStringLiteral("读备份文件超过 %1 秒没有完成，已停止").arg(seconds(maintenanceToolBound())));
        const QString version = pgToolVersionText(r.err, archive);
        if (!version.isEmpty())
            return failure(-1, version);
        if (pgToolErrorCode(r.err, r.exitCode) == kFileNotOpened)
            return failure(kFileNotOpened, QStringLiteral("无法读取备份文件"));
        return failure(kNotABackup, notABackupText(QStringLiteral("文件已损坏，不能读出其中的数据")));
    };
    QByteArray listing;
    bool stopped = false;
    const ToolRun list = runAway(pgRestoreListCommand(t, archive), [&](const QByteArray &out) {
        listing += out;
        return listing.size() < (64 << 20);
    }, stopped);
    if (stopped)
        return cancelledRestore();
    if (!list.started || list.exitCode != 0)
        return unreadable(list);
    MaintenanceResult r = checkPgContents(QString::fromUtf8(listing));
    if (!r.ok())
        return r;
    PgScriptCheck script;
    const ToolRun statements = runAway(pgRestoreScriptCommand(t, archive), [&](const QByteArray &out) {
        script.add(out);
        return true;
    }, stopped);
    if (stopped)
        return cancelledRestore();
    if (!statements.started || statements.exitCode != 0)
        return unreadable(statements);
    return script.finish();
}

// The tables of the program's schema, each by its object number: a restore
// that went through made every one of them anew. (The saves' marks are no
// part of a backup, and a restore leaves them alone.)
const QString kTablesSql = QStringLiteral(
    "SELECT coalesce(string_agg(c.oid::text, ',' ORDER BY c.oid), '') FROM pg_catalog.pg_class c "
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') "
    "AND c.relname <> '%1'")
                              .arg(QLatin1String(kSaveMarkTable));

enum class Restored { No, Yes, Unknown };

// Whether a restore whose client program did not end cleanly (stopped by
// the program, killed from outside, its connection lost) committed, asked
// on a connection of its own within the clean-up bound. The program's
// session is ended first and awaited: a client gone sends nothing more, but
// a session in the middle of its COMMIT (waiting for a standby, for a lock
// taken at the end) still holds the tables' locks and may yet commit;
// ended, it has either committed or taken everything back, and its locks
// are gone. Then the tables the restore found, by their object numbers: a
// restore that committed dropped every one of them; none dropped is the
// database as it was. Any other answer, or none, is not known.
Restored restoreOutcome(const PgTarget &t, const QString &application, const QString &tablesBefore, bool &silent,
                        QString &why)
{
    Restored out = Restored::Unknown;
    const QStringList before = tablesBefore.split(QLatin1Char(','), Qt::SkipEmptyParts);
    awayFromEvents([&] {
        SideConnection c;
        const auto deadline = SideConnection::Clock::now() + PgWatcher::cleanUpBound();
        if (!c.open(t, PgWatcher::ownApplication(), deadline)) {
            silent = c.timedOut();
            why = c.error();
            return;
        }
        const QString end = QStringLiteral("SELECT count(pg_catalog.pg_terminate_backend(pid)) FROM pg_catalog.pg_stat_activity "
                                           "WHERE application_name = $1 AND pid <> pg_catalog.pg_backend_pid()");
        const QString ask = QStringLiteral("SELECT (SELECT count(*) FROM pg_catalog.pg_stat_activity "
                                           "WHERE application_name = $1 AND pid <> pg_catalog.pg_backend_pid()), "
                                           "(SELECT count(*) FROM pg_catalog.pg_stat_activity "
                                           "WHERE application_name = $1 AND pid <> pg_catalog.pg_backend_pid() "
                                           "AND state = 'active' AND query ~* '^\\s*(commit|end)\\M'), "
                                           "(SELECT count(*) FROM pg_catalog.pg_class WHERE oid::text = ANY (string_to_array($2, ','))), "
                                           "(%1)")
                                .arg(kTablesSql);
        // What an earlier look found, should a later one not be answered
        // within the bound.
        Restored found = Restored::Unknown;
        std::optional<SideConnection::Clock::time_point> settled;
        for (;;) {
            if (!c.exec(end, {application}, deadline) || !c.exec(ask, {application, tablesBefore}, deadline)) {
                out = found;
                if (found == Restored::Unknown)
                    why = c.error();
                return;
            }
            const QStringList row = c.rows().value(0);
            bool ok[3] = {false, false, false};
            const long long sessions = row.value(0).toLongLong(&ok[0]);
            const long long committing = row.value(1).toLongLong(&ok[1]);
            const long long left = row.value(2).toLongLong(&ok[2]);
            if (row.size() != 4 || !ok[0] || !ok[1] || !ok[2]) {
                why = QStringLiteral("数据库服务器的回答不完整");
                return;
            }
            if (!before.isEmpty() && left == 0) {
                // Dropped, which only the restore's transaction does. Its
                // session, ended, goes within moments: the program goes on
                // (and connects again) once it has, or at the bound.
                out = found = Restored::Yes;
                if (sessions == 0 || SideConnection::Clock::now() + std::chrono::milliseconds(300) >= deadline)
                    return;
                QThread::msleep(100);
                continue;
            }
            const bool asBefore = before.isEmpty() ? row.value(3).isEmpty() : left == before.size();
            if (sessions == 0) {
                if (asBefore)
                    out = Restored::No;
                else if (before.isEmpty())
                    out = Restored::Yes;
                return;
            }
            // The session is still going (being ended): look again once it
            // has gone. One that is not at its COMMIT cannot commit any more
            // (its client, gone, sends nothing), even if it does not go (a
            // stopped server process).
            found = asBefore && committing == 0 ? Restored::No : Restored::Unknown;
            // Such a session, ended, goes within moments; one that does not
            // (its process stopped) is not waited for long.
            if (found == Restored::No && !settled)
                settled = SideConnection::Clock::now() + std::chrono::milliseconds(500);
            if (SideConnection::Clock::now() + std::chrono::milliseconds(300) >= deadline
                || (settled && SideConnection::Clock::now() >= *settled)) {
                out = found;
                if (found == Restored::Unknown)
                    why = QStringLiteral("恢复程序在数据库服务器上的连接没有结束");
                return;
            }
            QThread::msleep(100);
        }
    });
    return out;
}

const QString kUnknownRestore = QStringLiteral("不能确定数据库是否已经恢复，请检查数据库中的数据后再决定是否重新恢复");

// A client program that could not connect to its server at all (refused,
// not found, no answer to the connection): it sent nothing.
bool neverConnected(const QString &err)
{
    const QString t = err.toLower();
    const bool lost = t.contains(QLatin1String("server closed the connection")) || t.contains(QLatin1String("terminating connection"))
                      || t.contains(QLatin1String("connection to server was lost")) || t.contains(QLatin1String("no connection to the server"))
                      || t.contains(QLatin1String("could not receive data")) || t.contains(QLatin1String("could not send data"));
    return !lost && (t.contains(QLatin1String("could not connect")) || t.contains(QLatin1String("could not translate host name"))
                     || (t.contains(QLatin1String("connection to server")) && t.contains(QLatin1String("failed"))));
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
    if (maintenanceCancel())
        return cancelledRestore();
    tr.rollback();
    r = pgInUse(tr);
    if (!r.ok())
        return r;
    QString tablesBefore;
    if (selectInto(tr, kTablesSql, {}, {tablesBefore}) != 0)
        return failure(tr.SQLDBCode, tr.SQLErrText);
    tr.rollback();
    // The connection's own locks would keep pg_restore from dropping tables.
    tr.disconnect();
    const BoundedRun b = runOnServer(t, pgRestoreCommand(t, archive), true, "restore");
    const ToolRun &run = b.run;
    const bool stopped = b.stop != PgWatcher::Stop::None || run.timedOut;
    if (stopped && !run.started)
        return stoppedRun(b, QStringLiteral("恢复"), QStringLiteral("数据库没有改变"));
    if (!run.started)
        return failure(-1, run.err);
    if (!stopped && run.exitCode == 0)
        return {};
    // The program ended otherwise: it may have been stopped or killed (out
    // of memory, a signal) or lost its server while its COMMIT was on the
    // way, and its session may still be at work. Only a program that could
    // not connect at all is known to have changed nothing; for any other
    // end the server is asked (the tables it had, by their numbers) and its
    // session ended.
    const QString said = run.err.isEmpty() ? QStringLiteral("恢复程序 pg_restore 没有正常结束") : pgToolErrorText(run.err);
    if (!stopped && run.exitCode > 0 && neverConnected(run.err))
        return failure(pgToolErrorCode(run.err, run.exitCode), QStringLiteral("恢复失败，数据库没有改变：") + said);
    // A server that answered no new connection a moment ago is not asked
    // again: that would wait another clean-up bound.
    bool silent = !b.serverReached;
    QString why;
    const Restored outcome = silent ? Restored::Unknown : restoreOutcome(t, b.application, tablesBefore, silent, why);
    switch (outcome) {
    case Restored::Yes:
        return {};
    case Restored::No:
        if (stopped)
            return stoppedRun(b, QStringLiteral("恢复"), QStringLiteral("数据库没有改变"));
        return failure(pgToolErrorCode(run.err, run.exitCode), QStringLiteral("恢复失败，数据库没有改变：") + said);
    case Restored::Unknown:
        break;
    }
    const QString unknown = why.isEmpty() || silent ? kUnknownRestore : QStringLiteral("%1（%2）").arg(kUnknownRestore, why.simplified());
    MaintenanceResult m = stopped ? stoppedRun(b, QStringLiteral("恢复"), unknown)
                                  : failure(pgToolErrorCode(run.err, run.exitCode), QStringLiteral("恢复失败：%1，%2").arg(said, unknown));
    // A server that answers no new connection is not connected to again
    // now: that would wait another whole bound.
    if (silent) {
        m.reconnected = false;
        m.reconnectError = QStringLiteral("数据库服务器没有回应，不能重新连接");
    }
    return m;
}

const QString kNoSuchEngine = QStringLiteral("这种数据库接口不能备份或恢复");

// Connects the transaction again with its own settings.
void reconnect(Transaction &tr, MaintenanceResult &r)
{
    if (!r.reconnected)
        return;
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

void cancelMaintenance() { maintenanceCancel() = true; }

MaintenanceResult backupDatabase(Transaction &tr, const QString &file)
{
    maintenanceCancel() = false;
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
    // Through a symbolic link (to a USB or network disk) the file it leads
    // to is replaced, beside it, and the link stays.
    const QString written = rt::linkedFile(file);
    if (tr.engine() == Transaction::Engine::SQLite)
        return finish(tr, sqliteBackup(tr, written, file));
    const PgTarget target = pgTarget(tr.database());
    return finish(tr, pgBackup(target, written, file));
}

MaintenanceResult restoreDatabase(Transaction &tr, const QString &file)
{
    maintenanceCancel() = false;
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
