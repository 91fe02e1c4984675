// The student list's save whose COMMIT answer is lost, with the list and a
// second workstation changing the students before the outcome is learnt:
// the edits made after the save must land on the students they were made
// on, and nothing be stored twice.
#include "students/two_workstations_test_support.h"

#include "runtime/dw/datastore.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/statementtimeout.h"

#include <QSqlQuery>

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
        for (auto &f : frames)
            if (f)
                rt::closeWindow(f);
        frames.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
    static QStringList said()
    {
        QStringList out;
        for (const auto &m : rt::test::messageBoxes())
            out << m.text;
        return out;
    }
    static long shownAt(uo_varn_xsxx *a, const QString &name)
    {
        for (long r = 1; r <= a->dw_1->rowCount(); ++r)
            if (a->dw_1->getItemString(r, "name") == name)
                return r;
        return 0;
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
// save the user renames 学生7 (shown as number 7). The next save learns
// that the lost one was stored; the list reads the students again and
// puts that later edit back by the key, the number: number 7 is 学生8 by
// now. The rename must stay on 学生7 (never on another student), or be
// named as not kept; in no case may 学生8 be renamed. Likewise when
// another workstation renumbers meanwhile (adds a student at the top).
TEST_P(LostAnswer, DISABLED_AnEditAfterARenumberingSaveIsPutBackOnTheSameStudentNotOnTheOneNowUnderItsNumber)
{
    // (shows: the later edit lands on the student who took the edited one's
    // number in the stored renumbering)
    const struct {
        const char *what;
        const char *meanwhile;
    } cases[] = {
        {"alone", nullptr},
        {"another workstation deletes 学生1 and renumbers", "DELETE FROM fb_xsxx WHERE bh = 1;UPDATE fb_xsxx SET bh = bh + 100;"
                                                            "UPDATE fb_xsxx SET bh = bh - 101"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        students();
        const auto link = students::test::connectThroughLink();
        ASSERT_TRUE(link);
        uo_varn_xsxx *a = openList(sqlca);
        a->dw_1->deleteRow(5);
        EXPECT_EQ(saveNotKnown(a, *link), -1);
        ASSERT_EQ(sqlca.failure(), rt::Transaction::Failure::NotKnown) << said().join(u'/').toStdString();
        ASSERT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:学生6 6:学生7 7:学生8 8:学生9 9:学生10"));
        // the later edit: 学生7, shown at row 6 under its number as read
        const long row = shownAt(a, QStringLiteral("学生7"));
        ASSERT_GT(row, 0);
        a->dw_1->setItem(row, "name", QStringLiteral("后改7"));
        if (c.meanwhile)
            meanwhile(QString::fromUtf8(c.meanwhile));
        const QString before = stored();
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(a), -1) << said().join(u'/').toStdString();
        EXPECT_EQ(stored(), before) << "nothing sent a second time";
        const QString told = said().join(u'/');
        // 学生8 never takes the edit, shown or saved
        EXPECT_GT(shownAt(a, QStringLiteral("学生8")), 0) << "学生8 renamed in the list: " << told.toStdString();
        const bool kept = shownAt(a, QStringLiteral("后改7")) > 0;
        EXPECT_EQ(shownAt(a, QStringLiteral("学生7")) == 0, kept) << told.toStdString();
        if (!kept) {
            EXPECT_TRUE(told.contains(QStringLiteral("学生7"))) << "the edit dropped without a word: " << told.toStdString();
        }
        rt::test::clearMessageBoxes();
        save(a);
        const QString after = stored();
        EXPECT_TRUE(after.contains(QStringLiteral("学生8"))) << after.toStdString() << " / " << said().join(u'/').toStdString();
        EXPECT_FALSE(after.contains(QStringLiteral("学生7")) && after.contains(QStringLiteral("后改7"))) << after.toStdString();
        for (auto &f : frames)
            if (f)
                rt::closeWindow(f);
        frames.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sqlca.rollback();
        sqlca.disconnect();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, LostAnswer, ::testing::Values(rt::Transaction::Engine::PostgreSQL), rt::test::engineName);

} // namespace
