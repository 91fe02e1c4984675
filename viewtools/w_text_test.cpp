// The text editing dialog and its callers' part: the text comes in trimmed
// and goes back as typed (line breaks kept) or as "cancel"; the answer is
// set as the object's text with quotes and escape characters kept as text,
// and a "cancel" in any case changes nothing.
#include "viewtools/w_text.h"

#include "runtime/core/message.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "viewtools/viewtools_test_support.h"

#include <gtest/gtest.h>

namespace {

// Drives the dialog through open hooks, first by itself and then through editTextObject on a real
// DataWindow. Each hook plays the user: it fills or checks the edit and then confirms or cancels,
// after which the test reads the message or the object's text. The fixture drops the hook after
// each test, even one cut short by a failed assertion.
class Text : public ::testing::Test {
protected:
    void TearDown() override { rt::test::clearOnOpen(); }
};

TEST_F(Text, ShowsTheTrimmedTextAndAnswersTheEditOrCancel)
{
    rt::test::onOpen(QStringLiteral("w_text"), [](rt::Window *w) {
        auto *t = static_cast<w_text *>(w);
        EXPECT_EQ(t->mle_1->text(), QStringLiteral("学 生 名 册"));
        EXPECT_EQ(t->title(), QStringLiteral("修改"));
        viewtest::shoot(w, "w_text.png");
        rt::test::click(t->pb_ok);
    });
    ASSERT_EQ(rt::openWithParm(QStringLiteral("w_text"), QStringLiteral("  学 生 名 册  ")), 1);
    EXPECT_EQ(rt::message().StringParm, QStringLiteral("学 生 名 册"));

    rt::test::onOpen(QStringLiteral("w_text"), [](rt::Window *w) {
        auto *t = static_cast<w_text *>(w);
        t->mle_1->setText(QStringLiteral("第一行\r\n第二行 "));
        rt::test::click(t->pb_ok);
    });
    // The null string opens the dialog for the second hook, which replaces the edit's content
    // before confirming.
    rt::openWithParm(QStringLiteral("w_text"), QString());
    // The blank after the last line must survive, since only incoming text is trimmed.
    EXPECT_EQ(rt::message().StringParm, QStringLiteral("第一行\r\n第二行 "));

    rt::test::onOpen(QStringLiteral("w_text"), [](rt::Window *w) {
        rt::test::type(static_cast<w_text *>(w)->mle_1, QStringLiteral("新"));
        // Esc has to reach the cancel button, so the typed character is dropped and the fixed
        // answer comes back.
        rt::test::pressKey(w, Qt::Key_Escape);
    });
    rt::openWithParm(QStringLiteral("w_text"), QStringLiteral("旧"));
    EXPECT_EQ(rt::message().StringParm, QStringLiteral("cancel"));
}

TEST_F(Text, AnswerBecomesTheObjectsTextExactlyOrNothingOnCancel)
{
    rt::DataWindowControl dw;
    ASSERT_EQ(dw.create(viewtest::fourColumns()), 1);
    struct Case {
        const char *answer;
        const char *text;   // a_t afterwards
    } cases[] = {
        {"考号", "考号"},
        {"", ""},
        {"O'Brien's \"list\" ~t x", "O'Brien's \"list\" ~t x"},
        {"' b_t.Visible='0", "' b_t.Visible='0"},
        {"CANCEL", "' b_t.Visible='0"},
        {"Cancel", "' b_t.Visible='0"},
    };
    // The cases share one DataWindow and depend on their order: both cancel cases expect the text
    // left by the fourth case. Moving or inserting a case means adjusting the text expected after
    // it.
    for (const Case &c : cases) {
        rt::test::onOpen(QStringLiteral("w_text"), [&](rt::Window *w) {
            auto *t = static_cast<w_text *>(w);
            t->mle_1->setText(QString::fromUtf8(c.answer));
            rt::test::click(t->pb_ok);
        });
        w_text::editTextObject(&dw, QStringLiteral("a_t"));
        EXPECT_EQ(dw.describe(QStringLiteral("a_t.Text")), QString::fromUtf8(c.text)) << c.answer;
    }
    // The fourth answer looks like a property assignment for b_t; had its quote ended the text,
    // b_t would now be hidden.
    EXPECT_EQ(dw.describe(QStringLiteral("b_t.Visible")), QStringLiteral("1"));
    // The last open received the text without escape characters, so the quoting does not pile up
    // when an object is edited repeatedly.
    EXPECT_EQ(rt::test::opens().back().stringParm, QStringLiteral("' b_t.Visible='0"));
}

} // namespace
