// The definitions over the student table: the list's columns in import
// order and its update, the wizard's list that never writes the assigned
// class or the spare columns, how it shows sex, the condition drop-down and
// the quick filter's value lists.
#include "students/students_test_support.h"

#include "runtime/core/convert.h"
#include "runtime/core/value.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/render/layout.h"
#include "runtime/dw/render/painter.h"
#include "runtime/dw/render/renderer.h"

using namespace students::test;

namespace {

// These tests load the student table's definitions by name and ask them, through describe, which
// columns, headers, widths and tab order they hold. Where behaviour matters, rows go through the
// fixture's scratch database: they are retrieved, changed, updated and committed, then read back
// by a separate sqlite3 client, so the stored result is judged and not the buffer. The display
// test needs no stored rows and asks the renderer which text it would paint. The fixture's SetUp
// must have connected sqlca before a test hands it to setTransObject.
class StudentDefinitions : public StudentsTest {
protected:
    // Asks the definition for its column count and then for each name by number, "#1.Name" up to
    // "#n.Name". Numbers start at 1 and follow the definition's own column order, which need not
    // be the order on screen.
    static QStringList columns(rt::DWBase &dw)
    {
        QStringList l;
        const long n = rt::toLong(dw.describe(QStringLiteral("DataWindow.Column.Count")));
        for (long i = 1; i <= n; ++i)
            l << dw.describe(QStringLiteral("#%1.Name").arg(i));
        return l;
    }
};

// Compared after a split at single blanks, which keeps empty parts, so a doubled blank would add
// an empty name and fail the comparison.
const QString kListColumns = QStringLiteral("ksh name sex zcj cj1 cj2 cj3 cj4 cj5 tj1 tj2 tj3 tj4 tj5 byxx lxdz lxdh lxr bz xuehao bh zdbj fzbh class");
// The first literal ends in a blank on purpose: the two are joined as they stand, and without it
// "bz" and "chr1" would become one name.
const QString kBrowColumns = QStringLiteral("bh ksh fzbh class zdbj xuehao name sex zcj cj1 cj2 cj3 cj4 cj5 tj1 tj2 tj3 tj4 tj5 byxx lxdz lxdh lxr bz "
                                            "chr1 chr2 chr3 chr4 chr5 num1 num2 num3 num4 num5");

TEST_F(StudentDefinitions, TheListsColumnsAndTheirHeaders)
{
    rt::DataStore ds;
    ASSERT_EQ(ds.setDataObject(QStringLiteral("dw_varn_xsxx")), 1);
    EXPECT_EQ(columns(ds), kListColumns.split(QLatin1Char(' ')));
    // Listed in screen order, which differs from the column numbers: zdbj stands second here but
    // is column 22 in kListColumns. The columns cj2 to cj4 and tj2 to tj4 are left out.
    struct Header {
        const char *column;
        const char *text;
        int width;
        int tab;
    } headers[] = {{"ksh", "考试号", 315, 10},   {"zdbj", "指定班级", 233, 20}, {"name", "姓名", 343, 30},   {"sex", "性别", 183, 40},
                   {"zcj", "总分", 242, 50},     {"cj1", "成绩1", 201, 60},     {"cj5", "成绩5", 201, 100},  {"tj1", "条件1", 343, 110},
                   {"tj5", "条件5", 343, 150},   {"byxx", "毕业学校", 699, 160}, {"lxdz", "联系地址", 690, 170}, {"lxdh", "联系电话", 517, 180},
                   {"lxr", "联系人", 517, 190},  {"bz", "备注", 690, 200},      {"bh", "编号", 325, 210},    {"fzbh", "分组编号", 325, 220},
                   {"xuehao", "学号", 325, 230}, {"class", "班级", 197, 240}};
    // Starts below zero so that a first column placed at X 0 still passes the strict comparison.
    int lastX = -1;
    for (const Header &h : headers) {
        SCOPED_TRACE(h.column);
        const QString c = QString::fromLatin1(h.column);
        EXPECT_EQ(ds.describe(c + QStringLiteral("_t.Text")), QString::fromUtf8(h.text));
        EXPECT_EQ(ds.describe(c + QStringLiteral(".Width")), QString::number(h.width));
        EXPECT_EQ(ds.describe(c + QStringLiteral(".TabSequence")), QString::number(h.tab));
        // Left to right in this order, each header above its column.
        const int x = int(rt::toLong(ds.describe(c + QStringLiteral(".X"))));
        EXPECT_GT(x, lastX);
        EXPECT_EQ(ds.describe(c + QStringLiteral("_t.X")), QString::number(x));
        lastX = x;
    }
    // The drop-down stores the code's xh in the condition column and shows its name.
    EXPECT_EQ(ds.describe(QStringLiteral("tj3.dddw.Name")), QStringLiteral("dw_code_list"));
    EXPECT_EQ(ds.describe(QStringLiteral("tj3.dddw.DataColumn")), QStringLiteral("xh"));
    EXPECT_EQ(ds.describe(QStringLiteral("tj3.dddw.DisplayColumn")), QStringLiteral("name"));
    EXPECT_EQ(ds.describe(QStringLiteral("bh.Key")), QStringLiteral("yes"));
    EXPECT_EQ(ds.describe(QStringLiteral("ksh.Key")), QStringLiteral("no"));
    EXPECT_EQ(ds.describe(QStringLiteral("#1.DBName")), QStringLiteral("fb_xsxx.ksh"));
    // Lowered first, so that keywords written in capitals are found too.
    const QString select = ds.describe(QStringLiteral("DataWindow.Table.Select")).toLower();
    EXPECT_FALSE(select.contains(QLatin1String("where")) || select.contains(QLatin1String("order by")));
    // A new student is a boy until told otherwise.
    ds.insertRow(0);
    EXPECT_EQ(ds.getItem(1, "sex").toLongLong(), 1);
}

TEST_F(StudentDefinitions, TheListReadsInBhOrderAndWritesEveryColumn)
{
    // Stored out of order, so rows merely returned as inserted would read 3, 1, 2 and fail.
    for (long bh : {3L, 1L, 2L}) {
        Student s;
        s.bh = bh;
        s.name = QStringLiteral("生%1").arg(bh);
        addStudent(s);
    }
    rt::DataStore ds;
    ds.setDataObject(QStringLiteral("dw_varn_xsxx"));
    ds.setTransObject(&sqlca);
    ASSERT_EQ(ds.retrieve(), 3);
    EXPECT_EQ(ds.getItemString(1, "name") + ds.getItemString(2, "name") + ds.getItemString(3, "name"), QStringLiteral("生1生2生3"));
    const QStringList cols = kListColumns.split(QLatin1Char(' '));
    // Every column gets 9, as text or as a number by its kind. This includes the key: row 1 goes
    // from bh 1 to bh 9, a number no other student has.
    for (const QString &c : cols) {
        if (c == QLatin1String("bh") || c == QLatin1String("name") || c == QLatin1String("byxx") || c == QLatin1String("lxdz")
            || c == QLatin1String("lxdh") || c == QLatin1String("lxr") || c == QLatin1String("bz"))
            ds.setItem(1, c, QStringLiteral("9"));
        else
            ds.setItem(1, c, 9);
    }
    ASSERT_EQ(ds.update(), 1);
    // The client reads over its own connection and sees only what is committed.
    sqlca.commit();
    // Finding the row under bh = 9 also shows that the changed key was written.
    EXPECT_EQ(client(QStringLiteral("SELECT ksh, name, sex, zcj, cj5, tj5, bz, xuehao, zdbj, fzbh, class FROM fb_xsxx WHERE bh = 9")),
              QStringLiteral("9|9|9|9|9|9|9|9|9|9|9"));
}

TEST_F(StudentDefinitions, TheWizardsListNeverWritesTheAssignedClassOrTheSpareColumns)
{
    rt::DataStore ds;
    ASSERT_EQ(ds.setDataObject(QStringLiteral("dw_varn_brow")), 1);
    EXPECT_EQ(columns(ds), kBrowColumns.split(QLatin1Char(' ')));

    exec(QStringLiteral("INSERT INTO fb_xsxx (bh, name, class, zdbj, chr1, chr5, num1, num5) VALUES (1, '甲', 2, 3, 'a', 'e', 1, 5)"));
    exec(QStringLiteral("INSERT INTO fb_xsxx (bh, name, class) VALUES (2, '乙', 1)"));
    ds.setTransObject(&sqlca);
    ASSERT_EQ(ds.retrieve(), 2);
    // 甲 has class 2 and 乙 class 1, so the sort puts 乙 first although its bh is higher; 甲 is
    // therefore row 2 below.
    EXPECT_EQ(ds.getItemString(1, "name"), QStringLiteral("乙")) << "sorted on class";
    const long row = 2;
    ds.setItem(row, "class", 4);
    ds.setItem(row, "fzbh", 6);
    // From here zdbj and the spare columns get new values that must stay in the buffer: zdbj is
    // set to 7, yet 3 is still stored afterwards.
    ds.setItem(row, "zdbj", 7);
    ds.setItem(row, "chr1", QStringLiteral("0"));
    ds.setItem(row, "chr5", QStringLiteral("z"));
    ds.setItem(row, "num1", 8);
    ds.setItem(row, "num5", 8);
    ds.setItem(row, "name", QStringLiteral("甲甲"));
    // The update still succeeds; class, fzbh and name are written, the other five changes are left
    // out.
    ASSERT_EQ(ds.update(), 1);
    sqlca.commit();
    EXPECT_EQ(client(QStringLiteral("SELECT name, class, fzbh, zdbj, chr1, chr5, num1, num5 FROM fb_xsxx WHERE bh = 1")),
              QStringLiteral("甲甲|4|6|3|a|e|1|5"));
}

TEST_F(StudentDefinitions, TheWizardsListShowsEverySexButOneAsFemale)
{
    // Only 1 reads as male; 0, an unknown code such as 2 and NULL all read as female.
    struct Case {
        QVariant sex;
        const char *shown;
    } cases[] = {{1, "男"}, {0, "女"}, {2, "女"}, {QVariant(), "女"}};
    rt::DataWindowControl dw;
    ASSERT_EQ(dw.setDataObject(QStringLiteral("dw_varn_brow")), 1);
    dw.resize(3000, 800);
    for (const Case &c : cases) {
        const long r = dw.insertRow(0);
        // NULL is set explicitly as well, so the last case does not depend on what a new row
        // starts with.
        dw.setItem(r, "sex", c.sex);
    }
    const rt::dw::render::Layout &layout = dw.renderer().layout();
    const int sex = layout.objectIndex(QStringLiteral("sex"));
    // Stops the test here, because the index is used to fetch the object below.
    ASSERT_GE(sex, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Rows count from 1, so case 0 is row 1.
        EXPECT_EQ(dw.renderer().painter().displayText(layout.object(sex), int(i) + 1), QString::fromUtf8(cases[i].shown));
    }
    // Only the shown columns have objects; the spare ones none.
    EXPECT_EQ(dw.describe(QStringLiteral("ksh_t.Text")), QStringLiteral("考试号"));
    EXPECT_EQ(dw.describe(QStringLiteral("chr1.Visible")), QStringLiteral("0"));
    EXPECT_EQ(dw.describe(QStringLiteral("zdbj.TabSequence")), QStringLiteral("240"));
    EXPECT_EQ(dw.describe(QStringLiteral("bh.TabSequence")), QStringLiteral("230"));
}

TEST_F(StudentDefinitions, TheConditionDropDownAndTheValueLists)
{
    rt::DataStore codes;
    ASSERT_EQ(codes.setDataObject(QStringLiteral("dw_code_list")), 1);
    EXPECT_EQ(columns(codes), (QStringList{"xh", "name", "code"}));
    EXPECT_EQ(codes.describe(QStringLiteral("xh_t.Text")), QStringLiteral("序号"));
    EXPECT_EQ(codes.describe(QStringLiteral("name_t.Text")), QStringLiteral("名  称"));
    EXPECT_EQ(codes.describe(QStringLiteral("code.Visible")), QStringLiteral("0"));
    // The code with the lower bh has the higher xh, so 甲 in row 1 shows the list is not in bh or
    // insertion order.
    addCode(1, QStringLiteral("户口"), 3, QStringLiteral("丙"));
    addCode(2, QStringLiteral("户口"), 1, QStringLiteral("甲"));
    codes.setTransObject(&sqlca);
    ASSERT_EQ(codes.retrieve(), 2);
    EXPECT_EQ(codes.getItemString(1, "name"), QStringLiteral("甲"));

    // Each value list has a single column, one for text and one for numbers, and its type and
    // width are checked along with its name.
    struct List {
        const char *definition;
        const char *column;
        const char *type;
        int width;
    } lists[] = {{"dw_none_record", "pbv_name", "char(30)", 850}, {"dw_none_record_int", "pbv_cntr", "number", 654}};
    for (const List &l : lists) {
        SCOPED_TRACE(l.definition);
        rt::DataStore ds;
        ASSERT_EQ(ds.setDataObject(QString::fromLatin1(l.definition)), 1);
        EXPECT_EQ(columns(ds), QStringList{QString::fromLatin1(l.column)});
        EXPECT_EQ(ds.describe(QString::fromLatin1(l.column) + QStringLiteral(".ColType")), QString::fromLatin1(l.type));
        EXPECT_EQ(ds.describe(QString::fromLatin1(l.column) + QStringLiteral(".Width")), QString::number(l.width));
    }
}

} // namespace
