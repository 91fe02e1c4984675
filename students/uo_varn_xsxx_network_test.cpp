// Two workstations on one database: each adds and changes students in its
// own list and saves; both saves are stored, numbered without a clash, and
// neither changes the other's students. Run on the embedded database and,
// when CI has started one, on PostgreSQL.
#include "students/students_test_support.h"

#include "runtime/sql/scratch_database.h"

#include <QSqlQuery>

using students::test::w_student_frame;

namespace {

class TwoWorkstations : public ::testing::TestWithParam<rt::Transaction::Engine> {
protected:
    rt::Transaction &tr() { return db->transaction(); }
    void SetUp() override
    {
        rt::test::resetSqlHooks();
        db = std::make_unique<rt::test::ScratchDatabase>(GetParam());
        if (!db->skipReason().isEmpty())
            GTEST_SKIP() << db->skipReason().toStdString();
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        db->configure(sqlca);
        ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        sqlca.AutoCommit = false;
        uo_fun = new uo_function;
        gs_inc = QStringLiteral("Morvel");
        gs_userstatus = QStringLiteral("超级用户");
        gl_bjs = 8;
        for (int i = 1; i <= 10; ++i)
            ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex) VALUES (:b, :k, :n, 1)"),
                                       {i, 100 + i, QStringLiteral("学生%1").arg(i)}),
                      -1)
                << tr().SQLErrText.toStdString();
        ASSERT_EQ(tr().commit(), 0);
    }
    void TearDown() override
    {
        for (auto &f : frames)
            if (f)
                rt::closeWindow(f);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (sqlca.isConnected()) {
            sqlca.rollback();
            sqlca.disconnect();
        }
        delete uo_fun;
        uo_fun = nullptr;
        gs_userstatus.clear();
        db.reset();
        rt::test::resetSqlHooks();
    }
    std::unique_ptr<rt::test::ScratchDatabase> db;
    // The list of a workstation whose connection is `trans`.
    uo_varn_xsxx *openList(rt::Transaction &trans)
    {
        auto *frame = new w_student_frame;
        frames << frame;
        EXPECT_EQ(rt::open(frame), 1);
        rt::UserObject *uo = nullptr;
        EXPECT_EQ(rt::openUserObject(frame, uo, QStringLiteral("uo_varn_xsxx"), 200, 1), 1);
        auto *l = qobject_cast<uo_varn_xsxx *>(uo);
        frame->work = l;
        l->tryCall(QStringLiteral("of_initialize"), rt::Args{QStringLiteral("dw_varn_xsxx"), QString()});
        sqlca.rollback();
        l->dw_1->setTransObject(&trans);
        l->dw_1->retrieve();
        trans.rollback();
        return l;
    }
    static void add(uo_varn_xsxx *l, const QString &name)
    {
        l->triggerEvent(QStringLiteral("ue_add"));
        l->dw_1->setItem(l->dw_1->rowCount(), "name", name);
    }
    static int save(uo_varn_xsxx *l)
    {
        rt::test::answerMessageBox(1);
        return l->ue_save();
    }
    // "bh:name" of every stored student, read by a third connection.
    QString stored()
    {
        rt::Transaction third;
        db->configure(third);
        EXPECT_EQ(third.connect(), 0);
        QSqlQuery q(third.database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT bh, name FROM fb_xsxx ORDER BY bh")));
        QStringList l;
        while (q.next())
            l << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
        third.disconnect();
        return l.join(QLatin1Char(' '));
    }
    QList<QPointer<w_student_frame>> frames;
};

TEST_P(TwoWorkstations, BothAddAndChangeStudentsAndBothSavesAreStored)
{
    uo_varn_xsxx *a = openList(sqlca);
    uo_varn_xsxx *b = openList(tr());
    ASSERT_EQ(a->dw_1->rowCount(), 10);
    ASSERT_EQ(b->dw_1->rowCount(), 10);

    add(a, QStringLiteral("甲1"));
    a->dw_1->setItem(3, "name", QStringLiteral("甲改3"));
    add(b, QStringLiteral("乙1"));
    add(b, QStringLiteral("乙2"));
    b->dw_1->setItem(8, "name", QStringLiteral("乙改8"));

    EXPECT_EQ(save(a), 1);
    EXPECT_EQ(save(b), 1) << rt::test::messageBoxes().back().text.toStdString();
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:甲改3 4:学生4 5:学生5 6:学生6 7:学生7 8:乙改8 9:学生9 10:学生10 "
                                       "11:甲1 12:乙1 13:乙2"));

    // Each goes on working: another round of additions on both.
    add(a, QStringLiteral("甲2"));
    add(b, QStringLiteral("乙3"));
    EXPECT_EQ(save(b), 1);
    EXPECT_EQ(save(a), 1) << rt::test::messageBoxes().back().text.toStdString();
    EXPECT_TRUE(stored().endsWith(QStringLiteral("14:乙3 15:甲2")));
}

INSTANTIATE_TEST_SUITE_P(Engines, TwoWorkstations,
                         ::testing::Values(rt::Transaction::Engine::SQLite, rt::Transaction::Engine::PostgreSQL),
                         [](const auto &info) {
                             return std::string(info.param == rt::Transaction::Engine::PostgreSQL ? "PostgreSQL" : "SQLite");
                         });

} // namespace
