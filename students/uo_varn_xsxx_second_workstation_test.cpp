// A save across a lost connection, with a second workstation at the same
// moment: a COMMIT whose outcome is learnt later, a loss during the
// list's own save again, another workstation's change between the loss and
// the save again.
#include "students/two_workstations_test_support.h"

#include "runtime/dw/datastore.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/testing/sql_hooks.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <iostream>
#include <thread>

namespace {

class SecondWorkstation : public students::test::TwoWorkstations {
protected:
    void SetUp() override
    {
        if (GetParam() != rt::Transaction::Engine::PostgreSQL)
            GTEST_SKIP();
        TwoWorkstations::SetUp();
    }
    long serverProcess(rt::Transaction &t)
    {
        long pid = 0;
        EXPECT_EQ(rt::sql::selectInto(t, QStringLiteral("SELECT pg_backend_pid()"), {}, {pid}), 0);
        return pid;
    }
    uo_varn_xsxx *listWithEdits()
    {
        uo_varn_xsxx *a = openList(sqlca);
        add(a, QStringLiteral("新生"));
        a->dw_1->setItem(2, "name", QStringLiteral("改2"));
        a->dw_1->deleteRow(5);
        return a;
    }
    // The list's save with its COMMIT answer lost while the server cannot
    // be asked (the link refuses new connections until the test lets it):
    // whether it was stored is not known. Returns the save's result.
    static int saveNotKnown(uo_varn_xsxx *a, rt::test::PgProxy &link)
    {
        link.atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
        link.refuse(true);
        rt::test::clearMessageBoxes();
        return save(a);
    }
    QString duplicates() { return client(QStringLiteral("SELECT count(*) - count(DISTINCT name) FROM fb_xsxx")); }
    // Another window's list on the same connection (the users' list) with
    // an edit of its own.
    static std::unique_ptr<rt::DataStore> otherWindowsList()
    {
        auto other = std::make_unique<rt::DataStore>();
        EXPECT_EQ(other->setDataObject(QStringLiteral("dw_user_brow")), 1);
        other->setTransObject(&sqlca);
        other->on(QStringLiteral("dberror"), [] { return 1; });
        EXPECT_GE(other->retrieve(), 0);
        if (other->rowCount() < 1) {
            const long r = other->insertRow(0);
            other->setItem(r, "username", QStringLiteral("zz"));
            other->setItem(r, "truename", QStringLiteral("甲"));
        } else {
            other->setItem(1, "describe", QStringLiteral("另一个窗口"));
        }
        return other;
    }
    const QString kBefore = QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:学生5 6:学生6 7:学生7 8:学生8 9:学生9 10:学生10");
    const QString kSaved = QStringLiteral("1:学生1 2:改2 3:学生3 4:学生4 5:学生6 6:学生7 7:学生8 8:学生9 9:学生10 10:新生");
};

// A COMMIT whose answer was lost while the server could not be asked: the
// list says "not known" and keeps its edits. The next save learns that it
// was stored: the list reads the students again and holds no edit of that
// save as pending, so closing the window stores nothing a second time.
TEST_P(SecondWorkstation, AfterAnOutcomeLearntStoredTheListsPendingEditsAreNotStoredTwice)
{
    const auto link = students::test::connectThroughLink();
    ASSERT_TRUE(link);
    uo_varn_xsxx *a = listWithEdits();
    EXPECT_EQ(saveNotKnown(a, *link), -1);
    EXPECT_EQ(stored(), kSaved);
    link->refuse(false);
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), -1);
    ASSERT_FALSE(rt::test::messageBoxes().empty());
    EXPECT_TRUE(rt::test::messageBoxes().back().text.contains(rt::sql::earlierSaveStoredText()));
    // What the list shows now: pending edits of a save that is stored.
    const long pending = a->dw_1->modifiedCount() + a->dw_1->deletedCount();
    EXPECT_EQ(pending, 0) << "the list still holds " << pending << " edits of the stored save as unsaved";
    // The user closes the window, is asked whether to save, and says 是.
    rt::test::clearMessageBoxes();
    rt::test::answerMessageBox(1);
    rt::test::answerMessageBox(1);
    const int asked = a->of_closequery() ? 1 : 0;
    QStringList said;
    for (const auto &m : rt::test::messageBoxes())
        said << m.text;
    EXPECT_EQ(stored(), kSaved) << "askToSave " << asked << ": " << said.join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(duplicates(), QStringLiteral("0"));
    sqlca.rollback();
    sqlca.disconnect();
}

// The connection is lost in the first save and again at statement j of the
// list's own save again: nothing is stored, the edits stay, the message says
// so, and the next save stores them once.
TEST_P(SecondWorkstation, ALossDuringTheSaveAgainStoresNothingAndKeepsTheEdits)
{
    for (int j = 1;; ++j) {
        SCOPED_TRACE("retry statement " + std::to_string(j));
        ASSERT_LT(j, 60);
        students();
        uo_varn_xsxx *a = listWithEdits();
        int count = 0;
        bool firstMet = false, secondMet = false;
        long pid = serverProcess(sqlca);
        const long own = serverProcess(tr());
        tr().rollback();
        // statement 3 of the first save (after the lock and the count), then
        // statement j counted from the save again's first one
        rt::test::beforeSql(QString(), 3, [&] {
            firstMet = true;
            endServerProcess(pid);
            rt::test::beforeSql(QString(), j + 0, [&] {
                secondMet = true;
                QVariant p;
                // the new connection's process
                rt::Transaction admin;
                db->configure(admin);
                admin.connect();
                admin.AutoCommit = true;
                rt::sql::selectInto(admin,
                                    QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                                                   "AND pid <> pg_backend_pid() AND pid <> :old AND pid <> :own AND backend_type = 'client backend'"),
                                    {qlonglong(pid), qlonglong(own)}, {p});
                admin.disconnect();
                count += p.toBool() ? 1 : 0;
            });
        });
        rt::test::clearMessageBoxes();
        const int rc = save(a);
        rt::test::resetSqlHooks();
        const QString said = rt::test::messageBoxes().empty() ? QString() : rt::test::messageBoxes().back().text;
        EXPECT_EQ(duplicates(), QStringLiteral("0"));
        if (!secondMet) {
            EXPECT_EQ(rc, 1) << said.toStdString();
            EXPECT_EQ(stored(), kSaved);
            break;
        }
        const QString now = stored();
        std::cout << "retry statement " << j << ": rc " << rc << ", processes ended " << count << ": " << said.toStdString() << std::endl;
        if (rc == 1) {
            // the second loss came after the COMMIT was stored
            EXPECT_EQ(now, kSaved) << said.toStdString();
        } else {
            EXPECT_EQ(now, kBefore) << said.toStdString();
            EXPECT_TRUE(said.startsWith(QStringLiteral("数据更新失败!!!"))) << said.toStdString();
            EXPECT_EQ(a->dw_1->rowCount(), 10) << said.toStdString();
            EXPECT_EQ(a->dw_1->deletedCount(), 1) << said.toStdString();
            EXPECT_GE(a->dw_1->modifiedCount(), 2) << said.toStdString();
            rt::test::clearMessageBoxes();
            EXPECT_EQ(save(a), 1) << (rt::test::messageBoxes().empty() ? "" : rt::test::messageBoxes().back().text.toStdString());
            EXPECT_EQ(stored(), kSaved);
        }
        closeAll();
        if (sqlca.isConnected())
            sqlca.rollback();
    }
}

// Another workstation deletes a student and renumbers its list (numbers
// 1..9), or adds one at the top (every number moves), between the loss
// and the list's save again. The save again meets the change in its own
// checks: nothing of the other workstation's save is overwritten, every
// student is stored once, and this workstation's edits are stored or named.
TEST_P(SecondWorkstation, AnotherWorkstationRenumbersBetweenTheLossAndTheSaveAgain)
{
    const struct {
        const char *what;
        const char *pattern;
        int k;
        bool insertTop;
        const char *expected;
    } cases[] = {
        {"deleted 学生3, renumbered, at statement 3", "", 3, false,
         "1:学生1 2:改2 3:学生4 4:学生6 5:学生7 6:学生8 7:学生9 8:学生10 9:新生"},
        {"deleted 学生3, renumbered, at the COMMIT", "COMMIT", 1, false,
         "1:学生1 2:改2 3:学生4 4:学生6 5:学生7 6:学生8 7:学生9 8:学生10 9:新生"},
        {"added at the top, at statement 3", "", 3, true,
         "1:乙新 2:学生1 3:改2 4:学生3 5:学生4 6:学生6 7:学生7 8:学生8 9:学生9 10:学生10 11:新生"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        students();
        uo_varn_xsxx *a = listWithEdits();
        uo_varn_xsxx *b = openList(tr());
        const long pid = serverProcess(sqlca);
        bool met = false;
        rt::test::beforeSql(QString::fromUtf8(c.pattern), c.k, [&] {
            met = true;
            endServerProcess(pid);
            if (c.insertTop) {
                b->dw_1->scrollToRow(1);
                b->triggerEvent(QStringLiteral("ue_insert"));
                b->dw_1->setItem(1, "name", QStringLiteral("乙新"));
            } else {
                b->dw_1->deleteRow(3);
            }
            EXPECT_EQ(save(b), 1);
        });
        rt::test::clearMessageBoxes();
        const int rc = save(a);
        rt::test::resetSqlHooks();
        ASSERT_TRUE(met);
        QStringList said;
        for (const auto &m : rt::test::messageBoxes())
            said << m.text;
        EXPECT_EQ(duplicates(), QStringLiteral("0"));
        EXPECT_EQ(rc, 1) << said.join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(stored(), QString::fromUtf8(c.expected)) << said.join(QStringLiteral(" / ")).toStdString();
        closeAll();
        if (sqlca.isConnected())
            sqlca.rollback();
    }
}

// The COMMIT lost on its way with the server unreachable: not known, the
// edits kept. The next save, the server reachable again, learns that
// nothing was stored and stores the edits once; another workstation's
// change made meanwhile to the same student is met, not overwritten.
TEST_P(SecondWorkstation, AnOutcomeLearntTakenBackLetsTheNextSaveStoreOnceWithoutOverwriting)
{
    const auto link = students::test::connectThroughLink();
    ASSERT_TRUE(link);
    for (const bool other : {false, true}) {
        SCOPED_TRACE(other ? "another workstation renames 学生2 meanwhile" : "alone");
        students();
        uo_varn_xsxx *a = listWithEdits();
        link->atCommit(rt::test::PgProxy::AtCommit::NeverArrives);
        link->refuse(true);
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(a), -1);
        ASSERT_FALSE(rt::test::messageBoxes().empty());
        std::cout << "not known: " << rt::test::messageBoxes().back().text.toStdString() << std::endl;
        EXPECT_EQ(stored(), kBefore);
        link->refuse(false);
        if (other) {
            uo_varn_xsxx *b = openList(tr());
            b->dw_1->setItem(2, "name", QStringLiteral("乙改2"));
            EXPECT_EQ(save(b), 1);
        }
        link->refuse(false);
        rt::test::clearMessageBoxes();
        const int rc = save(a);
        QStringList said;
        for (const auto &m : rt::test::messageBoxes())
            said << m.text;
        std::cout << "next save " << rc << ": " << said.join(QStringLiteral(" / ")).toStdString() << std::endl;
        EXPECT_EQ(duplicates(), QStringLiteral("0"));
        if (!other) {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(stored(), kSaved);
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_TRUE(stored().contains(QStringLiteral("2:乙改2"))) << stored().toStdString();
            EXPECT_TRUE(said.join(u' ').contains(QStringLiteral("乙改2"))) << said.join(u' ').toStdString();
        }
        closeAll();
        sqlca.rollback();
    }
    sqlca.disconnect();
}

// A COMMIT whose outcome is not known keeps the number of the server
// process that had it, to end that process before asking again. The
// number is the system's to give again: meanwhile another workstation's
// server process (the same account, the same database) may have it. The
// next save here must not end the other workstation's session in the
// middle of its save. (The number is handed out again here on purpose
// through /proc/sys/kernel/ns_last_pid; on a server with 32768 process
// numbers it comes round by itself within hours.)
TEST_P(SecondWorkstation, ASettlingSaveDoesNotEndAnotherWorkstationsProcessThatGotTheSameNumber)
{
    QFile last(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
    if (!last.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "process numbers cannot be set here";
    last.close();
    const auto link = students::test::connectThroughLink();
    ASSERT_TRUE(link);
    uo_varn_xsxx *a = listWithEdits();
    const long old = serverProcess(sqlca);
    sqlca.rollback();
    link->atCommit(rt::test::PgProxy::AtCommit::NeverArrives);
    link->refuse(true);
    EXPECT_EQ(save(a), -1);
    ASSERT_TRUE(sqlca.outcomePending());
    for (int i = 0; i < 250 && client(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(old)) != QLatin1String("0"); ++i)
        QThread::msleep(20);
    // The other workstation's connection gets the number.
    rt::Transaction b;
    db->configure(b);
    long got = 0;
    for (int attempt = 0; attempt < 50 && got != old; ++attempt) {
        if (b.isConnected())
            b.disconnect();
        QFile f(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(qlonglong(old - 1)));
        f.close();
        ASSERT_EQ(b.connect(), 0) << b.SQLErrText.toStdString();
        got = serverProcess(b);
    }
    if (got != old)
        GTEST_SKIP() << "the number went elsewhere";
    b.AutoCommit = false;
    std::cout << "the other workstation's server process has number " << got << ", as the lost one had" << std::endl;
    // It is in the middle of its save.
    ASSERT_NE(rt::sql::execute(b, QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex) VALUES (50, 150, '乙新', 1)")), -1);
    link->refuse(false);
    rt::test::clearMessageBoxes();
    save(a);
    // The other workstation's save goes on and is stored.
    EXPECT_EQ(b.commit(), 0) << b.SQLErrText.toStdString();
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE bh = 50")), QStringLiteral("1"));
    b.disconnect();
    sqlca.rollback();
    sqlca.disconnect();
}

INSTANTIATE_TEST_SUITE_P(Engines, SecondWorkstation, ::testing::Values(rt::Transaction::Engine::PostgreSQL), rt::test::engineName);

} // namespace

namespace {

class OutcomeNotKnown : public SecondWorkstation {};

// A save whose COMMIT answer is lost with the server unreachable: the list
// says that whether it was stored is not known (and never that it failed).
// A retrieve then, the server still unreachable, is one failed action: one
// message, in Chinese, the client library's words only in brackets.
TEST_P(OutcomeNotKnown, TheListSaysWhatIsNotKnownAndARetrieveThatCannotConnectSaysItOnce)
{
    const auto link = students::test::connectThroughLink();
    ASSERT_TRUE(link);
    uo_varn_xsxx *a = listWithEdits();
    EXPECT_EQ(saveNotKnown(a, *link), -1);
    ASSERT_EQ(rt::test::messageBoxes().size(), size_t(1));
    const QString notKnown = rt::test::messageBoxes().back().text;
    EXPECT_TRUE(notKnown.contains(QStringLiteral("不能确定修改是否已经写入数据库"))) << notKnown.toStdString();
    EXPECT_FALSE(notKnown.contains(QStringLiteral("失败"))) << notKnown.toStdString();
    // The user drops the edits and retrieves; the server is still not reachable.
    rt::test::clearMessageBoxes();
    rt::test::answerMessageBox(2);
    rt::test::answerMessageBox(1);
    a->ue_retrieve();
    std::vector<QString> said;
    for (const auto &m : rt::test::messageBoxes())
        if (m.text != QStringLiteral("数据已修改，是否保存???"))
            said.push_back(m.text);
    ASSERT_EQ(said.size(), size_t(1));
    EXPECT_TRUE(said[0].contains(QStringLiteral("无法重新连接"))) << said[0].toStdString();
    EXPECT_FALSE(said[0].contains(QStringLiteral("下一次操作时会重新连接"))) << said[0].toStdString();
    // every line Chinese, anything else only in brackets after it
    for (const QString &line : said[0].split(u'\n')) {
        const qsizetype open = line.indexOf(QStringLiteral("（"));
        const QString own = open < 0 ? line : line.left(open);
        EXPECT_FALSE(own.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}")))) << line.toStdString();
    }
    sqlca.rollback();
    sqlca.disconnect();
}

INSTANTIATE_TEST_SUITE_P(Engines, OutcomeNotKnown, ::testing::Values(rt::Transaction::Engine::PostgreSQL), rt::test::engineName);

} // namespace

namespace {

// The student list's save whose COMMIT answer is lost while the server
// cannot be asked: not known, the edits kept. Before the list saves again,
// another window of this workstation saves a list of its own on the same
// connection (a set-up list, the user manager): that save learns that the
// student list's was stored. The student
// list, which carried that save, then saves its kept edits: they must not
// be stored a second time (the new student twice): its save is refused,
// and it reads the students again. The other window's save, which carried
// nothing of it, goes.
TEST_P(SecondWorkstation, AnotherWindowsSaveLearnsTheOutcomeTheListsEditsAreNotStoredTwice)
{
    const auto link = students::test::connectThroughLink();
    ASSERT_TRUE(link);
    uo_varn_xsxx *a = listWithEdits();
    EXPECT_EQ(saveNotKnown(a, *link), -1);
    link->refuse(false);
    ASSERT_EQ(stored(), kSaved);
    ASSERT_GT(a->dw_1->modifiedCount() + a->dw_1->deletedCount(), 0) << "the not-known save keeps its edits";

    // another window's list on the same connection, saved: it carried
    // nothing of the student list's save and goes
    const auto other = otherWindowsList();
    QString err;
    EXPECT_EQ(rt::saveChanges(*other, sqlca, &err), 1) << err.toStdString();
    EXPECT_FALSE(sqlca.outcomePending());

    // back in the student list: 保存
    rt::test::clearMessageBoxes();
    const int rc = save(a);
    QStringList said;
    for (const auto &m : rt::test::messageBoxes())
        said << m.text;
    EXPECT_EQ(duplicates(), QStringLiteral("0")) << "the new student stored twice: " << stored().toStdString() << " / "
                                                 << said.join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(stored(), kSaved) << said.join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(said.join(u' ').contains(rt::sql::earlierSaveStoredText())) << said.join(u' ').toStdString();
    EXPECT_EQ(a->dw_1->modifiedCount() + a->dw_1->deletedCount(), 0);
    EXPECT_EQ(a->dw_1->rowCount(), 10);
    // a later edit is stored once
    a->dw_1->setItem(1, "name", QStringLiteral("改1"));
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), 1);
    EXPECT_EQ(stored(), QString(kSaved).replace(QStringLiteral("1:学生1"), QStringLiteral("1:改1")));
    sqlca.rollback();
    sqlca.disconnect();
}

} // namespace

namespace {

// After the not-known save, the user edits another student in the same
// list before the outcome is learnt (by another window's save, or by the
// list's own next save), while another workstation may change or delete
// that student. The list's save is refused, the list shows the students as
// stored with that later edit on them, pending, and says so; the save after
// stores it once, nothing of the stored save twice. A student deleted, or
// changed meanwhile in the column edited, cannot take the edit: the message
// names it. One changed in another column takes it, keeping that change.
TEST_P(SecondWorkstation, AnEditMadeAfterTheNotKnownSaveIsKeptAndStoredOnce)
{
    const QString later = QString(kSaved).replace(QStringLiteral("3:学生3"), QStringLiteral("3:后改3"));
    const struct {
        const char *what;
        bool otherLearns;
        const char *meanwhile;   // another workstation's statement, or none
        bool kept;               // the edit goes back onto the student
    } cases[] = {
        {"another window learns", true, nullptr, true},
        {"the list's own save learns", false, nullptr, true},
        {"another workstation changes another column of the student meanwhile", false, "UPDATE fb_xsxx SET sex = 0 WHERE bh = 3", true},
        {"another workstation renames the student meanwhile", false, "UPDATE fb_xsxx SET name = '乙改3' WHERE bh = 3", false},
        {"another workstation deletes the student meanwhile", true, "DELETE FROM fb_xsxx WHERE bh = 3", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const bool deleted = c.meanwhile && QByteArray(c.meanwhile).startsWith("DELETE");
        const auto link = students::test::connectThroughLink();
        ASSERT_TRUE(link);
        uo_varn_xsxx *a = listWithEdits();
        EXPECT_EQ(saveNotKnown(a, *link), -1);
        link->refuse(false);
        ASSERT_EQ(stored(), kSaved);
        // the newer edit: student 3 (untouched by the lost save)
        a->dw_1->setItem(3, "name", QStringLiteral("后改3"));
        if (c.meanwhile) {
            rt::Transaction o;
            db->configure(o);
            ASSERT_EQ(o.connect(), 0);
            ASSERT_EQ(rt::sql::executeImmediate(o, QString::fromUtf8(c.meanwhile)), 0);
            ASSERT_EQ(o.commit(), 0);
            o.disconnect();
        }
        const QString before = stored();
        if (c.otherLearns) {
            const auto other = otherWindowsList();
            QString err;
            EXPECT_EQ(rt::saveChanges(*other, sqlca, &err), 1) << err.toStdString();
        }
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(a), -1);
        EXPECT_EQ(stored(), before) << "nothing sent a second time";
        EXPECT_EQ(duplicates(), QStringLiteral("0"));
        ASSERT_EQ(said().size(), 1);
        const QString told = said().front();
        if (!c.kept) {
            // stored, shown as stored, and the edit of the student gone or
            // changed since named, never put over the other workstation's
            const QString head = rt::sql::earlierSaveStoredLaterEditsText(false, {QStringLiteral("?")}).section(u'\n', 0, 1);
            EXPECT_TRUE(told.startsWith(head + u'\n')) << told.toStdString();
            EXPECT_EQ(told.count(u'\n'), 2) << told.toStdString();
            EXPECT_TRUE(told.section(u'\n', 2).contains(QStringLiteral("学生3"))) << told.toStdString();
            EXPECT_EQ(shownAt(a, QStringLiteral("后改3")), 0);
            EXPECT_EQ(a->dw_1->rowCount(), deleted ? 9 : 10);
            EXPECT_EQ(a->dw_1->modifiedCount() + a->dw_1->deletedCount(), 0);
        } else {
            EXPECT_EQ(told, rt::sql::earlierSaveStoredLaterEditsText(true, {}));
            EXPECT_EQ(shownAt(a, QStringLiteral("后改3")), 3);
            EXPECT_EQ(a->dw_1->rowCount(), 10);
            EXPECT_EQ(a->dw_1->modifiedCount(), 1);
            EXPECT_EQ(a->dw_1->deletedCount(), 0);
            rt::test::clearMessageBoxes();
            EXPECT_EQ(save(a), 1) << said().join(QStringLiteral(" / ")).toStdString();
            EXPECT_EQ(stored(), later);
            // the other workstation's change to another column kept
            EXPECT_EQ(client(QStringLiteral("SELECT sex FROM fb_xsxx WHERE bh = 3")), QString::fromLatin1(c.meanwhile ? "0" : "1"));
        }
        sqlca.rollback();
        sqlca.disconnect();
        closeAll();
        students();   // the table as before for the next case
    }
}

// Another window's list (the users' list) on the same connection has the
// not-known save; the student list, which sent nothing in it, then saves
// its own edit and learns the outcome: its edit was never part of the
// stored save and is stored; the other window's list then refuses its own
// save and shows what is stored.
TEST_P(SecondWorkstation, TheStudentListsOwnEditIsStoredWhenAnotherWindowsSaveIsLearnt)
{
    const auto link = students::test::connectThroughLink();
    ASSERT_TRUE(link);
    uo_varn_xsxx *a = openList(sqlca);
    const auto other = otherWindowsList();
    link->atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
    link->refuse(true);
    QString err;
    EXPECT_EQ(rt::saveChanges(*other, sqlca, &err), -1);
    ASSERT_EQ(sqlca.failure(), rt::Transaction::Failure::NotKnown) << err.toStdString();
    link->refuse(false);
    const QString users = client(QStringLiteral("SELECT count(*) FROM sys_user"));

    a->dw_1->setItem(3, "name", QStringLiteral("自己改3"));
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), 1) << said().join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(said(), QStringList{QStringLiteral("数据保存成功!!!")});
    EXPECT_EQ(stored(), QString(kBefore).replace(QStringLiteral("3:学生3"), QStringLiteral("3:自己改3")));
    EXPECT_EQ(a->dw_1->modifiedCount(), 0);

    // the users' list refuses its kept edits and shows what is stored
    EXPECT_EQ(rt::saveChanges(*other, sqlca, &err), -1);
    EXPECT_EQ(sqlca.failure(), rt::Transaction::Failure::EarlierStored);
    EXPECT_EQ(err, rt::sql::earlierSaveStoredReadAgainText());
    EXPECT_EQ(other->modifiedCount() + other->deletedCount(), 0);
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM sys_user")), users) << "nothing stored twice";
    sqlca.rollback();
    sqlca.disconnect();
}

} // namespace
