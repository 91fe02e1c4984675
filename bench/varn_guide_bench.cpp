// The division wizard on 100,000 students in the embedded database, as the
// program runs it: opening the wizard (the lots and the students
// retrieved), and "开始分班" (wf_varn: the students read, sorted by the
// default key, dealt, placed and written back), each the median of several
// runs against a plain baseline measured in the same run: the same rows read
// by a driver loop, and std::stable_sort of the same keys.
//
//   bench_varn_guide_bench [students] [classes] [runs]
#include "division/w_varn_guide.h"

#include "controls/uo_dwsort.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/window.h"
#include "shell/globals.h"
#include "shell/uo_function.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

void fill(QSqlDatabase &sdb, int n, int classes)
{
    QRandomGenerator rnd(20240901);
    sdb.transaction();
    QSqlQuery q(sdb);
    q.prepare(QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex, zcj, cj1, cj2, cj3, cj4, cj5, tj1, tj2, tj3, tj4, tj5, zdbj) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 1; i <= n; ++i) {
        QVariantList v{i, 20240000 + i, QStringLiteral("学生%1").arg(i)};
        const int s = rnd.bounded(0, 100);
        v << (s == 0 ? QVariant() : QVariant(s % 2));
        double total = 0;
        QVariantList cj;
        for (int k = 0; k < 5; ++k) {
            const double x = double(rnd.bounded(0, 10001)) / 100.0;
            total += x;
            cj << x;
        }
        v << std::round(total * 100) / 100 << cj;
        for (int k = 0; k < 5; ++k)
            v << rnd.bounded(0, 6);
        v << (rnd.bounded(0, 200) == 0 ? QVariant(rnd.bounded(1, classes + 1)) : QVariant());
        for (int c = 0; c < v.size(); ++c)
            q.bindValue(c, v[c]);
        q.exec();
    }
    sdb.commit();
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

long peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

void report(const char *what, double path, const char *base, double plain, double goal)
{
    std::printf("%-22s %9.1f ms   %-34s %9.1f ms   ratio %6.2f   goal <= %.1f %s\n", what, path, base, plain, path / plain, goal,
                path / plain <= goal ? "met" : "NOT MET");
}

// The default key on the stored values: sex D, zcj D, cj1..cj5 D, tj1..tj5 D.
struct Keys {
    long sex;
    double v[11];
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int classes = argc > 2 ? std::max(1, atoi(argv[2])) : 40;
    const int runs = argc > 3 ? std::max(5, atoi(argv[3])) : 5;
    rt::test::setActive(true);
    rt::test::setStrict(false);

    rt::test::ScratchDatabase db;
    if (!db.ok()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(db.error()));
        return 2;
    }
    db.transaction().disconnect();
    QSqlDatabase sdb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
    sdb.setDatabaseName(db.name());
    if (!sdb.open()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(db.name()));
        return 2;
    }
    fill(sdb, n, classes);
    std::printf("%d students into %d classes, embedded database, medians of %d runs\n", n, classes, runs);

    // ---- baselines: the rows read by a driver loop; the keys sorted alone -------------
    std::vector<double> plainRead, plainSort;
    std::vector<Keys> keys;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        QSqlQuery q(sdb);
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT * FROM fb_xsxx"));
        std::vector<std::vector<QVariant>> rows;
        const int cols = q.record().count();
        while (q.next()) {
            std::vector<QVariant> r(static_cast<size_t>(cols));
            for (int c = 0; c < cols; ++c)
                r[size_t(c)] = q.value(c);
            rows.push_back(std::move(r));
        }
        plainRead.push_back(ms(t));
        if (keys.empty()) {
            const QSqlRecord rec = q.record();
            const int sex = rec.indexOf(QStringLiteral("sex"));
            int at[11];
            at[0] = rec.indexOf(QStringLiteral("zcj"));
            for (int k = 0; k < 5; ++k) {
                at[1 + k] = rec.indexOf(QStringLiteral("cj%1").arg(k + 1));
                at[6 + k] = rec.indexOf(QStringLiteral("tj%1").arg(k + 1));
            }
            for (const auto &r : rows) {
                Keys k{};
                const QVariant s = r[size_t(sex)];
                k.sex = s.isNull() || (s.toInt() != 0 && s.toInt() != 1) ? 1 : s.toInt();
                for (int c = 0; c < 11; ++c)
                    k.v[c] = r[size_t(at[c])].toDouble();
                keys.push_back(k);
            }
        }
    }
    for (int i = 0; i < runs; ++i) {
        std::vector<std::size_t> order(keys.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        QElapsedTimer t;
        t.start();
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const Keys &x = keys[a], &y = keys[b];
            if (x.sex != y.sex)
                return x.sex > y.sex;
            for (int c = 0; c < 11; ++c)
                if (x.v[c] != y.v[c])
                    return x.v[c] > y.v[c];
            return false;
        });
        plainSort.push_back(ms(t));
    }

    // ---- the wizard -------------------------------------------------------------------
    db.configure(sqlca);
    if (sqlca.connect() != 0) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(sqlca.SQLErrText));
        return 2;
    }
    sqlca.AutoCommit = false;
    uo_fun = new uo_function;
    gs_inc = QStringLiteral("Morvel");
    gs_userstatus = QStringLiteral("超级用户");
    gl_bjs = classes;

    std::vector<double> opening, dividing;
    long shown = 0, placed = 0;
    for (int i = 0; i < runs; ++i) {
        bool first = true;
        rt::test::onOpen(QStringLiteral("w_varn_guide"), [&](rt::Window *w) {
            auto *g = qobject_cast<w_varn_guide *>(w);
            if (!g)
                return;
            if (first) {
                shown = g->dw_2->rowCount();
                for (int k = 0; k < runs; ++k) {
                    QElapsedTimer t;
                    t.start();
                    g->wf_varn();
                    dividing.push_back(ms(t));
                }
                placed = 0;
                for (long r = 1; r <= g->dw_2->rowCount(); ++r)
                    placed += g->dw_2->getItemNumber(r, "class") > 0 ? 1 : 0;
            }
            first = false;
            rt::closeWindow(g);
        });
        QElapsedTimer t;
        t.start();
        rt::open(QStringLiteral("w_varn_guide"));
        opening.push_back(ms(t));
        rt::test::clearOnOpen();
        dividing.resize(std::size_t(runs));
        if (i == 0)
            opening.back() = -1;   // the first opening also ran the divisions
    }
    std::erase(opening, -1.0);
    std::printf("%ld students shown, %ld placed in a class; peak memory %ld MB\n", shown, placed, peakMb());
    report("open the wizard", median(opening), "driver loop reading the same rows", median(plainRead), 1.5);
    report("开始分班 (wf_varn)", median(dividing), "std::stable_sort of the same keys", median(plainSort), 3.0);
    sqlca.disconnect();
    return shown == n && placed == n ? 0 : 1;
}
