#include "runtime/sql/pgwatcher.h"

#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/statementtimeout.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>

namespace rt::sql {

namespace {

// How often the session is looked at.
constexpr qint64 kLookEveryMs = 2000;

QString seconds(qint64 ms) { return QString::number((ms + 999) / 1000); }

SideConnection::Clock::time_point after(std::chrono::milliseconds bound) { return SideConnection::Clock::now() + bound; }

} // namespace

QString PgWatcher::processTag()
{
    static const QString tag = QString::number(QRandomGenerator::system()->generate64(), 36);
    return tag;
}

QString PgWatcher::ownApplication()
{
    return QStringLiteral("varn watch %1-%2").arg(QCoreApplication::applicationPid()).arg(processTag());
}

std::chrono::milliseconds PgWatcher::cleanUpBound() { return std::min(statementTimeout(), std::chrono::milliseconds(2000)); }

PgWatcher::PgWatcher(const PgTarget &t, QString application, bool watchLocks, QString progressFile,
                     const std::atomic<bool> &cancel)
    : m_target(t), m_application(std::move(application)), m_watchLocks(watchLocks), m_progressFile(std::move(progressFile)),
      m_cancel(cancel)
{
}

bool PgWatcher::connect()
{
    if (!m_side.open(m_target, ownApplication(), after(statementTimeout()), [this] { return bool(m_cancel); })) {
        if (m_cancel)
            m_stop = Stop::Cancelled;
        m_connectError = m_side.timedOut() ? noAnswer() : m_side.error();
        return false;
    }
    // The progress of a COPY shows from PostgreSQL 14 on, that of a key
    // being built from 12 on; an older server shows the statements only.
    const int version = m_side.serverVersion();
    const bool copy = version >= 140000, index = version >= 120000;
    m_lookSql = QStringLiteral("SELECT coalesce(string_agg(concat_ws('|', a.pid, a.state, a.wait_event_type, a.wait_event, "
                               "a.query_start, a.state_change%1%2), ';'), ''), "
                               "count(*) FILTER (WHERE EXISTS (SELECT 1 FROM pg_catalog.pg_locks l "
                               "WHERE l.pid = a.pid AND NOT l.granted)) "
                               "FROM pg_catalog.pg_stat_activity a %3 %4"
                               "WHERE a.application_name = $1 AND a.pid <> pg_catalog.pg_backend_pid()")
                    .arg(copy ? QStringLiteral(", c.bytes_processed, c.tuples_processed") : QString(),
                         index ? QStringLiteral(", i.blocks_done, i.tuples_done") : QString(),
                         copy ? QStringLiteral("LEFT JOIN pg_catalog.pg_stat_progress_copy c ON c.pid = a.pid") : QString(),
                         index ? QStringLiteral("LEFT JOIN pg_catalog.pg_stat_progress_create_index i ON i.pid = a.pid ") : QString());
    m_quiet.start();
    m_looked.start();
    return true;
}

QString PgWatcher::noAnswer() const { return QStringLiteral("数据库服务器超过 %1 秒没有回应").arg(seconds(statementTimeout().count())); }

QString PgWatcher::watch()
{
    if (m_cancel) {
        m_stop = Stop::Cancelled;
        return QStringLiteral("已取消");
    }
    const qint64 bound = statementTimeout().count();
    if (m_inFlight) {
        switch (m_side.poll()) {
        case SideConnection::Step::Busy:
            if (m_sent.elapsed() < bound)
                return {};
            m_side.close();
            m_stop = Stop::NoAnswer;
            return noAnswer();
        case SideConnection::Step::Failed:
            m_stop = Stop::NoAnswer;
            return noAnswer();
        case SideConnection::Step::Done:
            m_inFlight = false;
            look(m_side.rows());
            break;
        }
    } else if (m_looked.elapsed() >= kLookEveryMs) {
        if (!m_side.send(m_lookSql, {m_application})) {
            m_stop = Stop::NoAnswer;
            return noAnswer();
        }
        m_inFlight = true;
        m_sent.start();
        return {};
    }
    // The file the program writes grows: a sign of work however quiet its
    // session looks.
    QString state = m_serverState;
    if (!m_progressFile.isEmpty())
        state += QLatin1Char('#') + QString::number(QFileInfo(m_progressFile).size());
    if (state != m_state || m_lastWaits) {
        m_state = state;
        m_quiet.restart();
    } else if (m_quiet.elapsed() >= bound) {
        m_stop = Stop::NoAnswer;
        return noAnswer();
    }
    if (!m_watchLocks || !m_lastWaits) {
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

// The answer of a look: the session's work shows in its record on the
// server (each statement, each row copied, each block of a key built, each
// change of its state). A lock waited for shows as not granted: a
// session's own record would go on saying so when it stopped after the
// lock was granted. A lock wait is bounded on its own.
void PgWatcher::look(const QList<QStringList> &rows)
{
    m_looked.restart();
    const QStringList row = rows.value(0);
    m_serverState = row.value(0);
    m_lastWaits = row.value(1).toLongLong() > 0;
}

bool PgWatcher::end() { return endSession(m_target, m_application); }

bool PgWatcher::endSession(const PgTarget &t, const QString &application)
{
    SideConnection c;
    const auto deadline = after(cleanUpBound());
    return c.open(t, ownApplication(), deadline)
           && c.exec(QStringLiteral("SELECT pg_catalog.pg_terminate_backend(pid) FROM pg_catalog.pg_stat_activity "
                                    "WHERE application_name = $1 AND pid <> pg_catalog.pg_backend_pid()"),
                     {application}, deadline);
}

} // namespace rt::sql
