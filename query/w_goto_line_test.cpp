// The go-to-row dialog: its field, its spin arrows and its checks.
#include "query/query_test_support.h"
#include "query/w_goto_line.h"

#include <QApplication>
#include <QLineEdit>

using namespace query::test;

namespace {

// Adds nothing to QueryTest; it only gives these tests a suite name of their own.
class GotoLine : public QueryTest {};

TEST_F(GotoLine, StartsAtTheCurrentRowAndStepsWithinTheRows)
{
    openWith(4);
    // The row is made current before the dialog opens, because the open script reads it only once.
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
        // From 4 the first three steps reach 1 and the other two must change nothing.
        for (int i = 0; i < 5; ++i)
            rt::test::scroll(w->vsb_1, 1);   // down arrow, stops at 1
        EXPECT_EQ(w->em_1->text(), QStringLiteral("1"));
        // Setting the text directly gives a number the arrows could not reach over 4 rows.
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
    // Neither the stepping nor cancel may have moved the grid from row 3.
    EXPECT_EQ(list->dw_1->getRow(), 3);
}

TEST_F(GotoLine, RefusesZeroAndBeyondTheLastRowAndAcceptsTheLast)
{
    openWith(5);
    list->dw_1->scrollToRow(1);
    withTool<w_goto_line>(QStringLiteral("ue_goto"), QStringLiteral("w_goto_line"), [&](w_goto_line *w) {
        // One answer for each refused value below, queued beforehand because the message box
        // appears during the click.
        ok(3);
        // "0" and the empty text fall below 1, while "6" is beyond the 5 rows, so both messages
        // are seen.
        for (const char *typed : {"0", "", "6"}) {
            w->em_1->setText(QString::fromLatin1(typed));
            rt::test::click(w->pb_ok);
            ASSERT_FALSE(w->isClosed()) << typed;
        }
        w->em_1->setText(QStringLiteral("5"));
        rt::test::pressKey(w, Qt::Key_Return);   // Enter presses confirm
    });
    // Exactly three messages in this order also shows that the accepted 5 raised none.
    EXPECT_EQ(texts(), (QStringList{"输入的行号必须大于零!!!", "输入的行号必须大于零!!!", "输入的行号大于最大的行号!!!"}));
    EXPECT_EQ(titles().value(0), kTitle);
    EXPECT_EQ(list->dw_1->getRow(), 5);
}

// With no rows neither arrow can move the number, and no number passes both checks: 0 is below 1,
// and 1 is above the row count of 0.
TEST_F(GotoLine, AnEmptyListShowsZeroAndOnlyCancelCloses)
{
    openWith(0);
    withTool<w_goto_line>(QStringLiteral("ue_goto"), QStringLiteral("w_goto_line"), [&](w_goto_line *w) {
        EXPECT_EQ(w->em_1->text(), QStringLiteral("0"));
        rt::test::scroll(w->vsb_1, -1);
        rt::test::scroll(w->vsb_1, 1);
        EXPECT_EQ(w->em_1->text(), QStringLiteral("0"));
        // Answers for the two confirms below, the first on 0 and the second on 1.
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

// 转到行 takes a typed row number whole, by keys or by one input-method
// commit: the row typed, or the message; a minus or a fraction is never
// read as the digits left of it (－３ is not row 3, ８５．５ not row 855 or
// 86).
TEST_F(GotoLine, ATypedRowIsTakenWholeOrRefused)
{
    // One typed text with its outcome: the row reached, or the message shown when it is refused. A
    // null message means the dialog must close.
    struct Case {
        const char *typed;
        long row;               // 0: refused
        const char *message;
    };
    const Case cases[] = {
        {"８５．５", 0, "输入的行号必须大于零!!!"}, {"85。5", 0, "输入的行号必须大于零!!!"},
        {"－３", 0, "输入的行号必须大于零!!!"},    {"1000", 0, "输入的行号大于最大的行号!!!"},
        {"８５％", 0, "输入的行号必须大于零!!!"},  {"３", 3, nullptr},
    };
    openWith(5);
    // Every case runs twice, first as key presses and then as one input-method commit, since the
    // two reach the field by different ways.
    for (bool byInputMethod : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (byInputMethod ? " by an input method" : " by keys"));
            // Starting from row 1 makes both outcomes visible: a refusal leaves 1, while the
            // accepted case goes to 3.
            list->dw_1->scrollToRow(1);
            // texts() gathers all recorded boxes, so those of the previous case must go first.
            rt::test::clearMessageBoxes();
            const QString typed = QString::fromUtf8(c.typed);
            withTool<w_goto_line>(QStringLiteral("ue_goto"), QStringLiteral("w_goto_line"), [&](w_goto_line *w) {
                rt::test::typeAs(w->em_1, typed, byInputMethod);
                EXPECT_EQ(w->em_1->lineEdit()->text(), typed) << "the text whole, never a remainder";
                // Queued only where a message is expected, so that no unused answer is left over
                // for the next case.
                if (c.message)
                    ok(1);
                rt::test::click(w->pb_ok);
                EXPECT_EQ(w->isClosed(), c.message == nullptr);
                // A refused dialog is still waiting, and withTool returns only once it is closed.
                if (!w->isClosed())
                    rt::test::click(w->pb_cancel);
            });
            EXPECT_EQ(texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
            EXPECT_EQ(list->dw_1->getRow(), c.row ? c.row : 1);
        }
    }
}

} // namespace
