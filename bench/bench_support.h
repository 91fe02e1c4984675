#pragma once
// What every benchmark shares: its path and its baseline timed in turns
// (A B A B ...) and judged by the median of the pairs' ratios (each pair's
// path over the same pair's baseline, so that a moment of the machine's
// other work counts in one pair, not in either side's median), the load of
// the machine beside them, and one verdict line a goal, which bench/run
// gathers into its table:
//
//   verdict | <path> | <engine> | <program> | <baseline> | <ratio> | goal ... | met/NOT MET
//
// The ratio column holds the median ratio and, in brackets, the lowest and
// the highest of the pairs' ratios. A path that works on more than one core
// has its processor time beside its wall time, and its goal holds on a
// machine with a free core: on one that left it none, a ratio over the goal
// is "not judged: no free core" (verdictRatio with Cores). A benchmark first promises how many
// verdicts it will print (promise()); the lines go to the file that
// VARN_BENCH_VERDICTS names (each line one write, so that nothing else the
// process or its children print can cut one) as well as to stdout, and
// bench/run sets the verdicts printed against those promised.
//
// And what the benchmarks of the program's windows share besides: the
// student register in a scratch database of either engine, filled with
// students, a driver connection of its own for the plain baselines, sqlca
// connected the way the program connects it; resident memory.

#include "runtime/sql/scratch_database.h"
#include "runtime/sql/transaction.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

class uo_varn_xsxx;
namespace rt {
class Window;
}

namespace bench {

double ms(const QElapsedTimer &t);

// ---- timing in turns and verdicts (bench_support.cpp: no program libraries) ----

// A path and its baseline run in turns: every pair, and both medians.
struct Turns {
    double path = 0;       // median ms
    double baseline = 0;   // median ms
    std::vector<double> paths, baselines;   // every run, in order; paths[i] and baselines[i] a pair
    // Each pair's path / baseline, in order (a pair without a baseline's
    // time counts as unbounded).
    std::vector<double> ratios() const;
    // The median of the pairs' ratios; without pairs, path / baseline.
    double ratio() const;
    // The lowest and the highest of the pairs' ratios (ratio() without pairs).
    double lowest() const;
    double highest() const;
};
// The median of a list that may be even: the mean of the middle two.
double middle(std::vector<double> v);
// Runs `path` and `baseline` in turns, `pairs` times (at least 5), each
// answering the milliseconds of its timed part (so that it can leave its
// preparation out), and answers both medians. With `atLeastMs`, further
// pairs follow until each side's timed parts add up to that much (at most
// 200 pairs): a path of a few milliseconds gets enough pairs that a moment
// of the machine's other work shows in a few of them, not in the median.
Turns alternate(int pairs, const std::function<double()> &path, const std::function<double()> &baseline, double atLeastMs = 0);
// The same for a path without a baseline.
double medianOf(int runs, const std::function<double()> &path);
// The processor time this process has taken so far, in ms.
double processorMs();
// The processor time of this process's children that have ended (and been
// waited for) so far, in ms.
double childrenProcessorMs();
// The time the machine's cores have spent idle so far, all cores added, in
// ms (/proc/stat; -1 when it cannot be read): the idle time during a step
// over the step's wall time is how many cores the machine left free.
double idleMs();
// The one-minute load average of the machine.
double loadAverage();

// "The first time in a process": this program started again as a child
// with `args` (its first one names what the child does), the figures of the
// child's last output line that begins with `tag` ("first 812.5 40.2").
// Empty, with the child's output on stdout, when the child failed or printed
// no such line; its standard error passes through.
std::vector<double> childFigures(const QStringList &args, const char *tag);
// A path and its baseline timed in turns elsewhere (each path run a fresh
// process, say; paths[i] and baselines[i] a pair), for verdictRatio.
Turns pairs(const std::vector<double> &paths, const std::vector<double> &baselines);

// The verdict of a goal on the median of the pairs' ratios path / baseline
// ("goal <= 2x"), the baseline's median named `baselineName` when given
// ("sqlite3 .import 812.0 ms").
bool verdictRatio(const QString &path, const char *engine, const Turns &t, double most, const QString &baselineName = QString());
// The PostgreSQL server `db` is connected to, when it runs on this machine:
// the id of its first process (the postmaster, the parent of the
// connection's server process); 0 when `db` is no PostgreSQL connection or
// its server process cannot be seen here.
long serverPid(const QSqlDatabase &db);
// The processor time the server whose first process is `pid` has taken so
// far, in ms: that process's, its live processes' (the connections' server
// processes, the background writers) and those of its processes that ended;
// -1 when it cannot be read (no such server here).
double serverProcessorMs(long pid);
// One step timed: its wall time, this process's processor time during it
// (its helper threads' included), the server's (serverPid; -1 when none is
// given or it cannot be read) and the cores the machine left free meanwhile
// (-1 when they cannot be counted).
struct Step {
    double ms = 0, processorMs = 0, serverMs = -1, freeCores = -1;
};
Step timeStep(const std::function<void()> &step, long server = 0);
// What a path and its baseline took of the processor, run by run (paths[i]
// and baselines[i] a pair, as in Turns), and the cores the machine left idle
// during each run of the path. `serverCounted` says that each side's time
// counts the database server's work for it as well as its own process's: on
// an embedded engine there is no server (true); on PostgreSQL only when the
// server's processes were read (serverProcessorMs) on both sides.
struct Processor {
    std::vector<double> paths, baselines, freeCores;
    bool serverCounted = false;
};
// A path whose wall time holds its goal only on a machine with a free core:
// it works on more than one core (helper threads beside the GUI thread)
// where its baseline works on one.
enum class Cores { Any, NeedsFreeCore };
// verdictRatio with each side's processor time beside its wall time, and the
// median of the pairs' processor ratios and of the cores left free beside
// the goal. With Cores::NeedsFreeCore the goal says that it holds on a
// machine with a free core, and it is judged as verdictRatio's when the
// machine left at least one core free during the path's runs (the median).
// On a machine that left none, a wall ratio over the goal is "not judged: no
// free core" (not met, and not a fault shown) only where the program's own
// work meets the goal: the median of the pairs' processor ratios, the
// server's work counted (serverCounted), within it. A processor ratio over
// the goal, or one that leaves the server's work out, is NOT MET: the miss is
// the program's, not a missing core. A wall ratio within the goal is met.
bool verdictRatio(const QString &path, const char *engine, const Turns &t, const Processor &cpu, Cores cores, double most,
                  const QString &baselineName = QString());
// The verdict of a goal that the path be at least `times` faster than its
// baseline ("goal >= 10x faster"): the median of the pairs' ratios at most
// 1 / times.
bool verdictFaster(const QString &path, const char *engine, const Turns &t, double times);
// The verdict of a goal on the path's time alone ("goal < 100 ms"), with
// its processor time beside it when given.
bool verdictUnder(const QString &path, const char *engine, double ms, double mostMs, double processorMs = -1);
// The same of a path timed in turns with a baseline: the path's median
// against the goal, the median of the pairs' ratios and their spread beside.
bool verdictUnder(const QString &path, const char *engine, const Turns &t, double mostMs);
// A verdict stated by the benchmark itself (`program`, `baseline`, `ratio`
// and `goal` as printed), e.g. growth that must be linear.
bool verdict(const QString &path, const char *engine, const QString &program, const QString &baseline,
             const QString &ratio, const QString &goal, bool met);
// The verdict of a goal that could not be measured here (its engine not
// there): printed "not measured", which is no goal met.
void notMeasured(const QString &path, const char *engine, const QString &goal);
// How many verdicts so far were NOT MET.
int verdictsNotMet();
// Promises `count` more verdicts: said before the work they judge, so that
// bench/run sees one that a failure or a crash kept from being printed.
void promise(int count);
// Whether PostgreSQL is measured (its test server named, VARN_TEST_PG*):
// how many engines a benchmark of both promises verdicts for.
bool postgresMeasured();
int enginesMeasured();
// The line every benchmark prints first after what it times: the load.
void printLoad(const char *when);

// ---- the register of the program's windows (bench_register.cpp) ----------

// The program as a window benchmark runs it: the application (on the
// offscreen platform unless another is set) with message boxes taking their
// scripted or default answer instead of waiting, and a temporary folder for
// the files it reads.
class Program {
public:
    Program(int &argc, char **argv);
    // Writes `data` into the file `name` of the temporary folder and answers
    // its path; empty, with a line on stderr, when it cannot.
    QString writeFile(const QString &name, const QByteArray &data);

private:
    QApplication m_app;
    QTemporaryDir m_dir;
};
std::unique_ptr<Program> openProgram(int &argc, char **argv);
// The shell's globals as after a super user's login (uo_fun, gs_inc,
// gs_userstatus) with `classes` classes (gl_bjs).
void logIn(long classes);
// A frame of the main window's size, open, for the lists and windows.
rt::Window *openFrame();

// The student list opened in a frame as the program shows it and read from
// sqlca; null, with a line on stderr, when its class is not registered.
uo_varn_xsxx *openStudentList(rt::Window *frame);
double median(std::vector<double> v);

// Resident memory of the process in MB, now and at its peak since the last
// resetPeak().
double residentMb();

// Common family and given names the benchmarks' students are drawn from.
const QStringList &familyNames();
const QStringList &givenNames();
// Gives memory freed to the allocator back to the system, so that the next
// figure starts from what is in use.
void releaseFreed();
void resetPeak();
double peakMb();

const char *engineName(rt::Transaction::Engine engine);

// The register: a fresh database (the PostgreSQL one only when the test
// server is configured, VARN_TEST_PG*), a driver connection of its own, and
// after connectProgram() sqlca connected to it with the session's globals set
// as after a login.
class Register {
public:
    explicit Register(rt::Transaction::Engine engine);
    ~Register();
    Register(const Register &) = delete;
    Register &operator=(const Register &) = delete;

    bool ok() const { return m_ok; }
    // Why the engine is not there when that is no fault (no server given).
    QString skipReason() const { return m_db->skipReason(); }
    QString error() const { return m_error; }
    rt::Transaction::Engine engine() const { return m_db->engine(); }
    const char *name() const { return engineName(engine()); }
    // The embedded file or the server's database name, for another process.
    QString database() const { return m_db->name(); }

    // The driver connection of the baselines.
    QSqlDatabase &plain() { return m_plain; }
    // Empties fb_xsxx and stores `n` students (the same ones for the same n):
    // scores, conditions, a school and a telephone; one in a hundred without
    // sex, one in two hundred with an assigned class in 1..classes.
    bool fill(int n, int classes);
    // Connects sqlca (AutoCommit off) and sets the globals of a super user
    // and the class count.
    bool connectProgram(long classes);

private:
    std::unique_ptr<rt::test::ScratchDatabase> m_db;
    QSqlDatabase m_plain;
    QString m_connection;
    QString m_error;
    bool m_ok = false;
};

// Runs `label`'s figures only on an engine that is there, printing a visible
// line when it is not.
bool available(const Register &r);

} // namespace bench
