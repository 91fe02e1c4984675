// The print preview of the open student register with 100,000 students in
// the embedded database, the conditions' names shown from the code list.
//
// Program: w_preview's open as the register's 打印预览 runs it
// (preview/w_preview.cpp: the list's DataWindow.Syntax to Create, the
// list's state into the copy, Sort, GroupCalc, the grid dressed for
// printing, print preview with rulers), up to the first page painted on
// the screen.
// Baseline: the list itself painting its own first printed page
// (DataWindowControl::renderPage(1) of the register's grid).
//
// Program and baseline alternate A B A B; the medians, the memory the
// preview's copy takes beside the list's own, the load average and a
// verdict line for each goal are printed.
//
//   bench_students_preview_bench [students] [pairs]
#include "bench/bench_support.h"
#include "controls/uo_dwsort.h"
#include "preview/w_preview.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/render/renderer.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/window.h"
#include "session/session.h"
#include "students/uo_varn_xsxx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSqlQuery>
#include <QWidget>

#include <cstdio>
#include <vector>

namespace {

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
}

// The first condition named 户口 with its two codes, as the set-up leaves
// them; the students' tj1 holds 0..5, of which 1 and 2 have names.
bool nameConditions(QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("UPDATE fb_tiao SET tjm = '户口' WHERE bh = 1"))
        && q.exec(QStringLiteral("DELETE FROM sys_code"))
        && q.exec(QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (1, '户口', 1, '城镇')"))
        && q.exec(QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (2, '户口', 2, '农村')"));
}

// The first condition of the first rows as the grid shows it.
QStringList conditions(rt::DataWindowControl &dw)
{
    auto &r = dw.renderer();
    const int i = r.layout().objectIndex(QStringLiteral("tj1"));
    QStringList shown;
    for (int row = 1; i >= 0 && row <= std::min(50L, dw.rowCount()); ++row)
        shown << r.painter().displayText(r.layout().object(i), row);
    return shown;
}

// What the open student list holds per row (the 35 values of a student,
// its row's state): at most this many bytes (well under half of what a
// QVariant per value takes, 1,439 bytes).
constexpr double kListRowGoal = 650;

} // namespace

int main(int argc, char **argv)
{
    const auto program = bench::openProgram(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int pairs = argc > 2 ? std::max(5, atoi(argv[2])) : 7;

    std::printf("program:  w_preview open (preview/w_preview.cpp openWindow: Describe(DataWindow.Syntax) -> Create, "
                "SetFullState from the list, Sort, GroupCalc, grid dressing, print preview) to its first page painted\n");
    std::printf("baseline: the student list itself painting its first printed page (dw_1.renderPage(1))\n");

    bench::Register reg(rt::Transaction::Engine::SQLite);
    if (!reg.ok() || !reg.fill(n, 8) || !nameConditions(reg.plain()) || !reg.connectProgram(8)) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(reg.error()));
        return 2;
    }
    std::printf("%d students, embedded database, %d pairs\n", n, pairs);
    // the first page, the preview's copy, the list's memory per row
    bench::promise(3);

    auto *frame = bench::openFrame();
    bench::releaseFreed();
    const double empty = bench::residentMb();
    auto *list = bench::openStudentList(frame);
    if (!list)
        return 2;
    bench::releaseFreed();
    const double listMemory = bench::residentMb() - empty;

    // The preview, from the command to its first page on the screen; what
    // it shows is checked on the way.
    bool shows = true;
    double copyMemory = 0;
    auto preview = [&]() -> double {
        bench::releaseFreed();
        const double before = bench::residentMb();
        bench::resetPeak();
        QElapsedTimer t;
        double took = 0;
        rt::test::onOpen(QStringLiteral("w_preview"), [&](rt::Window *w) {
            auto *p = static_cast<w_preview *>(w);
            const QImage first = w->widget()->grab().toImage();
            took = bench::ms(t);
            copyMemory = std::max(copyMemory, bench::peakMb() - before);
            shows = shows && !first.isNull() && p->dw_1->rowCount() == list->dw_1->rowCount()
                && conditions(*p->dw_1) == conditions(*list->dw_1) && conditions(*list->dw_1).contains(QStringLiteral("城镇"));
            rt::closeWindow(w);
        });
        t.start();
        list->triggerEvent(QStringLiteral("ue_preview"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rt::test::clearOnOpen();
        return took;
    };
    auto baseline = [&]() -> double {
        QElapsedTimer t;
        t.start();
        const QImage page = list->dw_1->renderPage(1);
        const double took = bench::ms(t);
        shows = shows && !page.isNull();
        return took;
    };

    std::vector<double> a, b;
    for (int i = 0; i < pairs; ++i) {
        a.push_back(preview());
        b.push_back(baseline());
        std::printf("pair %d: preview %8.1f ms   list's own page %8.1f ms\n", i + 1, a.back(), b.back());
    }
    const double ma = bench::median(a), mb = bench::median(b);
    std::printf("median: preview %.1f ms, list's own page %.1f ms; list %.1f MB, preview's copy at most %.1f MB\n", ma, mb,
                listMemory, copyMemory);
    std::printf("load average: %s\n", qPrintable(loadAverage()));
    if (!shows)
        std::printf("the preview does not show what the list shows\n");
    const bench::Turns t = bench::pairs(a, b);
    bench::verdict(QStringLiteral("学生名单 打印预览: first page (w_preview open vs the list's own page)"), "SQLite",
                   QStringLiteral("%1 ms").arg(t.path, 0, 'f', 1), QStringLiteral("%1 ms").arg(t.baseline, 0, 'f', 1),
                   QStringLiteral("%1 [%2 .. %3]").arg(t.ratio(), 0, 'f', 2).arg(t.lowest(), 0, 'f', 2).arg(t.highest(), 0, 'f', 2),
                   QStringLiteral("goal < 500 ms"), shows && t.path < 500);
    bench::verdict(QStringLiteral("学生名单 打印预览: the preview's copy (vs the list's own memory)"), "SQLite",
                   QStringLiteral("%1 MB").arg(copyMemory, 0, 'f', 1), QStringLiteral("%1 MB").arg(listMemory, 0, 'f', 1),
                   QString::number(listMemory > 0 ? copyMemory / listMemory : 0.0, 'f', 2), QStringLiteral("goal <= 1x the list"),
                   shows && copyMemory <= listMemory);
    const double perRow = listMemory * 1024 * 1024 / double(list->dw_1->rowCount());
    bench::verdict(QStringLiteral("学生名单: the open list's resident memory per row (uo_varn_xsxx, %1 students)").arg(list->dw_1->rowCount()), "SQLite",
                   QStringLiteral("%1 bytes").arg(perRow, 0, 'f', 0), QStringLiteral("-"), QStringLiteral("-"),
                   QStringLiteral("goal <= %1 bytes a row").arg(kListRowGoal), perRow <= kListRowGoal);
    rt::closeWindow(frame);
    return shows ? 0 : 1;
}
