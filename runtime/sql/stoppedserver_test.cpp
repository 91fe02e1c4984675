// A test that stops a PostgreSQL server process and dies before it resumes
// it (killed, crashed) leaves the process going on again all the same, so
// that the tests after it do not hang on a cluster whose process stays
// stopped.
#include "runtime/sql/embedded.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/statementtimeout.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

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
    std::raise(SIGKILL);
}

TEST(StoppedServerProcess, ATestThatDiesLeavesTheServerProcessGoingOnAgain)
{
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
    if (processState(pid) != 'T') {
        ::kill(pid_t(pid), SIGCONT);
        GTEST_SKIP() << "the server process could not be stopped: " << child.readAllStandardOutput().toStdString();
    }

    // It answers again a few seconds later, with nobody left to resume it.
    const rt::test::StatementTimeoutForTest bound{std::chrono::seconds(kResumeAfterSeconds + 20)};
    QElapsedTimer t;
    t.start();
    long one = 0;
    EXPECT_EQ(rt::sql::selectInto(tr, QStringLiteral("SELECT 1"), {}, {one}), 0) << tr.SQLErrText.toStdString();
    EXPECT_EQ(one, 1);
    EXPECT_LT(t.elapsed(), (kResumeAfterSeconds + 10) * 1000);
    EXPECT_NE(processState(pid), 'T');
    ::kill(pid_t(pid), SIGCONT);   // (whatever happened, not left stopped)
}
