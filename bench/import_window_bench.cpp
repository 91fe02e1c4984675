// The import window's 确定 (w_import::importRows, the import window's own
// code, run by a click on its pb_ok) writing 100,000 students from its
// preview into fb_xsxx through the student list's definition, the list
// then read again, against the database client's own import of the same
// file: the sqlite3 client's .import, and on PostgreSQL (when VARN_TEST_PG*
// name a server) psql's \copy. Client and window alternate on fresh
// databases, pair by pair; the ratio is the median of the pairs' ratios.
// The peak memory the click adds is set against the memory the preview's
// rows take. Beside the times, the processor time of each pair: the client
// process's, and this process's during the click, each with the server's
// during it on PostgreSQL (its processes read from /proc), which a busy
// machine changes less than the times.
//
// The click works on more than one core (helper threads beside the GUI
// thread) where the client works on one: its goal holds on a machine with a
// free core. The cores the machine left idle during each click are counted;
// on a machine that left none, a wall time over the goal is not judged only
// where the processor times, the server's counted, meet it.
//
//   bench_import_window_bench [students] [pairs]
#include "bench/bench_support.h"
#include "bench/import_bench_support.h"
#include "maintenance/w_import.h"
#include "runtime/core/message.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/sql/embedded.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/window.h"
#include "session/session.h"
#include "session/uo_function.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace importbench;
using Engine = rt::Transaction::Engine;

namespace {

const QString kPath = QStringLiteral("数据导入 确定 (w_import::importRows)");
// Opening the window on a file reads the whole file into its preview: at
// most this many times the client's whole import of it, as its 确定.
constexpr double kOpenGoal = 2.0;
const QString kOpen = QStringLiteral("数据导入 open (w_import on the file)");
const QString kFirstOpen = QStringLiteral("数据导入 the first open in a process (w_import on the file)");
const QString kFirstClick = QStringLiteral("数据导入 the first 确定 in a process (w_import::importRows)");
const QString kClickGoalText = QStringLiteral("goal <= 2x on a machine with a free core");
// What the preview's rows hold per row (24 columns of a student, as read
// from the file): at most this many bytes (well under half of what a
// QVariant per value takes, 1,711 bytes).
constexpr double kRowGoal = 750;
const QString kRowGoalText = QStringLiteral("goal <= %1 bytes a row").arg(kRowGoal);

struct WindowRun {
    double openMs = 0;      // opening the window on the file: the preview read
    bench::Step click;      // the click: its time, its processor time in this process and the server's, the cores left free
    double previewMb = 0;   // what the preview's rows take
    double peakMb = 0;      // what the click adds at its peak
    bool ok = false;
};

long stored(rt::test::ScratchDatabase &db)
{
    QVariant all, distinct;
    if (rt::sql::selectInto(db.transaction(), QStringLiteral("SELECT count(*), count(DISTINCT bh) FROM fb_xsxx WHERE name IS NOT NULL AND ksh > 0"),
                            {}, {all, distinct}) == -1)
        return -1;
    db.transaction().rollback();
    return all.toLongLong() == distinct.toLongLong() ? long(all.toLongLong()) : -2;
}

// The window opened on the file over a list of the student definition,
// every column of the mapping list ticked in its order, and 确定 clicked.
WindowRun windowImport(Engine engine, const QString &database, rt::Window *frame, const QString &path, int n)
{
    WindowRun r;
    rt::test::ScratchDatabase::configure(sqlca, engine, database);
    if (sqlca.connect() != 0) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(sqlca.SQLErrText));
        return r;
    }
    sqlca.AutoCommit = false;
    const long server = bench::serverPid(sqlca.database());
    auto *list = rt::create<rt::DataWindowControl>(frame, QStringLiteral("dw_list"));
    list->setDataObject(QStringLiteral("dw_varn_xsxx"));
    list->setTransObject(&sqlca);
    list->retrieve();

    gs_parm = path;
    rt::test::clearMessageBoxes();
    bench::releaseFreed();
    const double beforeOpen = bench::residentMb();
    bool loaded = false;
    QElapsedTimer opening;
    rt::test::onOpen(QStringLiteral("w_import"), [&](rt::Window *w) {
        r.openMs = ms(opening);
        auto *win = qobject_cast<w_import *>(w);
        loaded = win && win->dw_1->rowCount() == n;
        if (!loaded)
            return;
        for (long i = 1; i <= win->dw_2->rowCount(); ++i)
            win->dw_2->setItem(i, QStringLiteral("checked"), QStringLiteral("T"));
        win->wf_settext();
        bench::releaseFreed();
        const double before = bench::residentMb();
        r.previewMb = before - beforeOpen;
        bench::resetPeak();
        rt::test::answerMessageBox(1);
        r.click = bench::timeStep([&] { rt::test::click(win->pb_ok); }, server);
        r.peakMb = bench::peakMb() - before;
        if (win->isOpen())
            rt::closeWindow(win);
    });
    opening.start();
    rt::openWithParm(QStringLiteral("w_import"), list);
    rt::test::clearOnOpen(QStringLiteral("w_import"));
    const bool success = rt::message().StringParm == QLatin1String("success");
    const long rows = list->rowCount();
    delete list;
    sqlca.disconnect();
    r.ok = loaded && success && rows == n;
    if (!r.ok)
        std::printf("window: loaded %d, answer %s, list %ld, last message: %s\n", int(loaded), qPrintable(rt::message().StringParm), rows,
                    rt::test::messageBoxes().empty() ? "none" : qPrintable(rt::test::messageBoxes().back().text));
    return r;
}

// The window's import into the database `db`, its students counted after.
WindowRun windowImport(rt::test::ScratchDatabase &db, rt::Window *frame, const QString &path, int n)
{
    db.transaction().disconnect();
    WindowRun r = windowImport(db.engine(), db.name(), frame, path, n);
    db.transaction().connect();
    const long n2 = stored(db);
    if (r.ok && n2 != n)
        std::printf("window: stored %ld of %d students\n", n2, n);
    r.ok = r.ok && n2 == n;
    return r;
}

// The child: the window's first open and first 确定 in a fresh process, into
// the database another process made: "first <open ms> <确定 ms> <确定's
// processor ms> <cores left free during 确定> <the server's processor ms
// during 确定, -1 when not read>".
int firstWindow(int argc, char **argv)
{
    const auto program = bench::openProgram(argc, argv);
    if (argc < 6)
        return 2;
    const Engine engine = qstrcmp(argv[2], "PostgreSQL") == 0 ? Engine::PostgreSQL : Engine::SQLite;
    bench::logIn(8);
    auto *frame = bench::openFrame();
    const WindowRun r = windowImport(engine, QString::fromLocal8Bit(argv[3]), frame, QString::fromLocal8Bit(argv[4]), atoi(argv[5]));
    rt::closeWindow(frame);
    std::printf("first %.3f %.3f %.3f %.3f %.3f\n", r.openMs, r.click.ms, r.click.processorMs, r.click.freeCores, r.click.serverMs);
    return r.ok ? 0 : 1;
}

// The client's import of the file into a fresh database of `engine`;
// answers its milliseconds and the processor time of its process with the
// server's during it (-1 for the server's when it could not be read), a
// negative time when it failed.
struct ClientRun {
    double ms = -1, processorMs = 0, serverMs = -1;
};
ClientRun clientRun(Engine engine, const QString &path, int n)
{
    rt::test::ScratchDatabase db(engine);
    const long server = engine == Engine::PostgreSQL && db.ok() ? bench::serverPid(db.transaction().database()) : 0;
    db.transaction().disconnect();
    const double serverBefore = bench::serverProcessorMs(server);
    const double cpu = bench::childrenProcessorMs();
    const double c = db.ok() ? clientImport(db, path) : -1;
    ClientRun r;
    r.processorMs = bench::childrenProcessorMs() - cpu;
    const double serverAfter = bench::serverProcessorMs(server);
    if (serverBefore >= 0 && serverAfter >= 0)
        r.serverMs = serverAfter - serverBefore;
    db.transaction().connect();
    r.ms = c > 0 && stored(db) == n ? c : -1;
    return r;
}

// A pair's processor times into `cpu`, the server's added on PostgreSQL
// (where a side's could not be read, the pairs' times no longer count it).
void addProcessor(bench::Processor &cpu, Engine engine, const ClientRun &client, double windowMs, double windowServerMs)
{
    const bool pg = engine == Engine::PostgreSQL;
    if (cpu.paths.empty())
        cpu.serverCounted = true;
    if (pg && (client.serverMs < 0 || windowServerMs < 0))
        cpu.serverCounted = false;
    cpu.baselines.push_back(client.processorMs + (pg ? std::max(0.0, client.serverMs) : 0.0));
    cpu.paths.push_back(windowMs + (pg ? std::max(0.0, windowServerMs) : 0.0));
}

// The window's first open and 确定 of a process (a child per pair) in turns
// with the client, each on a fresh database; false when a run failed.
bool firstWindows(Engine engine, const QString &path, int n, int pairs)
{
    const char *name = bench::engineName(engine);
    std::vector<double> client, open, click;
    bench::Processor cpu;
    bool ok = true;
    for (int pair = 0; pair < pairs && ok; ++pair) {
        const ClientRun cr = clientRun(engine, path, n);
        const double c = cr.ms;
        ok = c > 0;
        client.push_back(c);
        rt::test::ScratchDatabase db(engine);
        if (!db.ok())
            return false;
        db.transaction().disconnect();
        const std::vector<double> f =
            bench::childFigures({QStringLiteral("first"), QString::fromLatin1(name), db.name(), path, QString::number(n)}, "first");
        db.transaction().connect();
        const long count = stored(db);
        const bool figures = f.size() == 5;
        ok = ok && figures && count == n;
        open.push_back(figures ? f[0] : 1e9);
        click.push_back(figures ? f[1] : 1e9);
        addProcessor(cpu, engine, cr, figures ? f[2] : 1e9, figures ? f[4] : -1);
        cpu.freeCores.push_back(figures ? f[3] : -1);
        std::printf("%s first in a process, pair %d: %s %8.1f ms, window open %8.1f ms, 确定 %8.1f ms; processor: client %7.1f ms "
                    "(server %.1f), 确定 %7.1f ms (server %.1f); cores left free during 确定 %.2f%s\n",
                    name, pair + 1, clientName(engine), c, open.back(), click.back(), cr.processorMs, cr.serverMs, figures ? f[2] : -1.0,
                    figures ? f[4] : -1.0, cpu.freeCores.back(), ok ? "" : " FAILED");
    }
    verdict(kFirstOpen, engine, open, client, ok, kOpenGoal);
    verdict(kFirstClick, engine, click, client, cpu, ok, 2);
    return ok;
}

bool runEngine(Engine engine, rt::Window *frame, const QString &path, int n, int pairs)
{
    const char *name = bench::engineName(engine);
    {
        rt::test::ScratchDatabase probe(engine);
        if (!probe.skipReason().isEmpty()) {
            std::printf("%s: skipped, %s\n", name, qPrintable(probe.skipReason()));
            // (a goal not measured is no goal met)
            bench::notMeasured(kPath, name, kClickGoalText);
            bench::notMeasured(kPath + QStringLiteral(" peak memory"), name, QStringLiteral("goal <= 1.5x"));
            bench::notMeasured(kPath + QStringLiteral(", the preview's memory per row"), name, kRowGoalText);
            for (const QString &p : {kOpen, kFirstOpen})
                bench::notMeasured(p, name, QStringLiteral("goal <= %1x").arg(kOpenGoal));
            bench::notMeasured(kFirstClick, name, kClickGoalText);
            return true;
        }
        if (!probe.ok()) {
            std::printf("%s: no database: %s\n", name, qPrintable(probe.error()));
            return false;
        }
    }
    std::vector<double> client, window, ratios, opens, previews, peaks;
    bench::Processor cpu;
    bool ok = true;
    for (int pair = 0; pair < pairs && ok; ++pair) {
        const ClientRun cr = clientRun(engine, path, n);
        const double c = cr.ms;
        ok = c > 0;
        client.push_back(c);
        rt::test::ScratchDatabase db(engine);
        if (!db.ok()) {
            ok = false;
            break;
        }
        const WindowRun w = windowImport(db, frame, path, n);
        ok = ok && w.ok;
        window.push_back(w.click.ms);
        addProcessor(cpu, engine, cr, w.click.processorMs, w.click.serverMs);
        cpu.freeCores.push_back(w.click.freeCores);
        previews.push_back(w.previewMb);
        peaks.push_back(w.peakMb);
        ratios.push_back(w.click.ms / client.back());
        opens.push_back(w.openMs);
        std::printf("%s pair %d: %s %8.1f ms, window open %8.1f ms, 确定 %8.1f ms, ratio %5.2f; processor: client %7.1f ms (server %.1f), "
                    "window %7.1f ms (server %.1f); cores left free during 确定 %.2f; preview %6.1f MB, click peak %6.1f MB\n",
                    name, pair + 1, clientName(engine), client.back(), w.openMs, w.click.ms, ratios.back(), cr.processorMs, cr.serverMs,
                    w.click.processorMs, w.click.serverMs, w.click.freeCores, w.previewMb, w.peakMb);
    }
    if (!ok) {
        std::printf("%s: FAILED\n", name);
        verdict(kPath, engine, window, client, cpu, false, 2);
        bench::verdict(kPath + QStringLiteral(" peak memory"), name, QStringLiteral("failed"), QStringLiteral("-"), QStringLiteral("-"),
                       QStringLiteral("goal <= 1.5x"), false);
        bench::verdict(kPath + QStringLiteral(", the preview's memory per row"), name, QStringLiteral("failed"), QStringLiteral("-"),
                       QStringLiteral("-"), kRowGoalText, false);
        verdict(kOpen, engine, opens, client, false, kOpenGoal);
        // the first open and first 确定 in a process not run
        verdict(kFirstOpen, engine, {}, {}, false, kOpenGoal);
        verdict(kFirstClick, engine, {}, {}, {}, false, 2);
        return false;
    }
    const double preview = bench::median(previews), peak = *std::max_element(peaks.begin(), peaks.end());
    std::printf("%s: medians of %d pairs: %s %.1f ms, window %.1f ms; processor (each side's process%s): client %.1f ms, window %.1f ms\n",
                name, pairs, clientName(engine), bench::median(client), bench::median(window),
                cpu.serverCounted ? " and the server's" : ", the server's not counted", bench::median(cpu.baselines),
                bench::median(cpu.paths));
    verdict(kPath, engine, window, client, cpu, true, 2);
    bench::verdict(kPath + QStringLiteral(" peak memory"), name, mbText(peak), QStringLiteral("preview rows ") + mbText(preview),
                   QString::number(peak / preview, 'f', 2), QStringLiteral("goal <= 1.5x"), peak <= 1.5 * preview);
    const double perRow = preview * 1024 * 1024 / n;
    bench::verdict(kPath + QStringLiteral(", the preview's memory per row"), name, QStringLiteral("%1 bytes").arg(perRow, 0, 'f', 0),
                   QStringLiteral("-"), QStringLiteral("-"), kRowGoalText, perRow <= kRowGoal);
    verdict(kOpen, engine, opens, client, true, kOpenGoal);
    return firstWindows(engine, path, n, pairs);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "first") == 0)
        return firstWindow(argc, argv);
    const auto program = bench::openProgram(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int pairs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    std::printf("times: the import window's 确定 (w_import::importRows, its own code, run by clicking pb_ok) writing %d students from\n"
                "its preview into fb_xsxx and reading the list again, against the client's import of the same file (sqlite3 .import;\n"
                "psql \\copy); pairs alternate client, window on fresh databases; ratio = median of the pairs' window / client\n",
                n);
    printLoad("at start");
    const QByteArray file = studentFile(n);
    const QString path = program->writeFile(QStringLiteral("students.txt"), file);
    if (path.isEmpty())
        return 2;
    std::printf("%d students, a file of %.1f MB\n", n, double(file.size()) / (1 << 20));
    // per engine: 确定, its peak memory, the preview's memory per row, the
    // open, the first open and the first 确定 in a process
    bench::promise(2 * 6);
    bench::logIn(8);
    auto *frame = bench::openFrame();

    bool ok = runEngine(Engine::SQLite, frame, path, n, pairs);
    ok = runEngine(Engine::PostgreSQL, frame, path, n, pairs) && ok;
    printLoad("at end");
    rt::closeWindow(frame);
    return ok ? 0 : 1;
}
