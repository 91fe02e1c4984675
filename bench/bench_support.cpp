#include "bench/bench_support.h"

// Timing in turns, medians, verdicts and memory figures: what every
// benchmark uses, without the program's libraries.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <time.h>

namespace bench {

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

namespace {

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double statusMb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace

double residentMb() { return statusMb("VmRSS"); }

const QStringList &familyNames()
{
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
    for (int i = 0; i < pairs || (i < 200 && std::min(pathMs, baselineMs) < atLeastMs); ++i) {
        t.paths.push_back(path());
        t.baselines.push_back(baseline());
        pathMs += t.paths.back();
        baselineMs += t.baselines.back();
    }
    t.path = median(t.paths);
    t.baseline = median(t.baselines);
    return t;
}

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
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    const QByteArray out = p.readAllStandardOutput();
    std::vector<double> figures;
    bool found = false;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(' ');
        if (f.value(0) != tag)
            continue;
        found = true;
        figures.clear();
        for (qsizetype i = 1; i < f.size(); ++i)
            figures.push_back(f[i].toDouble());
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !found) {
        std::printf("FAILED child %s (exit %d):\n%s\n", qPrintable(args.join(u' ')), p.exitCode(), out.constData());
        return {};
    }
    return figures;
}

Turns pairs(const std::vector<double> &paths, const std::vector<double> &baselines)
{
    Turns t;
    t.paths = paths;
    t.baselines = baselines;
    t.path = median(paths);
    t.baseline = median(baselines);
    return t;
}

double processorMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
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

int g_notMet = 0;

QString msText(double ms) { return QString::number(ms, 'f', ms < 10 ? 2 : 1) + QStringLiteral(" ms"); }

// "7 pairs, load 3.2": how many alternated pairs the medians are of.
QString pairsAndLoad(const Turns &t)
{
    return QStringLiteral("%1 pairs, load %2").arg(t.paths.size()).arg(loadAverage(), 0, 'f', 1);
}

} // namespace

bool verdict(const QString &path, const char *engine, const QString &program, const QString &baseline,
             const QString &ratio, const QString &goal, bool met)
{
    g_notMet += met ? 0 : 1;
    std::printf("verdict | %s | %s | %s | %s | %s | %s | %s\n", qPrintable(path), engine, qPrintable(program),
                qPrintable(baseline), qPrintable(ratio), qPrintable(goal), met ? "met" : "NOT MET");
    std::fflush(stdout);
    return met;
}

bool verdictRatio(const QString &path, const char *engine, const Turns &t, double most)
{
    const double r = t.ratio();
    return verdict(path, engine, msText(t.path), msText(t.baseline), QString::number(r, 'f', 2),
                   QStringLiteral("goal <= %1x (%2)").arg(most).arg(pairsAndLoad(t)), t.baseline > 0 && r <= most);
}

bool verdictFaster(const QString &path, const char *engine, const Turns &t, double times)
{
    const double r = t.ratio();
    return verdict(path, engine, msText(t.path), msText(t.baseline), QString::number(r, 'f', 3),
                   QStringLiteral("goal >= %1x faster, ratio <= %2 (%3)").arg(times).arg(1 / times).arg(pairsAndLoad(t)),
                   t.path > 0 && t.baseline >= times * t.path);
}

bool verdictUnder(const QString &path, const char *engine, double ms, double mostMs, double processorMs)
{
    const QString program = processorMs < 0 ? msText(ms) : msText(ms) + QStringLiteral(" (processor ") + msText(processorMs) + u')';
    return verdict(path, engine, program, QStringLiteral("-"), QStringLiteral("-"),
                   QStringLiteral("goal < %1 ms (load %2)").arg(mostMs).arg(loadAverage(), 0, 'f', 1), ms < mostMs);
}

int verdictsNotMet() { return g_notMet; }

} // namespace bench
