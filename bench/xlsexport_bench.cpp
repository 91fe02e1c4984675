// Times the kit's own code: rt::xls::ExportService::run, the workbook
// export that the program's export entry (uf_save_dw_as_excel) runs, on a
// DataStore of 100,000 students x 34 columns laid out as the register's
// grid. Baseline, in turns with it (kit, LibreOffice, kit, ...; medians):
// LibreOffice converting the same rows from CSV to .xls (soffice --headless
// --convert-to xls). Goal: the kit at least 10x faster. Prints the resident
// memory before, after and at the peak of the first export.
//
//   bench_xlsexport_bench [rows] [repetitions] [kit]
//
// "kit" times the kit alone (no LibreOffice), e.g. under a profiler.
#include "bench/bench_support.h"
#include "runtime/dw/datastore.h"
#include "runtime/xlskit/exportservice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Col {
    const char *name;
    const char *type;
    const char *caption;
};
const Col kCols[] = {
    {"bh", "long", "编号"},     {"ksh", "long", "考试号"},   {"fzbh", "long", "分组编号"}, {"class", "long", "班级"},
    {"zdbj", "long", "指定班级"}, {"xuehao", "long", "学号"}, {"name", "char(30)", "姓名"},   {"sex", "long", "性别"},
    {"zcj", "decimal(2)", "总分"}, {"cj1", "decimal(2)", "成绩1"}, {"cj2", "decimal(2)", "成绩2"}, {"cj3", "decimal(2)", "成绩3"},
    {"cj4", "decimal(2)", "成绩4"}, {"cj5", "decimal(2)", "成绩5"}, {"tj1", "long", "条件1"},  {"tj2", "long", "条件2"},
    {"tj3", "long", "条件3"},   {"tj4", "long", "条件4"},   {"tj5", "long", "条件5"},      {"byxx", "char(100)", "毕业学校"},
    {"lxdz", "char(100)", "联系地址"}, {"lxdh", "char(30)", "联系电话"}, {"lxr", "char(30)", "联系人"}, {"bz", "char(200)", "备注"},
    {"chr1", "char(30)", "备用1"}, {"chr2", "char(30)", "备用2"}, {"chr3", "char(30)", "备用3"}, {"chr4", "char(30)", "备用4"},
    {"chr5", "char(30)", "备用5"}, {"num1", "decimal(2)", "数值1"}, {"num2", "decimal(2)", "数值2"}, {"num3", "decimal(2)", "数值3"},
    {"num4", "decimal(2)", "数值4"}, {"num5", "decimal(2)", "数值5"},
};

// A grid of the 34 student columns, as the register lays them out.
QString gridSyntax()
{
    QString s = QStringLiteral("release 8;\ndatawindow(units=0 color=16777215 processing=1 grid.lines=0 )\n"
                               "header(height=72 color=\"536870912\" )\nsummary(height=0 color=\"536870912\" )\n"
                               "footer(height=0 color=\"536870912\" )\ndetail(height=76 color=\"536870912\" )\ntable(");
    for (const Col &c : kCols)
        s += QStringLiteral("column=(type=%1 name=%2 dbname=\"fb_xsxx.%2\" )\n").arg(QLatin1String(c.type), QLatin1String(c.name));
    s += QStringLiteral(")\n");
    int x = 9, id = 1;
    for (const Col &c : kCols) {
        const int w = QByteArray(c.type).startsWith("char(1") || QByteArray(c.type).startsWith("char(2") ? 600 : 300;
        s += QStringLiteral("text(band=header alignment=\"2\" text=\"%1\" border=\"6\" color=\"0\" x=\"%2\" y=\"4\" height=\"64\" width=\"%3\" "
                            "name=%4_t font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\" background.mode=\"2\" background.color=\"79741120\" )\n")
                 .arg(QString::fromUtf8(c.caption)).arg(x).arg(w).arg(QLatin1String(c.name));
        QString fmt = QByteArray(c.type).startsWith("decimal") ? QStringLiteral(" format=\"0.00\"") : QString();
        s += QStringLiteral("column(band=detail id=%1 alignment=\"0\" tabsequence=%2 border=\"0\" color=\"0\" x=\"%3\" y=\"4\" height=\"68\" width=\"%4\"%5 "
                            "name=%6 edit.limit=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\" background.mode=\"1\" background.color=\"536870912\" )\n")
                 .arg(id).arg(id * 10).arg(x).arg(w).arg(fmt, QLatin1String(c.name));
        x += w + 4;
        ++id;
    }
    return s;
}

// Rows as tab-separated text, in column order.
QString rowsText(int rows)
{
    QRandomGenerator rnd(20260901);
    static const QStringList family = QString::fromUtf8("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗").split(u' ');
    static const QStringList given = QString::fromUtf8("伟 芳 娜 秀英 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超").split(u' ');
    static const QStringList schools = QString::fromUtf8("第一中学 第二中学 实验学校 城关小学 育才学校 光明小学").split(u' ');
    QString out;
    out.reserve(rows * 200);
    for (int i = 1; i <= rows; ++i) {
        QStringList v;
        double scores[5], total = 0;
        for (double &s : scores) {
            s = rnd.bounded(0, 10001) / 100.0;
            total += s;
        }
        v << QString::number(i) << QString::number(20240000 + i) << QString::number(rnd.bounded(1, 41))
          << QString::number(rnd.bounded(1, 21)) << QString() << QString::number(i)
          << family[rnd.bounded(family.size())] + given[rnd.bounded(given.size())] << QString::number(rnd.bounded(0, 2))
          << QString::number(total, 'f', 2);
        for (double s : scores)
            v << QString::number(s, 'f', 2);
        for (int k = 0; k < 5; ++k)
            v << QString::number(rnd.bounded(1, 6));
        v << schools[rnd.bounded(schools.size())] << QStringLiteral("城关镇%1号").arg(rnd.bounded(1, 500))
          << QStringLiteral("1380000%1").arg(rnd.bounded(1000, 9999)) << family[rnd.bounded(family.size())] + QStringLiteral("先生")
          << QString();
        for (int k = 0; k < 5; ++k)
            v << QString();
        for (int k = 0; k < 5; ++k)
            v << QString();
        out += v.join(QLatin1Char('\t'));
        out += QStringLiteral("\r\n");
    }
    return out;
}

long rssKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int reps = std::max(5, argc > 2 ? std::atoi(argv[2]) : 5);
    const bool kitOnly = argc > 3 && qstrcmp(argv[3], "kit") == 0;
    QTemporaryDir dir;

    rt::DataStore ds;
    QString err;
    if (ds.create(gridSyntax(), &err) != 1) {
        std::printf("definition refused: %s\n", qPrintable(err));
        return 1;
    }
    const QString text = rowsText(rows);
    if (ds.importString(text) != rows) {
        std::printf("import failed\n");
        return 1;
    }
    std::printf("workbook export of %d rows x %d columns, median of %d runs\n", rows, int(std::size(kCols)), reps);

    const QString xls = dir.filePath(QStringLiteral("students.xls"));
    rt::xls::ExportOptions opt;
    opt.showProgress = false;
    int result = 0;
    long before = rssKb("VmRSS:"), after = 0, peak = 0;
    auto kit = [&] {
        rt::xls::ExportService svc;
        QElapsedTimer t;
        t.start();
        result = svc.run(ds, xls, opt);
        const double took = double(t.nsecsElapsed()) / 1e6;
        if (!after) {
            after = rssKb("VmRSS:");
            peak = rssKb("VmHWM:");
        }
        return took;
    };
    if (kitOnly) {
        std::printf("  kit alone: %.1f ms (median of %d)\n", bench::medianOf(reps, kit), reps);
        return result == 1 ? 0 : 1;
    }

    // The same rows as CSV, converted by LibreOffice.
    const QString csv = dir.filePath(QStringLiteral("students.csv"));
    {
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QStringList head;
        for (const Col &c : kCols)
            head << QString::fromUtf8(c.caption);
        f.write(head.join(QLatin1Char(',')).toUtf8() + "\r\n");
        QString body = text;
        body.replace(QLatin1Char('\t'), QLatin1Char(','));
        f.write(body.toUtf8());
    }
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        bench::verdict(QStringLiteral("workbook export 100,000 x 34 (kit vs LibreOffice)"), "-", QStringLiteral("-"),
                       QStringLiteral("LibreOffice not installed"), QStringLiteral("-"), QStringLiteral("goal >= 10x faster"), false);
        return 1;
    }
    const QStringList args{QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xls"), QStringLiteral("--outdir"),
                           dir.filePath(QStringLiteral("lo")), csv};
    int exitCode = 0;
    auto libreOffice = [&] {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(soffice, args);
        p.waitForFinished(-1);
        exitCode = p.exitCode();
        return double(t.nsecsElapsed()) / 1e6;
    };
    bench::printLoad("before");
    const bench::Turns t = bench::alternate(reps, kit, libreOffice);
    bench::printLoad("after");
    std::printf("  kit %.1f ms (result %d, %lld bytes); LibreOffice %.1f ms (exit %d)\n", t.path, result, QFileInfo(xls).size(),
                t.baseline, exitCode);
    std::printf("  memory: %ld kB before, %ld kB after, peak %ld kB of the process\n", before, after, peak);
    bench::verdictFaster(QStringLiteral("workbook export %1 x %2 (kit vs LibreOffice CSV -> .xls)").arg(rows).arg(int(std::size(kCols))),
                         "-", t, 10);
    return result == 1 && exitCode == 0 ? 0 : 1;
}

