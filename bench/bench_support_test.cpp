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
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <thread>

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

// A path beside its processor time: both sides' processor times beside
// their wall times, and a path that works on more than one core judged on
// its wall time only where the machine left it a free core; on one that
// left none, not judged only where its processor time, the server's
// counted, meets the goal.
TEST(BenchVerdicts, ProcessorTimeBesideTheWallTimeAndAGoalThatNeedsAFreeCore)
{
    // the wall ratio 2.6 (over a goal of 2x), or 1.5 (within it)
    const bench::Turns over = bench::pairs({2600, 2600, 2600}, {1000, 1000, 1000});
    const bench::Turns within = bench::pairs({1500, 1500, 1500}, {1000, 1000, 1000});
    // the path's processor time `work` times its wall time
    auto processor = [](const bench::Turns &t, double work, double freeCores, bool server) {
        bench::Processor p;
        for (double ms : t.paths)
            p.paths.push_back(work * ms);
        p.baselines = t.baselines;
        p.freeCores.assign(t.paths.size(), freeCores);
        p.serverCounted = server;
        return p;
    };
    struct Case {
        const char *what;
        const bench::Turns &t;
        double work;   // the path's processor time over its wall time
        double freeCores;
        bool server;   // the server's time counted
        bench::Cores cores;
        const char *processorText;
        const char *ending;   // what the goal's text ends with, when it says why
        const char *status;
    };
    const char *const none = "";
    const Case cases[] = {
        {"a free core: judged as before", over, 2, 3.0, true, bench::Cores::NeedsFreeCore,
         "processor ratio (each side's process and the server's) 5.20 [5.20 .. 5.20], the path on 2.00 cores' worth", none, "NOT MET"},
        {"a free core: judged as before, met", within, 2, 3.0, true, bench::Cores::NeedsFreeCore,
         "processor ratio (each side's process and the server's) 3.00 [3.00 .. 3.00], the path on 2.00 cores' worth", none, "met"},
        {"no free core, the program's work within the goal: the wall time not judged", over, 0.7, 0.2, true, bench::Cores::NeedsFreeCore,
         "processor ratio (each side's process and the server's) 1.82 [1.82 .. 1.82], the path on 0.70 cores' worth",
         ": none here, the processor ratio within the goal, the wall time not judged", "not judged: no free core"},
        {"no free core, the program's work over the goal as well: not met", over, 2, 0.2, true, bench::Cores::NeedsFreeCore,
         "processor ratio (each side's process and the server's) 5.20 [5.20 .. 5.20], the path on 2.00 cores' worth",
         ": none here, but the processor ratio misses the goal as well", "NOT MET"},
        {"no free core, the processor ratio within the goal but the server's time left out: not met", over, 0.7, 0.2, false,
         bench::Cores::NeedsFreeCore,
         "processor ratio (each side's own process, the server's not counted) 1.82 [1.82 .. 1.82], the path on 0.70 cores' worth",
         ": none here, but the server's processor time is not counted", "NOT MET"},
        {"no free core, within the goal even so", within, 2, 0.2, true, bench::Cores::NeedsFreeCore,
         "processor ratio (each side's process and the server's) 3.00 [3.00 .. 3.00]", none, "met"},
        {"cores not counted: judged", over, 0.7, -1, true, bench::Cores::NeedsFreeCore,
         "processor ratio (each side's process and the server's) 1.82 [1.82 .. 1.82]", none, "NOT MET"},
        {"a path on one core: judged whatever the machine", over, 0.7, 0.2, true, bench::Cores::Any,
         "processor ratio (each side's process and the server's) 1.82 [1.82 .. 1.82]", none, "NOT MET"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("verdicts"));
    qputenv("VARN_BENCH_VERDICTS", file.toLocal8Bit());
    for (const Case &c : cases)
        bench::verdictRatio(QStringLiteral("确定"), "SQLite", c.t, processor(c.t, c.work, c.freeCores, c.server), c.cores, 2.0,
                            QStringLiteral("sqlite3 .import"));
    // a failed run (no pairs) on a busy machine is a failure, not a goal unjudged
    bench::verdictRatio(QStringLiteral("确定"), "SQLite", bench::Turns{1e9, 1, {}, {}}, bench::Processor{}, bench::Cores::NeedsFreeCore, 2.0);
    qunsetenv("VARN_BENCH_VERDICTS");

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), std::size(cases) + 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        const QString line = QString::fromUtf8(lines[qsizetype(i)]);
        const QStringList fields = line.split(QStringLiteral(" | "));
        ASSERT_EQ(fields.size(), 8) << line.toStdString();
        const bool isOver = &c.t == &over;
        const double wall = isOver ? 2600 : 1500;
        EXPECT_EQ(fields[3], QStringLiteral("%1 ms (processor %2 ms)").arg(wall, 0, 'f', 1).arg(c.work * wall, 0, 'f', 1));
        EXPECT_EQ(fields[4], QStringLiteral("sqlite3 .import 1000.0 ms (processor 1000.0 ms)"));
        EXPECT_EQ(fields[5], isOver ? QStringLiteral("2.60 [2.60 .. 2.60]") : QStringLiteral("1.50 [1.50 .. 1.50]"));
        EXPECT_TRUE(fields[6].startsWith(c.cores == bench::Cores::NeedsFreeCore ? QStringLiteral("goal <= 2x on a machine with a free core, ")
                                                                                : QStringLiteral("goal <= 2x, ")))
            << line.toStdString();
        EXPECT_TRUE(fields[6].contains(QString::fromUtf8(c.processorText))) << line.toStdString();
        EXPECT_TRUE(fields[6].contains(c.freeCores < 0 ? QStringLiteral("unknown cores left free")
                                                       : QStringLiteral("%1 cores left free").arg(c.freeCores, 0, 'f', 2)))
            << line.toStdString();
        if (*c.ending)
            EXPECT_TRUE(fields[6].endsWith(QString::fromUtf8(c.ending))) << line.toStdString();
        else
            EXPECT_TRUE(fields[6].endsWith(QStringLiteral("(medians)"))) << line.toStdString();
        EXPECT_EQ(fields[7], QString::fromUtf8(c.status));
    }
    EXPECT_TRUE(lines[qsizetype(std::size(cases))].endsWith("| NOT MET")) << lines[qsizetype(std::size(cases))].toStdString();
}

// A step's processor time counts the helper threads it works on.
TEST(BenchStep, CountsTheProcessorTimeOfEveryThreadOfTheStep)
{
    double threadsMs[2] = {0, 0};
    const bench::Step s = bench::timeStep([&] {
        auto spin = [](double &used) {
            volatile unsigned long x = 1;
            for (int k = 0; k < 20000000; ++k)
                x = x * 6364136223846793005UL + 1;
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            used = double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
        };
        std::thread a(spin, std::ref(threadsMs[0])), b(spin, std::ref(threadsMs[1]));
        a.join();
        b.join();
    });
    EXPECT_GT(threadsMs[0], 0);
    EXPECT_GE(s.processorMs, threadsMs[0] + threadsMs[1]);
    EXPECT_GT(s.ms, 0);
    // (how many cores were free depends on the machine; counted when /proc/stat can be read)
    EXPECT_GE(s.freeCores, bench::idleMs() < 0 ? -1.0 : 0.0);
}

// A build folder whose programs are stand-ins (shell scripts), and bench/run
// run on it.
class StandIns {
public:
    StandIns() { QDir(m_dir.path()).mkpath(QStringLiteral("bin")); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // bin/<program>, a script of `script`.
    void stand(const QString &program, const QByteArray &script)
    {
        QFile f(m_dir.filePath(QStringLiteral("bin/") + program));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script);
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    // The benchmark <name>'s stand-in.
    void bench(const char *name, const QByteArray &script) { stand(QStringLiteral("bench_%1_bench").arg(QLatin1String(name)), script); }
    // bench/run with `args`: its exit code, its output in `out`.
    int run(const QStringList &args, QString &out) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VARN_BUILD_DIR"), m_dir.path());
        env.insert(QStringLiteral("VARN_BENCH_LOGS"), m_dir.filePath(QStringLiteral("logs")));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), QStringList{QStringLiteral(VARN_BENCH_RUN)} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        out = QString::fromUtf8(p.readAll());
        return p.exitCode();
    }

private:
    QTemporaryDir m_dir;
};

// bench/run on stand-in benchmarks: one that prints what it promised, its
// warnings on the same log, and one that prints fewer.
// The database server's processor time, read from its processes: it grows
// by the work a statement makes the server do (a step timed with the server
// named counts it), and an embedded database has no server to read.
TEST(BenchStep, CountsTheServersProcessorTimeOnPostgreSQL)
{
    rt::test::ScratchDatabase embedded(rt::Transaction::Engine::SQLite);
    ASSERT_TRUE(embedded.ok()) << embedded.error().toStdString();
    EXPECT_EQ(bench::serverPid(embedded.transaction().database()), 0);
    EXPECT_EQ(bench::serverProcessorMs(0), -1);

    rt::test::ScratchDatabase db(rt::Transaction::Engine::PostgreSQL);
    if (!db.skipReason().isEmpty())
        GTEST_SKIP() << db.skipReason().toStdString();
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    QSqlDatabase connection = db.transaction().database();
    const long server = bench::serverPid(connection);
    ASSERT_GT(server, 0) << "the server's first process not found";
    // (a statement of some hundreds of milliseconds of the server's work)
    QSqlQuery q(connection);
    double work = 0;
    const bench::Step s = bench::timeStep([&] {
        const double before = bench::processorMs();
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT sum(g::bigint * g) FROM generate_series(1, 5000000) AS g"))) << q.lastError().text().toStdString();
        work = bench::processorMs() - before;
    }, server);
    q.finish();
    // the server's time at least half of the statement's wall time on a
    // quiet machine; on any machine more than this process's own
    EXPECT_GT(s.serverMs, 50) << "wall " << s.ms << " ms, this process " << work << " ms";
    EXPECT_GT(s.serverMs, 5 * work) << "wall " << s.ms << " ms";
    EXPECT_LE(s.serverMs, s.ms * 8 + 100);
}

TEST(BenchRun, CountsTheVerdictsEachBenchmarkPromised)
{
    StandIns dir;
    dir.bench("whole", "echo 'promised | 2' >> \"$VARN_BENCH_VERDICTS\"\n"
                       "printf 'QPainter::begin: a warning cut' >&2\n"
                       "echo 'verdict | first | SQLite | 2 ms | 1 ms | 2.00 [1.50 .. 2.50] | goal <= 3x | met' >> \"$VARN_BENCH_VERDICTS\"\n"
                       "printf 'Qt: another' >&2\n"
                       "echo 'verdict | second | SQLite | 2 ms | 1 ms | 2.00 [1.50 .. 2.50] | goal <= 3x | met' >> \"$VARN_BENCH_VERDICTS\"\n");
    dir.bench("short", "echo 'promised | 3' >> \"$VARN_BENCH_VERDICTS\"\n"
                       "echo 'verdict | only | SQLite | 2 ms | 1 ms | 2.00 [1.50 .. 2.50] | goal <= 3x | met' >> \"$VARN_BENCH_VERDICTS\"\n");
    dir.bench("silent", "exit 0\n");

    QString out;
    EXPECT_EQ(dir.run({QStringLiteral("whole")}, out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("2 verdicts, 2 met, 0 NOT MET"))) << out.toStdString();

    EXPECT_EQ(dir.run({QStringLiteral("whole"), QStringLiteral("short"), QStringLiteral("silent")}, out), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("bench_short_bench: verdicts printed"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("3 promised"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("bench_silent_bench: verdicts printed"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("5 verdicts, 3 met, 2 NOT MET"))) << out.toStdString();

    // a goal that needs a free core, on a machine that left none: counted
    // apart, and no goal met
    dir.bench("unjudged", "echo 'promised | 1' >> \"$VARN_BENCH_VERDICTS\"\n"
                          "echo 'verdict | click | SQLite | 2 ms | 1 ms | 2.60 [2.50 .. 2.70] | goal <= 2x on a machine with a free core | "
                          "not judged: no free core' >> \"$VARN_BENCH_VERDICTS\"\n");
    EXPECT_EQ(dir.run({QStringLiteral("whole"), QStringLiteral("unjudged")}, out), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("3 verdicts, 2 met, 0 NOT MET, 1 not judged"))) << out.toStdString();
}

// bench/run --busy keeps every core busy: bench_busy (a stand-in that says
// what it was asked) started with one thread a core, said in the heading,
// and stopped at the end.
TEST(BenchRun, BusyKeepsEveryCoreBusyAndSaysSo)
{
    StandIns dir;
    const QString asked = dir.path(QStringLiteral("busy.args"));
    dir.stand(QStringLiteral("bench_busy"), "echo \"$@\" > '" + asked.toLocal8Bit() + "'\nexec sleep 120\n");
    dir.bench("one", "echo 'promised | 1' >> \"$VARN_BENCH_VERDICTS\"\n"
                     "echo 'verdict | first | SQLite | 2 ms | 1 ms | 2.00 [1.50 .. 2.50] | goal <= 3x | met' >> \"$VARN_BENCH_VERDICTS\"\n");
    QString out;
    EXPECT_EQ(dir.run({QStringLiteral("--busy"), QStringLiteral("one")}, out), 0) << out.toStdString();
    // (the cores as bench/run counts them: those this process may run on)
    QProcess nproc;
    nproc.start(QStringLiteral("nproc"), {});
    ASSERT_TRUE(nproc.waitForFinished(60000));
    const QString cores = QString::fromLatin1(nproc.readAll().trimmed());
    ASSERT_FALSE(cores.isEmpty());
    QFile args(asked);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly)) << out.toStdString();
    EXPECT_EQ(args.readAll().trimmed(), cores.toLatin1());
    const qsizetype at = out.indexOf(QStringLiteral("verdicts, busy machine: bench_busy (pid "));
    ASSERT_GE(at, 0) << out.toStdString();
    EXPECT_TRUE(out.indexOf(QStringLiteral(") keeping all %1 cores busy for the whole run; %1 cores, load ").arg(cores), at) > at) << out.toStdString();
    // stopped: its pid, from the heading, no longer a process
    const qsizetype pidAt = at + qsizetype(std::strlen("verdicts, busy machine: bench_busy (pid "));
    const QString pid = out.mid(pidAt, out.indexOf(u')', pidAt) - pidAt);
    ASSERT_FALSE(pid.isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid))) << pid.toStdString();
}

} // namespace
