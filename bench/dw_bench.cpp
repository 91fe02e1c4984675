// DataWindow engine against the plain driver and plain C++ on 100,000 rows
// of the 34 student columns in the embedded database. Prints each time, the
// ratio and its target, and the resident memory the retrieved rows take.
//
//   bench_dw_bench [rows]
#include "runtime/dw/data/fastpred.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/syntaxfromsql.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/sql/transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char *const kColumns[] = {"bh",  "ksh", "fzbh", "class", "zdbj", "xuehao", "name", "sex",  "zcj",
                                "cj1", "cj2", "cj3",  "cj4",   "cj5",  "tj1",    "tj2",  "tj3",  "tj4",
                                "tj5", "byxx", "lxdz", "lxdh", "lxr",  "bz",     "chr1", "chr2", "chr3",
                                "chr4", "chr5", "num1", "num2", "num3", "num4",   "num5"};
constexpr int kCols = 34;

QString columnList(bool qualified)
{
    QStringList c;
    for (const char *n : kColumns)
        c << (qualified ? QStringLiteral("fb_xsxx.") : QString()) + QString::fromLatin1(n);
    return c.join(QStringLiteral(", "));
}

// One student's values in column order.
QVariantList student(QRandomGenerator &rnd, int bh)
{
    static const QStringList family = QString::fromUtf8("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗").split(u' ');
    static const QStringList given =
        QString::fromUtf8("伟 芳 娜 秀英 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀兰 霞 平 刚 桂英").split(u' ');
    static const QStringList schools = QString::fromUtf8("第一中学 第二中学 实验学校 城关小学 育才学校 光明小学").split(u' ');
    auto score = [&] { return double(rnd.bounded(0, 10001)) / 100.0; };
    QVariantList v;
    v << bh << 20240000 + bh << rnd.bounded(1, 41) << rnd.bounded(1, 21) << QVariant(QMetaType::fromType<int>())
      << bh << family[rnd.bounded(family.size())] + given[rnd.bounded(given.size())] << rnd.bounded(0, 2);
    double total = 0;
    QVariantList scores;
    for (int i = 0; i < 5; ++i) {
        const double s = score();
        total += s;
        scores << s;
    }
    v << total << scores;
    for (int i = 0; i < 5; ++i)
        v << rnd.bounded(1, 6);
    v << schools[rnd.bounded(schools.size())] << QString::fromUtf8("城南区建设路%1号").arg(rnd.bounded(1, 999))
      << QStringLiteral("13%1").arg(rnd.bounded(100000000, 999999999)) << family[rnd.bounded(family.size())] + QString::fromUtf8("先生")
      << QVariant(QMetaType::fromType<QString>());
    for (int i = 0; i < 5; ++i)
        v << QString::number(rnd.bounded(0, 2));
    for (int i = 0; i < 5; ++i)
        v << rnd.bounded(0, 100);
    return v;
}

double residentMB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Best of `runs` timings in milliseconds; `prepare` runs untimed before each.
double best(int runs, const std::function<void()> &prepare, const std::function<void()> &work)
{
    double b = 1e300;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer t;
        t.start();
        work();
        b = std::min(b, double(t.nsecsElapsed()) / 1e6);
    }
    return b;
}

// Median of `runs` timings in milliseconds; `prepare` runs untimed before each.
double median(int runs, const std::function<void()> &prepare, const std::function<void()> &work)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        t.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

int failures = 0;

void report(const char *what, double engine, double plain, double target)
{
    const double ratio = engine / plain;
    const bool ok = ratio <= target;
    failures += ok ? 0 : 1;
    std::printf("%-34s engine %9.2f ms  plain %9.2f ms  ratio %5.2f  (target <= %.1f) %s\n", what, engine, plain, ratio,
                target, ok ? "ok" : "OVER");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    rt::test::ScratchDatabase db;
    if (!db.ok()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(db.error()));
        return 2;
    }
    rt::Transaction &tr = db.transaction();
    QSqlDatabase sdb = tr.database();
    QRandomGenerator rnd(20240901);
    std::vector<QVariantList> data;
    data.reserve(size_t(n));
    for (int i = 1; i <= n; ++i)
        data.push_back(student(rnd, i));

    QStringList marks;
    for (int i = 0; i < kCols; ++i)
        marks << QStringLiteral("?");
    const QString insert = QStringLiteral("INSERT INTO fb_xsxx (") + columnList(false) + QStringLiteral(") VALUES (") +
                           marks.join(QStringLiteral(", ")) + u')';
    auto plainInsert = [&] {
        sdb.transaction();
        QSqlQuery q(sdb);
        q.prepare(insert);
        for (const QVariantList &row : data) {
            for (int c = 0; c < kCols; ++c)
                q.bindValue(c, row[c]);
            q.exec();
        }
        sdb.commit();
    };
    auto emptyTable = [&] {
        tr.rollback();
        QSqlQuery q(sdb);
        q.exec(QStringLiteral("DELETE FROM fb_xsxx"));
    };
    emptyTable();
    plainInsert();

    const QString select = QStringLiteral("SELECT ") + columnList(true) + QStringLiteral(" FROM fb_xsxx");
    QString errors;
    const QString source = rt::syntaxFromSQL(tr, select, QStringLiteral("Style(Type=grid)"), errors);
    tr.commit();
    if (source.isEmpty()) {
        std::fprintf(stderr, "SyntaxFromSQL: %s\n", qPrintable(errors));
        return 2;
    }
    std::printf("%d rows of %d columns, embedded database\n", n, kCols);

    // ---- retrieve and memory ------------------------------------------------
    rt::DataStore ds;
    ds.create(source);
    ds.setTransObject(&tr);
    const double before = residentMB();
    ds.retrieve();
    tr.commit();
    const double after = residentMB();
    std::printf("%-34s %.1f MB for %ld rows (target < 200 MB) %s\n", "resident memory of the rows", after - before,
                ds.rowCount(), after - before < 200 ? "ok" : "OVER");
    failures += after - before < 200 ? 0 : 1;

    const double engineRetrieve = best(3, nullptr, [&] {
        ds.retrieve();
        tr.commit();
    });
    const double plainRetrieve = best(3, nullptr, [&] {
        std::vector<std::vector<QVariant>> rows;
        QSqlQuery q(sdb);
        q.setForwardOnly(true);
        q.exec(select);
        while (q.next()) {
            std::vector<QVariant> r(kCols);
            for (int c = 0; c < kCols; ++c)
                r[size_t(c)] = q.value(c);
            rows.push_back(std::move(r));
        }
    });
    report("retrieve", engineRetrieve, plainRetrieve, 1.5);

    // the same values as plain C++ holds them
    std::vector<std::vector<QVariant>> plain;
    {
        QSqlQuery q(sdb);
        q.setForwardOnly(true);
        q.exec(select);
        while (q.next()) {
            std::vector<QVariant> r(kCols);
            for (int c = 0; c < kCols; ++c)
                r[size_t(c)] = q.value(c);
            plain.push_back(std::move(r));
        }
    }
    const int cBh = 0, cName = 6, cSex = 7, cZcj = 8, cChr1 = 24;

    // ---- filter --------------------------------------------------------------
    const double engineFilter = best(3, [&] { ds.setFilter(""); ds.filter(); ds.setFilter("sex = 1 AND chr1 = '0'"); },
                                     [&] { ds.filter(); });
    long kept = ds.rowCount();
    const double plainFilter = best(3, nullptr, [&] {
        std::vector<size_t> rows;
        for (size_t i = 0; i < plain.size(); ++i)
            if (plain[i][cSex].toLongLong() == 1 && plain[i][cChr1].toString() == QLatin1String("0"))
                rows.push_back(i);
        kept -= long(rows.size());
    });
    report("filter sex = 1 AND chr1 = '0'", engineFilter, plainFilter, 2.0);
    ds.setFilter("");
    ds.filter();

    // ---- find ------------------------------------------------------------------
    const QString last = QString::number(n);
    long found = 0;
    const double engineFind = best(3, nullptr, [&] { found = ds.find(QStringLiteral("bh = ") + last, 1, ds.rowCount()); });
    const double plainFind = best(3, nullptr, [&] {
        const qlonglong want = n;
        for (size_t i = 0; i < plain.size(); ++i)
            if (plain[i][cBh].toLongLong() == want) {
                found += 0;
                break;
            }
    });
    report("find bh = <last>", engineFind, plainFind, 2.0);

    // ---- filters and finds through the evaluator (medians of 5) ---------------
    // What the program filters and finds with besides plain comparisons: the
    // list's "empty" choice, its selection, and a function as a user types it.
    const int cZdbj = 4, cLxdh = 21, cBz = 23;
    std::vector<char> selected(plain.size(), 0);
    for (size_t i = 0; i < plain.size(); i += 10)
        selected[i] = 1;
    // the finds below run with only the last row selected
    std::vector<char> lastSelected(plain.size(), 0);
    lastSelected.back() = 1;
    auto selectTenth = [&] {
        ds.setFilter("");
        ds.filter();
        ds.selectRow(0, false);
        for (long r = 1; r <= ds.rowCount(); r += 10)
            ds.selectRow(r, true);
    };
    struct FilterCase {
        const char *what;
        QString text;
        std::function<bool(size_t)> plainTest;
    };
    const std::vector<FilterCase> filters{
        {"filter IsNull(bz) or bz = ''", QStringLiteral("IsNull(bz) or bz = ''"),
         [&](size_t i) { return plain[i][cBz].isNull() || plain[i][cBz].toString().isEmpty(); }},
        {"filter IsSelected()", QStringLiteral("IsSelected()"), [&](size_t i) { return selected[i] != 0; }},
        {"filter Left(lxdh, 3) = '138'", QStringLiteral("Left(lxdh, 3) = '138'"),
         [&](size_t i) { return plain[i][cLxdh].toString().left(3) == QLatin1String("138"); }},
    };
    const std::vector<FilterCase> finds{
        {"find IsNull(zdbj) and bh = <last>", QStringLiteral("IsNull(zdbj) and bh = ") + last,
         [&](size_t i) { return plain[i][cZdbj].isNull() && plain[i][cBh].toLongLong() == n; }},
        {"find IsSelected()", QStringLiteral("IsSelected()"), [&](size_t i) { return lastSelected[i] != 0; }},
        {"find String(bh) = '<last>'", QStringLiteral("String(bh) = '") + last + u'\'',
         [&](size_t i) { return QString::number(plain[i][cBh].toLongLong()) == last; }},
    };
    // Each case as the program runs it (comparisons, IsNull, IsSelected and
    // these text functions are judged on the stored rows), then through the
    // expression evaluator alone, as every other expression is.
    for (const bool shortcut : {true, false}) {
        rt::dw::FastPredicate::setEnabled(shortcut);
        auto label = [&](const char *what) {
            return shortcut ? std::string(what) : std::string(what) + " [evaluator]";
        };
        for (const FilterCase &f : filters) {
            long engineKept = 0, plainKept = 0;
            const double engine = median(5, [&] { selectTenth(); ds.setFilter(f.text); }, [&] { ds.filter(); });
            engineKept = ds.rowCount();
            const double base = median(5, nullptr, [&] {
                std::vector<size_t> rows;
                for (size_t i = 0; i < plain.size(); ++i)
                    if (f.plainTest(i))
                        rows.push_back(i);
                plainKept = long(rows.size());
            });
            report(label(f.what).c_str(), engine, base, 2.0);
            if (engineKept != plainKept)
                std::printf("  (kept %ld rows, the plain pass %ld)\n", engineKept, plainKept);
        }
        ds.setFilter("");
        ds.filter();
        ds.selectRow(0, false);
        // finds that reach the last row
        ds.selectRow(ds.rowCount(), true);
        for (const FilterCase &f : finds) {
            long engineAt = 0, plainAt = 0;
            const double engine = median(5, nullptr, [&] { engineAt = ds.find(f.text, 1, ds.rowCount()); });
            const double base = median(5, nullptr, [&] {
                for (size_t i = 0; i < plain.size(); ++i)
                    if (f.plainTest(i)) {
                        plainAt = long(i) + 1;
                        break;
                    }
            });
            report(label(f.what).c_str(), engine, base, 2.0);
            if (engineAt != plainAt)
                std::printf("  (found row %ld, the plain pass %ld)\n", engineAt, plainAt);
        }
        ds.selectRow(0, false);
    }
    rt::dw::FastPredicate::setEnabled(true);

    // ---- three-key sort ------------------------------------------------------
    const double engineSort = best(3, [&] { ds.setSort("bh A"); ds.sort(); ds.setSort("sex A, zcj D, name A"); },
                                   [&] { ds.sort(); });
    const double plainSort = best(3, nullptr, [&] {
        struct Key {
            qlonglong sex;
            double zcj;
            QString name;
            size_t row;
        };
        std::vector<Key> keys;
        keys.reserve(plain.size());
        for (size_t i = 0; i < plain.size(); ++i)
            keys.push_back({plain[i][cSex].toLongLong(), plain[i][cZcj].toDouble(), plain[i][cName].toString(), i});
        std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
            if (a.sex != b.sex)
                return a.sex < b.sex;
            if (a.zcj != b.zcj)
                return a.zcj > b.zcj;
            return a.name < b.name;
        });
    });
    report("sort sex A, zcj D, name A", engineSort, plainSort, 2.0);

    // ---- update of new rows ----------------------------------------------------
    rt::DataStore fresh;
    fresh.create(source);
    fresh.setTransObject(&tr);
    auto fill = [&] {
        emptyTable();
        tr.commit();
        fresh.reset();
        for (const QVariantList &row : data) {
            const long r = fresh.insertRow(0);
            for (int c = 0; c < kCols; ++c)
                fresh.setItem(r, c + 1, row[c]);
        }
    };
    const double engineUpdate = best(2, fill, [&] {
        fresh.update();
        tr.commit();
    });
    const double plainUpdate = best(2, emptyTable, plainInsert);
    report("update of new rows (INSERT)", engineUpdate, plainUpdate, 1.5);

    std::printf("%s\n", failures == 0 ? "all within target" : "some over target");
    return failures == 0 ? 0 : 1;
}
