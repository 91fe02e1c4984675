// The go-to-row dialog: its field, its spin arrows and its checks.
#include "query/query_test_support.h"
#include "query/w_goto_line.h"

using namespace query::test;

namespace {

class GotoLine : public QueryTest {};

TEST_F(GotoLine, StartsAtTheCurrentRowAndStepsWithinTheRows)
{
    openWith(4);
    list->dw_1->scrollToRow(3);
    withTool<w_goto_line>(QStringLiteral("ue_goto"), QStringLiteral("w_goto_line"), [&](w_goto_line *w) {
        EXPECT_EQ(w->title(), QStringLiteral("转到"));
        EXPECT_FALSE(w->controlMenu());
        EXPECT_EQ(w->em_1->text(), QStringLiteral("3"));
        EXPECT_EQ(w->em_1->mask(), QStringLiteral("#########"));
        rt::test::scroll(w->vsb_1, -1);   // up arrow
        EXPECT_EQ(w->em_1->text(), QStringLiteral("4"));
        rt::test::scroll(w->vsb_1, -1);   // at the row count: unchanged
        EXPECT_EQ(w->em_1->text(), QStringLiteral("4"));
        for (int i = 0; i < 5; ++i)
            rt::test::scroll(w->vsb_1, 1);   // down arrow, stops at 1
        EXPECT_EQ(w->em_1->text(), QStringLiteral("1"));
        w->em_1->setText(QStringLiteral("9"));
        rt::test::scroll(w->vsb_1, -1);   // above the row count: up does nothing
        EXPECT_EQ(w->em_1->text(), QStringLiteral("9"));
        rt::test::scroll(w->vsb_1, 1);
        EXPECT_EQ(w->em_1->text(), QStringLiteral("8"));
        w->em_1->setText(QString());
        rt::test::scroll(w->vsb_1, -1);   // empty counts 0
        EXPECT_EQ(w->em_1->text(), QStringLiteral("1"));
        rt::test::click(w->pb_cancel);
    });
    EXPECT_EQ(list->dw_1->getRow(), 3);
}

TEST_F(GotoLine, RefusesZeroAndBeyondTheLastRowAndAcceptsTheLast)
{
    openWith(5);
    list->dw_1->scrollToRow(1);
    withTool<w_goto_line>(QStringLiteral("ue_goto"), QStringLiteral("w_goto_line"), [&](w_goto_line *w) {
        ok(3);
        for (const char *typed : {"0", "", "6"}) {
            w->em_1->setText(QString::fromLatin1(typed));
            rt::test::click(w->pb_ok);
            ASSERT_FALSE(w->isClosed()) << typed;
        }
        w->em_1->setText(QStringLiteral("5"));
        rt::test::pressKey(w, Qt::Key_Return);   // Enter presses confirm
    });
    EXPECT_EQ(texts(), (QStringList{"输入的行号必须大于零!!!", "输入的行号必须大于零!!!", "输入的行号大于最大的行号!!!"}));
    EXPECT_EQ(titles().value(0), kTitle);
    EXPECT_EQ(list->dw_1->getRow(), 5);
}

TEST_F(GotoLine, AnEmptyListShowsZeroAndOnlyCancelCloses)
{
    openWith(0);
    withTool<w_goto_line>(QStringLiteral("ue_goto"), QStringLiteral("w_goto_line"), [&](w_goto_line *w) {
        EXPECT_EQ(w->em_1->text(), QStringLiteral("0"));
        rt::test::scroll(w->vsb_1, -1);
        rt::test::scroll(w->vsb_1, 1);
        EXPECT_EQ(w->em_1->text(), QStringLiteral("0"));
        ok(2);
        rt::test::click(w->pb_ok);
        w->em_1->setText(QStringLiteral("1"));
        rt::test::click(w->pb_ok);
        EXPECT_FALSE(w->isClosed());
        rt::test::pressKey(w, Qt::Key_Escape);
        EXPECT_TRUE(w->isClosed());
    });
    EXPECT_EQ(texts(), (QStringList{"输入的行号必须大于零!!!", "输入的行号大于最大的行号!!!"}));
}

} // namespace
