// Times the engine's own view (rt::DataWindowControl and its renderer, as
// every list of the program shows) on a grid of 100,000 students (the list dw_varn_xsxx):
// painting one screen and scrolling by a page and painting again, each in
// turns with the same rows painted by plain QPainter calls (bench::PlainGrid)
// and judged by the median of the pairs' ratios; paginating every row
// against its time. Memory: what the view adds
// beyond the rows, at a tenth of the rows and at all of them, so that a view
// whose memory grows with the rows shows.
//
//   bench_dw_view_bench [rows]
#include "bench/bench_support.h"
#include "bench/plain_grid.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/render/renderer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// A screen of the list at most this many times the plain painting of its rows.
constexpr double kPaintGoal = 2;

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Milliseconds per run of fn on the clock, with the process's processor
// time beside it: the medians of seven batches of runs, each batch taking
// about 50 ms.
struct PerRun {
    double wall = 0, processor = 0;
};
PerRun msPer(const std::function<void()> &fn)
{
    fn();   // warm
    std::vector<double> wall, processor;
    for (int batch = 0; batch < 7; ++batch) {
        QElapsedTimer t;
        t.start();
        const double c0 = bench::processorMs();
        int runs = 0;
        while (bench::ms(t) < 50 || runs < 3) {
            fn();
            ++runs;
        }
        wall.push_back(bench::ms(t) / runs);
        processor.push_back((bench::processorMs() - c0) / runs);
    }
    return {bench::median(wall), bench::median(processor)};
}

// TAB-separated rows for the 24 columns of the list.
QString students(int n)
{
    QString out;
    out.reserve(n * 120);
    for (int i = 1; i <= n; ++i) {
        out += QStringLiteral("%1\t学生%2\t%3\t%4\t80\t75.5\t90\t66\t88\t1\t2\t3\t4\t5\t第%5中学\t路%6号\t家长\t%7\t\t%8\t%9\t0\t0\t0\n")
                   .arg(100000 + i)
                   .arg(i)
                   .arg(i % 2)
                   .arg(300 + i % 200)
                   .arg(i % 30)
                   .arg(i)
                   .arg(13800000000LL + i)
                   .arg(i % 12 + 1)
                   .arg(i);
    }
    return out;
}

struct Figures {
    PerRun paginate;
    bench::Turns paint, scroll;   // the view against the plain painting of its rows
    long viewKb = 0;
    int pages = 0;
    int rowsShown = 0, cellsShown = 0;
};

Figures measure(int rows)
{
    rt::DataWindowControl dw;
    if (dw.setDataObject(QStringLiteral("dw_varn_xsxx")) != 1) {
        std::fprintf(stderr, "dw_varn_xsxx not found (set VARN_SOURCE_DIR)\n");
        std::exit(1);
    }
    dw.resize(5486, 2400);   // 1200 x 600 px
    if (dw.importString(students(rows)) != rows) {
        std::fprintf(stderr, "import failed\n");
        std::exit(1);
    }
    const long before = residentKb();
    Figures f;
    QImage screen(dw.widget()->size(), QImage::Format_RGB32);
    QImage plainScreen(screen.size(), QImage::Format_RGB32);
    dw.scrollToRow(rows / 2);
    dw.renderView(screen);
    // the rows of this page and of the next, for the plain painting
    bench::PlainGrid here(dw), next(dw);
    here.takeShown();
    dw.scrollNextPage();
    dw.renderView(screen);
    next.takeShown();
    dw.scrollPriorPage();
    auto timed = [](const std::function<void()> &fn) {
        QElapsedTimer t;
        t.start();
        fn();
        return bench::ms(t);
    };
    f.paint = bench::alternate(
        7, [&] { return timed([&] { dw.renderView(screen); }); }, [&] { return timed([&] { here.paint(plainScreen); }); }, 250);
    if (qEnvironmentVariable("VARN_BENCH_ONLY") == QLatin1String("paint")) {
        for (int i = 0; i < 500; ++i)
            dw.renderView(screen);
        return f;
    }
    bool down = true, plainDown = true;
    f.scroll = bench::alternate(
        7,
        [&] {
            return timed([&] {
                if (down)
                    dw.scrollNextPage();
                else
                    dw.scrollPriorPage();
                down = !down;
                dw.renderView(screen);
            });
        },
        [&] {
            return timed([&] {
                (plainDown ? next : here).paint(plainScreen);
                plainDown = !plainDown;
            });
        },
        250);
    f.rowsShown = int(here.rows());
    f.cellsShown = int(here.cells());
    f.paginate = msPer([&] {
        dw.renderer().invalidateRows();
        f.pages = dw.printedPageCount();
    });
    f.viewKb = residentKb() - before;
    if (!qEnvironmentVariableIsEmpty("VARN_BENCH_PNG")) {
        screen.save(qEnvironmentVariable("VARN_BENCH_PNG"));
        plainScreen.save(qEnvironmentVariable("VARN_BENCH_PNG") + QStringLiteral(".plain.png"));
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VARN_SOURCE_DIR"))
        qputenv("VARN_SOURCE_DIR", QFileInfo(QString::fromUtf8(__FILE__)).dir().absoluteFilePath(QStringLiteral("..")).toUtf8());
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    // painting a screen, scrolling a page, paginating
    bench::promise(3);

    measure(1000);   // fonts, glyph caches and the like, once
    const Figures small = measure(rows / 10);
    const Figures all = measure(rows);
    std::printf("DataWindow view, grid dw_varn_xsxx, %d rows, 1200 x 600 px\n", rows);
    std::printf("  a screen: %d rows of %d cells\n", all.rowsShown, all.cellsShown);
    std::printf("  paint one screen        %8.3f ms   (plain painting %.3f ms)\n", all.paint.path, all.paint.baseline);
    std::printf("  scroll a page + paint   %8.3f ms   (plain painting %.3f ms)\n", all.scroll.path, all.scroll.baseline);
    std::printf("  paginate all rows       %8.3f ms   (processor %.3f ms, %d pages)\n", all.paginate.wall, all.paginate.processor,
                all.pages);
    bench::verdictRatio(QStringLiteral("dw view: paint one screen of the grid (vs the same rows painted by plain QPainter calls)"), "-",
                        all.paint, kPaintGoal);
    bench::verdictRatio(QStringLiteral("dw view: scroll a page and paint (vs the same rows painted by plain QPainter calls)"), "-",
                        all.scroll, kPaintGoal);
    bench::verdictUnder(QStringLiteral("dw view: paginate all rows"), "-", all.paginate.wall, 1000, all.paginate.processor);
    std::printf("  view memory beyond rows %8ld kB at %d rows, %ld kB at %d rows\n", small.viewKb, rows / 10,
                all.viewKb, rows);
    return 0;
}
