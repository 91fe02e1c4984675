// The other workstation runs the division (the wizard's 开始分班 and 完成,
// which store every student's group and class) while this one has every
// kind of pending work in its student list: the division stored first and
// this list's save meeting it; this list's save landing between the
// division's read and its 完成, with and without this list's COMMIT answer
// lost and learnt stored. The users go on until told it is stored; then
// the table is read back whole, every column of every row: each total the
// sum of its scores, the numbers 1..n, each insert at its place, every edit
// stored or named, and the division of the students as stored kept.
#include "division/w_varn_guide.h"
#include "students/meetings_test_support.h"
#include "students/students_lock.h"

#include "runtime/dw/savechanges.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/testing/ui_hooks.h"

#include <QSet>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace students::test;

class DivisionMeetings : public Meetings {
protected:
    void SetUp() override
    {
        Meetings::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("UPDATE fb_bjs SET bjs = 3")), -1) << tr().SQLErrText.toStdString();
        ASSERT_EQ(tr().commit(), 0);
        gl_bjs = 3;
    }
    void TearDown() override
    {
        rt::test::clearOnOpen();
        Meetings::TearDown();
    }
    // The other workstation divides: the wizard opened (the students read),
    // the Z-line method with drawn lots, 开始分班; then `meanwhile`; then
    // 完成, and where it is refused (the students read again) 开始分班 and
    // 完成 again, three times at most. What the wizard said each time, and
    // whether it closed as done.
    static QStringList divide(const std::function<void()> &meanwhile, bool &closed)
    {
        QStringList told;
        closed = false;
        atDivision([&](w_varn_guide *g) {
            if (meanwhile)
                meanwhile();
            for (int i = 0; i < 3 && g->isOpen(); ++i)
                told << finish(g);
            closed = !g->isOpen();
        });
        return told;
    }
    // The division as stored onto the model (its students at their
    // numbers): every student in a group and a class of the division.
    void takeDivision(Model &m)
    {
        const QStringList rows = readBack(QStringLiteral("SELECT fzbh, class FROM fb_xsxx ORDER BY bh"), [](const QSqlQuery &q) {
            return q.value(0).toString() + u'|' + q.value(1).toString();
        });
        ASSERT_EQ(size_t(rows.size()), m.size());
        for (size_t i = 0; i < m.size(); ++i) {
            const long group = rows[qsizetype(i)].section(u'|', 0, 0).toLong(), cls = rows[qsizetype(i)].section(u'|', 1).toLong();
            EXPECT_TRUE(group >= 1 && group <= gl_bjs && cls >= 1 && cls <= gl_bjs) << rows[qsizetype(i)].toStdString();
            m[i][QStringLiteral("fzbh")] = rows[qsizetype(i)].section(u'|', 0, 0);
            m[i][QStringLiteral("class")] = rows[qsizetype(i)].section(u'|', 1);
        }
    }
    // What the wizard names when the students it read (`before`) are
    // stored as `after`: each student added, deleted, changed or only
    // renumbered, by the number and name it has now (a deleted one by
    // those it was read with).
    static QSet<QString> changes(const Model &before, const Model &after)
    {
        QSet<QString> out;
        auto at = [](const Model &m, const QString &name) {
            for (size_t i = 0; i < m.size(); ++i)
                if (m[i].value(QStringLiteral("@")) == name)
                    return long(i);
            return -1L;
        };
        for (size_t i = 0; i < before.size(); ++i) {
            const QString name = before[i].value(QStringLiteral("@"));
            const long j = at(after, name);
            if (j < 0)
                out << QStringLiteral("%1 %2（已被删除）").arg(i + 1).arg(before[i].value(QStringLiteral("name")));
            else if (text(before[i], 0) != text(after[size_t(j)], 0))
                out << QStringLiteral("%1 %2（已被修改）").arg(j + 1).arg(after[size_t(j)].value(QStringLiteral("name")));
            else if (size_t(j) != i)
                out << QStringLiteral("%1 %2（编号已改变）").arg(j + 1).arg(after[size_t(j)].value(QStringLiteral("name")));
        }
        for (size_t j = 0; j < after.size(); ++j)
            if (at(before, after[j].value(QStringLiteral("@"))) < 0)
                out << QStringLiteral("%1 %2（新增）").arg(j + 1).arg(after[j].value(QStringLiteral("name")));
        return out;
    }
    // The wizard opened on sqlca and brought to its division (开始分班
    // pressed); `then` presses what it will; the wizard cancelled after if
    // it is still open.
    static void atDivision(const std::function<void(w_varn_guide *)> &then)
    {
        rt::test::onOpen(QStringLiteral("w_varn_guide"), [&](rt::Window *w) {
            auto *g = qobject_cast<w_varn_guide *>(w);
            ASSERT_NE(g, nullptr);
            for (int k = 0; k < 4; ++k)
                rt::test::click(g->pb_next);
            ASSERT_EQ(g->ll_num, 5);
            then(g);
            if (g->isOpen())
                rt::test::click(g->pb_cancel);
        });
        EXPECT_EQ(rt::open(QStringLiteral("w_varn_guide")), 1);
        rt::test::clearOnOpen();
    }
    // 完成 pressed (开始分班 first where the wizard went back to it): what
    // the wizard said.
    static QString finish(w_varn_guide *g)
    {
        rt::test::clearMessageBoxes();
        if (g->ll_num == 4)
            rt::test::click(g->pb_next);
        rt::test::answerMessageBox(1);
        rt::test::click(g->pb_next);
        return said().join(u'/');
    }
    // The division the wizard shows: "number:group:class" of every student.
    static QStringList made(const w_varn_guide *g)
    {
        QStringList out;
        for (long r = 1; r <= g->dw_2->rowCount(); ++r)
            out << QStringLiteral("%1:%2:%3")
                       .arg(g->dw_2->getItemString(r, "bh"), g->dw_2->getItemString(r, "fzbh"), g->dw_2->getItemString(r, "class"));
        out.sort();
        return out;
    }
    QStringList storedDivision()
    {
        QStringList out = readBack(QStringLiteral("SELECT bh, fzbh, class FROM fb_xsxx"), [](const QSqlQuery &q) {
            return QStringLiteral("%1:%2:%3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        });
        out.sort();
        return out;
    }
    // What the division reads of the students, in their order: who each
    // is, his sex, his assigned class and his total (the sort key).
    static QStringList divisionRead(const Model &m)
    {
        QStringList out;
        for (const ModelRow &s : m)
            out << QStringList{s.value(QStringLiteral("@")), s.value(QStringLiteral("sex")), s.value(QStringLiteral("zdbj")),
                               s.value(QStringLiteral("zcj"))}
                       .join(u'|');
        return out;
    }
    // Another workstation's save on a connection `t` of its own (on a
    // thread of its own): the students' lock taken as a save takes it, then
    // `change` sent, if any; false with the failure in t.
    bool otherSave(rt::Transaction &t, const char *change) const
    {
        db->configure(t);
        bool ok = t.connect() == 0;
        t.AutoCommit = false;
        ok = ok && students::lockStudents(t);
        return ok && (!change || rt::sql::execute(t, QString::fromUtf8(change)) != -1);
    }
    // The students a refusal of 完成 names, one a line.
    static QSet<QString> named(const QString &told)
    {
        const QString head = QStringLiteral("修改的学生：\n"), tail = QStringLiteral("\n学生名单已经重新检索");
        const qsizetype from = told.indexOf(head), to = told.indexOf(tail);
        if (from < 0 || to < from)
            return {};
        const QStringList lines = told.mid(from + head.size(), to - from - head.size()).split(u'\n');
        return QSet<QString>(lines.begin(), lines.end());
    }
};

enum class When { DivisionFirst, SaveMeanwhile, SaveMeanwhileAnswerLost };

TEST_P(DivisionMeetings, EveryPendingWorkMeetsTheDivisionAndBothAreStored)
{
    if (isPg()) {
        ASSERT_EQ(rt::sql::executeImmediate(tr(), QStringLiteral("ALTER TABLE fb_xsxx ALTER COLUMN tj2 SET DEFAULT 7")), 0) << tr().SQLErrText.toStdString();
        ASSERT_EQ(tr().commit(), 0);
    }
    std::vector<When> whens{When::DivisionFirst, When::SaveMeanwhile};
    if (isPg())
        whens.push_back(When::SaveMeanwhileAnswerLost);
    const char *whenText[] = {"the division stored first", "this save between the division's read and its 完成",
                              "this save between the division's read and its 完成, its answer lost"};
    for (const When when : whens)
        for (const Work &a : ownWorks()) {
            SCOPED_TRACE(std::string(whenText[int(when)]) + ", this one: " + a.what);
            scores();
            // this workstation on a connection of its own (the wizard
            // works on sqlca), through a link that loses the answer
            const bool lost = when == When::SaveMeanwhileAnswerLost;
            rt::Transaction linked;
            std::unique_ptr<rt::test::PgProxy> link;
            if (lost) {
                db->configure(linked);
                link = connectThroughLink(linked);
                ASSERT_TRUE(link);
            }
            rt::Transaction &ta = lost ? linked : tr();
            uo_varn_xsxx *la = openList(ta);
            Model m = initial();
            bool closed = false;
            if (when == When::DivisionFirst) {
                const QStringList byB = divide({}, closed);
                EXPECT_EQ(byB, QStringList{QString()});
                takeDivision(m);
                a.onList(this, la);
                a.onModel(this, m);
                const QStringList told = saveUntilSaved(la);
                ASSERT_FALSE(told.isEmpty());
                EXPECT_EQ(told.last(), QStringLiteral("数据保存成功!!!")) << told.join(u'/').toStdString();
                if (a.what == std::string("a delete")) {
                    // the student deleted here got his class elsewhere
                    EXPECT_EQ(told.size(), 2) << told.join(u'/').toStdString();
                    EXPECT_TRUE(told.first().contains(QStringLiteral("学生4（已被修改）"))) << told.join(u'/').toStdString();
                } else {
                    EXPECT_EQ(told, QStringList{QStringLiteral("数据保存成功!!!")});
                }
            } else {
                const Model before = m;
                const QStringList byB = divide(
                    [&] {
                        a.onList(this, la);
                        a.onModel(this, m);
                        if (!lost) {
                            const QStringList told = saveUntilSaved(la);
                            EXPECT_EQ(told, QStringList{QStringLiteral("数据保存成功!!!")});
                            return;
                        }
                        saveAnswerLost(la, ta, *link);
                    },
                    closed);
                if (divisionRead(before) == divisionRead(m)) {
                    // nothing the division read changed: it is stored at
                    // once, and the change kept
                    EXPECT_EQ(byB, QStringList{QString()});
                } else {
                    // the division of the students read before is refused,
                    // naming what changed; the one made again is stored
                    ASSERT_EQ(byB.size(), 2) << byB.join(u'|').toStdString();
                    EXPECT_TRUE(byB.first().startsWith(QStringLiteral("数据更新失败!!!\n"))) << byB.first().toStdString();
                    EXPECT_FALSE(byB.first().contains(QStringLiteral("成功"))) << byB.first().toStdString();
                    EXPECT_EQ(named(byB.first()), changes(before, m)) << byB.first().toStdString();
                    EXPECT_EQ(byB.last(), QString());
                }
                takeDivision(m);
                if (lost) {
                    // later edits here, before the outcome is learnt; none
                    // meets a renumbering, so each is kept
                    rename(la, QStringLiteral("学生7"), QStringLiteral("甲后7"));
                    type(la, QStringLiteral("学生8"), QStringLiteral("cj5"), 50);
                    if (a.added)
                        rename(la, QString::fromUtf8(a.added), QString::fromUtf8(a.added) + QStringLiteral("后"));
                    rt::test::clearMessageBoxes();
                    EXPECT_EQ(save(la), -1);
                    const QString learnt = said().join(u'/');
                    EXPECT_TRUE(learnt.contains(QStringLiteral("那次的修改已经写入数据库"))) << learnt.toStdString();
                    EXPECT_TRUE(learnt.section(u'\n', 2).isEmpty()) << learnt.toStdString();
                    m[size_t(indexOf(m, QStringLiteral("学生7")))][QStringLiteral("name")] = QStringLiteral("甲后7");
                    score(m, QStringLiteral("学生8"), QStringLiteral("cj5"), 50);
                    if (a.added)
                        m[size_t(indexOf(m, QString::fromUtf8(a.added)))][QStringLiteral("name")] = QString::fromUtf8(a.added) + QStringLiteral("后");
                    const QStringList told = saveUntilSaved(la);
                    EXPECT_EQ(told, QStringList{QStringLiteral("数据保存成功!!!")});
                    EXPECT_FALSE(ta.outcomePending());
                }
            }
            EXPECT_TRUE(closed) << "the wizard closes as done";
            expectStored(m, la);
            closeAll();
            ta.rollback();
            if (lost)
                linked.disconnect();
        }
}

// An assigned class stored from another workstation while the division
// waits for its 完成: the save's UPDATE does not compare that column, yet
// the division read it. 完成 is refused naming the student, and the
// division made again gives him his assigned class.
TEST_P(DivisionMeetings, AnAssignedClassStoredMeanwhileIsNotDividedOver)
{
    scores();
    uo_varn_xsxx *la = openList(tr());
    bool closed = false;
    const QStringList byB = divide(
        [&] {
            const long row = shownAt(la, QStringLiteral("学生3"));
            ASSERT_GT(row, 0);
            la->dw_1->setItem(row, "zdbj", 2);
            EXPECT_EQ(saveUntilSaved(la), QStringList{QStringLiteral("数据保存成功!!!")});
        },
        closed);
    EXPECT_TRUE(closed);
    ASSERT_EQ(byB.size(), 2) << byB.join(u'|').toStdString();
    EXPECT_EQ(named(byB.first()), QSet<QString>{QStringLiteral("3 学生3（已被修改）")}) << byB.first().toStdString();
    EXPECT_EQ(client(QStringLiteral("SELECT class FROM fb_xsxx WHERE bh = 3")).toLong(), 2);
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE class IS NULL OR fzbh IS NULL")), QStringLiteral("0"));
}

// Another workstation renames a student through its list and changes two
// values nothing of the division reads while the division waits for its
// 完成: 完成 is not refused for them (nor for the totals with fractions it
// sorts by, read back), and the division's save leaves them as stored.
TEST_P(DivisionMeetings, ChangesToColumnsTheDivisionDoesNotReadAreNeitherRefusedNorUndone)
{
    // totals with fractions: the sort key read back compares as read
    scores(QStringLiteral("cj1 = 60.25 + bh, cj5 = bh + 0.5, zcj = 60.75 + 2 * bh, chr1 = '备' || bh, num1 = 1000 + bh, tj2 = NULL"));
    uo_varn_xsxx *la = openList(tr());
    QStringList told, division;
    atDivision([&](w_varn_guide *g) {
        rename(la, QStringLiteral("学生3"), QStringLiteral("甲3"));
        EXPECT_EQ(saveUntilSaved(la), QStringList{QStringLiteral("数据保存成功!!!")});
        ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("UPDATE fb_xsxx SET chr1 = '改', num1 = 7 WHERE bh = 4")), -1)
            << tr().SQLErrText.toStdString();
        ASSERT_EQ(tr().commit(), 0);
        division = made(g);
        told << finish(g);
        EXPECT_FALSE(g->isOpen());
    });
    EXPECT_EQ(told, QStringList{QString()});
    EXPECT_EQ(storedDivision(), division);
    EXPECT_EQ(client(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 3")), QStringLiteral("甲3"));
    EXPECT_EQ(client(QStringLiteral("SELECT chr1 FROM fb_xsxx WHERE bh = 4")), QStringLiteral("改"));
    EXPECT_EQ(client(QStringLiteral("SELECT num1 FROM fb_xsxx WHERE bh = 4")).toDouble(), 7.0);
}

// More students changed elsewhere than a message names: 完成 names twenty
// and says how many there are; nothing of the division is stored.
TEST_P(DivisionMeetings, MoreThanTwentyChangedAreNamedTwentyAndCounted)
{
    scores();
    for (int i = 11; i <= 25; ++i)
        ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex) VALUES (:b, :k, :n, 1)"),
                                   {i, 100 + i, QStringLiteral("学生%1").arg(i)}),
                  -1)
            << tr().SQLErrText.toStdString();
    ASSERT_EQ(tr().commit(), 0);
    QString told;
    atDivision([&](w_varn_guide *g) {
        ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("UPDATE fb_xsxx SET sex = 0 WHERE bh <> 7")), -1) << tr().SQLErrText.toStdString();
        ASSERT_EQ(tr().commit(), 0);
        told = finish(g);
        EXPECT_TRUE(g->isOpen());
        EXPECT_EQ(g->ll_num, 4);
    });
    const QSet<QString> names = named(told);
    EXPECT_EQ(names.size(), 21) << told.toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("……共 24 名学生"))) << told.toStdString();
    EXPECT_EQ(told.count(QStringLiteral("（已被修改）")), 20) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("7 学生7（"))) << told.toStdString();
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE class IS NOT NULL OR fzbh IS NOT NULL")), QStringLiteral("0"));
}

// 完成's COMMIT answer lost on the way back: learnt at once, learnt only
// when 完成 is pressed again, or the COMMIT never reached the server. The
// user goes on pressing 完成 until the wizard closes: the division is
// stored once, whole, as the wizard made it, and nothing said blames
// another workstation or says a stored division was not stored. Another
// workstation changing a student before 完成 is pressed again: a division
// learnt stored stays stored (the change came after it); one taken back is
// refused naming him, and the one made again is stored.
TEST_P(DivisionMeetings, FinishWhoseAnswerIsLostIsStoredOnceAndSaidTruly)
{
    if (!isPg())
        GTEST_SKIP() << "a COMMIT's answer is lost only on a server's link";
    using At = rt::test::PgProxy::AtCommit;
    const auto link = connectThroughLink(sqlca);
    ASSERT_TRUE(link);
    const struct {
        const char *what;
        At at;
        bool refuse;
        const char *meanwhile;   // another workstation's change before 完成 again
    } cases[] = {
        {"stored, learnt at once", At::AnswerSwallowed, false, nullptr},
        {"stored, not known until pressed again", At::AnswerSwallowed, true, nullptr},
        {"the COMMIT never arrived", At::NeverArrives, false, nullptr},
        {"stored, not known, a student changed elsewhere", At::AnswerSwallowed, true, "UPDATE fb_xsxx SET sex = 0 WHERE bh = 5"},
        {"the COMMIT never arrived, a student changed elsewhere", At::NeverArrives, false, "UPDATE fb_xsxx SET sex = 0 WHERE bh = 5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        scores();
        QStringList told, division;
        bool closed = false;
        atDivision([&](w_varn_guide *g) {
            division = made(g);
            link->atCommit(c.at);
            link->refuse(c.refuse);
            told << finish(g);
            link->refuse(false);
            link->atCommit(At::Pass);
            if (c.meanwhile) {
                ASSERT_NE(rt::sql::execute(tr(), QString::fromUtf8(c.meanwhile)), -1) << tr().SQLErrText.toStdString();
                ASSERT_EQ(tr().commit(), 0);
            }
            for (int i = 0; i < 3 && g->isOpen(); ++i) {
                if (g->ll_num == 4) {
                    rt::test::click(g->pb_next);   // 开始分班 again
                    division = made(g);
                }
                told << finish(g);
            }
            closed = !g->isOpen();
        });
        const std::string all = told.join(u'|').toStdString();
        EXPECT_TRUE(closed) << all;
        EXPECT_EQ(storedDivision(), division) << all;
        EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE class IS NULL OR fzbh IS NULL")), QStringLiteral("0"));
        const bool refusedAgain = c.meanwhile && c.at == At::NeverArrives;
        for (const QString &t : told.mid(0, refusedAgain ? 1 : told.size())) {
            EXPECT_FALSE(t.contains(QStringLiteral("其他工作站"))) << all;
            EXPECT_FALSE(t.contains(QStringLiteral("数据库没有改变"))) << all;
        }
        if (refusedAgain) {
            ASSERT_EQ(told.size(), 3) << all;
            EXPECT_EQ(named(told[1]), QSet<QString>{QStringLiteral("5 学生5（已被修改）")}) << all;
            EXPECT_EQ(told[2], QString()) << all;
        }
        if (c.meanwhile) {
            EXPECT_EQ(client(QStringLiteral("SELECT sex FROM fb_xsxx WHERE bh = 5")), QStringLiteral("0"));
        }
        if (c.at == At::AnswerSwallowed && !c.refuse) {
            EXPECT_EQ(told, QStringList{QString()}) << all;
        }
        if (c.refuse) {
            // learnt stored at the next press: said once, as stored, the
            // division read again as stored; 完成 then closes it
            ASSERT_GE(told.size(), 2) << all;
            EXPECT_EQ(told[1], rt::sql::earlierSaveStoredReadAgainText()) << all;
            EXPECT_EQ(told.mid(2), QStringList{QString()}) << all;
        }
    }
}

// Another workstation's save holds the students' lock when 完成 is pressed,
// and 完成 waits for it. It changes student 5, or stores a division of its
// own, and commits while 完成 waits: 完成 is refused naming the students it
// changed, nothing of this division stored, and the division made again is
// stored whole, never a mix of the two. It holds the lock past the bound
// (the embedded database's is its engine's wait): 完成 says another
// workstation is changing the data, stores nothing, and keeps its
// division, which it stores once the lock is free.
TEST_P(DivisionMeetings, FinishMeetingASaveThatHoldsTheStudentsLock)
{
    const struct {
        const char *what;
        const char *held;   // what the other save changes, if anything
        bool pastBound;
    } cases[] = {
        {"student 5 changed, committed while 完成 waits", "UPDATE fb_xsxx SET sex = 0 WHERE bh = 5", false},
        {"a division stored, committed while 完成 waits", "UPDATE fb_xsxx SET fzbh = 1 + bh % 3, class = 1 + (bh + 1) % 3", false},
        {"held past the bound", nullptr, true},
    };
    for (const auto &c : cases) {
        const bool pastBound = c.pastBound;
        SCOPED_TRACE(c.what);
        scores();
        std::optional<rt::test::StatementTimeoutForTest> bound;
        if (pastBound)
            bound.emplace(std::chrono::milliseconds(3000));
        std::mutex m;
        std::condition_variable cv;
        int state = 0;   // 0 starting, 1 holds, 2 to commit, 3 committed, -1 failed
        QString why;
        const bool pg = isPg();
        std::thread other([&] {
            rt::Transaction t;
            const bool ok = otherSave(t, c.held);
            {
                std::unique_lock<std::mutex> lock(m);
                state = ok ? 1 : -1;
                why = t.SQLErrText;
                cv.notify_all();
                cv.wait(lock, [&] { return state == 2; });
            }
            if (ok && pg && !pastBound) {
                // until 完成's session waits for the lock
                rt::Transaction look;
                db->configure(look);
                look.connect();
                for (int i = 0; i < 6000; ++i) {
                    QSqlQuery q(look.database());
                    if (q.exec(QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted")) && q.next() && q.value(0).toInt() > 0)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                look.disconnect();
            }
            t.commit();
            t.disconnect();
            std::unique_lock<std::mutex> lock(m);
            state = 3;
            cv.notify_all();
        });
        auto release = [&] {
            std::unique_lock<std::mutex> lock(m);
            if (state == 1)
                state = 2;
            cv.notify_all();
            cv.wait(lock, [&] { return state == 3 || state == -1; });
        };
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return state != 0; });
        }
        EXPECT_EQ(state, 1) << why.toStdString();
        if (!pastBound)
            rt::test::beforeSql(pg ? QStringLiteral("LOCK TABLE fb_xsxx") : QStringLiteral("UPDATE fb_xsxx SET bh = bh"), 1, [&] {
                std::unique_lock<std::mutex> lock(m);
                if (state == 1)
                    state = 2;
                cv.notify_all();
            });
        QStringList told, division, others;
        for (int bh = 1; bh <= 10; ++bh)
            others << QStringLiteral("%1:%2:%3").arg(bh).arg(1 + bh % 3).arg(1 + (bh + 1) % 3);
        others.sort();
        bool closed = false;
        atDivision([&](w_varn_guide *g) {
            division = made(g);
            told << finish(g);
            EXPECT_EQ(g->ll_num, pastBound ? 5 : 4);
            // nothing of this division stored: none, or the other one whole
            if (QByteArray(c.held).contains("fzbh"))
                EXPECT_EQ(storedDivision(), others);
            else
                EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE class IS NOT NULL OR fzbh IS NOT NULL")), QStringLiteral("0"));
            release();
            for (int i = 0; i < 2 && g->isOpen(); ++i) {
                if (g->ll_num == 4)
                    rt::test::click(g->pb_next);   // 开始分班 again
                division = made(g);
                told << finish(g);
            }
            closed = !g->isOpen();
        });
        release();
        other.join();
        rt::test::resetSqlHooks();
        const std::string all = told.join(u'|').toStdString();
        EXPECT_TRUE(closed) << all;
        ASSERT_EQ(told.size(), 2) << all;
        if (pastBound)
            EXPECT_EQ(told.first(), rt::withDatabaseText(QStringLiteral("数据更新失败!!!"),
                                                         pg ? rt::sql::lockWaitText(false) : rt::sql::embeddedBusyText()))
                << all;
        else if (QByteArray(c.held).contains("sex"))
            EXPECT_EQ(named(told.first()), QSet<QString>{QStringLiteral("5 学生5（已被修改）")}) << all;
        else
            EXPECT_EQ(named(told.first()).size(), 10) << all;
        EXPECT_EQ(told.last(), QString()) << all;
        EXPECT_EQ(storedDivision(), division) << all;
        EXPECT_EQ(client(QStringLiteral("SELECT sex FROM fb_xsxx WHERE bh = 5")),
                  QByteArray(c.held).contains("sex") ? QStringLiteral("0") : QStringLiteral("1"));
    }
}

// 完成 holds the students' lock when another workstation's save comes: that
// save waits for it, and goes on only after 完成's COMMIT. The division is
// stored whole, and the other save's change after it, kept.
TEST_P(DivisionMeetings, ASaveComingWhileFinishHoldsTheLockWaitsForIt)
{
    scores();
    const bool pg = isPg();
    std::atomic<int> done{0};   // 1 stored, -1 failed
    QString why;
    QString whileHeld;
    std::thread other;
    rt::test::beforeSql(QStringLiteral("SELECT bh,"), 1, [&] {
        // 完成 holds the lock now
        other = std::thread([&] {
            rt::Transaction t;
            const bool ok = otherSave(t, "UPDATE fb_xsxx SET sex = 0, name = '甲5' WHERE bh = 5") && t.commit() == 0;
            why = t.SQLErrText;
            t.disconnect();
            done = ok ? 1 : -1;
        });
        if (pg) {
            // until it waits
            for (int i = 0; i < 6000; ++i) {
                if (client(QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted")).toInt() > 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        whileHeld = client(QStringLiteral("SELECT sex FROM fb_xsxx WHERE bh = 5"));
    });
    QStringList told, division;
    atDivision([&](w_varn_guide *g) {
        division = made(g);
        told << finish(g);
        EXPECT_FALSE(g->isOpen());
    });
    if (other.joinable())
        other.join();
    rt::test::resetSqlHooks();
    EXPECT_EQ(told, QStringList{QString()});
    EXPECT_EQ(done.load(), 1) << why.toStdString();
    if (pg) {
        EXPECT_EQ(whileHeld, QStringLiteral("1")) << "the other save had not stored while 完成 held the lock";
    }
    EXPECT_EQ(storedDivision(), division);
    EXPECT_EQ(client(QStringLiteral("SELECT sex FROM fb_xsxx WHERE bh = 5")), QStringLiteral("0"));
    EXPECT_EQ(client(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 5")), QStringLiteral("甲5"));
}

VRT_ON_BOTH_ENGINES(DivisionMeetings);

} // namespace
