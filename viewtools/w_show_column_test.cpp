// The column display editor: the list built from the target, applying and
// cancelling (the opening Visible texts, expressions included, come back
// verbatim; only rows whose tick changed are applied), "恢复", the moves,
// the header and cell clicks, drag and drop, and the default plans as the
// sqlite3 client reads them from the database afterwards.
#include "viewtools/w_show_column.h"

#include "runtime/dw/datastore.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/testing/dw_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "session/session.h"
#include "viewtools/viewtools_test_support.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>

namespace {

// Drives the editor against a scratch database and a DataWindow built from source text. open()
// registers a callback that runs when the window opens, so a test clicks and checks inside it,
// closes the window there, and afterwards checks what is left in the target or the table. SetUp
// sets the shared globals sqlca, gs_inc and gs_userstatus afresh, because tests change them. The
// plan tests derive from this fixture to run on two engines and read the stored rows through a
// separate client process.
class ShowColumn : public ::testing::Test {
protected:
    // Called from SetUp, when the object is fully built, so the override in ShowColumnPlans takes
    // effect.
    virtual rt::Transaction::Engine engine() const { return rt::Transaction::Engine::SQLite; }
    void SetUp() override
    {
        db = std::make_unique<rt::test::ScratchDatabase>(engine());
        // An engine that is not available skips the test, while a database that could not be made
        // ready fails it.
        if (!db->skipReason().isEmpty())
            GTEST_SKIP() << db->skipReason().toStdString();
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        // sqlca is global and may still be connected from earlier use.
        if (sqlca.isConnected())
            sqlca.disconnect();
        db->configure(sqlca);
        ASSERT_EQ(sqlca.connect(), 0);
        // Saving a plan relies on a DELETE and its inserts forming one transaction that can be
        // rolled back.
        sqlca.AutoCommit = false;
        gs_inc = QStringLiteral("Morvel");
        // The role that may save and delete plans. Set for each test because the plan test
        // switches to another role at its end.
        gs_userstatus = QStringLiteral("超级用户");
        ASSERT_EQ(dw.create(viewtest::fourColumns()), 1);
        expression = dw.describe(QStringLiteral("c.Visible"));
        // Column c must have an expression containing a tab. With a plain 0 or 1 the checks for a
        // verbatim restore would prove little.
        ASSERT_TRUE(expression.contains(QLatin1Char('\t'))) << expression.toStdString();
    }
    // Also runs after a skipped or failed SetUp, so the connection is tested before it is closed.
    void TearDown() override
    {
        rt::test::clearOnOpen();
        rt::test::setDwTrace(false);
        if (sqlca.isConnected())
            sqlca.disconnect();
    }
    void open(const std::function<void(w_show_column *)> &act, rt::DWBase *target = nullptr)
    {
        // The hook keeps act by reference, so it must not be used after this call; TearDown clears
        // it.
        rt::test::onOpen(QStringLiteral("w_show_column"), [&](rt::Window *w) { act(static_cast<w_show_column *>(w)); });
        // A failed ASSERT leaves only this helper, and the calling test goes on. Without a target
        // the fixture's own dw is opened.
        ASSERT_EQ(rt::openWithParm(QStringLiteral("w_show_column"), target ? target : &dw), 1);
    }
    QStringList visible()
    {
        QStringList l;
        // d is not among the columns the editor lists; it is read here to show that it stays
        // untouched.
        for (const char *o : {"a", "a_t", "b", "b_t", "c", "c_t", "d"})
            l << dw.describe(QString::fromLatin1(o) + QStringLiteral(".Visible"));
        return l;
    }
    static QStringList column(rt::DWBase *list, const char *name)
    {
        QStringList l;
        for (long r = 1; r <= list->rowCount(); ++r)
            l << list->getItemString(r, name);
        return l;
    }
    // Raises the event directly with the arguments the handler expects: it reads the row at index
    // 2 and the object at index 3. The two tens only fill the places before them.
    static void click(w_show_column *w, long row, const char *object)
    {
        w->dw_1->triggerEvent(QStringLiteral("clicked"),
                              {10, 10, QVariant::fromValue<qlonglong>(row),
                               QVariant::fromValue(rt::DWObject{QString::fromLatin1(object), QStringLiteral("column"), QString()})});
    }
    // pub_showplan as the sqlite3 or psql client reads it: bh|planname|xh|fielden|fieldcn per row.
    QStringList stored()
    {
        const QString sql = QStringLiteral("SELECT bh, planname, xh, fielden, fieldcn FROM pub_showplan ORDER BY planname, xh");
        // A separate process sees only what was committed, so a row found here proves the commit
        // and not merely the insert.
        QProcess p;
        if (engine() == rt::Transaction::Engine::PostgreSQL)
            p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-h"),
                                             qEnvironmentVariable("VARN_TEST_PGHOST"), QStringLiteral("-p"),
                                             qEnvironmentVariable("VARN_TEST_PGPORT"), QStringLiteral("-U"),
                                             qEnvironmentVariable("VARN_TEST_PGUSER"), QStringLiteral("-d"), db->name(),
                                             QStringLiteral("-c"), sql});
        else
            p.start(QStringLiteral("sqlite3"), {db->name(), sql});
        EXPECT_TRUE(p.waitForFinished(10000));
        // Dropping the empty parts removes the piece after the last line break, so an empty table
        // gives an empty list.
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    std::unique_ptr<rt::test::ScratchDatabase> db;
    rt::DataWindowControl dw;
    QString expression;
};

// The plan tests run on the embedded database and on PostgreSQL.
class ShowColumnPlans : public ShowColumn, public ::testing::WithParamInterface<rt::Transaction::Engine> {
protected:
    rt::Transaction::Engine engine() const override { return GetParam(); }
};

TEST_F(ShowColumn, ListsTheColumnsWithHeadersInColumnOrder)
{
    open([&](w_show_column *w) {
        // Both lists are checked because restoring and cancelling depend on the hidden one being
        // filled the same way.
        for (rt::DWBase *list : {static_cast<rt::DWBase *>(w->dw_1), static_cast<rt::DWBase *>(w->dw_2)}) {
            EXPECT_EQ(column(list, "xh"), (QStringList{"1", "2", "3"}));
            EXPECT_EQ(column(list, "fielden"), (QStringList{"a", "b", "c"}));
            EXPECT_EQ(column(list, "fieldcn"), (QStringList{"学号", "姓名", "性别"}));
            EXPECT_EQ(column(list, "collabel"), (QStringList{"a_t", "b_t", "c_t"}));
            // 610 before 310 shows that the rows follow the column numbers and not the positions
            // on the screen.
            EXPECT_EQ(column(list, "colx"), (QStringList{"5", "610", "310"}));
            // c opens unticked because its Visible is an expression and not the text "1".
            EXPECT_EQ(column(list, "checked"), (QStringList{"T", "T", "F"}));
        }
        EXPECT_FALSE(w->dw_2->isVisible());
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("Evaluate('compute_1', 1)")), QStringLiteral("共：3 列"));
        viewtest::shoot(w, "w_show_column.png");
        rt::test::click(w->cb_cancel);
    });
    EXPECT_EQ(dw.describe(QStringLiteral("c.Visible")), expression);
}

TEST_F(ShowColumn, ApplyAndCancelComeBackToTheOpeningTextsVerbatim)
{
    const QStringList opening = visible();
    // Unticked b, applied several times, then cancelled.
    open([&](w_show_column *w) {
        click(w, 2, "checked");
        // Applying repeatedly must not make the changed state count as the opening one, or the
        // cancel below would restore the wrong texts.
        for (int i = 0; i < 3; ++i)
            rt::test::click(w->cb_app);
        // Only b and b_t turn to 0. The tick of c was not changed, so its expression is still
        // there.
        EXPECT_EQ(visible(), (QStringList{"1", "1", "0", "0", expression, "1", "1"}));
        rt::test::click(w->cb_cancel);
    });
    EXPECT_EQ(visible(), opening);

    // 全选, 应用, 取消: something was applied, so cancel restores it.
    open([&](w_show_column *w) {
        rt::test::click(w->cb_all);
        rt::test::click(w->cb_app);
        EXPECT_EQ(dw.describe(QStringLiteral("c.Visible")), QStringLiteral("1"));
        // cb_all does not set lb_changed, so the restore that follows depends on m_applied alone.
        EXPECT_FALSE(w->lb_changed);
        // Escape reaches cb_cancel because that button was made the window's cancel button.
        rt::test::pressKey(w, Qt::Key_Escape);
    });
    EXPECT_EQ(visible(), opening);

    // Only the changed tick reaches the target: c keeps its expression.
    rt::test::setDwTrace(true);
    open([&](w_show_column *w) {
        click(w, 1, "checked");
        rt::test::click(w->cb_ok);
    });
    QStringList modifies;   // those sent to the list
    for (const rt::test::DwTraceEntry &e : rt::test::dwTrace())
        if (e.kind == QLatin1String("modify") && e.object != QLatin1String("dw_1") && e.object != QLatin1String("dw_2"))
            modifies << e.text;
    rt::test::setDwTrace(false);
    // Exactly two modifies: the objects whose Visible text already matches are passed over.
    EXPECT_EQ(modifies, (QStringList{"a.Visible='0'", "a_t.Visible='0'"}));
    EXPECT_EQ(visible(), (QStringList{"0", "0", "1", "1", expression, "1", "1"}));

    // A tick taken back before applying again: the column shows again.
    open([&](w_show_column *w) {
        // The previous opening left a at 0, so this click ticks it and the apply gives it 1.
        click(w, 1, "checked");   // a on (it opened hidden)
        click(w, 2, "checked");   // b off
        rt::test::click(w->cb_app);
        click(w, 2, "checked");   // b on again, as at opening
        rt::test::click(w->cb_app);
        // b was hidden by the first apply and comes back with its opening text at the second.
        EXPECT_EQ(visible(), (QStringList{"1", "1", "1", "1", expression, "1", "1"}));
        // Closing this way does not run the handler of cb_cancel, which is where the restore is
        // called.
        rt::test::closeBox(w);   // the close box keeps what was applied
    });
    EXPECT_EQ(visible(), (QStringList{"1", "1", "1", "1", expression, "1", "1"}));
}

TEST_F(ShowColumn, ClicksMovesRestoreAndDrops)
{
    open([&](w_show_column *w) {
        // The header switches every row to the opposite of row 1.
        click(w, 0, "checked_t");
        // Row 1 was ticked, so all rows are cleared, including c, which was already F.
        EXPECT_EQ(column(w->dw_1, "checked"), (QStringList{"F", "F", "F"}));
        click(w, 0, "checked_t");
        EXPECT_EQ(column(w->dw_1, "checked"), (QStringList{"T", "T", "T"}));
        rt::test::click(w->cb_clean);
        EXPECT_EQ(column(w->dw_1, "checked"), (QStringList{"F", "F", "F"}));

        // The moves start from the current row, so it is fixed first.
        w->dw_1->scrollToRow(1);
        EXPECT_FALSE(w->cb_up->isEnabled());
        EXPECT_TRUE(w->cb_down->isEnabled());
        rt::test::click(w->cb_down);
        EXPECT_EQ(column(w->dw_1, "fielden"), (QStringList{"b", "a", "c"}));
        // The numbers are swapped and the list sorted again, so xh still reads 1, 2, 3 although a
        // and b changed places.
        EXPECT_EQ(column(w->dw_1, "xh"), (QStringList{"1", "2", "3"}));
        // The current row went along with a, which lets the next click carry it on to row 3.
        EXPECT_EQ(w->dw_1->getRow(), 2);
        rt::test::click(w->cb_down);
        EXPECT_EQ(column(w->dw_1, "fielden"), (QStringList{"b", "c", "a"}));
        EXPECT_TRUE(w->cb_up->isEnabled());
        EXPECT_FALSE(w->cb_down->isEnabled());

        // A drag of row 1 dropped below the last row goes to the end with its 序号.
        click(w, 1, "fieldcn");
        EXPECT_EQ(w->il_selectedrow, 1);
        // Row 0 stands for a drop below the last row, and the source must be dw_1 itself for the
        // drop to be accepted.
        w->dw_1->triggerEvent(QStringLiteral("dragdrop"),
                              {QVariant::fromValue<QObject *>(w->dw_1), QVariant::fromValue<qlonglong>(0),
                               QVariant::fromValue(rt::DWObject{QStringLiteral("datawindow"), QStringLiteral("datawindow"), QString()})});
        EXPECT_EQ(column(w->dw_1, "fielden"), (QStringList{"c", "a", "b"}));
        // Before the drop the list was b, c, a with 1, 2, 3. Moving b to the end takes its number
        // along, which gives 2, 3, 1.
        EXPECT_EQ(column(w->dw_1, "xh"), (QStringList{"2", "3", "1"}));

        // A real click on a tick switches it once.
        const QRect box = w->dw_1->objectPixelRect(QStringLiteral("checked"), 2);
        ASSERT_FALSE(box.isEmpty());
        const QString before = w->dw_1->getItemString(2, "checked");
        // The rectangle is in pixels and the click in window units: 7 pixels across make 32 units
        // and 1 pixel down makes 4.
        rt::test::clickAt(w->dw_1->control(), QPoint(box.center().x() * 32 / 7, box.center().y() * 4));
        EXPECT_NE(w->dw_1->getItemString(2, "checked"), before);

        // 恢复: the opening list, the target untouched.
        rt::test::click(w->cb_renew);
        EXPECT_EQ(column(w->dw_1, "fielden"), (QStringList{"a", "b", "c"}));
        EXPECT_EQ(column(w->dw_1, "checked"), (QStringList{"T", "T", "F"}));
        // Restoring the list does not clear the flag, so cancelling still runs wf_resetcol.
        EXPECT_TRUE(w->lb_changed);
        rt::test::click(w->cb_cancel);
    });
    // The moves and the drop changed only the list; the columns of the target keep their
    // positions.
    EXPECT_EQ(dw.describe(QStringLiteral("a.X")), QStringLiteral("5"));
    EXPECT_EQ(dw.describe(QStringLiteral("b.X")), QStringLiteral("610"));
}

TEST_F(ShowColumn, SingleColumnListDisablesBothMoves)
{
    rt::DataWindowControl one;
    ASSERT_EQ(one.create(QStringLiteral(
                  "release 8; datawindow(units=0 processing=1 ) header(height=72 ) detail(height=76 ) "
                  "table(column=(type=char(10) name=a dbname=\"a\" ) ) "
                  "text(band=header text=\"A\" x=\"5\" y=\"4\" height=\"64\" width=\"300\" name=a_t ) "
                  "column(band=detail id=1 x=\"5\" y=\"4\" height=\"68\" width=\"300\" name=a )")),
              1);
    open(
        [&](w_show_column *w) {
            w->dw_1->scrollToRow(1);
            // Raised by hand, so that the handler is sure to run even if the only row was current
            // already.
            w->dw_1->triggerEvent(QStringLiteral("rowfocuschanged"), {QVariant::fromValue<qlonglong>(1)});
            EXPECT_FALSE(w->cb_up->isEnabled());
            EXPECT_FALSE(w->cb_down->isEnabled());
            // A run-time grid has no name to keep a plan under.
            EXPECT_FALSE(w->cb_save->isEnabled());
            rt::test::click(w->cb_cancel);
        },
        &one);
}

TEST_P(ShowColumnPlans, DefaultPlanReplacedAndDeletedAsOneTransaction)
{
    rt::DataWindowControl list;
    ASSERT_EQ(list.setDataObject(QStringLiteral("dw_code_list")), 1);
    // A row of another plan with number 7: it sets where the new numbers begin and must survive
    // both saving and deleting.
    ASSERT_TRUE(rt::sql::execute(sqlca, QStringLiteral("INSERT INTO pub_showplan (bh, planname, xh, fieldcn, fielden) "
                                                       "VALUES (7, 'dw_other', 1, 'x', 'x')"))
                >= 0);
    ASSERT_EQ(sqlca.commit(), 0);
    const QString code = list.describe(QStringLiteral("#1.name"));
    const QString name = list.describe(QStringLiteral("#2.name"));

    open(
        [&](w_show_column *w) {
            EXPECT_TRUE(w->cb_save->isEnabled());
            EXPECT_FALSE(w->cb_delplan->isEnabled());
            // An empty plan is refused.
            rt::test::click(w->cb_clean);
            // The answer is queued before the click, since the message box opens while the click
            // is being handled.
            rt::test::answerMessageBox(1);
            rt::test::click(w->cb_save);
            EXPECT_FALSE(w->cb_delplan->isEnabled());

            rt::test::click(w->cb_all);
            w->dw_1->scrollToRow(1);
            rt::test::click(w->cb_down);   // the plan follows the list's order
            rt::test::answerMessageBox(1);
            rt::test::click(w->cb_save);
            EXPECT_TRUE(w->cb_delplan->isEnabled());
            rt::test::answerMessageBox(1);
            // Covers replacing: the second save must remove the rows of the first, which it finds
            // by name and number.
            rt::test::click(w->cb_save);   // saved again: replaced, numbered above
            rt::test::click(w->cb_cancel);
        },
        &list);
    // One refusal and two successful saves.
    ASSERT_EQ(rt::test::messageBoxes().size(), 3u);
    EXPECT_EQ(rt::test::messageBoxes()[0].text, QStringLiteral("没有要显示的列，不能设为默认方案!!!"));
    EXPECT_EQ(rt::test::messageBoxes()[1].text, QStringLiteral("默认方案保存成功!!!"));
    EXPECT_EQ(rt::test::messageBoxes()[1].title, QStringLiteral("Morvel软件"));
    const QString codeText = list.describe(code + QStringLiteral("_t.text"));
    const QString nameText = list.describe(name + QStringLiteral("_t.text"));
    int n = 0;   // the listed columns: those with a header text
    // Counts by the same rule as wf_setitem: a column is listed when its header text exists.
    for (int i = 1; i <= list.describe(QStringLiteral("DataWindow.Column.Count")).toInt(); ++i)
        if (list.describe(list.describe(QStringLiteral("#%1.name").arg(i)) + QStringLiteral("_t.text")) != QLatin1String("!"))
            ++n;
    QStringList rows = stored();
    // Saving twice leaves one plan of n rows, plus the row of the other plan.
    ASSERT_EQ(rows.size(), n + 1);
    // The first save used 8 to 7 + n, so the second starts at 7 + n + 1; with n = 2 the rows are
    // 10 and 11. The second column comes first because row 1 was moved down before saving.
    EXPECT_EQ(rows[0], QStringLiteral("%1|dw_code_list|1|%2|%3").arg(7 + n + 1).arg(name, nameText));
    EXPECT_EQ(rows[1], QStringLiteral("%1|dw_code_list|2|%2|%3").arg(7 + n + 2).arg(code, codeText));
    EXPECT_EQ(rows.last(), QStringLiteral("7|dw_other|1|x|x"));

    // The next opening finds the plan; deleting removes it and only it.
    rt::test::clearMessageBoxes();
    open(
        [&](w_show_column *w) {
            // Enabled this time by the retrieve at opening and not by a save in this window.
            EXPECT_TRUE(w->cb_delplan->isEnabled());
            rt::test::answerMessageBox(1);
            rt::test::click(w->cb_delplan);
            EXPECT_FALSE(w->cb_delplan->isEnabled());
            rt::test::click(w->cb_cancel);
        },
        &list);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes()[0].text, QStringLiteral("默认方案已删除!!!"));
    EXPECT_EQ(stored(), (QStringList{"7|dw_other|1|x|x"}));

    // Another role sees both buttons disabled.
    gs_userstatus = QStringLiteral("普通操作员");
    open(
        [&](w_show_column *w) {
            EXPECT_FALSE(w->cb_save->isEnabled());
            EXPECT_FALSE(w->cb_delplan->isEnabled());
            rt::test::click(w->cb_cancel);
        },
        &list);
}


// Another user saving the same plan at the same moment: the later save
// clashes on the numbers and is rolled back whole, so the stored plan is
// one user's, never a mix of both; a save after the other's commit replaces it.
TEST_P(ShowColumnPlans, SavesAtTheSameMomentNeverMergePlans)
{
    if (GetParam() != rt::Transaction::Engine::PostgreSQL)
        GTEST_SKIP() << "the embedded database lets one writer at a time";
    rt::DataWindowControl list;
    ASSERT_EQ(list.setDataObject(QStringLiteral("dw_code_list")), 1);

    // Passes the turn between the threads: 0 while the other user starts, 1 once its row is
    // inserted but not committed, 2 when the editor is about to save, and -1 if the other user
    // failed.
    std::atomic<int> stage{0};
    const QString dbName = db->name();
    std::thread other([&] {
        {
            // Opened inside the thread because a Qt database connection may be used only by the
            // thread that created it. The inner block destroys b and q before removeDatabase is
            // called on their connection.
            QSqlDatabase b = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("other_user"));
            b.setHostName(qEnvironmentVariable("VARN_TEST_PGHOST"));
            b.setPort(qEnvironmentVariable("VARN_TEST_PGPORT").toInt());
            b.setUserName(qEnvironmentVariable("VARN_TEST_PGUSER"));
            b.setDatabaseName(dbName);
            bool ok = b.open() && b.transaction();
            QSqlQuery q(b);
            ok = ok && q.exec(QStringLiteral("SELECT COALESCE(MAX(bh), 0) FROM pub_showplan")) && q.next();
            const int max = ok ? q.value(0).toInt() : 0;
            // With an empty table this takes number 1, the number the editor will also take,
            // because it cannot see the uncommitted row.
            ok = ok && q.exec(QStringLiteral("INSERT INTO pub_showplan (bh, planname, xh, fieldcn, fielden) VALUES (%1, 'dw_code_list', 1, 'o', 'other')")
                                  .arg(max + 1));
            stage = ok ? 1 : -1;
            while (stage == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Commits once the editor's save waits on these numbers.
            {
                // A second connection watches for the lock, so the transaction on b stays as it is
                // until its commit.
                QSqlDatabase watch = QSqlDatabase::cloneDatabase(b, QStringLiteral("watcher"));
                if (watch.open()) {
                    QSqlQuery wq(watch);
                    // Waits at most 2000 times 5 ms, about 10 seconds, and then commits anyway so
                    // that the test cannot hang here.
                    for (int i = 0; i < 2000; ++i) {
                        if (wq.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                                   "AND datname = current_database()"))
                            && wq.next() && wq.value(0).toInt() > 0)
                            break;
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    watch.close();
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("watcher"));
            b.commit();
            b.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other_user"));
    });
    while (stage == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(stage.load(), 1);

    open(
        [&](w_show_column *w) {
            rt::test::click(w->cb_all);
            // Released before the click, because the save blocks until the other user commits.
            // Setting it afterwards would leave both waiting.
            stage = 2;
            rt::test::answerMessageBox(1);
            rt::test::click(w->cb_save);   // waits for the other, then clashes
            // Joined before reading the table, so the other user's commit is certainly finished.
            other.join();
            // The editor's rows were rolled back whole, and only the other user's plan is stored.
            EXPECT_EQ(stored(), (QStringList{"1|dw_code_list|1|other|o"}));
            rt::test::answerMessageBox(1);
            // The highest number is now 1, so the DELETE covers the other user's row and the new
            // plan starts at 2.
            rt::test::click(w->cb_save);   // now above the other's numbers: replaces its plan
            rt::test::click(w->cb_cancel);
        },
        &list);
    // Needed when the callback stopped before its own join, since destroying a thread that is
    // still joinable ends the program.
    if (other.joinable())
        other.join();
    ASSERT_EQ(rt::test::messageBoxes().size(), 2u);
    EXPECT_TRUE(rt::test::messageBoxes()[0].text.startsWith(QStringLiteral("数据保存失败!!!")));
    EXPECT_EQ(rt::test::messageBoxes()[1].text, QStringLiteral("默认方案保存成功!!!"));
    const QStringList rows = stored();
    ASSERT_FALSE(rows.isEmpty());
    for (const QString &r : rows)
        EXPECT_FALSE(r.contains(QStringLiteral("other"))) << r.toStdString();
    // The 2 shows that the second save numbered above the committed row instead of reusing its
    // number.
    EXPECT_TRUE(rows.first().startsWith(QStringLiteral("2|dw_code_list|1|"))) << rows.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, ShowColumnPlans,
                         ::testing::Values(rt::Transaction::Engine::SQLite, rt::Transaction::Engine::PostgreSQL),
                         [](const ::testing::TestParamInfo<rt::Transaction::Engine> &i) {
                             // The name becomes part of the test's name, where only letters,
                             // digits and underscores are accepted.
                             return std::string(i.param == rt::Transaction::Engine::PostgreSQL ? "PostgreSQL" : "SQLite");
                         });

} // namespace

namespace {

// A save the database refuses halfway leaves the stored plan as it was:
// the deletion of its rows is rolled back with the refused inserts.
TEST_F(ShowColumn, RefusedSaveKeepsTheStoredPlan)
{
    rt::DataWindowControl list;
    ASSERT_EQ(list.setDataObject(QStringLiteral("dw_code_list")), 1);
    const QString second = list.describe(QStringLiteral("#2.name"));
    // A stored plan numbered 3, committed before the editor opens, so any loss of it would show.
    ASSERT_GE(rt::sql::execute(sqlca, QStringLiteral("INSERT INTO pub_showplan (bh, planname, xh, fieldcn, fielden) "
                                                     "VALUES (3, 'dw_code_list', 1, '序号', 'xh')")),
              0);
    // The trigger refuses only the second column, so by then the save has already deleted the old
    // plan and has at least one new row to write. RAISE is SQLite syntax, which suits the
    // fixture's default engine.
    ASSERT_GE(rt::sql::execute(sqlca, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON pub_showplan WHEN NEW.fielden = '")
                                          + second + QStringLiteral("' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")),
              0);
    ASSERT_EQ(sqlca.commit(), 0);

    open(
        [&](w_show_column *w) {
            EXPECT_TRUE(w->cb_delplan->isEnabled());
            rt::test::click(w->cb_all);
            rt::test::answerMessageBox(1);
            rt::test::click(w->cb_save);
            // Still enabled, because the stored plan survived the failed save and can be deleted.
            EXPECT_TRUE(w->cb_delplan->isEnabled());
            rt::test::click(w->cb_cancel);
        },
        &list);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_TRUE(rt::test::messageBoxes()[0].text.startsWith(QStringLiteral("数据保存失败!!!")));
    // The database's own text must reach the user below the general message.
    EXPECT_TRUE(rt::test::messageBoxes()[0].text.contains(QStringLiteral("refused by the test")));
    // Same number and same texts as inserted above, so the DELETE was undone along with the
    // inserts.
    EXPECT_EQ(stored(), (QStringList{"3|dw_code_list|1|xh|序号"}));
}

} // namespace
