// The watcher of a client program's session: the growth of the file the
// program writes is a sign of its work on its own (a server before
// PostgreSQL 14 shows nothing of a COPY), a file that stops growing with a
// session that shows nothing is given up past the bound, and 取消 is seen
// at the next look.
#include "runtime/sql/pgwatcher.h"

#include "runtime/sql/toolworker.h"
#include "runtime/testing/sql_hooks.h"

#include "runtime/sql/scratch_database.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/testing/machine_delay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdio>

using namespace rt::sql;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

// The maintenance database of the test server.
PgTarget postgresOn(const rt::test::PgServer &server)
{
    PgTarget t;
    t.host = server.host;
    t.port = server.port;
    t.user = server.user;
    t.database = QStringLiteral("postgres");
    return t;
}

TEST(PgWatcherProgress, AGrowingFileIsWorkAndAStillOneIsGivenUpPastTheBound)
{
    rt::test::PgServer server;
    QString reason;
    if (!rt::test::testPgServer(server, reason))
        GTEST_SKIP() << s(reason);
    using namespace std::chrono;
    constexpr qint64 kBoundMs = 2000;
    const rt::test::StatementTimeoutForTest bound{milliseconds(kBoundMs)};
    const PgTarget t = postgresOn(server);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dump.part"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    std::atomic<bool> cancel{false};
    // No session has this name: the server shows nothing of the work.
    PgWatcher watcher(t, QStringLiteral("varn backup no such session"), false, file, cancel);
    ASSERT_TRUE(watcher.connect()) << s(watcher.connectError());

    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 3 * kBoundMs) {
        out.write("x");
        out.flush();
        ASSERT_EQ(watcher.watch(), QString()) << "stopped after " << since.elapsed() << " ms while the file grew";
        QThread::msleep(100);
    }
    since.restart();
    const rt::test::MachineDelay delay;
    QString why;
    while (why.isEmpty() && since.elapsed() < 4 * kBoundMs + delay.allow(10000)) {
        why = watcher.watch();
        QThread::msleep(50);
    }
    EXPECT_TRUE(why.contains(QStringLiteral("没有回应"))) << s(why);
    EXPECT_EQ(watcher.stop(), PgWatcher::Stop::NoAnswer);
    EXPECT_LT(since.elapsed(), kBoundMs + 2000 + delay.allow(5000)) << delay;

    PgWatcher second(t, QStringLiteral("varn backup no such session"), false, file, cancel);
    ASSERT_TRUE(second.connect()) << s(second.connectError());
    cancel = true;
    EXPECT_EQ(second.watch(), QStringLiteral("已取消"));
    EXPECT_EQ(second.stop(), PgWatcher::Stop::Cancelled);
}

// A session that waits for a lock another session holds is no silent
// server: its wait is bounded by the lock bound alone, longer here than
// the statement bound, and said as a lock wait.
TEST(PgWatcherLock, ALockWaitIsBoundedAsOneAndNotAsSilence)
{
    rt::test::PgServer server;
    QString reason;
    if (!rt::test::testPgServer(server, reason))
        GTEST_SKIP() << s(reason);
    using namespace std::chrono;
    const rt::test::StatementTimeoutForTest bound{seconds(4)};
    rt::test::setMaintenanceBounds(0, 12000);
    const QString application = QStringLiteral("varn restore lock wait %1").arg(PgWatcher::processTag());
    auto open = [&](const QString &name) {
        const QByteArray info = QStringLiteral("host=%1 port=%2 user=%3 dbname=postgres application_name='%4'")
                                    .arg(server.host)
                                    .arg(server.port)
                                    .arg(server.user, name)
                                    .toUtf8();
        return PQconnectdb(info.constData());
    };
    PGconn *holder = open(QStringLiteral("varn lock holder"));
    PGconn *waiter = open(application);
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
    ASSERT_EQ(PQstatus(waiter), CONNECTION_OK) << PQerrorMessage(waiter);
    PQclear(PQexec(holder, "SELECT pg_advisory_lock(67067)"));
    ASSERT_EQ(PQsendQuery(waiter, "SELECT pg_advisory_lock(67067)"), 1);

    const PgTarget t = postgresOn(server);
    std::atomic<bool> cancel{false};
    PgWatcher watcher(t, application, true, {}, cancel);
    ASSERT_TRUE(watcher.connect()) << s(watcher.connectError());
    QString why;
    QElapsedTimer guard;
    guard.start();
    while (why.isEmpty() && guard.elapsed() < 120000) {
        why = watcher.watch();
        QThread::msleep(50);
    }
    EXPECT_EQ(watcher.stop(), PgWatcher::Stop::Lock) << s(why);
    EXPECT_TRUE(why.contains(QStringLiteral("等待其他工作站释放数据表"))) << s(why);
    rt::test::setMaintenanceBounds(0, 0);
    PQfinish(holder);
    PQfinish(waiter);
}

// A backup's watcher works away from the window's events, on a thread of its
// own, and looks at the server on its side connection there; the window's
// 取消, pressed on the window's thread while the watcher looks, stops it.
// (Under ThreadSanitizer this is the watcher's and the side connection's
// check: no program is started here, whose start on a thread the sanitizer
// cannot follow.)
TEST(PgWatcherAway, TheWindowsCancelReachesTheWatcherOnItsThread)
{
    rt::test::PgServer server;
    QString reason;
    if (!rt::test::testPgServer(server, reason))
        GTEST_SKIP() << s(reason);
    // Far beyond the test: no silence of the server ends the watch first.
    const rt::test::StatementTimeoutForTest bound{std::chrono::minutes(10)};
    const PgTarget t = postgresOn(server);
    maintenanceCancel() = false;

    // The window presses 取消 once the watcher has looked at the server
    // (a look is sent every two seconds) and had its answer.
    std::atomic<bool> watching{false};
    QElapsedTimer since;
    since.start();
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (watching && since.elapsed() > 5000)
            maintenanceCancel() = true;
    });
    press.start(50);

    bool connected = false;
    QString why, error;
    PgWatcher::Stop stop = PgWatcher::Stop::None;
    awayFromEvents([&] {
        PgWatcher watcher(t, QStringLiteral("varn backup no such session"), true, {}, maintenanceCancel());
        connected = watcher.connect();
        error = watcher.connectError();
        if (!connected)
            return;
        QElapsedTimer guard;
        guard.start();
        while (why.isEmpty() && guard.elapsed() < 120000) {
            why = watcher.watch();
            watching = true;
            QThread::msleep(20);
        }
        stop = watcher.stop();
    });
    press.stop();
    maintenanceCancel() = false;
    ASSERT_TRUE(connected) << s(error);
    EXPECT_EQ(why, QStringLiteral("已取消"));
    EXPECT_EQ(stop, PgWatcher::Stop::Cancelled);
}

// The watcher's session name without the process id, as another run of the
// program prints it (this program started again as a child).
QString withoutPid(const QString &name)
{
    QString out = name;
    return out.replace(QString::number(QCoreApplication::applicationPid()), QString());
}

TEST(SessionNamesChild, Print)
{
    if (qEnvironmentVariableIsEmpty("VARN_TEST_SESSION_NAMES"))
        GTEST_SKIP() << "only run by the test below, as a program of its own";
    std::printf("session name: %s\n", qPrintable(withoutPid(PgWatcher::ownApplication())));
}

// Sessions are ended by their names, on a server that programs on other
// workstations share; two programs with one process id (on two machines)
// must not take each other's sessions for their own.
TEST(SessionNames, TwoRunsOfTheProgramNameTheirSessionsApartWhateverTheirProcessIds)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARN_TEST_SESSION_NAMES"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SessionNamesChild.Print")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype at = out.indexOf(QStringLiteral("session name: "));
    ASSERT_GE(at, 0) << s(out);
    const QString theirs = out.mid(at + 14).section(QLatin1Char('\n'), 0, 0);
    const QString ours = withoutPid(PgWatcher::ownApplication());
    EXPECT_TRUE(theirs.startsWith(QStringLiteral("varn watch "))) << s(theirs);
    EXPECT_NE(theirs, ours);
    EXPECT_LT(PgWatcher::ownApplication().toUtf8().size(), 64) << "PostgreSQL keeps 63 bytes of a name";
}

} // namespace
