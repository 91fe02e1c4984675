// The tests' runner of outside programs (started by fork and exec): what
// it hands back, the environment it adds, and its bound on both sides.

#include "runtime/sql/program_run_test_support.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

TEST(ProgramRun, AProgramRunsToItsEndWithTheEnvironmentAddedOrIsEndedAtItsBound)
{
    // within the bound: its output, error output and exit code, the
    // variable added seen by it
    const rt::test::ProgramRun done = rt::test::runProgram(
        QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf \"$VARN_RUN_TEST\"; printf e >&2; exit 3")},
        {QStringLiteral("VARN_RUN_TEST=甲乙")}, 30000);
    EXPECT_TRUE(done.started);
    EXPECT_TRUE(done.error.isEmpty()) << done.error.toStdString();
    EXPECT_EQ(done.exitCode, 3);
    EXPECT_FALSE(done.ok());
    EXPECT_EQ(QString::fromUtf8(done.output), QStringLiteral("甲乙"));
    EXPECT_EQ(done.errorOutput, QByteArray("e"));

    // past the bound: ended, said so, never taken for a success
    QElapsedTimer took;
    took.start();
    const rt::test::ProgramRun stopped =
        rt::test::runProgram(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf begun; exec sleep 60")}, {}, 300);
    EXPECT_LT(took.elapsed(), 30000);
    EXPECT_TRUE(stopped.started);
    EXPECT_TRUE(stopped.error.contains(QStringLiteral("did not end within 300 ms"))) << stopped.error.toStdString();
    EXPECT_EQ(stopped.exitCode, -1);
    EXPECT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.output, QByteArray("begun"));

    // no bound: waits however long the program takes; a program not there
    EXPECT_TRUE(rt::test::runProgram(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.5")}).ok());
    const rt::test::ProgramRun missing = rt::test::runProgram(QStringLiteral("varn-no-such-program"), {});
    EXPECT_FALSE(missing.started);
    EXPECT_TRUE(missing.error.contains(QStringLiteral("not found"))) << missing.error.toStdString();
}

} // namespace
