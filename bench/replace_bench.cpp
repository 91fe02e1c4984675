// Times the window's own code: w_replace "查找与替换" opened on the student
// list uo_varn_xsxx (its dw_varn_xsxx, retrieved from sqlca) by the list's
// replace command, the school column (byxx) chosen, "中学" to be replaced by
// "学校" (and back in the next run), and its button "全部替换(&A)" clicked:
// wf_replace(false) changes every matching row and saves the list (Update,
// COMMIT), and the window closes. Timed from the click to the close.
//
// Baseline, in turns with it (A B A B ..., medians of the pairs): a driver
// connection of its own reading bh and byxx of every student, replacing in
// memory, and a prepared UPDATE loop storing them in one transaction.
// On SQLite and on PostgreSQL when VARN_TEST_PG* name a server; and the
// program's path alone at a tenth of the students, to show that its time
// grows linearly with the rows (and at ten times as many with "1m").
//
//   bench_replace_bench [students] [pairs] [1m]
#include "bench/bench_support.h"

#include "controls/uo_dwsort.h"
#include "query/w_replace.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/window.h"
#include "session/session.h"
#include "students/uo_varn_xsxx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::ms;

// Schools written "第n中学" by the register's fill.
const QString kA = QStringLiteral("中学");
const QString kB = QStringLiteral("学校");

struct Setup {
    rt::Window *frame = nullptr;
    uo_varn_xsxx *list = nullptr;
};

// The list's replace-all of `from` by `to` in byxx; the milliseconds from
// the click to the window's close, -1 when it did not close.
double replaceAll(uo_varn_xsxx *list, const QString &from, const QString &to)
{
    double took = -1;
    rt::test::onOpen(QStringLiteral("w_replace"), [&](rt::Window *win) {
        auto *w = dynamic_cast<w_replace *>(win);
        if (!w)
            return;
        const int i = int(w->is_fielden.indexOf(QStringLiteral("byxx"))) + 1;
        rt::test::choose(w->ddlb_1, i);
        w->ddlb_2->setText(from);
        w->ddlb_3->setText(to);
        QElapsedTimer t;
        t.start();
        rt::test::click(w->pb_replaceall);
        if (!w->isOpen())
            took = ms(t);
        else
            rt::closeWindow(w);
    });
    list->triggerEvent(QStringLiteral("ue_replace"));
    rt::test::clearOnOpen();
    return took;
}

// Students whose school holds `text`, as stored.
long stored(QSqlDatabase &db, const QString &text)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE byxx LIKE ?"));
    q.addBindValue(u'%' + text + u'%');
    const long n = q.exec() && q.next() ? long(q.value(0).toLongLong()) : -1;
    q.finish();
    return n;
}

// The baseline: read, replace in memory, a prepared UPDATE loop in one
// transaction.
double plainReplace(QSqlDatabase &db, const QString &from, const QString &to)
{
    QElapsedTimer t;
    t.start();
    std::vector<std::pair<qlonglong, QString>> rows;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT bh, byxx FROM fb_xsxx"));
        while (q.next())
            rows.emplace_back(q.value(0).toLongLong(), q.value(1).toString());
    }
    db.transaction();
    QSqlQuery u(db);
    u.prepare(QStringLiteral("UPDATE fb_xsxx SET byxx = ? WHERE bh = ?"));
    for (auto &[bh, school] : rows) {
        if (!school.contains(from))
            continue;
        school.replace(from, to);
        u.bindValue(0, school);
        u.bindValue(1, bh);
        if (!u.exec()) {
            std::printf("plain update failed: %s\n", qPrintable(u.lastError().text()));
            db.rollback();
            return -1;
        }
    }
    db.commit();
    return ms(t);
}

// The register of `n` students with the list open on it.
bool open(bench::Register &reg, int n, Setup &s)
{
    if (!reg.fill(n, 8) || !reg.connectProgram(8)) {
        std::printf("%s: FAILED to fill or connect: %s\n", reg.name(), qPrintable(reg.error()));
        return false;
    }
    s.frame = bench::openFrame();
    s.list = bench::openStudentList(s.frame);
    return s.list != nullptr;
}

void close(Setup &s)
{
    if (s.list) {
        s.list->dw_1->resetUpdate();
        rt::closeUserObject(s.frame, s.list);
    }
    if (s.frame)
        rt::closeWindow(s.frame);
    sqlca.disconnect();
    s = Setup();
}

// The program's replace-all alone, median of `runs`, at `n` students.
double programAlone(rt::Transaction::Engine engine, int n, int runs)
{
    bench::Register reg(engine);
    Setup s;
    if (!reg.ok() || !open(reg, n, s))
        return -1;
    bool forth = true;
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
        v.push_back(replaceAll(s.list, forth ? kA : kB, forth ? kB : kA));
        forth = !forth;
    }
    const bool ok = stored(reg.plain(), forth ? kA : kB) == n;
    close(s);
    return ok && *std::min_element(v.begin(), v.end()) >= 0 ? bench::median(v) : -1;
}

bool runEngine(rt::Transaction::Engine engine, int n, int pairs, bool million)
{
    bench::Register reg(engine);
    if (!bench::available(reg))
        return reg.ok() || !reg.skipReason().isEmpty();
    Setup s;
    if (!open(reg, n, s))
        return false;
    std::printf("%s: %d students, replace-all of byxx, %d pairs\n", reg.name(), n, pairs);
    bench::printLoad("before");
    // Each run turns every school the other way: A forth, B back, ...
    bool forth = true, ok = true;
    const bench::Turns t = bench::alternate(
        pairs,
        [&] {
            s.list->dw_1->retrieve();   // what the baseline stored before
            sqlca.rollback();
            const double took = replaceAll(s.list, forth ? kA : kB, forth ? kB : kA);
            forth = !forth;
            ok = ok && took >= 0 && stored(reg.plain(), forth ? kA : kB) == n;
            return took;
        },
        [&] {
            const double took = plainReplace(reg.plain(), forth ? kA : kB, forth ? kB : kA);
            forth = !forth;
            ok = ok && took >= 0 && stored(reg.plain(), forth ? kA : kB) == n;
            return took;
        });
    close(s);
    bench::printLoad("after");
    if (!ok)
        std::printf("%s: FAILED: the stored schools are not the replaced ones\n", reg.name());
    bench::verdictRatio(QStringLiteral("replace-all of one column + save"), reg.name(), t, 2.0);

    // Linear growth: the time per 1,000 rows at a tenth of the rows (and at
    // ten times as many) against the time per 1,000 rows at n.
    const double small = programAlone(engine, n / 10, 5);
    const double perK = t.path / (n / 1000.0);
    auto grows = [&](int rows, double took) {
        const double per = took / (rows / 1000.0);
        bench::verdict(QStringLiteral("replace-all growth %1 → %2 rows").arg(rows < n ? rows : n).arg(rows < n ? n : rows),
                       reg.name(), QStringLiteral("%1 ms per 1000 rows at %2").arg(rows < n ? perK : per, 0, 'f', 2).arg(rows < n ? n : rows),
                       QStringLiteral("%1 ms per 1000 rows at %2").arg(rows < n ? per : perK, 0, 'f', 2).arg(rows < n ? rows : n),
                       QString::number(rows < n ? perK / per : per / perK, 'f', 2), QStringLiteral("linear: ratio <= 1.5"),
                       took > 0 && (rows < n ? perK / per : per / perK) <= 1.5);
    };
    std::printf("%s: at %d students the replace-all takes %.1f ms (median of 5)\n", reg.name(), n / 10, small);
    grows(n / 10, small);
    if (million) {
        const double big = programAlone(engine, n * 10, 5);
        std::printf("%s: at %d students the replace-all takes %.1f ms (median of 5)\n", reg.name(), n * 10, big);
        grows(n * 10, big);
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    const auto program = bench::openProgram(argc, argv);
    const int n = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    const int pairs = argc > 2 ? std::max(5, atoi(argv[2])) : 5;
    const bool million = argc > 3 && qstrcmp(argv[3], "1m") == 0;
    // per engine: the replace-all, its growth to a tenth (and to ten times)
    bench::promise(bench::enginesMeasured() * (million ? 3 : 2));
    bool ok = runEngine(rt::Transaction::Engine::SQLite, n, pairs, million);
    ok = runEngine(rt::Transaction::Engine::PostgreSQL, n, pairs, million) && ok;
    std::printf("%s\n", !ok ? "FAILED" : bench::verdictsNotMet() == 0 ? "all goals met" : "some goals not met");
    return ok ? 0 : 1;
}
