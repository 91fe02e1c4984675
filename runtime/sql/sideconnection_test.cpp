// The side connection of a backup or restore to a server name with several
// addresses, the first of them silent (localhost as ::1 that takes the
// connection and never speaks, then 127.0.0.1 where the server is): each
// address gets its share of the bound, as the client library gives them at
// the login, so that the backup and restore work where the login works.
// Two explicit addresses stand for the name's two: the loopback network
// answers on every 127.x address, and the test server listens on 127.0.0.1
// only, so its port is free on 127.0.0.2 for the silent listener.
#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/maintenance_test_support.h"
#include "runtime/sql/pgwatcher.h"
#include "runtime/sql/sideconnection.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/testing/machine_delay.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

using rt::Transaction;
using namespace rt::sql;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

// A listener that takes connections (the system completes them from its
// queue) and never reads or answers them; on a free port of its own for
// port 0.
class SilentListener {
public:
    SilentListener(const char *address, int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        socklen_t size = sizeof a;
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        const int one = 1;
        if (m_fd < 0 || ::inet_pton(AF_INET, address, &a.sin_addr) != 1
            || ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0
            || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_fd, 64) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &size) != 0) {
            m_error = std::strerror(errno);
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = -1;
        }
        m_port = ntohs(a.sin_port);
    }
    ~SilentListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;
    bool ok() const { return m_fd >= 0; }
    std::string error() const { return m_error; }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::string m_error;
};

int serverPort(const rt::test::PgServer &server)
{
    return server.port > 0 ? server.port : qEnvironmentVariableIntValue("PGPORT");
}

} // namespace

// Within one deadline: a silent first address, then the server; two silent
// addresses give up within the deadline and say the server did not answer.
TEST(SideConnection, ASilentFirstAddressLeavesTimeForTheNextOne)
{
    rt::test::PgServer server;
    QString reason;
    if (!rt::test::testPgServer(server, reason))
        GTEST_SKIP() << s(reason);
    if (server.host != QLatin1String("127.0.0.1"))
        GTEST_SKIP() << "the test server is not on 127.0.0.1";
    const int port = serverPort(server);
    SilentListener silent("127.0.0.2", port), silentToo("127.0.0.3", port);
    if (!silent.ok() || !silentToo.ok())
        GTEST_SKIP() << "no silent listener on 127.0.0.2 and 127.0.0.3: " << silent.error() << silentToo.error();
    using namespace std::chrono;
    struct Case {
        const char *what;
        QString hosts;
        bool opens;
    };
    const Case cases[] = {
        {"a silent address, then the server", QStringLiteral("127.0.0.2,127.0.0.1"), true},
        {"two silent addresses", QStringLiteral("127.0.0.2,127.0.0.3"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PgTarget t;
        t.host = c.hosts;
        t.port = port;
        t.user = server.user;
        t.database = QStringLiteral("postgres");
        SideConnection side;
        const rt::test::MachineDelay delay;
        QElapsedTimer took;
        took.start();
        const bool opened = side.open(t, QStringLiteral("varn side test"), SideConnection::Clock::now() + seconds(4));
        EXPECT_EQ(opened, c.opens) << s(side.error());
        // The deadline is kept (with a margin that grows with the machine's
        // delay).
        EXPECT_LT(took.elapsed(), 4000 + delay.allow(8000)) << delay;
        if (opened) {
            ASSERT_TRUE(side.exec(QStringLiteral("SELECT 1"), {}, SideConnection::Clock::now() + seconds(30))) << s(side.error());
            EXPECT_EQ(side.rows().value(0).value(0), QStringLiteral("1"));
            EXPECT_EQ(side.hostAddress(), QStringLiteral("127.0.0.1"));
        } else {
            EXPECT_TRUE(side.timedOut()) << s(side.error());
        }
    }
}

// A server that takes the connection and never speaks, while the watcher of
// a backup or restore connects: 取消 pressed meanwhile ends the connecting
// as cancelled, not as a server that did not answer within the statement
// bound; and the clean-up after a server gave no answer waits for it no
// longer than its own bound, the smaller of two seconds and the statement
// bound, whatever the statement bound is.
TEST(SideConnection, CancelEndsTheWatchersConnectingAndTheCleanUpKeepsItsOwnBound)
{
    rt::test::PgServer server;
    QString reason;
    if (!rt::test::testPgServer(server, reason))
        GTEST_SKIP() << s(reason);
    SilentListener silent("127.0.0.1", 0);
    ASSERT_TRUE(silent.ok()) << silent.error();
    using namespace std::chrono;
    PgTarget t;
    t.host = QStringLiteral("127.0.0.1");
    t.port = silent.port();
    t.user = server.user;
    t.database = QStringLiteral("postgres");
    {
        const rt::test::StatementTimeoutForTest bound{seconds(20)};
        std::atomic<bool> cancel{false};
        PgWatcher watcher(t, QStringLiteral("varn backup no such session"), true, {}, cancel);
        std::thread press([&] {
            std::this_thread::sleep_for(milliseconds(300));
            cancel = true;
        });
        EXPECT_FALSE(watcher.connect());
        press.join();
        EXPECT_EQ(watcher.stop(), PgWatcher::Stop::Cancelled);
        EXPECT_EQ(watcher.connectError(), QStringLiteral("已取消"));
    }
    struct Case {
        milliseconds statement, cleanUp;
    };
    for (const Case &c : {Case{seconds(30), seconds(2)}, Case{milliseconds(1500), milliseconds(1500)}}) {
        SCOPED_TRACE(c.statement.count());
        const rt::test::StatementTimeoutForTest bound{c.statement};
        EXPECT_EQ(PgWatcher::cleanUpBound(), c.cleanUp);
    }
    // As the clean-up measures it: given up before the statement bound.
    // (the clean-up bound is two seconds here; the statement bound thirty)
    const rt::test::StatementTimeoutForTest bound{seconds(30)};
    const rt::test::MachineDelay delay;
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(PgWatcher::endSession(t, QStringLiteral("varn backup no such session")));
    EXPECT_LT(took.elapsed(), 2000 + delay.allow(10000)) << delay;
}

// The backup and the restore of a database whose server name has a silent
// first address work as the login does, within the statement bound.
class MaintenanceSilentFirstAddress : public rt::test::BackedUpAndChanged {};

TEST_P(MaintenanceSilentFirstAddress, BackupAndRestoreWorkWhereTheLoginWorks)
{
    rt::test::PgServer server;
    QString reason;
    rt::test::testPgServer(server, reason);
    if (server.host != QLatin1String("127.0.0.1"))
        GTEST_SKIP() << "the test server is not on 127.0.0.1";
    SilentListener silent("127.0.0.2", serverPort(server));
    if (!silent.ok())
        GTEST_SKIP() << "no silent listener on 127.0.0.2: " << silent.error();
    using namespace std::chrono;
    const rt::test::StatementTimeoutForTest bound{milliseconds(3000)};
    Transaction tr;
    db->configure(tr);
    tr.ServerName = QStringLiteral("127.0.0.2,127.0.0.1");
    ASSERT_EQ(tr.connect(), 0) << s(tr.SQLErrText);
    const MaintenanceResult backup = backupDatabase(tr, dir.filePath(QStringLiteral("again.bak")));
    EXPECT_TRUE(backup.ok()) << s(backup.text);
    // The tests's own connection would keep the restore out.
    this->tr().disconnect();
    admin.disconnect();
    const MaintenanceResult restore = restoreDatabase(tr, this->backup());
    EXPECT_TRUE(restore.ok()) << s(restore.text);
    QString name;
    ASSERT_EQ(selectInto(tr, QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 1"), {}, {name}), 0) << s(tr.SQLErrText);
    EXPECT_EQ(name, QStringLiteral("张三"));
    tr.disconnect();
}

INSTANTIATE_TEST_SUITE_P(Engines, MaintenanceSilentFirstAddress, ::testing::Values(Transaction::Engine::PostgreSQL),
                         rt::test::engineName);
