// The query entry: cancel and the close box change nothing, a condition
// governs one retrieval, the list's own SELECT comes back, a second query
// starts from it again, a refused condition leaves the list as it was.
#include "query/gf_query.h"
#include "query/query_test_support.h"
#include "query/w_query.h"

using namespace query::test;

namespace {

// Each test starts from a list of six loaded students and from the SELECT that list had before any
// query. The tests answer the builder through run, fill in its conditions through condition, and
// then compare the list's rows and SELECT with that starting state.
class QueryEntry : public QueryTest {
protected:
    void SetUp() override
    {
        QueryTest::SetUp();
        // Student 1 has zcj 100 and sex 1, student 6 has zcj 600 and sex 0. So zcj >= 400 gives 4
        // 5 6, sex = 1 gives 1 3 5, and only 5 meets both.
        for (int i = 1; i <= 6; ++i) {
            Student s;
            s.bh = i;
            s.ksh = 600 + i;
            s.name = QStringLiteral("学生%1").arg(i);
            s.sex = i % 2;
            s.zcj = 100 * i;
            addStudent(s);
        }
        openList();
        select = list->dw_1->describe(QStringLiteral("DataWindow.Table.Select"));
    }
    // Runs the query command with the builder answered by `act`.
    void run(const std::function<void(w_query *)> &act)
    {
        // The hook has to be in place before ue_query is triggered, because the builder opens and
        // is answered inside that event. It holds act by reference, so it is cleared before run
        // returns.
        rt::test::onOpen(QStringLiteral("w_query"), [&](rt::Window *win) {
            rt::processPosted();
            act(dynamic_cast<w_query *>(win));
        });
        list->triggerEvent(QStringLiteral("ue_query"));
        rt::test::clearOnOpen(QStringLiteral("w_query"));
    }
    static void condition(w_query *w, const char *field, const char *op, const char *value)
    {
        w->tab_1->selectTab(2);
        w->tab_1->selectTab(2);
        rt::test::click(w->pb_add);
        const QString db = QString::fromLatin1(field);
        w->dw_4->setItem(1, "column_name", db);
        // The test raises itemchanged itself, passing the row, the column and the new value, so
        // the choice of field is handled before the operator and the value are set.
        w->dw_4->triggerEvent(QStringLiteral("itemchanged"),
                              rt::Args{QVariant::fromValue<qlonglong>(1), QVariant::fromValue(rt::DWObject{"column_name", "column", "detail"}), db});
        w->dw_4->setItem(1, "column_compare", QString::fromLatin1(op));
        w->dw_4->setItem(1, "column_result", QString::fromLatin1(value));
    }
    QString select;
};

TEST_F(QueryEntry, CancelEscAndTheCloseBoxChangeNothing)
{
    rt::test::setSqlLogging(true);
    for (int how = 0; how < 3; ++how) {
        rt::test::clearSqlLog();
        run([&](w_query *w) {
            // A name is entered first, so that each way of leaving has some input to discard.
            w->dw_1->setItem(1, "name", QStringLiteral("学生1"));
            if (how == 0)
                rt::test::click(w->pb_cancel);
            else if (how == 1)
                rt::test::pressKey(w, Qt::Key_Escape);
            else
                rt::test::closeBox(w);
        });
        EXPECT_EQ(rt::test::opens().back().answer, QStringLiteral("cancel")) << how;
        EXPECT_EQ(list->dw_1->rowCount(), 6);
        EXPECT_EQ(list->dw_1->describe(QStringLiteral("DataWindow.Table.Select")), select);
        // Retrieving again would give the same six rows, so only the log can show that no
        // retrieval ran. Statements with DISTINCT are let through; any other that reads fb_xsxx
        // fails the test.
        for (const QString &s : rt::test::sqlLogTexts())
            EXPECT_FALSE(s.contains(QStringLiteral("FROM fb_xsxx"), Qt::CaseInsensitive) && !s.contains(QStringLiteral("DISTINCT")))
                << s.toStdString();
    }
    EXPECT_TRUE(texts().isEmpty());
}

TEST_F(QueryEntry, AConditionGovernsOneRetrievalAndTheNextQueryStartsFromTheListsOwnSelect)
{
    run([&](w_query *w) {
        condition(w, "fb_xsxx.zcj", ">=", "400");
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(column(QStringLiteral("bh")), QStringLiteral("4 5 6"));
    EXPECT_EQ(list->dw_1->describe(QStringLiteral("DataWindow.Table.Select")), select);

    // Had the first condition stayed in the SELECT, both would apply and only student 5 would be
    // left.
    run([&](w_query *w) {
        condition(w, "fb_xsxx.sex", "=", "1");
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(column(QStringLiteral("bh")), QStringLiteral("1 3 5"));   // not only 5
    EXPECT_EQ(list->dw_1->describe(QStringLiteral("DataWindow.Table.Select")), select);

    // Confirming with nothing stated retrieves the list's own rows.
    run([&](w_query *w) { rt::test::click(w->pb_ok); });
    EXPECT_EQ(list->dw_1->rowCount(), 6);
    EXPECT_TRUE(texts().isEmpty());

    // A condition without rows says so.
    ok();
    run([&](w_query *w) {
        // The highest zcj is 600, so the statement runs but finds nothing.
        condition(w, "fb_xsxx.zcj", ">", "1000");
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(list->dw_1->rowCount(), 0);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("没有找到符合条件的记录!!!")});
    EXPECT_EQ(titles().value(0), kTitle);
}

TEST_F(QueryEntry, ARefusedConditionIsReportedAndLeavesTheListAsItWas)
{
    // The list is narrowed to three rows first: a refused query that retrieved anyway would then
    // show up as a different set of rows.
    run([&](w_query *w) {
        condition(w, "fb_xsxx.zcj", "<", "350");
        rt::test::click(w->pb_ok);
    });
    ASSERT_EQ(column(QStringLiteral("bh")), QStringLiteral("1 2 3"));
    ok();
    // Closing with a return text bypasses the builder's own fields and hands gf_query a condition
    // on a column the database does not know, so its probe statement fails before the list's
    // SELECT is touched.
    run([&](w_query *w) { rt::closeWithReturn(w, QStringLiteral("no_such_column = 1")); });
    ASSERT_EQ(texts().size(), 1);
    EXPECT_TRUE(texts().at(0).startsWith(QStringLiteral("查询条件错误!!!\n错误信息："))) << texts().at(0).toStdString();
    // The column's name can only come from the database's error text, which shows that the text
    // reached the message.
    EXPECT_TRUE(texts().at(0).contains(QStringLiteral("no_such_column"))) << texts().at(0).toStdString();
    EXPECT_EQ(column(QStringLiteral("bh")), QStringLiteral("1 2 3"));
    EXPECT_EQ(list->dw_1->describe(QStringLiteral("DataWindow.Table.Select")), select);
    // The connection goes on working.
    run([&](w_query *w) { rt::test::click(w->pb_ok); });
    // Six rows also show that the earlier zcj < 350 is gone.
    EXPECT_EQ(list->dw_1->rowCount(), 6);
}

} // namespace
