// The clear-data window: the list leaves out the "sys" and "pub" tables and
// opens with the stored ticks; clicks, 全选 and 反选 change the ticks;
// clearing asks first and empties exactly the ticked tables (checked with
// the database's own client, on the embedded database and on PostgreSQL);
// a refused DELETE leaves every table as it was; names that are no data
// table of this database are refused; nothing ticked and other roles; a
// connection lost at each statement of the clearing or a COMMIT whose
// answer is lost, with a second workstation storing a student meanwhile.
#include "maintenance/w_clean_data.h"

#include "maintenance/maintenance_test_support.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/server_process_test_support.h"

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

// Clearing across a lost connection (PostgreSQL): all or nothing, and the
// message says what was cleared, never speaking of a save.
class CleanDataLost : public CleanData {
protected:
    // The tables as the catalog rows above leave them ("2|1|5|1").
    void fill()
    {
        rt::Transaction &t = db->transaction();
        for (const QString &s : {QStringLiteral("DELETE FROM fb_xsxx"), QStringLiteral("DELETE FROM fb_bzrcq"), QStringLiteral("DELETE FROM fb_kskm"),
                                 QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (1, '张三')"),
                                 QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (2, '李四')"),
                                 QStringLiteral("INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (1, 2)")})
            ASSERT_NE(rt::sql::execute(t, s), -1) << t.SQLErrText.toStdString();
        for (int i = 1; i <= 5; ++i)
            ASSERT_NE(rt::sql::execute(t, QStringLiteral("INSERT INTO fb_kskm (bh, ywm, zwm) VALUES (:b, :y, '<自定义>')"),
                                       {i, QStringLiteral("cj%1").arg(i)}),
                      -1);
        ASSERT_EQ(t.commit(), 0);
    }
    // A second workstation stores a student.
    void otherWorkstationAdds(int bh)
    {
        rt::Transaction b;
        db->configure(b);
        ASSERT_EQ(b.connect(), 0) << b.SQLErrText.toStdString();
        ASSERT_NE(rt::sql::execute(b, QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (:b, '乙生')"), {bh}), -1) << b.SQLErrText.toStdString();
        ASSERT_EQ(b.commit(), 0) << b.SQLErrText.toStdString();
        b.disconnect();
    }
    // sqlca through `link`.
    void connectThrough(const rt::test::PgProxy &link)
    {
        sqlca.disconnect();
        sqlca.ServerName = link.serverName();
        ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        sqlca.AutoCommit = false;
    }
    // Every table ticked, `before` (in the open window), 清除 and 是; then
    // `after` when the window stayed open.
    bool clear(const std::function<void()> &before, const std::function<void(w_clean_data *)> &after)
    {
        return run<w_clean_data>(QStringLiteral("w_clean_data"), [&](w_clean_data *w) {
            rt::test::click(w->cb_1);
            if (before)
                before();
            rt::test::answerMessageBox(1);
            rt::test::answerMessageBox(1);
            rt::test::click(w->cb_clean);
            if (w->isOpen())
                after(w);
        });
    }
    // 清除 and 是 again in the open window: the message it gives.
    static QString clearAgain(w_clean_data *w)
    {
        rt::test::clearMessageBoxes();
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_clean);
        return boxTexts().value(1);
    }
    static void expectNotCleared(const QString &said)
    {
        EXPECT_TRUE(said.startsWith(QStringLiteral("数据清除失败!!!\n"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("保存"))) << "clearing is no save: " << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("成功"))) << said.toStdString();
    }
    const QString kAllTicked = QStringLiteral("学生信息=N 班主任抽签=N 考试科目=N");
    const QString kCleared = QStringLiteral("0|0|0|1");
    const QString kSuccess = QStringLiteral("数据清除成功，您可以正常开始使用了!!!");
};

// The server process of the clearing's connection is ended before each of
// its statements in turn (a DELETE of each ticked table, the COMMIT), and a
// second workstation stores a student right after. Either the loss came
// before anything was written and the clearing ran whole on a new
// connection, or nothing is cleared: the other workstation's student is
// there, the message says that the data was not cleared and that the
// clearing may be run again, the window stays open with its ticks, and
// clearing again empties every ticked table.
TEST_P(CleanDataLost, TheServerProcessEndedAtEachStatementClearsAllOrNothingAndSaysSo)
{
    int notCleared = 0;
    for (int k = 1;; ++k) {
        SCOPED_TRACE("statement " + std::to_string(k));
        ASSERT_LT(k, 20);
        fill();
        const long pid = rt::test::serverProcessOf(sqlca);
        sqlca.rollback();
        rt::test::clearMessageBoxes();
        bool met = false, stayed = false;
        QString said, again;
        clear(
            [&] {
                rt::test::beforeSql(QString(), k, [&] {
                    met = true;
                    rt::test::endServerProcess(*db, pid);
                    otherWorkstationAdds(3);
                });
            },
            [&](w_clean_data *w) {
                stayed = true;
                said = boxTexts().value(1);
                EXPECT_EQ(ticks(w), kAllTicked) << "the ticks are kept";
                EXPECT_EQ(counts(), QStringLiteral("3|1|5|1")) << "nothing cleared, the other workstation's student kept: " << said.toStdString();
                again = clearAgain(w);
            });
        rt::test::resetSqlHooks();
        if (!met) {
            // past the last statement: the clearing ran untouched
            EXPECT_FALSE(stayed);
            EXPECT_EQ(boxTexts().value(1), kSuccess);
            EXPECT_EQ(counts(), kCleared);
            break;
        }
        if (!stayed) {
            // lost before anything was written: the clearing ran whole on a
            // new connection, after the other workstation's student came
            EXPECT_EQ(boxTexts().value(1), kSuccess);
            EXPECT_EQ(counts(), kCleared);
            continue;
        }
        ++notCleared;
        expectNotCleared(said);
        EXPECT_TRUE(said.contains(QStringLiteral("全部数据没有清除")) && said.contains(QStringLiteral("再清除一次"))) << said.toStdString();
        EXPECT_EQ(again, kSuccess);
        EXPECT_EQ(counts(), kCleared);
    }
    EXPECT_GE(notCleared, 3) << "a loss after the first DELETE and before the COMMIT leaves the clearing undone";
}

// A COMMIT whose answer is lost (the proxy swallows the answer, or the
// COMMIT never arrives) is learnt from the server: at once when it can be
// asked, else at the next clearing. The message says whether the data was
// cleared, is not known, or was not cleared this time, never a save; a
// student another workstation stores meanwhile is never cleared by a
// clearing the user was told had failed.
TEST_P(CleanDataLost, ACommitWhoseAnswerIsLostIsLearntAndSaidAsAClearing)
{
    const auto link = rt::test::linkToTestServer();
    ASSERT_TRUE(link);
    connectThrough(*link);
    using At = rt::test::PgProxy::AtCommit;
    const struct {
        const char *what;
        At at;
        bool reachable;        // the server can be asked at once
        const char *first;     // in the first message
        const char *stored;    // the tables after it
        const char *second;    // in the message of the clearing again, the server reachable
        const char *storedThen;
    } cases[] = {
        {"answer swallowed, learnt at once", At::AnswerSwallowed, true, "数据清除成功", "0|0|0|1", "", ""},
        {"answer swallowed, server unreachable", At::AnswerSwallowed, false, "不能确定数据是否已经清除", "0|0|0|1",
         "那次的修改已经写入数据库；这次全部数据没有清除", "1|0|0|1"},
        {"never arrived, server unreachable", At::NeverArrives, false, "不能确定数据是否已经清除", "2|1|5|1", "数据清除成功", "0|0|0|1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fill();
        rt::test::clearMessageBoxes();
        QString said, again, stored;
        bool stayed = false;
        clear(
            [&] {
                link->atCommit(c.at);
                link->refuse(!c.reachable);
            },
            [&](w_clean_data *w) {
                stayed = true;
                said = boxTexts().value(1);
                EXPECT_EQ(ticks(w), kAllTicked);
                stored = counts();
                link->refuse(false);
                otherWorkstationAdds(3);
                again = clearAgain(w);
            });
        link->refuse(false);
        EXPECT_TRUE(link->commitBroken());
        if (c.reachable) {
            EXPECT_FALSE(stayed);
            EXPECT_EQ(boxTexts().value(1), kSuccess);
            EXPECT_EQ(counts(), QString::fromUtf8(c.stored));
            continue;
        }
        ASSERT_TRUE(stayed);
        expectNotCleared(said);
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.first))) << said.toStdString();
        EXPECT_EQ(stored, QString::fromUtf8(c.stored));
        EXPECT_TRUE(again.contains(QString::fromUtf8(c.second))) << again.toStdString();
        if (!again.startsWith(kSuccess))
            expectNotCleared(again);
        EXPECT_EQ(counts(), QString::fromUtf8(c.storedThen));
        EXPECT_FALSE(sqlca.outcomePending());
    }
    sqlca.disconnect();
}

INSTANTIATE_TEST_SUITE_P(Engines, CleanDataLost, ::testing::Values(Engine::PostgreSQL),
                         [](const auto &) { return std::string("PostgreSQL"); });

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
