// Times the window's own code: the student list uo_varn_xsxx (its
// commands ue_delete, ue_insert, ue_save and the header click) on the
// student register with 100,000 students in the embedded database:
// opening it (initialisation and retrieval), sorting it by a click on the
// name header, and saving it (every student renumbered in the new order),
// each against a plain driver loop doing the same reads and writes;
// deleting a selection of every tenth student against a plain pass; and a
// save after inserting one student at the top (every number moves), on the
// embedded database and on PostgreSQL when VARN_TEST_PG* name a server.
//
//   bench_students_bench [students] [top]
//
// "top" runs the save after inserting one student at the top alone.
#include "bench/bench_support.h"
#include "controls/uo_dwsort.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/window.h"
#include "session/session.h"
#include "students/uo_varn_xsxx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char *const kColumns[] = {"ksh", "name", "sex", "zcj", "cj1", "cj2", "cj3", "cj4", "cj5", "tj1", "tj2", "tj3",
                                "tj4", "tj5", "byxx", "lxdz", "lxdh", "lxr", "bz", "xuehao", "bh", "zdbj", "fzbh", "class"};
constexpr int kCols = 24;
constexpr int kName = 1;
constexpr int kBh = 20;

QString columnList()
{
    QStringList c;
    for (const char *n : kColumns)
        c << QStringLiteral("fb_xsxx.") + QString::fromLatin1(n);
    return c.join(QStringLiteral(", "));
}

using bench::ms;

// The list's delete of a selection does what a plain pass does (the rows
// taken out, the rest kept in order) and besides keeps the taken rows for
// the save, the selection, the current row and the groups' marks: at most
// this many times the plain pass.
constexpr double kDeleteGoal = 10;
// The save after one student inserted at the top moves every stored number
// as two plain statements do: at most this many times them.
constexpr double kTopGoal = 1.5;
// What the open list holds per student (its every column, the window
// besides): at most this many bytes, about half of what a variant per value
// took.
constexpr double kRowGoal = 800;

void report(const char *what, double list, double plain)
{
    std::printf("%-26s list %9.1f ms   driver loop %9.1f ms   ratio %6.2f\n", what, list, plain, list / plain);
}

// A save after inserting one student at the top of the list (every
// stored student's number moves up by one): the list's ue_insert at row 1
// and ue_save, median of five, on the database `db` holding the students.
// False when a save failed or the stored order is not the shown one.
bool insertAtTopSaves(bench::Register &reg, const char *engine, double most)
{
    if (!reg.connectProgram(8)) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(reg.error()));
        return false;
    }
    auto *frame = bench::openFrame();
    auto *list = bench::openStudentList(frame);
    if (!list)
        return false;
    // Every repetition starts from a table without the dead rows of the one
    // before (PostgreSQL keeps them until its autovacuum, which a user's
    // next save meets long after, and which may or may not run between two
    // repetitions a second apart).
    auto vacuum = [&] {
        if (reg.engine() == rt::Transaction::Engine::PostgreSQL)
            QSqlQuery(reg.plain()).exec(QStringLiteral("VACUUM ANALYZE fb_xsxx"));
    };
    // Each save in turns with its baseline (save, baseline, save, ...): every
    // stored number moved up and back by two plain statements in one
    // transaction (the key is checked row by row, so one statement cannot
    // shift every number).
    std::vector<double> saves, cpuSaves, plain;
    double saveMemory = 0;
    bool ok = true;
    long rows = 0;
    for (int run = 0; run < 5 && ok; ++run) {
        vacuum();
        list->dw_1->resetUpdate();
        list->dw_1->retrieve();
        sqlca.rollback();
        rows = list->dw_1->rowCount();
        const QString second = list->dw_1->getItemString(1, "name");
        list->dw_1->scrollToRow(1);
        list->triggerEvent(QStringLiteral("ue_insert"));
        list->dw_1->setItem(1, "name", QStringLiteral("新生%1").arg(run));
        bench::releaseFreed();
        bench::resetPeak();
        const double held = bench::residentMb();
        QElapsedTimer t;
        t.start();
        const double cpu0 = bench::processorMs();
        const int saved = list->ue_save();
        saves.push_back(ms(t));
        cpuSaves.push_back(bench::processorMs() - cpu0);
        saveMemory = std::max(saveMemory, bench::peakMb() - held);
        // The new student is number 1, the one that was first is number 2.
        QString top;
        {
            QSqlQuery q(sqlca.database());
            q.exec(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh <= 2 ORDER BY bh"));
            while (q.next())
                top += q.value(0).toString() + u' ';
            q.finish();
        }
        sqlca.rollback();
        ok = saved == 1 && top == QStringLiteral("新生%1 %2 ").arg(run).arg(second);
        if (!ok) {
            std::printf("%s: insert at the top: saved %d, stored first %s\n", engine, saved, qPrintable(top));
            break;
        }

        vacuum();
        QSqlDatabase pdb = sqlca.database();
        t.restart();
        pdb.transaction();
        QSqlQuery q(pdb);
        const qlonglong offset = rows + 2;
        q.exec(QStringLiteral("UPDATE fb_xsxx SET bh = bh + %1 WHERE bh BETWEEN 1 AND %2").arg(offset).arg(rows + 1));
        q.exec(QStringLiteral("UPDATE fb_xsxx SET bh = bh - %1 WHERE bh > %1").arg(offset));
        pdb.commit();
        plain.push_back(ms(t));
    }
    const double median = bench::median(saves), plainMedian = bench::median(plain);
    std::printf("%s: two plain statements moving every number up and back: median of %zu %.1f ms\n", engine, plain.size(), plainMedian);
    std::printf("%s: save after inserting one student at the top of %ld: median of %zu %.1f ms (%.1f .. %.1f), ratio %.2f; "
                "processor time in this process %.1f ms\n",
                engine, rows, saves.size(), median, saves.empty() ? 0.0 : *std::min_element(saves.begin(), saves.end()),
                saves.empty() ? 0.0 : *std::max_element(saves.begin(), saves.end()), plainMedian > 0 ? median / plainMedian : 0.0,
                bench::median(cpuSaves));
    const bool embedded = reg.engine() == rt::Transaction::Engine::SQLite;
    bench::verdictRatio(QStringLiteral("student list: save after inserting one at the top (vs two plain statements renumbering)"),
                        embedded ? "SQLite" : "PostgreSQL", ok ? bench::pairs(saves, plain) : bench::Turns{1e9, 1, {}, {}}, most);
    std::printf("%s: peak memory of that save: %.0f MB over what the open list held\n", engine, saveMemory);
    list->dw_1->resetUpdate();
    rt::closeUserObject(frame, list);
    rt::closeWindow(frame);
    sqlca.disconnect();
    return ok;
}

// One student inserted at the top, saved (every number moves), on the
// embedded database and on PostgreSQL when a server is named.
bool insertAtTop(bench::Register &reg, int n)
{
    bool topOk = insertAtTopSaves(reg, "embedded database", kTopGoal);
    bench::Register pg(rt::Transaction::Engine::PostgreSQL);
    if (bench::available(pg)) {
        if (!pg.fill(n, 8)) {
            std::printf("PostgreSQL: no students: %s\n", qPrintable(pg.error()));
            topOk = false;
        } else {
            topOk = insertAtTopSaves(pg, "PostgreSQL", kTopGoal) && topOk;
        }
    } else if (!pg.ok() && pg.skipReason().isEmpty()) {
        topOk = false;
    }
    return topOk;
}

} // namespace

int main(int argc, char **argv)
{
    const auto program = bench::openProgram(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const bool topOnly = argc > 2 && qstrcmp(argv[2], "top") == 0;

    bench::Register reg(rt::Transaction::Engine::SQLite);
    if (!reg.ok() || !reg.fill(n, 8)) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(reg.error()));
        return 2;
    }
    QSqlDatabase &sdb = reg.plain();
    std::printf("%d students, embedded database\n", n);
    // the save after inserting at the top (on each engine measured); the
    // 10% delete and the open list's memory per row besides unless alone
    bench::promise(bench::enginesMeasured() + (topOnly ? 0 : 2));
    if (topOnly)
        return insertAtTop(reg, n) ? 0 : 1;

    // ---- the driver loop: read, sort by name, renumber and write ---------------
    const QString select = QStringLiteral("SELECT ") + columnList() + QStringLiteral(" FROM fb_xsxx");
    QElapsedTimer t;
    t.start();
    std::vector<std::vector<QVariant>> rows;
    {
        QSqlQuery q(sdb);
        q.setForwardOnly(true);
        q.exec(select);
        while (q.next()) {
            std::vector<QVariant> r(kCols);
            for (int c = 0; c < kCols; ++c)
                r[size_t(c)] = q.value(c);
            rows.push_back(std::move(r));
        }
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a[kBh].toLongLong() < b[kBh].toLongLong(); });
    }
    const double plainOpen = ms(t);
    t.restart();
    {
        // Names in the code page's order, as the list sorts them.
        std::vector<std::pair<QByteArray, size_t>> keys(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            keys[i] = {rt::toAnsi(rows[i][kName].toString()), i};
        std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<std::vector<QVariant>> sorted;
        sorted.reserve(rows.size());
        for (const auto &k : keys)
            sorted.push_back(std::move(rows[k.second]));
        rows.swap(sorted);
    }
    const double plainSort = ms(t);
    t.restart();
    {
        // Keys move through free temporary values, then to their places.
        sdb.transaction();
        QSqlQuery away(sdb), back(sdb);
        away.prepare(QStringLiteral("UPDATE fb_xsxx SET bh = ? WHERE bh = ?"));
        back.prepare(QStringLiteral("UPDATE fb_xsxx SET bh = ? WHERE bh = ?"));
        for (size_t i = 0; i < rows.size(); ++i) {
            away.bindValue(0, -qlonglong(i + 1));
            away.bindValue(1, rows[i][kBh]);
            away.exec();
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            back.bindValue(0, qlonglong(i + 1));
            back.bindValue(1, -qlonglong(i + 1));
            back.exec();
        }
        sdb.commit();
    }
    const double plainSave = ms(t);

    // The same students again, in their first order, for the list.
    if (!reg.fill(n, 8) || !reg.connectProgram(8)) {
        std::fprintf(stderr, "cannot fill or connect: %s\n", qPrintable(reg.error()));
        return 2;
    }

    // ---- the student list ---------------------------------------------------------------
    auto *frame = bench::openFrame();
    bench::releaseFreed();
    const double empty = bench::residentMb();
    t.restart();
    auto *list = bench::openStudentList(frame);
    if (!list)
        return 2;
    const double listOpen = ms(t);
    // what the open list holds (the retrieve's own passing memory given back)
    bench::releaseFreed();
    const double openMemory = bench::residentMb() - empty;

    t.restart();
    rt::DWObject header{QStringLiteral("name_t"), QStringLiteral("text"), QStringLiteral("header")};
    list->dw_1->triggerEvent(QStringLiteral("clicked"), rt::Args{0, 0, QVariant::fromValue<qlonglong>(0), QVariant::fromValue(header)});
    QCoreApplication::processEvents();
    const double listSort = ms(t);

    const bool sorted = list->dw_1->getItem(1, "bh").toLongLong() != 1 || list->dw_1->getItem(2, "bh").toLongLong() != 2;
    const QString firstShown = list->dw_1->getItemString(1, "name") + list->dw_1->getItemString(2, "name");
    bench::releaseFreed();
    bench::resetPeak();
    double held = bench::residentMb();
    t.restart();
    const int saved = list->ue_save();
    const double listSave = ms(t);
    const double saveMemory = bench::peakMb() - held;

    // The stored numbers follow the order shown after the sort.
    QString firstStored;
    {
        QSqlQuery q(sdb);
        q.exec(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh <= 2 ORDER BY bh"));
        while (q.next())
            firstStored += q.value(0).toString();
    }
    const bool ok = sorted && saved == 1 && firstStored == firstShown;
    if (!ok)
        std::printf("sorted %d saved %d shown %s stored %s: %s\n", int(sorted), saved, qPrintable(firstShown), qPrintable(firstStored), qPrintable(sqlca.SQLErrText));
    std::printf("%ld rows shown, save %s\n", list->of_getrowcount(), ok ? "stored in the shown order" : "FAILED");
    report("open (retrieve)", listOpen, plainOpen);
    report("sort by a header click", listSort, plainSort);
    report("save (renumber all)", listSave, plainSave);
    report("all three", listOpen + listSort + listSave, plainOpen + plainSort + plainSave);
    std::printf("%-26s memory: the open list %.0f MB; peak of the save %.0f MB over what the list held\n", "",
                openMemory, saveMemory);
    const double perRow = openMemory * 1024 * 1024 / double(std::max(1L, list->of_getrowcount()));
    bench::verdict(QStringLiteral("student list: resident memory per row of the open list (%1 students, every column)")
                       .arg(list->of_getrowcount()),
                   "SQLite", QStringLiteral("%1 bytes (%2 MB)").arg(perRow, 0, 'f', 0).arg(openMemory, 0, 'f', 1),
                   QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("goal <= %1 bytes a row").arg(kRowGoal),
                   perRow <= kRowGoal);

    // ---- deleting a selection: every tenth student selected ----------------------------
    // Medians of five pairs in turns: the list's delete command (on the clock,
    // its processor time beside it) against a plain pass taking the same rows
    // out of a copy of the rows.
    std::vector<double> listDelete, cpuDelete, plainDelete;
    double deleteMemory = 0;
    bool deletedOk = true;
    for (int run = 0; run < 5; ++run) {
        list->dw_1->resetUpdate();
        list->dw_1->retrieve();
        const long rowsBefore = list->dw_1->rowCount();
        list->dw_1->selectRow(0, false);
        for (long r = 10; r <= rowsBefore; r += 10)
            list->dw_1->selectRow(r, true);
        bench::releaseFreed();
        bench::resetPeak();
        held = bench::residentMb();
        t.restart();
        const double cpu0 = bench::processorMs();
        list->ue_delete();
        QCoreApplication::processEvents();
        listDelete.push_back(ms(t));
        cpuDelete.push_back(bench::processorMs() - cpu0);
        deleteMemory = std::max(deleteMemory, bench::peakMb() - held);
        deletedOk = deletedOk && list->dw_1->deletedCount() == rowsBefore / 10 && list->dw_1->rowCount() == rowsBefore - rowsBefore / 10;

        std::vector<std::vector<QVariant>> copy = rows;
        std::vector<bool> selected(copy.size());
        for (size_t i = 9; i < selected.size(); i += 10)
            selected[i] = true;
        t.restart();
        std::vector<std::vector<QVariant>> kept, gone;
        kept.reserve(copy.size());
        for (size_t i = 0; i < copy.size(); ++i)
            (selected[i] ? gone : kept).push_back(std::move(copy[i]));
        plainDelete.push_back(ms(t));
    }
    std::printf("delete of every tenth selected: %s\n", deletedOk ? "the selected rows went to the delete buffer" : "FAILED");
    report("delete a 10% selection", bench::median(listDelete), bench::median(plainDelete));
    std::printf("%-26s peak memory %.1f MB over what the list held\n", "", deleteMemory);
    std::printf("%-26s processor time of the list's delete %.1f ms\n", "", bench::median(cpuDelete));
    bench::verdictRatio(QStringLiteral("student list: delete a 10% selection (vs a plain pass moving the rows)"), "SQLite",
                        deletedOk ? bench::pairs(listDelete, plainDelete) : bench::Turns{1e9, 1, {}, {}}, kDeleteGoal);
    list->dw_1->resetUpdate();
    rt::closeUserObject(frame, list);
    rt::closeWindow(frame);
    sqlca.disconnect();

    const bool topOk = insertAtTop(reg, n);
    return ok && deletedOk && topOk ? 0 : 1;
}
