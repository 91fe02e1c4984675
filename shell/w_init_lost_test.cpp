// A first-run set-up whose COMMIT's answer never comes back while the server
// cannot be asked about it, on PostgreSQL through a link the test controls:
// the window says it cannot tell, a second workstation's set-up meanwhile
// finds the school set up, and 确定 pressed again learns from the server
// that this set-up is the one stored and says so, instead of calling it a
// second set-up.
#include "shell/w_init.h"

#include "runtime/core/message.h"
#include "runtime/dw/datastore.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/messagebox.h"
#include "session/engine_test_support.h"
#include "session/session.h"
#include "users/password.h"

#include <QCoreApplication>
#include <QSqlQuery>

namespace {

class LostSetUp : public sessiontest::EngineSessionTest {
protected:
    void TearDown() override
    {
        for (rt::Window *w : rt::openWindows())
            rt::closeWindow(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gs_xxmc.clear();
        rt::test::clearMessageBoxes();
        EngineSessionTest::TearDown();
    }
    static QString boxes()
    {
        QStringList out;
        for (const auto &m : rt::test::messageBoxes())
            out << m.text;
        return out.join(u'/');
    }
    QString client(const QString &select)
    {
        rt::Transaction third;
        db->configure(third);
        EXPECT_EQ(third.connect(), 0);
        QSqlQuery q(third.database());
        EXPECT_TRUE(q.exec(select)) << select.toStdString();
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString();
        third.disconnect();
        return rows.join(u' ');
    }
    // The other workstation's set-up of 乙中学: what store() answered.
    int storeElsewhere()
    {
        rt::Transaction t;
        db->configure(t);
        if (t.connect() != 0)
            return -1;
        t.AutoCommit = false;
        rt::DataStore school, users;
        school.setDataObject(QStringLiteral("dw_company"));
        users.setDataObject(QStringLiteral("dw_user_brow"));
        school.setTransObject(&t);
        school.setItem(school.insertRow(0), "xxmc", QStringLiteral("乙中学"));
        QString err;
        const int stored = int(w_init::store(t, school, users, QStringLiteral("yi"), password::hash(QStringLiteral("pw2")), err));
        t.rollback();
        t.disconnect();
        return stored;
    }
};

// Pressed again as it was, or after the school's name, the administrator
// and the password were typed anew: what is said is what is stored (the
// earlier 确定's), and the name the program goes on with is the stored one.
TEST_P(LostSetUp, ASetUpWhoseAnswerWasLostIsLearntStoredAndSaid)
{
    for (const bool retyped : {false, true}) {
        SCOPED_TRACE(retyped ? "typed anew before 确定 again" : "确定 again as it was");
        ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("DELETE FROM sys_school")), -1);
        ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("DELETE FROM sys_user")), -1);
        ASSERT_EQ(tr().commit(), 0);
        gs_xxmc.clear();
        const auto link = rt::test::linkToTestServer();
        ASSERT_TRUE(link);
        sqlca.disconnect();
        sqlca.ServerName = link->serverName();
        ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        sqlca.AutoCommit = false;

        QString first, other, again;
        int otherStored = -2;
        bool closed = false;
        rt::test::onOpen(QStringLiteral("w_init"), [&](rt::Window *w) {
            auto *win = qobject_cast<w_init *>(w);
            ASSERT_NE(win, nullptr);
            win->dw_1->setItem(1, "xxmc", QStringLiteral("甲中学"));
            rt::test::type(win->sle_2, QStringLiteral("jia"));
            rt::test::type(win->sle_3, QStringLiteral("pw1"));
            rt::test::type(win->sle_4, QStringLiteral("pw1"));
            link->atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
            link->refuse(true);
            rt::test::clearMessageBoxes();
            rt::test::answerMessageBox(1);
            rt::test::click(win->cb_yes);
            first = boxes();
            link->refuse(false);
            // the other workstation's set-up meets this one's school
            otherStored = storeElsewhere();
            if (retyped) {
                win->dw_1->setItem(1, "xxmc", QStringLiteral("丙中学"));
                win->sle_2->setText(QString());
                win->sle_3->setText(QString());
                win->sle_4->setText(QString());
                rt::test::type(win->sle_2, QStringLiteral("bing"));
                rt::test::type(win->sle_3, QStringLiteral("pw9"));
                rt::test::type(win->sle_4, QStringLiteral("pw9"));
            }
            rt::test::clearMessageBoxes();
            rt::test::answerMessageBox(1);
            rt::test::click(win->cb_yes);
            again = boxes();
            closed = win->isClosed();
            if (!closed)
                rt::test::click(win->cb_cancel);
        });
        rt::message().clear();
        EXPECT_EQ(rt::open(QStringLiteral("w_init")), 1);
        rt::test::clearOnOpen();
        EXPECT_TRUE(link->commitBroken());
        EXPECT_TRUE(first.contains(QStringLiteral("不能确定"))) << first.toStdString();
        EXPECT_EQ(otherStored, int(w_init::Stored::SetUpAlready));
        EXPECT_TRUE(again.startsWith(QStringLiteral("恭喜：系统初始化成功!!!"))) << again.toStdString();
        EXPECT_TRUE(again.contains(QStringLiteral("已经写入数据库"))) << again.toStdString();
        EXPECT_FALSE(again.contains(QStringLiteral("不能再次初始化"))) << again.toStdString();
        if (retyped) {
            // the stored set-up named, and the later typing said not stored
            EXPECT_TRUE(again.contains(QStringLiteral("学校名称“甲中学”"))) << again.toStdString();
            EXPECT_TRUE(again.contains(QStringLiteral("系统管理员“jia”"))) << again.toStdString();
            EXPECT_TRUE(again.contains(QStringLiteral("没有保存"))) << again.toStdString();
        }
        EXPECT_TRUE(closed);
        EXPECT_EQ(rt::test::opens().back().answer, QStringLiteral("success"));
        EXPECT_EQ(gs_xxmc, QStringLiteral("甲中学"));
        EXPECT_EQ(client(QStringLiteral("SELECT xxmc FROM sys_school")), QStringLiteral("甲中学"));
        EXPECT_EQ(client(QStringLiteral("SELECT username FROM sys_user")), QStringLiteral("jia"));
        EXPECT_EQ(int(password::verify(QStringLiteral("pw1"), client(QStringLiteral("SELECT password FROM sys_user")))),
                  int(password::Check::Right));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, LostSetUp, ::testing::Values(rt::Transaction::Engine::PostgreSQL), rt::test::engineName);

} // namespace
