// The division reports in a host window, as the main frame shows them: the
// result analysis compared with figures the sqlite3 client computes from the
// table, the rosters' lines compared with the table's students by class, and
// both printed to PDF and read back with pdftotext.
#include "division/uo_varn_report.h"

#include "runtime/core/convert.h"

#include "controls/uo_dwsort.h"
#include "division/division_test_support.h"
#include "preview/w_preview.h"
#include "runtime/dw/render/renderer.h"
#include "runtime/sql/embedded.h"
#include "runtime/core/value.h"
#include "runtime/sql/program_run_test_support.h"
#include "runtime/testing/core_hooks.h"

#include <QFile>

#include <cmath>

namespace {

using divisiontest::WindowTest;

// Students of three classes. Class 1: scores 80, 0 and empty in cj1 (average
// 26.67); cj2 0.5 only (sum below 1, no average); no condition value above
// 0 in tj2. Also students whose sex or class keep them out of every line.
const QStringList kStudents = {
    QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class, zcj, cj1, cj2, tj1, tj2) VALUES (1, '赵一', 1, 1, 480.5, 80, 0.5, 1, 0)"),
    QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class, zcj, cj1, cj2, tj1, tj2) VALUES (2, '钱二', 0, 1, 300, 0, NULL, 0, NULL)"),
    QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class, zcj, cj1, cj2, tj1, tj2) VALUES (3, '孙三', 0, 1, NULL, NULL, 0, 2, 0)"),
    QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class, zcj, cj1, cj2, tj1, tj2) VALUES (4, '李四', 1, 2, 510.25, 99.5, 88, 1, 3)"),
    QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class, zcj, cj1, cj2, tj1, tj2) VALUES (5, '周五', 1, 2, 420, 70, 60.75, NULL, 1)"),
    QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class, zcj, cj1, cj2, tj1, tj2) VALUES (6, '吴六', 0, 3, 600, 100, 100, 5, 5)"),
    QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class, zcj, cj1, cj2, tj1, tj2) VALUES (7, '郑七', 2, 1, 999, 99, 99, 1, 1)"),
    QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class, zcj, cj1, cj2, tj1, tj2) VALUES (8, '王八', NULL, 2, 999, 99, 99, 1, 1)"),
    QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class, zcj, cj1, cj2, tj1, tj2) VALUES (9, '冯九', 1, 9, 999, 99, 99, 1, 1)"),
    QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class, zcj, cj1, cj2, tj1, tj2) VALUES (10, '陈十', 1, 0, 999, 99, 99, 1, 1)"),
    QStringLiteral("UPDATE fb_kskm SET zwm = '语文' WHERE bh = 2"),
    QStringLiteral("UPDATE fb_kskm SET zwm = '数学' WHERE bh = 4"),
    QStringLiteral("UPDATE fb_tiao SET tjm = '城''乡' WHERE bh = 1"),
};

// What pdftotext reads from a PDF file, page by page.
QStringList pdfPages(const QString &path)
{
    const rt::test::ProgramRun p = rt::test::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}, {}, 30000);
    if (!p.ok())
        return {QStringLiteral("pdftotext failed: ") + (p.error.isEmpty() ? QString::fromUtf8(p.errorOutput) : p.error)};
    QStringList pages = QString::fromUtf8(p.output).split(QLatin1Char('\f'));
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Words of a text, blanks of any length between them.
QString words(const QString &text) { return text.simplified(); }

class Reports : public WindowTest {
protected:
    void SetUp() override
    {
        prepare(kStudents);
        gs_xxmc = QStringLiteral("第一中学");
        gl_bjs = 4;
        rt::test::setNow(QDateTime(QDate(2024, 9, 1), QTime(8, 0)));
        host = new rt::Window;
        host->setClassName(QStringLiteral("w_report_host"));
        host->resize(5000, 2600);
        ASSERT_EQ(rt::open(host), 1);
    }
    void TearDown() override
    {
        if (host && report)
            rt::closeUserObject(host, report);
        if (host)
            rt::closeWindow(host);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rt::test::releaseClock();
        WindowTest::TearDown();
    }
    // Opens the report object and initialises it by name, as the frame does.
    void openReport(const QString &dwname)
    {
        rt::UserObject *o = nullptr;
        ASSERT_EQ(rt::openUserObject(host, o, QStringLiteral("uo_varn_report"), 300, 50), 1);
        report = qobject_cast<uo_varn_report *>(o);
        ASSERT_NE(report, nullptr);
        report->resize(3749, 1528);
        report->call(QStringLiteral("of_resize"));
        report->call(QStringLiteral("of_initialize"), {dwname, QString()});
    }
    // Prints the report to a PDF file and reads it back.
    QStringList printed()
    {
        const QString path = files.filePath(QStringLiteral("report.pdf"));
        EXPECT_EQ(report->dw_1->modify(QStringLiteral("DataWindow.Print.FileName='%1'").arg(path)), QString());
        EXPECT_EQ(report->dw_1->print(), 1);
        EXPECT_TRUE(QFile::exists(path));
        return pdfPages(path);
    }

    rt::Window *host = nullptr;
    uo_varn_report *report = nullptr;
    QTemporaryDir files;
};

// The figures the sqlite3 client computes for class c: head count, boys,
// girls, average total, average of cj1..cj5 over positive scores (empty
// below 1), condition counts (empty for 0), as text, "-" for empty.
QString expectedLine(const sessiontest::Installation &inst, long c)
{
    QStringList cols = {QStringLiteral("count(*)"), QStringLiteral("coalesce(sum(sex = 1), 0)"), QStringLiteral("coalesce(sum(sex = 0), 0)"),
                        QStringLiteral("CASE WHEN count(*) > 0 THEN printf('%.2f', sum(coalesce(zcj, 0)) * 1.0 / count(*)) ELSE '-' END")};
    for (int i = 1; i <= 5; ++i)
        cols << QStringLiteral("CASE WHEN coalesce(sum(CASE WHEN cj%1 > 0 THEN cj%1 ELSE 0 END), 0) >= 1 "
                               "THEN printf('%.2f', sum(CASE WHEN cj%1 > 0 THEN cj%1 ELSE 0 END) * 1.0 / count(*)) ELSE '-' END")
                    .arg(i);
    for (int i = 1; i <= 5; ++i)
        cols << QStringLiteral("CASE WHEN sum(tj%1 > 0) > 0 THEN sum(tj%1 > 0) ELSE '-' END").arg(i);
    return inst.query(QStringLiteral("SELECT %1 FROM fb_xsxx WHERE class = %2 AND sex IN (0, 1)").arg(cols.join(QStringLiteral(", "))).arg(c));
}

QString lineOf(rt::DWBase *dw, long row)
{
    QStringList f;
    auto num = [&](const char *col, bool decimals) {
        const QVariant v = dw->getItem(row, col);
        if (rt::isNull(v))
            return QStringLiteral("-");
        return decimals ? QString::asprintf("%.2f", v.toDouble()) : QString::number(v.toLongLong());
    };
    f << num("zrs", false) << num("ns1", false) << num("ns2", false) << num("pjf", true);
    for (const char *c : {"cj1", "cj2", "cj3", "cj4", "cj5"})
        f << num(c, true);
    for (const char *c : {"qt1", "qt2", "qt3", "qt4", "qt5"})
        f << num(c, false);
    return f.join(QLatin1Char('|'));
}

TEST_F(Reports, AnalysisFiguresMatchTheTable)
{
    openReport(QStringLiteral("dw_varn_report"));
    rt::DWBase *dw = report->dw_1;
    ASSERT_EQ(dw->rowCount(), 4);
    for (long c = 1; c <= 4; ++c) {
        EXPECT_EQ(dw->getItemNumber(c, "class"), c);
        EXPECT_EQ(lineOf(dw, c), expectedLine(inst, c)) << "class " << c;
    }
    // The worked figures: 80, 0 and empty give 26.67; a class without
    // students shows 0 and nothing else.
    EXPECT_EQ(lineOf(dw, 1), QStringLiteral("3|1|2|260.17|26.67|-|-|-|-|2|-|-|-|-"));
    EXPECT_EQ(lineOf(dw, 4), QStringLiteral("0|0|0|-|-|-|-|-|-|-|-|-|-|-"));
    // Headings: the named subjects and conditions by their places; nothing
    // is hidden.
    EXPECT_EQ(dw->describe(QStringLiteral("cj1_t.Text")), QStringLiteral("语文"));
    EXPECT_EQ(dw->describe(QStringLiteral("cj2_t.Text")), QStringLiteral("数学"));
    EXPECT_EQ(dw->describe(QStringLiteral("cj3_t.Text")), QString());
    EXPECT_EQ(dw->describe(QStringLiteral("cj3.Visible")), QStringLiteral("1"));
    EXPECT_EQ(dw->describe(QStringLiteral("qt1_t.Text")), QStringLiteral("城'乡"));
    EXPECT_EQ(dw->describe(QStringLiteral("xxmc_t.Text")), QStringLiteral("第一中学"));
    EXPECT_EQ(dw->describe(QStringLiteral("DataWindow.Print.Preview")), QStringLiteral("yes"));
    EXPECT_EQ(dw->describe(QStringLiteral("DataWindow.Print.Preview.Rulers")), QStringLiteral("yes"));
    EXPECT_EQ(report->of_getrowcount(), 4);
    EXPECT_TRUE(boxTexts().isEmpty());
}

TEST_F(Reports, AnalysisPrintsItsFiguresInTheirFormats)
{
    openReport(QStringLiteral("dw_varn_report"));
    const QStringList pages = printed();
    ASSERT_EQ(pages.size(), 1) << pages.join(QStringLiteral("\n====\n")).toStdString();
    const QString page = pages[0];
    EXPECT_TRUE(page.contains(QStringLiteral("分 班 结 果 分 析"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("第一中学")));
    EXPECT_TRUE(page.contains(QStringLiteral("2024年09月01日")));
    EXPECT_TRUE(words(page).contains(QStringLiteral("班级 总人数 男生 女生 平均分 语文 数学 城'乡"))) << page.toStdString();
    // Class 1: the total average shown without places ("####"), the
    // subject average with two.
    EXPECT_TRUE(words(page).contains(QStringLiteral("1 3 1 2 260 26.67 2"))) << page.toStdString();
    EXPECT_TRUE(words(page).contains(QStringLiteral("4 0 0 0"))) << page.toStdString();
}

TEST_F(Reports, AClassCountBelowOneIsReportedAndGivesNoLines)
{
    ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("UPDATE fb_bjs SET bjs = 0")), -1);
    ASSERT_EQ(sqlca.commit(), 0);
    rt::test::answerMessageBox(1);
    openReport(QStringLiteral("dw_varn_report"));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("班级数必须大于零，请先设置班级数!!!")});
    EXPECT_EQ(report->dw_1->rowCount(), 0);
    EXPECT_EQ(report->dw_1->describe(QStringLiteral("xxmc_t.Text")), QStringLiteral("第一中学"));
    EXPECT_EQ(report->dw_1->describe(QStringLiteral("cj1_t.Text")), QStringLiteral("语文"));
}

// ---- rosters ------------------------------------------------------------------

// The roster lines as "class:name/sex name/sex ...".
QStringList rosterLines(rt::DWBase *dw)
{
    QStringList lines;
    for (long r = 1; r <= dw->rowCount(); ++r) {
        QStringList cells;
        for (int j = 1; j <= 4; ++j) {
            const QString n = dw->getItemString(r, QStringLiteral("name%1").arg(j));
            if (!n.isNull())
                cells << n + QLatin1Char('/') + dw->getItemString(r, QStringLiteral("sex%1").arg(j));
        }
        const QVariant c = dw->getItem(r, "class");
        lines << (rt::isNull(c) ? QStringLiteral("-") : QString::number(c.toLongLong())) + QLatin1Char(':') + cells.join(QLatin1Char(' '));
    }
    return lines;
}

// The same from the table: classes ascending, students in stored order,
// four to a line, a new line for each class.
QStringList expectedRoster(const sessiontest::Installation &inst)
{
    QStringList lines;
    QString lastClass;
    QStringList cells;
    auto flush = [&] {
        if (!cells.isEmpty())
            lines << lastClass + QLatin1Char(':') + cells.join(QLatin1Char(' '));
        cells.clear();
    };
    for (const QString &row : inst.query(QStringLiteral("SELECT class, name, CASE WHEN sex = 1 THEN '男' ELSE '女' END FROM fb_xsxx ORDER BY class, bh"))
                                  .split(QLatin1Char('\n'))) {
        const QStringList f = row.split(QLatin1Char('|'));
        if (f[0] != lastClass || cells.size() == 4)
            flush();
        lastClass = f[0];
        cells << f[1] + QLatin1Char('/') + f[2];
    }
    flush();
    return lines;
}

class Rosters : public Reports {
protected:
    void SetUp() override
    {
        Reports::SetUp();
        // Class 1 gets nine students in all.
        QStringList more;
        for (int i = 11; i <= 15; ++i)
            more << QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class) VALUES (%1, '学生%1', %2, 1)").arg(i).arg(i % 2);
        inst.prepareDatabase(more);
    }
};

TEST_F(Rosters, FourStudentsALineEachClassOnItsOwnLines)
{
    openReport(QStringLiteral("dw_report_bjhmc"));
    const QStringList lines = rosterLines(report->dw_1);
    EXPECT_EQ(lines, expectedRoster(inst));
    // Class 1: nine students on lines of 4, 4 and 1; the sex of 2 and of an
    // empty value shows as 女.
    QStringList class1;
    for (const QString &l : lines)
        if (l.startsWith(QStringLiteral("1:")))
            class1 << l;
    ASSERT_EQ(class1.size(), 3);
    EXPECT_EQ(class1[2].count(QLatin1Char('/')), 1);
    EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(QStringLiteral("郑七/女")));
    EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(QStringLiteral("王八/女")));
    const long first1 = report->dw_1->find(QStringLiteral("class = 1"), 1, report->dw_1->rowCount());
    ASSERT_GT(first1, 0);
    EXPECT_EQ(report->dw_1->describe(QStringLiteral("Evaluate('compute_1', %1)").arg(first1)), QStringLiteral("共 9 人"));
    EXPECT_EQ(report->dw_1->describe(QStringLiteral("DataWindow.Print.Preview")), QStringLiteral("yes"));
}

TEST_F(Rosters, AStudentWithoutAClassStaysOnTheLineInProgress)
{
    inst.prepareDatabase({QStringLiteral("DELETE FROM fb_xsxx"),
                          QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class) VALUES (1, 'B', 0, 1)"),
                          QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class) VALUES (2, 'A', 1, NULL)"),
                          QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class) VALUES (3, 'C', 1, 1)"),
                          QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class) VALUES (4, 'D', 1, 2)"),
                          QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class) VALUES (5, 'E', 1, 2)"),
                          QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class) VALUES (6, 'F', 0, 3)")});
    openReport(QStringLiteral("dw_report_bjhmc"));
    // A (no class) comes first and opens a line that counts every student
    // as its own class until it is full; E's class 2 then differs from
    // nothing on its line, F's class 3 from E's.
    EXPECT_EQ(rosterLines(report->dw_1), (QStringList{QStringLiteral("-:A/男 B/女 C/男 D/男"), QStringLiteral("2:E/男"), QStringLiteral("3:F/女")}));
}

TEST_F(Rosters, PrintedRostersReadBackByClass)
{
    openReport(QStringLiteral("dw_report_bjhmc"));
    const QStringList pages = printed();
    ASSERT_FALSE(pages.isEmpty());
    const QString all = words(pages.join(QLatin1Char(' ')));
    EXPECT_TRUE(words(pages[0]).startsWith(QStringLiteral("班 级 花 名 册 2024年09月01日"))) << pages[0].toStdString();
    // Each class: its line with the head count, the headings, then its
    // roster lines in order.
    QString want;
    QString current;
    for (const QString &l : expectedRoster(inst)) {
        const QString c = l.section(QLatin1Char(':'), 0, 0);
        if (c != current) {
            const QString count = inst.query(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE class = %1").arg(c));
            want += QStringLiteral(" %1 班 共 %2 人 姓 名 性别 姓 名 性别 姓 名 性别 姓 名 性别").arg(c, count);
            current = c;
        }
        want += QLatin1Char(' ') + l.section(QLatin1Char(':'), 1).replace(QLatin1Char('/'), QLatin1Char(' '));
    }
    // Compared without blanks: how far apart pdftotext sets two texts
    // depends on the font.
    auto bare = [](QString t) { return t.remove(QLatin1Char(' ')); };
    EXPECT_EQ(bare(all), bare(QStringLiteral("班 级 花 名 册 2024年09月01日") + want + QStringLiteral(" 注：")));
}

TEST_F(Reports, AnyOtherNameIsRetrievedAsItIs)
{
    openReport(QStringLiteral("dw_varn_brow"));
    EXPECT_EQ(report->dw_1->rowCount(), 10);
    EXPECT_EQ(report->dw_1->describe(QStringLiteral("DataWindow.Print.Preview")), QStringLiteral("yes"));
    // A list of the students names its subjects and conditions as the
    // student list does: the named ones by their names, the rest hidden.
    EXPECT_EQ(report->dw_1->describe(QStringLiteral("cj1_t.Text")), QStringLiteral("语文"));
    EXPECT_EQ(report->dw_1->describe(QStringLiteral("cj2_t.Text")), QStringLiteral("数学"));
    EXPECT_EQ(report->dw_1->describe(QStringLiteral("cj3.Visible")), QStringLiteral("0"));
    EXPECT_EQ(report->dw_1->describe(QStringLiteral("tj1_t.Text")), QStringLiteral("城'乡"));
    EXPECT_EQ(report->dw_1->describe(QStringLiteral("tj2.Visible")), QStringLiteral("0"));
    EXPECT_EQ(report->of_getrowcount(), 10);
}

// The list of the students shows its condition's names from the code list
// narrowed to that condition; its print preview shows the same names.
TEST_F(Reports, ThePreviewOfAStudentListShowsTheConditionNamesAsTheListDoes)
{
    for (const char *code : {"INSERT INTO sys_code (bh, code, xh, name) VALUES (1, '城''乡', 1, '城')",
                             "INSERT INTO sys_code (bh, code, xh, name) VALUES (2, '城''乡', 2, '乡')",
                             "INSERT INTO sys_code (bh, code, xh, name) VALUES (3, '别的', 1, '外')"})
        rt::sql::execute(sqlca, QString::fromUtf8(code));
    ASSERT_EQ(sqlca.commit(), 0);
    openReport(QStringLiteral("dw_varn_brow"));
    auto conditions = [](rt::DataWindowControl *dw) {
        auto &r = dw->renderer();
        const int i = r.layout().objectIndex(QStringLiteral("tj1"));
        QStringList shown;
        for (int row = 1; i >= 0 && row <= dw->rowCount(); ++row)
            shown << r.painter().displayText(r.layout().object(i), row);
        return shown;
    };
    const QStringList listed = conditions(report->dw_1);
    ASSERT_EQ(listed.count(QStringLiteral("城")), 6) << listed.join(u',').toStdString();
    ASSERT_EQ(listed.count(QStringLiteral("乡")), 1) << listed.join(u',').toStdString();
    bool opened = false;
    rt::test::onOpen(QStringLiteral("w_preview"), [&](rt::Window *w) {
        opened = true;
        EXPECT_EQ(conditions(static_cast<w_preview *>(w)->dw_1), listed);
        rt::closeWindow(w);
    });
    report->triggerEvent(QStringLiteral("ue_preview"));
    rt::test::clearOnOpen();
    EXPECT_TRUE(opened);
}

TEST_F(Rosters, TheRecordCountCountsTheStudentsListed)
{
    openReport(QStringLiteral("dw_report_bjhmc"));
    const long students = rt::toLong(inst.query(QStringLiteral("SELECT count(*) FROM fb_xsxx")));
    EXPECT_LT(report->dw_1->rowCount(), students);
    EXPECT_EQ(rt::toLong(report->call(QStringLiteral("of_getrowcount"))), students);
}

TEST_F(Reports, TheReportNamesAreComparedExactly)
{
    // The analysis' definition under another letter case is only retrieved:
    // it has no SELECT, so no lines and no school name.
    openReport(QStringLiteral("DW_VARN_REPORT"));
    EXPECT_EQ(report->dw_1->rowCount(), 0);
    EXPECT_EQ(report->dw_1->describe(QStringLiteral("xxmc_t.Text")), QString());
}

} // namespace
