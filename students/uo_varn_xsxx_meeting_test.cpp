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

// Two students of the same name, other examination numbers. The other
// workstation deletes a student before them and renumbers the rest between
// this list's save, stored with its answer lost, and the save after: the
// namesake now stands at the number a later score was typed on, with the
// same value in that column. The score is not put on him.
TEST_P(Meetings, ALaterScoreIsNotPutOnANamesakeRenumberedUnderIt)
{
    if (!isPg())
        GTEST_SKIP() << "the embedded database has no answer to lose";
    scores(QStringLiteral("cj1 = 60 + bh, cj5 = 1, zcj = 61 + bh, chr1 = '备' || bh, num1 = 1000 + bh, tj2 = NULL"));
    ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("UPDATE fb_xsxx SET name = '学生5' WHERE bh = 6")), -1) << tr().SQLErrText.toStdString();
    ASSERT_EQ(tr().commit(), 0);
    const auto link = students::test::connectThroughLink();
    ASSERT_TRUE(link);
    uo_varn_xsxx *la = openList(sqlca);
    type(la, QStringLiteral("学生2"), QStringLiteral("cj1"), 95);
    ASSERT_NO_FATAL_FAILURE(saveAnswerLost(la, sqlca, *link));
    ASSERT_EQ(la->dw_1->getItemString(5, "ksh"), QStringLiteral("105"));
    la->dw_1->scrollToRow(5);
    la->dw_1->setItem(5, "cj5", 50);
    la->dw_1_editchanged(QStringLiteral("cj5"), QStringLiteral("50"));
    for (const char *sql : {"DELETE FROM fb_xsxx WHERE bh = 3", "UPDATE fb_xsxx SET bh = -bh WHERE bh > 3",
                            "UPDATE fb_xsxx SET bh = -bh - 1 WHERE bh < 0"})
        ASSERT_NE(rt::sql::execute(tr(), QString::fromUtf8(sql)), -1) << tr().SQLErrText.toStdString();
    ASSERT_EQ(tr().commit(), 0);
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(la), -1);
    const QString learnt = said().join(u'/');
    saveUntilSaved(la);
    EXPECT_EQ(client(QStringLiteral("SELECT cj5 FROM fb_xsxx WHERE ksh = 106")).toDouble(), 1.0) << learnt.toStdString();
    EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
    closeAll();
    sqlca.rollback();
    sqlca.disconnect();
}

VRT_ON_BOTH_ENGINES(Meetings);

// ---- a list in another order, narrowed, and a third workstation -------------------------------

// Scores that put the students in another order by their totals (no two
// totals equal), and every other student a girl.
class OrderedMeetings : public Meetings {
protected:
    void orderedScores() { scores(QStringLiteral("cj1 = (bh * 37) % 50 + 40, cj5 = 1, zcj = (bh * 37) % 50 + 41, sex = bh % 2")); }
    // "bh:name" of every row the list shows.
    static QString shown(uo_varn_xsxx *l)
    {
        QStringList out;
        for (long r = 1; r <= l->dw_1->rowCount(); ++r)
            out << l->dw_1->getItemString(r, "bh") + u':' + l->dw_1->getItemString(r, "name");
        return out.join(u' ');
    }
    static QStringList names(uo_varn_xsxx *l)
    {
        QStringList out;
        for (long r = 1; r <= l->dw_1->rowCount(); ++r)
            out << l->dw_1->getItemString(r, "name");
        return out;
    }
    QStringList storedNames()
    {
        return readBack(QStringLiteral("SELECT name FROM fb_xsxx ORDER BY bh"), [](const QSqlQuery &q) { return q.value(0).toString(); });
    }
    // The stored numbers are 1..n.
    QString numbersWithoutGap()
    {
        return client(QStringLiteral("SELECT CASE WHEN count(*) = max(bh) AND min(bh) = 1 AND count(DISTINCT bh) = count(*) "
                                     "THEN 'yes' ELSE 'no' END FROM fb_xsxx"));
    }
};

// This workstation's list sorted by the total or by the name, filtered, or
// narrowed by a condition, while another workstation deletes, inserts or
// renumbers every student and saves; this one then inserts, deletes,
// renames and types a score and saves until told it is saved. Every
// student is stored once, each edit on its student, the totals are the
// sums; a list that holds every student is stored in the order it shows
// (the insert where it was put) numbered 1..n.
TEST_P(OrderedMeetings, AListInAnotherOrderOrNarrowedStoresEveryEditOnceWhateverTheOtherWorkstationDid)
{
    struct View {
        const char *what;
        std::function<void(uo_varn_xsxx *)> apply;
        bool whole;    // the list holds every student
        bool sorted;   // and shows them in an order of its own
    };
    auto sortedBy = [](const QString &order) {
        return [order](uo_varn_xsxx *l) {
            l->dw_1->setSort(order);
            l->dw_1->sort();
        };
    };
    const std::vector<View> views = {
        {"sorted by the total, largest first", sortedBy(QStringLiteral("zcj D")), true, true},
        {"sorted by the name, last first", sortedBy(QStringLiteral("name D")), true, true},
        {"the boys alone shown",
         [](uo_varn_xsxx *l) {
             l->dw_1->setFilter(QStringLiteral("sex = 1"));
             l->dw_1->filter();
         },
         true, false},
        {"narrowed by a condition",
         [](uo_varn_xsxx *l) {
             ASSERT_EQ(l->of_set_where(QStringLiteral("sex = 1")), 1);
             l->dw_1->transObject()->rollback();
         },
         false, false},
    };
    struct Other {
        const char *what;
        std::function<void(Meetings *, uo_varn_xsxx *)> change;
        const char *deleted, *added;
    };
    const std::vector<Other> others = {
        {"a delete", [](Meetings *, uo_varn_xsxx *l) { remove(l, QStringLiteral("学生5")); }, "学生5", nullptr},
        {"an insert at the top", [](Meetings *, uo_varn_xsxx *l) { insertBefore(l, QStringLiteral("学生1"), QStringLiteral("乙新")); }, nullptr,
         "乙新"},
        {"every student renumbered by its examination number",
         [](Meetings *, uo_varn_xsxx *l) {
             l->dw_1->setSort(QStringLiteral("ksh D"));
             l->dw_1->sort();
         },
         nullptr, nullptr},
        {"a delete and an add at the end",
         [](Meetings *, uo_varn_xsxx *l) {
             remove(l, QStringLiteral("学生3"));
             add(l, QStringLiteral("乙加"));
         },
         "学生3", "乙加"},
    };
    for (const View &v : views)
        for (const Other &o : others) {
            SCOPED_TRACE(std::string(v.what) + ", the other: " + o.what);
            orderedScores();
            uo_varn_xsxx *la = openList(sqlca);
            uo_varn_xsxx *lb = openList(tr());
            v.apply(la);
            o.change(this, lb);
            ASSERT_EQ(save(lb), 1) << said().join(u'/').toStdString();
            // This one's work, on students every view shows (boys).
            insertBefore(la, QStringLiteral("学生7"), QStringLiteral("甲新"));
            remove(la, QStringLiteral("学生9"));
            rename(la, QStringLiteral("学生1"), QStringLiteral("甲改1"));
            type(la, QStringLiteral("学生7"), QStringLiteral("cj2"), 30);
            const QStringList before = names(la);
            const QStringList told = saveUntilSaved(la);
            EXPECT_EQ(told.last(), QStringLiteral("数据保存成功!!!")) << told.join(u'/').toStdString();
            EXPECT_EQ(la->dw_1->modifiedCount() + la->dw_1->deletedCount(), 0);

            QStringList want;
            for (int i = 1; i <= 10; ++i)
                want << QStringLiteral("学生%1").arg(i);
            want.removeAll(QStringLiteral("学生9"));
            if (o.deleted)
                want.removeAll(QString::fromUtf8(o.deleted));
            want.replaceInStrings(QRegularExpression(QStringLiteral("^学生1$")), QStringLiteral("甲改1"));
            want << QStringLiteral("甲新");
            if (o.added)
                want << QString::fromUtf8(o.added);
            want.sort();
            QStringList got = storedNames();
            const QStringList inOrder = got;
            got.sort();
            EXPECT_EQ(got, want) << inOrder.join(u' ').toStdString();
            EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
            EXPECT_EQ(client(QStringLiteral("SELECT cj2 FROM fb_xsxx WHERE name = '学生7'")).toDouble(), 30.0);
            EXPECT_EQ(client(QStringLiteral("SELECT count(DISTINCT bh) FROM fb_xsxx")).toInt(), int(want.size()));
            if (v.whole) {
                EXPECT_EQ(numbersWithoutGap(), QStringLiteral("yes")) << inOrder.join(u' ').toStdString();
                // the insert stands before the student it was put before
                EXPECT_EQ(inOrder.indexOf(QStringLiteral("甲新")) + 1, inOrder.indexOf(QStringLiteral("学生7"))) << inOrder.join(u' ').toStdString();
                // a sorted list keeps the order it showed
                QStringList kept;
                for (const QString &n : inOrder)
                    if (before.contains(n))
                        kept << n;
                QStringList shownKept;
                for (const QString &n : before)
                    if (inOrder.contains(n))
                        shownKept << n;
                if (v.sorted) {
                    EXPECT_EQ(kept, shownKept) << before.join(u' ').toStdString() << " / " << inOrder.join(u' ').toStdString();
                }
                // and the list shows the table
                EXPECT_EQ(shown(la), stored()) << before.join(u' ').toStdString();
            }
            closeAll();
            sqlca.rollback();
        }
}

// Three workstations: the first and the third hold edits of their own
// (both rename one student) while the second inserts a student at the top
// and deletes the last one; the first saves, then the third. Every edit of
// both is stored on its student, numbered 1..n, with each insert where it
// was put; the student renamed by both is named to the third, which then
// stores its name.
TEST_P(OrderedMeetings, TwoWorkstationsWithPendingEditsSaveInTurnAfterAThirdRenumbered)
{
    orderedScores();
    rt::Transaction third;
    db->configure(third);
    ASSERT_EQ(third.connect(), 0) << third.SQLErrText.toStdString();
    third.AutoCommit = false;
    uo_varn_xsxx *la = openList(sqlca);
    uo_varn_xsxx *lb = openList(tr());
    uo_varn_xsxx *lc = openList(third);

    rename(la, QStringLiteral("学生3"), QStringLiteral("甲改3"));
    type(la, QStringLiteral("学生4"), QStringLiteral("cj3"), 20);
    insertBefore(la, QStringLiteral("学生7"), QStringLiteral("甲新"));
    remove(la, QStringLiteral("学生9"));

    rename(lc, QStringLiteral("学生6"), QStringLiteral("丙改6"));
    remove(lc, QStringLiteral("学生2"));
    add(lc, QStringLiteral("丙加"));
    type(lc, QStringLiteral("学生8"), QStringLiteral("cj4"), 15);
    insertBefore(lc, QStringLiteral("学生5"), QStringLiteral("丙新"));
    rename(lc, QStringLiteral("学生3"), QStringLiteral("丙改3"));   // renamed by the first one too

    insertBefore(lb, QStringLiteral("学生1"), QStringLiteral("乙新"));
    remove(lb, QStringLiteral("学生10"));
    ASSERT_EQ(save(lb), 1) << said().join(u'/').toStdString();

    const QStringList byA = saveUntilSaved(la);
    EXPECT_EQ(byA.last(), QStringLiteral("数据保存成功!!!")) << byA.join(u'/').toStdString();
    const QStringList byC = saveUntilSaved(lc);
    EXPECT_EQ(byC.last(), QStringLiteral("数据保存成功!!!")) << byC.join(u'/').toStdString();
    // the student renamed by both, named by its number and name as stored
    // after the first one's save
    EXPECT_EQ(byC.size(), 2) << byC.join(u'/').toStdString();
    EXPECT_TRUE(byC.first().endsWith(QStringLiteral("\n4 甲改3（已被修改）"))) << byC.join(u'/').toStdString();
    EXPECT_EQ(stored(), QStringLiteral("1:乙新 2:学生1 3:丙改3 4:学生4 5:丙新 6:学生5 7:丙改6 8:甲新 9:学生7 10:学生8 11:丙加"));
    EXPECT_EQ(client(QStringLiteral("SELECT cj3 FROM fb_xsxx WHERE name = '学生4'")).toDouble(), 20.0);
    EXPECT_EQ(client(QStringLiteral("SELECT cj4 FROM fb_xsxx WHERE name = '学生8'")).toDouble(), 15.0);
    EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
    EXPECT_EQ(shown(lc), stored());
    EXPECT_EQ(lc->dw_1->modifiedCount() + lc->dw_1->deletedCount(), 0);
    // the first one, read again, shows the table too
    la->triggerEvent(QStringLiteral("ue_retrieve"));
    sqlca.rollback();
    EXPECT_EQ(shown(la), stored());
    closeAll();
    third.rollback();
    third.disconnect();
}

// A list sorted by the total renumbers every student in its save, whose
// COMMIT answer is lost; the other workstation then renames a student and
// deletes one. The edits made here since (a rename, a typed score) are put
// back on their students when the save is learnt stored, and the next save
// stores them: each student once, numbered 1..n in the order shown, totals
// the sums.
TEST_P(OrderedMeetings, ASortedListsRenumberingLearntStoredKeepsTheLaterEditsOnTheirStudents)
{
    if (!isPg())
        GTEST_SKIP() << "a COMMIT answer is lost on the link to a server";
    orderedScores();
    std::unique_ptr<rt::test::PgProxy> link = students::test::connectThroughLink();
    ASSERT_TRUE(link);
    uo_varn_xsxx *la = openList(sqlca);
    la->dw_1->setSort(QStringLiteral("zcj D"));
    la->dw_1->sort();
    insertBefore(la, QStringLiteral("学生4"), QStringLiteral("甲新"));
    const QStringList order = names(la);
    ASSERT_NO_FATAL_FAILURE(saveAnswerLost(la, sqlca, *link));
    // stored in the order shown
    EXPECT_EQ(storedNames(), order);

    uo_varn_xsxx *lb = openList(tr());
    rename(lb, QStringLiteral("学生6"), QStringLiteral("乙改6"));
    remove(lb, QStringLiteral("学生2"));
    ASSERT_EQ(save(lb), 1) << said().join(u'/').toStdString();

    rename(la, QStringLiteral("学生8"), QStringLiteral("甲改8"));
    type(la, QStringLiteral("学生1"), QStringLiteral("cj3"), 7);
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(la), -1);
    EXPECT_TRUE(said().join(u'/').contains(QStringLiteral("那次的修改已经写入数据库"))) << said().join(u'/').toStdString();
    const QStringList told = saveUntilSaved(la);
    EXPECT_EQ(told.last(), QStringLiteral("数据保存成功!!!")) << told.join(u'/').toStdString();
    // (read again, the list shows the students in its sort: the student
    // added without a total last)
    QStringList want = order, got = storedNames();
    want.removeAll(QStringLiteral("学生2"));
    want.replaceInStrings(QRegularExpression(QStringLiteral("^学生6$")), QStringLiteral("乙改6"));
    want.replaceInStrings(QRegularExpression(QStringLiteral("^学生8$")), QStringLiteral("甲改8"));
    want.sort();
    got.sort();
    EXPECT_EQ(got, want);
    EXPECT_EQ(numbersWithoutGap(), QStringLiteral("yes"));
    EXPECT_EQ(client(QStringLiteral("SELECT cj3 FROM fb_xsxx WHERE name = '学生1'")).toDouble(), 7.0);
    EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
    EXPECT_EQ(shown(la), stored());
    closeAll();
    sqlca.rollback();
    sqlca.disconnect();
}

// A list sorted by the total meets another workstation's rename of the
// student it renamed, its delete of one it renamed and a score that moves
// the student it inserted before: the students changed on both sides are
// named by their stored numbers and names, the next save stores every edit
// (the insert before its student wherever the sort put it), the totals the
// sums of both workstations' scores.
TEST_P(OrderedMeetings, ASortedListNamesTheStudentsChangedOnBothSidesAndStoresItsEditsNext)
{
    orderedScores();
    uo_varn_xsxx *la = openList(sqlca);
    uo_varn_xsxx *lb = openList(tr());
    la->dw_1->setSort(QStringLiteral("zcj D"));
    la->dw_1->sort();
    rename(lb, QStringLiteral("学生3"), QStringLiteral("乙改3"));
    remove(lb, QStringLiteral("学生5"));
    type(lb, QStringLiteral("学生7"), QStringLiteral("cj1"), 99);
    ASSERT_EQ(save(lb), 1) << said().join(u'/').toStdString();

    rename(la, QStringLiteral("学生3"), QStringLiteral("甲改3"));
    rename(la, QStringLiteral("学生5"), QStringLiteral("甲改5"));
    insertBefore(la, QStringLiteral("学生7"), QStringLiteral("甲新"));
    type(la, QStringLiteral("学生7"), QStringLiteral("cj2"), 30);
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(la), -1);
    const QString first = said().join(u'/');
    EXPECT_TRUE(first.contains(QStringLiteral("\n3 乙改3（已被修改）"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("\n5 学生5（已被删除）"))) << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("学生7"))) << first.toStdString();

    const QStringList told = saveUntilSaved(la);
    EXPECT_EQ(told.last(), QStringLiteral("数据保存成功!!!")) << told.join(u'/').toStdString();
    const QStringList inOrder = storedNames();
    QStringList got = inOrder;
    got.sort();
    QStringList want{QStringLiteral("学生1"), QStringLiteral("学生2"), QStringLiteral("甲改3"), QStringLiteral("学生4"), QStringLiteral("甲改5"),
                     QStringLiteral("学生6"), QStringLiteral("学生7"), QStringLiteral("学生8"), QStringLiteral("学生9"), QStringLiteral("学生10"),
                     QStringLiteral("甲新")};
    want.sort();
    EXPECT_EQ(got, want);
    EXPECT_EQ(inOrder.indexOf(QStringLiteral("甲新")) + 1, inOrder.indexOf(QStringLiteral("学生7"))) << inOrder.join(u' ').toStdString();
    EXPECT_EQ(client(QStringLiteral("SELECT cj1 FROM fb_xsxx WHERE name = '学生7'")).toDouble(), 99.0);
    EXPECT_EQ(client(QStringLiteral("SELECT cj2 FROM fb_xsxx WHERE name = '学生7'")).toDouble(), 30.0);
    EXPECT_EQ(client(QStringLiteral("SELECT zcj FROM fb_xsxx WHERE name = '学生7'")).toDouble(), 130.0);
    EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
    EXPECT_EQ(numbersWithoutGap(), QStringLiteral("yes"));
    EXPECT_EQ(shown(la), stored());
    closeAll();
}

// A list narrowed by a condition: another workstation changes a student it
// shows so that the student no longer meets the condition (a boy made a
// girl; a student moved past the numbers it reads), and this one renames
// that student, or deletes it. The student is not stored twice: the rename
// goes on the student, the delete deletes it, and the table holds each
// student once.
TEST_P(OrderedMeetings, AStudentLeavingANarrowedListElsewhereIsNotStoredTwice)
{
    const struct {
        const char *where;
        std::function<void(uo_varn_xsxx *)> change;
    } cases[] = {
        {"sex = 1", [](uo_varn_xsxx *l) { l->dw_1->setItem(shownAt(l, QStringLiteral("学生3")), "sex", 0); }},
        {"bh <= 3", [](uo_varn_xsxx *l) { insertBefore(l, QStringLiteral("学生1"), QStringLiteral("乙新")); }},
    };
    for (const auto &c : cases)
        for (const bool deleting : {false, true}) {
            SCOPED_TRACE(std::string(c.where) + (deleting ? ", deleted" : ", renamed"));
            orderedScores();
            uo_varn_xsxx *la = openList(sqlca);
            ASSERT_EQ(la->of_set_where(QString::fromUtf8(c.where)), 1);
            sqlca.rollback();
            uo_varn_xsxx *lb = openList(tr());
            c.change(lb);
            ASSERT_EQ(save(lb), 1) << said().join(u'/').toStdString();
            if (deleting)
                remove(la, QStringLiteral("学生3"));
            else
                rename(la, QStringLiteral("学生3"), QStringLiteral("甲改3"));
            const QStringList told = saveUntilSaved(la);
            EXPECT_EQ(told.last(), QStringLiteral("数据保存成功!!!")) << told.join(u'/').toStdString();
            EXPECT_FALSE(told.join(u'/').contains(QStringLiteral("已被删除"))) << told.join(u'/').toStdString();
            const int students = (c.where[0] == 's' ? 10 : 11) - (deleting ? 1 : 0);
            EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx")).toInt(), students);
            EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE ksh = 103")).toInt(), deleting ? 0 : 1);
            if (!deleting) {
                // the rename on the student, the other one's change kept
                EXPECT_EQ(client(QStringLiteral("SELECT name FROM fb_xsxx WHERE ksh = 103")), QStringLiteral("甲改3"));
                EXPECT_EQ(client(QStringLiteral("SELECT sex FROM fb_xsxx WHERE ksh = 103")).toInt(), c.where[0] == 's' ? 0 : 1);
            }
            EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
            closeAll();
            sqlca.rollback();
        }
}

VRT_ON_BOTH_ENGINES(OrderedMeetings);


} // namespace
