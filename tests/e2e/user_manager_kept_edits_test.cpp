// The user manager keeps the edits of a save lost with its connection and
// saves them with the next operation. The next operation may be the add
// dialog's save: when that one is lost too, the manager's kept edits are
// still either kept (as the message says) or said to be gone.
#include "controls/uo_dwsort.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/sql/client_test_support.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/server_process_test_support.h"
#include "runtime/ui/driver.h"
#include "session/test_support.h"
#include "tests/e2e/pg_windows_test_support.h"
#include "users/w_user_manager.h"

#include <gtest/gtest.h>

namespace {

long rowOf(rt::DataWindowControl *dw, const QString &name)
{
    for (long r = 1; r <= dw->rowCount(); ++r)
        if (dw->getItemString(r, "username") == name)
            return r;
    return 0;
}

class UserManagerKept : public e2etest::PgWindows<> {
protected:
    void SetUp() override
    {
        PgWindows::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        rt::Transaction b;
        db->configure(b);
        ASSERT_EQ(b.connect(), 0);
        for (const char *sql :
             {"DELETE FROM sys_user",
              "INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES ('admin', '管理员', '超级用户', 'x', 'U')",
              "INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES ('zhou', '周', '一般用户', 'x', 'U')"})
            ASSERT_NE(rt::sql::execute(b, QString::fromUtf8(sql)), -1) << b.SQLErrText.toStdString();
        ASSERT_EQ(b.commit(), 0);
        b.disconnect();
    }
    // The server process of the window's connection ended just before the
    // next COMMIT: what the save wrote is taken back, nothing is stored.
    void loseNextCommit()
    {
        const long pid = rt::test::serverProcessOf(sqlca);
        sqlca.rollback();
        rt::test::beforeSql(QStringLiteral("COMMIT"), 1, [this, pid] { rt::test::endServerProcess(*db, pid); });
    }
    // 暂停 of zhou in the manager, its save lost with its connection (the
    // question answered yes); what the boxes said.
    QString suspendZhouLost(w_user_manager *m)
    {
        m->dw_1->setRow(rowOf(m->dw_1, QStringLiteral("zhou")));
        rt::test::clearMessageBoxes();
        loseNextCommit();
        rt::test::answerMessageBox(1);
        rt::test::click(m->cb_stop);
        rt::test::resetSqlHooks();
        return sessiontest::boxTexts().join(u'/');
    }
};

TEST_F(UserManagerKept, AnAddLostAfterALostSaveKeepsTheManagersEditsOrSaysTheyAreGone)
{
    QString suspendSaid, addSaid;
    long keptAfterSuspend = -1, keptAfterAdd = -1;
    QString zhouShown;
    rt::test::onOpen(QStringLiteral("w_user_add"), [&](rt::Window *w) {
        rt::test::type(w->control<rt::SingleLineEdit>(QStringLiteral("sle_1")), QStringLiteral("wang"));
        rt::test::type(w->control<rt::DropDownListBox>(QStringLiteral("ddlb_2")), QStringLiteral("王"));
        rt::test::clearMessageBoxes();
        loseNextCommit();
        rt::test::answerMessageBox(1);
        rt::test::click(w->control<rt::CommandButton>(QStringLiteral("cb_yes")));
        rt::test::resetSqlHooks();
        addSaid = sessiontest::boxTexts().join(u'/');
        rt::test::click(w->control<rt::CommandButton>(QStringLiteral("cb_cancel")));
    });
    sessiontest::actInWindow<w_user_manager>(
        QStringLiteral("w_user_manager"),
        [&](w_user_manager *m) {
            suspendSaid = suspendZhouLost(m);
            keptAfterSuspend = m->dw_1->modifiedCount() + m->dw_1->deletedCount();
            // the next operation: an account added, its save lost too
            rt::test::click(m->cb_add);
            keptAfterAdd = m->dw_1->modifiedCount() + m->dw_1->deletedCount();
            const long zhou = rowOf(m->dw_1, QStringLiteral("zhou"));
            zhouShown = zhou > 0 ? m->dw_1->getItemString(zhou, "usertag") : QString();
        },
        [] { rt::open(QStringLiteral("w_user_manager")); });

    ASSERT_TRUE(suspendSaid.contains(QStringLiteral("修改仍然保留着"))) << suspendSaid.toStdString();
    ASSERT_GT(keptAfterSuspend, 0) << "the suspend is kept, as said";
    EXPECT_EQ(query("SELECT usertag FROM sys_user WHERE username = 'zhou'"), QStringLiteral("U"));
    EXPECT_EQ(query("SELECT count(*) FROM sys_user WHERE username = 'wang'"), QStringLiteral("0"));
    // The add's save lost: the message says the edits are kept. The
    // manager's suspend, promised to be saved with the next operation,
    // must then still be there, or be said to be gone.
    if (addSaid.contains(QStringLiteral("修改仍然保留着")) && !addSaid.contains(QStringLiteral("重新检索")))
        EXPECT_EQ(zhouShown, QStringLiteral("S")) << "the manager's kept suspend dropped without a word: " << addSaid.toStdString()
                                                   << " (edits pending " << keptAfterAdd << ")";
}

} // namespace

// A suspend whose COMMIT never reaches the server while it cannot be asked:
// whether it was stored is not known, and the edits stay. Another
// workstation then changes or deletes that account, or does nothing; the
// next operation learns that the COMMIT was taken back and saves the kept
// suspend with its own: stored once, never over the other workstation's
// change, and a refusal is said.
TEST_F(UserManagerKept, AKeptSaveLearntTakenBackMeetsTheOtherWorkstation)
{
    struct Other {
        const char *what;
        const char *sql;   // empty: nothing
        const char *zhou;  // zhou's truename/usertag at the end ("" when gone)
        const char *li;    // li's usertag at the end
    };
    const Other cases[] = {
        {"alone", "", "周/S", "U"},
        {"another workstation renames the account", "UPDATE sys_user SET truename = '周改' WHERE username = 'zhou'", "周改/U", "R"},
        {"another workstation deletes the account", "DELETE FROM sys_user WHERE username = 'zhou'", "", "R"},
    };
    for (const Other &o : cases) {
        SCOPED_TRACE(o.what);
        rt::test::clearOnOpen();
        sessiontest::closeAllWindows();
        if (sqlca.isConnected())
            sqlca.disconnect();
        {
            rt::Transaction b;
            db->configure(b);
            ASSERT_EQ(b.connect(), 0);
            for (const char *sql :
                 {"DELETE FROM sys_user",
                  "INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES ('admin', '管理员', '超级用户', 'x', 'U')",
                  "INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES ('zhou', '周', '一般用户', 'x', 'U')",
                  "INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES ('li', '李', '一般用户', 'x', 'R')"})
                ASSERT_NE(rt::sql::execute(b, QString::fromUtf8(sql)), -1) << b.SQLErrText.toStdString();
            ASSERT_EQ(b.commit(), 0);
            b.disconnect();
        }
        const auto link = rt::test::linkToTestServer();
        ASSERT_TRUE(link);
        db->configure(sqlca);
        sqlca.ServerName = link->serverName();
        ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        sqlca.AutoCommit = false;
        QString first, next;
        long keptFirst = -1;
        sessiontest::actInWindow<w_user_manager>(
            QStringLiteral("w_user_manager"),
            [&](w_user_manager *m) {
                m->dw_1->setRow(rowOf(m->dw_1, QStringLiteral("zhou")));
                rt::test::clearMessageBoxes();
                link->atCommit(rt::test::PgProxy::AtCommit::NeverArrives);
                link->refuse(true);
                rt::test::answerMessageBox(1);
                rt::test::click(m->cb_stop);
                link->refuse(false);
                first = sessiontest::boxTexts().join(u'/');
                keptFirst = m->dw_1->modifiedCount();
                if (*o.sql) {
                    rt::Transaction b;
                    db->configure(b);
                    ASSERT_EQ(b.connect(), 0);
                    ASSERT_NE(rt::sql::execute(b, QString::fromUtf8(o.sql)), -1);
                    ASSERT_EQ(b.commit(), 0);
                    b.disconnect();
                }
                rt::test::clearMessageBoxes();
                m->dw_1->selectRow(0, false);
                m->dw_1->setRow(rowOf(m->dw_1, QStringLiteral("li")));
                m->dw_1->selectRow(rowOf(m->dw_1, QStringLiteral("li")), true);
                rt::test::answerMessageBox(1);
                rt::test::click(m->cb_right);
                int unused = 0;
                while (rt::test::takeMessageBoxAnswer(unused)) {
                }
                next = sessiontest::boxTexts().join(u'/');
            },
            [] { rt::open(QStringLiteral("w_user_manager")); });
        EXPECT_TRUE(first.contains(QStringLiteral("不能确定"))) << first.toStdString();
        EXPECT_GT(keptFirst, 0);
        const QString zhou = query("SELECT truename || '/' || usertag FROM sys_user WHERE username = 'zhou'");
        EXPECT_EQ(zhou, QString::fromUtf8(o.zhou)) << next.toStdString();
        EXPECT_EQ(query("SELECT usertag FROM sys_user WHERE username = 'li'"), QString::fromUtf8(o.li)) << next.toStdString();
        if (*o.sql)
            EXPECT_FALSE(next.isEmpty()) << "the other workstation's change met without a word";
        else
            EXPECT_TRUE(next.isEmpty()) << next.toStdString();
        sqlca.disconnect();
    }
}

// The edits kept after a lost save, and the window closed before any other
// operation: its message asked to save again, and the user manager has no
// save of its own. Closing must not drop them without a word.
TEST_F(UserManagerKept, ClosingWithKeptEditsDoesNotDropThemWithoutAWord)
{
    QString lost, closing;
    bool stillOpen = false;
    sessiontest::actInWindow<w_user_manager>(
        QStringLiteral("w_user_manager"),
        [&](w_user_manager *m) {
            lost = suspendZhouLost(m);
            ASSERT_GT(m->dw_1->modifiedCount(), 0);
            rt::test::clearMessageBoxes();
            for (int i = 0; i < 3; ++i)
                rt::test::answerMessageBox(1);
            rt::test::click(m->cb_close);
            int unused = 0;
            while (rt::test::takeMessageBoxAnswer(unused)) {
            }
            closing = sessiontest::boxTexts().join(u'/');
            stillOpen = m->isOpen();
        },
        [] { rt::open(QStringLiteral("w_user_manager")); });
    ASSERT_TRUE(lost.contains(QStringLiteral("修改仍然保留着"))) << lost.toStdString();
    const QString zhou = query("SELECT usertag FROM sys_user WHERE username = 'zhou'");
    EXPECT_TRUE(stillOpen || !closing.isEmpty() || zhou == QStringLiteral("S"))
        << "the kept suspend dropped at closing without a word (stored: " << zhou.toStdString() << ")";
}
