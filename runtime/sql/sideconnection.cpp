#include "runtime/sql/sideconnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

#include <vector>

namespace rt::sql {

SideConnection::~SideConnection() { close(); }

void SideConnection::close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_busy = false;
}

int SideConnection::serverVersion() const { return m_conn ? PQserverVersion(m_conn) : 0; }

// Waits until the connection's socket can be read (or written), in short
// slices so that stop is asked often.
bool SideConnection::waitFor(bool forWrite, Clock::time_point deadline, const Stop &stop)
{
    using namespace std::chrono;
    for (;;) {
        if (stop && stop()) {
            m_error = QStringLiteral("已取消");
            return false;
        }
        const auto left = duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            m_timedOut = true;
            m_error = QStringLiteral("数据库服务器没有回应");
            return false;
        }
        pollfd p{PQsocket(m_conn), short(forWrite ? POLLOUT : POLLIN), 0};
        if (p.fd < 0) {
            m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
            return false;
        }
        const int n = ::poll(&p, 1, int(std::min<long long>(left, 50)));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
}

bool SideConnection::open(const PgTarget &t, const QString &application, Clock::time_point deadline, const Stop &stop)
{
    close();
    m_timedOut = false;
    m_error.clear();
    std::vector<QByteArray> keys, values;
    auto add = [&](const char *key, const QString &value) {
        if (value.isEmpty())
            return;
        keys.emplace_back(key);
        values.push_back(value.toUtf8());
    };
    add("host", t.host);
    add("port", t.port > 0 ? QString::number(t.port) : QString());
    add("user", t.user);
    add("password", t.password);
    add("dbname", t.database);
    add("application_name", application);
    std::vector<const char *> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    m_conn = PQconnectStartParams(k.data(), v.data(), 0);
    if (!m_conn) {
        m_error = QStringLiteral("内存不足");
        return false;
    }
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    for (;;) {
        if (PQstatus(m_conn) == CONNECTION_BAD || state == PGRES_POLLING_FAILED) {
            m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
            close();
            return false;
        }
        if (state == PGRES_POLLING_OK)
            break;
        if (!waitFor(state == PGRES_POLLING_WRITING, deadline, stop)) {
            close();
            return false;
        }
        state = PQconnectPoll(m_conn);
    }
    PQsetnonblocking(m_conn, 1);
    return true;
}

bool SideConnection::send(const QString &sql, const QStringList &parameters)
{
    m_rows.clear();
    m_timedOut = false;
    if (!m_conn || m_busy) {
        m_error = QStringLiteral("未连接到数据库");
        return false;
    }
    const QByteArray text = sql.toUtf8();
    std::vector<QByteArray> held;
    std::vector<const char *> values;
    for (const QString &p : parameters)
        held.push_back(p.toUtf8());
    for (const QByteArray &b : held)
        values.push_back(b.constData());
    if (!PQsendQueryParams(m_conn, text.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0)) {
        m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        return false;
    }
    m_busy = true;
    m_error.clear();
    return true;
}

SideConnection::Step SideConnection::poll()
{
    if (!m_conn || !m_busy)
        return Step::Failed;
    const int flushed = PQflush(m_conn);
    if (flushed < 0 || !PQconsumeInput(m_conn)) {
        m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        close();
        return Step::Failed;
    }
    if (flushed > 0)
        return Step::Busy;
    while (!PQisBusy(m_conn)) {
        PGresult *r = PQgetResult(m_conn);
        if (!r) {
            m_busy = false;
            return m_error.isEmpty() ? Step::Done : Step::Failed;
        }
        const ExecStatusType s = PQresultStatus(r);
        if (s == PGRES_TUPLES_OK) {
            for (int row = 0; row < PQntuples(r); ++row) {
                QStringList values;
                for (int col = 0; col < PQnfields(r); ++col)
                    values << QString::fromUtf8(PQgetvalue(r, row, col));
                m_rows << values;
            }
        } else if (s != PGRES_COMMAND_OK) {
            m_error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            if (m_error.isEmpty())
                m_error = QStringLiteral("数据库服务器拒绝了操作");
        }
        PQclear(r);
    }
    return Step::Busy;
}

bool SideConnection::exec(const QString &sql, const QStringList &parameters, Clock::time_point deadline, const Stop &stop)
{
    if (!send(sql, parameters))
        return false;
    for (;;) {
        switch (poll()) {
        case Step::Done:
            return true;
        case Step::Failed:
            return false;
        case Step::Busy:
            break;
        }
        if (!waitFor(false, deadline, stop)) {
            // The answer would come on a connection nobody reads any more.
            close();
            return false;
        }
    }
}

} // namespace rt::sql
