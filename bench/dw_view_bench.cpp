// Times the engine's own view (rt::DataWindowControl and its renderer, as
// every list of the program shows) on a grid of 100,000 students (the list dw_varn_xsxx):
// painting one screen, scrolling by a page and painting again, and
// paginating every row; each against its target. Memory: what the view adds
// beyond the rows, at a tenth of the rows and at all of them, so that a view
// whose memory grows with the rows shows.
//
//   bench_dw_view_bench [rows]
#include "bench/bench_support.h"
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
    PerRun paint, scroll, paginate;
    long viewKb = 0;
    int pages = 0;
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
    dw.scrollToRow(rows / 2);
    f.paint = msPer([&] { dw.renderView(screen); });
    if (qEnvironmentVariable("VARN_BENCH_ONLY") == QLatin1String("paint")) {
        for (int i = 0; i < 500; ++i)
            dw.renderView(screen);
        return f;
    }
    bool down = true;
    f.scroll = msPer([&] {
        if (down)
            dw.scrollNextPage();
        else
            dw.scrollPriorPage();
        down = !down;
        dw.renderView(screen);
    });
    f.paginate = msPer([&] {
        dw.renderer().invalidateRows();
        f.pages = dw.printedPageCount();
    });
    f.viewKb = residentKb() - before;
    if (!qEnvironmentVariableIsEmpty("VARN_BENCH_PNG"))
        screen.save(qEnvironmentVariable("VARN_BENCH_PNG"));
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

    measure(1000);   // fonts, glyph caches and the like, once
    const Figures small = measure(rows / 10);
    const Figures all = measure(rows);
    std::printf("DataWindow view, grid dw_varn_xsxx, %d rows, 1200 x 600 px\n", rows);
    std::printf("  paint one screen        %8.3f ms   (processor %.3f ms)\n", all.paint.wall, all.paint.processor);
    std::printf("  scroll a page + paint   %8.3f ms   (processor %.3f ms)\n", all.scroll.wall, all.scroll.processor);
    std::printf("  paginate all rows       %8.3f ms   (processor %.3f ms, %d pages)\n", all.paginate.wall, all.paginate.processor,
                all.pages);
    bench::verdictUnder(QStringLiteral("dw view: paint one screen of the grid"), "-", all.paint.wall, 5, all.paint.processor);
    bench::verdictUnder(QStringLiteral("dw view: scroll a page and paint"), "-", all.scroll.wall, 5, all.scroll.processor);
    bench::verdictUnder(QStringLiteral("dw view: paginate all rows"), "-", all.paginate.wall, 1000, all.paginate.processor);
    std::printf("  view memory beyond rows %8ld kB at %d rows, %ld kB at %d rows\n", small.viewKb, rows / 10,
                all.viewKb, rows);
    return 0;
}
