// 代码管理 across a lost connection, on PostgreSQL: its 删除 with the
// server out of reach from each statement on, and the entry's 确定 (add,
// insert, modify) with the server process ended before each of its
// statements. One box says what happened, never that edits are kept where
// none are; the list shows what the box says it shows; nothing is stored
// of the press, and the next press goes.
#include "division/w_code_add.h"
#include "division/w_code_brow.h"
#include "students/two_workstations_test_support.h"

#include "runtime/sql/server_process_test_support.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/ui/driver.h"

namespace {

using namespace students::test;

class CodeListsLost : public TwoWorkstations {
protected:
    void SetUp() override
    {
        if (GetParam() != rt::Transaction::Engine::PostgreSQL)
            GTEST_SKIP() << "the embedded database has no connection to lose";
        TwoWorkstations::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        codes(false);
    }
    void TearDown() override
    {
        rt::test::resetSqlHooks();
        rt::test::clearOnOpen();
        TwoWorkstations::TearDown();
    }
    // 群众 1, 团员 2, 党员 3 of 政治面貌 (tj1); 学生3 holds 团员, and 学生4
    // 党员 where `held`.
    void codes(bool held)
    {
        for (const char *sql : {"UPDATE fb_tiao SET tjm = '政治面貌' WHERE bh = 1", "DELETE FROM sys_code",
                                "INSERT INTO sys_code (bh, code, xh, name) VALUES (1, '政治面貌', 1, '群众')",
                                "INSERT INTO sys_code (bh, code, xh, name) VALUES (2, '政治面貌', 2, '团员')",
                                "INSERT INTO sys_code (bh, code, xh, name) VALUES (3, '政治面貌', 3, '党员')",
                                "UPDATE fb_xsxx SET tj1 = NULL", "UPDATE fb_xsxx SET tj1 = 2 WHERE bh = 3"})
            ASSERT_NE(rt::sql::execute(tr(), QString::fromUtf8(sql)), -1) << tr().SQLErrText.toStdString();
        if (held)
            ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("UPDATE fb_xsxx SET tj1 = 3 WHERE bh = 4")), -1);
        ASSERT_EQ(tr().commit(), 0);
    }
    QString storedCodes()
    {
        return readBack(QStringLiteral("SELECT xh, name FROM sys_code WHERE code = '政治面貌' ORDER BY xh, bh"),
                        [](const QSqlQuery &q) { return q.value(0).toString() + u':' + q.value(1).toString(); })
            .join(u' ');
    }
    static QString shownCodes(w_code_brow *w)
    {
        QStringList shown;
        for (long r = 1; r <= w->dw_2->rowCount(); ++r)
            shown << w->dw_2->getItemString(r, "xh") + u':' + w->dw_2->getItemString(r, "name");
        return shown.join(u' ');
    }
    // 代码管理 opened: `act` runs in it, then it is closed.
    static void inCodes(const std::function<void(w_code_brow *)> &act)
    {
        rt::test::onOpen(QStringLiteral("w_code_brow"), [&](rt::Window *win) {
            auto *w = qobject_cast<w_code_brow *>(win);
            ASSERT_NE(w, nullptr);
            act(w);
            if (w->isOpen())
                rt::closeWindow(w);
        });
        rt::open(QStringLiteral("w_code_brow"));
        rt::test::clearOnOpen();
    }
    // The boxes a press shows (every one answered), the question left out.
    static QStringList boxesOf(const std::function<void()> &press)
    {
        rt::test::clearMessageBoxes();
        const int before = rt::test::pendingMessageBoxAnswers();
        for (int i = 0; i < 4; ++i)
            rt::test::answerMessageBox(1);
        press();
        for (int unused = 0; rt::test::pendingMessageBoxAnswers() > before;)
            rt::test::takeMessageBoxAnswer(unused);
        QStringList out;
        for (const auto &m : rt::test::messageBoxes())
            if (!m.text.startsWith(QStringLiteral("确定要删除")))
                out << m.text;
        return out;
    }
    static QStringList pressDelete(w_code_brow *w, const QString &name)
    {
        long row = 0;
        for (long r = 1; r <= w->dw_2->rowCount() && !row; ++r)
            if (w->dw_2->getItemString(r, "name") == name)
                row = r;
        if (row < 1)
            return {QStringLiteral("(no row %1)").arg(name)};
        w->dw_2->setRow(row);
        w->dw_2->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(row)});
        return boxesOf([w] { rt::test::click(w->cb_delete); });
    }
};
INSTANTIATE_TEST_SUITE_P(Engines, CodeListsLost, ::testing::Values(rt::Transaction::Engine::PostgreSQL), rt::test::engineName);

// The link cut before each statement of 删除 of 党员 (held by nobody) up to
// its COMMIT, and no connection taken until the press has ended: one box;
// where it says the list was read again the list shows what is stored,
// else the rows it showed before; nothing is deleted. The server reachable
// again, the next 删除 deletes 党员.
TEST_P(CodeListsLost, ADeleteWithTheServerOutOfReachSaysWhatTheListShowsAndTheNextOneGoes)
{
    int failed = 0;
    for (int k = 1;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 20) << "the press never ended";
        codes(false);
        auto link = connectThroughLink(sqlca);
        ASSERT_TRUE(link);
        bool met = false;
        inCodes([&](w_code_brow *w) {
            const long pid = rt::test::serverProcessOf(sqlca);
            sqlca.rollback();
            rt::test::beforeSql(QString(), k, [&] {
                met = true;
                link->refuse(true);
                link->cutProgramSide();
            });
            const QStringList told = pressDelete(w, QStringLiteral("党员"));
            rt::test::resetSqlHooks();
            link->refuse(false);
            if (!met) {
                EXPECT_EQ(told, QStringList());
                EXPECT_EQ(storedCodes(), QStringLiteral("1:群众 2:团员"));
                return;
            }
            ++failed;
            ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
            EXPECT_TRUE(told[0].startsWith(QStringLiteral("数据更新失败!!!"))) << told[0].toStdString();
            EXPECT_FALSE(told[0].contains(QStringLiteral("修改仍然保留着"))) << told[0].toStdString();
            EXPECT_EQ(storedCodes(), QStringLiteral("1:群众 2:团员 3:党员"));
            if (told[0].contains(QStringLiteral("列表已经重新检索")))
                EXPECT_EQ(shownCodes(w), storedCodes()) << told[0].toStdString();
            else
                EXPECT_EQ(shownCodes(w), QStringLiteral("1:群众 2:团员 3:党员")) << told[0].toStdString();
            // a value is current, its buttons usable
            EXPECT_GT(w->dw_2->getRow(), 0);
            EXPECT_TRUE(w->cb_delete->isEnabled());
            // The server in reach again, and its process of the cut link
            // ended (as the server does once it learns of the cut): 删除
            // goes.
            rt::test::endServerProcess(*db, pid);
            EXPECT_EQ(pressDelete(w, QStringLiteral("党员")), QStringList());
            EXPECT_EQ(storedCodes(), QStringLiteral("1:群众 2:团员"));
        });
        if (!met)
            break;
    }
    EXPECT_GE(failed, 5) << "the lock, the list, the conditions, the count and the DELETE at least";
}

// An earlier save of this workstation whose COMMIT's answer was lost (its
// outcome learnt at 删除: stored), while another workstation renamed a
// value, and the list cannot be read again: the one box says that the
// earlier save was stored and that the list still shows the rows read
// before, never that it shows the database.
TEST_P(CodeListsLost, AnEarlierSaveLearntStoredWithTheListNotReadAgainIsSaidAsSuch)
{
    auto link = connectThroughLink(sqlca);
    ASSERT_TRUE(link);
    ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("UPDATE fb_xsxx SET tj2 = NULL WHERE bh = 1")), -1) << sqlca.SQLErrText.toStdString();
    link->atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
    link->refuse(true);
    ASSERT_NE(sqlca.commit(), 0);
    link->refuse(false);
    inCodes([&](w_code_brow *w) {
        ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("UPDATE sys_code SET name = '群众改' WHERE bh = 1")), -1);
        ASSERT_EQ(tr().commit(), 0);
        rt::test::beforeSql(QStringLiteral("SELECT sys_code"), 1, [&] {
            link->refuse(true);
            link->cutProgramSide();
        });
        const QStringList told = pressDelete(w, QStringLiteral("党员"));
        rt::test::resetSqlHooks();
        link->refuse(false);
        ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
        EXPECT_EQ(storedCodes(), QStringLiteral("1:群众改 2:团员 3:党员"));
        EXPECT_FALSE(told[0].contains(QStringLiteral("列表已经重新检索"))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("列表没有能重新检索"))) << told[0].toStdString();
        EXPECT_EQ(shownCodes(w), QStringLiteral("1:群众 2:团员 3:党员"));
    });
}

// The entry's 确定 with the server process ended before one of its
// statements: one box, saying that nothing is stored (never that the edits
// are kept: the entry closes), the list read again; the codes and the
// students as they were.
TEST_P(CodeListsLost, AnEntryLostBeforeEachOfItsStatementsSaysOnceThatNothingIsStored)
{
    struct Case {
        const char *mode;
        long row;            // the value picked
        const char *before;  // the statement the process is ended before
    };
    const Case cases[] = {
        {"insert", 2, "SELECT Max ( bh )"},   {"add", 0, "SELECT Max ( bh )"},    {"add", 0, "SELECT Max ( xh )"},
        {"insert", 2, "SELECT sys_code.bh"},  {"insert", 2, "UPDATE \"sys_code\""}, {"insert", 2, "UPDATE fb_xsxx"},
        {"modify", 2, "UPDATE \"sys_code\""}, {"add", 0, "INSERT INTO \"sys_code\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ", ended before " + c.before);
        codes(true);
        inCodes([&](w_code_brow *w) {
            const long pid = rt::test::serverProcessOf(sqlca);
            sqlca.rollback();
            bool met = false;
            rt::test::beforeSql(QString::fromUtf8(c.before), 1, [&] {
                met = true;
                rt::test::endServerProcess(*db, pid);
            });
            if (c.row > 0) {
                w->dw_2->setRow(c.row);
                w->dw_2->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(c.row)});
            }
            rt::test::onOpen(QStringLiteral("w_code_add"), [](rt::Window *win) {
                auto *d = qobject_cast<w_code_add *>(win);
                ASSERT_NE(d, nullptr);
                d->sle_1->setText(QStringLiteral("预备党员"));
                rt::test::click(d->cb_yes);
                if (d->isOpen())
                    rt::test::click(d->cb_cancel);
            });
            const QString mode = QString::fromLatin1(c.mode);
            const QStringList told = boxesOf([&] {
                rt::test::click(mode == QLatin1String("insert") ? w->cb_insert : mode == QLatin1String("modify") ? w->cb_modify : w->cb_add);
            });
            rt::test::clearOnOpen();
            rt::test::resetSqlHooks();
            ASSERT_TRUE(met);
            EXPECT_EQ(storedCodes(), QStringLiteral("1:群众 2:团员 3:党员"));
            EXPECT_EQ(readBack(QStringLiteral("SELECT name || ':' || tj1 FROM fb_xsxx WHERE tj1 IS NOT NULL ORDER BY bh"),
                               [](const QSqlQuery &q) { return q.value(0).toString(); })
                          .join(u' '),
                      QStringLiteral("学生3:2 学生4:3"));
            ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
            EXPECT_TRUE(told[0].startsWith(QStringLiteral("代码更新失败!!!"))) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(QStringLiteral("连接断开"))) << told[0].toStdString();
            EXPECT_FALSE(told[0].contains(QStringLiteral("修改仍然保留着"))) << told[0].toStdString();
            EXPECT_EQ(shownCodes(w), storedCodes());
        });
    }
}

} // namespace
