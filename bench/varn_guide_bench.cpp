// The division wizard on 100,000 students, as the program runs it, on the
// embedded database and on PostgreSQL (when the test server is configured,
// VARN_TEST_PG*): opening the wizard (the lots and the students retrieved),
// "开始分班" (wf_varn: the students read, sorted by the default key, dealt,
// placed and written back) and "完成" (the lots and every student's group
// and class saved in one transaction). Each is the median of several runs
// against a plain baseline measured in the same run: the same rows read by a
// driver loop, std::stable_sort of the same keys, and a prepared UPDATE loop
// storing every student's group and class in one transaction. The engine's
// own retrieve of the students is printed beside the opening, and the peak
// memory of the save beside the save.
//
//   bench_varn_guide_bench [students] [classes] [runs]
#include "division/w_varn_guide.h"

#include "bench/bench_support.h"
#include "controls/uo_dwsort.h"
#include "runtime/dw/datastore.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/window.h"
#include "shell/globals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

using bench::median;
using bench::ms;

int g_failures = 0;

void report(const char *what, double path, const char *base, double plain, double goal)
{
    const bool met = path / plain <= goal;
    g_failures += met ? 0 : 1;
    std::printf("  %-24s %9.1f ms   %-36s %9.1f ms   ratio %6.2f   goal <= %.1f %s\n", what, path, base, plain, path / plain,
                goal, met ? "met" : "NOT MET");
}

// The default key on the stored values: sex D, zcj D, cj1..cj5 D, tj1..tj5 D.
struct Keys {
    long sex;
    double v[11];
};

bool runEngine(rt::Transaction::Engine engine, int n, int classes, int runs)
{
    bench::Register reg(engine);
    if (!bench::available(reg))
        return reg.ok() || !reg.skipReason().isEmpty();
    if (!reg.fill(n, classes)) {
        std::printf("%s: FAILED to fill the students: %s\n", reg.name(), qPrintable(reg.error()));
        return false;
    }
    QSqlDatabase &sdb = reg.plain();
    std::printf("%s: %d students into %d classes, medians of %d runs\n", reg.name(), n, classes, runs);

    // ---- baselines: the rows read by a driver loop; the keys sorted alone -------------
    std::vector<double> plainRead, plainSort, plainSave;
    std::vector<Keys> keys;
    std::vector<qlonglong> bh;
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
            const int cBh = rec.indexOf(QStringLiteral("bh"));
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
                bh.push_back(r[size_t(cBh)].toLongLong());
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
    // Every student's group and class stored by a prepared UPDATE in one
    // transaction; the last run stores NULLs again, as the wizard finds them.
    for (int i = 0; i <= runs; ++i) {
        QRandomGenerator rnd(7 + i);
        QElapsedTimer t;
        t.start();
        sdb.transaction();
        QSqlQuery q(sdb);
        q.prepare(QStringLiteral("UPDATE fb_xsxx SET fzbh = ?, class = ? WHERE bh = ?"));
        for (const qlonglong b : bh) {
            const bool clear = i == runs;
            q.bindValue(0, clear ? QVariant(QMetaType::fromType<int>()) : QVariant(rnd.bounded(1, classes + 1)));
            q.bindValue(1, clear ? QVariant(QMetaType::fromType<int>()) : QVariant(rnd.bounded(1, classes + 1)));
            q.bindValue(2, b);
            if (!q.exec()) {
                std::printf("%s: FAILED plain update: %s\n", reg.name(), qPrintable(q.lastError().text()));
                return false;
            }
        }
        sdb.commit();
        if (i < runs)
            plainSave.push_back(ms(t));
    }

    // ---- the wizard -------------------------------------------------------------------
    if (!reg.connectProgram(classes)) {
        std::printf("%s: FAILED to connect: %s\n", reg.name(), qPrintable(reg.error()));
        return false;
    }
    // The engine's own retrieve of the students, which the opening includes.
    std::vector<double> retrieving;
    for (int i = 0; i < runs; ++i) {
        rt::DataStore ds;
        ds.setDataObject(QStringLiteral("dw_varn_brow"));
        ds.setTransObject(&sqlca);
        QElapsedTimer t;
        t.start();
        ds.retrieve();
        retrieving.push_back(ms(t));
    }

    std::vector<double> opening, dividing, saving;
    double saveMemory = 0;
    long shown = 0, placed = 0;
    bool closed = true;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        rt::test::onOpen(QStringLiteral("w_varn_guide"), [&](rt::Window *w) {
            opening.push_back(ms(t));
            auto *g = qobject_cast<w_varn_guide *>(w);
            if (!g)
                return;
            shown = g->dw_2->rowCount();
            for (int k = 0; k < 3; ++k)
                rt::test::click(g->pb_next);
            QElapsedTimer d;
            d.start();
            rt::test::click(g->pb_next);   // 开始分班
            dividing.push_back(ms(d));
            placed = 0;
            for (long r = 1; r <= g->dw_2->rowCount(); ++r)
                placed += g->dw_2->getItemNumber(r, "class") > 0 ? 1 : 0;
            bench::resetPeak();
            const double before = bench::residentMb();
            d.restart();
            rt::test::click(g->pb_next);   // 完成: saves and closes
            saving.push_back(ms(d));
            saveMemory = std::max(saveMemory, bench::peakMb() - before);
            closed = closed && !g->isOpen();
            if (g->isOpen())
                rt::closeWindow(g);
        });
        t.start();
        rt::open(QStringLiteral("w_varn_guide"));
        rt::test::clearOnOpen();
    }
    long stored = 0;
    {
        QSqlQuery q(sdb);
        q.exec(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE class IS NOT NULL"));
        if (q.next())
            stored = q.value(0).toLongLong();
    }
    const bool ok = shown == n && placed == n && stored == n && closed && int(saving.size()) == runs;
    std::printf("  %ld students shown, %ld placed in a class, %ld stored with a class%s\n", shown, placed, stored,
                ok ? "" : ": FAILED");
    report("open the wizard", median(opening), "driver loop reading the same rows", median(plainRead), 1.5);
    std::printf("  %-24s %9.1f ms   (the engine's retrieve of the students alone)\n", "", median(retrieving));
    report("开始分班 (the click)", median(dividing), "std::stable_sort of the same keys", median(plainSort), 3.0);
    report("完成 (save of all)", median(saving), "prepared UPDATE loop, one transaction", median(plainSave), 2.0);
    std::printf("  %-24s peak memory of the save: %.0f MB over what the open wizard held\n", "", saveMemory);
    sqlca.disconnect();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int classes = argc > 2 ? std::max(1, atoi(argv[2])) : 40;
    const int runs = argc > 3 ? std::max(5, atoi(argv[3])) : 5;
    // Message boxes take their default answer instead of waiting.
    rt::test::setActive(true);
    rt::test::setStrict(false);

    bool ok = runEngine(rt::Transaction::Engine::SQLite, n, classes, runs);
    ok = runEngine(rt::Transaction::Engine::PostgreSQL, n, classes, runs) && ok;
    std::printf("%s\n", !ok ? "FAILED" : g_failures == 0 ? "all goals met" : "some goals not met");
    return ok ? 0 : 1;
}
