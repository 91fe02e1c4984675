// The register's structure and initialisation: its controls, the captions
// from the subject and condition names, the condition drop-downs, the
// condition of the list and its replacement, the layout, and the read-only
// list for every role but "超级用户".
#include "students/students_test_support.h"

#include "runtime/dw/datastore.h"

using namespace students::test;

namespace {

// The helpers read the grid through describe(), so the tests compare what dw_1 reports about its
// columns after opening, not what the tables hold.
class StudentList : public StudentsTest {
protected:
    QString text(const QString &object) { return list->dw_1->describe(object + QStringLiteral(".Text")); }
    QString visible(const QString &column) { return list->dw_1->describe(column + QStringLiteral(".Visible")); }
    // For the prefix "cj" this asks for cj1 to cj5 and takes the header from cj1_t to cj5_t. A
    // column whose Visible is not "1" gives "(hidden)" whatever its header says, so one list
    // comparison checks visibility, text and position together.
    QStringList captions(const char *prefix)
    {
        QStringList l;
        for (int i = 1; i <= 5; ++i) {
            const QString c = QStringLiteral("%1%2").arg(QString::fromLatin1(prefix)).arg(i);
            l << (visible(c) == QLatin1String("1") ? text(c + QStringLiteral("_t")) : QStringLiteral("(hidden)"));
        }
        return l;
    }
};

TEST_F(StudentList, HasItsControlsInDeclarationOrder)
{
    addStudents(1);
    openList();
    QStringList names;
    for (rt::DragObject *c : list->controls())
        names << c->instanceName();
    // Comparing the whole list pins the order as well as the names: a control added, removed or
    // moved in the declaration makes this fail.
    EXPECT_EQ(names, QStringLiteral("p_excel p_save dw_list uo_4 p_delete p_insert p_add uo_3 p_zoom p_rowheight p_column "
                                    "p_font p_sort p_query p_files dw_1 uo_2 uo_12 uo_1 ln_3 ln_4")
                         .split(QLatin1Char(' ')));
    EXPECT_EQ(list->dw_1->title(), QStringLiteral("学 生 名 册"));
    EXPECT_FALSE(list->dw_list->isVisible());
    EXPECT_EQ(list->dw_1->dataObject(), QStringLiteral("dw_varn_xsxx"));
    // The toolbar from left to right with its first images and tips.
    struct Tool {
        uo_picture *p;
        int x;
        const char *image;
        const char *tip;
    } tools[] = {
        {list->p_files, 32, "files1.gif", "数据导入、导出、打印、预览等"},
        {list->p_save, 347, "save1.gif", "保存所修改的数据！"},
        {list->p_add, 603, "add1.gif", ""},
        {list->p_insert, 859, "insert1.gif", "在当前记录中插入一条记录"},
        {list->p_delete, 1115, "delete1.gif", ""},
        {list->p_excel, 1394, "out1.gif", "导出Excel"},
        {list->p_query, 1655, "query1.gif", ""},
        {list->p_sort, 1915, "sort1.gif", ""},
        {list->p_column, 2167, "column1.gif", ""},
        {list->p_font, 2473, "font1.gif", ""},
        {list->p_rowheight, 2729, "rowheight1.gif", ""},
        {list->p_zoom, 2981, "zoom1.gif", ""},
    };
    for (const Tool &t : tools) {
        SCOPED_TRACE(t.image);
        EXPECT_EQ(t.p->x(), t.x);
        EXPECT_EQ(t.p->y(), 12);
        EXPECT_EQ(t.p->pictureName(), QString::fromLatin1(t.image));
        // The tips hold Chinese text and need fromUtf8; the image names are plain ASCII, so
        // fromLatin1 is enough for them.
        EXPECT_EQ(t.p->toolTip(), QString::fromUtf8(t.tip));
    }
}

TEST_F(StudentList, SubjectNamesNameTheScoreColumnsInTurn)
{
    // A row with this name counts as not in use: five of them hide all five columns.
    const QString c = QStringLiteral("<自定义>");
    struct Case {
        QStringList names;   // fb_kskm rows in bh order
        QStringList shown;   // cj1..cj5: header text or (hidden)
    } cases[] = {
        {{c, c, c, c, c}, {"(hidden)", "(hidden)", "(hidden)", "(hidden)", "(hidden)"}},
        {{"语文", "数学", "英语", "物理", "化学"}, {"语文", "数学", "英语", "物理", "化学"}},
        // A row not in use leaves no gap: B names the second column.
        {{"A", c, "B", c, c}, {"A", "B", "(hidden)", "(hidden)", "(hidden)"}},
        {{c, "数学", c, c, "英语"}, {"数学", "英语", "(hidden)", "(hidden)", "(hidden)"}},
        // Quotes and tildes in a name are shown as they are.
        {{"语'文", "数\"学", "a~b", c, c}, {"语'文", "数\"学", "a~b", "(hidden)", "(hidden)"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.names.join(QLatin1Char(',')).toStdString());
        // The names are stored before the list opens because opening is what sets the captions;
        // closing at the end of each case lets the next one open with its own names.
        setSubjects(k.names);
        openList();
        EXPECT_EQ(captions("cj"), k.shown);
        closeList();
    }
}

TEST_F(StudentList, ASixthNamedSubjectGoesNowhere)
{
    setSubjects({"一", "二", "三", "四", "五"});
    // The row goes in by direct SQL as number 6, beside the five that setSubjects fills. All five
    // columns are taken, so the captions must come out as if it were not there.
    exec(QStringLiteral("INSERT INTO fb_kskm (bh, ywm, zwm) VALUES (6, 'cj6', '六')"));
    openList();
    EXPECT_EQ(captions("cj"), (QStringList{"一", "二", "三", "四", "五"}));
}

TEST_F(StudentList, UnreadableNamesHideEveryScoreAndConditionColumn)
{
    setSubjects({"语文", "数学", "英语", "物理", "化学"});
    setConditions({"户口", "住宿", "特长", "身体", "其他"});
    // Names are stored first and the failures armed before opening. The hidden columns can then be
    // put down to the failed reads, not to rows without a name.
    rt::test::failNextSql(QStringLiteral("fb_kskm"), 1, QStringLiteral("no such table"));
    rt::test::failNextSql(QStringLiteral("fb_tiao"), 1, QStringLiteral("no such table"));
    openList();
    EXPECT_EQ(captions("cj"), QStringList(5, QStringLiteral("(hidden)")));
    EXPECT_EQ(captions("tj"), QStringList(5, QStringLiteral("(hidden)")));
    // The other columns stay.
    EXPECT_EQ(visible(QStringLiteral("zcj")), QStringLiteral("1"));
}

TEST_F(StudentList, ConditionNamesNameTheirColumnsAndLimitTheirLists)
{
    const QString c = QStringLiteral("<自定义>");
    // The names sit in rows 2 and 3 but must land in tj1 and tj2, as with the subjects. The
    // drop-downs have to follow that shift: tj1 offers the values of 户口, not those of row 1. The
    // quote in 家'庭 must also survive the lookup of its values.
    setConditions({c, "户口", "家'庭", c, c});
    addCode(1, QStringLiteral("户口"), 1, QStringLiteral("城镇"));
    addCode(2, QStringLiteral("户口"), 2, QStringLiteral("农村"));
    addCode(3, QStringLiteral("家'庭"), 1, QStringLiteral("单亲"));
    // No condition bears this name, so its value must turn up in neither list; the exact
    // comparison below would show it.
    addCode(4, QStringLiteral("旧名"), 1, QStringLiteral("不再用"));
    Student s;
    s.bh = 1;
    s.name = QStringLiteral("甲");
    s.tj1 = 2;
    addStudent(s);
    openList();
    EXPECT_EQ(captions("tj"), (QStringList{"户口", "家'庭", "(hidden)", "(hidden)", "(hidden)"}));

    struct Child {
        const char *column;
        QStringList values;   // the names the drop-down offers
    } children[] = {{"tj1", {"城镇", "农村"}}, {"tj2", {"单亲"}}};
    for (const Child &k : children) {
        SCOPED_TRACE(k.column);
        rt::DWBase *dwc = nullptr;
        // This has to be an ASSERT, as the loop below dereferences dwc, which stays null if no
        // child is handed back.
        ASSERT_EQ(list->dw_1->getChild(QString::fromLatin1(k.column), dwc), 1);
        QStringList got;
        for (long r = 1; r <= dwc->rowCount(); ++r)
            got << dwc->getItemString(r, "name");
        EXPECT_EQ(got, k.values);
    }
}

TEST_F(StudentList, AConditionGivesTheListItsQuery)
{
    addStudents(5);
    struct Case {
        const char *where;
        QStringList names;
    } cases[] = {
        {"", {"学生1", "学生2", "学生3", "学生4", "学生5"}},
        {"sex = 1", {"学生1", "学生3", "学生5"}},
        {"bh > 3 OR bh = 1", {"学生1", "学生4", "学生5"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.where);
        openList(QString::fromUtf8(k.where));
        EXPECT_EQ(names(), k.names);
        // If the call yields nothing, value_or gives an empty variant, which converts to 0. Each
        // case expects at least three rows, so that shows up as a failed comparison.
        EXPECT_EQ(list->tryCall(QStringLiteral("of_getrowcount")).value_or(QVariant()).toLongLong(), k.names.size());
        closeList();
    }
}

TEST_F(StudentList, ReplacingTheConditionDropsThePreviousOne)
{
    addStudents(5);
    openList(QStringLiteral("sex = 1"));
    // Three rows prove that the first condition was in force; without that, its later absence
    // would show nothing.
    ASSERT_EQ(names().size(), 3);
    // Student 2 does not meet "sex = 1", so were the two conditions joined by AND, student 1 alone
    // would remain. Getting both proves a replacement.
    list->of_set_where(QStringLiteral("bh <= 2"));
    EXPECT_EQ(names(), (QStringList{"学生1", "学生2"}));
    // The SELECT holds the new condition only, and keeps it for the next retrieve.
    const QString select = list->dw_1->describe(QStringLiteral("DataWindow.Table.Select"));
    EXPECT_FALSE(select.contains(QLatin1String("sex = 1"))) << select.toStdString();
    EXPECT_TRUE(select.contains(QLatin1String("bh <= 2"))) << select.toStdString();
    // The name is changed in the table behind the list's back. Seeing it after ue_retrieve proves
    // a fresh read, and still getting two rows proves that the condition held.
    exec(QStringLiteral("UPDATE fb_xsxx SET name = '改' WHERE bh = 2"));
    list->triggerEvent(QStringLiteral("ue_retrieve"));
    EXPECT_EQ(names(), (QStringList{"学生1", "改"}));
    // An empty condition lifts the restriction, so all five students return.
    list->of_set_where(QString());
    EXPECT_EQ(names().size(), 5);
}

TEST_F(StudentList, LaysOutItsRulesAndGridToItsSize)
{
    openList();
    struct Case {
        int w, h;
        int gridW, gridH;
    } cases[] = {{3000, 1000, 2990, 872}, {4400, 2000, 4390, 1872}, {600, 100, 590, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.w);
        list->resize(k.w, k.h);
        // The new size is set first, since of_resize lays the controls out to the size the list
        // has when it is called.
        list->tryCall(QStringLiteral("of_resize"));
        EXPECT_EQ(list->uo_1->width(), k.w);
        EXPECT_EQ(list->uo_2->width(), k.w);
        EXPECT_EQ(list->dw_1->width(), k.gridW);
        EXPECT_EQ(list->dw_1->height(), k.gridH);
        EXPECT_EQ(list->dw_1->y(), 124);
        // The toolbar keeps its place at every width, even at 600, where this button lies beyond
        // the right edge.
        EXPECT_EQ(list->p_zoom->x(), 2981);
    }
}

TEST_F(StudentList, OnlyTheSuperUserGetsAnEditableList)
{
    addStudents(2);
    struct Case {
        const char *role;
        bool editable;
    } cases[] = {{"超级用户", true}, {"系统管理员", false}, {"普通操作员", false}, {"一般用户", false}, {"超级用户 ", false}, {"", false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.role);
        // The role is a global and has to be set before the list opens, which is when the checks
        // below expect it to have taken effect.
        gs_userstatus = QString::fromUtf8(k.role);
        openList();
        EXPECT_EQ(list->dw_1->describe(QStringLiteral("DataWindow.ReadOnly")), k.editable ? QStringLiteral("no") : QStringLiteral("yes"));
        EXPECT_EQ(list->p_save->pictureName(), k.editable ? QStringLiteral("save1.gif") : QStringLiteral("save4.gif"));
        EXPECT_EQ(list->p_save->isEnabled(), k.editable);
        // The row commands follow the role from the first current row on.
        EXPECT_EQ(list->p_add->pictureName(), k.editable ? QStringLiteral("add1.gif") : QStringLiteral("add4.gif"));
        EXPECT_EQ(list->p_insert->pictureName(), k.editable ? QStringLiteral("insert1.gif") : QStringLiteral("insert4.gif"));
        EXPECT_EQ(list->p_delete->isEnabled(), k.editable);

        // Typing into a cell changes the student only in the editable list.
        const QRect r = list->dw_1->objectPixelRect(QStringLiteral("name"), 1);
        // An empty rectangle would have no meaningful centre to click, and the typing would then
        // test nothing.
        ASSERT_FALSE(r.isEmpty());
        // objectPixelRect answers in pixels while clickAt is given units, hence the conversion of
        // both coordinates.
        rt::test::clickAt(list->dw_1->control(), QPoint(rt::pixelsToUnitsX(r.center().x()), rt::pixelsToUnitsY(r.center().y())));
        rt::test::type(list->dw_1->control(), QStringLiteral("改名"));
        // Typed text stays in the edit control until it is accepted; without this call the item
        // could still hold the old name in the editable list too.
        list->dw_1->acceptText();
        // The first case changes the name but does not save it, so the cases after it find 学生1
        // again.
        EXPECT_EQ(list->dw_1->getItemString(1, "name"), k.editable ? QStringLiteral("改名") : QStringLiteral("学生1"));
        closeList();
    }
}

} // namespace
