// A test that stops a PostgreSQL server process and dies before it resumes
// it (killed, crashed) leaves the process going on again all the same, so
// that the tests after it do not hang on a cluster whose process stays
// stopped.
#include "runtime/sql/embedded.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/testing/machine_delay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

// The state letter of a process ('T' stopped), from /proc.
char processState(long pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// Whether the process comes to be stopped (or not), as signals arrive.
bool becomes(long pid, bool stopped)
{
    QElapsedTimer t;
    t.start();
    while ((processState(pid) == 'T') != stopped) {
        if (t.elapsed() > 10000)
            return false;
        QThread::msleep(10);
    }
    return true;
}

constexpr int kResumeAfterSeconds = 3;

} // namespace

// Run by the test below as a process of its own: stops the server process
// it is given, then dies at once, without resuming it.
TEST(StoppedServerProcessDying, StopsTheServerProcessAndDies)
{
    const QByteArray pid = qgetenv("VARN_TEST_STOP_SERVER_PROCESS");
    if (pid.isEmpty())
        GTEST_SKIP() << "run by StoppedServerProcess.ATestThatDiesLeavesTheServerProcessGoingOnAgain";
    rt::test::StoppedServerProcess server(pid.toLong(), kResumeAfterSeconds);
    std::string why;
    ASSERT_TRUE(server.stop(why)) << why;
    std::fputs("stopped\n", stdout);
    std::fflush(stdout);
    std::raise(SIGKILL);
}

TEST(StoppedServerProcess, ATestThatDiesLeavesTheServerProcessGoingOnAgain)
{
    rt::test::OwnPgServer own;
    std::string why;
    ASSERT_TRUE(own.start(why)) << why;
    rt::test::ScratchDatabase db(rt::Transaction::Engine::PostgreSQL);
    if (!db.skipReason().isEmpty())
        GTEST_SKIP() << db.skipReason().toStdString();
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    rt::Transaction &tr = db.transaction();
    long pid = 0;
    ASSERT_EQ(rt::sql::selectInto(tr, QStringLiteral("SELECT pg_backend_pid()"), {}, {pid}), 0);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARN_TEST_STOP_SERVER_PROCESS"), QString::number(pid));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=StoppedServerProcessDying.*")});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
    const QByteArray said = child.readAllStandardOutput();
    if (!said.contains("stopped\n")) {
        ::kill(pid_t(pid), SIGCONT);
        GTEST_SKIP() << "the server process could not be stopped: " << said.toStdString();
    }

    // It answers again, with nobody left to resume it.
    const rt::test::StatementTimeoutForTest bound{std::chrono::seconds(kResumeAfterSeconds + 20)};
    const rt::test::MachineDelay delay;
    QElapsedTimer t;
    t.start();
    long one = 0;
    EXPECT_EQ(rt::sql::selectInto(tr, QStringLiteral("SELECT 1"), {}, {one}), 0) << tr.SQLErrText.toStdString();
    EXPECT_EQ(one, 1);
    EXPECT_LT(t.elapsed(), kResumeAfterSeconds * 1000 + delay.allow(10000)) << delay;
    EXPECT_NE(processState(pid), 'T');
    ::kill(pid_t(pid), SIGCONT);   // (whatever happened, not left stopped)
}

// A test that ends normally ends the guard with it: a later run that stops a
// process of the same number (the same cluster, run again under the
// sanitizer) is not sent on by the guard of the run before.
TEST(StoppedServerProcess, AResumedProcessIsNeverSentOnLaterByItsGuard)
{
    QProcess victim;
    victim.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(victim.waitForStarted());
    const long pid = victim.processId();
    {
        rt::test::StoppedServerProcess first(pid, 1);
        std::string why;
        ASSERT_TRUE(first.stop(why)) << why;
        EXPECT_TRUE(becomes(pid, true));
    }
    EXPECT_TRUE(becomes(pid, false));
    // The later run stops it again, past the first guard's `latest`.
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    ASSERT_TRUE(becomes(pid, true));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 3000 && processState(pid) == 'T')
        QThread::msleep(50);
    EXPECT_EQ(processState(pid), 'T') << "sent on by the guard of a test that had ended";
    ::kill(pid_t(pid), SIGCONT);
    victim.kill();
    victim.waitForFinished();
}
