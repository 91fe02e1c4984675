// The query builder: the conditions it answers from both pages (exactly as
// the system writes them, and safe for any value), run against the
// database and compared with the rows a filter in the test keeps; its
// checks; the operator lists and value editors per column type; the quick
// form's drop-down SELECT.
#include "query/gf_query.h"
#include "query/query_test_support.h"
#include "query/w_query.h"

#include "runtime/sql/postgrestext.h"
#include "runtime/sql/scratch_database.h"

#include "runtime/testing/keys.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/units.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

using namespace query::test;

namespace {

struct Row {
    const char *field;   // dbname
    const char *op;
    QString value;
    const char *conn = "";
};

// The students of these tests, also kept here for the filters.
struct Kid {
    long bh;
    QString name;
    int sex;
    double zcj;
};

// Picks a field in a grid row as a person would (the item-changed event
// sets its operators and value editor).
void choose(w_query *w, long row, const QString &dbname)
{
    w->dw_4->scrollToRow(row);
    w->dw_4->setItem(row, "column_name", dbname);
    w->dw_4->triggerEvent(QStringLiteral("itemchanged"),
                          rt::Args{QVariant::fromValue<qlonglong>(row), QVariant::fromValue(rt::DWObject{"column_name", "column", "detail"}), dbname});
}

// Adds a grid row as a person would: the field is chosen, then the
// operator, the value and the joining word are set.
void addRow(w_query *w, const Row &r)
{
    w->tab_1->selectTab(2);
    w->tab_1->selectTab(2);
    rt::test::click(w->pb_add);
    const long row = w->dw_4->rowCount();
    choose(w, row, QString::fromLatin1(r.field));
    if (*r.op)
        w->dw_4->setItem(row, "column_compare", QString::fromLatin1(r.op));
    w->dw_4->setItem(row, "column_result", r.value);
}

// The joining words, once every row is there (adding a row gives the one
// above it "and").
void setLinks(w_query *w, const QList<Row> &rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (*rows[i].conn)
            w->dw_4->setItem(long(i + 1), "column_conn", QString::fromLatin1(rows[i].conn));
}

// Runs the query builder on `dw` as its command does: the quick name (exact
// or fuzzy) and the grid rows are filled in and confirmed. Answers the
// condition; `told` says whether "no rows" was shown.
QString runQuery(rt::DWBase *dw, const QString &quickName, bool exact, const QList<Row> &rows, bool *told = nullptr)
{
    QString answer;
    rt::test::onOpen(QStringLiteral("w_query"), [&](rt::Window *win) {
        auto *w = dynamic_cast<w_query *>(win);
        ASSERT_NE(w, nullptr);
        rt::processPosted();
        if (!quickName.isEmpty())
            w->dw_1->setItem(1, "name", quickName);
        (exact ? w->rb_1 : w->rb_2)->setChecked(true);
        for (const Row &r : rows)
            addRow(w, r);
        setLinks(w, rows);
        answer = w->wf_get_tiao();
        rt::test::click(w->pb_ok);
    });
    const long before = long(rt::test::messageBoxes().size());
    gf_query(dw);
    rt::test::clearOnOpen(QStringLiteral("w_query"));
    if (told)
        *told = long(rt::test::messageBoxes().size()) > before;
    return answer;
}

// Opens the query window on `target` as its command does; `act` works in
// it and ends with the window closed (a window left open fails the test and
// is cancelled). `none`: the query finds no rows, and says so.
void workTheQueryWindow(rt::DWBase *target, bool none, const std::function<void(w_query *)> &act)
{
    rt::test::clearMessageBoxes();
    if (none)
        rt::test::answerMessageBox(1);   // 没有找到符合条件的记录!!!
    rt::test::onOpen(QStringLiteral("w_query"), [&](rt::Window *win) {
        auto *w = dynamic_cast<w_query *>(win);
        ASSERT_NE(w, nullptr);
        rt::processPosted();
        act(w);
        if (w->isOpen()) {
            ADD_FAILURE() << "the query window stayed open";
            rt::test::click(w->pb_cancel);
        }
    });
    gf_query(target);
    rt::test::clearOnOpen(QStringLiteral("w_query"));
}

// A click in a cell of a form of the query window.
void clickCell(rt::DataWindowControl *dw, const QString &column)
{
    const QRect cell = dw->objectPixelRect(column, 1);
    rt::test::clickAt(dw->control(), QPoint(rt::pixelsToUnitsX(cell.center().x()), rt::pixelsToUnitsY(cell.center().y())));
}

class QueryBuilder : public QueryTest {
protected:
    void SetUp() override
    {
        QueryTest::SetUp();
        setSubjects({"语文", "数学", "英语", "<自定义>", "<自定义>"});
        kids = {{1, "张三", 1, 520}, {2, "李四", 0, 480}, {3, "张三丰", 1, 610}, {4, "O'Brien", 0, 500},
                {5, "王_五", 1, 450}, {6, "百分%之", 0, 499.5}, {7, "李小龙", 1, 505}, {8, "x--y;", 0, 300}};
        for (const Kid &k : kids) {
            Student s;
            s.bh = k.bh;
            s.ksh = qlonglong(500 + k.bh);
            s.name = k.name;
            s.sex = k.sex;
            s.zcj = k.zcj;
            addStudent(s);
        }
        openList();
    }
    // The condition the builder answers for a quick name (exact or fuzzy)
    // and grid rows; the query then runs and the list holds its rows.
    QString query(const QString &quickName, bool exact, const QList<Row> &rows)
    {
        bool told = false;
        const QString answer = runQuery(list->dw_1, quickName, exact, rows, &told);
        if (told)
            noRowsTold = true;
        return answer;
    }
    QStringList shown() const
    {
        QStringList l = names();
        l.sort();
        return l;
    }
    QStringList kept(const std::function<bool(const Kid &)> &keep) const
    {
        QStringList l;
        for (const Kid &k : kids)
            if (keep(k))
                l << k.name;
        l.sort();
        return l;
    }
    std::vector<Kid> kids;
    bool noRowsTold = false;
};

TEST_F(QueryBuilder, BuildsTheConditionsAsTheSystemWritesThemAndTheyKeepTheRightRows)
{
    using K = const Kid &;
    struct Case {
        QString quick;
        bool exact;
        QList<Row> rows;
        QString where;
        std::function<bool(K)> keep;
    };
    const QList<Case> cases{
        {"张三", true, {}, "( fb_xsxx.name = '张三') ", [](K k) { return k.name == "张三"; }},
        {"张三", false, {}, "( fb_xsxx.name Like '%张三%' ESCAPE '!') ", [](K k) { return k.name.contains("张三"); }},
        {"", true, {{"fb_xsxx.name", "=", "张三"}}, "fb_xsxx.name = '张三'  ", [](K k) { return k.name == "张三"; }},
        {"", true, {{"fb_xsxx.zcj", ">=", "500"}}, "fb_xsxx.zcj >= 500  ", [](K k) { return k.zcj >= 500; }},
        {"", true, {{"fb_xsxx.name", "llike", "李"}}, "fb_xsxx.name Like '李%' ESCAPE '!'  ", [](K k) { return k.name.startsWith("李"); }},
        {"", true, {{"fb_xsxx.name", "rlike", "龙"}}, "fb_xsxx.name Like '%龙' ESCAPE '!'  ", [](K k) { return k.name.endsWith("龙"); }},
        {"", true, {{"fb_xsxx.name", "like", "小"}}, "fb_xsxx.name Like '%小%' ESCAPE '!'  ", [](K k) { return k.name.contains("小"); }},
        {"",
         true,
         {{"fb_xsxx.name", "=", "张三", " or"}, {"fb_xsxx.zcj", "<", "460"}},
         "fb_xsxx.name = '张三' or fb_xsxx.zcj < 460  ",
         [](K k) { return k.name == "张三" || k.zcj < 460; }},
        {"张三",
         true,
         {{"fb_xsxx.zcj", ">=", "500", "and"}, {"fb_xsxx.name", "like", "李"}},
         "( fb_xsxx.name = '张三')  AND (fb_xsxx.zcj >= 500 and fb_xsxx.name Like '%李%' ESCAPE '!'  )",
         [](K) { return false; }},
        // A quick part and "or" rows: the rows stay together.
        {"张三",
         false,
         {{"fb_xsxx.sex", "=", "0", " or"}, {"fb_xsxx.zcj", ">", "600"}},
         "( fb_xsxx.name Like '%张三%' ESCAPE '!')  AND (fb_xsxx.sex = 0 or fb_xsxx.zcj > 600  )",
         [](K k) { return k.name.contains("张三") && (k.sex == 0 || k.zcj > 600); }},
        // No joining word between rows: and; the last row's word is not used.
        {"",
         true,
         {{"fb_xsxx.sex", "=", "1"}, {"fb_xsxx.zcj", ">", "500", " or"}},
         "fb_xsxx.sex = 1 and fb_xsxx.zcj > 500  ",
         [](K k) { return k.sex == 1 && k.zcj > 500; }},
        // Hostile values are values.
        {"O'Brien", true, {}, "( fb_xsxx.name = 'O''Brien') ", [](K k) { return k.name == "O'Brien"; }},
        {"'", false, {}, "( fb_xsxx.name Like '%''%' ESCAPE '!') ", [](K k) { return k.name.contains("'"); }},
        {"%", false, {}, "( fb_xsxx.name Like '%!%%' ESCAPE '!') ", [](K k) { return k.name.contains("%"); }},
        {"", true, {{"fb_xsxx.name", "like", "_"}}, "fb_xsxx.name Like '%!_%' ESCAPE '!'  ", [](K k) { return k.name.contains("_"); }},
        {"", true, {{"fb_xsxx.name", "=", "x--y;"}}, "fb_xsxx.name = 'x--y;'  ", [](K k) { return k.name == "x--y;"; }},
        {"", true, {{"fb_xsxx.name", "=", "') OR 1=1 --"}}, "fb_xsxx.name = ''') OR 1=1 --'  ", [](K) { return false; }},
        {QString(15, QChar(u'长')), false, {}, "", [](K) { return false; }},
    };
    for (const Case &c : cases) {
        noRowsTold = false;
        rt::test::clearMessageBoxes();
        const bool none = kept(c.keep).isEmpty();
        if (none)
            ok();
        const QString where = query(c.quick, c.exact, c.rows);
        if (!c.where.isEmpty())
            EXPECT_EQ(where, c.where);
        EXPECT_EQ(shown(), kept(c.keep)) << where.toStdString();
        EXPECT_EQ(noRowsTold, none) << where.toStdString();
        if (none)
            EXPECT_EQ(texts(), QStringList{QStringLiteral("没有找到符合条件的记录!!!")});
        // The list's own SELECT is back, and the table is untouched.
        EXPECT_FALSE(list->dw_1->describe(QStringLiteral("DataWindow.Table.Select")).contains(QStringLiteral("WHERE")));
        EXPECT_EQ(client("SELECT count(*) FROM fb_xsxx"), QStringLiteral("8"));
    }
}

TEST_F(QueryBuilder, ConfirmChecksEveryRowAndShowsTheMissingCell)
{
    struct Case {
        QList<Row> rows;
        QString message;
        const char *column;
        long row;
    };
    const QList<Case> cases{
        {{{"fb_xsxx.zcj", ">", "1", "and"}, {"fb_xsxx.name", "", "x"}}, "第 2 行条件为空，请选择!!!", "column_compare", 2},
        {{{"fb_xsxx.zcj", ">", ""}}, "第 1 行结果为空，请选择!!!", "column_result", 1},
        {{{"fb_xsxx.zcj", ">", "5 or 1=1"}}, "第 1 行结果不是有效的数字，请重新输入!!!", "column_result", 1},
        {{{"fb_xsxx.zcj", "like", "5"}}, "第 1 行条件为空，请选择!!!", "column_compare", 1},
    };
    for (const Case &c : cases) {
        rt::test::clearMessageBoxes();
        rt::test::onOpen(QStringLiteral("w_query"), [&](rt::Window *win) {
            auto *w = dynamic_cast<w_query *>(win);
            rt::processPosted();
            for (const Row &r : c.rows)
                addRow(w, r);
            if (c.rows.size() == 2)
                w->dw_4->setItem(2, "column_compare", QStringLiteral(""));
            w->tab_1->selectTab(1);
            ok();
            rt::test::click(w->pb_ok);
            EXPECT_FALSE(w->isClosed());
            EXPECT_EQ(w->tab_1->selectedTab(), 2);
            EXPECT_EQ(w->dw_4->getRow(), c.row);
            EXPECT_EQ(w->dw_4->getColumnName(), QString::fromLatin1(c.column));
            rt::test::click(w->pb_cancel);
        });
        gf_query(list->dw_1);
        EXPECT_EQ(texts(), QStringList{c.message});
        EXPECT_EQ(titles().value(0), kTitle);
    }
    rt::test::clearOnOpen();

    // A row without field and value reports the field; a row without only
    // its joining word passes.
    rt::test::clearMessageBoxes();
    rt::test::onOpen(QStringLiteral("w_query"), [&](rt::Window *win) {
        auto *w = dynamic_cast<w_query *>(win);
        rt::processPosted();
        w->tab_1->selectTab(2);
        w->tab_1->selectTab(2);
        rt::test::click(w->pb_add);
        ok();
        rt::test::click(w->pb_ok);
        EXPECT_FALSE(w->isClosed());
        w->dw_4->deleteRow(1);
        addRow(w, {"fb_xsxx.zcj", ">", "600"});
        rt::test::click(w->pb_ok);
        EXPECT_TRUE(w->isClosed());
    });
    gf_query(list->dw_1);
    rt::test::clearOnOpen();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("第 1 行项目名为空，请选择!!!")});
    EXPECT_EQ(names(), QStringList{QStringLiteral("张三丰")});
}

TEST_F(QueryBuilder, OperatorsAndValueEditorsFollowTheColumnChosen)
{
    setConditions({"户口", "<自定义>", "<自定义>", "<自定义>", "<自定义>"});
    closeList();
    openList();
    rt::test::onOpen(QStringLiteral("w_query"), [&](rt::Window *win) {
        auto *w = dynamic_cast<w_query *>(win);
        rt::processPosted();
        EXPECT_EQ(w->title(), QStringLiteral("查询窗口"));
        EXPECT_EQ(w->tab_1->selectedTab(), 1);
        EXPECT_EQ(w->dw_1->dataObject(), QStringLiteral("dw_xsxx_query"));
        EXPECT_EQ(w->dw_1->rowCount(), 1);
        EXPECT_EQ(w->dw_4->rowCount(), 0);
        EXPECT_FALSE(w->pb_delete->isEnabled());
        // Items: header texts storing database names; hidden columns left out.
        const QString items = w->dw_4->describe(QStringLiteral("column_name.values"));
        EXPECT_TRUE(items.startsWith(QStringLiteral("考试号\tfb_xsxx.ksh/")));
        EXPECT_TRUE(items.contains(QStringLiteral("语文\tfb_xsxx.cj1/")));
        EXPECT_FALSE(items.contains(QStringLiteral("fb_xsxx.cj4")));
        EXPECT_EQ(w->wf_get_name(QStringLiteral("fb_xsxx.zcj")), QStringLiteral("zcj"));
        EXPECT_TRUE(w->wf_get_name(QStringLiteral("fb_xsxx.cj4")).isNull());

        w->tab_1->selectTab(2);
        w->tab_1->selectTab(2);
        rt::test::click(w->pb_add);
        EXPECT_TRUE(w->pb_delete->isEnabled());
        w->dw_4->setItem(1, "column_conn", QStringLiteral(" or"));
        struct Case {
            const char *field, *operators, *editor;
        };
        for (const Case &c : {Case{"fb_xsxx.name", "等于\t=/不等于\t!=/左包含\tllike/右包含\trlike/全包含\tlike", "edit"},
                              Case{"fb_xsxx.zcj", "等于\t=/大于\t>/大于等于\t>=/小于\t</小于等于\t<=/不等于\t!=", "edit"},
                              Case{"fb_xsxx.sex", "等于\t=/大于\t>/大于等于\t>=/小于\t</小于等于\t<=/不等于\t!=", "ddlb"},
                              Case{"fb_xsxx.tj1", "等于\t=/不等于\t!=", "dddw"}}) {
            w->dw_4->setItem(1, "column_result", QStringLiteral("9"));
            choose(w, 1, QString::fromLatin1(c.field));
            EXPECT_EQ(w->dw_4->describe(QStringLiteral("column_compare.values")).remove(QRegularExpression("/$")),
                      QString::fromUtf8(c.operators))
                << c.field;
            EXPECT_EQ(w->dw_4->getItemString(1, "column_compare"), QStringLiteral("=")) << c.field;
            EXPECT_EQ(w->dw_4->getItemString(1, "column_result"), QString()) << c.field;
            EXPECT_EQ(w->dw_4->getItemString(1, "column_conn"), QStringLiteral(" or")) << c.field;   // kept
            EXPECT_EQ(w->dw_4->describe(QStringLiteral("column_result.Edit.Style")), QString::fromLatin1(c.editor)) << c.field;
            EXPECT_EQ(w->dw_4->getColumnName(), QStringLiteral("column_result"));
        }
        EXPECT_EQ(w->dw_4->describe(QStringLiteral("column_result.values")).remove(QRegularExpression("/$")), QStringLiteral("男\t1/女\t0"));

        // Add, insert and delete.
        w->tab_1->selectTab(2);
        w->tab_1->selectTab(2);
        rt::test::click(w->pb_add);
        EXPECT_EQ(w->dw_4->getItemString(1, "column_conn"), QStringLiteral("and"));
        EXPECT_EQ(w->dw_4->getItemString(2, "column_conn"), QString());
        w->dw_4->scrollToRow(2);
        w->tab_1->selectTab(2);
        rt::test::click(w->pb_insert);
        EXPECT_EQ(w->dw_4->rowCount(), 3);
        EXPECT_EQ(w->dw_4->getRow(), 2);
        EXPECT_EQ(w->dw_4->getItemString(2, "column_conn"), QStringLiteral("and"));
        for (int i = 0; i < 3; ++i)
            rt::test::click(w->pb_delete);
        EXPECT_EQ(w->dw_4->rowCount(), 0);
        EXPECT_FALSE(w->pb_delete->isEnabled());
        rt::test::click(w->pb_cancel);
    });
    gf_query(list->dw_1);
    rt::test::clearOnOpen();
}

// A value typed into a condition (no Tab) when its access key deletes or
// inserts a condition: the value stays with the condition it was typed into,
// never moving into the one that takes its row.
TEST_F(QueryBuilder, AccessKeysKeepATypedValueWithItsCondition)
{
    rt::test::onOpen(QStringLiteral("w_query"), [&](rt::Window *win) {
        auto *w = dynamic_cast<w_query *>(win);
        ASSERT_NE(w, nullptr);
        rt::processPosted();
        w->tab_1->selectTab(2);
        w->tab_1->selectTab(2);
        auto typeInto = [&](long row, const QString &text) {
            const QRect cell = w->dw_4->objectPixelRect(QStringLiteral("column_result"), row);
            ASSERT_FALSE(cell.isEmpty());
            rt::test::clickAt(w->dw_4->control(), QPoint(rt::pixelsToUnitsX(cell.center().x()), rt::pixelsToUnitsY(cell.center().y())));
            ASSERT_EQ(w->dw_4->getRow(), row);
            rt::test::type(w->dw_4->control(), text);
        };
        auto shown = [&]() {
            auto *line = qobject_cast<QLineEdit *>(w->dw_4->editorWidget());
            return line ? line->text() : QString();
        };
        for (long row : {1L, 2L}) {
            rt::test::click(w->pb_add);
            choose(w, row, QStringLiteral("fb_xsxx.ksh"));
        }
        typeInto(1, QStringLiteral("103"));
        rt::test::keyClick(w, Qt::Key_D, Qt::AltModifier);
        ASSERT_EQ(w->dw_4->rowCount(), 1);
        EXPECT_EQ(w->dw_4->getItemString(1, "column_result"), QString()) << "the deleted condition's value moved on";
        EXPECT_NE(shown(), QStringLiteral("103"));

        typeInto(1, QStringLiteral("104"));
        rt::test::keyClick(w, Qt::Key_I, Qt::AltModifier);
        ASSERT_EQ(w->dw_4->rowCount(), 2);
        EXPECT_EQ(w->dw_4->getItemString(2, "column_result"), QStringLiteral("104")) << "the value stays with its condition";
        EXPECT_EQ(w->dw_4->getItemString(1, "column_result"), QString());
        EXPECT_NE(shown(), QStringLiteral("104"));
        rt::test::click(w->pb_cancel);
    });
    gf_query(list->dw_1);
    rt::test::clearOnOpen();
}

TEST_F(QueryBuilder, TheQuickFormOffersTheValuesUnderTheListsConditionAndClears)
{
    list->of_set_where(QStringLiteral("fb_xsxx.sex = 1"));
    rt::test::onOpen(QStringLiteral("w_query"), [&](rt::Window *win) {
        auto *w = dynamic_cast<w_query *>(win);
        rt::processPosted();
        EXPECT_EQ(w->quickSelect(QStringLiteral("name")), QStringLiteral("SELECT DISTINCT fb_xsxx.name FROM fb_xsxx WHERE ") + w->is_tiao.trimmed() + " ");
        w->dw_1->triggerEvent(QStringLiteral("itemfocuschanged"),
                              rt::Args{QVariant::fromValue<qlonglong>(1), QVariant::fromValue(rt::DWObject{"name", "column", "detail"})});
        rt::DWBase *child = nullptr;
        ASSERT_EQ(w->dw_1->getChild(QStringLiteral("name"), child), 1);
        QStringList offered;
        for (long r = 1; r <= child->rowCount(); ++r)
            offered << child->getItemString(r, "pbv_name");
        offered.sort();
        EXPECT_EQ(offered, kept([](const Kid &k) { return k.sex == 1; }));

        // A filled field narrows its own list; a quote in it is a value.
        w->dw_1->setItem(1, "name", QStringLiteral("O'Brien"));
        EXPECT_TRUE(w->quickSelect(QStringLiteral("name")).endsWith(QStringLiteral(") AND  ( fb_xsxx.name = 'O''Brien') ")))
            << w->quickSelect(QStringLiteral("name")).toStdString();
        w->dw_1->triggerEvent(QStringLiteral("itemfocuschanged"),
                              rt::Args{QVariant::fromValue<qlonglong>(1), QVariant::fromValue(rt::DWObject{"name", "column", "detail"})});
        EXPECT_EQ(child->rowCount(), 0);   // O'Brien is a girl
        rt::test::click(w->pb_clean);
        EXPECT_EQ(w->dw_1->getItemString(1, "name"), QString());
        EXPECT_EQ(w->wf_get_tiao(), QString());
        rt::test::click(w->pb_cancel);
    });
    gf_query(list->dw_1);
    rt::test::clearOnOpen();
}

// The quick form by keyboard, as a secretary works: the name typed into 姓名
// (an editable drop-down) and the query confirmed without leaving the field,
// by the access key of 确定 or by Enter; the list then holds that name only.
// A character that would make the name longer than the column holds is
// refused as it is typed, so the query never asks for a name no row can
// have.
TEST_F(QueryBuilder, TheNameTypedIntoTheQuickFormIsWhatTheQueryTakes)
{
    struct Case {
        const char *what;
        QString typed;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QStringList shown;
    };
    const QString tooLong(16, QChar(u'长'));
    const Case cases[] = {
        {"Alt+O", QStringLiteral("张三"), Qt::Key_O, Qt::AltModifier, {QStringLiteral("张三")}},
        {"Enter", QStringLiteral("李四"), Qt::Key_Return, Qt::NoModifier, {QStringLiteral("李四")}},
        {"Alt+O, fuzzy", QStringLiteral("张三"), Qt::Key_O, Qt::AltModifier, {QStringLiteral("张三"), QStringLiteral("张三丰")}},
        {"16 characters", tooLong, Qt::Key_Return, Qt::NoModifier, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rt::test::resetBeeps();
        QString typedIn;
        workTheQueryWindow(list->dw_1, c.shown.isEmpty(), [&](w_query *w) {
            if (QString::fromLatin1(c.what).contains(QStringLiteral("fuzzy")))
                rt::test::click(w->rb_2);
            clickCell(w->dw_1, QStringLiteral("name"));
            rt::test::type(w->dw_1->control(), c.typed);
            typedIn = w->dw_1->getText();
            rt::test::keyClick(w, c.key, c.mods);
        });
        EXPECT_EQ(shown(), c.shown);
        if (c.shown.isEmpty()) {
            EXPECT_EQ(typedIn, QString(15, QChar(u'长'))) << "the field takes no more than its column holds";
            EXPECT_EQ(rt::test::beepCount(), 1) << "the 16th character is refused with a beep";
            EXPECT_EQ(texts(), QStringList{QStringLiteral("没有找到符合条件的记录!!!")});
        }
    }
}

// Text typed over an item picked from an editable drop-down of the query
// window is what the query takes, however the edit ends: the quick form's
// 姓名 (its list offers the names) and a 户口 condition of the advanced page
// (its list shows the codes' texts and stands for their numbers).
class QueryPickThenType : public query::test::QueryTest {
protected:
    void SetUp() override
    {
        QueryTest::SetUp();
        setConditions({"户口", "<自定义>", "<自定义>", "<自定义>", "<自定义>"});
        addCode(1, QStringLiteral("户口"), 1, QStringLiteral("城镇"));
        addCode(2, QStringLiteral("户口"), 2, QStringLiteral("农村"));
        long bh = 0;
        for (auto [name, tj1] : {std::pair{"王芳", 1}, std::pair{"李四", 1}, std::pair{"王芳芳", 2}}) {
            Student s;
            s.bh = ++bh;
            s.ksh = qlonglong(100 + bh);
            s.name = QString::fromUtf8(name);
            s.tj1 = tj1;
            addStudent(s);
        }
        openList();
    }
    QStringList shown() const
    {
        QStringList l = names();
        l.sort();
        return l;
    }
};

TEST_F(QueryPickThenType, TextTypedOverAPickedItemIsWhatTheQueryTakes)
{
    struct Case {
        const char *what;
        bool quick;          // the quick form's 姓名, or 户口 on the advanced page
        bool exact;
        QString picked, typed;
        QStringList shown;
    };
    const Case cases[] = {
        {"姓名 王芳 → 王芳芳", true, true, QStringLiteral("王芳"), QStringLiteral("王芳芳"), {QStringLiteral("王芳芳")}},
        {"姓名 王芳 → 无此人", true, true, QStringLiteral("王芳"), QStringLiteral("无此人"), {}},
        {"模糊 王芳芳 → 芳", true, false, QStringLiteral("王芳芳"), QStringLiteral("芳"), {QStringLiteral("王芳"), QStringLiteral("王芳芳")}},
        {"户口 城镇 → 农村", false, true, QStringLiteral("城镇"), QStringLiteral("农村"), {QStringLiteral("王芳芳")}},
    };
    struct Ending {
        const char *what;
        std::function<void(w_query *)> end;
    };
    const Ending endings[] = {
        {"Alt+O", [](w_query *w) { rt::test::keyClick(w, Qt::Key_O, Qt::AltModifier); }},
        {"Enter", [](w_query *w) { rt::test::keyClick(w, Qt::Key_Return); }},
        {"Tab, then Alt+O", [](w_query *w) {
             rt::test::keyClick(w, Qt::Key_Tab);
             rt::test::keyClick(w, Qt::Key_O, Qt::AltModifier);
         }},
        {"a click on 确定", [](w_query *w) { rt::test::click(w->pb_ok); }},
    };
    QStringList got, expected;
    for (const Case &c : cases) {
        for (const Ending &e : endings) {
            SCOPED_TRACE(std::string(c.what) + ", " + e.what);
            QString typedIn;
            workTheQueryWindow(list->dw_1, c.shown.isEmpty(), [&](w_query *w) {
                if (!c.exact)
                    rt::test::click(w->rb_2);
                rt::DataWindowControl *dw = c.quick ? w->dw_1 : w->dw_4;
                if (!c.quick) {
                    w->tab_1->selectTab(2);
                    rt::test::click(w->pb_add);
                    choose(w, 1, QStringLiteral("fb_xsxx.tj1"));
                }
                clickCell(dw, c.quick ? QStringLiteral("name") : QStringLiteral("column_result"));
                auto *box = qobject_cast<QComboBox *>(dw->editorWidget());
                ASSERT_NE(box, nullptr);
                rt::test::pickRow(box, box->findText(c.picked));
                ASSERT_EQ(dw->getText(), c.picked);
                rt::test::type(dw->control(), c.typed);
                typedIn = dw->getText();
                e.end(w);
            });
            const QString head = QString::fromUtf8(c.what) + QStringLiteral(" / ") + QString::fromUtf8(e.what) + QStringLiteral(": ");
            got << head + typedIn + QStringLiteral(" → ") + shown().join(u',');
            expected << head + c.typed + QStringLiteral(" → ") + c.shown.join(u',');
            if (c.shown.isEmpty()) {
                EXPECT_EQ(texts(), QStringList{QStringLiteral("没有找到符合条件的记录!!!")});
            }
        }
    }
    EXPECT_EQ(got.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

// Two 户口 codes named alike (代码维护 allows it): a condition on the name,
// typed or picked, finds the students of both codes, "不等于" those of
// neither; and a number typed with full-width digits is that number.
class QueryCodesAlike : public QueryPickThenType {
protected:
    void SetUp() override
    {
        QueryPickThenType::SetUp();
        closeList();
        addCode(3, QStringLiteral("户口"), 3, QStringLiteral("城镇"));
        Student s;
        s.bh = 4;
        s.ksh = 104;
        s.name = QStringLiteral("赵六");
        s.tj1 = 3;
        addStudent(s);
        openList();
    }
};

TEST_F(QueryCodesAlike, ANameOfTwoCodesFindsTheStudentsOfBoth)
{
    struct Case {
        const char *what;
        const char *field;
        const char *op;       // "" the default, 等于
        int picked;           // the item picked first, -1 none
        QString typed;        // typed after, empty: nothing
        QStringList shown;
    };
    const Case cases[] = {
        {"户口 城镇 typed", "fb_xsxx.tj1", "", -1, QStringLiteral("城镇"), {QStringLiteral("王芳"), QStringLiteral("李四"), QStringLiteral("赵六")}},
        {"户口 the first 城镇 picked", "fb_xsxx.tj1", "", 0, QString(), {QStringLiteral("王芳"), QStringLiteral("李四"), QStringLiteral("赵六")}},
        {"户口 the second 城镇 picked", "fb_xsxx.tj1", "", 2, QString(), {QStringLiteral("王芳"), QStringLiteral("李四"), QStringLiteral("赵六")}},
        {"户口 not 城镇", "fb_xsxx.tj1", "!=", -1, QStringLiteral("城镇"), {QStringLiteral("王芳芳")}},
        {"户口 农村", "fb_xsxx.tj1", "", -1, QStringLiteral("农村"), {QStringLiteral("王芳芳")}},
        {"考生号 １０２", "fb_xsxx.ksh", "", -1, QStringLiteral("１０２"), {QStringLiteral("李四")}},
        {"考生号 > １０２．５", "fb_xsxx.ksh", ">", -1, QStringLiteral("１０２．５"), {QStringLiteral("王芳芳"), QStringLiteral("赵六")}},
    };
    QStringList got, expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        workTheQueryWindow(list->dw_1, c.shown.isEmpty(), [&](w_query *w) {
            w->tab_1->selectTab(2);
            rt::test::click(w->pb_add);
            choose(w, 1, QString::fromLatin1(c.field));
            if (*c.op)
                w->dw_4->setItem(1, "column_compare", QString::fromLatin1(c.op));
            clickCell(w->dw_4, QStringLiteral("column_result"));
            if (c.picked >= 0) {
                auto *box = qobject_cast<QComboBox *>(w->dw_4->editorWidget());
                ASSERT_NE(box, nullptr);
                ASSERT_GT(box->count(), c.picked);
                rt::test::pickRow(box, c.picked);
            }
            if (!c.typed.isEmpty())
                rt::test::type(w->dw_4->control(), c.typed);
            rt::test::click(w->pb_ok);
        });
        QStringList want = c.shown;
        want.sort();
        got << QString::fromUtf8(c.what) + QStringLiteral(": ") + shown().join(u',');
        expected << QString::fromUtf8(c.what) + QStringLiteral(": ") + want.join(u',');
    }
    EXPECT_EQ(got.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

// A 包含 condition on a text column with a code list is on the names the
// user sees, as 等于 is: 城镇 (two codes) finds the students of both codes,
// a part of a name those of every code whose name has it.
TEST_F(QueryCodesAlike, APartOfANameFindsTheStudentsOfEveryCodeNamedSo)
{
    exec(QStringLiteral("UPDATE fb_xsxx SET bz = CASE name WHEN '王芳芳' THEN 'R2' WHEN '赵六' THEN 'R3' ELSE 'R1' END"));
    closeList();
    openList();
    list->dw_1->modify(QStringLiteral("bz.values=\"城镇\tR1/农村\tR2/城镇\tR3/\""));
    ASSERT_EQ(list->dw_1->describe(QStringLiteral("bz.values")).count(QStringLiteral("城镇")), 2);
    struct Case {
        const char *what;
        const char *op;
        QString typed;
        QStringList shown;
    };
    const QStringList town{QStringLiteral("王芳"), QStringLiteral("李四"), QStringLiteral("赵六")};
    const Case cases[] = {
        {"全包含 城镇", "like", QStringLiteral("城镇"), town},
        {"左包含 城", "llike", QStringLiteral("城"), town},
        {"右包含 镇", "rlike", QStringLiteral("镇"), town},
        {"右包含 城", "rlike", QStringLiteral("城"), {}},
        {"全包含 村", "like", QStringLiteral("村"), {QStringLiteral("王芳芳")}},
        {"全包含 R3, a code typed", "like", QStringLiteral("R3"), town},
    };
    QStringList got, expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        workTheQueryWindow(list->dw_1, c.shown.isEmpty(), [&](w_query *w) {
            w->tab_1->selectTab(2);
            rt::test::click(w->pb_add);
            choose(w, 1, QStringLiteral("fb_xsxx.bz"));
            w->dw_4->setItem(1, "column_compare", QString::fromLatin1(c.op));
            w->dw_4->setItem(1, "column_result", c.typed);
            rt::test::click(w->pb_ok);
        });
        QStringList want = c.shown;
        want.sort();
        got << QString::fromUtf8(c.what) + QStringLiteral(": ") + shown().join(u',');
        expected << QString::fromUtf8(c.what) + QStringLiteral(": ") + want.join(u',');
    }
    EXPECT_EQ(got.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

TEST_F(QueryBuilder, TheConditionInForceIsFoundBySqlWords)
{
    struct Case {
        const char *select, *condition;
    };
    for (const Case &c : {Case{"SELECT a FROM t", ""},
                          Case{"SELECT a FROM t WHERE fb_xsxx.sex = 1 ORDER BY fb_xsxx.bh", " fb_xsxx.sex = 1 "},
                          Case{"select a from t where x = 1 group by a having count(*) > 1 order by a", " x = 1 "},
                          Case{"SELECT a FROM t WhErE x = 'order group' Order By a", " x = 'order group' "},
                          Case{"SELECT t.wherever, t.groupname FROM t WHERE t.ordered = 1", " t.ordered = 1"}})
        EXPECT_EQ(w_query::conditionOf(QString::fromLatin1(c.select)), QString::fromLatin1(c.condition)) << c.select;
}

// ---- the same answers from both engines ----------------------------------------------

// The builder's conditions on the embedded database and on PostgreSQL: a
// backslash in a value and a negative number find the rows that the sqlite3
// client finds with the same condition on the same students, and that a
// filter in the test keeps.
class QueryOnEngines : public students::test::EngineStudentsTest {
protected:
    void SetUp() override
    {
        EngineStudentsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kids = students();
        ASSERT_EQ(reference.ok(), true) << reference.error().toStdString();
        for (rt::Transaction *t : {&tr(), &reference.transaction()}) {
            for (const Kid &k : kids)
                ASSERT_NE(rt::sql::execute(*t, QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex, zcj) VALUES (:b, :k, :n, :s, :z)"),
                                           {qlonglong(k.bh), qlonglong(500 + k.bh), k.name, k.sex, k.zcj}),
                          -1)
                    << t->SQLErrText.toStdString();
            ASSERT_EQ(t->commit(), 0);
        }
        auto *f = new students::test::w_student_frame;
        frames << f;
        ASSERT_EQ(rt::open(f), 1);
        rt::UserObject *uo = nullptr;
        ASSERT_EQ(rt::openUserObject(f, uo, QStringLiteral("uo_varn_xsxx"), 200, 1), 1);
        list = qobject_cast<uo_varn_xsxx *>(uo);
        ASSERT_NE(list, nullptr);
        f->work = list;
        list->tryCall(QStringLiteral("of_initialize"), rt::Args{QStringLiteral("dw_varn_xsxx"), QString()});
    }
    virtual std::vector<Kid> students() const
    {
        return {{1, "a\\'b", 1, -5},    {2, "反斜\\", 0, 5},    {3, "ab", 1, 520},    {4, "a'b", 0, -5.5},
                {5, "反斜", 1, 0},       {6, "x\\y", 0, 480},   {7, "百分\\%", 1, -50}, {8, "50%", 0, 100},
                {9, "a\\\\'b", 1, 5}};
    }
    QStringList shown() const
    {
        QStringList l;
        for (long r = 1; r <= list->dw_1->rowCount(); ++r)
            l << list->dw_1->getItemString(r, "name");
        l.sort();
        return l;
    }
    // The names the sqlite3 client finds with `where` on the same students.
    QStringList sqlite3Finds(const QString &where) const
    {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), reference.name(),
                                            QStringLiteral("SELECT fb_xsxx.name FROM fb_xsxx WHERE ") + where});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return {QStringLiteral("<sqlite3 failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()))};
        QStringList l = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        l.sort();
        return l;
    }
    // The names the psql client finds with `where` on the database of this
    // test, in the text the PostgreSQL connection sends for it.
    QStringList psqlFinds(const QString &where) const
    {
        rt::test::PgServer server;
        QString reason;
        if (!rt::test::testPgServer(server, reason))
            return {reason};
        QProcess p;
        p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-tA"), QStringLiteral("-h"), server.host,
                                         QStringLiteral("-p"), QString::number(server.port), QStringLiteral("-U"), server.user,
                                         QStringLiteral("-d"), db->name(), QStringLiteral("-c"),
                                         rt::sql::forPostgres(QStringLiteral("SELECT fb_xsxx.name FROM fb_xsxx WHERE ") + where)});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return {QStringLiteral("<psql failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()))};
        QStringList l = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        l.sort();
        return l;
    }
    QStringList kept(const std::function<bool(const Kid &)> &keep) const
    {
        QStringList l;
        for (const Kid &k : kids)
            if (keep(k))
                l << k.name;
        l.sort();
        return l;
    }
    std::vector<Kid> kids;
    rt::test::ScratchDatabase reference{rt::Transaction::Engine::SQLite};
    QPointer<uo_varn_xsxx> list;
};
VRT_ON_BOTH_ENGINES(QueryOnEngines);

TEST_P(QueryOnEngines, BackslashesAndNegativeNumbersFindTheSameRowsAsTheSqliteClient)
{
    using K = const Kid &;
    struct Case {
        QString quick;   // fuzzy
        QList<Row> rows;
        std::function<bool(K)> keep;
    };
    const QList<Case> cases{
        {"a\\'b", {}, [](K k) { return k.name.contains("a\\'b"); }},
        {"", {{"fb_xsxx.name", "like", "反斜\\"}}, [](K k) { return k.name.contains("反斜\\"); }},
        {"", {{"fb_xsxx.name", "llike", "a\\"}}, [](K k) { return k.name.startsWith("a\\"); }},
        {"", {{"fb_xsxx.name", "rlike", "\\"}}, [](K k) { return k.name.endsWith("\\"); }},
        {"", {{"fb_xsxx.name", "like", "\\%"}}, [](K k) { return k.name.contains("\\%"); }},
        {"", {{"fb_xsxx.name", "like", "\\\\"}}, [](K k) { return k.name.contains("\\\\"); }},
        {"", {{"fb_xsxx.zcj", "!=", "-5"}}, [](K k) { return k.zcj != -5; }},
        {"", {{"fb_xsxx.zcj", "=", "-5"}}, [](K k) { return k.zcj == -5; }},
        {"", {{"fb_xsxx.zcj", "<", "-5"}}, [](K k) { return k.zcj < -5; }},
        {"", {{"fb_xsxx.zcj", "<=", "-5.5"}}, [](K k) { return k.zcj <= -5.5; }},
        {"", {{"fb_xsxx.zcj", ">", "-5"}, {"fb_xsxx.name", "like", "\\"}}, [](K k) { return k.zcj > -5 && k.name.contains("\\"); }},
    };
    for (const Case &c : cases) {
        rt::test::clearMessageBoxes();
        if (kept(c.keep).isEmpty())
            rt::test::answerMessageBox(1);
        const QString where = runQuery(list->dw_1, c.quick, c.quick.isEmpty(), c.rows);
        ASSERT_FALSE(where.isEmpty());
        EXPECT_EQ(shown(), kept(c.keep)) << where.toStdString();
        EXPECT_EQ(shown(), sqlite3Finds(where)) << where.toStdString();
    }
}

// Latin letters in any case: the builder's text conditions find the same
// students on both engines, LIKE ignoring the case of A to Z and of no other
// letter (Ä and ä, Ａ and ａ stay apart, as SQLite's LIKE keeps them), = and
// != taking the case as it is; the sqlite3 client and psql, given the text
// each connection sends, find the same rows.
class LatinLettersOnEngines : public QueryOnEngines {
protected:
    std::vector<Kid> students() const override
    {
        return {{1, "abc", 1, 1},  {2, "ABC", 0, 2},   {3, "Abc", 1, 3},  {4, "xAbCx", 0, 4},  {5, "ÄBC", 1, 5},
                {6, "äbc", 0, 6},  {7, "ＡＢＣ", 1, 7}, {8, "ａｂｃ", 0, 8}, {9, "王aBc", 1, 9}, {10, "zZ", 0, 10},
                {11, "ab_C", 1, 11}, {12, "AB%c", 0, 12}};
    }
};
INSTANTIATE_TEST_SUITE_P(Engines, LatinLettersOnEngines,
                         ::testing::Values(rt::Transaction::Engine::SQLite, rt::Transaction::Engine::PostgreSQL), rt::test::engineName);

TEST_P(LatinLettersOnEngines, TextConditionsFindTheSameStudentsOnBothEngines)
{
    using K = const Kid &;
    auto fold = [](QString s) {
        for (QChar &c : s)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + 32);
        return s;
    };
    const QStringList values{"abc", "ABC", "aBc", "b", "Z", "ä", "Ä", "ａ", "Ａ", "王A", "b_c", "B%", "c"};
    struct Op {
        const char *op;
        std::function<bool(const QString &, const QString &)> holds;   // name, value
    };
    const QList<Op> ops{
        {"like", [&](const QString &n, const QString &v) { return fold(n).contains(fold(v)); }},
        {"llike", [&](const QString &n, const QString &v) { return fold(n).startsWith(fold(v)); }},
        {"rlike", [&](const QString &n, const QString &v) { return fold(n).endsWith(fold(v)); }},
        {"=", [](const QString &n, const QString &v) { return n == v; }},
        {"!=", [](const QString &n, const QString &v) { return n != v; }},
    };
    int conditions = 0;
    auto check = [&](const QString &quick, bool exact, const QList<Row> &rows, const std::function<bool(K)> &keep) {
        rt::test::clearMessageBoxes();
        if (kept(keep).isEmpty())
            rt::test::answerMessageBox(1);
        const QString where = runQuery(list->dw_1, quick, exact, rows);
        ASSERT_FALSE(where.isEmpty());
        ++conditions;
        EXPECT_EQ(shown(), kept(keep)) << where.toStdString();
        EXPECT_EQ(sqlite3Finds(where), kept(keep)) << where.toStdString();
        if (isPg())
            EXPECT_EQ(psqlFinds(where), kept(keep)) << rt::sql::forPostgres(where).toStdString();
    };
    for (const Op &o : ops)
        for (const QString &v : values)
            check(QString(), true, {{"fb_xsxx.name", o.op, v}}, [&](K k) { return o.holds(k.name, v); });
    // the quick form: fuzzy (LIKE) and exact (=)
    for (const QString &v : values) {
        check(v, false, {}, [&](K k) { return fold(k.name).contains(fold(v)); });
        check(v, true, {}, [&](K k) { return k.name == v; });
    }
    EXPECT_EQ(conditions, (ops.size() + 2) * values.size());
}

} // namespace
