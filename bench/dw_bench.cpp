// Times the DataWindow engine's own code (rt::DataStore: retrieve, filter,
// find, sort, update, as every list of the program runs them) against the
// plain driver and plain C++ on 100,000 rows of the 34 student columns in
// the embedded database, each pair in turns (A B A B ..., medians of five
// pairs or more).
// Prints a verdict per goal, and the resident memory the retrieved rows take.
//
//   bench_dw_bench [rows]
#include "bench/bench_support.h"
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

// The order here is the column order everywhere: student() appends its values in it, the INSERT
// and the SELECT list it, and the fixed positions in main (bh 0, name 6, sex 7, chr1 24) index
// into it. Moving a name means changing all of them together.
const char *const kColumns[] = {"bh",  "ksh", "fzbh", "class", "zdbj", "xuehao", "name", "sex",  "zcj",
                                "cj1", "cj2", "cj3",  "cj4",   "cj5",  "tj1",    "tj2",  "tj3",  "tj4",
                                "tj5", "byxx", "lxdz", "lxdh", "lxr",  "bz",     "chr1", "chr2", "chr3",
                                "chr4", "chr5", "num1", "num2", "num3", "num4",   "num5"};
// Must equal the number of names in kColumns, since it sets the number of placeholders, of bound
// values and of values read per row.
constexpr int kCols = 34;
// What the engine holds per retrieved row of 34 columns: at most this many
// bytes (well under half of what a QVariant per value takes, 1,750 bytes).
constexpr double kRowGoal = 800;

// Qualified gives "fb_xsxx.bh, fb_xsxx.ksh, ..." for the SELECT; unqualified gives the bare names
// the column list of an INSERT takes.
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
    // Static, so the names are split once and not again for each of the 100,000 rows.
    static const QStringList family = QString::fromUtf8("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗").split(u' ');
    static const QStringList given =
        QString::fromUtf8("伟 芳 娜 秀英 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀兰 霞 平 刚 桂英").split(u' ');
    static const QStringList schools = QString::fromUtf8("第一中学 第二中学 实验学校 城关小学 育才学校 光明小学").split(u' ');
    // The upper bound is exclusive, so 0 to 10000 hundredths make scores from 0.00 to 100.00 with
    // at most two decimals.
    auto score = [&] { return double(rnd.bounded(0, 10001)) / 100.0; };
    QVariantList v;
    // For bh 7 this starts 7, 20240007, a group of 1 to 40, a class of 1 to 20, then a null zdbj.
    // zdbj and, further down, bz are null in every row, which the IsNull cases in main count on.
    v << bh << 20240000 + bh << rnd.bounded(1, 41) << rnd.bounded(1, 21) << QVariant(QMetaType::fromType<int>())
      << bh << family[rnd.bounded(family.size())] + given[rnd.bounded(given.size())] << rnd.bounded(0, 2);
    // The total stands before the five scores in column order, so the scores are collected aside
    // until their sum, at most 500, is known.
    double total = 0;
    QVariantList scores;
    for (int i = 0; i < 5; ++i) {
        const double s = score();
        total += s;
        scores << s;
    }
    // Streaming a QVariantList into another appends its elements, so this adds six values
    // (positions 8 to 13) and not a nested list.
    v << total << scores;
    for (int i = 0; i < 5; ++i)
        v << rnd.bounded(1, 6);
    // The telephone number is "13" and nine digits, the first of them 1 to 9, so about one row in
    // nine begins with 138, the prefix the Left() filter looks for.
    v << schools[rnd.bounded(schools.size())] << QString::fromUtf8("城南区建设路%1号").arg(rnd.bounded(1, 999))
      << QStringLiteral("13%1").arg(rnd.bounded(100000000, 999999999)) << family[rnd.bounded(family.size())] + QString::fromUtf8("先生")
      << QVariant(QMetaType::fromType<QString>());
    // Strings, not numbers: the filter compares chr1 with '0'. Together with sex = 1 it keeps
    // about a quarter of the rows.
    for (int i = 0; i < 5; ++i)
        v << QString::number(rnd.bounded(0, 2));
    for (int i = 0; i < 5; ++i)
        v << rnd.bounded(0, 100);
    return v;
}

// The second field of statm is the resident set in pages, so it is scaled by the page size to
// megabytes of 1024 * 1024 bytes. 0 when the file can't be opened or has no second field.
double residentMB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The engine's work and the plain work in turns (A B A B ...), each after
// its untimed preparation; their medians. Five pairs at least, and as many
// more as make a quarter of a second of each: a filter of 3 ms timed five
// times on a busy machine is judged on whichever runs another process
// happened to interrupt.
bench::Turns turns(const std::function<void()> &prepareA, const std::function<void()> &a, const std::function<void()> &prepareB,
                   const std::function<void()> &b)
{
    // The returned closures hold references to the caller's functions, which is enough because
    // bench::alternate has finished with them before turns() returns. An empty prepare, passed as
    // nullptr, is skipped, and the clock starts only after the preparation.
    auto timed = [](const std::function<void()> &prepare, const std::function<void()> &work) {
        return [&prepare, &work] {
            if (prepare)
                prepare();
            QElapsedTimer t;
            t.start();
            work();
            return double(t.nsecsElapsed()) / 1e6;
        };
    };
    return bench::alternate(5, timed(prepareA, a), timed(prepareB, b), 250);
}

// Prints each pair as engine/plain before the verdict, so that an outlier behind a wide spread can
// be seen.
void report(const std::string &what, const bench::Turns &t, double target)
{
    std::printf("  pairs (ms):");
    for (size_t i = 0; i < t.paths.size(); ++i)
        std::printf(" %.2f/%.2f", t.paths[i], t.baselines[i]);
    std::printf("\n");
    bench::verdictRatio(QString::fromStdString(what), "SQLite", t, target);
}

} // namespace

// One table and one DataStore serve all the sections in turn, so each section has to leave the
// store unfiltered for the next. The update section comes last because it empties the table the
// others were retrieved from. Exits with 0 when the goals are met, 1 when one is missed and 2 when
// the set-up fails.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // memory per row, retrieve, filter, find, the evaluator's three filters
    // and three finds each with and without the shortcut, sort, update
    bench::promise(18);
    // At least one row: lastSelected.back() and the searches for the last bh need one. An argument
    // that is no number becomes 0 in atoi and so 1 here.
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    rt::test::ScratchDatabase db;
    if (!db.ok()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(db.error()));
        return 2;
    }
    rt::Transaction &tr = db.transaction();
    QSqlDatabase sdb = tr.database();
    // A fixed seed, so runs with the same row count work on the same data.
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
    // Loads the table at first and is later the baseline of the update. One transaction and one
    // prepared statement serve all rows; committing each INSERT by itself would mostly time the
    // commits.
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
    // Rolls back first, so that nothing left pending on the connection is mixed up with the
    // DELETE.
    auto emptyTable = [&] {
        tr.rollback();
        QSqlQuery q(sdb);
        q.exec(QStringLiteral("DELETE FROM fb_xsxx"));
    };
    emptyTable();
    plainInsert();

    const QString select = QStringLiteral("SELECT ") + columnList(true) + QStringLiteral(" FROM fb_xsxx");
    QString errors;
    // The generated source is used twice, for the store that retrieves and for the one that
    // inserts. Its columns follow the SELECT, so column c + 1 of a store is kColumns[c].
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
    // Taken around the first retrieve only, and before the plain copy of the rows is built, so the
    // growth is the store's. A later retrieve could reuse memory the process already holds and
    // show too little.
    const double before = residentMB();
    ds.retrieve();
    tr.commit();
    const double after = residentMB();
    // A growth of 40 MB over 100,000 rows is 40 * 1048576 / 100000, about 419 bytes a row. The max
    // keeps an empty result from dividing by zero.
    const double perRow = (after - before) * 1024 * 1024 / double(std::max(1L, ds.rowCount()));
    bench::verdict(QStringLiteral("dw engine: resident memory per row of %1 x 34 retrieved rows").arg(ds.rowCount()), "SQLite",
                   QStringLiteral("%1 bytes (%2 MB)").arg(perRow, 0, 'f', 0).arg(after - before, 0, 'f', 1), QStringLiteral("-"),
                   QStringLiteral("-"), QStringLiteral("goal <= %1 bytes a row").arg(kRowGoal), perRow <= kRowGoal);

    const bench::Turns retrieveTurns = turns(nullptr, [&] {
        ds.retrieve();
        tr.commit();
    }, nullptr, [&] {
        // The rows are local to the timed work, so freeing them counts in the baseline's time as
        // well as building them.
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
    report("dw engine: retrieve 100,000 x 34 (vs driver loop)", retrieveTurns, 1.5);

    // the same values as plain C++ holds them
    std::vector<std::vector<QVariant>> plain;
    {
        // Read in the order of the same SELECT, so plain[i] stands for the store's row i + 1. The
        // baselines of the filters, finds and the sort read this copy and leave it unchanged.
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
    // Positions in kColumns, counted from 0.
    const int cBh = 0, cName = 6, cSex = 7, cZcj = 8, cChr1 = 24;

    // ---- filter --------------------------------------------------------------
    long kept = 0;
    // The preparation applies an empty filter to bring all rows back, then sets the real one
    // without applying it. Only the filter() call is timed, and each time it starts from the full
    // set.
    const bench::Turns filterTurns = turns([&] { ds.setFilter(""); ds.filter(); ds.setFilter("sex = 1 AND chr1 = '0'"); },
                                           [&] { ds.filter(); kept = ds.rowCount(); }, nullptr, [&] {
        std::vector<size_t> rows;
        for (size_t i = 0; i < plain.size(); ++i)
            if (plain[i][cSex].toLongLong() == 1 && plain[i][cChr1].toString() == QLatin1String("0"))
                rows.push_back(i);
        kept -= long(rows.size());
    });
    report("dw engine: filter sex = 1 AND chr1 = '0' (vs plain pass)", filterTurns, 2.0);
    // Brings the filtered rows back, so that the finds below search all of them.
    ds.setFilter("");
    ds.filter();

    // ---- find ------------------------------------------------------------------
    const QString last = QString::number(n);
    long found = 0;
    const bench::Turns findTurns = turns(nullptr, [&] { found = ds.find(QStringLiteral("bh = ") + last, 1, ds.rowCount()); }, nullptr, [&] {
        const qlonglong want = n;
        for (size_t i = 0; i < plain.size(); ++i)
            if (plain[i][cBh].toLongLong() == want) {
                found += 0;
                break;
            }
    });
    report("dw engine: find bh = <last> (vs plain pass)", findTurns, 2.0);

    // ---- filters and finds through the evaluator ------------------------------
    // What the program filters and finds with besides plain comparisons: the
    // list's "empty" choice, its selection, and a function as a user types it.
    const int cZdbj = 4, cLxdh = 21, cBz = 23;
    // Marks indexes 0, 10, 20, ..., the same rows as 1, 11, 21, ... that selectTenth selects in
    // the store, whose rows count from 1.
    std::vector<char> selected(plain.size(), 0);
    for (size_t i = 0; i < plain.size(); i += 10)
        selected[i] = 1;
    // the finds below run with only the last row selected
    std::vector<char> lastSelected(plain.size(), 0);
    lastSelected.back() = 1;
    // The filter has to go first: while one is applied, rowCount() and the row numbers cover only
    // the kept rows, and other rows would be selected. Row 0 stands for all rows, so the old
    // selection is cleared before the new one is made.
    auto selectTenth = [&] {
        ds.setFilter("");
        ds.filter();
        ds.selectRow(0, false);
        for (long r = 1; r <= ds.rowCount(); r += 10)
            ds.selectRow(r, true);
    };
    // An expression for the engine and the same condition in C++ on index i of the plain rows; the
    // two must agree, or the times compare different work.
    struct FilterCase {
        const char *what;
        QString text;
        std::function<bool(size_t)> plainTest;
    };
    // The three keep very different shares: all rows (bz is null throughout), a tenth, and about a
    // ninth.
    const std::vector<FilterCase> filters{
        {"filter IsNull(bz) or bz = ''", QStringLiteral("IsNull(bz) or bz = ''"),
         [&](size_t i) { return plain[i][cBz].isNull() || plain[i][cBz].toString().isEmpty(); }},
        {"filter IsSelected()", QStringLiteral("IsSelected()"), [&](size_t i) { return selected[i] != 0; }},
        {"filter Left(lxdh, 3) = '138'", QStringLiteral("Left(lxdh, 3) = '138'"),
         [&](size_t i) { return plain[i][cLxdh].toString().left(3) == QLatin1String("138"); }},
    };
    // Each is true for the last row alone, so neither side can stop early. IsNull(zdbj) holds for
    // every row and only adds work; bh decides.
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
        // A switch for the whole process, not for one store, so it is turned on again after the
        // loop.
        rt::dw::FastPredicate::setEnabled(shortcut);
        auto label = [&](const char *what) {
            return shortcut ? std::string(what) : std::string(what) + " [evaluator]";
        };
        for (const FilterCase &f : filters) {
            // Compared after the timing. A difference is printed as a note and changes neither the
            // verdict nor the exit code.
            long engineKept = 0, plainKept = 0;
            const bench::Turns t = turns([&] { selectTenth(); ds.setFilter(f.text); }, [&] { ds.filter(); engineKept = ds.rowCount(); }, nullptr, [&] {
                std::vector<size_t> rows;
                for (size_t i = 0; i < plain.size(); ++i)
                    if (f.plainTest(i))
                        rows.push_back(i);
                plainKept = long(rows.size());
            });
            report("dw engine: " + label(f.what) + " (vs plain pass)", t, 2.0);
            if (engineKept != plainKept)
                std::printf("  (kept %ld rows, the plain pass %ld)\n", engineKept, plainKept);
        }
        // Unfiltered first, so that rowCount() below is the true last row, the one lastSelected
        // marks.
        ds.setFilter("");
        ds.filter();
        ds.selectRow(0, false);
        // finds that reach the last row
        ds.selectRow(ds.rowCount(), true);
        for (const FilterCase &f : finds) {
            long engineAt = 0, plainAt = 0;
            // Needs no preparation, as a find leaves the rows and the selection as they were.
            const bench::Turns t = turns(nullptr, [&] { engineAt = ds.find(f.text, 1, ds.rowCount()); }, nullptr, [&] {
                for (size_t i = 0; i < plain.size(); ++i)
                    if (f.plainTest(i)) {
                        // From an index to a row number: index 99,999 is row 100,000. 0 remains
                        // when nothing matches.
                        plainAt = long(i) + 1;
                        break;
                    }
            });
            report("dw engine: " + label(f.what) + " (vs plain pass)", t, 2.0);
            if (engineAt != plainAt)
                std::printf("  (found row %ld, the plain pass %ld)\n", engineAt, plainAt);
        }
        ds.selectRow(0, false);
    }
    rt::dw::FastPredicate::setEnabled(true);

    // ---- three-key sort ------------------------------------------------------
    const bench::Turns sortTurns = turns([&] { ds.setSort("bh A"); ds.sort(); ds.setSort("sex A, zcj D, name A"); },
                                         [&] { ds.sort(); }, nullptr, [&] {
        // The keys are taken out of their variants within the timed work, so that cost belongs to
        // the baseline. It needs no preparation because plain keeps its order, while the store is
        // sorted back by bh before each turn, or it would be sorting rows already in order.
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
        // The comparison of zcj is turned round for descending order: with equal sex, 410.5 comes
        // before 398.2. Rows equal in all three keys keep their order.
        std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
            if (a.sex != b.sex)
                return a.sex < b.sex;
            if (a.zcj != b.zcj)
                return a.zcj > b.zcj;
            return a.name < b.name;
        });
    });
    report("dw engine: sort sex A, zcj D, name A (vs std::stable_sort)", sortTurns, 2.0);

    // ---- update of new rows ----------------------------------------------------
    rt::DataStore fresh;
    // A store of its own that never retrieves: its rows are all inserted by hand, so update() has
    // only new rows to write.
    fresh.create(source);
    fresh.setTransObject(&tr);
    // The untimed preparation of each update: empties and commits the table, drops the rows of the
    // turn before, then appends every student again. Without the reset the second update would not
    // start from new rows.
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
    // Both sides begin with an empty table, write the same data and include their commit in the
    // time.
    const bench::Turns updateTurns = turns(fill, [&] {
        fresh.update();
        tr.commit();
    }, emptyTable, plainInsert);
    report("dw engine: update of 100,000 new rows (vs prepared INSERT loop)", updateTurns, 1.5);

    std::printf("%s\n", bench::verdictsNotMet() == 0 ? "all within target" : "some over target");
    return bench::verdictsNotMet() == 0 ? 0 : 1;
}
