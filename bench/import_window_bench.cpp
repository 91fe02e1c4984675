// The import window's 确定 (w_import::importRows, the import window's own
// code, run by a click on its pb_ok) writing 100,000 students from its
// preview into fb_xsxx through the student list's definition, the list
// then read again, against the database client's own import of the same
// file: the sqlite3 client's .import, and on PostgreSQL (when VARN_TEST_PG*
// name a server) psql's \copy. Client and window alternate on fresh
// databases, pair by pair; the ratio is the median of the pairs' ratios.
// The peak memory the click adds is set against the memory the preview's
// rows take. Beside the times, the processor time of each pair: the client
// process's, and this process's during the click (neither counts the
// server's), which a busy machine changes less than the times.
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
#include <ctime>
#include <sys/resource.h>
#include <cstdio>
#include <vector>

using namespace importbench;
using Engine = rt::Transaction::Engine;

namespace {

const QString kPath = QStringLiteral("数据导入 确定 (w_import::importRows)");

struct WindowRun {
    double ms = 0;
    double cpuMs = 0;       // the click's processor time in this process
    double previewMb = 0;   // what the preview's rows take
    double peakMb = 0;      // what the click adds at its peak
    bool ok = false;
};

// The processor time of this process and of its finished children, in ms.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double childrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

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
WindowRun windowImport(rt::test::ScratchDatabase &db, rt::Window *frame, const QString &path, int n)
{
    WindowRun r;
    db.transaction().disconnect();
    db.configure(sqlca);
    if (sqlca.connect() != 0) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(sqlca.SQLErrText));
        return r;
    }
    sqlca.AutoCommit = false;
    auto *list = rt::create<rt::DataWindowControl>(frame, QStringLiteral("dw_list"));
    list->setDataObject(QStringLiteral("dw_varn_xsxx"));
    list->setTransObject(&sqlca);
    list->retrieve();

    gs_parm = path;
    rt::test::clearMessageBoxes();
    bench::releaseFreed();
    const double beforeOpen = bench::residentMb();
    bool loaded = false;
    rt::test::onOpen(QStringLiteral("w_import"), [&](rt::Window *w) {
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
        QElapsedTimer t;
        const double cpu = cpuMs();
        t.start();
        rt::test::click(win->pb_ok);
        r.ms = ms(t);
        r.cpuMs = cpuMs() - cpu;
        r.peakMb = bench::peakMb() - before;
        if (win->isOpen())
            rt::closeWindow(win);
    });
    rt::openWithParm(QStringLiteral("w_import"), list);
    rt::test::clearOnOpen(QStringLiteral("w_import"));
    const bool success = rt::message().StringParm == QLatin1String("success");
    const long rows = list->rowCount();
    delete list;
    sqlca.disconnect();
    db.transaction().connect();
    const long n2 = stored(db);
    r.ok = loaded && success && rows == n && n2 == n;
    if (!r.ok)
        std::printf("window: loaded %d, answer %s, list %ld, stored %ld, last message: %s\n", int(loaded), qPrintable(rt::message().StringParm), rows,
                    n2, rt::test::messageBoxes().empty() ? "none" : qPrintable(rt::test::messageBoxes().back().text));
    return r;
}

bool runEngine(Engine engine, rt::Window *frame, const QString &path, int n, int pairs)
{
    const char *name = bench::engineName(engine);
    {
        rt::test::ScratchDatabase probe(engine);
        if (!probe.skipReason().isEmpty()) {
            std::printf("%s: skipped, %s\n", name, qPrintable(probe.skipReason()));
            // (a goal not measured is no goal met)
            std::printf("verdict | %s | %s | - | - | - | goal ≤ 2× | not measured\n", qPrintable(kPath), name);
            std::printf("verdict | %s peak memory | %s | - | - | - | goal ≤ 1.5× | not measured\n", qPrintable(kPath), name);
            return true;
        }
        if (!probe.ok()) {
            std::printf("%s: no database: %s\n", name, qPrintable(probe.error()));
            return false;
        }
    }
    std::vector<double> client, window, ratios, previews, peaks, clientCpu, windowCpu;
    bool ok = true;
    for (int pair = 0; pair < pairs && ok; ++pair) {
        {
            rt::test::ScratchDatabase db(engine);
            db.transaction().disconnect();
            const double cpu = childrenCpuMs();
            const double c = db.ok() ? clientImport(db, path) : -1;
            clientCpu.push_back(childrenCpuMs() - cpu);
            db.transaction().connect();
            ok = c > 0 && stored(db) == n;
            client.push_back(c);
        }
        rt::test::ScratchDatabase db(engine);
        if (!db.ok()) {
            ok = false;
            break;
        }
        const WindowRun w = windowImport(db, frame, path, n);
        ok = ok && w.ok;
        window.push_back(w.ms);
        windowCpu.push_back(w.cpuMs);
        previews.push_back(w.previewMb);
        peaks.push_back(w.peakMb);
        ratios.push_back(w.ms / client.back());
        std::printf("%s pair %d: %s %8.1f ms, window %8.1f ms, ratio %5.2f; processor: client %7.1f ms, window %7.1f ms; preview %6.1f MB, "
                    "click peak %6.1f MB\n",
                    name, pair + 1, clientName(engine), client.back(), w.ms, ratios.back(), clientCpu.back(), w.cpuMs, w.previewMb,
                    w.peakMb);
    }
    if (!ok) {
        std::printf("%s: FAILED\n", name);
        verdict(kPath, name, QStringLiteral("failed"), QStringLiteral("-"), 1e9, 2);
        verdict(kPath + QStringLiteral(" peak memory"), name, QStringLiteral("failed"), QStringLiteral("-"), 1e9, 1.5);
        return false;
    }
    const double preview = bench::median(previews), peak = *std::max_element(peaks.begin(), peaks.end());
    std::printf("%s: medians of %d pairs: %s %.1f ms, window %.1f ms; processor (the client process alone; the window's process "
                "alone, without the server's): client %.1f ms, window %.1f ms\n",
                name, pairs, clientName(engine), bench::median(client), bench::median(window), bench::median(clientCpu),
                bench::median(windowCpu));
    verdict(kPath, name, msText(bench::median(window)), QString::fromLatin1(clientName(engine)) + u' ' + msText(bench::median(client)),
            bench::median(ratios), 2);
    verdict(kPath + QStringLiteral(" peak memory"), name, mbText(peak), QStringLiteral("preview rows ") + mbText(preview), peak / preview, 1.5);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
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
    bench::logIn(8);
    auto *frame = bench::openFrame();

    bool ok = runEngine(Engine::SQLite, frame, path, n, pairs);
    ok = runEngine(Engine::PostgreSQL, frame, path, n, pairs) && ok;
    printLoad("at end");
    rt::closeWindow(frame);
    return ok ? 0 : 1;
}
