// Times the window's own code: scrolling the student register as a user
// does: the list uo_varn_xsxx
// opened on 100,000 students in the embedded database, with its scripts
// connected, and Page Down pressed on its grid (the key goes where the
// user's key goes, the row focus moves, the scripts run, the scroll bar
// follows and the grid is painted before the next key). Each key in turns
// with the rows it brought painted by plain QPainter calls into an image of
// the grid's size (bench::PlainGrid, the texts taken beforehand); a series
// of keys is a pair, and the verdict is the median of the series' ratios
// (the keys' time over the plain paintings'), with the process's processor
// time per key beside it.
//
//   bench_students_scroll_bench [students] [series] [steps per series]
#include "bench/bench_support.h"
#include "bench/plain_grid.h"
#include "controls/uo_dwsort.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/window.h"
#include "session/session.h"
#include "session/uo_function.h"
#include "students/uo_varn_xsxx.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QWidget>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A Page Down at most this many times the plain painting of the rows it brings.
constexpr double kPageDownGoal = 2;

void fill(QSqlDatabase &sdb, int n)
{
    const QStringList &family = bench::familyNames();
    const QStringList &given = bench::givenNames();
    QRandomGenerator rnd(20240917);
    sdb.transaction();
    QSqlQuery q(sdb);
    q.prepare(QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex, zcj, cj1, cj2, cj3, cj4, cj5, tj1, byxx, lxdz, lxdh) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 1; i <= n; ++i) {
        double total = 0;
        QVariantList cj;
        for (int k = 0; k < 5; ++k) {
            const double s = double(rnd.bounded(0, 10001)) / 100.0;
            total += s;
            cj << s;
        }
        total = std::round(total * 100) / 100;
        const QVariantList v{i, 20240000 + i, family[rnd.bounded(family.size())] + given[rnd.bounded(given.size())],
                             rnd.bounded(0, 2), total, cj[0], cj[1], cj[2], cj[3], cj[4], rnd.bounded(1, 4),
                             QStringLiteral("第%1中学").arg(rnd.bounded(1, 30)),
                             QStringLiteral("城南区建设路%1号").arg(rnd.bounded(1, 999)),
                             QStringLiteral("13%1").arg(rnd.bounded(100000000, 999999999))};
        for (int c = 0; c < v.size(); ++c)
            q.bindValue(c, v[c]);
        q.exec();
    }
    sdb.commit();
}

double wallMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Counts the paintings of the grid, to show every key was painted.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    const auto program = bench::openProgram(argc, argv);
    const int n = argc > 1 ? std::max(100, atoi(argv[1])) : 100000;
    const int series = argc > 2 ? std::max(5, atoi(argv[2])) : 7;
    const int steps = argc > 3 ? std::max(1, atoi(argv[3])) : 40;
    // Page Down
    bench::promise(1);

    rt::test::ScratchDatabase db;
    if (!db.ok()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(db.error()));
        return 2;
    }
    db.transaction().disconnect();
    {
        QSqlDatabase sdb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        sdb.setDatabaseName(db.name());
        if (!sdb.open()) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(db.name()));
            return 2;
        }
        fill(sdb, n);
        sdb.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
    db.configure(sqlca);
    if (sqlca.connect() != 0) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(sqlca.SQLErrText));
        return 2;
    }
    sqlca.AutoCommit = false;
    bench::logIn(gl_bjs);

    // The list in a frame as the program shows it.
    auto *frame = bench::openFrame();
    bench::releaseFreed();
    const double empty = bench::residentMb();
    auto *list = bench::openStudentList(frame);
    if (!list)
        return 2;
    const double openMemory = bench::residentMb() - empty;
    const long rows = list->dw_1->rowCount();
    QWidget *grid = list->dw_1->widget();
    grid->setFocus();
    QCoreApplication::processEvents();
    PaintCounter counter;
    grid->installEventFilter(&counter);

    // One Page Down as the user presses it: to the focused widget (the
    // grid or its open editor), then everything it set off, painting
    // included, before the next key.
    auto pageDown = [&] {
        QWidget *target = QApplication::focusWidget();
        if (!target || (target != grid && !grid->isAncestorOf(target)))
            target = grid;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        QCoreApplication::processEvents();
    };

    bench::PlainGrid plain(*list->dw_1);
    QImage plainImage(grid->size(), QImage::Format_RGB32);
    std::vector<double> cpu, wall, plainWall;
    long firstRow = 0, lastRow = 0;
    bench::resetPeak();
    const double held = bench::residentMb();
    for (int s = 0; s < series; ++s) {
        // each series starts a little further down the list
        list->dw_1->scrollToRow(1 + long(s) * rows / long(series + 1));
        QCoreApplication::processEvents();
        firstRow = list->dw_1->getRow();
        counter.paints = 0;
        double keys = 0, keysCpu = 0, plainMs = 0;
        for (int k = 0; k < steps; ++k) {
            const double c0 = bench::processorMs(), w0 = wallMs();
            pageDown();
            keys += wallMs() - w0;
            keysCpu += bench::processorMs() - c0;
            plain.takeShown();
            const double p0 = wallMs();
            plain.paint(plainImage);
            plainMs += wallMs() - p0;
        }
        cpu.push_back(keysCpu / steps);
        wall.push_back(keys / steps);
        plainWall.push_back(plainMs / steps);
        lastRow = list->dw_1->getRow();
    }
    const bench::Turns t = bench::pairs(wall, plainWall);
    std::printf("%ld students in the list uo_varn_xsxx (dw_varn_xsxx), %d series of %d Page Down\n", rows, series, steps);
    std::printf("last series: row %ld to row %ld, grid painted %d times; the plain painting %zu rows of %zu cells\n", firstRow, lastRow,
                counter.paints, plain.rows(), plain.cells());
    for (std::size_t s = 0; s < wall.size(); ++s)
        std::printf("  series %zu: Page Down %.3f ms a key (processor %.3f ms), plain painting %.3f ms\n", s + 1, wall[s], cpu[s], plainWall[s]);
    std::printf("Page Down, per key     %8.3f ms (median of %d series; processor %.3f ms)\n", t.path, series, bench::median(cpu));
    bench::verdictRatio(QStringLiteral("student list: Page Down (per key; vs the rows it brings painted by plain QPainter calls)"), "SQLite", t,
                        kPageDownGoal);
    std::printf("memory: the open list %.0f MB; peak while scrolling %.1f MB over it\n", openMemory,
                bench::peakMb() - held);
    rt::closeUserObject(frame, list);
    rt::closeWindow(frame);
    sqlca.disconnect();
    return lastRow > firstRow ? 0 : 1;
}
