// Reading an import file's bytes as text (readImportText) for a file of
// 100,000 students as a spreadsheet saves it (some 12 MB): UTF-8 without a
// byte-order mark, whose encoding is decided from the bytes, against the
// same bytes with a mark, which are read without a decision. Also the code
// page (GBK), UTF-8 whose letters beyond ASCII include accented ones (both
// readings weighed), and a UTF-8 file with one row in GBK (lines named).
//
//   bench_import_decode_bench [students] [pairs]
#include "bench/bench_support.h"
#include "bench/import_bench_support.h"
#include "runtime/dw/import/importers.h"

#include <QCoreApplication>
#include <QStringEncoder>

#include <cstdio>
#include <cstdlib>

namespace {

double readMs(const QByteArray &bytes)
{
    QElapsedTimer t;
    t.start();
    const rt::dw::ImportText read = rt::dw::readImportText(bytes);
    const double ms = importbench::ms(t);
    if (read.text.isEmpty())
        std::fprintf(stderr, "nothing read\n");
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int pairs = argc > 2 ? std::max(5, atoi(argv[2])) : 11;
    bench::promise(1);
    const QByteArray utf8 = importbench::studentFile(n);
    const QByteArray marked = QByteArray("\xEF\xBB\xBF") + utf8;
    QStringEncoder toGbk("GB18030");
    const QByteArray gbk = toGbk.encode(QString::fromUtf8(utf8));
    const QByteArray accented = QString::fromUtf8(utf8).replace(QStringLiteral("住校"), QStringLiteral("住校 Lǚ José")).toUtf8();
    const QByteArray oneGbkRow = utf8 + toGbk.encode(QStringLiteral("1\t梁娜\t1\r\n"));
    std::printf("file: %d students, %.1f MB\n", n, double(utf8.size()) / 1e6);

    const bench::Turns t = bench::alternate(pairs, [&] { return readMs(utf8); }, [&] { return readMs(marked); });
    std::printf("%-36s %9.1f ms\n", "UTF-8 without a mark", t.path);
    std::printf("%-36s %9.1f ms\n", "UTF-8 with a mark", t.baseline);
    std::printf("%-36s %9.1f ms\n", "GBK", bench::medianOf(pairs, [&] { return readMs(gbk); }));
    std::printf("%-36s %9.1f ms\n", "UTF-8 with accented letters", bench::medianOf(pairs, [&] { return readMs(accented); }));
    std::printf("%-36s %9.1f ms\n", "UTF-8 with one GBK row", bench::medianOf(pairs, [&] { return readMs(oneGbkRow); }));
    bench::printLoad("after");
    bench::verdictRatio(QStringLiteral("UTF-8 read without a mark"), "", t, 1.5);
    return bench::verdictsNotMet() > 0 ? 1 : 0;
}
