// Find and replace: the column list, find next in every range with the
// options and the null marker, and replace / replace all as they reach the
// database (read back with the sqlite3 client).
#include "query/query_test_support.h"
#include "query/w_replace.h"

using namespace query::test;

namespace {

// Drives the replace window over a list of ten students and checks what each step leaves behind.
// The match rule is called directly; the other tests of this fixture open the window through
// tool(), set its boxes, click a button and compare the messages shown, the state of the list and
// the rows read back from the database. ok() is called with the number of messages expected before
// the click that raises them, and the window must be closed before tool() ends. Expected values
// come from the rows laid down in SetUp, so a change there reaches the tests below.
class FindReplace : public QueryTest {
protected:
    // Ten students; bz holds the texts the finds look for.
    void SetUp() override
    {
        QueryTest::SetUp();
        // With three subjects named, cj4 stays out of the column box, which the test of the
        // defaults relies on.
        setSubjects({"语文", "数学", "英语", "<自定义>", "<自定义>"});
        // With case ignored, ab is the whole text of rows 5, 7 and 8 and a part of rows 3, 6 and
        // 10, so whole-cell and partial searches give different hits.
        const QStringList bz{"", "aXa", "xABy", "x", "Ab", "xaby", "ab", "AB", "", "abc"};
        for (int i = 1; i <= 10; ++i) {
            Student s;
            s.bh = i;
            s.ksh = 300 + i;
            s.name = QStringLiteral("学生%1").arg(i);
            s.cj1 = 10 * i;
            s.cj2 = 5;
            // The total fits the scores, so a wrong sum after a replace shows: row 3 has 30 + 5 =
            // 35.
            s.zcj = 10 * i + 5;
            if (i == 1 || i == 9)
                s.bz = QString();   // null
            else
                s.bz = bz.at(i - 1);
            // Overrides the x in the list above. Row 4 has to hold an empty string beside the
            // nulls of rows 1 and 9, so that a search mixing up the two is noticed.
            if (i == 4)
                s.bz = QStringLiteral("");   // the empty string
            addStudent(s);
        }
        openList();
    }
    // Opens the window; act must close it.
    void tool(const std::function<void(w_replace *)> &act)
    {
        withTool<w_replace>(QStringLiteral("ue_replace"), QStringLiteral("w_replace"), act);
    }
    static void chooseColumn(w_replace *w, const QString &name)
    {
        // Positions in the box count from 1, so a name that is not listed gives 0 and the check
        // ends this helper. The choice goes through the box, so the window's own handler sets
        // il_index.
        const int i = int(w->is_fielden.indexOf(name)) + 1;
        ASSERT_GT(i, 0) << name.toStdString();
        rt::test::choose(w->ddlb_1, i);
    }
    // Chosen through the box as well, because the change of range is what moves the search cursor.
    static void setRange(w_replace *w, const QString &range) { rt::test::choose(w->ddlb_4, w->ddlb_4->findItem(range)); }
    QString storedBz() const
    {
        // group_concat leaves out nulls, which would shift the rows, so coalesce gives each null a
        // visible text. The empty string of row 4 shows as nothing between two commas.
        return client(QStringLiteral("SELECT group_concat(coalesce(bz, '<null>'), ',') FROM (SELECT bz FROM fb_xsxx ORDER BY bh)"));
    }
};

TEST_F(FindReplace, TheMatchRuleOfTheOptionsAndTheNullMarker)
{
    struct Case {
        QString cell, find;
        bool matchCase, whole, hit;
    };
    // A default QString is null, while one made from an empty literal is empty but not null; the
    // cases below rely on the difference.
    const QString null;
    // A null find hits a null cell whatever the options, and null and the empty string do not
    // match each other in either direction. An empty find hits an empty cell as a whole but no
    // part of abc.
    for (const Case &c : {Case{"xAby", "Ab", true, false, true}, Case{"xaby", "Ab", true, false, false},
                          Case{"Ab", "Ab", true, true, true}, Case{"xAby", "Ab", true, true, false},
                          Case{"ab", "Ab", false, true, true}, Case{"AB", "Ab", false, true, true},
                          Case{"xABy", "b", false, false, true}, Case{null, null, false, false, true},
                          Case{"", null, true, true, false}, Case{null, "", false, true, false},
                          Case{"", "", false, true, true}, Case{"abc", "", false, false, false}})
        EXPECT_EQ(w_replace::matches(c.cell, c.find, c.matchCase, c.whole), c.hit)
            << c.cell.toStdString() << " / " << c.find.toStdString() << " " << c.matchCase << c.whole;
}

TEST_F(FindReplace, OpensWithTheVisibleColumnsAndItsDefaults)
{
    tool([&](w_replace *w) {
        EXPECT_EQ(w->title(), QStringLiteral("查找与替换"));
        EXPECT_EQ(w->ddlb_1->items().value(0), QStringLiteral("考试号"));
        EXPECT_EQ(w->is_fielden.value(0), QStringLiteral("ksh"));
        // The box and the name list are read by the same position, so they must have the same
        // length.
        EXPECT_EQ(w->ddlb_1->items().size(), w->is_fielden.size());
        EXPECT_FALSE(w->is_fielden.contains(QStringLiteral("cj4")));   // hidden by the caption rule
        const int bz = int(w->is_fielden.indexOf(QStringLiteral("bz")));
        EXPECT_EQ(w->ddlb_1->items().value(bz), QStringLiteral("备注"));
        EXPECT_EQ(w->il_index, 1);
        // Cursor 0 makes the first find begin at row 1, wherever the list stands.
        EXPECT_EQ(w->il_currentrow, 0);
        EXPECT_EQ(w->ddlb_4->text(), QStringLiteral("全部"));
        EXPECT_EQ(w->ddlb_2->items(), QStringList{QStringLiteral("[空值]")});
        EXPECT_EQ(w->ddlb_2->text(), QString());
        EXPECT_FALSE(w->cbx_1->isChecked());
        EXPECT_TRUE(w->pb_replace->isEnabled());
        // Escape works through the cancel button and closes the window, as tool() requires.
        rt::test::pressKey(w, Qt::Key_Escape);
    });
}

TEST_F(FindReplace, FindVisitsTheHitsInOrderAndSaysWhenItReachesTheEnd)
{
    // With 全部 the search starts at row 1 and not at the list's current row, so the first hit is
    // row 3 although row 6 is current here.
    list->dw_1->scrollToRow(6);
    tool([&](w_replace *w) {
        chooseColumn(w, QStringLiteral("bz"));
        w->ddlb_2->setText(QStringLiteral("b"));   // rows 3 5 6 7 8 10, any case
        w->cbx_2->setChecked(false);
        QList<long> visited;
        // The hit on row 10, the last row, gives the first message, and the seventh click, which
        // finds nothing, gives the second. That miss leaves row 10 current.
        ok(2);
        for (int i = 0; i < 7; ++i) {
            rt::test::click(w->pb_find);
            visited << list->dw_1->getRow();
        }
        EXPECT_EQ(visited, (QList<long>{3, 5, 6, 7, 8, 10, 10}));
        EXPECT_EQ(texts(), (QStringList{"已经查找到最后一行!!!", "已经查找到最后一行!!!"}));
        rt::test::clearMessageBoxes();

        // Upward from row 10: the row above it first, down to row 1.
        setRange(w, QStringLiteral("向上"));
        visited.clear();
        // The hit on row 3 gives no message, as two rows remain above it. The sixth click passes
        // rows 2 and 1 without a hit and gives the one expected.
        ok(1);
        for (int i = 0; i < 6; ++i) {
            rt::test::click(w->pb_find);
            visited << list->dw_1->getRow();
        }
        EXPECT_EQ(visited, (QList<long>{8, 7, 6, 5, 3, 3}));
        EXPECT_EQ(texts(), QStringList{QStringLiteral("已经查找到第一行!!!")});
        rt::test::clearMessageBoxes();

        // Downward from the current row 3: row 3 itself first.
        setRange(w, QStringLiteral("向下"));
        rt::test::click(w->pb_find);
        EXPECT_EQ(list->dw_1->getRow(), 3);

        // Upward from row 7 to row 6, then 向下 chosen: from row 6 itself
        // again, not from the row after it.
        list->dw_1->scrollToRow(7);
        setRange(w, QStringLiteral("向上"));
        rt::test::click(w->pb_find);
        EXPECT_EQ(list->dw_1->getRow(), 6);
        setRange(w, QStringLiteral("向下"));
        rt::test::click(w->pb_find);
        EXPECT_EQ(list->dw_1->getRow(), 6);

        // The null marker finds the null cells only (rows 1 and 9), not the
        // empty string of row 4; the whole-cell empty text finds row 4.
        w->il_currentrow = 0;
        w->ddlb_2->setText(QStringLiteral("[空值]"));
        rt::test::click(w->pb_find);
        EXPECT_EQ(list->dw_1->getRow(), 1);
        rt::test::click(w->pb_find);
        EXPECT_EQ(list->dw_1->getRow(), 9);
        w->il_currentrow = 0;
        w->ddlb_2->setText(QString());
        // Empty text is not found as a part of a text such as abc; compared with whole cells, it
        // equals row 4 alone.
        w->cbx_2->setChecked(true);
        rt::test::click(w->pb_find);
        EXPECT_EQ(list->dw_1->getRow(), 4);
        rt::test::click(w->pb_cancel);
    });
}

TEST_F(FindReplace, ReplaceChangesOneRowAtATimeAndSavesIt)
{
    tool([&](w_replace *w) {
        chooseColumn(w, QStringLiteral("bz"));
        w->ddlb_2->setText(QStringLiteral("ab"));
        w->ddlb_3->setText(QStringLiteral("z"));
        rt::test::click(w->pb_find);   // row 3, xABy
        EXPECT_EQ(list->dw_1->getRow(), 3);
        // Replace begins on the row where the find stopped, so the row shown is the one changed:
        // xABy becomes xzy.
        rt::test::click(w->pb_replace);
        EXPECT_FALSE(w->isClosed());
        rt::test::click(w->pb_replace);   // row 3 no longer matches: row 5
        rt::test::click(w->pb_cancel);
    });
    EXPECT_EQ(storedBz(), QStringLiteral("<null>,aXa,xzy,,z,xaby,ab,AB,<null>,abc"));
    // Each replace saves its own row at once, so nothing is left waiting when the window closes.
    EXPECT_EQ(list->dw_1->modifiedCount(), 0);
    // Neither replace reached row 10, so no end message is due and ok() was not called.
    EXPECT_TRUE(texts().isEmpty());
}

TEST_F(FindReplace, ReplaceAllWritesExactlyTheMatchingCellsAndCloses)
{
    struct Case {
        const char *find, *repl;
        bool matchCase, whole;
        const char *stored;
        long last;   // the last row changed, which the list shows as current (0: none)
    };
    // In the first case the new text is not searched again: AB becomes bbB, the first letter
    // replaced and the second kept. With case matched, AB is found in rows 3 and 8 only. The last
    // case holds a quote and SQL comment marks and matches no row.
    const Case cases[] = {
        {"a", "bb", false, false, "<null>,bbXbb,xbbBy,,bbb,xbbby,bbb,bbB,<null>,bbbc", 10},
        {"AB", "Q", true, false, "<null>,aXa,xQy,,Ab,xaby,ab,Q,<null>,abc", 8},
        {"ab", "Q", false, true, "<null>,aXa,xABy,,Q,xaby,Q,Q,<null>,abc", 8},
        {"[空值]", "N", false, false, "N,aXa,xABy,,Ab,xaby,ab,AB,N,abc", 9},
        {"", "E", false, true, "<null>,aXa,xABy,E,Ab,xaby,ab,AB,<null>,abc", 4},
        {"abc", "[空值]", false, true, "<null>,aXa,xABy,,Ab,xaby,ab,AB,<null>,<null>", 10},
        {"it's; --", "x", false, false, "<null>,aXa,xABy,,Ab,xaby,ab,AB,<null>,abc", 0},
    };
    const QString original = storedBz();
    for (const Case &c : cases) {
        exec(QStringLiteral("UPDATE fb_xsxx SET bz = NULL WHERE bh IN (1, 9)"));
        // The list is read again to pick up the texts put back by the round before. It then stands
        // on row 1, which the case without a hit expects to stay current.
        list->dw_1->retrieve();
        rt::test::clearMessageBoxes();
        tool([&](w_replace *w) {
            chooseColumn(w, QStringLiteral("bz"));
            w->ddlb_2->setText(QString::fromUtf8(c.find));
            w->ddlb_3->setText(QString::fromUtf8(c.repl));
            w->cbx_1->setChecked(c.matchCase);
            w->cbx_2->setChecked(c.whole);
            // One message is due in each case, because replace all runs past the last row whatever
            // it changed.
            ok();
            rt::test::click(w->pb_replaceall);
            EXPECT_TRUE(w->isClosed());
        });
        EXPECT_EQ(storedBz(), QString::fromUtf8(c.stored)) << c.find;
        EXPECT_EQ(texts(), QStringList{QStringLiteral("已经查找到最后一行!!!")}) << c.find;
        if (c.last > 0) {
            // the last row changed is current and the list's one selected row
            EXPECT_EQ(list->dw_1->getRow(), c.last) << c.find;
            EXPECT_EQ(list->dw_1->getSelectedRow(0), c.last) << c.find;
            EXPECT_EQ(list->dw_1->getSelectedRow(c.last), 0) << c.find;
        } else {
            EXPECT_EQ(list->dw_1->getRow(), 1) << c.find;
        }
        // Back to the original texts for the next case.
        const QStringList bz = original.split(QLatin1Char(','));
        for (int i = 0; i < bz.size(); ++i)
            exec(QStringLiteral("UPDATE fb_xsxx SET bz = :b WHERE bh = :h"),
                 {bz[i] == "<null>" ? QVariant() : QVariant(bz[i]), i + 1});
    }
}

TEST_F(FindReplace, TheNullMarkerCannotReplaceAPartOfACell)
{
    tool([&](w_replace *w) {
        chooseColumn(w, QStringLiteral("bz"));
        // Only a part of aXa would turn null here, so the replace is refused before any row is
        // looked at.
        w->ddlb_2->setText(QStringLiteral("a"));
        w->ddlb_3->setText(QStringLiteral("[空值]"));
        ok();
        // No cancel is needed: replace all closes the window after a refusal too.
        rt::test::click(w->pb_replaceall);
    });
    EXPECT_EQ(texts(), QStringList{QStringLiteral("替换内容为[空值]时只能全字匹配!!!")});
    EXPECT_EQ(storedBz(), QStringLiteral("<null>,aXa,xABy,,Ab,xaby,ab,AB,<null>,abc"));
}

TEST_F(FindReplace, AScoreReplacedRecomputesTheTotalAndValuesAreCheckedAsTyped)
{
    tool([&](w_replace *w) {
        chooseColumn(w, QStringLiteral("cj1"));
        // Only row 3 holds 30. Its total is summed anew from the scores, 95.5 + 5 = 100.5.
        w->ddlb_2->setText(QStringLiteral("30"));
        w->ddlb_3->setText(QStringLiteral("95.5"));
        w->cbx_2->setChecked(true);
        ok();
        rt::test::click(w->pb_replaceall);
    });
    EXPECT_EQ(client("SELECT cj1 || ' ' || zcj FROM fb_xsxx WHERE bh = 3"), QStringLiteral("95.5 100.5"));
    EXPECT_EQ(client("SELECT count(*) FROM fb_xsxx WHERE cj1 = 95.5"), QStringLiteral("1"));

    rt::test::clearMessageBoxes();
    tool([&](w_replace *w) {
        chooseColumn(w, QStringLiteral("cj1"));
        // As a part of a cell, 0 occurs in every score but the 95.5 stored above. Row 1 comes
        // first, its 10 turns into 1x, and that one refusal keeps all the rows from changing.
        w->ddlb_2->setText(QStringLiteral("0"));
        w->ddlb_3->setText(QStringLiteral("x"));   // 10 -> 1x: no number
        ok();
        rt::test::click(w->pb_replaceall);
    });
    EXPECT_EQ(texts(), QStringList{QStringLiteral("替换后的值“1x”不是有效的数字!!!")});
    // 95.5 comes from the first part of this test; the other scores are as SetUp laid them down.
    EXPECT_EQ(client("SELECT group_concat(cj1, ',') FROM (SELECT cj1 FROM fb_xsxx ORDER BY bh)"),
              QStringLiteral("10,20,95.5,40,50,60,70,80,90,100"));
    EXPECT_EQ(list->dw_1->modifiedCount(), 0);

    // The assigned class stays within the class count.
    rt::test::clearMessageBoxes();
    // The limit is read when a value is checked, so it must be set before the click. The null
    // marker picks students without a zdbj, and 9 is above the limit of 8.
    gl_bjs = 8;
    tool([&](w_replace *w) {
        chooseColumn(w, QStringLiteral("zdbj"));
        w->ddlb_2->setText(QStringLiteral("[空值]"));
        w->ddlb_3->setText(QStringLiteral("9"));
        ok();
        rt::test::click(w->pb_replaceall);
    });
    EXPECT_EQ(texts(), QStringList{QStringLiteral("指定班级不能超过 8")});
    EXPECT_EQ(client("SELECT count(*) FROM fb_xsxx WHERE zdbj IS NOT NULL"), QStringLiteral("0"));
}

// A value is replaced as the column holds it or refused before anything is
// written: a 考生号 past 32 bits or a 姓名 past 30 bytes is never dropped
// silently; a number looked for or written with full-width digits (from an
// input method) is that number.
TEST_F(FindReplace, AValueTheColumnCannotHoldIsRefusedAndFullWidthDigitsAreNumbers)
{
    struct Case {
        const char *what, *column;
        QString find, repl;
        QString refusal;              // empty when taken
        const char *check, *stored;   // what the sqlite3 client reads after
    };
    // Fifteen Chinese characters at two bytes each and one letter make 31 bytes but only 16
    // characters, so a check that counted characters would let this name through.
    const QString name31 = QString(15, QChar(u'长')) + QLatin1Char('x');
    // The cases share one database and run in order: the fourth stores -1 for student 4, which is
    // why the later checks expect 303,-1. The first number lies above 2147483647, the largest
    // signed 32-bit value.
    const Case cases[] = {
        {"考生号 past 32 bits", "ksh", QStringLiteral("303"), QStringLiteral("99999999999"), QStringLiteral("替换后的值“99999999999”超出了该列的范围!!!"),
         "SELECT group_concat(ksh, ',') FROM (SELECT ksh FROM fb_xsxx WHERE bh IN (3, 4) ORDER BY bh)", "303,304"},
        {"姓名 of 31 bytes", "name", QStringLiteral("学生3"), name31,
         QStringLiteral("替换后的值“") + name31 + QStringLiteral("”超过了该列的长度!!!"), "", ""},
        {"语文 ３０ → ９５", "cj1", QString::fromUtf8("３０"), QString::fromUtf8("９５"), QString(),
         "SELECT group_concat(cj1, ',') FROM (SELECT cj1 FROM fb_xsxx WHERE bh IN (3, 4) ORDER BY bh)", "95,40"},
        {"考生号 －１", "ksh", QStringLiteral("304"), QString::fromUtf8("－１"), QString(),
         "SELECT group_concat(ksh, ',') FROM (SELECT ksh FROM fb_xsxx WHERE bh IN (3, 4) ORDER BY bh)", "303,-1"},
        // A whole-number column refuses a fraction, never rounds it.
        {"考生号 85.5", "ksh", QStringLiteral("303"), QStringLiteral("85.5"), QStringLiteral("替换后的值“85.5”不是整数!!!"),
         "SELECT group_concat(ksh, ',') FROM (SELECT ksh FROM fb_xsxx WHERE bh IN (3, 4) ORDER BY bh)", "303,-1"},
        {"考生号 ８５．５", "ksh", QStringLiteral("303"), QString::fromUtf8("８５．５"), QString::fromUtf8("替换后的值“８５．５”不是整数!!!"),
         "SELECT group_concat(ksh, ',') FROM (SELECT ksh FROM fb_xsxx WHERE bh IN (3, 4) ORDER BY bh)", "303,-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rt::test::clearMessageBoxes();
        // The names are read before and after a refusal, because the case with the long name has
        // no query of its own to check.
        const QString names = client(QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM fb_xsxx ORDER BY bh)"));
        tool([&](w_replace *w) {
            chooseColumn(w, QString::fromLatin1(c.column));
            w->ddlb_2->setText(c.find);
            w->ddlb_3->setText(c.repl);
            w->cbx_2->setChecked(true);
            ok();
            rt::test::click(w->pb_replaceall);
            if (w->isOpen())
                rt::test::click(w->pb_cancel);
        });
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(texts(), QStringList{c.refusal});
            EXPECT_EQ(client(QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM fb_xsxx ORDER BY bh)")), names);
        } else {
            EXPECT_EQ(texts(), QStringList{QStringLiteral("已经查找到最后一行!!!")});
        }
        if (*c.check)
            EXPECT_EQ(client(QString::fromUtf8(c.check)), QString::fromUtf8(c.stored));
        // This holds for both outcomes: a value taken has been saved, and a refused one was never
        // written to the list.
        EXPECT_EQ(list->dw_1->modifiedCount(), 0);
    }
}

TEST_F(FindReplace, TheAssignedClassRunsFromOneToTheClassCount)
{
    gl_bjs = 8;
    struct Case {
        // 1 and 8 are the ends of the range and are taken. 8.5 gives the message about the limit
        // and not the one about whole numbers, because the limit is tested first.
        const char *repl;
        const char *refusal;   // "" when taken
    } cases[] = {{"0", "指定班级必须大于零!!!"}, {"1", ""}, {"7", ""}, {"8", ""}, {"9", "指定班级不能超过 8"}, {"8.5", "指定班级不能超过 8"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.repl);
        // With the column cleared, the null marker matches all ten rows, so a value taken is
        // expected ten times below. The statement bypasses the list, which therefore has to be
        // read again.
        exec(QStringLiteral("UPDATE fb_xsxx SET zdbj = NULL"));
        list->dw_1->retrieve();
        rt::test::clearMessageBoxes();
        tool([&](w_replace *w) {
            chooseColumn(w, QStringLiteral("zdbj"));
            w->ddlb_2->setText(QStringLiteral("[空值]"));
            w->ddlb_3->setText(QString::fromUtf8(c.repl));
            w->cbx_2->setChecked(true);
            ok();
            rt::test::click(w->pb_replaceall);
            if (*c.refusal)
                rt::test::click(w->pb_cancel);
        });
        if (*c.refusal) {
            EXPECT_EQ(texts(), QStringList{QString::fromUtf8(c.refusal)});
            EXPECT_EQ(client("SELECT count(*) FROM fb_xsxx WHERE zdbj IS NOT NULL"), QStringLiteral("0"));
        } else {
            EXPECT_EQ(texts(), QStringList{QStringLiteral("已经查找到最后一行!!!")});
            EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE zdbj = %1").arg(QString::fromUtf8(c.repl))), QStringLiteral("10"));
        }
    }
}

TEST_F(FindReplace, TheTotalSumsAllFiveScoresWhicheverSubjectsAreNamed)
{
    // Scores 1, 2, 4, 8, 16: a subject left out of the total shows in it.
    // With one to five subjects named, a replace in the first and in the
    // last named subject.
    const QStringList all{"语文", "数学", "英语", "物理", "化学"};
    for (int n = 1; n <= 5; ++n) {
        // The list is closed while the subjects change. The first inner round opens it again, and
        // the second only rereads its rows.
        closeList();
        QStringList names = all.mid(0, n);
        while (names.size() < 5)
            names << QStringLiteral("<自定义>");
        setSubjects(names);
        // With three subjects named the rounds replace cj1 and cj3; with one subject both rounds
        // replace cj1.
        for (int k : {1, n}) {
            SCOPED_TRACE(QStringLiteral("%1 subjects, cj%2").arg(n).arg(k).toStdString());
            exec(QStringLiteral("UPDATE fb_xsxx SET cj1 = 1, cj2 = 2, cj3 = 4, cj4 = 8, cj5 = 16, zcj = 31"));
            if (!list)
                openList();
            else
                list->dw_1->retrieve();
            rt::test::clearMessageBoxes();
            tool([&](w_replace *w) {
                chooseColumn(w, QStringLiteral("cj%1").arg(k));
                // This is the score just stored in the chosen column. For k = 3 it is 4, and the
                // total becomes 31 - 4 + 100 = 127.
                w->ddlb_2->setText(QString::number(1 << (k - 1)));
                w->ddlb_3->setText(QStringLiteral("100"));
                w->cbx_2->setChecked(true);
                ok();
                rt::test::click(w->pb_replaceall);
            });
            // DISTINCT gives a single line only when all ten rows agree, so a row left out of the
            // replace would show here.
            EXPECT_EQ(client(QStringLiteral("SELECT DISTINCT cj%1 || ' ' || zcj FROM fb_xsxx").arg(k)),
                      QStringLiteral("100 %1").arg(31 - (1 << (k - 1)) + 100));
        }
    }
}

TEST_F(FindReplace, OtherRolesFindButDoNotReplace)
{
    // Set before the window opens, because its constructor decides then which buttons are enabled.
    gs_userstatus = QStringLiteral("普通操作员");
    tool([&](w_replace *w) {
        EXPECT_FALSE(w->pb_replace->isEnabled());
        EXPECT_FALSE(w->pb_replaceall->isEnabled());
        chooseColumn(w, QStringLiteral("bz"));
        w->ddlb_2->setText(QStringLiteral("ab"));
        w->ddlb_3->setText(QStringLiteral("z"));
        rt::test::click(w->pb_find);
        EXPECT_EQ(list->dw_1->getRow(), 3);
        // A direct call does not depend on the buttons; wf_replace asks for the right itself and
        // returns before it changes anything.
        w->wf_replace(false);   // even when reached another way
        rt::test::click(w->pb_cancel);
    });
    EXPECT_EQ(storedBz(), QStringLiteral("<null>,aXa,xABy,,Ab,xaby,ab,AB,<null>,abc"));
    EXPECT_EQ(list->dw_1->modifiedCount(), 0);
}

TEST_F(FindReplace, AFailedSaveKeepsTheEditsAndSaysWhy)
{
    // This edit is still unsaved when the replace starts, so it goes into the same save and must
    // survive the failure as well.
    list->dw_1->setItem(2, "name", QStringLiteral("改过的名字"));   // an edit of the user's own
    tool([&](w_replace *w) {
        chooseColumn(w, QStringLiteral("bz"));
        w->ddlb_2->setText(QStringLiteral("x"));
        w->ddlb_3->setText(QStringLiteral("y"));
        rt::test::failNextSql(QStringLiteral("UPDATE"), 5, QStringLiteral("database is locked"));
        // The end of the search is announced first and the failed save second; the checks below
        // read the second message by its index.
        ok(2);
        rt::test::click(w->pb_replaceall);
    });
    ASSERT_EQ(texts().size(), 2);
    EXPECT_TRUE(texts().at(1).startsWith(QStringLiteral("数据更新失败!!!\n错误信息："))) << texts().at(1).toStdString();
    EXPECT_TRUE(texts().at(1).contains(QStringLiteral("database is locked")));
    // The database keeps the old texts in all rows, while the list keeps the new ones. With case
    // ignored, x is also found in aXa, which gives aya.
    EXPECT_EQ(storedBz(), QStringLiteral("<null>,aXa,xABy,,Ab,xaby,ab,AB,<null>,abc"));
    EXPECT_EQ(list->dw_1->rowCount(), 10);
    EXPECT_EQ(list->dw_1->getItemString(2, "name"), QStringLiteral("改过的名字"));
    EXPECT_EQ(list->dw_1->getItemString(2, "bz"), QStringLiteral("aya"));
    EXPECT_EQ(list->dw_1->getItemString(3, "bz"), QStringLiteral("yABy"));
    EXPECT_EQ(list->dw_1->getItemString(6, "bz"), QStringLiteral("yaby"));
    // Saving again stores everything.
    ok();
    // The replaced cells still count as changed after the failure, so an ordinary save stores them
    // together with the edited name.
    EXPECT_EQ(list->ue_save(), 1);
    EXPECT_EQ(storedBz(), QStringLiteral("<null>,aya,yABy,,Ab,yaby,ab,AB,<null>,abc"));
    EXPECT_EQ(client("SELECT name FROM fb_xsxx WHERE bh = 2"), QStringLiteral("改过的名字"));
}

TEST_F(FindReplace, NothingReplacedSavesNothingAndAnEmptyListSaysTheSearchEnded)
{
    rt::test::setSqlLogging(true);
    tool([&](w_replace *w) {
        chooseColumn(w, QStringLiteral("bz"));
        w->ddlb_2->setText(QStringLiteral("nowhere"));
        w->ddlb_3->setText(QStringLiteral("y"));
        // Cleared once the window is open and its boxes are set, so that only statements run by
        // the replace itself are looked at.
        rt::test::clearSqlLog();
        ok();
        rt::test::click(w->pb_replaceall);
    });
    for (const QString &s : rt::test::sqlLogTexts())
        EXPECT_FALSE(s.startsWith(QStringLiteral("UPDATE"), Qt::CaseInsensitive)) << s.toStdString();
    // The search ran to its end without a hit, so the end message comes even though nothing was
    // saved.
    EXPECT_EQ(texts(), QStringList{QStringLiteral("已经查找到最后一行!!!")});

    rt::test::clearMessageBoxes();
    // Without rows wf_replace stops before its search and picks the message by the range alone,
    // here the one for the first row.
    list->dw_1->reset();
    tool([&](w_replace *w) {
        w->ddlb_2->setText(QStringLiteral("x"));
        w->il_currentrow = 5;
        setRange(w, QStringLiteral("向上"));
        ok();
        rt::test::click(w->pb_replace);
        rt::test::click(w->pb_cancel);
    });
    EXPECT_EQ(texts(), QStringList{QStringLiteral("已经查找到第一行!!!")});
}

} // namespace

namespace {

// On a list without rows each button says where the search ended, as on
// a list whose last row was passed.
class FindReplaceEmpty : public QueryTest {};

TEST_F(FindReplaceEmpty, EveryButtonSaysTheSearchEndedOnAnEmptyList)
{
    setSubjects({"语文", "数学", "英语", "<自定义>", "<自定义>"});
    // No student is added in this fixture, so the list opens without rows.
    openList();
    ASSERT_EQ(list->dw_1->rowCount(), 0);
    // Find reaches the message because its start row 1 is already past a row count of 0; the
    // replace buttons reach it through wf_replace's own test for an empty list. All three must
    // give the same text.
    for (const char *button : {"pb_find", "pb_replace", "pb_replaceall"}) {
        SCOPED_TRACE(button);
        rt::test::clearMessageBoxes();
        ok();
        withTool<w_replace>(QStringLiteral("ue_replace"), QStringLiteral("w_replace"), [&](w_replace *w) {
            rt::test::type(w->ddlb_2, QStringLiteral("甲"));
            rt::test::type(w->ddlb_3, QStringLiteral("乙"));
            rt::test::click(w->control<rt::PictureButton>(QString::fromLatin1(button)));
            rt::test::click(w->pb_cancel);
        });
        EXPECT_EQ(texts(), QStringList{QStringLiteral("已经查找到最后一行!!!")});
    }
}

} // namespace
