// The student list's save whose COMMIT answer is lost, with the list and a
// second workstation changing the students before the outcome is learnt:
// the edits made after the save must land on the students they were made
// on, and nothing be stored twice.
#include "students/two_workstations_test_support.h"

#include "runtime/dw/datastore.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/statementtimeout.h"

namespace {

class LostAnswer : public students::test::TwoWorkstations {
protected:
    void SetUp() override
    {
        if (GetParam() != rt::Transaction::Engine::PostgreSQL)
            GTEST_SKIP();
        TwoWorkstations::SetUp();
    }
    void TearDown() override
    {
        closeAll();
        if (sqlca.isConnected()) {
            sqlca.rollback();
            sqlca.disconnect();
        }
        TwoWorkstations::TearDown();
    }
    // The save with its COMMIT answer lost while the server cannot be
    // asked: not known, the edits kept.
    static int saveNotKnown(uo_varn_xsxx *a, rt::test::PgProxy &link)
    {
        link.atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
        link.refuse(true);
        rt::test::clearMessageBoxes();
        const int rc = save(a);
        link.refuse(false);
        return rc;
    }
    // A statement of another workstation, committed.
    void meanwhile(const QString &sql)
    {
        rt::Transaction o;
        db->configure(o);
        ASSERT_EQ(o.connect(), 0);
        for (const QString &one : sql.split(u';'))
            ASSERT_EQ(rt::sql::executeImmediate(o, one), 0) << o.SQLErrText.toStdString();
        ASSERT_EQ(o.commit(), 0);
        o.disconnect();
    }
};

// The lost save deleted 学生5: the students after it were renumbered in
// the table (学生6 stored at 5, 学生7 at 6, ...), while the list still
// shows them under the numbers they were read with. After the not-known
// save the user renames or deletes 学生7 (shown as number 7). The next
// save learns that the lost one was stored; the list reads the students
// again and puts that later edit back by the key, the number: number 7 is
// 学生8 by now. The edit must stay on 学生7, or be named as not kept; 学生8
// is never renamed or deleted. Likewise when another workstation deletes
// 学生1 and renumbers meanwhile (number 7 is then 学生9), also when the
// lost save itself renumbered nothing (number 7 is then 学生8).
TEST_P(LostAnswer, AnEditAfterARenumberingSaveIsPutBackOnTheSameStudentNotOnTheOneNowUnderItsNumber)
{
    const char *const kRenumbers = "DELETE FROM fb_xsxx WHERE bh = 1;UPDATE fb_xsxx SET bh = bh + 100;UPDATE fb_xsxx SET bh = bh - 101";
    const struct {
        const char *what;
        bool lostDeletes;   // the lost save deletes 学生5 (else renames 学生2)
        bool deletes;
        const char *meanwhile;
        const char *victim;   // the student under number 7 when learnt
    } cases[] = {
        {"renamed, alone", true, false, nullptr, "学生8"},
        {"deleted, alone", true, true, nullptr, "学生8"},
        {"renamed, another workstation deletes 学生1 and renumbers", true, false, kRenumbers, "学生9"},
        {"the lost save renames only, another workstation renumbers", false, false, kRenumbers, "学生8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString victim = QString::fromUtf8(c.victim);
        students();
        const auto link = students::test::connectThroughLink();
        ASSERT_TRUE(link);
        uo_varn_xsxx *a = openList(sqlca);
        if (c.lostDeletes)
            a->dw_1->deleteRow(5);
        else
            a->dw_1->setItem(2, "name", QStringLiteral("改2"));
        EXPECT_EQ(saveNotKnown(a, *link), -1);
        ASSERT_EQ(sqlca.failure(), rt::Transaction::Failure::NotKnown) << said().join(u'/').toStdString();
        ASSERT_EQ(stored(), c.lostDeletes ? QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:学生6 6:学生7 7:学生8 8:学生9 9:学生10")
                                          : QStringLiteral("1:学生1 2:改2 3:学生3 4:学生4 5:学生5 6:学生6 7:学生7 8:学生8 9:学生9 10:学生10"));
        // the later edit: 学生7, shown under its number as read
        const long row = shownAt(a, QStringLiteral("学生7"));
        ASSERT_GT(row, 0);
        if (c.deletes)
            a->dw_1->deleteRow(row);
        else
            a->dw_1->setItem(row, "name", QStringLiteral("后改7"));
        if (c.meanwhile)
            meanwhile(QString::fromUtf8(c.meanwhile));
        const QString before = stored();
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(a), -1) << said().join(u'/').toStdString();
        EXPECT_EQ(stored(), before) << "nothing sent a second time";
        const QString told = said().join(u'/');
        EXPECT_GT(shownAt(a, victim), 0) << victim.toStdString() << " renamed or deleted in the list: " << told.toStdString();
        const bool kept = c.deletes ? a->dw_1->deletedCount() > 0 : shownAt(a, QStringLiteral("后改7")) > 0;
        if (!kept) {
            EXPECT_TRUE(told.contains(QStringLiteral("学生7"))) << "the edit dropped without a word: " << told.toStdString();
        }
        rt::test::clearMessageBoxes();
        save(a);
        const QString after = stored();
        EXPECT_TRUE(after.contains(victim)) << after.toStdString() << " / " << said().join(u'/').toStdString();
        if (!c.deletes) {
            EXPECT_FALSE(after.contains(QStringLiteral("学生7")) && after.contains(QStringLiteral("后改7"))) << after.toStdString();
        }
        closeAll();
        sqlca.rollback();
        sqlca.disconnect();
    }
}

// The student list's save whose COMMIT answer was lost is learnt by the
// next save while the server answers: another session holds the marks
// table locked (an administrator's LOCK TABLE or VACUUM FULL), and the
// save is refused (the outcome is not known) with a message that says what
// is really in the way, not the network; once the lock is gone, the next
// save learns it stored. An administrator emptied the marks: the server
// run that had the COMMIT still tells by the transaction's number, so the
// save learns it stored at once, and the edit after it is stored by the
// save after.
TEST_P(LostAnswer, AnOutcomeTheAnsweringServerCannotTellIsNotSaidAsANetworkFault)
{
    const struct {
        const char *what;
        const char *holder;   // another session's statements, held open
        const char *admin;    // an administrator's statement, committed
        QString text;         // what the refused save says
        bool learnt;          // learnt by that save
    } cases[] = {
        {"the marks table locked by another session", "LOCK TABLE public.varn_save_mark IN ACCESS EXCLUSIVE MODE", nullptr,
         rt::sql::earlierSaveMarksHeldText(), false},
        {"the marks emptied by an administrator", nullptr,
         "CREATE TABLE kept_marks AS SELECT * FROM public.varn_save_mark;DELETE FROM public.varn_save_mark",
         rt::sql::earlierSaveStoredLaterEditsText(true, {}), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        students();
        const auto link = students::test::connectThroughLink();
        ASSERT_TRUE(link);
        uo_varn_xsxx *a = openList(sqlca);
        add(a, QStringLiteral("新生"));
        EXPECT_EQ(saveNotKnown(a, *link), -1);
        ASSERT_EQ(sqlca.failure(), rt::Transaction::Failure::NotKnown) << said().join(u'/').toStdString();
        rt::Transaction holder;
        db->configure(holder);
        ASSERT_EQ(holder.connect(), 0);
        holder.AutoCommit = false;
        if (c.holder) {
            ASSERT_EQ(rt::sql::executeImmediate(holder, QString::fromUtf8(c.holder)), 0) << holder.SQLErrText.toStdString();
        }
        if (c.admin)
            meanwhile(QString::fromUtf8(c.admin));
        a->dw_1->setItem(1, "name", QStringLiteral("改1"));
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(a), -1);
        const QString told = said().join(u'/');
        EXPECT_FALSE(told.contains(QStringLiteral("请检查网络和数据库服务器"))) << told.toStdString();
        EXPECT_TRUE(told.contains(c.text)) << told.toStdString();
        EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE name = '新生'")), QStringLiteral("1"));
        EXPECT_EQ(client(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 1")), QStringLiteral("学生1"));
        holder.rollback();
        holder.disconnect();
        if (c.admin)
            meanwhile(QStringLiteral("INSERT INTO public.varn_save_mark SELECT * FROM kept_marks;DROP TABLE kept_marks"));
        {
            // the lock gone, the next save learns it stored (the cases after
            // need the outcome learnt: it outlives the connection); learnt
            // already, it stores the edit made after
            rt::test::clearMessageBoxes();
            EXPECT_EQ(save(a), c.learnt ? 1 : -1) << said().join(u'/').toStdString();
            EXPECT_FALSE(sqlca.outcomePending()) << said().join(u'/').toStdString();
            if (c.learnt) {
                EXPECT_EQ(client(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 1")), QStringLiteral("改1"));
            }
        }
        closeAll();
        sqlca.rollback();
        sqlca.disconnect();
    }
}

// Another window's list (the users' list) saves on the student list's
// connection; its COMMIT is lost on the way (the server takes it back)
// while the server cannot be asked: not known, its edits kept. The user
// closes that window (its list goes) and then saves in the student list:
// that save learns that the closed list's save was taken back and goes.
// The user was told "不能确定…请先查看数据是否已经保存"; now the program
// knows that the closed window's edits were not stored, and says so: that
// save is refused once for it (its own edits kept), the next one goes.
TEST_P(LostAnswer, AClosedListsSaveLearntTakenBackIsSaid)
{
    const auto link = students::test::connectThroughLink();
    ASSERT_TRUE(link);
    uo_varn_xsxx *a = openList(sqlca);
    const QString users = client(QStringLiteral("SELECT count(*) FROM sys_user"));
    {
        rt::DataStore other;
        ASSERT_EQ(other.setDataObject(QStringLiteral("dw_user_brow")), 1);
        other.setTransObject(&sqlca);
        other.on(QStringLiteral("dberror"), [] { return 1; });
        ASSERT_GE(other.retrieve(), 0);
        const long r = other.insertRow(0);
        other.setItem(r, "username", QStringLiteral("zz"));
        other.setItem(r, "truename", QStringLiteral("甲"));
        link->atCommit(rt::test::PgProxy::AtCommit::NeverArrives);
        link->refuse(true);
        QString err;
        EXPECT_EQ(rt::saveChanges(other, sqlca, &err), -1);
        ASSERT_EQ(sqlca.failure(), rt::Transaction::Failure::NotKnown) << err.toStdString();
        link->refuse(false);
    }   // the window closed, its list gone
    a->dw_1->setItem(3, "name", QStringLiteral("自己改3"));
    // the user hears that the earlier save was not stored and its window's
    // edits are gone, this save refused once for it, its edits kept
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), -1) << said().join(u'/').toStdString();
    EXPECT_EQ(said(), QStringList{rt::sql::earlierSaveTakenBackText()});
    EXPECT_FALSE(sqlca.outcomePending());
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM sys_user")), users) << "taken back, as learnt";
    EXPECT_EQ(client(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 3")), QStringLiteral("学生3"));
    // and the save after goes
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), 1) << said().join(u'/').toStdString();
    EXPECT_EQ(client(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 3")), QStringLiteral("自己改3"));
}

// The save's COMMIT answer lost while the server cannot be reached: not
// known. Something on the connection then tries to connect again while
// the server is still out of reach (another window's list retrieves) and
// fails. The server is back; the student list saves again, on the same
// server and database: it must learn the outcome there (stored: the list
// refuses and reads again) or, if it cannot, say so truly. It must never
// say that it is connected to another database.
TEST_P(LostAnswer, AFailedReconnectIsNotTakenForAnotherDatabase)
{
    const auto link = students::test::connectThroughLink();
    ASSERT_TRUE(link);
    uo_varn_xsxx *a = openList(sqlca);
    add(a, QStringLiteral("新生"));
    link->atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
    link->refuse(true);
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), -1);
    ASSERT_EQ(sqlca.failure(), rt::Transaction::Failure::NotKnown) << said().join(u'/').toStdString();
    {
        rt::DataStore other;
        ASSERT_EQ(other.setDataObject(QStringLiteral("dw_user_brow")), 1);
        other.setTransObject(&sqlca);
        other.on(QStringLiteral("dberror"), [] { return 1; });
        EXPECT_LT(other.retrieve(), 0);
    }
    link->refuse(false);
    // learnt stored there: refused once, the list read again
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), -1);
    const QString told = said().join(u'/');
    EXPECT_FALSE(told.contains(QStringLiteral("另一个数据库"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("那次的修改已经写入数据库"))) << told.toStdString();
    EXPECT_FALSE(sqlca.outcomePending());
    // and the save after stores nothing twice
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), 1) << said().join(u'/').toStdString();
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE name = '新生'")), QStringLiteral("1"));
    // learnt while the link is there: the outcome outlives the connection
    // and would refuse the saves of the tests after this one
    QVariant one;
    rt::sql::selectInto(sqlca, QStringLiteral("SELECT 1"), {}, {one});
    sqlca.learnPending();
}

// After the not-known save the user renames 学生3 (untouched by it);
// meanwhile another workstation renames the same student. The next save
// learns the lost one stored, reads the students again and puts the later
// rename back only on the row as it was sent: the other workstation's
// rename is never overwritten unnamed (named here, as the list names the
// same meeting without a lost answer).
TEST_P(LostAnswer, ALaterEditPutBackOverAnotherWorkstationsChangeIsNamed)
{
    const auto link = students::test::connectThroughLink();
    ASSERT_TRUE(link);
    uo_varn_xsxx *a = openList(sqlca);
    a->dw_1->setItem(2, "name", QStringLiteral("改2"));
    EXPECT_EQ(saveNotKnown(a, *link), -1);
    ASSERT_EQ(sqlca.failure(), rt::Transaction::Failure::NotKnown) << said().join(u'/').toStdString();
    a->dw_1->setItem(3, "name", QStringLiteral("甲改3"));
    meanwhile(QStringLiteral("UPDATE fb_xsxx SET name = '乙改3' WHERE bh = 3"));
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), -1);
    const QString told = said().join(u'/');
    const bool named = told.contains(QStringLiteral("乙改3")) || told.contains(QStringLiteral("学生3"));
    EXPECT_TRUE(named || shownAt(a, QStringLiteral("乙改3")) > 0) << told.toStdString();
    rt::test::clearMessageBoxes();
    save(a);
    if (!named) {
        EXPECT_EQ(client(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 3")), QStringLiteral("乙改3"))
            << "overwritten without a word: " << told.toStdString() << " / " << said().join(u'/').toStdString();
    }
}

// With nobody else writing, a later edit on a student the lost save wrote
// is put back when the save is learnt stored, whatever the value the save
// sent: one the server stores otherwise than it was typed (a score to more
// than two places, a whole number in a decimal column, an empty text), or
// a student the lost save added, is still the row as sent, never "changed
// elsewhere".
TEST_P(LostAnswer, ALaterEditOnARowTheLostSaveChangedIsKeptWhateverItsValuesAreStoredAs)
{
    const struct {
        const char *what;
        const char *column;   // none: the lost save adds 新生
        QVariant value;
    } cases[] = {
        {"a score with one place", "zcj", QStringLiteral("95.5")},
        {"a score with three places", "zcj", QStringLiteral("95.555")},
        {"a whole score", "zcj", 90},
        {"a score as a double", "cj1", 0.1},
        {"an empty note", "bz", QString(QLatin1String(""))},
        {"a note with trailing spaces", "bz", QStringLiteral("备注  ")},
        {"a name", "name", QStringLiteral("改2")},
        {"a student added", nullptr, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        students();
        const auto link = students::test::connectThroughLink();
        ASSERT_TRUE(link);
        uo_varn_xsxx *a = openList(sqlca);
        if (c.column)
            a->dw_1->setItem(2, c.column, c.value);
        else
            add(a, QStringLiteral("新生"));
        const QString name = c.column ? a->dw_1->getItemString(2, "name") : QStringLiteral("新生");
        EXPECT_EQ(saveNotKnown(a, *link), -1);
        ASSERT_EQ(sqlca.failure(), rt::Transaction::Failure::NotKnown) << said().join(u'/').toStdString();
        // the later edit, on the same student
        a->dw_1->setItem(shownAt(a, name), "ksh", 902);
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(a), -1);
        const QString told = said().join(u'/');
        const long row = shownAt(a, name);
        ASSERT_GT(row, 0) << told.toStdString();
        EXPECT_EQ(a->dw_1->getItemString(row, "ksh"), QStringLiteral("902")) << "dropped: " << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("所做的修改没有留下"))) << told.toStdString();
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(a), 1) << said().join(u'/').toStdString();
        EXPECT_EQ(client(QStringLiteral("SELECT ksh FROM fb_xsxx WHERE name = '%1'").arg(name)), QStringLiteral("902"))
            << told.toStdString() << " / " << said().join(u'/').toStdString();
        closeAll();
        sqlca.rollback();
        sqlca.disconnect();
    }
}

// The save's connection is ended before its COMMIT (nothing stored, the
// edits kept); the save runs again from its start on a new connection, and
// another workstation changes, deletes or renumbers the same students in
// between. That run (or the one after the students were read again) loses
// its connection too: before its COMMIT, or its COMMIT's answer. The user
// saves again until told. Every student is stored once, the other
// workstation's change stays unless the user was told of it, and no
// save is said stored before it is.
TEST_P(LostAnswer, ASaveRunAgainAfterALossThatLosesItsConnectionAgainStoresEachStudentOnce)
{
    enum class Again { BeforeCommit, AnswerLost };
    const struct {
        const char *what;
        const char *meanwhile;   // the other workstation, between the loss and the run again
        const char *stored;      // in the end
    } cases[] = {
        {"another student renamed", "UPDATE fb_xsxx SET name = '别7' WHERE bh = 7",
         "1:学生1 2:改2 3:学生3 4:学生4 5:学生6 6:别7 7:学生8 8:学生9 9:学生10 10:新11"},
        {"the same student renamed", "UPDATE fb_xsxx SET name = '别2' WHERE bh = 2",
         "1:学生1 2:改2 3:学生3 4:学生4 5:学生6 6:学生7 7:学生8 8:学生9 9:学生10 10:新11"},
        {"a student deleted and the others renumbered",
         "DELETE FROM fb_xsxx WHERE bh = 1;UPDATE fb_xsxx SET bh = bh + 100;UPDATE fb_xsxx SET bh = bh - 101",
         "1:改2 2:学生3 3:学生4 4:学生6 5:学生7 6:学生8 7:学生9 8:学生10 9:新11"},
    };
    // The server process holding the students' lock (the save's), ended.
    auto endSaver = [this] {
        const QString pid = client(QStringLiteral("SELECT pid FROM pg_locks WHERE locktype = 'relation' AND relation = 'fb_xsxx'::regclass "
                                                  "AND mode = 'ShareRowExclusiveLock' AND granted"));
        ASSERT_FALSE(pid.isEmpty()) << "no save holds the students";
        endServerProcess(pid.toLong());
    };
    for (const Again again : {Again::BeforeCommit, Again::AnswerLost})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(again == Again::BeforeCommit ? "again before its COMMIT, " : "again its COMMIT's answer, ") + c.what);
            students();
            const auto link = students::test::connectThroughLink();
            ASSERT_TRUE(link);
            uo_varn_xsxx *a = openList(sqlca);
            a->dw_1->setItem(2, "name", QStringLiteral("改2"));
            a->dw_1->deleteRow(5);
            add(a, QStringLiteral("新11"));
            bool lostAgain = false;
            rt::test::beforeSql(QStringLiteral("COMMIT"), 1, [&] {
                endSaver();
                meanwhile(QString::fromUtf8(c.meanwhile));
                // the next COMMIT: the run again's, or the one after the
                // students were read again
                rt::test::beforeSql(QStringLiteral("COMMIT"), 1, [&] {
                    lostAgain = true;
                    if (again == Again::BeforeCommit) {
                        endSaver();
                    } else {
                        link->atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
                        link->refuse(true);
                    }
                });
            });
            rt::test::clearMessageBoxes();
            EXPECT_EQ(save(a), -1);
            link->refuse(false);
            QStringList told = said();
            EXPECT_FALSE(told.contains(QStringLiteral("数据保存成功!!!"))) << told.join(u'/').toStdString();
            // the user saves again until told it is saved (or nothing is left)
            for (int i = 0; i < 3 && !told.contains(QStringLiteral("数据保存成功!!!"))
                            && a->dw_1->modifiedCount() + a->dw_1->deletedCount() > 0;
                 ++i) {
                rt::test::clearMessageBoxes();
                save(a);
                link->refuse(false);
                told = said();
            }
            rt::test::beforeSql(QString(), 1, {});
            EXPECT_TRUE(lostAgain);
            EXPECT_EQ(link->commitBroken(), again == Again::AnswerLost);
            EXPECT_EQ(stored(), QString::fromUtf8(c.stored)) << told.join(u'/').toStdString();
            EXPECT_EQ(a->dw_1->modifiedCount() + a->dw_1->deletedCount(), 0);
            EXPECT_FALSE(sqlca.outcomePending());
            closeAll();
            sqlca.rollback();
            sqlca.disconnect();
        }
}

INSTANTIATE_TEST_SUITE_P(Engines, LostAnswer, ::testing::Values(rt::Transaction::Engine::PostgreSQL), rt::test::engineName);

} // namespace
