/*
 * Times a path against its baseline, judges the result and reports it as one line. Samples are
 * gathered into a Turns, whose paired ratios the verdict functions compare with a goal; their text
 * goes through printVerdict() to stdout and the verdict file, and misses add up in g_notMet for
 * the whole process. The processor, idle and server figures are running totals from the system, so
 * they mean something only as the difference of two readings, which timeStep() takes around a
 * step.
 */
#include "bench/bench_support.h"

// Timing in turns, medians, verdicts and memory figures: what every
// benchmark uses, without the program's libraries.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace bench {

// Goes through nanoseconds to keep the fraction: 1234567 ns gives 1.234567, where whole
// milliseconds would give 1.
double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// For an even count this is the upper of the middle two: {1, 2, 3, 10} gives 3, where middle()
// gives 2.5. An empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Takes its list by value, so the sorting leaves the caller's samples in run order, which the
// pairing by index in Turns relies on.
double middle(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

std::vector<double> Turns::ratios() const
{
    std::vector<double> r;
    // Stops at the shorter list, so a run without a partner is left out. The 1e9 for a baseline of
    // 0 fails ordinary goals and is printed as "-" by ratioText().
    for (size_t i = 0; i < paths.size() && i < baselines.size(); ++i)
        r.push_back(baselines[i] > 0 ? paths[i] / baselines[i] : 1e9);
    return r;
}

// The median of ratios can differ from the ratio of medians: paths {10, 30, 12} over baselines {5,
// 15, 4} give 2, 2 and 3, so 2, while the medians give 12 / 5 = 2.4.
double Turns::ratio() const
{
    const std::vector<double> r = ratios();
    if (r.empty())
        return baseline > 0 ? path / baseline : 1e9;
    return middle(r);
}

double Turns::lowest() const
{
    const std::vector<double> r = ratios();
    // Without pairs there is no element to point at, so ratio() stands in and ratioText() prints
    // the same number three times.
    return r.empty() ? ratio() : *std::min_element(r.begin(), r.end());
}

double Turns::highest() const
{
    const std::vector<double> r = ratios();
    return r.empty() ? ratio() : *std::max_element(r.begin(), r.end());
}

namespace {

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double statusMb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The colon makes the whole field name match, not just the start of a longer one.
    const QByteArray key = QByteArray(field) + ':';
    // The value is in kB: "VmRSS: 204800 kB" gives 204800 / 1024 = 200. A field that is not found
    // gives 0, as an unreadable file does.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace

double residentMb() { return statusMb("VmRSS"); }

const QStringList &familyNames()
{
    // Built on the first call and kept, so the reference stays valid. Register::fill() draws by
    // index, so a change to the order or number of names changes the generated students.
    static const QStringList names = QStringLiteral("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗").split(u' ');
    return names;
}

const QStringList &givenNames()
{
    static const QStringList names = QStringLiteral("伟 芳 娜 秀英 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀兰 霞 平 刚 桂英").split(u' ');
    return names;
}

void releaseFreed() { malloc_trim(0); }

void resetPeak()
{
    // "5" resets the peak resident size to the present one.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // When the file cannot be opened the peak is not reset, and peakMb() goes on including earlier
    // work. The byte leaves QFile's buffer when f closes at the end of the function.
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double peakMb() { return statusMb("VmHWM"); }

const char *engineName(rt::Transaction::Engine engine)
{
    return engine == rt::Transaction::Engine::PostgreSQL ? "PostgreSQL" : "SQLite";
}

Turns alternate(int pairs, const std::function<double()> &path, const std::function<double()> &baseline, double atLeastMs)
{
    Turns t;
    pairs = std::max(5, pairs);
    double pathMs = 0, baselineMs = 0;
    // The side with the smaller sum decides. With 7 pairs asked, atLeastMs = 200, a path of 10 ms
    // and a baseline of 4 ms, it stops after 50 pairs, when the baseline reaches 200. The limit of
    // 200 binds only the extra pairs: a larger `pairs` still runs in full.
    for (int i = 0; i < pairs || (i < 200 && std::min(pathMs, baselineMs) < atLeastMs); ++i) {
        t.paths.push_back(path());
        t.baselines.push_back(baseline());
        pathMs += t.paths.back();
        baselineMs += t.baselines.back();
    }
    t.path = middle(t.paths);
    t.baseline = middle(t.baselines);
    return t;
}

// Uses median(), not middle(), so an even number of runs gives the upper middle one: the fourth
// smallest of six.
double medianOf(int runs, const std::function<double()> &path)
{
    std::vector<double> v;
    runs = std::max(5, runs);
    for (int i = 0; i < runs; ++i)
        v.push_back(path());
    return median(v);
}

std::vector<double> childFigures(const QStringList &args, const char *tag)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child's figures come back on its stdout; the verdicts are ours.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VARN_BENCH_VERDICTS"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), args);
    // No time limit: the default of 30 seconds would cut off a long child. A child that never
    // started is caught below, because no tagged line was found.
    p.waitForFinished(-1);
    const QByteArray out = p.readAllStandardOutput();
    std::vector<double> figures;
    bool found = false;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(' ');
        // The whole first word must equal the tag, so "first" does not match "first2".
        if (f.value(0) != tag)
            continue;
        found = true;
        // A later tagged line replaces the earlier figures. Its words must be one space apart,
        // since a double space leaves an empty field that reads as 0.
        figures.clear();
        for (qsizetype i = 1; i < f.size(); ++i)
            figures.push_back(f[i].toDouble());
    }
    // A line with the tag alone passes this test but yields an empty list, which the caller cannot
    // tell from a failure.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !found) {
        std::printf("FAILED child %s (exit %d):\n%s\n", qPrintable(args.join(u' ')), p.exitCode(), out.constData());
        return {};
    }
    return figures;
}

// Runs nothing. Each median covers its whole list, while the ratios cover only the indexes both
// lists have.
Turns pairs(const std::vector<double> &paths, const std::vector<double> &baselines)
{
    Turns t;
    t.paths = paths;
    t.baselines = baselines;
    t.path = middle(paths);
    t.baseline = middle(baselines);
    return t;
}

double processorMs()
{
    // This clock adds up the threads of the process, so over a step it can grow faster than wall
    // time: 30 ms of it in 20 ms means 1.5 cores at work.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// User and system time together, with the fraction in microseconds, hence 1e3 and not 1e6. A
// child's time appears only once it has been waited for, so read this after childFigures()
// returns.
double childrenProcessorMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double idleMs()
{
    // "cpu  user nice system idle iowait ...", in clock ticks: a core waiting
    // on the disk is free for other work as well.
    QFile f(QStringLiteral("/proc/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The first line adds up the cores. simplified() folds the double space after "cpu", which
    // puts idle at index 4 and iowait at 5. At 100 ticks a second, 5000 and 200 ticks give 52000
    // ms.
    const QList<QByteArray> fields = f.readLine().simplified().split(' ');
    if (fields.size() < 6 || fields[0] != "cpu")
        return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return ticks > 0 ? (fields[4].toDouble() + fields[5].toDouble()) * 1e3 / ticks : -1;
}

namespace {

// The fields of /proc/<pid>/stat after the command's name (the third field
// first); empty when it cannot be read.
QList<QByteArray> statFields(long pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = f.readAll();
    // The command name may itself hold spaces and brackets, so the cut is at the last ')'. The
    // state then has index 0 and field number f of the file has index f - 3, which the constants
    // below follow.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    return line.mid(close + 1).simplified().split(' ');
}

// Fields of statFields (the third of /proc/<pid>/stat at 0).
constexpr int kParent = 1, kUser = 11, kSystem = 12, kChildrenUser = 13, kChildrenSystem = 14;

} // namespace

long serverPid(const QSqlDatabase &db)
{
    if (!db.isOpen() || db.driverName() != QLatin1String("QPSQL"))
        return 0;
    QSqlQuery q(db);
    // The number comes from the server itself, so it counts only on the server's machine; the
    // checks below find out whether that is this one.
    if (!q.exec(QStringLiteral("SELECT pg_backend_pid()")) || !q.next())
        return 0;
    const long backend = q.value(0).toLongLong();
    q.finish();
    const QList<QByteArray> f = statFields(backend);
    // (a server elsewhere: the number names no process here, or another one)
    if (f.size() <= kParent || !QFile::exists(QStringLiteral("/proc/%1/stat").arg(f[kParent].toLong())))
        return 0;
    // A process here may happen to have the same number as a distant server's; its command line
    // then starts with something else and the answer is 0.
    QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(backend));
    if (!cmd.open(QIODevice::ReadOnly) || !cmd.readAll().startsWith("postgres"))
        return 0;
    return f[kParent].toLong();
}

double serverProcessorMs(long pid)
{
    if (pid <= 0)
        return -1;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QList<QByteArray> first = statFields(pid);
    // kChildrenSystem is the highest index read, so this one size test covers the four fields
    // added up below.
    if (tick <= 0 || first.size() <= kChildrenSystem)
        return -1;
    // The first process's own time and that of its processes that ended
    // (waited for), then every live process it started.
    double ticks = first[kUser].toDouble() + first[kSystem].toDouble() + first[kChildrenUser].toDouble() + first[kChildrenSystem].toDouble();
    QDir proc(QStringLiteral("/proc"));
    for (const QString &name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const long child = name.toLong(&number);
        if (!number || child == pid)
            continue;
        // A process that ended since the listing gives an empty list and is passed over. Its time
        // joins the parent's children fields once it is waited for, and so shows in a later
        // reading.
        const QList<QByteArray> f = statFields(child);
        if (f.size() > kSystem && f[kParent].toLong() == pid)
            ticks += f[kUser].toDouble() + f[kSystem].toDouble();
    }
    // With 300 ticks for the first process and its ended children and 40 for a live one, at 100
    // ticks a second, this gives 3400 ms.
    return ticks * 1e3 / tick;
}

// The order of the readings matters: the scan of /proc for the server comes before the first
// processor reading and after the last one, so its cost enters neither the wall time nor the
// processor time of the step.
Step timeStep(const std::function<void()> &step, long server)
{
    const double serverBefore = serverProcessorMs(server);
    const double idle = idleMs(), cpu = processorMs();
    QElapsedTimer t;
    t.start();
    step();
    Step s;
    s.ms = ms(t);
    s.processorMs = processorMs() - cpu;
    const double serverAfter = serverProcessorMs(server);
    // Subtracting a -1 would give a false figure, so serverMs keeps its -1 unless both readings
    // worked. The readings come in clock ticks, so a very short step may show 0.
    if (serverBefore >= 0 && serverAfter >= 0)
        s.serverMs = serverAfter - serverBefore;
    const double idleAfter = idleMs();
    // Idle time that grows by 3000 ms during a step of 1000 ms means 3 cores left free.
    if (idle >= 0 && idleAfter >= 0 && s.ms > 0)
        s.freeCores = (idleAfter - idle) / s.ms;
    return s;
}

double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void printLoad(const char *when)
{
    std::printf("load average %s: %.2f\n", when, loadAverage());
    std::fflush(stdout);
}

namespace {

// Goes up for "not measured" and "not judged" as well as for NOT MET: whatever was not shown to be
// met counts.
int g_notMet = 0;

// Two decimals below 10 and one from there on: 9.876 gives "9.88 ms", 812.04 gives "812.0 ms".
QString msText(double ms) { return QString::number(ms, 'f', ms < 10 ? 2 : 1) + QStringLiteral(" ms"); }

// "7 pairs, load 3.2": how many alternated pairs the ratio is the median of.
QString pairsAndLoad(const Turns &t)
{
    return QStringLiteral("%1 pairs, load %2").arg(t.paths.size()).arg(loadAverage(), 0, 'f', 1);
}

// "3.35 [2.19 .. 5.28]": the median of the pairs' ratios and their spread.
QString ratioText(const Turns &t, int decimals)
{
    // The limit lies below the 1e9 that ratios() uses because middle() may average it with a real
    // ratio: (2 + 1e9) / 2 is about 5e8 and still prints as "-".
    auto n = [decimals](double r) { return r >= 1e8 ? QStringLiteral("-") : QString::number(r, 'f', decimals); };
    return QStringLiteral("%1 [%2 .. %3]").arg(n(t.ratio()), n(t.lowest()), n(t.highest()));
}

// One line to the verdict file VARN_BENCH_VERDICTS names, in one write.
void toVerdictFile(const QByteArray &line)
{
    const QByteArray path = qgetenv("VARN_BENCH_VERDICTS");
    if (path.isEmpty())
        return;
    // O_APPEND puts each write at the file's end even when several processes share it, and
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "cannot write the verdict file %s\n", path.constData());
        return;
    }
    // A short write is reported, not continued: the rest would be a second write, which another
    // process's line could come before.
    if (::write(fd, line.constData(), size_t(line.size())) != line.size())
        std::fprintf(stderr, "cannot write the verdict file %s\n", path.constData());
    ::close(fd);
}

} // namespace

namespace {

void printVerdict(const QString &path, const char *engine, const QString &program, const QString &baseline, const QString &ratio,
                  const QString &goal, const QString &status)
{
    // The texts are filled in by one arg() call, so a "%1" inside one of them is not replaced in
    // turn. A "|" in one would read as a further column.
    const QByteArray line =
        QStringLiteral("verdict | %1 | %2 | %3 | %4 | %5 | %6 | %7\n").arg(path, QString::fromUtf8(engine), program, baseline, ratio, goal, status).toUtf8();
    std::fflush(stdout);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    toVerdictFile(line);
}

} // namespace

bool verdict(const QString &path, const char *engine, const QString &program, const QString &baseline,
             const QString &ratio, const QString &goal, bool met)
{
    g_notMet += met ? 0 : 1;
    printVerdict(path, engine, program, baseline, ratio, goal, met ? QStringLiteral("met") : QStringLiteral("NOT MET"));
    return met;
}

void notMeasured(const QString &path, const char *engine, const QString &goal)
{
    ++g_notMet;
    printVerdict(path, engine, QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), goal, QStringLiteral("not measured"));
}

// The two outputs differ in form: stdout gets "promised 3 verdicts", the file "promised | 3".
void promise(int count)
{
    std::printf("promised %d verdicts\n", count);
    std::fflush(stdout);
    toVerdictFile(QByteArray("promised | ") + QByteArray::number(count) + '\n');
}

bool postgresMeasured()
{
    rt::test::PgServer server;
    QString reason;
    return rt::test::testPgServer(server, reason);
}

// SQLite is embedded and counts in either case, so three goals an engine make 6 promises with the
// PostgreSQL server and 3 without.
int enginesMeasured() { return postgresMeasured() ? 2 : 1; }

bool verdictRatio(const QString &path, const char *engine, const Turns &t, double most, const QString &baselineName)
{
    // The printed medians may divide to another number than this ratio, which is the one judged.
    const double r = t.ratio();
    const QString baseline = baselineName.isEmpty() ? msText(t.baseline) : baselineName + u' ' + msText(t.baseline);
    return verdict(path, engine, msText(t.path), baseline, ratioText(t, 2),
                   QStringLiteral("goal <= %1x, the median of the pairs' ratios (%2)").arg(most).arg(pairsAndLoad(t)),
                   t.baseline > 0 && r <= most);
}

bool verdictRatio(const QString &path, const char *engine, const Turns &t, const Processor &cpu, Cores cores, double most,
                  const QString &baselineName)
{
    const Turns p = pairs(cpu.paths, cpu.baselines);
    auto withProcessor = [](double wall, double processor) {
        return msText(wall) + QStringLiteral(" (processor ") + msText(processor) + u')';
    };
    const QString program = t.paths.empty() ? msText(t.path) : withProcessor(t.path, p.path);
    QString baseline = t.paths.empty() ? msText(t.baseline) : withProcessor(t.baseline, p.baseline);
    if (!baselineName.isEmpty())
        baseline = baselineName + u' ' + baseline;
    std::vector<double> used;
    // Processor time over wall time of the same run is the number of cores it kept busy; a run of
    // 0 ms counts as 0 instead of dividing by it.
    for (size_t i = 0; i < t.paths.size() && i < cpu.paths.size(); ++i)
        used.push_back(t.paths[i] > 0 ? cpu.paths[i] / t.paths[i] : 0);
    const double free = middle(cpu.freeCores);
    const bool within = t.baseline > 0 && t.ratio() <= most;
    const bool needs = cores == Cores::NeedsFreeCore;
    // The program's own work within the goal: the processor ratio, every
    // process that works for each side counted.
    const bool workWithin = cpu.serverCounted && !p.paths.empty() && p.baseline > 0 && p.ratio() <= most;
    // (cores not counted, /proc/stat unreadable: judged as on a quiet machine)
    const bool noFreeCore = needs && !t.paths.empty() && free >= 0 && free < 1;
    const bool judged = !noFreeCore || !workWithin;
    QString goal = QStringLiteral("goal <= %1x%2, the median of the pairs' ratios (%3); processor ratio (%4) %5, the path on %6 cores' worth, "
                                  "%7 cores left free (medians)")
                       .arg(most)
                       .arg(needs ? QStringLiteral(" on a machine with a free core") : QString())
                       .arg(pairsAndLoad(t),
                            cpu.serverCounted ? QStringLiteral("each side's process and the server's") : QStringLiteral("each side's own process, the server's not counted"),
                            p.paths.empty() ? QStringLiteral("-") : ratioText(p, 2),
                            used.empty() ? QStringLiteral("-") : QString::number(middle(used), 'f', 2),
                            cpu.freeCores.empty() ? QStringLiteral("-") : free < 0 ? QStringLiteral("unknown") : QString::number(free, 'f', 2));
    if (noFreeCore && !within)
        goal += workWithin ? QStringLiteral(": none here, the processor ratio within the goal, the wall time not judged")
                           : cpu.serverCounted ? QStringLiteral(": none here, but the processor ratio misses the goal as well")
                                               : QStringLiteral(": none here, but the server's processor time is not counted");
    // "Not judged" counts as a miss here and returns false; only the printed status sets it apart
    // from NOT MET.
    g_notMet += within ? 0 : 1;
    printVerdict(path, engine, program, baseline, ratioText(t, 2), goal,
                 within ? QStringLiteral("met") : judged ? QStringLiteral("NOT MET") : QStringLiteral("not judged: no free core"));
    return within;
}

// For times = 10 the ratio must be at most 0.1: 4 ms against 50 ms is 0.08 and meets it. The
// ratios are well below 1, hence three decimals. A path of 0 ms is refused, since its ratio of 0
// would meet the goal with nothing timed.
bool verdictFaster(const QString &path, const char *engine, const Turns &t, double times)
{
    const double r = t.ratio();
    return verdict(path, engine, msText(t.path), msText(t.baseline), ratioText(t, 3),
                   QStringLiteral("goal >= %1x faster, the median of the pairs' ratios <= %2 (%3)").arg(times).arg(1 / times).arg(pairsAndLoad(t)),
                   t.path > 0 && r <= 1 / times);
}

// The limit itself is a miss: exactly 100 ms does not meet "goal < 100 ms". A negative processorMs
// means none was given and leaves it out of the text.
bool verdictUnder(const QString &path, const char *engine, double ms, double mostMs, double processorMs)
{
    const QString program = processorMs < 0 ? msText(ms) : msText(ms) + QStringLiteral(" (processor ") + msText(processorMs) + u')';
    return verdict(path, engine, program, QStringLiteral("-"), QStringLiteral("-"),
                   QStringLiteral("goal < %1 ms (load %2)").arg(mostMs).arg(loadAverage(), 0, 'f', 1), ms < mostMs);
}

bool verdictUnder(const QString &path, const char *engine, const Turns &t, double mostMs)
{
    // Only the path's median decides; baseline and ratio are for the reader. Without runs the
    // median is 0 and would pass, hence the test for an empty list.
    return verdict(path, engine, msText(t.path), msText(t.baseline), ratioText(t, 2),
                   QStringLiteral("goal < %1 ms (%2)").arg(mostMs).arg(pairsAndLoad(t)), !t.paths.empty() && t.path < mostMs);
}

int verdictsNotMet() { return g_notMet; }

} // namespace bench
