// uo_varn_report: the result analysis and the class rosters.
#include "division/uo_varn_report.h"

#include "controls/uo_dwsort.h"
#include "division/division_common.h"
#include "runtime/core/registry.h"
#include "runtime/core/value.h"
#include "runtime/dw/datastore.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"

#include <QHash>

#include <array>
#include <cmath>
#include <optional>

// Fills the grid dw_1 with one of the division's reports, chosen by the DataWindow name passed to
// of_initialize. The analysis and the rosters each read the students through a separate DataStore
// and write computed rows into dw_1, while other names are retrieved into dw_1 directly. The
// definition and transaction are set before either builder runs, since both builders insert into
// the grid that definition describes. Print preview is switched on only once the rows are in
// place. of_getrowcount later looks at the definition still loaded in dw_1 to decide how to count.
RT_REGISTER_CLASS(uo_varn_report, UserObject);

namespace {

// Figures of one class, scores in hundredths so that sums are exact.
struct ClassFigures {
    long rs1 = 0, rs2 = 0;                   // boys, girls
    qint64 sum = 0;                          // total scores
    std::array<qint64, 5> cj{};              // positive subject scores
    std::array<long, 5> qt{};                // condition values above 0
};

// Rounds to the nearest hundredth, so 60.75 becomes 6075 and 0.5 becomes 50. Null counts as 0,
// which lets callers add the result without a check of their own.
qint64 hundredths(const QVariant &v)
{
    if (rt::isNull(v))
        return 0;
    return qint64(std::llround(v.toDouble() * 100.0));
}

} // namespace

uo_varn_report::uo_varn_report(rt::Object *parent) : uo_report(parent)
{
    setClassName(QStringLiteral("uo_varn_report"));
}

void uo_varn_report::of_initialize(const QString &ls_dwname, const QString &)
{
    dw_1->setDataObject(ls_dwname);
    dw_1->setTransObject(&sqlca);
    // The comparison is case-sensitive: a name in other letter case falls through to the plain
    // retrieve.
    if (ls_dwname == QStringLiteral("dw_varn_report"))
        buildAnalysis();
    else if (ls_dwname == QStringLiteral("dw_report_bjhmc"))
        buildRosters();
    else {
        // A list of the student records shows the subjects' and conditions'
        // names as the student list does, never the definition's own headings.
        if (dw_1->describe(QStringLiteral("cj1_t.Text")) != QLatin1String("!") &&
            dw_1->describe(QStringLiteral("tj1.Name")) == QLatin1String("tj1"))
            division::applyStudentCaptions(dw_1);
        dw_1->retrieve();
    }
    dw_1->modify(QStringLiteral("DataWindow.Print.Preview=Yes DataWindow.Print.Preview.Rulers=Yes"));
    // Posted rather than triggered, so the event runs after this method has returned and the grid
    // is complete.
    dw_1->postEvent(QStringLiteral("ue_setpage"));
}

long uo_varn_report::of_getrowcount()
{
    if (dw_1->dataObject() != QLatin1String("dw_report_bjhmc"))
        return uo_report::of_getrowcount();
    // Counts the filled name cells, because the last line of a class may hold fewer than four:
    // nine students on lines of 4, 4 and 1 give 9, not 3.
    long students = 0;
    for (long r = 1; r <= dw_1->rowCount(); ++r)
        for (int jj = 1; jj <= 4; ++jj)
            if (!rt::isNull(dw_1->getItem(r, QStringLiteral("name") + QString::number(jj))))
                ++students;
    return students;
}

void uo_varn_report::buildRosters()
{
    rt::DataStore ds;
    ds.setDataObject(QStringLiteral("dw_varn_brow"));
    ds.setTransObject(&sqlca);
    ds.setSort(QStringLiteral("class A"));
    const long count = ds.retrieve();
    auto classOf = [&](long row) -> std::optional<long> {
        const QVariant v = ds.getItem(row, "class");
        if (rt::isNull(v))
            return std::nullopt;
        return long(v.toLongLong());
    };

    // ii is the student being placed and moves inside the inner loop as well. With five students
    // in class 1, the first line leaves ii at 4 and the outer step makes it 5.
    long ii = 1;
    while (ii <= count) {
        const long ll_row = dw_1->insertRow(0);
        const std::optional<long> ll_class = classOf(ii);
        // The line takes the class of its first student, and that value also decides below where
        // the line ends.
        dw_1->setItem(ll_row, "class", ll_class ? QVariant::fromValue<qlonglong>(*ll_class) : rt::null<qlonglong>());
        for (int jj = 1; jj <= 4; ++jj) {
            const QString n = QString::number(jj);
            dw_1->setItem(ll_row, QStringLiteral("name") + n, ds.getItemString(ii, "name"));
            const QVariant sex = ds.getItem(ii, "sex");
            const bool male = !rt::isNull(sex) && sex.toLongLong() == 1;
            dw_1->setItem(ll_row, QStringLiteral("sex") + n, male ? QStringLiteral("男") : QStringLiteral("女"));
            // The fourth cell does not advance ii; the step after the inner loop does, so no
            // student is skipped between full lines.
            if (jj < 4)
                ++ii;
            if (ii > count)
                break;
            // The next class begins a new line; a student without a class
            // stays on the line in progress.
            const std::optional<long> next = classOf(ii);
            // ii already points at the next class's first student here. Stepping back cancels the
            // outer increment: with students 5 and 6 in different classes, ii goes 6, 5, 6 and
            // student 6 opens the next line.
            if (jj < 4 && ll_class && next && *ll_class != *next) {
                --ii;
                break;
            }
        }
        ++ii;
    }
    // The rows were inserted one by one, not retrieved, so the group breaks and group totals have
    // to be recalculated.
    dw_1->groupCalc();
}

void uo_varn_report::buildAnalysis()
{
    // Headings: the i-th named subject and condition name column i.
    const QStringList subjects = division::namedSubjects();
    for (int i = 1; i <= subjects.size(); ++i)
        dw_1->modify(division::textModify(QStringLiteral("cj") + QString::number(i) + QStringLiteral("_t"), subjects[i - 1]));
    const QStringList conditions = division::namedConditions();
    for (int i = 1; i <= conditions.size(); ++i)
        dw_1->modify(division::textModify(QStringLiteral("qt") + QString::number(i) + QStringLiteral("_t"), conditions[i - 1]));

    // The class count as stored now (another workstation may have set it
    // since this one logged in).
    const long n = division::storedClassCount(sqlca).value_or(gl_bjs);
    if (n < 1) {
        rt::messageBox(division::boxTitle(), QStringLiteral("班级数必须大于零，请先设置班级数!!!"), rt::Exclamation);
    } else {
        // One pass over the students, by class and sex.
        rt::DataStore ds_temp;
        ds_temp.setDataObject(QStringLiteral("dw_varn_brow"));
        ds_temp.setTransObject(&sqlca);
        const long count = ds_temp.retrieve();
        QHash<long, ClassFigures> figures;
        const QString cj[5] = {QStringLiteral("cj1"), QStringLiteral("cj2"), QStringLiteral("cj3"), QStringLiteral("cj4"), QStringLiteral("cj5")};
        const QString tj[5] = {QStringLiteral("tj1"), QStringLiteral("tj2"), QStringLiteral("tj3"), QStringLiteral("tj4"), QStringLiteral("tj5")};
        for (long r = 1; r <= count; ++r) {
            const QVariant cls = ds_temp.getItem(r, "class"), sex = ds_temp.getItem(r, "sex");
            if (rt::isNull(cls) || rt::isNull(sex))
                continue;
            const long c = long(cls.toLongLong()), s = long(sex.toLongLong());
            // Students outside classes 1 to n, or with a sex other than 0 and 1, enter neither the
            // head count nor the sums, so they cannot shift an average.
            if (c < 1 || c > n || (s != 0 && s != 1))
                continue;
            ClassFigures &f = figures[c];
            (s == 1 ? f.rs1 : f.rs2) += 1;
            // An empty total adds 0 while the student still counts in the divisor: 480.5, 300 and
            // empty give 780.5 / 3 = 260.17.
            f.sum += hundredths(ds_temp.getItem(r, "zcj"));
            for (int i = 0; i < 5; ++i) {
                const QVariant t = ds_temp.getItem(r, tj[i]);
                if (!rt::isNull(t) && t.toDouble() > 0)
                    ++f.qt[std::size_t(i)];
                const qint64 score = hundredths(ds_temp.getItem(r, cj[i]));
                if (score > 0)
                    f.cj[std::size_t(i)] += score;
            }
        }
        for (long c = 1; c <= n; ++c) {
            // A class with no students yields zeroed figures, so it still gets a line, with head
            // counts of 0.
            const ClassFigures f = figures.value(c);
            const long total = f.rs1 + f.rs2;
            const long row = dw_1->insertRow(0);
            dw_1->setItem(row, "class", c);
            dw_1->setItem(row, "zrs", total);
            dw_1->setItem(row, "ns1", f.rs1);
            dw_1->setItem(row, "ns2", f.rs2);
            // Guards the division; an empty class keeps its average unset.
            if (total > 0)
                dw_1->setItem(row, "pjf", double(f.sum) / 100.0 / double(total));
            for (int i = 0; i < 5; ++i) {
                const QString k = QString::number(i + 1);
                if (f.qt[std::size_t(i)] >= 1)
                    dw_1->setItem(row, QStringLiteral("qt") + k, f.qt[std::size_t(i)]);
                // A sum below 1 leaves the average empty.
                if (f.cj[std::size_t(i)] >= 100)
                    dw_1->setItem(row, QStringLiteral("cj") + k, double(f.cj[std::size_t(i)]) / 100.0 / double(total));
            }
        }
    }
    dw_1->object(QStringLiteral("xxmc_t.Text")) = gs_xxmc;
}
