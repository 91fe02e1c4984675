/*
 * Runs SQL over a libpq connection of its own, giving up on a socket wait when a deadline passes
 * or the caller's stop function says so. open() tries the server's addresses in turn through
 * openOne(); after that a caller either uses exec(), which waits for the end, or pairs send() with
 * repeated poll() calls. One statement runs at a time, guarded by m_busy, and its rows collect in
 * m_rows. Failures leave their text in m_error, and m_timedOut tells a silent server from one that
 * refused.
 */
#include "runtime/sql/sideconnection.h"

#include "runtime/testing/sql_hooks.h"

#include <libpq-fe.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <vector>

namespace rt::sql {

SideConnection::~SideConnection() { close(); }

// Can be called repeatedly. It leaves m_error and m_timedOut alone, so the reason for a failure
// outlives the connection.
void SideConnection::close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_busy = false;
    m_answered = false;
}

int SideConnection::serverVersion() const { return m_conn ? PQserverVersion(m_conn) : 0; }

// Waits until the connection's socket can be read (or written), in short
// slices so that stop is asked often.
bool SideConnection::waitFor(bool forWrite, Clock::time_point deadline, const Stop &stop)
{
    using namespace std::chrono;
    for (;;) {
        // Asked before the deadline is checked, so a cancelled wait is not reported as a timeout.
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
        // The socket is fetched anew each round, since libpq may switch to another one while
        // connecting.
        pollfd p{PQsocket(m_conn), short(forWrite ? POLLOUT : POLLIN), 0};
        if (p.fd < 0) {
            m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
            return false;
        }
        // With 120 ms left the waits are at most 50, 50 and 20 ms, with stop asked before each. A
        // result above 0 can also mean a hangup or socket error, which the next libpq call then
        // reports.
        const int n = ::poll(&p, 1, int(std::min<long long>(left, 50)));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
}

namespace {

// One way to the server: a name (or a socket folder) and, for a name, one
// of its addresses.
struct Address {
    QString host;
    // Empty when the library is to resolve host itself or when host is a socket folder.
    QString hostaddr;
};

// The ways to try in turn, as the client library tries them for a login:
// each name of a list ("a,b") and each address of a name. A name that does
// not resolve stays a name (the library then says why); a socket folder
// stays as it is.
std::vector<Address> addressesOf(const QString &hosts)
{
    std::vector<Address> out;
    // One empty entry still gives open() an attempt, with the library's default host. Every other
    // path also adds at least one entry per list part, so the result is never empty.
    if (hosts.isEmpty()) {
        out.push_back({});
        return out;
    }
    for (const QString &part : hosts.split(u',')) {
        const QString name = part.trimmed();
        if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'@')) {
            out.push_back({name, {}});
            continue;
        }
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Limits the answer to stream sockets; otherwise an address could be listed once per
        // socket type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *list = nullptr;
        if (::getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &list) != 0 || !list) {
            out.push_back({name, {}});
            continue;
        }
        // Duplicates are dropped within one name only, and the resolver's order is kept.
        std::vector<QString> seen;
        for (addrinfo *a = list; a; a = a->ai_next) {
            char text[NI_MAXHOST];
            if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
                continue;
            const QString addr = QString::fromLatin1(text);
            if (std::find(seen.begin(), seen.end(), addr) != seen.end())
                continue;
            seen.push_back(addr);
            out.push_back({name, addr});
        }
        ::freeaddrinfo(list);
        if (seen.empty())
            out.push_back({name, {}});
    }
    return out;
}

} // namespace

bool SideConnection::open(const PgTarget &t, const QString &application, Clock::time_point deadline, const Stop &stop)
{
    close();
    m_host.clear();
    m_hostaddr.clear();
    m_timedOut = false;
    m_error.clear();
    // A server name with several addresses (localhost: ::1 and 127.0.0.1)
    // or a list of servers: each address gets its share of what is left of
    // the deadline, so that a silent first one does not take the time of the
    // one that answers.
    const std::vector<Address> addresses = addressesOf(t.host);
    bool allSilent = true;
    QString answered, silent;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const auto now = Clock::now();
        // With 9 s left and three addresses the first gets 3 s. If it fails at once, the second
        // gets about 4.5 s, and the last gets whatever remains.
        const auto share = i + 1 == addresses.size() ? deadline : now + (deadline - now) / long(addresses.size() - i);
        if (openOne(t, addresses[i].host, addresses[i].hostaddr, application, share, stop)) {
            m_host = addresses[i].host;
            m_hostaddr = addresses[i].hostaddr;
            return true;
        }
        if (stop && stop())
            return false;
        allSilent = allSilent && m_timedOut;
        // Keeps the first message of each kind, silent or answered, because every openOne() call
        // overwrites m_error.
        QString &kept = m_timedOut ? silent : answered;
        if (kept.isEmpty())
            kept = m_error;
        if (Clock::now() >= deadline)
            break;
    }
    // openOne() resets m_timedOut on each attempt, so the overall verdict is set here: true only
    // if every address tried timed out.
    m_timedOut = allSilent;
    // The reason of an address that answered says more than a silent one's.
    m_error = answered.isEmpty() ? silent : answered;
    return false;
}

bool SideConnection::openOne(const PgTarget &t, const QString &host, const QString &hostaddr, const QString &application,
                             Clock::time_point deadline, const Stop &stop)
{
    close();
    m_timedOut = false;
    m_error.clear();
    std::vector<QByteArray> keys, values;
    auto add = [&](const char *key, const QString &value) {
        // An empty setting is left out so that the library applies its own default or environment
        // variable, such as PGPORT.
        if (value.isEmpty())
            return;
        keys.emplace_back(key);
        values.push_back(value.toUtf8());
    };
    add("host", host);
    // With hostaddr given libpq skips the name lookup, while host still serves for checks such as
    // the certificate name.
    add("hostaddr", hostaddr);
    add("port", t.port > 0 ? QString::number(t.port) : QString());
    add("user", t.user);
    add("password", t.password);
    add("dbname", t.database);
    add("application_name", application);
    // These pointers refer to the bytes in keys and values, which must live until
    // PQconnectStartParams returns. Both arrays end with a null pointer.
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
    // libpq asks that a new connection be treated as if PQconnectPoll had just returned
    // PGRES_POLLING_WRITING, so the first wait is for writing.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    for (;;) {
        if (PQstatus(m_conn) == CONNECTION_BAD || state == PGRES_POLLING_FAILED) {
            // Copied before close(), since PQfinish frees the message.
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
    // A second statement is refused until poll() has finished the first.
    if (!m_conn || m_busy) {
        m_error = QStringLiteral("未连接到数据库");
        return false;
    }
    if (const std::optional<QString> answer = rt::test::sideStatementAnswer(sql)) {
        // A test's answer in the server's place: refused, or no rows.
        m_error = *answer;
        if (!m_error.isEmpty())
            return false;
        // Marks a statement as running although nothing was sent; the next poll() sees m_answered
        // and reports Done with no rows.
        m_busy = true;
        m_answered = true;
        return true;
    }
    const QByteArray text = sql.toUtf8();
    std::vector<QByteArray> held;
    std::vector<const char *> values;
    for (const QString &p : parameters)
        held.push_back(p.toUtf8());
    for (const QByteArray &b : held)
        values.push_back(b.constData());
    // Parameters go as text with their types left to the server. A null QString arrives as an
    // empty string, not as SQL NULL.
    if (!PQsendQueryParams(m_conn, text.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0)) {
        m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        return false;
    }
    m_busy = true;
    // Must be empty here, because poll() decides between Done and Failed by whether an error was
    // recorded meanwhile.
    m_error.clear();
    return true;
}

SideConnection::Step SideConnection::poll()
{
    if (!m_conn || !m_busy)
        return Step::Failed;
    if (m_answered) {
        m_answered = false;
        m_busy = false;
        return Step::Done;
    }
    const int flushed = PQflush(m_conn);
    // A failure here concerns the connection itself, so it is closed; a statement the server
    // rejects further down leaves it open.
    if (flushed < 0 || !PQconsumeInput(m_conn)) {
        m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        close();
        return Step::Failed;
    }
    if (flushed > 0)
        return Step::Busy;
    // PQgetResult would block while PQisBusy is true, so results are taken only when complete.
    while (!PQisBusy(m_conn)) {
        PGresult *r = PQgetResult(m_conn);
        // A null result marks the end of the statement. libpq accepts no new one before that, so
        // reading goes on to this point even after an error.
        if (!r) {
            m_busy = false;
            return m_error.isEmpty() ? Step::Done : Step::Failed;
        }
        const ExecStatusType s = PQresultStatus(r);
        if (s == PGRES_TUPLES_OK) {
            for (int row = 0; row < PQntuples(r); ++row) {
                QStringList values;
                // PQgetvalue gives an empty string for SQL NULL, so the two look alike in m_rows.
                for (int col = 0; col < PQnfields(r); ++col)
                    values << QString::fromUtf8(PQgetvalue(r, row, col));
                m_rows << values;
            }
        } else if (s != PGRES_COMMAND_OK) {
            m_error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            // Without a fallback text, an error lacking a message would end as Done.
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
    // Polls before the first wait, so an answer supplied by a test hook finishes without touching
    // the socket.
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
