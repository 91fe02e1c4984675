// Times the window's own code: the division wizard w_varn_guide, opened by
// name as the navigation opens it, on 100,000 students that the student
// list uo_varn_xsxx has just imported from a file and saved into a new
// database (a school's intake: on PostgreSQL nobody has analysed the table),
// on the embedded database and on PostgreSQL (when the test server is
// configured, VARN_TEST_PG*): opening the wizard (the lots and the students
// retrieved), "开始分班" (wf_varn: the students read, sorted by the default
// key, dealt, placed and written back) and "完成" (the lots and every
// student's group and class saved in one transaction; on PostgreSQL with
// the server cancelling any statement over a second). Each in turns with
// its baseline (wizard, baselines, wizard, ...; medians of the runs): the
// same rows read by a driver loop, std::stable_sort of the same keys, and a
// prepared UPDATE loop storing every student's group and class in one
// transaction. The peak memory of the save is printed beside it.
//
// The first open, "开始分班" and "完成" in a process are the ones a user gets
// (a user divides once): they have lines of their own, each run in a fresh
// process (this program started again as a child, which connects, opens the
// wizard, walks to the students, divides once and saves), in turns with the
// same baselines; the first 开始分班's baseline in a fresh process as well
// (the program started again, which reads the keys and sorts them once).
//
//   bench_varn_guide_bench [students] [classes] [runs]
//   bench_varn_guide_bench first <engine> <database> <classes>   (the child)
//   bench_varn_guide_bench sort <engine> <database>   (the first 开始分班's baseline)
#include "division/w_varn_guide.h"

#include "bench/bench_support.h"
#include "controls/uo_dwsort.h"
#include "runtime/dw/datastore.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/window.h"
#include "session/session.h"
#include "students/uo_varn_xsxx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using bench::median;
using bench::ms;

// What the open wizard holds per student (the list of every column, the
// window besides): at most this many bytes, about half of what a variant
// per value took.
constexpr double kRowGoal = 800;

// The default key on the stored values: sex D, zcj D, cj1..cj5 D, tj1..tj5 D.
struct Keys {
    long sex;
    double v[11];
};

// n students, tab-separated, CRLF, UTF-8, in the order of the list's
// import: the year's intake as a school gets it.
QByteArray intakeFile(int n)
{
    const QStringList &family = bench::familyNames();
    const QStringList &given = bench::givenNames();
    QRandomGenerator rnd(20240901);
    QString text;
    text.reserve(n * 110);
    for (int i = 1; i <= n; ++i) {
        QStringList f;
        const int s = rnd.bounded(0, 100);
        f << QString::number(20240000 + i) << family[rnd.bounded(family.size())] + given[rnd.bounded(given.size())]
          << (s == 0 ? QString() : QString::number(s % 2));
        QStringList cj;
        int total = 0;
        for (int k = 0; k < 5; ++k) {
            const int c = rnd.bounded(0, 10001);
            total += c;
            cj << QString::number(c / 100.0, 'f', 2);
        }
        f << QString::number(total / 100.0, 'f', 2) << cj;
        for (int k = 0; k < 5; ++k)
            f << QString::number(rnd.bounded(0, 6));
        f << QStringLiteral("第%1中学").arg(rnd.bounded(1, 30)) << QString() << QStringLiteral("13%1").arg(rnd.bounded(100000000, 999999999))
          << QString() << QString() << QString() << QString::number(i)
          << (rnd.bounded(0, 200) == 0 ? QString::number(rnd.bounded(1, 9)) : QString()) << QString() << QString();
        text += f.join(u'\t');
        text += QLatin1String("\r\n");
    }
    return text.toUtf8();
}

// Every stored student read by a driver loop (SELECT *, a variant per
// value); answers its milliseconds. The first read fills `keys` and `bh`.
double readRows(QSqlDatabase &db, std::vector<Keys> &keys, std::vector<qlonglong> &bh)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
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
    const double took = ms(t);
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
    return took;
}

// std::stable_sort of the students' order by the keys; answers its
// milliseconds.
double sortKeys(const std::vector<Keys> &keys)
{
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
    return ms(t);
}

// The year's intake imported into the empty register through the student
// list's import and saved by its save, as a user does it.
bool importIntake(int n, const QString &path)
{
    auto *frame = bench::openFrame();
    auto *list = bench::openStudentList(frame);
    if (!list)
        return false;
    rt::test::answerFileDialog(path);
    list->ue_import();
    QCoreApplication::processEvents();
    const bool imported = list->dw_1->rowCount() == n;
    const bool saved = imported && list->ue_save() == 1;
    list->dw_1->resetUpdate();
    rt::closeUserObject(frame, list);
    rt::closeWindow(frame);
    return saved;
}

// The page faults of this process so far.
long pageFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return long(u.ru_minflt + u.ru_majflt);
}

// Connects sqlca, for a child, to the database another process made.
bool connectChild(const char *engine, const char *database)
{
    const bool pg = qstrcmp(engine, "PostgreSQL") == 0;
    rt::test::ScratchDatabase::configure(sqlca, pg ? rt::Transaction::Engine::PostgreSQL : rt::Transaction::Engine::SQLite,
                                         QString::fromLocal8Bit(database));
    if (sqlca.connect() != 0) {
        std::printf("cannot connect: %s\n", qPrintable(sqlca.SQLErrText));
        return false;
    }
    sqlca.AutoCommit = false;
    return true;
}

// The child: the wizard's first open, first "开始分班" and first "完成" of a
// fresh process on the database another process made, printed as
// "first <open ms> <开始分班 ms> <完成 ms> <placed> <closed> <open's page
// faults> <开始分班's page faults> <开始分班's processor ms> <cores left free
// during 开始分班>": a first use that takes memory fresh from the system pays
// a page fault every 4 KB.
int firstDivision(int argc, char **argv)
{
    const auto program = bench::openProgram(argc, argv);
    if (argc < 5 || !connectChild(argv[2], argv[3]))
        return 2;
    const bool pg = qstrcmp(argv[2], "PostgreSQL") == 0;
    bench::logIn(std::max(1, atoi(argv[4])));
    double opened = -1, saved = -1;
    bench::Step divided{-1, -1, -1};
    long placed = 0, openFaults = -1, divideFaults = -1;
    const long faultsBefore = pageFaults();
    bool closed = false;
    QElapsedTimer t;
    rt::test::onOpen(QStringLiteral("w_varn_guide"), [&](rt::Window *w) {
        opened = ms(t);
        openFaults = pageFaults() - faultsBefore;
        auto *g = qobject_cast<w_varn_guide *>(w);
        if (!g)
            return;
        for (int k = 0; k < 3; ++k)
            rt::test::click(g->pb_next);
        const long f0 = pageFaults();
        divided = bench::timeStep([&] { rt::test::click(g->pb_next); });   // 开始分班
        divideFaults = pageFaults() - f0;
        for (long r = 1; r <= g->dw_2->rowCount(); ++r)
            placed += g->dw_2->getItemNumber(r, "class") > 0 ? 1 : 0;
        // As in the runs after it: no statement of the save may take a second.
        if (pg)
            QSqlQuery(sqlca.database()).exec(QStringLiteral("SET statement_timeout = 1000"));
        QElapsedTimer d;
        d.start();
        rt::test::click(g->pb_next);   // 完成: saves and closes
        saved = ms(d);
        closed = !g->isOpen();
        if (g->isOpen())
            rt::closeWindow(g);
        if (pg) {
            QSqlQuery(sqlca.database()).exec(QStringLiteral("RESET statement_timeout"));
            sqlca.commit();
        }
    });
    t.start();
    rt::open(QStringLiteral("w_varn_guide"));
    rt::test::clearOnOpen();
    sqlca.rollback();
    sqlca.disconnect();
    std::printf("first %.3f %.3f %.3f %ld %d %ld %ld %.3f %.3f\n", opened, divided.ms, saved, placed, int(closed), openFaults, divideFaults,
                divided.processorMs, divided.freeCores);
    return opened >= 0 && divided.ms >= 0 && saved >= 0 ? 0 : 1;
}

// The child of the first 开始分班's baseline: the students' keys read in a
// fresh process from the database another process made (not timed, as the
// wizard's open before its 开始分班 is not), then sorted once, printed as
// "sort <ms> <processor ms> <page faults>".
int firstSort(int argc, char **argv)
{
    const auto program = bench::openProgram(argc, argv);
    if (argc < 4 || !connectChild(argv[2], argv[3]))
        return 2;
    std::vector<Keys> keys;
    std::vector<qlonglong> bh;
    {
        QSqlDatabase db = sqlca.database();
        readRows(db, keys, bh);
    }
    sqlca.rollback();
    sqlca.disconnect();
    if (keys.empty()) {
        std::printf("no students read\n");
        return 1;
    }
    const long f0 = pageFaults();
    double sorted = -1;
    const bench::Step s = bench::timeStep([&] { sorted = sortKeys(keys); });
    std::printf("sort %.3f %.3f %ld\n", sorted, s.processorMs, pageFaults() - f0);
    return 0;
}

bool runEngine(rt::Transaction::Engine engine, int n, int classes, int runs, const QString &file)
{
    bench::Register reg(engine);
    if (!bench::available(reg))
        return reg.ok() || !reg.skipReason().isEmpty();
    const bool pg = engine == rt::Transaction::Engine::PostgreSQL;
    QSqlDatabase &sdb = reg.plain();
    // The intake imported into a new database by the list; on PostgreSQL
    // nobody analyses the table afterwards (its automatic analysis is off
    // for it, which otherwise may or may not have come by the time the
    // user divides).
    if (pg)
        QSqlQuery(sdb).exec(QStringLiteral("ALTER TABLE fb_xsxx SET (autovacuum_enabled = false)"));
    if (!reg.connectProgram(classes) || !importIntake(n, file)) {
        std::printf("%s: FAILED to import the intake: %s %s\n", reg.name(), qPrintable(reg.error()), qPrintable(sqlca.SQLErrText));
        return false;
    }
    sqlca.disconnect();
    std::printf("%s: %d students imported into a new database, divided into %d classes, %d pairs\n", reg.name(), n, classes, runs);
    bench::printLoad("before");

    // ---- baselines: the rows read by a driver loop, the keys sorted alone, every
    // student's group and class stored by a prepared UPDATE in one transaction
    std::vector<Keys> keys;
    std::vector<qlonglong> bh;
    auto plainRead = [&](QSqlDatabase &db) { return readRows(db, keys, bh); };
    auto plainSort = [&] { return sortKeys(keys); };
    // The baseline of a first open reads on a connection opened for it, as the
    // child's is (its opening not timed, as the child's is not): on PostgreSQL a new
    // server process, whose first statement and first pass over the table's pages
    // take longer than on a connection that has read them before. That is the
    // server's part of the first open, not the program's.
    auto freshRead = [&] {
        const QString name = QStringLiteral("bench-fresh-read");
        double took = 1e9;
        {
            QSqlDatabase db = QSqlDatabase::cloneDatabase(sdb, name);
            if (db.open())
                took = plainRead(db);
            else
                std::printf("%s: FAILED to open a connection for the baseline: %s\n", reg.name(), qPrintable(db.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return took;
    };
    int saveRun = 0;
    bool plainOk = true;
    auto plainSave = [&] {
        QRandomGenerator rnd(7 + saveRun++);
        QElapsedTimer t;
        t.start();
        sdb.transaction();
        QSqlQuery q(sdb);
        q.prepare(QStringLiteral("UPDATE fb_xsxx SET fzbh = ?, class = ? WHERE bh = ?"));
        for (const qlonglong b : bh) {
            q.bindValue(0, rnd.bounded(1, classes + 1));
            q.bindValue(1, rnd.bounded(1, classes + 1));
            q.bindValue(2, b);
            if (!q.exec()) {
                std::printf("%s: FAILED plain update: %s\n", reg.name(), qPrintable(q.lastError().text()));
                plainOk = false;
                break;
            }
        }
        sdb.commit();
        return ms(t);
    };

    // Each side, the wizard's and the baseline's, starts from one state of the
    // database. On PostgreSQL the table as VACUUM FULL leaves it (no ANALYZE: the
    // statistics stay unknown): each save leaves 100,000 old row versions, and the
    // first scan after it prunes them and marks the new ones; after the baseline's
    // row-by-row UPDATE that scan was always the wizard's open, while the wizard's
    // save (a join that reads the whole table) leaves the baseline's read little to
    // do, and the table grew pair by pair. On both engines the disk done with what
    // the side before wrote: a save that has the kernel write another's pages back
    // beside its own, or waits for them, takes longer, and which side met that was
    // chance.
    auto settle = [&] {
        if (pg) {
            QSqlQuery q(sdb);
            q.exec(QStringLiteral("SET lock_timeout = '10s'"));
            if (!q.exec(QStringLiteral("VACUUM FULL fb_xsxx")))
                std::printf("%s: the table not settled: %s\n", reg.name(), qPrintable(q.lastError().text()));
            q.exec(QStringLiteral("RESET lock_timeout"));
        }
        ::sync();
    };

    // ---- the wizard's first open, 开始分班 and 完成 of a process (a child each run), in
    // turns with the baselines ----------------------------------------------------------
    plainRead(sdb);   // the keys
    bool firstOk = true;
    {
        std::vector<double> open, divide, save, read, sort, warmSort, store;
        bench::Processor divideCpu;
        for (int i = 0; i < runs; ++i) {
            settle();
            const std::vector<double> f = bench::childFigures(
                {QStringLiteral("first"), QString::fromLatin1(reg.name()), reg.database(), QString::number(classes)}, "first");
            // (a step that failed stands as 1e9 in its pairs; the steps
            // before it were made and count as measured)
            const bool opened = f.size() == 9 && f[0] >= 0;
            const bool divided = opened && f[1] >= 0 && long(f[3]) == n;
            const bool done = divided && f[2] >= 0 && f[4] == 1;
            if (!done)
                std::printf("%s: FAILED the wizard's first run in a fresh process (%zu figures%s)\n", reg.name(), f.size(),
                            !opened ? "" : !divided ? ", not every student placed" : ", 完成 failed or the wizard open after it");
            firstOk = firstOk && done;
            open.push_back(opened ? f[0] : 1e9);
            divide.push_back(divided ? f[1] : 1e9);
            save.push_back(done ? f[2] : 1e9);
            divideCpu.paths.push_back(divided ? f[7] : 1e9);
            divideCpu.freeCores.push_back(divided ? f[8] : -1);
            settle();
            read.push_back(freshRead());
            // the sort of a fresh process, as the wizard's 开始分班 is its process's first
            const std::vector<double> fs =
                bench::childFigures({QStringLiteral("sort"), QString::fromLatin1(reg.name()), reg.database()}, "sort");
            const bool sorted = fs.size() == 3 && fs[0] >= 0;
            if (!sorted)
                std::printf("%s: FAILED the sort in a fresh process (%zu figures)\n", reg.name(), fs.size());
            firstOk = firstOk && sorted;
            sort.push_back(sorted ? fs[0] : 1e9);
            divideCpu.baselines.push_back(sorted ? fs[1] : 1e9);
            warmSort.push_back(plainSort());
            store.push_back(plainSave());
            std::printf("  first in a process, pair %d: open %.1f ms (read %.1f), 开始分班 %.1f ms (sort %.1f in a fresh process, %.1f in this one), "
                        "完成 %.1f ms (update %.1f); page faults: open %.0f, 开始分班 %.0f, the fresh sort %.0f; processor: 开始分班 %.1f ms, "
                        "the fresh sort %.1f ms; cores left free during 开始分班 %.2f\n",
                        i + 1, open.back(), read.back(), divide.back(), sort.back(), warmSort.back(), save.back(), store.back(),
                        done ? f[5] : -1.0, done ? f[6] : -1.0, sorted ? fs[2] : -1.0, divideCpu.paths.back(), divideCpu.baselines.back(),
                        divideCpu.freeCores.back());
        }
        bench::verdictRatio(QStringLiteral("division wizard: the first open in a process (vs driver loop reading the rows)"), reg.name(),
                            bench::pairs(open, read), 1.5);
        bench::verdictRatio(QStringLiteral("division wizard: the first 开始分班 in a process (vs std::stable_sort of the keys, "
                                           "the first of a fresh process)"),
                            reg.name(), bench::pairs(divide, sort), divideCpu, bench::Cores::Any, 3.0);
        std::printf("  the first 开始分班 against the sort in this process instead (as measured before): %.2f\n",
                    bench::pairs(divide, warmSort).ratio());
        bench::verdictRatio(pg ? QStringLiteral("division wizard: the first 完成 in a process, no ANALYZE (vs prepared UPDATE loop)")
                               : QStringLiteral("division wizard: the first 完成 in a process (vs prepared UPDATE loop)"),
                            reg.name(), bench::pairs(save, store), 2.0);
    }

    // ---- the wizard, in turns with the baselines ----------------------------------------
    if (!reg.connectProgram(classes)) {
        std::printf("%s: FAILED to connect: %s\n", reg.name(), qPrintable(reg.error()));
        return false;
    }
    std::vector<double> opening, dividing, saving, reading, sorting, storing;
    double saveMemory = 0;
    // what the first open holds, measured when it is open
    double residentBefore = -1, openMemory = -1;
    long shown = 0, placed = 0;
    bool closed = true;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        rt::test::onOpen(QStringLiteral("w_varn_guide"), [&](rt::Window *w) {
            opening.push_back(ms(t));
            if (residentBefore >= 0 && openMemory < 0) {
                // what the open wizard holds (the retrieve's own passing
                // memory given back)
                bench::releaseFreed();
                openMemory = bench::residentMb() - residentBefore;
            }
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
            // No statement of the save may take a second: the server cancels
            // one that does, and the save fails.
            if (pg)
                QSqlQuery(sqlca.database()).exec(QStringLiteral("SET statement_timeout = 1000"));
            bench::resetPeak();
            const double before = bench::residentMb();
            d.restart();
            rt::test::click(g->pb_next);   // 完成: saves and closes
            saving.push_back(ms(d));
            saveMemory = std::max(saveMemory, bench::peakMb() - before);
            closed = closed && !g->isOpen();
            if (g->isOpen())
                rt::closeWindow(g);
            if (pg) {
                QSqlQuery(sqlca.database()).exec(QStringLiteral("RESET statement_timeout"));
                sqlca.commit();
            }
        });
        settle();
        if (i == 0) {
            bench::releaseFreed();
            residentBefore = bench::residentMb();
        }
        t.start();
        rt::open(QStringLiteral("w_varn_guide"));
        rt::test::clearOnOpen();
        settle();
        reading.push_back(plainRead(sdb));
        sorting.push_back(plainSort());
        storing.push_back(plainSave());
    }
    bench::printLoad("after");
    long stored = 0;
    {
        QSqlQuery q(sdb);
        q.exec(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE class IS NOT NULL"));
        if (q.next())
            stored = q.value(0).toLongLong();
    }
    const bool ok = shown == n && placed == n && stored == n && closed && int(saving.size()) == runs && plainOk && firstOk;
    std::printf("  %ld students shown, %ld placed in a class, %ld stored with a class, the wizard %s%s\n", shown, placed, stored,
                closed ? "closed after every save" : "did NOT close after a save", ok ? "" : ": FAILED");
    const auto turns = bench::pairs;
    bench::verdictRatio(QStringLiteral("division wizard: open (vs driver loop reading the rows)"), reg.name(), turns(opening, reading), 1.5);
    bench::verdictRatio(QStringLiteral("division wizard: 开始分班, run after run in one process (vs std::stable_sort of the keys)"), reg.name(),
                        turns(dividing, sorting), 3.0);
    bench::verdictRatio(pg ? QStringLiteral("division wizard: 完成 right after the import, no ANALYZE (vs prepared UPDATE loop)")
                           : QStringLiteral("division wizard: 完成 (vs prepared UPDATE loop)"),
                        reg.name(), turns(saving, storing), 2.0);
    if (pg)
        bench::verdict(QStringLiteral("division wizard: 完成, every statement under 1 s"), reg.name(),
                       closed ? QStringLiteral("every save done") : QStringLiteral("a save failed"), QStringLiteral("-"), QStringLiteral("-"),
                       QStringLiteral("no statement over 1 s (statement_timeout 1 s)"), closed && int(saving.size()) == runs);
    std::printf("  peak memory of the save: %.0f MB over what the open wizard held\n", saveMemory);
    const double perRow = openMemory * 1024 * 1024 / double(std::max(1L, shown));
    bench::verdict(QStringLiteral("division wizard: resident memory per row of the open wizard (%1 students, every column)").arg(shown),
                   reg.name(), QStringLiteral("%1 bytes (%2 MB)").arg(perRow, 0, 'f', 0).arg(openMemory, 0, 'f', 1),
                   QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("goal <= %1 bytes a row").arg(kRowGoal),
                   openMemory > 0 && shown > 0 && perRow <= kRowGoal);
    sqlca.disconnect();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "first") == 0)
        return firstDivision(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "sort") == 0)
        return firstSort(argc, argv);
    const auto program = bench::openProgram(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int classes = argc > 2 ? std::max(1, atoi(argv[2])) : 40;
    const int runs = argc > 3 ? std::max(5, atoi(argv[3])) : 5;
    // per engine: the first open, 开始分班 and 完成 of a process, the same
    // run after run and the open wizard's memory per row; on PostgreSQL
    // whether every statement of 完成 kept under a second
    bench::promise(7 + (bench::postgresMeasured() ? 8 : 0));
    const QString file = program->writeFile(QStringLiteral("intake.txt"), intakeFile(n));
    if (file.isEmpty())
        return 2;
    bool ok = runEngine(rt::Transaction::Engine::SQLite, n, classes, runs, file);
    ok = runEngine(rt::Transaction::Engine::PostgreSQL, n, classes, runs, file) && ok;
    std::printf("%s\n", !ok ? "FAILED" : bench::verdictsNotMet() == 0 ? "all goals met" : "some goals not met");
    return ok ? 0 : 1;
}
