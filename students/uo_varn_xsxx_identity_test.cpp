// Which stored student an edit of this workstation goes back onto, when
// another workstation changed, deleted or renumbered the students since
// they were read: only one proved the same (the same examination number,
// a name no other student holds, or the row unchanged), never one that
// merely stands at the same number or shares a name; an edit that cannot
// be put on a proved student stays in the list and is named with the
// reason. And what a save costs in statements, whatever the list's length.
#include "students/meetings_test_support.h"

#include "runtime/testing/sql_hooks.h"

#include <iostream>

namespace {

using namespace students::test;

class Identity : public Meetings {
protected:
    // The ten students with scores and without examination numbers (as
    // the first 添加 and every 插入 leave them).
    void withoutNumbers()
    {
        scores();
        ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("UPDATE fb_xsxx SET ksh = NULL")), -1) << tr().SQLErrText.toStdString();
        ASSERT_EQ(tr().commit(), 0);
    }
    Model initialWithoutNumbers() const
    {
        Model m = initial();
        for (auto &s : m)
            s.remove(QStringLiteral("ksh"));
        return m;
    }
    void other(const QString &sql)
    {
        ASSERT_NE(rt::sql::execute(tr(), sql), -1) << tr().SQLErrText.toStdString();
        ASSERT_EQ(tr().commit(), 0);
    }
    // Another program swaps two students' numbers.
    void swap(int a, int b)
    {
        other(QStringLiteral("UPDATE fb_xsxx SET bh = -1 WHERE bh = %1").arg(a));
        other(QStringLiteral("UPDATE fb_xsxx SET bh = %1 WHERE bh = %2").arg(a).arg(b));
        other(QStringLiteral("UPDATE fb_xsxx SET bh = %1 WHERE bh = -1").arg(b));
    }
    static void typeAt(uo_varn_xsxx *l, long row, const char *column, double v)
    {
        l->dw_1->scrollToRow(row);
        l->dw_1->setItem(row, column, v);
        l->dw_1_editchanged(QString::fromUtf8(column), QString::number(v));
    }
    // Whether the list still holds an edit (a value `v` in `column`).
    static bool stillInList(uo_varn_xsxx *l, const char *column, double v)
    {
        for (long r = 1; r <= l->dw_1->rowCount(); ++r)
            if (l->dw_1->getItemNumber(r, column) == v)
                return true;
        return false;
    }
    QString value(const QString &column, const QString &name)
    {
        return client(QStringLiteral("SELECT %1 FROM fb_xsxx WHERE name = '%2'").arg(column, name));
    }
};

// Without examination numbers, a score typed for 学生5 while the other
// workstation deleted 学生3 (everyone after moves up a number) and either
// stored a score for everyone, only a score of 学生5 or only saved its list
// in another order: the score lands on 学生5, never on the student now at
// number 5, and nobody is stored twice.
TEST_P(Identity, AScoreTypedWithoutExaminationNumberLandsOnItsStudent)
{
    struct Case {
        const char *what;
        std::function<void(Identity *, uo_varn_xsxx *, Model &)> byB;
    };
    const std::vector<Case> cases = {
        {"a score for everyone",
         [](Identity *, uo_varn_xsxx *l, Model &m) {
             for (int i = 1; i <= 10; ++i)
                 if (i != 3) {
                     type(l, QStringLiteral("学生%1").arg(i), QStringLiteral("cj2"), 9);
                     score(m, QStringLiteral("学生%1").arg(i), QStringLiteral("cj2"), 9);
                 }
         }},
        {"a score of the same student",
         [](Identity *, uo_varn_xsxx *l, Model &m) {
             type(l, QStringLiteral("学生5"), QStringLiteral("cj3"), 7);
             score(m, QStringLiteral("学生5"), QStringLiteral("cj3"), 7);
         }},
        {"nothing but its order",
         [](Identity *, uo_varn_xsxx *l, Model &) {
             l->dw_1->setSort(QStringLiteral("zcj D"));
             l->dw_1->sort();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        withoutNumbers();
        Model m = initialWithoutNumbers();
        uo_varn_xsxx *la = openList(sqlca);
        uo_varn_xsxx *lb = openList(tr());
        type(la, QStringLiteral("学生5"), QStringLiteral("cj1"), 95);
        remove(lb, QStringLiteral("学生3"));
        m.erase(m.begin() + indexOf(m, QStringLiteral("学生3")));
        c.byB(this, lb, m);
        ASSERT_EQ(save(lb), 1) << said().join(u'/').toStdString();
        if (std::string(c.what) == "nothing but its order") {
            // the other list's order is stored as the numbers
            Model sorted;
            for (const QString &n : readBack(QStringLiteral("SELECT name FROM fb_xsxx ORDER BY bh"),
                                             [](const QSqlQuery &q) { return q.value(0).toString(); }))
                sorted.push_back(m[size_t(indexOf(m, n))]);
            m = sorted;
        }
        score(m, QStringLiteral("学生5"), QStringLiteral("cj1"), 95);
        const QStringList told = saveUntilSaved(la);
        EXPECT_EQ(told.last(), QStringLiteral("数据保存成功!!!")) << told.join(u'/').toStdString();
        EXPECT_FALSE(told.join(u'/').contains(QStringLiteral("已被删除"))) << told.join(u'/').toStdString();
        expectStored(m, la);
        closeAll();
    }
}

// Two students of one name, no examination numbers: the other workstation
// deletes a student before them. Neither name nor number proves which one
// a score typed here was for: nothing of it is stored on either, and the
// edit stays in the list named with that reason. With an examination
// number on both sides it goes on its student.
// Where the two differ only in the spare columns the list does not show
// (another program filled them), those tell them apart: the score is
// stored on the one it was typed for.
TEST_P(Identity, ANameTwoStudentsShareProvesNothing)
{
    for (const bool numbers : {false, true})
        for (const bool spares : {false, true}) {
        SCOPED_TRACE(numbers ? "with examination numbers" : "without");
        SCOPED_TRACE(spares ? "the spare columns differ" : "alike in every column");
        scores();
        // (the same in every value the list shows but the number)
        other(QStringLiteral("UPDATE fb_xsxx SET name = '学生5', cj1 = 65, cj5 = 5, zcj = 70 WHERE bh = 6"));
        if (!spares)
            other(QStringLiteral("UPDATE fb_xsxx SET chr1 = '备5', num1 = 1005 WHERE bh = 6"));
        if (!numbers)
            other(QStringLiteral("UPDATE fb_xsxx SET ksh = NULL"));
        uo_varn_xsxx *la = openList(sqlca);
        uo_varn_xsxx *lb = openList(tr());
        la->dw_1->scrollToRow(6);
        la->dw_1->setItem(6, "cj5", 50);
        la->dw_1_editchanged(QStringLiteral("cj5"), QStringLiteral("50"));
        remove(lb, QStringLiteral("学生3"));
        ASSERT_EQ(save(lb), 1) << said().join(u'/').toStdString();
        const QString before = client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE cj5 = 50"));
        rt::test::clearMessageBoxes();
        const int rc = save(la);
        const QString told = said().join(u'/');
        if (numbers) {
            EXPECT_EQ(rc, 1) << told.toStdString();
            EXPECT_EQ(client(QStringLiteral("SELECT cj5 FROM fb_xsxx WHERE ksh = 106")).toDouble(), 50.0);
            EXPECT_EQ(client(QStringLiteral("SELECT cj5 FROM fb_xsxx WHERE ksh = 105")).toDouble(), 5.0);
        } else if (spares) {
            EXPECT_EQ(rc, 1) << told.toStdString();
            EXPECT_EQ(client(QStringLiteral("SELECT cj5 FROM fb_xsxx WHERE chr1 = '备6'")).toDouble(), 50.0);
            EXPECT_EQ(client(QStringLiteral("SELECT cj5 FROM fb_xsxx WHERE chr1 = '备5'")).toDouble(), 5.0);
        } else {
            EXPECT_EQ(rc, -1) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("学生5（无法确定是哪一名学生）"))) << told.toStdString();
            EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE cj5 = 50")), before);
            EXPECT_EQ(before, QStringLiteral("0"));
            // the edit is still in the list
            EXPECT_TRUE(stillInList(la, "cj5", 50));
        }
        EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx")), QStringLiteral("9"));
        EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
        closeAll();
        }
}

// Spare columns holding what the embedded database alone can hold: texts
// that are no UTF-8 and texts that differ only after a zero byte. A lone
// workstation saves a score on anyone, whichever student holds them (the
// first read, one of two namesakes proved by nothing but their whole
// rows); twins that differ only in them, their numbers swapped by another
// program, are told apart, at the head of the list too.
TEST_P(Identity, SpareBytesOnlyTheEmbeddedDatabaseHoldsAreReadAsStored)
{
    if (isPg())
        GTEST_SKIP() << "PostgreSQL holds no such texts";
    const struct {
        const char *where;
        int namesakes;   // the first of two namesakes
    } alone[] = {{"bh = 5", 5}, {"bh = 6", 5}, {"bh IN (5, 6)", 5}, {"bh = 1", 1}};
    for (const auto &c : alone) {
        SCOPED_TRACE(c.where);
        scores(QStringLiteral("cj1 = 60 + bh, cj5 = bh, zcj = 60 + 2 * bh, ksh = NULL"));
        other(QStringLiteral("UPDATE fb_xsxx SET name = 'N' WHERE bh IN (%1, %2)").arg(c.namesakes).arg(c.namesakes + 1));
        other(QStringLiteral("UPDATE fb_xsxx SET chr3 = CAST(x'ff' AS TEXT) WHERE ") + QLatin1String(c.where));
        uo_varn_xsxx *la = openList(sqlca);
        for (int i = 0; i < 2; ++i) {
            typeAt(la, 3, "cj2", 7 + i);
            rt::test::clearMessageBoxes();
            EXPECT_EQ(save(la), 1) << said().join(u'/').toStdString();
        }
        EXPECT_EQ(client(QStringLiteral("SELECT cj2 FROM fb_xsxx WHERE bh = 3")).toDouble(), 8.0);
        EXPECT_EQ(client(QStringLiteral("SELECT group_concat(hex(chr3)) FROM fb_xsxx WHERE ") + QLatin1String(c.where)),
                  QString::fromLatin1(QByteArray(c.where).contains("IN") ? "FF,FF" : "FF"));
        closeAll();
    }
    const struct {
        int a, b;   // the twins' numbers; a score typed on a
        const char *column, *valueA, *valueB;
    } twins[] = {{1, 2, "chr3", "CAST(x'FF' AS TEXT)", "CAST(x'FE' AS TEXT)"},
                 {5, 6, "chr3", "CAST(x'FF' AS TEXT)", "CAST(x'FE' AS TEXT)"},
                 {5, 6, "chr3", "CAST(x'410042' AS TEXT)", "CAST(x'410043' AS TEXT)"},
                 {5, 6, "num3", "0.1", "0.10000000000000002"},
                 {5, 6, "num3", "x'3132'", "'12'"}};
    for (const auto &c : twins) {
        SCOPED_TRACE(std::string(c.valueA) + " at " + std::to_string(c.a));
        scores(QStringLiteral("cj1 = 60 + bh, cj5 = bh, zcj = 60 + 2 * bh, ksh = NULL"));
        other(QStringLiteral("UPDATE fb_xsxx SET name = 'T', cj1 = 65, cj5 = 5, zcj = 70, chr1 = NULL, num1 = NULL WHERE bh IN (%1, %2)")
                  .arg(c.a)
                  .arg(c.b));
        const QString column = QLatin1String(c.column), a = QLatin1String(c.valueA), b = QLatin1String(c.valueB);
        other(QStringLiteral("UPDATE fb_xsxx SET %1 = %2 WHERE bh = %3").arg(column, a).arg(c.a));
        other(QStringLiteral("UPDATE fb_xsxx SET %1 = %2 WHERE bh = %3").arg(column, b).arg(c.b));
        uo_varn_xsxx *la = openList(sqlca);
        typeAt(la, c.a, "cj2", 7);
        swap(c.a, c.b);
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(la), 1) << said().join(u'/').toStdString();
        EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE cj2 = 7 AND %1 IS %2").arg(column, a)), QStringLiteral("1"))
            << stored().toStdString();
        closeAll();
    }
}

// Two students without examination numbers alike in every column the list
// shows, differing only in the spare columns another program filled; that
// program swaps their numbers between this list's read and its save. A
// score typed on one, or a delete of one, goes to that one (told by the
// values the list does not show), never to the other; on a list sorted
// and on one narrowed by a condition alike.
TEST_P(Identity, TwinsTheListCannotTellApartAreToldByWhatItDoesNotShow)
{
    struct Case {
        const char *what;
        bool remove;
        const char *sort;
    };
    const std::vector<Case> cases = {
        {"a score typed", false, nullptr},
        {"a score typed, the list sorted", false, "zcj D"},
        {"the student deleted", true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        scores();
        // 学生6 becomes 学生5's twin in every column shown (备6 / 1006 stay)
        other(QStringLiteral("UPDATE fb_xsxx SET name = '学生5', cj1 = 65, cj5 = 5, zcj = 70, ksh = NULL WHERE bh IN (5, 6)"));
        uo_varn_xsxx *la = openList(sqlca);
        if (c.sort) {
            la->dw_1->setSort(QString::fromUtf8(c.sort));
            la->dw_1->sort();
        }
        long row = 0;
        for (long r = 1; r <= la->dw_1->rowCount(); ++r)
            if (la->dw_1->getItemNumber(r, "bh") == 5)
                row = r;
        ASSERT_GT(row, 0);
        if (c.remove) {
            la->dw_1->deleteRow(row);
        } else {
            la->dw_1->scrollToRow(row);
            la->dw_1->setItem(row, "cj2", 7);
            la->dw_1_editchanged(QStringLiteral("cj2"), QStringLiteral("7"));
        }
        swap(5, 6);   // by the other program
        rt::test::clearMessageBoxes();
        const int rc = save(la);
        const QString told = said().join(u'/');
        EXPECT_EQ(rc, 1) << told.toStdString();
        if (c.remove) {
            EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE chr1 = '备5'")), QStringLiteral("0")) << stored().toStdString();
            EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE chr1 = '备6'")), QStringLiteral("1")) << stored().toStdString();
            EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx")), QStringLiteral("9"));
        } else {
            EXPECT_EQ(client(QStringLiteral("SELECT chr1 FROM fb_xsxx WHERE cj2 = 7")), QStringLiteral("备5")) << stored().toStdString();
            EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx")), QStringLiteral("10"));
        }
        EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE num1 - 1000 = CAST(substr(chr1, 2) AS INTEGER)")),
                  client(QStringLiteral("SELECT count(*) FROM fb_xsxx")))
            << stored().toStdString();
        EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
        closeAll();
    }
}

// The spare columns changed elsewhere (another program), the student's
// every column shown as read: a student his name proves is still proved
// and takes the score; a namesake without examination number, proved by
// nothing but his whole row, is no longer the row as read and his score
// is named and kept, never stored on a guess.
TEST_P(Identity, SpareColumnsChangedElsewhereLeaveOnlyTheWholeRowUnproved)
{
    const struct {
        const char *name;
        bool stored;
    } cases[] = {{"学生7", true}, {"学生5", false}};
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        scores();
        // 学生6 renamed 学生5: the two differ in their scores
        other(QStringLiteral("UPDATE fb_xsxx SET name = '学生5' WHERE bh = 6"));
        other(QStringLiteral("UPDATE fb_xsxx SET ksh = NULL"));
        uo_varn_xsxx *la = openList(sqlca);
        const long row = name == QStringLiteral("学生7") ? 7 : 5;
        la->dw_1->scrollToRow(row);
        la->dw_1->setItem(row, "cj2", 7);
        la->dw_1_editchanged(QStringLiteral("cj2"), QStringLiteral("7"));
        other(QStringLiteral("UPDATE fb_xsxx SET chr1 = '改', num2 = 2 WHERE bh = %1").arg(row));
        rt::test::clearMessageBoxes();
        const int rc = save(la);
        const QString told = said().join(u'/');
        if (c.stored) {
            EXPECT_EQ(rc, 1) << told.toStdString();
            EXPECT_EQ(client(QStringLiteral("SELECT bh FROM fb_xsxx WHERE cj2 = 7")), QString::number(row)) << stored().toStdString();
        } else {
            EXPECT_EQ(rc, -1) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("学生5（无法确定是哪一名学生）"))) << told.toStdString();
            EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE cj2 = 7")), QStringLiteral("0"));
            EXPECT_TRUE(stillInList(la, "cj2", 7));
        }
        // what the other program wrote stays
        EXPECT_EQ(client(QStringLiteral("SELECT chr1 || num2 FROM fb_xsxx WHERE bh = %1").arg(row)), QStringLiteral("改2"));
        EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
        closeAll();
    }
}

// The examination number and the name read point at two students: the
// other workstation swapped the examination numbers of 学生5 and 学生6 (by
// its list or as another program would), or swapped their names keeping
// the examination numbers. A score typed on 学生5 is stored on neither: it
// stays in the list, named with the reason. Where the name read is nobody's
// now (the other workstation only corrected 学生5's name), the examination
// number still proves him and the score is his.
TEST_P(Identity, AnExaminationNumberTheNameContradictsProvesNothing)
{
    struct Case {
        const char *what;
        std::function<void()> byB;
        bool stored;   // the score stored on 学生5 (tagged 备5)
    };
    const std::vector<Case> cases = {
        {"examination numbers swapped by another program",
         [this] {
             other(QStringLiteral("UPDATE fb_xsxx SET ksh = 999 WHERE bh = 5"));
             other(QStringLiteral("UPDATE fb_xsxx SET ksh = 105 WHERE bh = 6"));
             other(QStringLiteral("UPDATE fb_xsxx SET ksh = 106 WHERE bh = 5"));
         },
         false},
        {"examination numbers swapped by another list",
         [this] {
             uo_varn_xsxx *lb = openList(tr());
             lb->dw_1->setItem(shownAt(lb, QStringLiteral("学生5")), "ksh", 106);
             lb->dw_1->setItem(shownAt(lb, QStringLiteral("学生6")), "ksh", 105);
             ASSERT_EQ(save(lb), 1) << said().join(u'/').toStdString();
         },
         false},
        {"names swapped, examination numbers kept",
         [this] {
             other(QStringLiteral("UPDATE fb_xsxx SET name = 'x' WHERE bh = 5"));
             other(QStringLiteral("UPDATE fb_xsxx SET name = '学生5' WHERE bh = 6"));
             other(QStringLiteral("UPDATE fb_xsxx SET name = '学生6' WHERE bh = 5"));
         },
         false},
        {"学生5's name corrected, and a student deleted before him",
         [this] {
             other(QStringLiteral("UPDATE fb_xsxx SET name = '学生五' WHERE bh = 5"));
             other(QStringLiteral("DELETE FROM fb_xsxx WHERE bh = 3"));
             other(QStringLiteral("UPDATE fb_xsxx SET bh = -bh WHERE bh > 3"));
             other(QStringLiteral("UPDATE fb_xsxx SET bh = -bh - 1 WHERE bh < 0"));
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        scores();
        uo_varn_xsxx *la = openList(sqlca);
        type(la, QStringLiteral("学生5"), QStringLiteral("cj2"), 7);
        c.byB();
        rt::test::clearMessageBoxes();
        const int rc = save(la);
        const QString told = said().join(u'/');
        if (c.stored) {
            EXPECT_EQ(rc, 1) << told.toStdString();
            EXPECT_EQ(client(QStringLiteral("SELECT chr1 FROM fb_xsxx WHERE cj2 = 7")), QStringLiteral("备5")) << told.toStdString();
        } else {
            EXPECT_EQ(rc, -1) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("学生5（考试号已改变）"))) << told.toStdString();
            EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE cj2 = 7")), QStringLiteral("0")) << told.toStdString();
            EXPECT_TRUE(stillInList(la, "cj2", 7));
        }
        EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
        closeAll();
    }
}

// A total typed by hand after a score: where the other workstation stored
// another score of the student meanwhile, the typed total is named and
// kept in the list, not replaced by the sum; alone it is stored as typed.
TEST_P(Identity, ATotalTypedByHandIsNamedNotDropped)
{
    for (const bool meeting : {true, false}) {
        SCOPED_TRACE(meeting ? "another score stored meanwhile" : "alone");
        scores();
        uo_varn_xsxx *la = openList(sqlca);
        uo_varn_xsxx *lb = openList(tr());
        type(la, QStringLiteral("学生2"), QStringLiteral("cj1"), 95);
        const long row = shownAt(la, QStringLiteral("学生2"));
        la->dw_1->setItem(row, "zcj", 150);
        if (meeting) {
            type(lb, QStringLiteral("学生2"), QStringLiteral("cj3"), 9);
            ASSERT_EQ(save(lb), 1) << said().join(u'/').toStdString();
        }
        rt::test::clearMessageBoxes();
        const int rc = save(la);
        const QString told = said().join(u'/');
        if (meeting) {
            EXPECT_EQ(rc, -1) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("学生2（"))) << told.toStdString();
            EXPECT_EQ(la->dw_1->getItemNumber(shownAt(la, QStringLiteral("学生2")), "zcj"), 150.0);
            EXPECT_EQ(value(QStringLiteral("cj3"), QStringLiteral("学生2")).toDouble(), 9.0);
            EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
        } else {
            EXPECT_EQ(rc, 1) << told.toStdString();
            EXPECT_EQ(value(QStringLiteral("zcj"), QStringLiteral("学生2")).toDouble(), 150.0);
        }
        closeAll();
    }
}

// Another workstation clears the students (数据清除) while this list holds
// them and pending work: an add alone, an edit, a delete. The save shows
// what is stored: the cleared students are gone from the list, an add is
// stored numbered 1, an edit of a cleared student is named, never stored
// beside a list of students that no longer exist.
TEST_P(Identity, ASaveAfterAClearingElsewhereShowsWhatIsStored)
{
    struct Case {
        const char *what;
        std::function<void(uo_varn_xsxx *)> onList;
        const char *stored;     // the table after saving until saved
        bool named;             // a student named in the first answer
    };
    const std::vector<Case> cases = {
        {"an add", [](uo_varn_xsxx *l) { add(l, QStringLiteral("甲加")); }, "1:甲加", false},
        {"an edit", [](uo_varn_xsxx *l) { rename(l, QStringLiteral("学生2"), QStringLiteral("甲改2")); }, "1:甲改2", true},
        {"a delete", [](uo_varn_xsxx *l) { remove(l, QStringLiteral("学生4")); }, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        scores();
        uo_varn_xsxx *la = openList(sqlca);
        c.onList(la);
        other(QStringLiteral("DELETE FROM fb_xsxx"));
        const QStringList told = saveUntilSaved(la);
        EXPECT_EQ(told.last(), QStringLiteral("数据保存成功!!!")) << told.join(u'/').toStdString();
        EXPECT_EQ(told.size() > 1, c.named) << told.join(u'|').toStdString();
        if (c.named) {
            EXPECT_TRUE(told.first().contains(QStringLiteral("（已被删除）"))) << told.join(u'/').toStdString();
        }
        EXPECT_EQ(stored(), QString::fromUtf8(c.stored));
        QStringList shown;
        for (long r = 1; r <= la->dw_1->rowCount(); ++r)
            shown << la->dw_1->getItemString(r, "bh") + u':' + la->dw_1->getItemString(r, "name");
        EXPECT_EQ(shown.join(u' '), stored());
        closeAll();
    }
}

// Names the check of the students read must carry as they are (a quote, a
// backslash, a tab, a line end, a character past the basic plane; names
// that differ only by them): the save of a typed score that moves every
// number goes through at once and lands on its student.
TEST_P(Identity, NamesWithQuotesAndControlCharactersAreCheckedAsTheyAre)
{
    scores();
    const QStringList names = {QStringLiteral("甲\"乙"), QStringLiteral("甲\\乙"), QStringLiteral("甲\t乙"), QStringLiteral("甲\n乙"),
                               QStringLiteral("𠀀甲"), QStringLiteral("甲乙"), QStringLiteral("'甲'")};
    for (int i = 0; i < names.size(); ++i)
        ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("UPDATE fb_xsxx SET name = :n, ksh = NULL WHERE bh = :b"), {names[i], i + 2}), -1)
            << tr().SQLErrText.toStdString();
    ASSERT_EQ(tr().commit(), 0);
    uo_varn_xsxx *la = openList(sqlca);
    type(la, names[1], QStringLiteral("cj1"), 95);
    insertBefore(la, QStringLiteral("学生1"), QStringLiteral("新生"));
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(la), 1) << said().join(u'/').toStdString();
    EXPECT_EQ(said(), QStringList{QStringLiteral("数据保存成功!!!")});
    EXPECT_EQ(client(QStringLiteral("SELECT bh FROM fb_xsxx WHERE cj1 = 95")), QStringLiteral("4"));
    EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
    closeAll();
}

// With and without examination numbers, with a namesake, and with the
// students at numbers far apart or below zero (as another program may
// leave them): nothing is taken for proved that is not. A score typed on
// 学生5 lands on 学生5 when nobody else changed anything, and still on
// 学生5, never on whoever stands at his number, when the other workstation
// swapped the numbers of 学生5 and 学生6 meanwhile.
TEST_P(Identity, KeysInAnyFormAndScatteredNumbersAreProvedAsTheyWereRead)
{
    struct Case {
        const char *what;
        const char *set;   // run over the ten students with scores
    };
    const std::vector<Case> cases = {
        {"examination numbers", "ksh = 100 + bh"},
        {"no examination numbers", "ksh = NULL"},
        {"numbers a thousand apart", "bh = bh * 1000"},
        {"numbers below zero", "bh = bh - 20"},
        {"a namesake of 学生6 without examination numbers", "ksh = NULL, name = CASE WHEN bh = 7 THEN '学生6' ELSE name END"},
    };
    for (const Case &c : cases) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (swapped ? ", 学生5 and 学生6 swapped elsewhere" : ", nothing changed elsewhere"));
            scores();
            other(QStringLiteral("UPDATE fb_xsxx SET ") + QLatin1String(c.set));
            uo_varn_xsxx *la = openList(sqlca);
            type(la, QStringLiteral("学生5"), QStringLiteral("cj1"), 95);
            if (swapped) {
                const QString five = client(QStringLiteral("SELECT bh FROM fb_xsxx WHERE chr1 = '备5'"));
                const QString six = client(QStringLiteral("SELECT bh FROM fb_xsxx WHERE chr1 = '备6'"));
                other(QStringLiteral("UPDATE fb_xsxx SET bh = -1000 WHERE chr1 = '备5'"));
                other(QStringLiteral("UPDATE fb_xsxx SET bh = %1 WHERE chr1 = '备6'").arg(five));
                other(QStringLiteral("UPDATE fb_xsxx SET bh = %1 WHERE chr1 = '备5'").arg(six));
            }
            const QStringList told = saveUntilSaved(la);
            EXPECT_EQ(told.last(), QStringLiteral("数据保存成功!!!")) << told.join(u'/').toStdString();
            EXPECT_EQ(client(QStringLiteral("SELECT chr1 FROM fb_xsxx WHERE cj1 = 95")), QStringLiteral("备5")) << told.join(u'/').toStdString();
            EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx")), QStringLiteral("10"));
            EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE cj1 = 95")), QStringLiteral("1"));
            EXPECT_EQ(client(QStringLiteral("SELECT cj1 FROM fb_xsxx WHERE chr1 = '备6'")), QStringLiteral("66"));
            EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
            closeAll();
        }
    }
}

// A save that inserts one student at the top of 20,000 and of 100,000
// (every number moves) sends as many statements for either, with and
// without examination numbers and names (then each row is compared whole).
// What is counted is statements, not time: a statement reading 100,000
// rows into a client slowed tenfold by a sanitizer on a loaded machine may
// take longer than the usual bound, so the bound here is ten minutes.
TEST_P(Identity, AnInsertAtTheTopSendsAsManyStatementsForAnyLength)
{
    const rt::test::StatementTimeoutForTest bound{std::chrono::minutes(10)};
    for (const bool keys : {true, false}) {
        SCOPED_TRACE(keys ? "examination numbers and names" : "neither");
        std::vector<long> counts;
        for (const int n : {20000, 100000}) {
            other(QStringLiteral("DELETE FROM fb_xsxx"));
            other(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
                                 "INSERT INTO fb_xsxx (bh, ksh, name, sex, cj1) SELECT i, %2, %3, 1, i % 100 FROM k")
                      .arg(n)
                      .arg(keys ? QStringLiteral("100000 + i") : QStringLiteral("NULL"),
                           keys ? QStringLiteral("'学生' || i") : QStringLiteral("NULL")));
            uo_varn_xsxx *la = openList(sqlca);
            ASSERT_EQ(la->dw_1->rowCount(), n);
            la->dw_1->scrollToRow(1);
            la->triggerEvent(QStringLiteral("ue_insert"));
            la->dw_1->setItem(1, "name", QStringLiteral("新生"));
            rt::test::setSqlLogging(true);
            rt::test::answerMessageBox(1);
            const int rc = la->ue_save();
            rt::test::setSqlLogging(false);
            ASSERT_EQ(rc, 1) << said().join(u'/').toStdString();
            long sent = 0;
            for (const auto &s : rt::test::sqlLog())
                if (s.connection == sqlca.connectionName())
                    ++sent;
            counts.push_back(sent);
            EXPECT_EQ(client(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 1")), QStringLiteral("新生"));
            EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE bh BETWEEN 1 AND %1").arg(n + 1)), QString::number(n + 1));
            closeAll();
        }
        std::cout << (isPg() ? "PostgreSQL" : "SQLite") << (keys ? ", keys" : ", no keys") << ": statements of the save at 20,000 and 100,000: "
                  << counts[0] << ", " << counts[1] << std::endl;
        EXPECT_EQ(counts[0], counts[1]) << rt::test::sqlLogTexts().join(u'\n').left(4000).toStdString();
        EXPECT_LE(counts[1], 14) << rt::test::sqlLogTexts().join(u'\n').left(4000).toStdString();
    }
}

// Two students of one name without examination numbers; this list's save
// is stored with its answer lost, a score is typed on the first of them
// afterwards, and the other workstation deletes a student before them
// (the namesake now stands at the number the score was typed on). The
// score is put on neither: the name proves nothing and the row under that
// number is not the one sent; it is named.
TEST_P(Identity, ALaterScoreWithoutExaminationNumberIsNotPutOnANamesake)
{
    if (!isPg())
        GTEST_SKIP() << "the embedded database has no answer to lose";
    scores(QStringLiteral("cj1 = 60 + bh, cj5 = 1, zcj = 61 + bh, chr1 = '备' || bh, num1 = 1000 + bh, tj2 = NULL, ksh = NULL"));
    other(QStringLiteral("UPDATE fb_xsxx SET name = '学生5' WHERE bh = 6"));
    const auto link = students::test::connectThroughLink();
    ASSERT_TRUE(link);
    uo_varn_xsxx *la = openList(sqlca);
    type(la, QStringLiteral("学生2"), QStringLiteral("cj1"), 95);
    ASSERT_NO_FATAL_FAILURE(saveAnswerLost(la, sqlca, *link));
    ASSERT_EQ(la->dw_1->getItemString(5, "cj1"), QStringLiteral("65"));
    la->dw_1->scrollToRow(5);
    la->dw_1->setItem(5, "cj5", 50);
    la->dw_1_editchanged(QStringLiteral("cj5"), QStringLiteral("50"));
    for (const char *sql : {"DELETE FROM fb_xsxx WHERE bh = 3", "UPDATE fb_xsxx SET bh = -bh WHERE bh > 3",
                            "UPDATE fb_xsxx SET bh = -bh - 1 WHERE bh < 0"})
        other(QString::fromUtf8(sql));
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(la), -1);
    const QString learnt = said().join(u'/');
    EXPECT_TRUE(learnt.contains(QStringLiteral("学生5"))) << learnt.toStdString();
    saveUntilSaved(la);
    EXPECT_EQ(client(QStringLiteral("SELECT cj5 FROM fb_xsxx WHERE cj1 = 66")).toDouble(), 1.0) << learnt.toStdString();
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE cj5 = 50")), QStringLiteral("0")) << learnt.toStdString();
    EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
    closeAll();
    sqlca.rollback();
    sqlca.disconnect();
}

// Twins alike in every column the list shows (without examination
// numbers), after a save whose answer was lost and learnt stored: another
// program swaps their numbers, and a score typed on one since goes to that
// one or is named, never to the other.
TEST_P(Identity, ALaterScoreOnATwinIsNotPutOnTheOtherTwin)
{
    if (!isPg())
        GTEST_SKIP() << "the embedded database has no answer to lose";
    scores(QStringLiteral("cj1 = 60 + bh, cj5 = 1, zcj = 61 + bh, chr1 = '备' || bh, num1 = 1000 + bh, tj2 = NULL, ksh = NULL"));
    other(QStringLiteral("UPDATE fb_xsxx SET name = '学生5', cj1 = 65, zcj = 66 WHERE bh IN (5, 6)"));
    const auto link = students::test::connectThroughLink();
    ASSERT_TRUE(link);
    uo_varn_xsxx *la = openList(sqlca);
    type(la, QStringLiteral("学生2"), QStringLiteral("cj1"), 95);
    ASSERT_NO_FATAL_FAILURE(saveAnswerLost(la, sqlca, *link));
    ASSERT_EQ(la->dw_1->getItemNumber(5, "bh"), 5);
    la->dw_1->scrollToRow(5);
    la->dw_1->setItem(5, "cj2", 7);
    la->dw_1_editchanged(QStringLiteral("cj2"), QStringLiteral("7"));
    swap(5, 6);
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(la), -1);
    const QString learnt = said().join(u'/');
    saveUntilSaved(la);
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE cj2 = 7 AND chr1 <> '备5'")), QStringLiteral("0"))
        << learnt.toStdString() << stored().toStdString();
    if (client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE cj2 = 7")) == QStringLiteral("0"))
        EXPECT_TRUE(learnt.contains(QStringLiteral("学生5"))) << learnt.toStdString();
    EXPECT_EQ(client(QStringLiteral("SELECT cj1 FROM fb_xsxx WHERE chr1 = '备2'")).toDouble(), 95.0);
    EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
    closeAll();
    sqlca.rollback();
    sqlca.disconnect();
}

// After a save whose answer was lost and learnt stored, 学生5 (proved by
// his examination number, or by a name held once) is deleted while
// another program changes only a spare column of his: the delete goes
// through, as where the save meets another workstation's change.
TEST_P(Identity, ALaterDeleteIsNotDroppedForASpareColumnChangedElsewhere)
{
    if (!isPg())
        GTEST_SKIP() << "the embedded database has no answer to lose";
    for (const bool numbers : {true, false}) {
        SCOPED_TRACE(numbers ? "examination numbers" : "names held once");
        scores();
        if (!numbers)
            other(QStringLiteral("UPDATE fb_xsxx SET ksh = NULL"));
        const auto link = students::test::connectThroughLink();
        ASSERT_TRUE(link);
        uo_varn_xsxx *la = openList(sqlca);
        type(la, QStringLiteral("学生2"), QStringLiteral("cj1"), 95);
        ASSERT_NO_FATAL_FAILURE(saveAnswerLost(la, sqlca, *link));
        remove(la, QStringLiteral("学生5"));
        other(QStringLiteral("UPDATE fb_xsxx SET chr2 = '外' WHERE chr1 = '备5'"));
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(la), -1);
        const QString learnt = said().join(u'/');
        saveUntilSaved(la);
        EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE chr1 = '备5'")), QStringLiteral("0")) << learnt.toStdString();
        EXPECT_EQ(client(QStringLiteral("SELECT cj1 FROM fb_xsxx WHERE chr1 = '备2'")).toDouble(), 95.0);
        closeAll();
        sqlca.rollback();
        sqlca.disconnect();
    }
}

// The edit no stored student is proved to be the one it was typed for
// stays in the list, named; pressing 保存 again without touching it never
// stores that student a second time as a new one unless the user says so
// to the question naming him.
TEST_P(Identity, AnEditOfNoProvedStudentIsNotStoredAsANewStudentOnTheNextSave)
{
    scores();
    // (alike in every column, the spare ones too)
    other(QStringLiteral("UPDATE fb_xsxx SET name = '学生5', cj1 = 65, cj5 = 5, zcj = 70, chr1 = '备5', num1 = 1005 WHERE bh = 6"));
    other(QStringLiteral("UPDATE fb_xsxx SET ksh = NULL"));
    uo_varn_xsxx *la = openList(sqlca);
    uo_varn_xsxx *lb = openList(tr());
    la->dw_1->scrollToRow(6);
    la->dw_1->setItem(6, "cj5", 50);
    la->dw_1_editchanged(QStringLiteral("cj5"), QStringLiteral("50"));
    remove(lb, QStringLiteral("学生3"));
    ASSERT_EQ(save(lb), 1) << said().join(u'/').toStdString();
    rt::test::clearMessageBoxes();
    ASSERT_EQ(save(la), -1) << said().join(u'/').toStdString();
    ASSERT_TRUE(said().join(u'/').contains(QStringLiteral("无法确定是哪一名学生"))) << said().join(u'/').toStdString();
    // 保存 again, nothing touched, twice: the question names the student
    for (int i = 0; i < 2; ++i) {
        rt::test::clearMessageBoxes();
        rt::test::answerMessageBox(2);
        EXPECT_EQ(la->ue_save(), -1);
        const QString told = said().join(u'/');
        EXPECT_TRUE(told.contains(QStringLiteral("学生5（无法确定是哪一名学生）"))) << told.toStdString();
        EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx")), QStringLiteral("9")) << told.toStdString();
        EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE name = '学生5'")), QStringLiteral("2")) << stored().toStdString();
        EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE cj5 = 50")), QStringLiteral("0"));
    }
    // told to: a new student, and asked no more
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(la), 1) << said().join(u'/').toStdString();
    EXPECT_TRUE(said().join(u'/').contains(QStringLiteral("是否作为新学生保存"))) << said().join(u'/').toStdString();
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE cj5 = 50")), QStringLiteral("1"));
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx")), QStringLiteral("10"));
    type(la, QStringLiteral("学生1"), QStringLiteral("cj1"), 99);
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(la), 1);
    EXPECT_EQ(said().size(), 1) << said().join(u'/').toStdString();
    closeAll();
}

VRT_ON_BOTH_ENGINES(Identity);

} // namespace
