// Times the engine's own SaveAs (rt::DataStore::saveAs, which the lists'
// 另存为 runs) of 100,000 students × 34 columns in every file type, in turns
// with writing the same values as CSV with a plain loop (medians of five). Prints each time, the
// ratio and its target (3×), and how much the peak resident memory grew
// while the file was written (a streamed writer adds next to nothing).
//
// dBASE II holds at most 32 fields and 65,535 records, the Lotus sheets
// 65,536 rows: those types are measured on the first 65,535 rows (and
// dBASE II on the first 32 columns), against the plain loop over the same
// values.
//
//   bench_saveas_bench [rows]
#include "bench/bench_support.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/saveas/saveas.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

struct Col {
    const char *name;
    const char *type;
};
const Col kColumns[] = {
    {"bh", "long"},        {"ksh", "long"},       {"fzbh", "long"},      {"class", "long"},     {"zdbj", "long"},
    {"xuehao", "long"},    {"name", "char(30)"},  {"sex", "long"},       {"zcj", "decimal(2)"}, {"cj1", "decimal(2)"},
    {"cj2", "decimal(2)"}, {"cj3", "decimal(2)"}, {"cj4", "decimal(2)"}, {"cj5", "decimal(2)"}, {"tj1", "long"},
    {"tj2", "long"},       {"tj3", "long"},       {"tj4", "long"},       {"tj5", "long"},       {"byxx", "char(100)"},
    {"lxdz", "char(100)"}, {"lxdh", "char(30)"},  {"lxr", "char(30)"},   {"bz", "char(200)"},   {"chr1", "char(30)"},
    {"chr2", "char(30)"},  {"chr3", "char(30)"},  {"chr4", "char(30)"},  {"chr5", "char(30)"},  {"num1", "long"},
    {"num2", "long"},      {"num3", "long"},      {"num4", "long"},      {"num5", "long"},
};

QString definition()
{
    QString def = QStringLiteral("release 8;\ndatawindow(units=0 processing=1 )\nheader(height=72 )\ndetail(height=76 )\ntable(");
    for (const Col &c : kColumns)
        def += QStringLiteral("column=(type=%1 update=yes name=%2 dbname=\"fb_xsxx.%2\" )\n").arg(QLatin1String(c.type), QLatin1String(c.name));
    def += QStringLiteral(" update=\"fb_xsxx\" )\n");
    int x = 5;
    for (const Col &c : kColumns) {
        def += QStringLiteral("text(band=header text=\"%1\" name=%1_t x=\"%2\" y=\"4\" height=\"64\" width=\"200\" )\n").arg(QLatin1String(c.name)).arg(x);
        x += 205;
    }
    int id = 1;
    x = 5;
    for (const Col &c : kColumns) {
        def += QStringLiteral("column(band=detail id=%1 name=%2 x=\"%3\" y=\"4\" height=\"64\" width=\"200\" )\n").arg(id++).arg(QLatin1String(c.name)).arg(x);
        x += 205;
    }
    return def;
}

QString rowsText(int rows)
{
    QRandomGenerator rnd(7);
    static const QStringList family = QString::fromUtf8("王 李 张 刘 陈 杨 黄 赵 吴 周").split(u' ');
    static const QStringList given = QString::fromUtf8("伟 芳 娜 秀英 敏 静 丽 强 磊 军").split(u' ');
    static const QStringList schools = QString::fromUtf8("第一中学 第二中学 实验学校 城关小学 育才学校").split(u' ');
    QString text;
    for (int r = 1; r <= rows; ++r) {
        QStringList f;
        f << QString::number(r) << QString::number(20240000 + r) << QString::number(rnd.bounded(1, 41)) << QString::number(rnd.bounded(1, 21))
          << QString() << QString::number(r) << family[rnd.bounded(family.size())] + given[rnd.bounded(given.size())]
          << QString::number(rnd.bounded(0, 2));
        double total = 0;
        QStringList scores;
        for (int i = 0; i < 5; ++i) {
            const double s = double(rnd.bounded(0, 10001)) / 100.0;
            total += s;
            scores << QString::number(s);
        }
        f << QString::number(total, 'f', 2) << scores;
        for (int i = 0; i < 5; ++i)
            f << QString::number(rnd.bounded(1, 6));
        f << schools[rnd.bounded(schools.size())] << QString::fromUtf8("城关镇人民路%1号").arg(r % 300) << QStringLiteral("1380000%1").arg(r % 10000)
          << family[rnd.bounded(family.size())] + given[rnd.bounded(given.size())] << (r % 7 ? QString() : QString::fromUtf8("住校"));
        for (int i = 0; i < 5; ++i)
            f << QString();
        for (int i = 0; i < 5; ++i)
            f << QString();
        text += f.join(u'\t') + u'\n';
    }
    return text;
}

// A line of /proc/self/status in MB ("VmHWM:" the peak, "VmRSS:" now).
double statusMB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Starts a new peak at the present resident size; answers that size.
double resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    return statusMB("VmRSS:");
}

// The same values as CSV with a plain loop: each cell's text, quoted for
// strings, a line at a time into the file.
double plainCsv(rt::DataStore &ds, const QString &path)
{
    QElapsedTimer t;
    t.start();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    const int cols = int(ds.describe(QStringLiteral("DataWindow.Column.Count")).toInt());
    std::vector<bool> text;
    for (int c = 1; c <= cols; ++c)
        text.push_back(ds.describe(QStringLiteral("#%1.ColType").arg(c)).startsWith(QLatin1String("char")));
    const long rows = ds.rowCount();
    QString line;
    for (long r = 1; r <= rows; ++r) {
        line.clear();
        for (int c = 1; c <= cols; ++c) {
            if (c > 1)
                line += u',';
            const QString s = ds.getItemString(r, c);
            if (text[size_t(c - 1)]) {
                line += u'"';
                line += QString(s).replace(u'"', QStringLiteral("\"\""));
                line += u'"';
            } else {
                line += s;
            }
        }
        line += QStringLiteral("\r\n");
        f.write(line.toUtf8());
    }
    f.close();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // the metafile measures its texts with the fonts: a GUI application,
    // headless unless a display is asked for
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int smallRows = std::min(rows, 65535);
    QTemporaryDir dir;

    rt::DataStore all, small;
    for (auto *ds : {&all, &small})
        if (ds->create(definition()) != 1)
            return 1;
    if (all.importString(rowsText(rows)) != rows || small.importString(rowsText(smallRows)) != smallRows) {
        std::printf("could not load the rows\n");
        return 1;
    }
    all.resetUpdate();
    small.resetUpdate();

    const double baseAll = plainCsv(all, dir.filePath(QStringLiteral("plain.csv")));
    const double baseSmall = plainCsv(small, dir.filePath(QStringLiteral("plain_small.csv")));
    // dBASE II: the first 32 columns
    rt::DataStore narrow;
    narrow.create(definition());
    narrow.importString(rowsText(smallRows));
    narrow.modify(QStringLiteral("num4.Visible=0 num5.Visible=0"));
    const double baseNarrow = plainCsv(narrow, dir.filePath(QStringLiteral("plain_narrow.csv")));
    std::printf("plain CSV loop: %d rows %.0f ms; %d rows %.0f ms; %d rows x 32 columns %.0f ms (32 of 34 columns in the loop: "
                "hidden columns are still looped there)\n",
                rows, baseAll, smallRows, baseSmall, smallRows, baseNarrow);

    const struct {
        const char *name;
        rt::SaveAsType type;
        rt::DataStore *ds;
        double base;
    } cases[] = {
        {"Text", rt::SaveAsType::Text, &all, baseAll},          {"CSV", rt::SaveAsType::CSV, &all, baseAll},
        {"SYLK", rt::SaveAsType::SYLK, &all, baseAll},          {"WKS", rt::SaveAsType::WKS, &small, baseSmall},
        {"WK1", rt::SaveAsType::WK1, &small, baseSmall},        {"DIF", rt::SaveAsType::DIF, &all, baseAll},
        {"dBASE II", rt::SaveAsType::dBASE2, &narrow, baseNarrow}, {"dBASE III", rt::SaveAsType::dBASE3, &all, baseAll},
        {"SQLInsert", rt::SaveAsType::SQLInsert, &all, baseAll}, {"PSReport", rt::SaveAsType::PSReport, &all, baseAll},
        {"WMF", rt::SaveAsType::WMF, &all, baseAll},            {"HTMLTable", rt::SaveAsType::HTMLTable, &all, baseAll},
    };
    bench::promise(int(std::size(cases)));
    bench::printLoad("before");
    bool within = true;
    for (const auto &c : cases) {
        const QString path = dir.filePath(QStringLiteral("out_%1").arg(int(c.type)));
        double grew = 0;
        int ret = 1;
        // the type's SaveAs and the plain loop over the same rows, in turns
        const bench::Turns t = bench::alternate(
            5,
            [&] {
                const double before = resetPeak();
                QElapsedTimer timer;
                timer.start();
                ret = std::min(ret, c.ds->saveAs(path, c.type, false));
                const double ms = double(timer.nsecsElapsed()) / 1e6;
                grew = std::max(grew, statusMB("VmHWM:") - before);
                QFile::remove(path);
                return ms;
            },
            [&] { return plainCsv(*c.ds, dir.filePath(QStringLiteral("plain_turn.csv"))); });
        within = within && ret == 1 && t.ratio() <= 3.0;
        std::printf("%-10s %7ld rows  %8.0f ms  %5.2fx the plain loop  peak memory +%.1f MB  %s\n", c.name, c.ds->rowCount(), t.path,
                    t.ratio(), grew, ret == 1 ? "written" : "FAILED");
        bench::verdictRatio(QStringLiteral("SaveAs %1, %2 rows (vs plain CSV loop)").arg(QLatin1String(c.name)).arg(c.ds->rowCount()), "-",
                            ret == 1 ? t : bench::Turns{}, 3.0);
    }
    bench::printLoad("after");
    std::printf("%s\n", within ? "every type within 3x" : "NOT every type within 3x");
    return 0;
}
