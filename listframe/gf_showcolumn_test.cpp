// Column display plans applied to a list: which columns and header texts
// show afterwards for the plans stored in pub_showplan, the order of the
// changes, and the lists whose plan changes nothing.
#include "listframe/gf_showcolumn.h"

#include "listframe/listframe_test_support.h"

#include <gtest/gtest.h>

namespace {

// A null fielden or show is stored as SQL NULL, while "" is stored as an empty text, so the cases
// can tell the two apart.
struct PlanRow {
    const char *planname;
    int xh;
    const char *fielden;
    const char *show;
};

// No rows means that no plan is stored. hiddenBefore must not be null, because the test
// dereferences it to see whether it is empty.
struct PlanCase {
    const char *name;
    std::vector<PlanRow> rows;
    const char *hiddenBefore;   // a column hidden before the call, or ""
    // Visible of xh, xh_t, name, name_t afterwards
    QStringList visible;
};

// Serves both the TEST_P cases and the TEST_F tests below. The latter run without a parameter, so
// they must not call GetParam, and nothing in this fixture may call it either.
class ShowColumn : public listtest::ListHost, public ::testing::WithParamInterface<PlanCase> {
protected:
    void SetUp() override
    {
        ListHost::SetUp();
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        // This name is also the planname under which gf_showcolumn looks for the plan, so stored
        // rows must carry dw_code_list to apply.
        ASSERT_EQ(uo->dw_1->setDataObject(QStringLiteral("dw_code_list")), 1);
    }
    // The row {"dw_code_list", 1, "name", nullptr} becomes VALUES (1, 'dw_code_list', 1, 'x',
    // 'name', NULL). The first number is bh, which starts again at 1 with each call; the third
    // value is xh.
    void store(const std::vector<PlanRow> &rows)
    {
        QStringList sql;
        int bh = 1;
        for (const PlanRow &r : rows)
            sql << QStringLiteral("INSERT INTO pub_showplan (bh, planname, xh, fieldcn, fielden, show) VALUES (%1, '%2', %3, 'x', %4, %5)")
                       .arg(bh++)
                       .arg(QString::fromLatin1(r.planname))
                       .arg(r.xh)
                       .arg(r.fielden ? QStringLiteral("'%1'").arg(QString::fromLatin1(r.fielden)) : QStringLiteral("NULL"))
                       .arg(r.show ? QStringLiteral("'%1'").arg(QString::fromLatin1(r.show)) : QStringLiteral("NULL"));
        ASSERT_TRUE(db.run(sql));
    }
    // Covers two columns and their headers; the third column, code, shows up only in the test of
    // the change order.
    QStringList visibility()
    {
        QStringList l;
        for (const char *o : {"xh", "xh_t", "name", "name_t"})
            l << uo->dw_1->describe(QString::fromLatin1(o) + QStringLiteral(".Visible"));
        return l;
    }
    listtest::Database db;
};

TEST_P(ShowColumn, ShowsExactlyThePlannedColumnsAndTheirHeaders)
{
    const PlanCase &c = GetParam();
    store(c.rows);
    // Hides the column but not its header text, so a planned column has to be made visible again
    // by the call.
    if (*c.hiddenBefore)
        uo->dw_1->modify(QString::fromLatin1(c.hiddenBefore) + QStringLiteral(".Visible=0"));
    gf_showcolumn(uo->dw_1);
    EXPECT_EQ(visibility(), c.visible) << c.name;
    // Fails if the call turned redraw off and did not turn it on again.
    EXPECT_TRUE(uo->dw_1->widget()->updatesEnabled());
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

// The result for a list left as defined, used where a plan is missing, belongs to another object
// or names no column.
const QStringList kAll = {"1", "1", "1", "1"};

// The show values "", F and null make no difference, because gf_showcolumn reads only fielden. In
// "only removed columns" the name gone matches nothing and the empty name is skipped, so nothing
// is left to show and the function returns before hiding.
INSTANTIATE_TEST_SUITE_P(
    Plans, ShowColumn,
    ::testing::Values(PlanCase{"no plan", {}, "", kAll},
                      PlanCase{"one column", {{"dw_code_list", 1, "name", nullptr}}, "", {"0", "0", "1", "1"}},
                      PlanCase{"an empty show still shows", {{"dw_code_list", 1, "xh", ""}}, "", {"1", "1", "0", "0"}},
                      PlanCase{"a show of F still shows", {{"dw_code_list", 1, "name", "F"}}, "", {"0", "0", "1", "1"}},
                      PlanCase{"another object's plan", {{"dw_varn_xsxx", 1, "name", "1"}}, "", kAll},
                      PlanCase{"hidden before, in the plan", {{"dw_code_list", 1, "xh", nullptr}}, "xh", {"1", "1", "0", "0"}},
                      PlanCase{"a removed column is passed over",
                               {{"dw_code_list", 1, "gone", nullptr}, {"dw_code_list", 2, "xh", nullptr}}, "", {"1", "1", "0", "0"}},
                      PlanCase{"only removed columns", {{"dw_code_list", 1, "gone", nullptr}, {"dw_code_list", 2, "", nullptr}}, "", kAll},
                      PlanCase{"an empty row shows nothing",
                               {{"dw_code_list", 1, nullptr, nullptr}, {"dw_code_list", 2, "name", nullptr}}, "", {"0", "0", "1", "1"}},
                      PlanCase{"names in any case", {{"dw_code_list", 1, "NAME", nullptr}}, "", {"0", "0", "1", "1"}}));

TEST_F(ShowColumn, HidesAllThenShowsThePlanInItsOrderWithRedrawOff)
{
    // The rows are stored against their xh order, so name, with xh 1, has to be shown ahead of the
    // column xh, which has xh 2.
    store({{"dw_code_list", 2, "xh", nullptr}, {"dw_code_list", 1, "name", nullptr}});
    rt::test::setDwTrace(true);
    gf_showcolumn(uo->dw_1);
    QStringList visible;
    for (const QString &m : rt::test::dwTraceTexts(QStringLiteral("modify")))
        if (m.contains(QLatin1String(".Visible")))
            visible << m;
    // Hiding follows the column order of the list, each column directly followed by its header
    // text; showing follows the plan. The code column is hidden and never shown again.
    EXPECT_EQ(visible, QStringList({"xh.Visible=no", "xh_t.Visible=no", "name.Visible=no", "name_t.Visible=no", "code.Visible=no",
                                    "code_t.Visible=no", "name.Visible=yes", "name_t.Visible=yes", "xh.Visible=yes",
                                    "xh_t.Visible=yes"}));
}

TEST_F(ShowColumn, WithoutAPlanNothingIsChanged)
{
    rt::test::setDwTrace(true);
    gf_showcolumn(uo->dw_1);
    // Expects no modify of any kind, not just none on Visible, since the function returns as soon
    // as the plan proves empty.
    EXPECT_TRUE(rt::test::dwTraceTexts(QStringLiteral("modify")).isEmpty());
}

TEST_F(ShowColumn, ADeletedPlanLeavesAReloadedListAsDefined)
{
    store({{"dw_code_list", 1, "name", nullptr}});
    gf_showcolumn(uo->dw_1);
    ASSERT_EQ(visibility(), QStringList({"0", "0", "1", "1"}));
    ASSERT_TRUE(db.run({QStringLiteral("DELETE FROM pub_showplan WHERE planname = 'dw_code_list'")}));
    // Setting the data object again brings back the defined visibility. Without the reload the
    // columns would stay hidden, as gf_showcolumn with no plan touches nothing.
    uo->dw_1->setDataObject(QStringLiteral("dw_code_list"));
    gf_showcolumn(uo->dw_1);
    EXPECT_EQ(visibility(), kAll);
}

TEST_F(ShowColumn, IsReachedByNameAndANullListIsTheNullObjectError)
{
    store({{"dw_code_list", 1, "name", nullptr}});
    rt::Args args{QVariant::fromValue<QObject *>(uo->dw_1)};
    rt::callGlobal(QStringLiteral("gf_showcolumn"), args);
    EXPECT_EQ(visibility(), QStringList({"0", "0", "1", "1"}));
    EXPECT_THROW(gf_showcolumn(nullptr), rt::RuntimeError);
}

} // namespace
