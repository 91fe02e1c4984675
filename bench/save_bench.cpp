// Times the program's own save: rt::saveChanges (the save every list runs:
// Update, COMMIT) of 100,000 new students in a DataStore of the division
// list's definition dw_varn_brow, on the embedded database and on
// PostgreSQL (when the test server is configured, VARN_TEST_PG*), in turns
// with a prepared INSERT loop of the same rows in one transaction on a
// driver connection of its own (medians of the pairs); with the peak memory
// of the save beside the memory the list of rows takes itself.
//
//   bench_save_bench [rows] [runs]
#include "bench/bench_support.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/savechanges.h"
#include "session/session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::median;
using bench::ms;

// The columns given for a new student (every updatable column of the list).
const char *const kColumns[] = {"bh",   "ksh", "fzbh", "class", "xuehao", "name", "sex",  "zcj",  "cj1", "cj2", "cj3", "cj4",
                                "cj5",  "tj1", "tj2",  "tj3",   "tj4",    "tj5",  "byxx", "lxdz", "lxdh", "lxr", "bz"};
// Both the INSERT text and the cell loops run to this count, 23 here, so each row from students()
// must hold 23 values in the order of kColumns.
constexpr int kCols = int(sizeof kColumns / sizeof kColumns[0]);

// Builds `n` rows as flat value lists: 7 leading fields, the total, 5 marks, 5 small numbers and 5
// texts, 23 in all. A column added to or moved in kColumns needs the same change here, as values
// are matched by position alone.
std::vector<QVariantList> students(int n)
{
    const QStringList &family = bench::familyNames();
    const QStringList &given = bench::givenNames();
    // The fixed seed gives the same rows on every start, so that timings of separate runs compare.
    // The upper end of bounded() is exclusive: bounded(1, 41) yields 1 to 40.
    QRandomGenerator rnd(20241213);
    std::vector<QVariantList> out;
    out.reserve(size_t(n));
    for (int i = 1; i <= n; ++i) {
        QVariantList v{i, 20240000 + i, rnd.bounded(1, 41), rnd.bounded(1, 41), i,
                       family[rnd.bounded(family.size())] + given[rnd.bounded(given.size())], rnd.bounded(0, 2)};
        double total = 0;
        QVariantList cj;
        for (int k = 0; k < 5; ++k) {
            // Whole hundredths from 0 to 10000 give marks of 0.00 to 100.00.
            const double x = double(rnd.bounded(0, 10001)) / 100.0;
            total += x;
            cj << x;
        }
        // The total goes in before the marks, as zcj stands before cj1. Rounding to hundredths
        // removes the drift of binary sums: 0.1 + 0.2 gives 0.30000000000000004, times 100 rounds
        // to 30, stored as 0.3. Streaming `cj` appends its five values one by one, not as one
        // nested list.
        v << double(qRound64(total * 100)) / 100 << cj;
        for (int k = 0; k < 5; ++k)
            v << rnd.bounded(0, 6);
        v << QStringLiteral("第%1中学").arg(rnd.bounded(1, 30)) << QStringLiteral("城南区建设路%1号").arg(rnd.bounded(1, 999))
          << QStringLiteral("13%1").arg(rnd.bounded(100000000, 999999999)) << family[rnd.bounded(family.size())] + QStringLiteral("先生")
          << QStringLiteral("备注%1").arg(i);
        out.push_back(std::move(v));
    }
    return out;
}

// Measures one engine and returns whether its runs held up; a missed speed or memory goal does not
// make it false. An engine that is not available still counts as passed if it gives a reason for
// being skipped.
bool runEngine(rt::Transaction::Engine engine, const std::vector<QVariantList> &rows, int runs)
{
    bench::Register reg(engine);
    if (!bench::available(reg))
        return reg.ok() || !reg.skipReason().isEmpty();
    QSqlDatabase &sdb = reg.plain();
    // Both kinds of run insert the same bh values 1 to n, so each clears the table first, before
    // its timer starts.
    auto empty = [&] {
        QSqlQuery q(sdb);
        return q.exec(QStringLiteral("DELETE FROM fb_xsxx"));
    };
    // Counts over the driver's own connection, so it sees only what the program's connection has
    // committed. The -1 for a failed query matches no row count.
    auto count = [&] {
        QSqlQuery q(sdb);
        q.exec(QStringLiteral("SELECT count(*) FROM fb_xsxx"));
        return q.next() ? q.value(0).toLongLong() : -1;
    };
    std::printf("%s: %zu new students of %d columns, medians of %d runs\n", reg.name(), rows.size(), kCols, runs);

    // ---- the prepared loop ------------------------------------------------------------
    QStringList names, marks;
    // Names and marks grow together, so placeholder c belongs to kColumns[c] and takes row[c].
    for (const char *c : kColumns) {
        names << QString::fromLatin1(c);
        marks << QStringLiteral("?");
    }
    const QString insert = QStringLiteral("INSERT INTO fb_xsxx (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                           marks.join(QStringLiteral(", ")) + u')';
    auto plainRun = [&] {
        empty();
        QElapsedTimer t;
        t.start();
        // One transaction for the whole loop, begun and committed within the timing, as the save's
        // COMMIT is within its own.
        sdb.transaction();
        QSqlQuery q(sdb);
        q.prepare(insert);
        for (const QVariantList &row : rows) {
            for (int c = 0; c < kCols; ++c)
                q.bindValue(c, row[c]);
            if (!q.exec()) {
                std::printf("  FAILED plain insert: %s\n", qPrintable(q.lastError().text()));
                sdb.rollback();
                return -1.0;
            }
        }
        sdb.commit();
        return ms(t);
    };

    // ---- the program's save, in turns with the loop -------------------------------------
    if (!reg.connectProgram(40)) {
        std::printf("  FAILED to connect: %s\n", qPrintable(reg.error()));
        return false;
    }
    // The highest values over all program runs, both measured from the resident memory at the
    // start of a run.
    double listMemory = 0, saveMemory = 0;
    bool ok = true;
    auto programRun = [&] {
        empty();
        bench::releaseFreed();
        const double start = bench::residentMb();
        double took = -1;
        {
            rt::DataStore ds;
            ds.setDataObject(QStringLiteral("dw_varn_brow"));
            ds.setTransObject(&sqlca);
            std::vector<int> cols;
            // Column numbers are looked up once by name, so the fill below does no search per
            // cell.
            for (const char *c : kColumns)
                cols.push_back(ds.columnIndex(QString::fromLatin1(c)));
            for (const QVariantList &row : rows) {
                const long r = ds.insertRow(0);
                for (int c = 0; c < kCols; ++c)
                    ds.setItem(r, cols[size_t(c)], row[c]);
            }
            // Read before the peak is reset: the list is full but nothing is saved yet. The save's
            // peak is also taken from `start`, so it includes the list: a list of 200 MB and a
            // peak of 260 MB give a ratio of 1.30.
            const double filled = bench::residentMb();
            bench::resetPeak();
            QElapsedTimer t;
            t.start();
            QString error;
            const int saved = rt::saveChanges(ds, sqlca, &error);
            took = ms(t);
            listMemory = std::max(listMemory, filled - start);
            saveMemory = std::max(saveMemory, bench::peakMb() - start);
            if (saved != 1) {
                std::printf("  FAILED save: %s\n", qPrintable(error));
                ok = false;
            }
        }
        // Checked after the timing and after the DataStore is gone; one bad run keeps `ok` false
        // for the rest.
        ok = ok && count() == qlonglong(rows.size());
        return took;
    };
    bench::printLoad("before");
    const bench::Turns t = bench::alternate(runs, programRun, plainRun);
    bench::printLoad("after");
    bench::verdictRatio(QStringLiteral("save of 100,000 new rows (rt::saveChanges vs prepared INSERT loop)"), reg.name(), t, 1.5);
    bench::verdict(QStringLiteral("save of new rows: peak memory"), reg.name(), QStringLiteral("%1 MB").arg(saveMemory, 0, 'f', 0),
                   QStringLiteral("%1 MB (the list)").arg(listMemory, 0, 'f', 0), QString::number(saveMemory / listMemory, 'f', 2),
                   QStringLiteral("goal <= 1.5x"), saveMemory <= 1.5 * listMemory);
    if (!ok)
        std::printf("  FAILED: the rows stored are not the rows saved\n");
    // The next engine connects through the same sqlca, so it is released here.
    sqlca.disconnect();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    const auto program = bench::openProgram(argc, argv);
    // Text that is no number reads as 0 and becomes 1 row; fewer than 5 runs are raised to 5.
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(5, atoi(argv[2])) : 5;
    // per engine: the save and its peak memory
    bench::promise(bench::enginesMeasured() * 2);
    const std::vector<QVariantList> rows = students(n);
    bool ok = runEngine(rt::Transaction::Engine::SQLite, rows, runs);
    // The call stands left of && so that PostgreSQL is measured even when SQLite failed.
    ok = runEngine(rt::Transaction::Engine::PostgreSQL, rows, runs) && ok;
    std::printf("%s\n", !ok ? "FAILED" : bench::verdictsNotMet() == 0 ? "all goals met" : "some goals not met");
    // Goals not met are only printed; the exit code is 1 just for a failed run.
    return ok ? 0 : 1;
}
