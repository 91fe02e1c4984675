// A copy of a running list made from its DataWindow.Syntax (and its full
// state) keeps what was done to the list at run time: Modify of every kind,
// code tables given by SetValue or Modify, the rows of its drop-down
// DataWindows, sort and filter; and it shows every cell as the list shows it.
#include "runtime/dw/control/datawindowcontrol_test_support.h"

using namespace dwctest;

namespace {

using rt::dw::render::BandPainter;

// Every cell of the detail band as the control shows it, row by row.
QStringList shownCells(DataWindowControl &dw)
{
    auto &r = dw.renderer();
    const auto &layout = r.layout();
    QStringList out;
    for (long row = 1; row <= dw.rowCount(); ++row) {
        QStringList cells;
        for (const char *name : {"code", "name", "sex", "label", "score", "klass", "c_double"}) {
            const int i = layout.objectIndex(QString::fromLatin1(name));
            cells << (i < 0 ? QStringLiteral("-") : r.painter().displayText(layout.object(i), int(row)));
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

void fillClasses(DataWindowControl &dw, std::initializer_list<std::pair<int, const char *>> classes)
{
    rt::DWBase *child = nullptr;
    ASSERT_EQ(dw.getChild(QStringLiteral("klass"), child), 1);
    for (auto [xh, name] : classes) {
        const long r = child->insertRow(0);
        child->setItem(r, "xh", xh);
        child->setItem(r, "name", QString::fromUtf8(name));
    }
}

TEST(DataWindowCopy, TheSyntaxKeepsEveryRunTimeChange)
{
    Grid g;
    struct Change {
        const char *kind;
        const char *modify;   // sent to Modify, must be taken
        const char *probe;    // described on the list and on the copy
    } changes[] = {
        {"header text", "code_t.Text='学号'", "code_t.Text"},
        {"text with quotes", "name_t.Text='姓~'名~\"x'", "name_t.Text"},
        {"visibility", "label.Visible=0", "label.Visible"},
        {"position and size", "score.X=1400 score.Width=300 score.Height=60", "score.X score.Width score.Height"},
        {"font", "code.Font.Face='楷体_GB2312' code.Font.Height=-12 code.Font.Weight=700 code.Font.Italic=1",
         "code.Font.Face code.Font.Height code.Font.Weight code.Font.Italic"},
        {"colours", "code.Color=255 code.Background.Color=65535", "code.Color code.Background.Color"},
        {"colour by expression", "name.Color='0~tIF(sex = 1, 255, 0)'", "name.Color"},
        {"format", "score.Format='0.00'", "score.Format"},
        {"edit style", "code.Edit.Limit=4 code.Edit.Case=Upper", "code.Edit.Limit code.Edit.Case"},
        {"code table by Modify", "label.Values='甲~t1/乙~t2/'", "label.Values"},
        {"tab order and protect", "code.TabSequence=0 name.Protect=1", "code.TabSequence name.Protect"},
        {"computed field",
         "CREATE compute(band=detail alignment='1' expression='score * 2' border='0' color='0' x='1700' y='4' "
         "height='68' width='200' format='0.0' name=c_double font.face='宋体' font.height='-9')",
         "c_double.Expression c_double.Format c_double.X"},
        {"text object", "CREATE text(band=header text='新' x='1700' y='4' height='64' width='200' name=t_new)",
         "t_new.Text t_new.X"},
        {"line", "CREATE line(band=foreground x1='0' y1='10' x2='500' y2='10' name=l_new pen.width='5')", "l_new.X2 l_new.Pen.Width"},
        {"destroyed object", "DESTROY label_t", "label_t.Type"},
        {"bands", "DataWindow.Header.Height=100 DataWindow.Detail.Color=12632256",
         "DataWindow.Header.Height DataWindow.Detail.Color"},
        {"zoom and print settings", "DataWindow.Zoom=80 DataWindow.Print.Orientation=1 DataWindow.Print.Margin.Left=200",
         "DataWindow.Zoom DataWindow.Print.Orientation DataWindow.Print.Margin.Left"},
        {"select", "DataWindow.Table.Select='SELECT code, name FROM t WHERE sex = 1'", "DataWindow.Table.Select"},
        {"drop-down DataWindow of another column", "label.DDDW.Name='dw_code_list' label.DDDW.DisplayColumn='name' "
                                                  "label.DDDW.DataColumn='xh'",
         "label.DDDW.Name label.Edit.Style"},
    };
    for (const Change &c : changes)
        ASSERT_EQ(g.dw.modify(QString::fromUtf8(c.modify)), QString()) << c.kind;
    ASSERT_EQ(g.dw.setValue("sex", 3, QStringLiteral("未知\t9")), 1);
    ASSERT_EQ(g.dw.setSort(QStringLiteral("name D")), 1);
    ASSERT_EQ(g.dw.setFilter(QStringLiteral("sex <> 0")), 1);

    DataWindowControl copy;
    QString err;
    ASSERT_EQ(copy.create(g.dw.describe(QStringLiteral("DataWindow.Syntax")), &err), 1) << err.toStdString();
    for (const Change &c : changes) {
        const QString probe = QString::fromUtf8(c.probe);
        EXPECT_EQ(copy.describe(probe), g.dw.describe(probe)) << c.kind;
    }
    const char *const more[] = {"sex.Values", "DataWindow.Table.Sort", "DataWindow.Table.Filter"};
    for (const char *probe : more)
        EXPECT_EQ(copy.describe(QString::fromLatin1(probe)), g.dw.describe(QString::fromLatin1(probe))) << probe;
    EXPECT_EQ(copy.describe(QStringLiteral("sex.Values")), QStringLiteral("男\t1/女\t0/未知\t9"));
    // A copy of the copy says the same.
    EXPECT_EQ(copy.describe(QStringLiteral("DataWindow.Syntax")), g.dw.describe(QStringLiteral("DataWindow.Syntax")));
}

TEST(DataWindowCopy, ACopyShowsEveryCellAsTheListShowsIt)
{
    Grid g;
    fillClasses(g.dw, {{1, "一班"}, {2, "二班"}, {3, "三班"}});
    rt::DWBase *child = nullptr;
    ASSERT_EQ(g.dw.getChild(QStringLiteral("klass"), child), 1);
    // The list offers only some of its classes, as a list narrows a code
    // list to one kind of code when it opens.
    ASSERT_EQ(child->setFilter(QStringLiteral("xh <> 3")), 1);
    ASSERT_EQ(child->filter(), 1);
    ASSERT_EQ(g.dw.modify(QStringLiteral("label.Values='甲~t1/乙~t2/' label.Edit.CodeTable=yes")), QString());
    ASSERT_EQ(g.dw.setValue("sex", 3, QStringLiteral("未知\t9")), 1);
    ASSERT_EQ(g.dw.modify(QStringLiteral("score.Format='0.00'")), QString());
    ASSERT_EQ(g.dw.modify(QStringLiteral("CREATE compute(band=detail alignment='1' expression='score * 2' x='1700' y='4' "
                                         "height='68' width='200' format='0.0' name=c_double)")),
              QString());
    struct Student {
        const char *code;
        int sex;
        const char *label;
        double score;
        int klass;
    } students[] = {{"1", 1, "1", 81.5, 2}, {"2", 0, "2", 70, 1}, {"3", 9, "3", 66.5, 3}, {"4", 1, "", 90, 7}};
    for (const Student &s : students) {
        const long r = g.add(QString::fromLatin1(s.code), QStringLiteral("学生") + QString::fromLatin1(s.code), s.sex, s.score);
        g.dw.setItem(r, "label", QString::fromLatin1(s.label));
        g.dw.setItem(r, "klass", s.klass);
    }
    const QStringList shown = shownCells(g.dw);
    ASSERT_EQ(shown.at(0), QStringLiteral("1|学生1|男|甲|81.50|二班|163.0"));
    ASSERT_EQ(shown.at(1), QStringLiteral("2|学生2|女|乙|70.00|一班|140.0"));
    // Class 3 is filtered out of the list's drop-down: the list shows its
    // number, and so does the copy.
    ASSERT_EQ(shown.at(2), QStringLiteral("3|学生3|未知|3|66.50|3|133.0"));
    ASSERT_EQ(shown.at(3), QStringLiteral("4|学生4|男||90.00|7|180.0"));

    DataWindowControl copy;
    ASSERT_EQ(copy.create(g.dw.describe(QStringLiteral("DataWindow.Syntax"))), 1);
    QByteArray state;
    ASSERT_GT(g.dw.getFullState(state), 0);
    ASSERT_EQ(copy.setFullState(state), 1);
    EXPECT_EQ(shownCells(copy).join(u'\n'), shown.join(u'\n'));
    // The copy's own drop-down is empty: it holds no rows of the list's.
    rt::DWBase *copyChild = nullptr;
    ASSERT_EQ(copy.getChild(QStringLiteral("klass"), copyChild), 1);
    EXPECT_EQ(copyChild->rowCount(), 0);
}

} // namespace
