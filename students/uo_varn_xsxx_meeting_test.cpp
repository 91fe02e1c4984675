// Two workstations on one school's students: every change the second one
// stores (a score of the same student, the same score, a rename, a delete
// with the renumbering, an insert) met with every kind of pending work of
// the first (a typed score, an insert in the middle, a delete, an add, a
// rename), with no loss and with the first one's COMMIT answer lost and
// learnt stored. The user saves until told it is saved; then the table is
// read back whole, every column of every row: each total the sum of its
// scores, the numbers 1..n, each insert at its place, every edit stored or
// named.
#include "students/meetings_test_support.h"

namespace {

using namespace students::test;

// The other workstation's change to 学生2 and this one's to the same
// column: the second save names the student, by the name stored.
bool clash(const Work &b, const Work &a)
{
    const QString bw = QString::fromUtf8(b.what), aw = QString::fromUtf8(a.what);
    return (bw == QLatin1String("the same score") && aw == QLatin1String("a typed score")) ||
           (bw == QLatin1String("a rename") && aw == QLatin1String("a rename"));
}

TEST_P(Meetings, EveryMeetingStoresTheSumsTheNumbersAndTheEditsOrNamesThem)
{
    if (isPg()) {
        ASSERT_EQ(rt::sql::executeImmediate(tr(), QStringLiteral("ALTER TABLE fb_xsxx ALTER COLUMN tj2 SET DEFAULT 7")), 0) << tr().SQLErrText.toStdString();
        ASSERT_EQ(tr().commit(), 0);
    }
    const QString s2 = QStringLiteral("学生2");
    const std::vector<Work> others = {
        {"another score", [&](Meetings *, uo_varn_xsxx *l) { type(l, s2, QStringLiteral("cj5"), 9); },
         [&](const Meetings *, Model &m) { score(m, s2, QStringLiteral("cj5"), 9); }, nullptr},
        {"the same score", [&](Meetings *, uo_varn_xsxx *l) { type(l, s2, QStringLiteral("cj1"), 80); },
         [&](const Meetings *, Model &m) { score(m, s2, QStringLiteral("cj1"), 80); }, nullptr},
        {"a rename", [&](Meetings *, uo_varn_xsxx *l) { rename(l, s2, QStringLiteral("乙改2")); },
         [&](const Meetings *, Model &m) { m[size_t(indexOf(m, s2))][QStringLiteral("name")] = QStringLiteral("乙改2"); }, nullptr},
        {"a delete and the renumbering", [&](Meetings *, uo_varn_xsxx *l) { remove(l, QStringLiteral("学生5")); },
         [&](const Meetings *, Model &m) { m.erase(m.begin() + indexOf(m, QStringLiteral("学生5"))); }, nullptr},
        {"an insert at the top", [&](Meetings *, uo_varn_xsxx *l) { insertBefore(l, QStringLiteral("学生1"), QStringLiteral("乙新")); },
         [&](const Meetings *, Model &m) { m.insert(m.begin(), fresh(QStringLiteral("乙新"))); }, "乙新"},
    };
    const std::vector<Work> own = ownWorks();
    std::vector<bool> losses{false};
    if (isPg())
        losses.push_back(true);
    for (const bool lost : losses)
        for (const Work &b : others)
            for (const Work &a : own) {
                SCOPED_TRACE(std::string(lost ? "answer lost, " : "no loss, ") + "the other: " + b.what + ", this one: " + a.what);
                scores();
                std::unique_ptr<rt::test::PgProxy> link;
                if (lost) {
                    link = students::test::connectThroughLink();
                    ASSERT_TRUE(link);
                }
                uo_varn_xsxx *la = openList(sqlca);
                uo_varn_xsxx *lb = openList(tr());
                Model m = initial();
                if (!lost) {
                    // the other one stores its change first
                    b.onList(this, lb);
                    ASSERT_EQ(save(lb), 1) << said().join(u'/').toStdString();
                    b.onModel(this, m);
                    a.onList(this, la);
                    a.onModel(this, m);
                    const QStringList told = saveUntilSaved(la);
                    ASSERT_FALSE(told.isEmpty());
                    EXPECT_EQ(told.last(), QStringLiteral("数据保存成功!!!")) << told.join(u'/').toStdString();
                    if (clash(b, a)) {
                        const QString stored = b.what == std::string("a rename") ? QStringLiteral("乙改2") : s2;
                        EXPECT_EQ(told.size(), 2) << told.join(u'/').toStdString();
                        EXPECT_TRUE(told.first().contains(stored + QStringLiteral("（已被修改）"))) << told.join(u'/').toStdString();
                    } else {
                        EXPECT_EQ(told, QStringList{QStringLiteral("数据保存成功!!!")});
                    }
                } else {
                    // this one's save stored, its answer lost; the other
                    // one, which read the students before, then stores its
                    // change over it
                    a.onList(this, la);
                    a.onModel(this, m);
                    ASSERT_NO_FATAL_FAILURE(saveAnswerLost(la, sqlca, *link));
                    b.onList(this, lb);
                    b.onModel(this, m);
                    const QStringList byB = saveUntilSaved(lb);
                    EXPECT_EQ(byB.last(), QStringLiteral("数据保存成功!!!")) << byB.join(u'/').toStdString();
                    if (clash(b, a)) {
                        const QString stored = b.what == std::string("a rename") ? QStringLiteral("甲改2") : s2;
                        EXPECT_TRUE(byB.first().contains(stored + QStringLiteral("（已被修改）"))) << byB.join(u'/').toStdString();
                    } else {
                        EXPECT_EQ(byB, QStringList{QStringLiteral("数据保存成功!!!")});
                    }
                    // later edits here, before the outcome is learnt: a
                    // rename, a typed score, and the student this one added
                    // renamed
                    struct Later {
                        QString student, to;
                        bool isScore;
                    };
                    std::vector<Later> later{{QStringLiteral("学生7"), QStringLiteral("甲后7"), false}, {QStringLiteral("学生8"), {}, true}};
                    if (a.added)
                        later.push_back({QString::fromUtf8(a.added), QString::fromUtf8(a.added) + QStringLiteral("后"), false});
                    for (const Later &e : later)
                        if (e.isScore)
                            type(la, e.student, QStringLiteral("cj5"), 50);
                        else
                            rename(la, e.student, e.to);
                    rt::test::clearMessageBoxes();
                    EXPECT_EQ(save(la), -1);
                    const QString learnt = said().join(u'/');
                    EXPECT_TRUE(learnt.contains(QStringLiteral("那次的修改已经写入数据库"))) << learnt.toStdString();
                    const QString notKept = learnt.section(u'\n', 2);
                    // each later edit stored or named, and nothing else named;
                    // without a renumbering elsewhere every one is kept
                    const bool renumbered = b.added || QString::fromUtf8(b.what).contains(QStringLiteral("delete"));
                    int named = 0;
                    for (const Later &e : later) {
                        const bool isNamed = notKept.contains(e.student);
                        named += isNamed ? 1 : 0;
                        if (!renumbered) {
                            EXPECT_FALSE(isNamed) << e.student.toStdString() << ": " << learnt.toStdString();
                        }
                        if (isNamed)
                            continue;
                        if (e.isScore)
                            score(m, e.student, QStringLiteral("cj5"), 50);
                        else
                            m[size_t(indexOf(m, e.student))][QStringLiteral("name")] = e.to;
                    }
                    EXPECT_EQ(notKept.isEmpty() ? 0 : int(notKept.count(u'\n') + 1), named) << learnt.toStdString();
                    const QStringList told = saveUntilSaved(la);
                    EXPECT_EQ(told.last(), QStringLiteral("数据保存成功!!!")) << told.join(u'/').toStdString();
                    EXPECT_FALSE(sqlca.outcomePending());
                }
                expectStored(m, la);
                closeAll();
                sqlca.rollback();
                if (lost)
                    sqlca.disconnect();
            }
}

// The other workstation deletes a student and adds one, so the table holds
// as many students as this list read but not the same ones at the same
// numbers: an insert here lands before the student it was put before, or
// the save is refused and the students read again.
TEST_P(Meetings, AnInsertKeepsItsPlaceWhenTheOtherWorkstationKeptTheCount)
{
    scores();
    uo_varn_xsxx *la = openList(sqlca);
    uo_varn_xsxx *lb = openList(tr());
    remove(lb, QStringLiteral("学生5"));
    add(lb, QStringLiteral("乙加"));
    ASSERT_EQ(save(lb), 1) << said().join(u'/').toStdString();
    insertBefore(la, QStringLiteral("学生8"), QStringLiteral("甲新"));
    const QStringList told = saveUntilSaved(la);
    EXPECT_EQ(told.last(), QStringLiteral("数据保存成功!!!")) << told.join(u'/').toStdString();
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:学生6 6:学生7 7:甲新 8:学生8 9:学生9 10:学生10 11:乙加"));
    EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
    // the list shows the table
    QStringList shown;
    for (long r = 1; r <= la->dw_1->rowCount(); ++r)
        shown << la->dw_1->getItemString(r, "bh") + u':' + la->dw_1->getItemString(r, "name");
    EXPECT_EQ(shown.join(u' '), stored());
    closeAll();
}

// The other workstation deletes the last student while this list adds one
// after it: the table is numbered 1..n with the added student last, and the
// total typed here is the sum of the scores.
TEST_P(Meetings, AnAddAfterTheLastStudentDeletedElsewhereLeavesNoGap)
{
    scores();
    uo_varn_xsxx *la = openList(sqlca);
    uo_varn_xsxx *lb = openList(tr());
    remove(lb, QStringLiteral("学生10"));
    ASSERT_EQ(save(lb), 1) << said().join(u'/').toStdString();
    type(la, QStringLiteral("学生9"), QStringLiteral("cj1"), 95);
    add(la, QStringLiteral("甲加"));
    const QStringList told = saveUntilSaved(la);
    EXPECT_EQ(told.last(), QStringLiteral("数据保存成功!!!")) << told.join(u'/').toStdString();
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:学生5 6:学生6 7:学生7 8:学生8 9:学生9 10:甲加"));
    EXPECT_EQ(client(QStringLiteral("SELECT cj1 FROM fb_xsxx WHERE name = '学生9'")).toDouble(), 95.0);
    EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
    closeAll();
}

// This list's save is stored with its answer lost; a score typed here
// afterwards, and another score of the same student stored meanwhile by
// the other workstation: learnt stored, the later score goes back onto
// him, both scores are kept and his total is their sum.
TEST_P(Meetings, ALaterScoreMeetsAnotherScoreOfTheSameStudentAndTheTotalIsTheirSum)
{
    if (!isPg())
        GTEST_SKIP() << "the embedded database has no answer to lose";
    scores();
    const auto link = students::test::connectThroughLink();
    ASSERT_TRUE(link);
    uo_varn_xsxx *la = openList(sqlca);
    uo_varn_xsxx *lb = openList(tr());
    Model m = initial();
    type(la, QStringLiteral("学生2"), QStringLiteral("cj1"), 95);
    score(m, QStringLiteral("学生2"), QStringLiteral("cj1"), 95);
    ASSERT_NO_FATAL_FAILURE(saveAnswerLost(la, sqlca, *link));
    type(la, QStringLiteral("学生8"), QStringLiteral("cj5"), 50);
    type(lb, QStringLiteral("学生8"), QStringLiteral("cj1"), 90);
    ASSERT_EQ(save(lb), 1) << said().join(u'/').toStdString();
    score(m, QStringLiteral("学生8"), QStringLiteral("cj1"), 90);
    score(m, QStringLiteral("学生8"), QStringLiteral("cj5"), 50);
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(la), -1);
    EXPECT_EQ(said(), QStringList{rt::sql::earlierSaveStoredLaterEditsText(true, {})});
    EXPECT_EQ(saveUntilSaved(la), QStringList{QStringLiteral("数据保存成功!!!")});
    expectStored(m, la);
    closeAll();
    sqlca.rollback();
    sqlca.disconnect();
}

VRT_ON_BOTH_ENGINES(Meetings);

} // namespace
