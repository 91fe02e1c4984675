// The lists saved by the program's one generic save (the user manager, code
// maintenance, a set-up list, the menu update) across a lost connection, on
// PostgreSQL: the server process of the window's connection is ended before
// each statement of the save in turn, alone and with a second workstation
// changing the same row right after the loss. Each window keeps its edits
// and says so, or reads its list again and says that; nothing is stored
// half or twice; the other workstation's change is never overwritten, and
// where this workstation's edit is then not stored, it is said.
#include "controls/uo_dwsort.h"
#include "division/w_code_brow.h"
#include "navigation/w_update_menu.h"
#include "runtime/core/strings.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/sql/client_test_support.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/server_process_test_support.h"
#include "runtime/ui/driver.h"
#include "session/test_support.h"
#include "tests/e2e/pg_windows_test_support.h"
#include "users/w_user_manager.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

rt::DataWindowControl *listOf(rt::Window *w, const char *name)
{
    return rt::DataWindowControl::fromObject(w->control(QString::fromLatin1(name)));
}

// The row of `list` whose `column` reads `text`; 0 when none does.
long rowOf(rt::DataWindowControl *dw, const char *column, const QString &text)
{
    for (long r = 1; r <= dw->rowCount(); ++r)
        if (dw->getItemString(r, QString::fromLatin1(column)) == text)
            return r;
    return 0;
}

// The menu file the update reads: the stored menu with one text changed.
QString g_menuFile;

struct ListCase {
    const char *what;
    const char *window;
    const char *list;                        // its list control
    QStringList reset;                       // the rows the case starts from
    std::function<void(rt::Window *)> save;  // the edit and the press that saves it
    std::function<void(rt::Window *)> again; // the press that saves again in the open window
    const char *stored;                      // what the save changes, read with psql
    const char *before;
    const char *after;
    const char *other;                       // the second workstation's change of the same row
    const char *otherHeld;                   // answers 1 while that change is stored
    // another save in the open window after a failed one (`again` when none)
    std::function<void(rt::Window *)> next = {};
};

const ListCase kCases[] = {
    {"user manager: suspending an account", "w_user_manager", "dw_1",
     {QStringLiteral("DELETE FROM sys_user"),
      QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES ('admin', '管理员', '超级用户', 'x', 'U')"),
      QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES ('zhou', '周', '一般用户', 'x', 'U')"),
      QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES ('li', '李', '一般用户', 'x', 'R')")},
     [](rt::Window *w) {
         auto *m = static_cast<w_user_manager *>(w);
         m->dw_1->setRow(rowOf(m->dw_1, "username", QStringLiteral("zhou")));
         rt::test::click(m->cb_stop);
     },
     [](rt::Window *w) {
         // the next operation saves what is kept with its own
         auto *m = static_cast<w_user_manager *>(w);
         m->dw_1->setRow(rowOf(m->dw_1, "username", QStringLiteral("li")));
         rt::test::click(m->cb_right);
     },
     "SELECT usertag FROM sys_user WHERE username = 'zhou'", "U", "S", "UPDATE sys_user SET truename = '周改' WHERE username = 'zhou'",
     "SELECT count(*) FROM sys_user WHERE truename = '周改'"},
    {"code maintenance: deleting a value", "w_code_brow", "dw_2",
     {QStringLiteral("DELETE FROM sys_code"), QStringLiteral("UPDATE fb_tiao SET tjm = '城乡' WHERE bh = 2"),
      QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (1, '城乡', 1, '城镇')"),
      QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (2, '城乡', 2, '农村')"),
      QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (6, '城乡', 7, '山区')")},
     [](rt::Window *w) {
         auto *c = static_cast<w_code_brow *>(w);
         const long row = rowOf(c->dw_2, "name", QStringLiteral("山区"));
         if (row < 1)
             return;   // (another workstation renamed it: nobody deletes it)
         c->dw_2->setRow(row);
         rt::test::click(c->cb_delete);
     },
     {}, "SELECT count(*) FROM sys_code WHERE bh = 6", "1", "0", "UPDATE sys_code SET name = '山地' WHERE bh = 6",
     "SELECT count(*) FROM sys_code WHERE name = '山地'",
     [](rt::Window *w) {
         // the values read again, another one deleted
         auto *c = static_cast<w_code_brow *>(w);
         c->dw_2->retrieve(c->iw_type);
         c->dw_2->setRow(rowOf(c->dw_2, "name", QStringLiteral("农村")));
         rt::test::click(c->cb_delete);
     }},
    {"a set-up list: renaming a subject", "w_setup_kskm", "dw_1",
     {QStringLiteral("UPDATE fb_kskm SET zwm = '<自定义>'")},
     [](rt::Window *w) {
         rt::DataWindowControl *dw = listOf(w, "dw_1");
         dw->setItem(rowOf(dw, "ywm", QStringLiteral("cj1")), "zwm", QStringLiteral("语文"));
         rt::test::click(w->control<rt::PictureButton>(QStringLiteral("pb_ok")));
     },
     [](rt::Window *w) { rt::test::click(w->control<rt::PictureButton>(QStringLiteral("pb_ok"))); },
     "SELECT count(*) FROM fb_kskm WHERE zwm = '语文'", "0", "1", "UPDATE fb_kskm SET zwm = '乙改' WHERE ywm = 'cj1'",
     "SELECT count(*) FROM fb_kskm WHERE zwm = '乙改'"},
    {"the menu update: the table replaced by a file", "w_update_menu", "dw_1", {},
     [](rt::Window *w) {
         auto *u = static_cast<w_update_menu *>(w);
         u->sle_1->setText(g_menuFile);
         rt::test::click(u->pb_update);
     },
     [](rt::Window *w) { rt::test::click(static_cast<w_update_menu *>(w)->pb_update); },
     "SELECT count(*) FROM sys_menu WHERE bh <> 99", "4", "3",
     // (the update replaces the rows it read: a row added meanwhile stays)
     "INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr) "
     "VALUES (99, 'varn', '系统维护', '乙加', 'nav_about.png', 9, 'w_about', 'W', '', 'T', '', '')",
     "SELECT count(*) FROM sys_menu WHERE bh = 99"},
};

class GenericListLost : public e2etest::PgWindows<::testing::TestWithParam<ListCase>> {
protected:
    void SetUp() override
    {
        PgWindows::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gs_inc = QStringLiteral("Morvel");
        // A navigation file of three rows, in the ANSI code page.
        ASSERT_TRUE(files.isValid());
        g_menuFile = files.filePath(QStringLiteral("menu.txt"));
        QFile f(g_menuFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rt::toAnsi(QStringLiteral("1\tvarn\t学生管理\t学生信息\tnav_students.png\t1\tuo_varn_xsxx\tU\t\tT\tdw_varn_xsxx\t\r\n"
                                          "2\tvarn\t系统维护\t新菜单\tnav_menu.png\t4\tw_update_menu\tW\t\tT\t\t\r\n"
                                          "30\tvarn\t系统维护\t关于\tnav_about.png\t8\tw_about\tW\t\tT\t\t\r\n")));
    }
    // Runs `statements` on a connection of their own: another workstation,
    // or the start of a round.
    void onOtherConnection(const QStringList &statements)
    {
        rt::Transaction b;
        db->configure(b);
        ASSERT_EQ(b.connect(), 0) << b.SQLErrText.toStdString();
        for (const QString &s : statements)
            ASSERT_NE(rt::sql::execute(b, s), -1) << s.toStdString() << ": " << b.SQLErrText.toStdString();
        ASSERT_EQ(b.commit(), 0) << b.SQLErrText.toStdString();
        b.disconnect();
    }
    // The rows the case starts from; for the menu, the seed's first four.
    void reset(const ListCase &c)
    {
        QStringList sql = c.reset;
        if (QByteArray(c.window) == "w_update_menu")
            sql = {QStringLiteral("DELETE FROM sys_menu")};   // the seed's first four rows again below
        onOtherConnection(sql);
        if (QByteArray(c.window) == "w_update_menu") {
            // the seed's rows again
            QFile seed(QStringLiteral(":/db/seed.sql"));
            ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
            QStringList menu;
            QStringList lines;
            for (const QString &line : QString::fromUtf8(seed.readAll()).split(QLatin1Char('\n')))
                if (!line.trimmed().startsWith(QLatin1String("--")))
                    lines << line;
            for (const QString &statement : lines.join(QLatin1Char('\n')).split(QStringLiteral(";\n")))
                if (statement.trimmed().startsWith(QLatin1String("INSERT INTO sys_menu")) && menu.size() < 4)
                    menu << statement.trimmed();
            onOtherConnection(menu);
        }
    }
    static QStringList said() { return sessiontest::boxTexts(); }
    // A press, answering the boxes it shows (a question, a list's own report
    // of a refused statement, the window's message).
    static void press(const std::function<void(rt::Window *)> &act, rt::Window *w)
    {
        for (int i = 0; i < 3; ++i)
            rt::test::answerMessageBox(1);
        act(w);
        int unused = 0;
        while (rt::test::takeMessageBoxAnswer(unused)) {
        }
    }

    QTemporaryDir files;
};

TEST_P(GenericListLost, TheServerProcessEndedAtEachStatementOfTheSave)
{
    const ListCase &c = GetParam();
    const QString window = QString::fromLatin1(c.window);
    const QString before = QString::fromUtf8(c.before), after = QString::fromUtf8(c.after);
    int failed = 0;
    for (const bool other : {false, true}) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::string(other ? "another workstation changes the row after the loss" : "alone") + ", statement "
                         + std::to_string(k));
            ASSERT_LT(k, 40);
            reset(c);
            ASSERT_EQ(query(c.stored), before);
            rt::test::clearMessageBoxes();
            bool met = false;
            long pending = 0;
            QString first, storedFirst;
            QStringList afterAgain;
            sessiontest::actInWindow<rt::Window>(
                window,
                [&](rt::Window *w) {
                    rt::DataWindowControl *dw = listOf(w, c.list);
                    const long pid = rt::test::serverProcessOf(sqlca);
                    sqlca.rollback();
                    rt::test::beforeSql(QString(), k, [&] {
                        met = true;
                        rt::test::endServerProcess(*db, pid);
                        if (other)
                            onOtherConnection({QString::fromUtf8(c.other)});
                    });
                    press(c.save, w);
                    rt::test::resetSqlHooks();
                    first = said().isEmpty() ? QString() : said().last();
                    storedFirst = query(c.stored);
                    if (!w->isOpen() || storedFirst == after)
                        return;
                    pending = dw->modifiedCount() + dw->deletedCount();
                    // the press that saves again
                    rt::test::clearMessageBoxes();
                    press(c.again ? c.again : c.save, w);
                    afterAgain = said();
                },
                [&] { rt::open(window); });
            const QString now = query(c.stored);
            if (!met) {
                // past the last statement: saved untouched
                EXPECT_EQ(now, after) << said().join(u'/').toStdString();
                break;
            }
            if (other)
                EXPECT_EQ(query(c.otherHeld), QStringLiteral("1")) << "the other workstation's change is kept";
            if (storedFirst == after)
                continue;   // lost before anything was written: saved whole on a new connection
            ++failed;
            // Nothing of the save stored; the message true.
            EXPECT_EQ(storedFirst, before) << first.toStdString();
            // (or, where the list reads the stored values again before it
            // writes, the other workstation's change named with nothing done)
            EXPECT_TRUE(first.startsWith(QStringLiteral("数据更新失败!!!")) || first.startsWith(QStringLiteral("代码更新失败!!!"))
                        || (other && first.contains(QStringLiteral("数据库没有改变")) && first.contains(QStringLiteral("其他工作站"))))
                << first.toStdString();
            EXPECT_FALSE(first.contains(QStringLiteral("成功"))) << first.toStdString();
            if (first.contains(QStringLiteral("修改仍然保留着")))
                EXPECT_GT(pending, 0) << "said to be kept, but gone: " << first.toStdString();
            else if (first.contains(QStringLiteral("连接断开")) && pending == 0)
                EXPECT_TRUE(first.contains(QStringLiteral("重新检索"))) << "the edits gone without a word: " << first.toStdString();
            // Saved again: stored once alone; with the other workstation's
            // change meanwhile stored, or refused with a word.
            if (!other)
                EXPECT_EQ(now, after) << afterAgain.join(u'/').toStdString();
            else if (now != after)
                EXPECT_TRUE(pending == 0 || !afterAgain.isEmpty()) << "edits kept but not stored without a word";
        }
    }
    EXPECT_GT(failed, 0) << "a loss after the first write must fail the save";
}

// A COMMIT whose answer the proxy swallows while the server cannot be
// asked: whether it was stored is not known, and the window says so. The
// next save learns from the server that it was stored. A list that still
// carries that save's edits refuses its own save and shows what is stored,
// keeping (and saying so) the edits the next operation made; a list read
// again meanwhile carries nothing of it, and its own save goes. Nothing is
// stored twice.
TEST_P(GenericListLost, ASaveWhoseOutcomeIsLearntStoredIsNeverStoredTwice)
{
    const ListCase &c = GetParam();
    const QString window = QString::fromLatin1(c.window);
    const auto link = rt::test::linkToTestServer();
    ASSERT_TRUE(link);
    reset(c);
    sqlca.disconnect();
    sqlca.ServerName = link->serverName();
    ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
    sqlca.AutoCommit = false;
    QString first, learnt;
    long pendingLearnt = -1;
    sessiontest::actInWindow<rt::Window>(
        window,
        [&](rt::Window *w) {
            rt::DataWindowControl *dw = listOf(w, c.list);
            link->atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
            link->refuse(true);
            press(c.save, w);
            link->refuse(false);
            ASSERT_TRUE(link->commitBroken());
            first = said().join(u'/');
            if (!w->isOpen())
                return;
            rt::test::clearMessageBoxes();
            press(c.next ? c.next : c.again ? c.again : c.save, w);
            learnt = said().join(u'/');
            if (w->isOpen())
                pendingLearnt = dw->modifiedCount() + dw->deletedCount();
        },
        [&] { rt::open(window); });
    EXPECT_TRUE(first.contains(QStringLiteral("不能确定"))) << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("成功"))) << first.toStdString();
    if (c.next) {
        // (its next operation reads the list again first)
        EXPECT_FALSE(learnt.contains(QStringLiteral("已经写入数据库"))) << learnt.toStdString();
        EXPECT_EQ(pendingLearnt, 0) << "the read list's own save is stored";
    } else {
        EXPECT_TRUE(learnt.contains(QStringLiteral("已经写入数据库"))) << learnt.toStdString();
        EXPECT_TRUE(learnt.contains(QStringLiteral("重新检索"))) << learnt.toStdString();
        if (pendingLearnt > 0)
            EXPECT_TRUE(learnt.contains(QStringLiteral("仍然留在列表中"))) << "edits kept without a word: " << learnt.toStdString();
    }
    EXPECT_EQ(query(c.stored), QString::fromUtf8(c.after));
    EXPECT_FALSE(sqlca.outcomePending());
    sqlca.disconnect();
}

INSTANTIATE_TEST_SUITE_P(Windows, GenericListLost, ::testing::ValuesIn(kCases), [](const auto &info) {
    const std::string w = info.param.window;
    return w.substr(2);
});

} // namespace
