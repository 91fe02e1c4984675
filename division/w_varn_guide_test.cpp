// The division wizard on a database of its own: the steps of both methods,
// the lots drawn or typed, the division compared with the plain second
// implementation, the save checked with the sqlite3 client (and the columns
// it must leave alone), refusals before dividing, a failed save that can be
// repeated, and the rights; 完成 across a lost connection on PostgreSQL.
#include "division/w_varn_guide.h"

#include "controls/uo_dwsort.h"
#include "division/division_test_reference.h"
#include "runtime/core/value.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/sql/client_test_support.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/sql/server_process_test_support.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/ui/driver.h"
#include "session/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include "runtime/ui/units.h"

#include <map>
#include <set>

using sessiontest::Installation;

namespace {

const QString kSuper = QStringLiteral("超级用户");

// Twenty students. Sexes: 11 boys, 2 with sex null or 2 (boys then), 7
// girls; zcj all different, so the default key orders them completely.
// Some carry an assigned class, spare columns and an old division.
QStringList studentRows()
{
    QStringList sql;
    for (int i = 1; i <= 20; ++i) {
        const QString sex = i == 5 ? QStringLiteral("NULL") : i == 9 ? QStringLiteral("2") : QString::number(i % 3 == 0 ? 0 : 1);
        const QString zdbj = i == 4 ? QStringLiteral("2") : i == 7 ? QStringLiteral("0") : i == 12 ? QStringLiteral("3") : QStringLiteral("NULL");
        const int zcj = 300 + (i * 37) % 101;
        sql << QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex, zcj, cj1, zdbj, fzbh, class, chr1, chr2, num1, num5) "
                              "VALUES (%1, %2, '学生%3', %4, %5, %6, %7, 9, 9, '旧%1', 'c2', %1, 55)")
                   .arg(i)
                   .arg(1000 + i)
                   .arg(i, 2, 10, QLatin1Char('0'))
                   .arg(sex)
                   .arg(zcj)
                   .arg(zcj / 4)
                   .arg(zdbj);
    }
    return sql;
}

class Guide : public ::testing::Test {
protected:
    // The class count as stored, and as the session read it at login.
    void classes(long n)
    {
        ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("UPDATE fb_bjs SET bjs = :n"), {qlonglong(n)}), -1) << sqlca.SQLErrText.toStdString();
        ASSERT_EQ(sqlca.commit(), 0);
        gl_bjs = n;
    }
    void SetUp() override
    {
        QStringList sql = studentRows();
        sql << QStringLiteral("UPDATE fb_tiao SET tjm = '城乡' WHERE bh = 2") << QStringLiteral("UPDATE fb_kskm SET zwm = '语文' WHERE bh = 1")
            << QStringLiteral("INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (1, 1)") << QStringLiteral("INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (7, 7)")
            << QStringLiteral("UPDATE fb_bjs SET bjs = 3");
        inst.prepareDatabase(sql);
        inst.connectSqlca();
        uo_fun = new uo_function;
        gs_userstatus = kSuper;
        gs_inc = QStringLiteral("Morvel");
        gl_bjs = 3;
        rt::test::setRandomSeed(42);
    }
    void TearDown() override
    {
        rt::test::clearOnOpen();
        rt::test::clearRandomSeed();
    }

    // Opens the wizard, lets `act` work in it and closes it when `act`
    // left it open; answers whether it was still open.
    bool run(const std::function<void(w_varn_guide *)> &act)
    {
        bool open = false;
        rt::test::onOpen(QStringLiteral("w_varn_guide"), [&](rt::Window *w) {
            auto *g = qobject_cast<w_varn_guide *>(w);
            ASSERT_NE(g, nullptr);
            act(g);
            open = g->isOpen();
            if (open)
                rt::test::click(g->pb_cancel);
        });
        EXPECT_EQ(rt::open(QStringLiteral("w_varn_guide")), 1);
        return open;
    }

    // The students as the list holds them now, in its order, for the
    // second implementation: sex, assigned class and total score.
    static std::vector<divisiontest::Pupil> pupilsOf(uo_dwsort *dw)
    {
        std::vector<divisiontest::Pupil> out;
        for (long r = 1; r <= dw->rowCount(); ++r) {
            divisiontest::Pupil p;
            p.name = dw->getItemString(r, "name").toStdString();
            const QVariant sex = dw->getItem(r, "sex"), zdbj = dw->getItem(r, "zdbj");
            if (!rt::isNull(sex))
                p.sex = long(sex.toLongLong());
            if (!rt::isNull(zdbj))
                p.zdbj = long(zdbj.toLongLong());
            p.scores = {dw->getItemNumber(r, "zcj")};
            out.push_back(p);
        }
        return out;
    }
    static std::vector<division::Lot> lotsOf(rt::DataWindowControl *dw)
    {
        std::vector<division::Lot> out;
        for (long r = 1; r <= dw->rowCount(); ++r)
            out.push_back({long(dw->getItemNumber(r, "fzbh")), long(dw->getItemNumber(r, "bjbh"))});
        return out;
    }
    // "name|fzbh|class" per student from the expected result, in bh order.
    static QString expectedRows(const divisiontest::RefResult &ref)
    {
        QStringList rows;
        for (int i = 1; i <= 20; ++i) {
            const std::string name = QStringLiteral("学生%1").arg(i, 2, 10, QLatin1Char('0')).toStdString();
            const auto cls = ref.cls.at(name);
            rows << QStringLiteral("%1|%2|%3").arg(QString::fromStdString(name)).arg(ref.fzbh.at(name)).arg(cls ? QString::number(*cls) : QStringLiteral("<null>"));
        }
        return rows.join(QLatin1Char('\n'));
    }
    QString storedDivision() const { return inst.query(QStringLiteral("SELECT name, fzbh, class FROM fb_xsxx ORDER BY bh")); }
    QString storedLots() const { return inst.query(QStringLiteral("SELECT fzbh, bjbh FROM fb_bzrcq ORDER BY fzbh")); }
    QString untouched() const { return inst.query(QStringLiteral("SELECT bh, zdbj, chr1, chr2, num1, num5 FROM fb_xsxx ORDER BY bh")); }

    static QStringList boxTexts()
    {
        QStringList l;
        for (const auto &b : rt::test::messageBoxes())
            l << b.text;
        return l;
    }

    Installation inst;
};

// Which of the step controls show, and the state of the buttons and the hint.
QString stateOf(w_varn_guide *g)
{
    QStringList shown;
    const std::vector<std::pair<const char *, bool>> controls = {
        {"p_1", g->p_1->isVisible()}, {"rb_1", g->rb_1->isVisible()}, {"rb_2", g->rb_2->isVisible()},
        {"st_2", g->st_2->isVisible()}, {"st_5", g->st_5->isVisible()}, {"rb_3", g->rb_3->isVisible()},
        {"rb_4", g->rb_4->isVisible()}, {"st_cq", g->st_cq->isVisible()}, {"dw_1", g->dw_1->isVisible()},
        {"dw_2", g->dw_2->isVisible()}};
    for (const auto &[name, on] : controls)
        if (on)
            shown << QString::fromLatin1(name);
    return QStringLiteral("%1 %2 %3 prior=%4 [%5]")
        .arg(g->ll_num)
        .arg(g->st_4->text(), g->pb_next->text())
        .arg(g->pb_prior->isEnabled() ? 1 : 0)
        .arg(shown.join(QLatin1Char(' ')));
}

TEST_F(Guide, OpeningPreparesLotsStudentsAndCaptions)
{
    run([&](w_varn_guide *g) {
        // Group i is class i; the stored lots wait in the delete buffer.
        EXPECT_EQ(g->dw_1->rowCount(), 3);
        EXPECT_EQ(g->dw_1->deletedCount(), 2);
        for (long r = 1; r <= 3; ++r) {
            EXPECT_EQ(g->dw_1->getItemNumber(r, "fzbh"), r);
            EXPECT_EQ(g->dw_1->getItemNumber(r, "bjbh"), r);
        }
        // Every student, with the old division cleared in the list only.
        ASSERT_EQ(g->dw_2->rowCount(), 20);
        for (long r = 1; r <= 20; ++r) {
            EXPECT_TRUE(rt::isNull(g->dw_2->getItem(r, "fzbh")));
            EXPECT_TRUE(rt::isNull(g->dw_2->getItem(r, "class")));
        }
        // The caption rule: the second condition row is the first named one.
        EXPECT_EQ(g->dw_2->describe(QStringLiteral("tj1_t.Text")), QStringLiteral("城乡"));
        EXPECT_EQ(g->dw_2->describe(QStringLiteral("tj1.Visible")), QStringLiteral("1"));
        EXPECT_EQ(g->dw_2->describe(QStringLiteral("tj2.Visible")), QStringLiteral("0"));
        EXPECT_EQ(g->dw_2->describe(QStringLiteral("tj5.Visible")), QStringLiteral("0"));
        EXPECT_EQ(g->dw_2->describe(QStringLiteral("cj1_t.Text")), QStringLiteral("语文"));
        EXPECT_EQ(g->dw_2->describe(QStringLiteral("cj2.Visible")), QStringLiteral("0"));
        rt::DWBase *child = nullptr;
        ASSERT_EQ(g->dw_2->getChild(QStringLiteral("tj1"), child), 1);
        EXPECT_EQ(child->filterText(), QStringLiteral("code='城乡'"));
        // The list is read-only; the first step is showing.
        EXPECT_EQ(g->dw_2->describe(QStringLiteral("DataWindow.ReadOnly")), QStringLiteral("yes"));
        EXPECT_EQ(stateOf(g), QStringLiteral("1 选择分班的方法。 下一步>(&N) prior=0 [p_1 rb_1 rb_2 st_2 st_5]"));
        EXPECT_TRUE(g->rb_1->isChecked());
        EXPECT_TRUE(g->rb_3->isChecked());
        EXPECT_EQ(g->p_1->pictureName(), QStringLiteral("varn1.gif"));
        rt::test::click(g->rb_2);
        EXPECT_EQ(g->p_1->pictureName(), QStringLiteral("varn2.gif"));
        EXPECT_TRUE(g->rb_3->isChecked()) << "the kind of lots is a group of its own";
        rt::test::click(g->rb_1);
        EXPECT_EQ(g->p_1->pictureName(), QStringLiteral("varn1.gif"));
    });
    // Closing without saving leaves the database as it was.
    EXPECT_EQ(storedLots(), QStringLiteral("1|1\n7|7"));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE fzbh = 9 AND class = 9")), QStringLiteral("20"));
}

TEST_F(Guide, OnlyTheSuperUserWalksTheSteps)
{
    const std::vector<std::pair<QString, bool>> roles = {
        {kSuper, true}, {QStringLiteral("系统管理员"), false}, {QStringLiteral("一般用户"), false}, {QString(), false}, {QStringLiteral(""), false}};
    for (const auto &[role, walks] : roles) {
        gs_userstatus = role;
        run([&](w_varn_guide *g) {
            EXPECT_EQ(g->pb_next->isVisible(), walks) << role.toStdString();
            EXPECT_EQ(g->pb_prior->isVisible(), walks) << role.toStdString();
            EXPECT_TRUE(g->pb_cancel->isVisible());
            // The others are told why the steps are not offered.
            EXPECT_EQ(g->st_4->text(), walks ? QStringLiteral("选择分班的方法。") : QStringLiteral("只有超级用户可以分班，当前用户只能查看。"))
                << role.toStdString();
        });
    }
}

TEST_F(Guide, StepsOfTheZLineMethodForwardAndBack)
{
    run([&](w_varn_guide *g) {
        const std::vector<std::pair<rt::PictureButton *, QString>> walk = {
            {g->pb_next, QStringLiteral("2 选择抽签方法。 下一步>(&N) prior=1 [rb_3 rb_4]")},
            {g->pb_next, QStringLiteral("3 如果抽签结果不满意可重新抽。 下一步>(&N) prior=1 [st_cq dw_1]")},
            {g->pb_next, QStringLiteral("4 点击“开始分班”进行Solvane处理。 开始分班(&S) prior=1 [dw_2]")},
            {g->pb_prior, QStringLiteral("3 如果抽签结果不满意可重新抽。 下一步>(&N) prior=1 [st_cq dw_1]")},
            {g->pb_prior, QStringLiteral("2 选择抽签方法。 下一步>(&N) prior=1 [rb_3 rb_4]")},
            {g->pb_prior, QStringLiteral("1 选择分班的方法。 下一步>(&N) prior=0 [p_1 rb_1 rb_2 st_2 st_5]")},
        };
        for (const auto &[button, state] : walk) {
            rt::test::click(button);
            EXPECT_EQ(stateOf(g), state);
        }
        // The head teachers' lots: step 3 shows the lots list instead.
        rt::test::click(g->pb_next);
        rt::test::click(g->rb_4);
        rt::test::click(g->pb_next);
        EXPECT_EQ(stateOf(g), QStringLiteral("3 修改班主任抽签的实际班级。 下一步>(&N) prior=1 [dw_1]"));
        EXPECT_EQ(g->dw_1->describe(QStringLiteral("DataWindow.ReadOnly")), QStringLiteral("no"));
        rt::test::click(g->pb_next);
        EXPECT_EQ(stateOf(g), QStringLiteral("4 点击“开始分班”进行Solvane处理。 开始分班(&S) prior=1 [dw_2]"));
        rt::test::click(g->pb_prior);
        EXPECT_EQ(stateOf(g), QStringLiteral("3 修改班主任抽签的实际班级。 下一步>(&N) prior=1 [dw_1]"));
    });
}

TEST_F(Guide, StepsOfTheLotteryMethod)
{
    run([&](w_varn_guide *g) {
        rt::test::click(g->rb_2);
        rt::test::click(g->pb_next);
        EXPECT_EQ(stateOf(g), QStringLiteral("4 点击“开始分班”进行Solvane处理。 开始分班(&S) prior=1 [p_1 rb_1 rb_2 st_2 st_5 dw_2]"));
        rt::test::click(g->pb_next);
        EXPECT_EQ(g->ll_num, 5);
        EXPECT_EQ(g->pb_next->text(), QStringLiteral("完成(&F)"));
        EXPECT_EQ(g->st_4->text(), QStringLiteral("分班结束，不满意可返回重新安排，单击“完成”保存结果。"));
        // Back from the divided step goes straight to the method.
        rt::test::click(g->pb_prior);
        EXPECT_EQ(stateOf(g), QStringLiteral("1 选择分班的方法。 下一步>(&N) prior=0 [p_1 rb_1 rb_2 st_2 st_5]"));
        // Without a draw every group i went to class i.
        for (long r = 1; r <= 3; ++r)
            EXPECT_EQ(g->dw_1->getItemNumber(r, "bjbh"), r);
    });
}

TEST_F(Guide, DrawnLotsAreAPermutationAndANewDrawComesOnlyByStepTwo)
{
    classes(6);
    run([&](w_varn_guide *g) {
        auto drawn = [&] {
            std::vector<long> v;
            for (long r = 1; r <= g->dw_1->rowCount(); ++r)
                v.push_back(long(g->dw_1->getItemNumber(r, "bjbh")));
            return v;
        };
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_next);
        const std::vector<long> first = drawn();
        EXPECT_EQ(std::set<long>(first.begin(), first.end()), (std::set<long>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(g->st_cq->text(), QString());
        // The drawn lots are on screen, and only to be looked at.
        EXPECT_TRUE(g->dw_1->isVisible());
        EXPECT_EQ(g->dw_1->describe(QStringLiteral("DataWindow.ReadOnly")), QStringLiteral("yes"));
        // Forward to the students and back to the lots: no new draw.
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_prior);
        EXPECT_EQ(drawn(), first);
        // Back to the kind of lots and forward: a new draw.
        std::set<std::vector<long>> seen{first};
        for (int i = 0; i < 5; ++i) {
            rt::test::click(g->pb_prior);
            rt::test::click(g->pb_next);
            const std::vector<long> again = drawn();
            EXPECT_EQ(std::set<long>(again.begin(), again.end()), (std::set<long>{1, 2, 3, 4, 5, 6}));
            seen.insert(again);
        }
        EXPECT_GT(seen.size(), 1u);
    });
}

TEST_F(Guide, DivisionAndSaveFollowTheRules)
{
    divisiontest::RefResult expected;
    QString lots;
    const QString before = untouched();
    run([&](w_varn_guide *g) {
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_next);
        // What the division starts from: the list's order and the drawn lots.
        const auto pupils = pupilsOf(g->dw_2);
        const auto drawn = lotsOf(g->dw_1);
        expected = divisiontest::reference(pupils, drawn, 3);
        QStringList l;
        for (const division::Lot &lot : drawn)
            l << QStringLiteral("%1|%2").arg(*lot.fzbh).arg(*lot.bjbh);
        lots = l.join(QLatin1Char('\n'));
        rt::test::click(g->pb_next);
        ASSERT_EQ(g->ll_num, 5);
        // The list shows the division in the key's order.
        QStringList order;
        for (long r = 1; r <= g->dw_2->rowCount(); ++r)
            order << g->dw_2->getItemString(r, "name");
        QStringList want;
        for (const std::string &n : expected.order)
            want << QString::fromStdString(n);
        EXPECT_EQ(order, want);
        for (long r = 1; r <= g->dw_2->rowCount(); ++r) {
            const std::string n = g->dw_2->getItemString(r, "name").toStdString();
            EXPECT_EQ(g->dw_2->getItemString(r, "chr1"), expected.leftover.at(n) ? QStringLiteral("1") : QStringLiteral("0"));
        }
        rt::test::click(g->pb_next);
        EXPECT_FALSE(g->isOpen());
    });
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QLatin1Char('/')).toStdString();
    // Saved: the lots as drawn, each student's group and class, sex made 1
    // where it was neither 0 nor 1; nothing else of the students changed.
    EXPECT_EQ(storedLots(), lots);
    EXPECT_EQ(storedDivision(), expectedRows(expected));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT bh, sex FROM fb_xsxx WHERE bh IN (5, 9) ORDER BY bh")), QStringLiteral("5|1\n9|1"));
    EXPECT_EQ(untouched(), before);
    // Assigned classes honoured; every other student in class 1..3.
    EXPECT_EQ(inst.query(QStringLiteral("SELECT bh, class FROM fb_xsxx WHERE zdbj > 0 ORDER BY bh")), QStringLiteral("4|2\n12|3"));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE class BETWEEN 1 AND 3")), QStringLiteral("20"));
}

TEST_F(Guide, TypedLotsAreCheckedBeforeDividing)
{
    run([&](w_varn_guide *g) {
        rt::test::click(g->pb_next);
        rt::test::click(g->rb_4);
        rt::test::click(g->pb_next);
        ASSERT_TRUE(g->dw_1->isVisible());
        struct Typed {
            std::vector<long> classes;
            bool accepted;
        };
        const std::vector<Typed> cases = {{{1, 1, 3}, false}, {{4, 2, 1}, false}, {{0, 2, 1}, false}, {{3, 1, 2}, true}};
        divisiontest::RefResult expected;
        for (const Typed &t : cases) {
            for (long r = 1; r <= 3; ++r)
                g->dw_1->setItem(r, "bjbh", t.classes[std::size_t(r - 1)]);
            rt::test::click(g->pb_next);   // to the students
            if (t.accepted)
                expected = divisiontest::reference(pupilsOf(g->dw_2), lotsOf(g->dw_1), 3);
            else
                rt::test::answerMessageBox(1);
            rt::test::click(g->pb_next);   // start
            EXPECT_EQ(g->ll_num, t.accepted ? 5 : 4);
            if (!t.accepted) {
                EXPECT_EQ(boxTexts().last(), QStringLiteral("抽签结果有误：每组的实际班级必须是1到3之间的数，且各组互不相同!!!"));
                EXPECT_EQ(g->pb_next->text(), QStringLiteral("开始分班(&S)"));
                EXPECT_TRUE(rt::isNull(g->dw_2->getItem(1, "class"))) << "nothing divided";
                rt::test::click(g->pb_prior);   // back to the lots
                EXPECT_TRUE(g->dw_1->isVisible());
            }
        }
        // The typed lots decide the classes.
        for (long r = 1; r <= g->dw_2->rowCount(); ++r) {
            const std::string name = g->dw_2->getItemString(r, "name").toStdString();
            EXPECT_EQ(long(g->dw_2->getItemNumber(r, "fzbh")), expected.fzbh.at(name)) << name;
            EXPECT_EQ(division::Nullable(long(g->dw_2->getItemNumber(r, "class"))), expected.cls.at(name)) << name;
        }
    });
}

TEST_F(Guide, AClassCountBelowOneIsRefused)
{
    for (long n : {0L, -2L}) {
        classes(n);
        run([&](w_varn_guide *g) {
            EXPECT_EQ(g->dw_1->rowCount(), 0);
            rt::test::click(g->rb_2);
            rt::test::click(g->pb_next);
            rt::test::answerMessageBox(1);
            rt::test::click(g->pb_next);
            EXPECT_EQ(g->ll_num, 4);
            EXPECT_EQ(boxTexts().last(), QStringLiteral("班级数必须大于零，请先设置班级数!!!"));
            for (long r = 1; r <= g->dw_2->rowCount(); ++r)
                EXPECT_TRUE(rt::isNull(g->dw_2->getItem(r, "fzbh")));
            // Calling the division by name changes nothing either.
            g->call(QStringLiteral("wf_varn"));
            EXPECT_TRUE(rt::isNull(g->dw_2->getItem(1, "class")));
        });
    }
}

TEST_F(Guide, AFailedSaveIsRolledBackAndCanBeRepeated)
{
    const QString lotsBefore = storedLots();
    const QString divisionBefore = storedDivision();
    QString afterFailure, afterFailureLots;
    run([&](w_varn_guide *g) {
        rt::test::click(g->rb_2);
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_next);
        ASSERT_EQ(g->ll_num, 5);
        // The lots go out first and succeed; a student's update fails.
        rt::test::failNextSql(QStringLiteral("\"fb_xsxx\" SET"), 1, QStringLiteral("disk full"));
        rt::test::answerMessageBox(1);
        rt::test::click(g->pb_next);
        EXPECT_TRUE(g->isOpen());
        EXPECT_EQ(g->ll_num, 5);
        EXPECT_EQ(g->pb_next->text(), QStringLiteral("完成(&F)"));
        ASSERT_EQ(boxTexts(), QStringList{QStringLiteral("数据更新失败!!!\n磁盘已满，修改不能保存。请腾出磁盘空间后再保存（disk full）")});
        EXPECT_EQ(rt::test::messageBoxes().back().title, QStringLiteral("Morvel软件"));
        afterFailure = storedDivision();
        afterFailureLots = storedLots();
        // The same division is saved again.
        rt::test::click(g->pb_next);
        EXPECT_FALSE(g->isOpen());
    });
    EXPECT_EQ(afterFailure, divisionBefore);
    EXPECT_EQ(afterFailureLots, lotsBefore);
    EXPECT_EQ(storedLots(), QStringLiteral("1|1\n2|2\n3|3"));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE fzbh BETWEEN 1 AND 3 AND class BETWEEN 1 AND 3")),
              QStringLiteral("20"));
}

TEST_F(Guide, SortKeysTheListCannotUseAreLeftOutWithAWarning)
{
    // Keys: ascending total, then a column that does not exist.
    inst.prepareDatabase({QStringLiteral("INSERT INTO sys_sort (xh, ywm, zwm, sort) VALUES (1, 'zcj', '总分', 'A')"),
                          QStringLiteral("INSERT INTO sys_sort (xh, ywm, zwm, sort) VALUES (2, 'qt1', '城乡', 'D')")});
    run([&](w_varn_guide *g) {
        rt::test::click(g->rb_2);
        rt::test::click(g->pb_next);
        rt::test::answerMessageBox(1);
        rt::test::click(g->pb_next);
        ASSERT_EQ(g->ll_num, 5);
        ASSERT_EQ(boxTexts().size(), 1);
        EXPECT_EQ(boxTexts()[0], QStringLiteral("以下排序条件无效，已被忽略：\nqt1 D"));
        // The valid key still applies: the list runs by ascending total.
        for (long r = 2; r <= g->dw_2->rowCount(); ++r)
            EXPECT_LE(g->dw_2->getItemNumber(r - 1, "zcj"), g->dw_2->getItemNumber(r, "zcj"));
    });
}

TEST_F(Guide, CancelSavesNothingAtAnyStep)
{
    const QString before = storedDivision() + storedLots();
    for (int steps = 0; steps <= 4; ++steps) {
        run([&](w_varn_guide *g) {
            for (int i = 0; i < steps; ++i)
                rt::test::click(g->pb_next);
            rt::test::click(g->pb_cancel);
            EXPECT_FALSE(g->isOpen());
        });
        EXPECT_EQ(storedDivision() + storedLots(), before) << steps;
    }
}

} // namespace

namespace {

TEST_F(Guide, ARefusedLotStopsTheStartAndNothingIsDivided)
{
    run([&](w_varn_guide *g) {
        rt::test::click(g->pb_next);
        rt::test::click(g->rb_4);
        rt::test::click(g->pb_next);
        ASSERT_TRUE(g->dw_1->isVisible());
        const QRect cell = g->dw_1->objectPixelRect(QStringLiteral("bjbh"), 1);
        ASSERT_FALSE(cell.isEmpty());
        rt::test::clickAt(g->dw_1->control(), QPoint(rt::pixelsToUnitsX(cell.center().x()), rt::pixelsToUnitsY(cell.center().y())));
        rt::test::type(g->dw_1->control(), QStringLiteral("x"));
        // The list's own validation message, when the focus leaves it and
        // when the start accepts the lots.
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(g->pb_next);
        ASSERT_EQ(g->ll_num, 4);
        rt::test::click(g->pb_next);
        EXPECT_EQ(g->ll_num, 4);
        ASSERT_FALSE(rt::test::messageBoxes().empty());
        for (const auto &b : rt::test::messageBoxes())
            EXPECT_EQ(b.text, QStringLiteral("数据项 'x' 没有通过有效性检查。"));
        for (long r = 1; r <= g->dw_2->rowCount(); ++r)
            EXPECT_TRUE(rt::isNull(g->dw_2->getItem(r, "class"))) << r;
    });
}

TEST_F(Guide, AnAssignedClassBeyondTheCountIsNamedBeforeDividing)
{
    inst.prepareDatabase({QStringLiteral("UPDATE fb_xsxx SET zdbj = 5 WHERE bh = 12")});
    run([&](w_varn_guide *g) {
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_next);
        rt::test::answerMessageBox(1);
        rt::test::click(g->pb_next);
        ASSERT_EQ(g->ll_num, 5);
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
        EXPECT_EQ(rt::test::messageBoxes()[0].text, QStringLiteral("共有 3 个班级，以下学生的指定班级不存在：\n学生12（5）"));
        // The division still gives the student the class assigned.
        const long row = g->dw_2->find(QStringLiteral("name = '学生12'"), 1, g->dw_2->rowCount());
        ASSERT_GT(row, 0);
        EXPECT_EQ(g->dw_2->getItemNumber(row, "class"), 5);
    });
}

// An assigned class the list's class column cannot hold (2^31 and more,
// stored by another program) stops the division before anything is
// divided: the students are named, the wizard stays at its students and
// offers no 完成, and the stored division stays as it was (the wizard's
// list was cleared when it opened: a save would clear every student's class
// and group).
TEST_F(Guide, AnAssignedClassTheListCannotHoldStopsTheDivisionAndNothingIsSaved)
{
    inst.prepareDatabase({QStringLiteral("UPDATE fb_xsxx SET zdbj = 2147483648 WHERE bh = 12")});
    const QString before = storedDivision();
    run([&](w_varn_guide *g) {
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_next);
        ASSERT_EQ(g->ll_num, 4);
        for (int attempt = 0; attempt < 2; ++attempt) {
            rt::test::clearMessageBoxes();
            rt::test::answerMessageBox(1);
            rt::test::click(g->pb_next);
            EXPECT_EQ(g->ll_num, 4);
            EXPECT_NE(g->pb_next->text(), QStringLiteral("完成(&F)"));
            ASSERT_FALSE(rt::test::messageBoxes().empty());
            const QString text = rt::test::messageBoxes().back().text;
            EXPECT_TRUE(text.contains(QStringLiteral("学生12（2147483648）"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("数据库没有改变"))) << text.toStdString();
            // Were it offered, 完成 would store the cleared list.
            if (g->ll_num == 5) {
                rt::test::answerMessageBox(1);
                rt::test::click(g->pb_next);
                break;
            }
        }
    });
    EXPECT_EQ(storedDivision(), before);
    EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE fzbh = 9 AND class = 9")), QStringLiteral("20"));
}

// Texts and reals another program stored in the number columns the
// division reads (a total '缺考', 88.125 and 1e20, an assigned class ''): the
// wizard divides and 完成 stores the division, those values as they were.
TEST_F(Guide, TextsAndRealsAnotherProgramStoredInItsColumnsAreNoChangeAtTheFinish)
{
    inst.prepareDatabase({QStringLiteral("UPDATE fb_xsxx SET zcj = '缺考' WHERE bh = 3"), QStringLiteral("UPDATE fb_xsxx SET zcj = 88.125 WHERE bh = 5"),
                          QStringLiteral("UPDATE fb_xsxx SET zcj = 1e20 WHERE bh = 8"), QStringLiteral("UPDATE fb_xsxx SET zdbj = '' WHERE bh = 10")});
    const QString odd = QStringLiteral("SELECT quote(zcj), quote(zdbj) FROM fb_xsxx WHERE bh IN (3, 5, 8, 10) ORDER BY bh");
    const QString before = inst.query(odd);
    ASSERT_TRUE(before.startsWith(QStringLiteral("'缺考'|NULL\n88.125|NULL\n1.0e+20|NULL\n")) && before.endsWith(QStringLiteral("|''")))
        << before.toStdString();
    run([&](w_varn_guide *g) {
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_next);
        ASSERT_EQ(g->ll_num, 5);
        rt::test::click(g->pb_next);
        EXPECT_FALSE(g->isOpen());
    });
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QLatin1Char('/')).toStdString();
    EXPECT_EQ(inst.query(odd), before);
    EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE class BETWEEN 1 AND 3 AND fzbh BETWEEN 1 AND 9")), QStringLiteral("20"));
}

// 完成 over students holding texts another program stored in the total
// reads them as many times for a few of them as for hundreds among
// thousands (their bytes compared in one statement).
TEST_F(Guide, AFinishOverTextsStoredInItsColumnsSendsAsManyStatementsForMany)
{
    auto finish = [&] {
        QStringList sent;
        run([&](w_varn_guide *g) {
            for (int k = 0; k < 4; ++k)
                rt::test::click(g->pb_next);
            EXPECT_EQ(g->ll_num, 5);
            rt::test::setSqlLogging(true);
            rt::test::clearSqlLog();
            rt::test::click(g->pb_next);   // 完成
            // (the reads of the students that check them: the save's own
            // statements go by its batches, the lots' by the lots stored)
            for (const QString &t : rt::test::sqlLogTexts())
                if (t.startsWith(QLatin1String("SELECT")) && t.contains(QLatin1String("fb_xsxx")))
                    sent << t;
            rt::test::setSqlLogging(false);
            EXPECT_FALSE(g->isOpen());
        });
        EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QLatin1Char('/')).toStdString();
        return sent;
    };
    inst.prepareDatabase({QStringLiteral("UPDATE fb_xsxx SET zcj = '缺考' WHERE bh IN (3, 8)")});
    const QStringList few = finish();
    EXPECT_EQ(few.filter(QStringLiteral("AS BLOB")).size(), 1) << few.join(u'\n').left(4000).toStdString();
    // students added up to `last`, every fourth holding the text
    int next = 21;
    auto growTo = [&](int last) {
        QStringList sql;
        for (; next <= last; next += 500) {
            QStringList values;
            for (int i = next; i < next + 500; ++i)
                values << QStringLiteral("(%1, %1, '学生%1', %2, %3)").arg(i).arg(i % 2).arg(i % 4 == 0 ? QStringLiteral("'缺考'") : QString::number(300 + i % 101));
            sql << QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex, zcj) VALUES ") + values.join(u',');
        }
        inst.prepareDatabase(sql);
    };
    growTo(2020);
    const QStringList many = finish();
    EXPECT_EQ(many.size(), few.size()) << many.join(QStringLiteral("\n--\n")).left(6000).toStdString();
    EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE zcj = '缺考' AND class BETWEEN 1 AND 3")), QStringLiteral("502"));
    // and as many at 20,000 and 100,000 students
    for (const int last : {20000, 100000}) {
        SCOPED_TRACE(last);
        growTo(last - 1);
        EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM fb_xsxx")), QString::number(last + 20));
        const QStringList more = finish();
        EXPECT_EQ(more.size(), few.size()) << more.join(QStringLiteral("\n--\n")).left(6000).toStdString();
        EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE class IS NULL OR class NOT BETWEEN 1 AND 3")), QStringLiteral("0"));
    }
}

// Enough students that the wizard reads them in parts on several threads
// (sex and assigned class of each, the assigned classes gathered from every
// part): the division is the one of the same students read one by one.
TEST_F(Guide, ManyStudentsReadInPartsDivideAsReadOneByOne)
{
    constexpr int kMany = 70000;
    constexpr long kClasses = 40;
    QStringList sql;
    for (int first = 21; first < 21 + kMany; first += 500) {
        QStringList values;
        for (int i = first; i < first + 500 && i < 21 + kMany; ++i) {
            const int s = (i * 7) % 13;
            const QString sex = s < 6 ? QStringLiteral("0") : s < 11 ? QStringLiteral("1") : s == 11 ? QStringLiteral("NULL") : QStringLiteral("2");
            const int z = (i * 11) % 97;
            const QString zdbj = z == 0 ? QStringLiteral("0") : z < 3 ? QString::number(1 + i % kClasses) : QStringLiteral("NULL");
            // zcj all different and apart from the twenty's: the key orders everybody
            values << QStringLiteral("(%1, %1, '学生%1', %2, %3, %4)").arg(i).arg(sex).arg(1000 + (i * 7919) % 1000003).arg(zdbj);
        }
        sql << QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex, zcj, zdbj) VALUES ") + values.join(QLatin1Char(','));
    }
    inst.prepareDatabase(sql);
    classes(kClasses);
    // Walks to the students, divides and compares; the second time the rows
    // lie in memory in another order than the list's (sorted by the first).
    auto divideAndCompare = [&](w_varn_guide *g) {
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_next);
        rt::test::click(g->pb_next);
        const std::vector<divisiontest::Pupil> pupils = pupilsOf(g->dw_2);
        ASSERT_EQ(pupils.size(), std::size_t(kMany + 20));
        std::vector<division::Student> students;
        for (const divisiontest::Pupil &p : pupils)
            students.push_back({p.sex, p.zdbj});
        const division::Division d = division::divide(students, lotsOf(g->dw_1), kClasses,
                                                      [&](std::vector<std::uint32_t> &order, const std::vector<unsigned char> &sex) {
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return divisiontest::keyLess(pupils[a], sex[a], pupils[b], sex[b]);
            });
        });
        rt::test::click(g->pb_next);
        ASSERT_EQ(g->ll_num, 5);
        ASSERT_EQ(g->dw_2->rowCount(), long(pupils.size()));
        long wrong = 0;
        for (std::size_t k = 0; k < d.order.size(); ++k) {
            const long r = long(k) + 1;
            const division::Placement &p = d.placement[k];
            const QVariant cls = g->dw_2->getItem(r, "class");
            const bool same = g->dw_2->getItemString(r, "name").toStdString() == pupils[d.order[k]].name &&
                              g->dw_2->getItemNumber(r, "fzbh") == double(p.fzbh()) &&
                              (p.cls() ? !rt::isNull(cls) && cls.toLongLong() == *p.cls() : rt::isNull(cls));
            if (!same && ++wrong <= 5)
                ADD_FAILURE() << "row " << r << ": " << g->dw_2->getItemString(r, "name").toStdString() << " expected "
                              << pupils[d.order[k]].name << " group " << p.fzbh();
        }
        EXPECT_EQ(wrong, 0);
    };
    run([&](w_varn_guide *g) {
        divideAndCompare(g);
        for (int k = 0; k < 4; ++k)
            rt::test::click(g->pb_prior);
        ASSERT_EQ(g->ll_num, 1);
        divideAndCompare(g);
    });
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QLatin1Char('/')).toStdString();
}

// The wizard's opening and its 开始分班 send as many statements for 2,020
// students as for 20: the students are read in one statement, the division
// reads nothing a student, so that a round trip a student (or a statement
// a part of them) fails here at any load (their times are measured in
// bench/varn_guide_bench).
TEST_F(Guide, OpeningAndDividingSendAsManyStatementsForManyStudentsAsForFew)
{
    // the statements of the opening and of 开始分班
    auto statements = [&] {
        std::pair<QStringList, QStringList> sent;
        rt::test::setSqlLogging(true);
        run([&](w_varn_guide *g) {
            sent.first = rt::test::sqlLogTexts();
            for (int k = 0; k < 3; ++k)
                rt::test::click(g->pb_next);
            rt::test::clearSqlLog();
            rt::test::click(g->pb_next);   // 开始分班
            sent.second = rt::test::sqlLogTexts();
            EXPECT_EQ(g->ll_num, 5);
        });
        rt::test::setSqlLogging(false);
        return sent;
    };
    const auto few = statements();
    QStringList sql;
    for (int first = 21; first < 2021; first += 500) {
        QStringList values;
        for (int i = first; i < first + 500; ++i)
            values << QStringLiteral("(%1, %1, '学生%1', %2, %3)").arg(i).arg(i % 2).arg(300 + i % 101);
        sql << QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex, zcj) VALUES ") + values.join(u',');
    }
    inst.prepareDatabase(sql);
    const auto many = statements();
    EXPECT_EQ(many.first.size(), few.first.size()) << "the opening: " << many.first.join(u'\n').toStdString();
    EXPECT_EQ(many.second.size(), few.second.size()) << "开始分班: " << many.second.join(u'\n').toStdString();
    EXPECT_LE(few.first.size() + few.second.size(), 20) << few.first.join(u'\n').toStdString() << "\n" << few.second.join(u'\n').toStdString();
}

// 完成 across a lost connection, on PostgreSQL with a second workstation:
// the division is stored whole (every student in a class) or not at all,
// and a wizard whose division is not stored stays at its last step with the
// division shown and says so.
class GuideLost : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<rt::test::ScratchDatabase>(rt::Transaction::Engine::PostgreSQL);
        if (!db->skipReason().isEmpty())
            GTEST_SKIP() << db->skipReason().toStdString();
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        connect(QString());
        uo_fun = new uo_function;
        gs_userstatus = kSuper;
        gs_inc = QStringLiteral("Morvel");
        gl_bjs = 3;
    }
    void TearDown() override
    {
        rt::test::clearOnOpen();
        rt::test::clearRandomSeed();
        sessiontest::closeAllWindows();
        rt::test::resetSqlHooks();
        if (sqlca.isConnected()) {
            sqlca.rollback();
            sqlca.disconnect();
        }
        sessiontest::resetGlobals();
        db.reset();
    }
    void connect(const QString &serverName)
    {
        sqlca.disconnect();
        db->configure(sqlca);
        if (!serverName.isEmpty())
            sqlca.ServerName = serverName;
        ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        sqlca.AutoCommit = false;
    }
    // The twenty students in their old division (group and class 9), the
    // stored lots of before.
    void reset()
    {
        rt::Transaction &t = db->transaction();
        QStringList sql = {QStringLiteral("DELETE FROM fb_xsxx"), QStringLiteral("DELETE FROM fb_bzrcq"), QStringLiteral("UPDATE fb_bjs SET bjs = 3"),
                           QStringLiteral("INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (1, 1)"), QStringLiteral("INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (7, 7)")};
        sql << studentRows();
        for (const QString &s : sql)
            ASSERT_NE(rt::sql::execute(t, s), -1) << s.toStdString() << ": " << t.SQLErrText.toStdString();
        ASSERT_EQ(t.commit(), 0);
        rt::test::setRandomSeed(42);
    }
    void otherWorkstation(const QString &sql)
    {
        rt::Transaction b;
        db->configure(b);
        ASSERT_EQ(b.connect(), 0) << b.SQLErrText.toStdString();
        ASSERT_NE(rt::sql::execute(b, sql), -1) << b.SQLErrText.toStdString();
        ASSERT_EQ(b.commit(), 0);
        b.disconnect();
    }
    QString query(const QString &sql) const { return rt::test::clientQuery(*db, sql); }
    // "students in a class of the division | students in the old one |
    // lots stored" as psql reads them.
    QString division() const
    {
        return query(QStringLiteral("SELECT (SELECT count(*) FROM fb_xsxx WHERE class BETWEEN 1 AND 3 AND fzbh BETWEEN 1 AND 3), "
                                    "(SELECT count(*) FROM fb_xsxx WHERE class = 9 AND fzbh = 9), (SELECT string_agg(fzbh || ':' || bjbh, ' ' "
                                    "ORDER BY fzbh) FROM fb_bzrcq)"));
    }
    // Opens the wizard, divides by the first method, lets `finish` press
    // 完成; answers whether the wizard stayed open.
    bool divideAndFinish(const std::function<void(w_varn_guide *)> &finish)
    {
        return sessiontest::actInWindow<w_varn_guide>(
            QStringLiteral("w_varn_guide"),
            [&](w_varn_guide *g) {
                rt::test::click(g->rb_2);
                rt::test::click(g->pb_next);
                rt::test::click(g->pb_next);
                ASSERT_EQ(g->ll_num, 5);
                finish(g);
            },
            [] { EXPECT_EQ(rt::open(QStringLiteral("w_varn_guide")), 1); });
    }
    // Presses 完成, answering the boxes it shows (a list's own report of a
    // refused statement, the wizard's message).
    static void finish(w_varn_guide *g)
    {
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(g->pb_next);
        int unused = 0;
        while (rt::test::takeMessageBoxAnswer(unused)) {
        }
    }
    static QString lastBox() { return sessiontest::boxTexts().isEmpty() ? QString() : sessiontest::boxTexts().last(); }
    // What a wizard whose 完成 failed shows: its last step, the division.
    static void expectDivisionShown(w_varn_guide *g)
    {
        EXPECT_TRUE(g->isOpen());
        EXPECT_EQ(g->ll_num, 5);
        EXPECT_EQ(g->pb_next->text(), QStringLiteral("完成(&F)"));
        long placed = 0;
        for (long r = 1; r <= g->dw_2->rowCount(); ++r)
            placed += g->dw_2->getItemNumber(r, "class") >= 1 && g->dw_2->getItemNumber(r, "class") <= 3 ? 1 : 0;
        EXPECT_EQ(placed, g->dw_2->rowCount()) << "the division stays on screen";
        EXPECT_GT(g->dw_2->modifiedCount(), 0) << "and is still to be saved";
    }
    const QString kBefore = QStringLiteral("0|20|1:1 7:7");
    const QString kStored = QStringLiteral("20|0|1:1 2:2 3:3");
    std::unique_ptr<rt::test::ScratchDatabase> db;
    sessiontest::Installation inst;
};

// The server process ended before each statement of 完成 in turn, alone and
// with another workstation deleting a student right after the loss. The
// division is never half stored, nor stored onto students it was not made
// of; a wizard closed has stored it whole; one left open says that nothing
// was stored and shows the division, and 完成 again stores it once (alone),
// or names the student deleted and shows the students read again, whose
// division, made again, is stored whole.
TEST_F(GuideLost, TheServerProcessEndedAtEachStatementOfTheFinish)
{
    int failed = 0;
    for (const bool other : {false, true}) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::string(other ? "another workstation deletes 学生20 after the loss" : "alone") + ", statement " + std::to_string(k));
            ASSERT_LT(k, 60);
            reset();
            rt::test::clearMessageBoxes();
            bool met = false, stayed = false;
            QString said, afterLoss;
            QStringList again;
            const bool open = divideAndFinish([&](w_varn_guide *g) {
                const long pid = rt::test::serverProcessOf(sqlca);
                sqlca.rollback();
                rt::test::beforeSql(QString(), k, [&] {
                    met = true;
                    rt::test::endServerProcess(*db, pid);
                    if (other)
                        otherWorkstation(QStringLiteral("DELETE FROM fb_xsxx WHERE bh = 20"));
                });
                finish(g);
                rt::test::resetSqlHooks();
                if (!g->isOpen())
                    return;
                stayed = true;
                said = lastBox();
                afterLoss = division();
                if (g->ll_num == 5 || !other) {
                    expectDivisionShown(g);
                } else {
                    // refused: the students stored now, to divide again
                    EXPECT_EQ(g->ll_num, 4);
                    EXPECT_EQ(g->pb_next->text(), QStringLiteral("开始分班(&S)"));
                    EXPECT_EQ(g->dw_2->rowCount(), 19);
                }
                // the user presses on until it is stored (开始分班 first
                // where the students were read again)
                for (int i = 0; i < 3 && g->isOpen(); ++i) {
                    rt::test::clearMessageBoxes();
                    if (g->ll_num == 4)
                        rt::test::click(g->pb_next);
                    finish(g);
                    again << sessiontest::boxTexts();
                }
            });
            const QString now = division();
            const long students = other && met ? 19 : 20;
            // never half: every student in the new division, or every one in the old
            EXPECT_TRUE(now.startsWith(QStringLiteral("%1|0|").arg(students)) || now.startsWith(QStringLiteral("0|%1|").arg(students)))
                << now.toStdString();
            if (!met) {
                EXPECT_FALSE(open);
                EXPECT_EQ(now, kStored);
                break;
            }
            if (!stayed) {
                // lost before anything was written: stored whole on a new connection
                EXPECT_TRUE(now.startsWith(QStringLiteral("%1|0|").arg(students))) << now.toStdString() << sessiontest::boxTexts().join(u'/').toStdString();
                continue;
            }
            ++failed;
            EXPECT_TRUE(said.startsWith(QStringLiteral("数据更新失败!!!\n"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("成功"))) << said.toStdString();
            EXPECT_TRUE(afterLoss.startsWith(QStringLiteral("0|%1|1:1 7:7").arg(students))) << "nothing of the division stored: " << afterLoss.toStdString();
            const QString told = (QStringList{said} + again).join(u'/');
            EXPECT_FALSE(open) << told.toStdString();
            if (!other) {
                EXPECT_TRUE(again.isEmpty()) << "完成 again stores the division: " << told.toStdString();
                EXPECT_EQ(now, kStored) << told.toStdString();
            } else {
                // the deletion named once, the division of the 19 stored
                EXPECT_EQ(told.count(QStringLiteral("20 学生20（已被删除）")), 1) << told.toStdString();
                EXPECT_FALSE(told.contains(QStringLiteral("成功"))) << told.toStdString();
                EXPECT_EQ(now, QStringLiteral("19|0|1:1 2:2 3:3")) << told.toStdString();
            }
        }
    }
    EXPECT_GT(failed, 0) << "a loss after the first write must fail 完成";
}

// A COMMIT of 完成 whose answer the proxy swallows: learnt stored at once
// when the server can be asked (the wizard closes as done); not known while
// it cannot (the wizard stays open, says so, and stores nothing twice when
// 完成 is pressed again: the next save learns that it was stored).
TEST_F(GuideLost, ACommitWhoseAnswerIsLostIsLearntBeforeTheWizardClosesAsDone)
{
    const auto link = rt::test::linkToTestServer();
    ASSERT_TRUE(link);
    connect(link->serverName());
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "the server can be asked" : "the server cannot be asked");
        reset();
        rt::test::clearMessageBoxes();
        QString said, again;
        const bool open = divideAndFinish([&](w_varn_guide *g) {
            link->atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
            link->refuse(!reachable);
            finish(g);
            link->refuse(false);
            if (!g->isOpen())
                return;
            said = lastBox();
            EXPECT_EQ(g->ll_num, 5) << "not closed as done";
            rt::test::clearMessageBoxes();
            finish(g);
            again = sessiontest::boxTexts().join(u'/');
        });
        EXPECT_TRUE(link->commitBroken());
        EXPECT_EQ(division(), kStored) << said.toStdString() << " / " << again.toStdString();
        if (reachable) {
            EXPECT_FALSE(open) << said.toStdString();
            EXPECT_TRUE(sessiontest::boxTexts().isEmpty()) << sessiontest::boxTexts().join(u'/').toStdString();
            continue;
        }
        EXPECT_TRUE(said.contains(QStringLiteral("不能确定"))) << said.toStdString();
        EXPECT_TRUE(again.contains(QStringLiteral("已经写入数据库"))) << again.toStdString();
        EXPECT_FALSE(sqlca.outcomePending());
    }
}

} // namespace
