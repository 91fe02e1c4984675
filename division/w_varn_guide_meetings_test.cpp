// The division wizard meets another workstation that sets the class count
// or stores lots meanwhile: after this one logged in, after the wizard
// opened, between 开始分班 and 完成. The wizard divides into the count
// stored, or stores nothing and says what changed; the lots read again are
// shown at the step that uses them; what it stores at last is a division
// into the classes that exist. Both engines; the other workstation on a
// connection of its own, under the students' lock as its saves take it.
#include "division/w_varn_guide.h"
#include "students/students_lock.h"
#include "students/two_workstations_test_support.h"

#include "controls/uo_dwsort.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/core/value.h"
#include "runtime/ui/driver.h"

namespace {

using namespace students::test;

class GuideMeetings : public TwoWorkstations {
protected:
    void SetUp() override
    {
        TwoWorkstations::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // logged in with 4 classes, as stored
        setStored("UPDATE fb_bjs SET bjs = 4");
        gl_bjs = 4;
    }
    void TearDown() override
    {
        rt::test::clearOnOpen();
        TwoWorkstations::TearDown();
    }
    void setStored(const char *sql)
    {
        ASSERT_NE(rt::sql::execute(tr(), QString::fromUtf8(sql)), -1) << tr().SQLErrText.toStdString();
        ASSERT_EQ(tr().commit(), 0);
    }
    // Another workstation's change, under the students' lock, committed.
    void elsewhere(const QStringList &sql)
    {
        rt::Transaction other;
        db->configure(other);
        ASSERT_EQ(other.connect(), 0);
        other.AutoCommit = false;
        ASSERT_TRUE(students::lockStudents(other)) << other.SQLErrText.toStdString();
        for (const QString &s : sql)
            ASSERT_NE(rt::sql::execute(other, s), -1) << other.SQLErrText.toStdString();
        ASSERT_EQ(other.commit(), 0) << other.SQLErrText.toStdString();
        other.disconnect();
    }
    // The wizard opened on sqlca (Z-line method, lots drawn by the program);
    // `act` walks it; cancelled after when still open.
    static void wizard(const std::function<void(w_varn_guide *)> &act)
    {
        rt::test::onOpen(QStringLiteral("w_varn_guide"), [&](rt::Window *w) {
            auto *g = qobject_cast<w_varn_guide *>(w);
            ASSERT_NE(g, nullptr);
            act(g);
            if (g->isOpen())
                rt::closeWindow(g);
        });
        EXPECT_EQ(rt::open(QStringLiteral("w_varn_guide")), 1);
        rt::test::clearOnOpen();
    }
    // 下一步 / 开始分班 / 完成 pressed, every question answered yes: what
    // was said.
    static QString next(w_varn_guide *g)
    {
        rt::test::clearMessageBoxes();
        rt::test::answerMessageBox(1);
        rt::test::click(g->pb_next);
        return said().join(u'/');
    }
    // From where the wizard stands on to 完成 (pressed): what 完成 said.
    static QString onToFinish(w_varn_guide *g)
    {
        while (g->isOpen() && g->ll_num < 5)
            next(g);
        return g->isOpen() ? next(g) : QStringLiteral("(closed)");
    }
    static long lotRows(const w_varn_guide *g) { return g->dw_1->rowCount(); }
    // The students in a class, the largest class and group stored; the
    // lots stored and their largest class.
    QString storedDivision()
    {
        return client(QStringLiteral("SELECT COUNT(class) FROM fb_xsxx")) + u'|' + client(QStringLiteral("SELECT COALESCE(MAX(class), 0) FROM fb_xsxx"))
               + u'|' + client(QStringLiteral("SELECT COALESCE(MAX(fzbh), 0) FROM fb_xsxx")) + u'|'
               + client(QStringLiteral("SELECT COUNT(*) FROM fb_bzrcq")) + u'|' + client(QStringLiteral("SELECT COALESCE(MAX(bjbh), 0) FROM fb_bzrcq"));
    }
};

TEST_P(GuideMeetings, TheClassCountIsReadWhenTheWizardOpensAndAtTheStartOfTheDivision)
{
    // set after this one logged in, before the wizard opened: the wizard
    // divides into the count stored, without a word
    elsewhere({QStringLiteral("UPDATE fb_bjs SET bjs = 3")});
    wizard([&](w_varn_guide *g) {
        EXPECT_EQ(lotRows(g), 3);
        EXPECT_EQ(onToFinish(g), QString());
        EXPECT_FALSE(g->isOpen());
    });
    EXPECT_EQ(storedDivision(), QStringLiteral("10|3|3|3|3"));

    // set again while the wizard stands at its students step: 开始分班
    // divides nothing, says 3 -> 2, and is back at the lots, two of them
    wizard([&](w_varn_guide *g) {
        for (int k = 0; k < 3; ++k)
            next(g);
        ASSERT_EQ(g->ll_num, 4);
        elsewhere({QStringLiteral("UPDATE fb_bjs SET bjs = 2")});
        const QString told = next(g);
        EXPECT_TRUE(told.contains(QStringLiteral("其他工作站把班级数从 3 改为 2"))) << told.toStdString();
        EXPECT_EQ(g->ll_num, 3);
        EXPECT_TRUE(g->dw_1->isVisible());
        EXPECT_EQ(lotRows(g), 2);
        EXPECT_EQ(onToFinish(g), QString());
        EXPECT_FALSE(g->isOpen());
    });
    EXPECT_EQ(storedDivision(), QStringLiteral("10|2|2|2|2"));
    EXPECT_EQ(gl_bjs, 2);
}

TEST_P(GuideMeetings, AClassCountChangedBetweenTheDivisionAndItsSaveStoresNothingAndGoesBackToTheLots)
{
    for (const char *count : {"3", "6"}) {
        SCOPED_TRACE(count);
        setStored("UPDATE fb_bjs SET bjs = 4");
        setStored("DELETE FROM fb_bzrcq");
        setStored("UPDATE fb_xsxx SET fzbh = NULL, class = NULL");
        wizard([&](w_varn_guide *g) {
            for (int k = 0; k < 4; ++k)
                next(g);
            ASSERT_EQ(g->ll_num, 5);
            elsewhere({QStringLiteral("UPDATE fb_bjs SET bjs = %1").arg(QString::fromLatin1(count))});
            const QString told = next(g);
            EXPECT_TRUE(told.contains(QStringLiteral("其他工作站把班级数从 4 改为 %1").arg(QString::fromLatin1(count)))) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("数据库没有改变"))) << told.toStdString();
            EXPECT_TRUE(g->isOpen());
            EXPECT_EQ(g->ll_num, 3);
            EXPECT_EQ(lotRows(g), atoi(count));
            // nothing stored
            EXPECT_EQ(storedDivision(), QStringLiteral("0|0|0|0|0"));
            EXPECT_EQ(onToFinish(g), QString());
            EXPECT_FALSE(g->isOpen());
        });
        EXPECT_EQ(storedDivision(), QStringLiteral("10|%1|%1|%1|%1").arg(QString::fromLatin1(count)));
    }
}

TEST_P(GuideMeetings, LotsStoredElsewhereBetweenTheDivisionAndItsSaveAreSaidAndShownAtTheLots)
{
    // none stored when the wizard read them (the first division), or a
    // division stored before
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "lots stored before" : "no lots stored before");
        setStored("DELETE FROM fb_bzrcq");
        setStored("UPDATE fb_xsxx SET fzbh = NULL, class = NULL");
        if (before) {
            for (int i = 1; i <= 4; ++i)
                ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (:g, :c)"), {i, i}), -1);
            ASSERT_EQ(tr().commit(), 0);
        }
        wizard([&](w_varn_guide *g) {
            for (int k = 0; k < 4; ++k)
                next(g);
            ASSERT_EQ(g->ll_num, 5);
            // the other workstation's 完成: its lots, and its division
            elsewhere({QStringLiteral("DELETE FROM fb_bzrcq"), QStringLiteral("INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (1, 4)"),
                       QStringLiteral("INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (2, 3)"),
                       QStringLiteral("INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (3, 2)"),
                       QStringLiteral("INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (4, 1)"),
                       QStringLiteral("UPDATE fb_xsxx SET fzbh = 1 + bh % 4, class = 4 - bh % 4")});
            const QString told = next(g);
            EXPECT_TRUE(told.contains(QStringLiteral("其他工作站保存了另一次抽签的结果"))) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("数据库没有改变"))) << told.toStdString();
            EXPECT_FALSE(told.contains(QStringLiteral("重复"))) << told.toStdString();
            EXPECT_FALSE(told.contains(QStringLiteral("UNIQUE"))) << told.toStdString();
            EXPECT_TRUE(g->isOpen());
            EXPECT_EQ(g->ll_num, 3);
            EXPECT_TRUE(g->dw_1->isVisible());
            // the lots read again: the other workstation's
            QStringList shown;
            for (long r = 1; r <= g->dw_1->rowCount(); ++r)
                shown << g->dw_1->getItemString(r, "fzbh") + u':' + g->dw_1->getItemString(r, "bjbh");
            EXPECT_EQ(shown.join(u' '), QStringLiteral("1:4 2:3 3:2 4:1"));
            EXPECT_EQ(storedDivision(), QStringLiteral("10|4|4|4|4"));
            EXPECT_EQ(client(QStringLiteral("SELECT bjbh FROM fb_bzrcq WHERE fzbh = 1")), QStringLiteral("4"));
            // walked on, this one's division is stored over it
            EXPECT_EQ(onToFinish(g), QString());
            EXPECT_FALSE(g->isOpen());
        });
        EXPECT_EQ(client(QStringLiteral("SELECT COUNT(*) FROM fb_bzrcq")), QStringLiteral("4"));
        EXPECT_EQ(client(QStringLiteral("SELECT COUNT(*) FROM fb_xsxx WHERE class IS NULL OR class > 4")), QStringLiteral("0"));
    }
}

// 学生1 assigned to class 4 and the count lowered from 4 to 3 between the
// division and its save: the division made again warns of his class with
// the count stored now, and the count stored is the one divided into.
TEST_P(GuideMeetings, AnAssignedClassAboveACountLoweredMeanwhileIsWarnedOfWithTheCountStored)
{
    setStored("UPDATE fb_xsxx SET zdbj = 4 WHERE bh = 1");
    wizard([&](w_varn_guide *g) {
        for (int k = 0; k < 4; ++k)
            next(g);
        ASSERT_EQ(g->ll_num, 5);
        elsewhere({QStringLiteral("UPDATE fb_bjs SET bjs = 3")});
        const QString told = next(g);
        EXPECT_TRUE(told.contains(QStringLiteral("其他工作站把班级数从 4 改为 3"))) << told.toStdString();
        EXPECT_EQ(g->ll_num, 3);
        QString all;
        while (g->isOpen() && g->ll_num < 5)
            all += next(g);
        EXPECT_TRUE(all.contains(QStringLiteral("共有 3 个班级，以下学生的指定班级不存在：\n学生1（4）"))) << all.toStdString();
        EXPECT_EQ(next(g), QString());
        EXPECT_FALSE(g->isOpen());
    });
    EXPECT_EQ(client(QStringLiteral("SELECT bjs FROM fb_bjs")), QStringLiteral("3"));
    EXPECT_EQ(client(QStringLiteral("SELECT COUNT(*) FROM fb_bzrcq")), QStringLiteral("3"));
    EXPECT_EQ(client(QStringLiteral("SELECT COUNT(*) FROM fb_xsxx WHERE bh <> 1 AND (class IS NULL OR class > 3)")), QStringLiteral("0"));
}

// A class count another program stored past what 班级设置 allows (a
// hundred million) set after this one logged in: the wizard opens without
// preparing a lot for each, and 开始分班 divides nothing and says why.
TEST_P(GuideMeetings, AClassCountPastTheLargestIsRefusedNotPrepared)
{
    setStored("DELETE FROM fb_bzrcq");
    elsewhere({QStringLiteral("UPDATE fb_bjs SET bjs = 100000000")});
    wizard([&](w_varn_guide *g) {
        EXPECT_EQ(lotRows(g), 0);
        QString all;
        for (int k = 0; k < 4 && g->isOpen(); ++k)
            all += next(g);
        EXPECT_TRUE(all.contains(QStringLiteral("班级数必须在1到999之间"))) << all.toStdString();
        EXPECT_NE(g->ll_num, 5);
    });
    EXPECT_EQ(storedDivision(), QStringLiteral("0|0|0|0|0"));
}

INSTANTIATE_TEST_SUITE_P(Engines, GuideMeetings, ::testing::Values(rt::Transaction::Engine::SQLite, rt::Transaction::Engine::PostgreSQL),
                         rt::test::engineName);

} // namespace
