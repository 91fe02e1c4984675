// The benchmarks' verdicts: a ratio is the median of the pairs' ratios with
// their spread, every verdict reaches the verdict file whole whatever else
// the process prints, and bench/run fails the table when a benchmark printed
// fewer verdicts than it promised.
#include "bench/bench_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

TEST(BenchTurns, RatioIsTheMedianOfThePairsRatiosWithItsSpread)
{
    struct Case {
        const char *what;
        std::vector<double> paths, baselines;
        double ratio, lowest, highest;
    };
    const Case cases[] = {
        // the medians' ratio would be 70 / 25 = 2.8, within a goal of 3x
        {"odd", {70, 72, 44, 70, 132}, {21, 17, 25, 32, 33}, 70.0 / 21, 44.0 / 25, 72.0 / 17},
        {"even: the mean of the middle two", {10, 20, 30, 40}, {10, 10, 10, 10}, 2.5, 1, 4},
        // a pair whose baseline took no time is unbounded, not infinite or NaN
        {"a baseline of nothing", {5, 5, 5}, {1, 0, 0}, 1e9, 5, 1e9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bench::Turns t = bench::pairs(c.paths, c.baselines);
        EXPECT_NEAR(t.ratio(), c.ratio, 1e-9);
        EXPECT_NEAR(t.lowest(), c.lowest, 1e-9);
        EXPECT_NEAR(t.highest(), c.highest, 1e-9);
    }
    // without pairs (a failed run): the medians alone
    const bench::Turns failed{1e9, 1, {}, {}};
    EXPECT_EQ(failed.ratio(), 1e9);
}

// The verdict lines in the file VARN_BENCH_VERDICTS names, each whole, after
// the promise; what the verdict says follows the pairs' median ratio.
TEST(BenchVerdicts, GoToTheirOwnFileWholeAndJudgeThePairsRatios)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("verdicts"));
    qputenv("VARN_BENCH_VERDICTS", file.toLocal8Bit());
    bench::promise(2);
    std::fprintf(stderr, "a child's warning without its line end");
    const bool divided = bench::verdictRatio(QStringLiteral("开始分班"), "SQLite", bench::pairs({70, 72, 44, 70, 132}, {21, 17, 25, 32, 33}), 3.0);
    const bool saved = bench::verdictRatio(QStringLiteral("完成"), "SQLite", bench::pairs({20, 30, 25}, {10, 20, 15}), 2.0);
    qunsetenv("VARN_BENCH_VERDICTS");
    EXPECT_FALSE(divided);
    EXPECT_TRUE(saved);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4);   // the promise, two verdicts, the last line end
    EXPECT_EQ(lines[0], "promised | 2");
    EXPECT_TRUE(lines[1].startsWith("verdict | 开始分班 | SQLite | 70.0 ms | 25.0 ms | 3.33 [1.76 .. 4.24] | goal <= 3x"));
    EXPECT_TRUE(lines[1].endsWith("| NOT MET"));
    EXPECT_TRUE(lines[2].startsWith("verdict | 完成 | SQLite | 25.0 ms | 15.0 ms | 1.67 [1.50 .. 2.00] | goal <= 2x"));
    EXPECT_TRUE(lines[2].endsWith("| met"));
}

// bench/run on stand-in benchmarks: one that prints what it promised, its
// warnings on the same log, and one that prints fewer.
TEST(BenchRun, CountsTheVerdictsEachBenchmarkPromised)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("bin"));
    auto stand = [&](const char *name, const QByteArray &script) {
        QFile f(dir.filePath(QStringLiteral("bin/bench_%1_bench").arg(QLatin1String(name))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script);
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    };
    stand("whole", "echo 'promised | 2' >> \"$VARN_BENCH_VERDICTS\"\n"
                   "printf 'QPainter::begin: a warning cut' >&2\n"
                   "echo 'verdict | first | SQLite | 2 ms | 1 ms | 2.00 [1.50 .. 2.50] | goal <= 3x | met' >> \"$VARN_BENCH_VERDICTS\"\n"
                   "printf 'Qt: another' >&2\n"
                   "echo 'verdict | second | SQLite | 2 ms | 1 ms | 2.00 [1.50 .. 2.50] | goal <= 3x | met' >> \"$VARN_BENCH_VERDICTS\"\n");
    stand("short", "echo 'promised | 3' >> \"$VARN_BENCH_VERDICTS\"\n"
                   "echo 'verdict | only | SQLite | 2 ms | 1 ms | 2.00 [1.50 .. 2.50] | goal <= 3x | met' >> \"$VARN_BENCH_VERDICTS\"\n");
    stand("silent", "exit 0\n");

    auto run = [&](const QStringList &names, QString &out) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VARN_BUILD_DIR"), dir.path());
        env.insert(QStringLiteral("VARN_BENCH_LOGS"), dir.filePath(QStringLiteral("logs")));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), QStringList{QStringLiteral(VARN_BENCH_RUN)} + names);
        EXPECT_TRUE(p.waitForFinished(60000));
        out = QString::fromUtf8(p.readAll());
        return p.exitCode();
    };
    QString out;
    EXPECT_EQ(run({QStringLiteral("whole")}, out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("2 verdicts, 2 met, 0 NOT MET"))) << out.toStdString();

    EXPECT_EQ(run({QStringLiteral("whole"), QStringLiteral("short"), QStringLiteral("silent")}, out), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("bench_short_bench: verdicts printed"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("3 promised"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("bench_silent_bench: verdicts printed"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("5 verdicts, 3 met, 2 NOT MET"))) << out.toStdString();
}

} // namespace
