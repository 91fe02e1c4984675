// What the files of Transaction share: statement keywords, error texts, the
// engines' own handles and the wait for a lock of the embedded database.
#pragma once

#include "runtime/sql/transaction.h"

#include "runtime/sql/connect.h"
#include "runtime/sql/install.h"
#include "runtime/sql/postgrestext.h"
#include "runtime/sql/singlestatement.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/statementwatch.h"
#include "runtime/testing/sql_hooks.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCursor>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QStringEncoder>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace rt::txn {

// The first keyword of a statement, upper-cased ("SELECT", "UPDATE", ...).
inline QString firstKeyword(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("^[\\s(]*([A-Za-z]+)"));
    const auto m = re.match(sql);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

// The first keyword of the statement a prepared query runs again and again,
// found once.
inline QString keywordOf(const QString &sql)
{
    thread_local QString lastSql, lastKeyword;
    if (!sql.isSharedWith(lastSql) || sql.constData() != lastSql.constData() || sql.size() != lastSql.size()) {
        lastKeyword = firstKeyword(sql);
        lastSql = sql;
    }
    return lastKeyword;
}

inline bool isChange(const QString &keyword)
{
    return keyword == QLatin1String("INSERT") || keyword == QLatin1String("UPDATE")
        || keyword == QLatin1String("DELETE") || keyword == QLatin1String("MERGE");
}

inline bool returnsRows(const QString &keyword)
{
    return keyword == QLatin1String("SELECT") || keyword == QLatin1String("WITH")
        || keyword == QLatin1String("VALUES");
}

// A statement of this kind stores nothing, whatever it finds: sent again
// on a new connection it cannot store anything twice.
inline bool storesNothing(const QString &keyword)
{
    return keyword == QLatin1String("SELECT") || keyword == QLatin1String("VALUES") || keyword == QLatin1String("SHOW")
        || keyword == QLatin1String("SET") || keyword == QLatin1String("RESET");
}

inline QString errorText(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    return t;
}

inline long errorCode(const QSqlError &e)
{
    bool ok = false;
    const long code = e.nativeErrorCode().trimmed().toLong(&ok);
    return ok ? code : -1;
}

inline const QString kNotConnected = QStringLiteral("未连接到数据库");

// The engines' own handles behind Qt's drivers (Qt names libpq's handle by
// its struct, "pg_conn*").
template <typename T>
inline T *driverHandle(const QSqlDatabase &db, std::initializer_list<const char *> typeNames)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid())
        return nullptr;
    for (const char *name : typeNames)
        if (qstrcmp(h.typeName(), name) == 0)
            return *static_cast<T *const *>(h.constData());
    return nullptr;
}

inline PGconn *pgHandle(const QSqlDatabase &db) { return driverHandle<PGconn>(db, {"pg_conn*", "PGconn*"}); }

// `text` as UTF-8 at `out`, which has room for three bytes a character;
// the end of what was written, or nullptr when the text is no valid UTF-16
// (a lone surrogate), which the caller then hands on as its own conversion
// makes it.
inline char *utf8Into(char *out, QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    char *end = encoder.appendToBuffer(out, text);
    return encoder.hasError() ? nullptr : end;
}

// A value Qt's drivers bind as NULL.
inline bool nullForDriver(const QVariant &v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(v.constData())->isNull();
    case QMetaType::QDateTime:
        return !static_cast<const QDateTime *>(v.constData())->isValid();
    case QMetaType::QDate:
        return !static_cast<const QDate *>(v.constData())->isValid();
    case QMetaType::QTime:
        return !static_cast<const QTime *>(v.constData())->isValid();
    default:
        return false;
    }
}

// ---- waiting for a lock of the embedded database -------------------------
// A lock another connection holds makes a statement wait up to five seconds.
// The busy pointer shows while it waits (on top of whatever pointer there
// was, which comes back once the statement is done).
inline constexpr qint64 kLockWaitMs = 5000;

struct LockWait {
    QElapsedTimer since;
    int depth = 0;               // calls of this thread that may wait, nested
    bool pointerShown = false;   // by a wait within them
};

inline LockWait &lockWait()
{
    thread_local LockWait w;
    return w;
}

inline bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return qobject_cast<const QGuiApplication *>(app) && QThread::currentThread() == app->thread();
}

inline int waitForLock(void *, int count)
{
    LockWait &w = lockWait();
    if (count == 0) {
        w.since.start();
        // Only within a call that takes the pointer back when it is done.
        if (!w.pointerShown && w.depth > 0 && onGuiThread()) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            w.pointerShown = true;
        }
    }
    rt::test::lockWaitCalled(count);
    if (w.since.elapsed() >= kLockWaitMs)
        return 0;
    static constexpr int kDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50};
    constexpr int kDelays = int(sizeof kDelaysMs / sizeof kDelaysMs[0]);
    sqlite3_sleep(count < kDelays ? kDelaysMs[count] : 50);
    return 1;
}

// Around each call that may wait for a lock.
class MayWait {
public:
    MayWait() { ++lockWait().depth; }
    ~MayWait()
    {
        LockWait &w = lockWait();
        if (--w.depth == 0 && w.pointerShown) {
            w.pointerShown = false;
            QGuiApplication::restoreOverrideCursor();
        }
    }
    MayWait(const MayWait &) = delete;
    MayWait &operator=(const MayWait &) = delete;
};

} // namespace rt::txn

namespace rt {

template <class Attempt, class Keep, class FirstError>
Transaction::Sending Transaction::sendRetrying(bool begins, bool stores, QSqlQuery *pending, Attempt attempt, Keep keepSavepoint,
                                               FirstError firstError)
{
    for (int n = 0; n < 2; ++n) {
        bool settled = false;
        if (begins && !beginImplicit(&settled)) {
            if (n == 0 && !settled && connectionLost() && reconnect(pending))
                continue;
            return Sending::NotSent;
        }
        runSavepoint();
        const bool sp = !m_runSavepoint && savepoint();
        // Outside a transaction the server stores a change as soon as it
        // has carried it out: one that meets a broken connection may be
        // stored, unless the connection was broken before it was sent.
        const bool alone = stores && !m_inTransaction;
        const bool lostBefore = alone && connectionLostBeforeSending();
        const Sending sent = attempt();
        if (sp) {
            if (sent == Sending::Sent && keepSavepoint())
                m_selectSavepoint = true;   // its rows are still coming
            else
                releaseSavepoint(sent == Sending::Sent);
        }
        if (sent != Sending::Refused || n > 0 || !connectionLost())
            return sent;
        // A broken connection. The server took the open transaction back
        // with it: what it had written is not sent again behind the caller
        // (its checks were made on the old connection); the save fails
        // whole. Where nothing was lost, once more on a new connection.
        if (loseWrittenWork())
            return Sending::NotSent;
        if (alone && !lostBefore && !waitTimedOut()) {
            // Never sent again: it would be stored twice (the next
            // statement opens a new connection). The statement's own code
            // stays.
            firstError();
            setError(SQLDBCode, sql::statementAnswerLostText(), Failure::NotKnown);
            return Sending::NotSent;
        }
        if (!reconnect(pending)) {
            if (SQLErrText.isEmpty())
                firstError();
            return Sending::NotSent;
        }
    }
    return Sending::Refused;
}

} // namespace rt
