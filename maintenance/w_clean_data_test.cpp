// The clear-data window: the list leaves out the "sys" and "pub" tables and
// opens with the stored ticks; clicks, 全选 and 反选 change the ticks;
// clearing asks first and empties exactly the ticked tables (checked with
// the database's own client, on the embedded database and on PostgreSQL);
// a refused DELETE leaves every table as it was; names that are no data
// table of this database are refused; nothing ticked and other roles.
#include "maintenance/w_clean_data.h"

#include "maintenance/maintenance_test_support.h"
#include "runtime/dw/control/datawindowcontrol.h"

namespace {

using maintenancetest::WindowTest;
using Engine = rt::Transaction::Engine;

const QStringList kCatalog = {
    QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (1, '张三')"),
    QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (2, '李四')"),
    QStringLiteral("INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (1, 2)"),
    QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (1, '民族', 1, '汉族')"),
    QStringLiteral("INSERT INTO pbcattbl (pbt_tnam, pbt_cmnt, pbd_fitl) VALUES ('sys_code', '条件代码', 'N')"),
    QStringLiteral("INSERT INTO pbcattbl (pbt_tnam, pbt_cmnt, pbd_fitl) VALUES ('pub_code', '代码', 'N')"),
    QStringLiteral("INSERT INTO pbcattbl (pbt_tnam, pbt_cmnt, pbd_fitl) VALUES (' fb_kskm ', '考试科目', 'n')"),
};

class CleanData : public WindowTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        if (!prepare(GetParam(), kCatalog))
            GTEST_SKIP() << "no PostgreSQL server for the tests (.ci/run starts one)";
    }
    // Row counts of the data tables the test looks at.
    QString counts() const
    {
        return query(QStringLiteral("SELECT (SELECT count(*) FROM fb_xsxx), (SELECT count(*) FROM fb_bzrcq), "
                                    "(SELECT count(*) FROM fb_kskm), (SELECT count(*) FROM sys_code)"));
    }
    // The row of the list showing a comment.
    static long rowOf(w_clean_data *w, const QString &comment)
    {
        for (long r = 1; r <= w->dw_1->rowCount(); ++r)
            if (w->dw_1->getItemString(r, QStringLiteral("pbt_cmnt")) == comment)
                return r;
        return 0;
    }
    static QString ticks(w_clean_data *w)
    {
        QStringList l;
        for (long r = 1; r <= w->dw_1->rowCount(); ++r)
            l << w->dw_1->getItemString(r, QStringLiteral("pbt_cmnt")) + QLatin1Char('=') + w->dw_1->getItemString(r, QStringLiteral("pbd_fitl"));
        l.sort();
        return l.join(QLatin1Char(' '));
    }
    // A click on a row's tick, as a person does it.
    static void clickTick(w_clean_data *w, long row)
    {
        rt::DataWindowControl *dw = w->dw_1;
        const int x = dw->describe(QStringLiteral("pbd_fitl.x")).toInt();
        const int header = dw->describe(QStringLiteral("DataWindow.Header.Height")).toInt();
        const int detail = dw->describe(QStringLiteral("DataWindow.Detail.Height")).toInt();
        rt::test::clickAt(dw->control(), QPoint(x + 60, header + int(row - 1) * detail + detail / 2));
    }
};

TEST_P(CleanData, TickedTablesAreEmptiedAndTheOthersKept)
{
    const QString before = counts();
    ASSERT_EQ(before, QStringLiteral("2|1|5|1"));
    const bool open = run<w_clean_data>(QStringLiteral("w_clean_data"), [&](w_clean_data *w) {
        EXPECT_EQ(ticks(w), QStringLiteral("学生信息=Y 班主任抽签=Y 考试科目=n")) << "no sys or pub tables";
        // A click on the tick of 学生信息 ticks it; one on its comment does not.
        clickTick(w, rowOf(w, QStringLiteral("学生信息")));
        const long other = rowOf(w, QStringLiteral("班主任抽签"));
        rt::test::clickAt(w->dw_1->control(), QPoint(400, w->dw_1->describe(QStringLiteral("DataWindow.Header.Height")).toInt()
                                                               + int(other - 1) * w->dw_1->describe(QStringLiteral("DataWindow.Detail.Height")).toInt() + 20));
        EXPECT_EQ(w->dw_1->getRow(), other);
        EXPECT_TRUE(w->dw_1->isSelected(other));
        EXPECT_EQ(ticks(w), QStringLiteral("学生信息=N 班主任抽签=Y 考试科目=n"));
        if (!isPg())
            maintenancetest::shoot(w, "clean_data.png");
        rt::test::answerMessageBox(1);   // the question
        rt::test::answerMessageBox(1);   // the success
        rt::test::click(w->cb_clean);
    });
    EXPECT_FALSE(open);
    ASSERT_EQ(boxTexts().size(), 2);
    const auto &q = rt::test::messageBoxes()[0];
    EXPECT_EQ(q.buttons, int(rt::YesNo));
    EXPECT_EQ(q.defaultButton, 2);
    EXPECT_TRUE(q.text.contains(QStringLiteral("学生信息（fb_xsxx）"))) << q.text.toStdString();
    EXPECT_TRUE(q.text.contains(QStringLiteral("考试科目（fb_kskm）"))) << "a stored 'n' counts as ticked, the name trimmed";
    EXPECT_FALSE(q.text.contains(QStringLiteral("班主任抽签")));
    EXPECT_EQ(boxTexts()[1], QStringLiteral("数据清除成功，您可以正常开始使用了!!!"));
    EXPECT_EQ(counts(), QStringLiteral("0|1|0|1"));
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM pbcattbl")), QStringLiteral("5")) << "the catalog is only read";
    EXPECT_FALSE(sqlca.inTransaction());
}

TEST_P(CleanData, ARefusedDeleteLeavesEveryTableAsItWas)
{
    const bool open = run<w_clean_data>(QStringLiteral("w_clean_data"), [&](w_clean_data *w) {
        rt::test::click(w->cb_1);
        EXPECT_EQ(ticks(w), QStringLiteral("学生信息=N 班主任抽签=N 考试科目=N"));
        rt::test::failNextSql(QStringLiteral("fb_bzrcq"), 547, QStringLiteral("violates foreign key constraint"));
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_clean);
    });
    EXPECT_TRUE(open);
    ASSERT_EQ(boxTexts().size(), 2);
    EXPECT_TRUE(boxTexts()[1].contains(QStringLiteral("fb_bzrcq"))) << boxTexts()[1].toStdString();
    EXPECT_TRUE(boxTexts()[1].contains(QStringLiteral("violates foreign key constraint")));
    EXPECT_EQ(counts(), QStringLiteral("2|1|5|1"));
    EXPECT_FALSE(sqlca.inTransaction());
}

INSTANTIATE_TEST_SUITE_P(Engines, CleanData, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto &info) { return info.param == Engine::PostgreSQL ? "PostgreSQL" : "SQLite"; });

class CleanDataEmbedded : public WindowTest {
protected:
    void SetUp() override { ASSERT_TRUE(prepare(Engine::SQLite, kCatalog)); }
};

TEST_F(CleanDataEmbedded, SelectAllTicksEveryRowAndInvertTurnsEachTick)
{
    run<w_clean_data>(QStringLiteral("w_clean_data"), [&](w_clean_data *w) {
        EXPECT_EQ(w->dw_1->rowCount(), 3);
        rt::test::click(w->cb_2);
        QStringList l;
        for (long r = 1; r <= 3; ++r)
            l << w->dw_1->getItemString(r, QStringLiteral("pbd_fitl"));
        l.sort();
        EXPECT_EQ(l, (QStringList{QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("Y")}));
        rt::test::click(w->cb_1);
        for (long r = 1; r <= 3; ++r)
            EXPECT_EQ(w->dw_1->getItemString(r, QStringLiteral("pbd_fitl")), QStringLiteral("N"));
        rt::test::click(w->cb_2);
        for (long r = 1; r <= 3; ++r)
            EXPECT_EQ(w->dw_1->getItemString(r, QStringLiteral("pbd_fitl")), QStringLiteral("Y"));
        rt::test::click(w->cb_cancel);
    });
    // Ticks live only in the window.
    run<w_clean_data>(QStringLiteral("w_clean_data"), [&](w_clean_data *w) {
        EXPECT_EQ(w->dw_1->find(QStringLiteral("pbd_fitl = 'n'"), 1, 3) > 0, true);
    });
}

TEST_F(CleanDataEmbedded, NothingTickedNoAndNamesThatAreNoDataTableDeleteNothing)
{
    rt::test::setSqlLogging(true);
    bool open = run<w_clean_data>(QStringLiteral("w_clean_data"), [&](w_clean_data *w) {
        for (long r = 1; r <= w->dw_1->rowCount(); ++r)
            w->dw_1->setItem(r, QStringLiteral("pbd_fitl"), QStringLiteral("Y"));
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_clean);
        rt::test::click(w->cb_1);
        rt::test::answerMessageBox(2);   // No to the question
        rt::test::click(w->cb_clean);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(boxTexts().first(), QStringLiteral("请选择要清除的数据!!!"));

    // Catalog rows that name no data table of this database.
    for (const QString &name : {QStringLiteral("SYS_USER"), QStringLiteral("PbCatTbl"), QStringLiteral("fb_none"),
                                QStringLiteral("fb_xsxx; DROP TABLE sys_user")}) {
        rt::test::clearMessageBoxes();
        ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("INSERT INTO pbcattbl (pbt_tnam, pbt_cmnt, pbd_fitl) VALUES (?, '坏', 'N')"), {name}), -1);
        ASSERT_EQ(sqlca.commit(), 0);
        open = run<w_clean_data>(QStringLiteral("w_clean_data"), [&](w_clean_data *w) {
            rt::test::click(w->cb_1);
            rt::test::answerMessageBox(1);
            rt::test::click(w->cb_clean);
        });
        EXPECT_TRUE(open) << name.toStdString();
        ASSERT_EQ(boxTexts().size(), 1) << name.toStdString();
        EXPECT_TRUE(boxTexts()[0].contains(name)) << boxTexts()[0].toStdString();
        ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("DELETE FROM pbcattbl WHERE pbt_cmnt = '坏'")), -1);
        ASSERT_EQ(sqlca.commit(), 0);
    }
    for (const QString &s : rt::test::sqlLogTexts())
        EXPECT_FALSE(s.startsWith(QStringLiteral("DELETE FROM \"")) || s.startsWith(QStringLiteral("DELETE FROM fb"))) << s.toStdString();
    EXPECT_EQ(query(QStringLiteral("SELECT (SELECT count(*) FROM fb_xsxx), (SELECT count(*) FROM sqlite_master WHERE name = 'sys_user')")),
              QStringLiteral("2|1"));
}

TEST_F(CleanDataEmbedded, TheSysAndPubPrefixOnTheCatalogRowAndOnTheTrimmedName)
{
    // The list leaves out rows whose stored name begins with "sys" or "pub"
    // exactly as stored; clearing refuses a ticked name that begins with
    // either in any case once trimmed. Names one letter off pass both.
    struct Case {
        const char *name;
        bool listed;
        const char *message;   // "" for a table that is cleared
    } cases[] = {
        {"pub_showplan", false, ""},
        {"sys_menu", false, ""},
        {" PUB_code", true, "数据表 PUB_code 不能清除!!!"},
        {" pub_code", true, "数据表 pub_code 不能清除!!!"},
        {"PUB_code", true, "数据表 PUB_code 不能清除!!!"},
        {"Sys_code", true, "数据表 Sys_code 不能清除!!!"},
        {"  sys_user ", true, "数据表 sys_user 不能清除!!!"},
        {"pubx", false, ""},
        {"pu_code", true, "数据库中没有数据表 pu_code!!!"},
        {"sy_code", true, "数据库中没有数据表 sy_code!!!"},
        {"xpub_code", true, "数据库中没有数据表 xpub_code!!!"},
    };
    // Only the row under test is ticked.
    ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("UPDATE pbcattbl SET pbd_fitl = 'Y'")), -1);
    ASSERT_EQ(sqlca.commit(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt::test::clearMessageBoxes();
        const QString name = QString::fromUtf8(c.name);
        ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("INSERT INTO pbcattbl (pbt_tnam, pbt_cmnt, pbd_fitl) VALUES (?, '试', 'N')"), {name}), -1);
        ASSERT_EQ(sqlca.commit(), 0);
        const bool open = run<w_clean_data>(QStringLiteral("w_clean_data"), [&](w_clean_data *w) {
            const bool listed = w->dw_1->find(QStringLiteral("pbt_cmnt = '试'"), 1, w->dw_1->rowCount()) > 0;
            EXPECT_EQ(listed, c.listed);
            if (!listed) {
                rt::test::click(w->cb_cancel);
                return;
            }
            rt::test::answerMessageBox(1);
            rt::test::click(w->cb_clean);
        });
        if (c.listed) {
            EXPECT_TRUE(open);
            EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8(c.message)});
        }
        ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("DELETE FROM pbcattbl WHERE pbt_cmnt = '试'")), -1);
        ASSERT_EQ(sqlca.commit(), 0);
    }
    EXPECT_EQ(query(QStringLiteral("SELECT (SELECT count(*) FROM sys_code), (SELECT count(*) FROM fb_xsxx)")), QStringLiteral("1|2"));
}

TEST_F(CleanDataEmbedded, OnlyTheSuperUserMayClear)
{
    for (const QString &role : {maintenancetest::kManager, QStringLiteral("一般用户")}) {
        gs_userstatus = role;
        rt::test::clearMessageBoxes();
        rt::test::answerMessageBox(1);
        bool reached = false;
        rt::test::onOpen(QStringLiteral("w_clean_data"), [&](rt::Window *) { reached = true; });
        rt::open(QStringLiteral("w_clean_data"));
        rt::test::clearOnOpen();
        EXPECT_FALSE(reached);
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("对不起，您没有清除数据的权限!!!")});
    }
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM fb_xsxx")), QStringLiteral("2"));
}

} // namespace
