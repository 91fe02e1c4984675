// Message boxes as tests script them: answers, the record, and boxes that
// nothing scripted.
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(MessageBoxes, ScriptedAnswersAreTakenInOrderAndRecorded)
{
    // Answers are used first in, first out: 2 answers the first box with No, 1 the second with
    // Yes.
    rt::test::answerMessageBox(2);
    rt::test::answerMessageBox(1);
    EXPECT_EQ(rt::messageBox(QStringLiteral("Morvel软件"), QStringLiteral("是否覆盖?"), rt::Question, rt::YesNo, 2), 2);
    EXPECT_EQ(rt::messageBox(QStringLiteral("Morvel软件"), QStringLiteral("第二个"), rt::Exclamation, rt::YesNo), 1);
    EXPECT_EQ(rt::test::pendingMessageBoxAnswers(), 0);
    const auto &log = rt::test::messageBoxes();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].title, QStringLiteral("Morvel软件"));
    EXPECT_EQ(log[0].text, QStringLiteral("是否覆盖?"));
    EXPECT_EQ(log[0].icon, rt::Question);
    EXPECT_EQ(log[0].buttons, rt::YesNo);
    EXPECT_EQ(log[0].defaultButton, 2);
    EXPECT_EQ(log[0].answer, 2);
    EXPECT_TRUE(log[0].scripted);
    EXPECT_EQ(log[1].icon, rt::Exclamation);
    EXPECT_EQ(log[1].defaultButton, 1);
    EXPECT_TRUE(rt::test::failures().isEmpty());
}

TEST(MessageBoxes, TextKeepsItsLineFeeds)
{
    rt::test::answerMessageBox(1);
    const QString text = QStringLiteral("不能连接到指定的数据库!!!\n错误信息：\nno such file");
    rt::messageBox(QStringLiteral("Morvel软件"), text, rt::StopSign);
    EXPECT_EQ(rt::test::messageBoxes().back().text, text);
    EXPECT_EQ(rt::test::messageBoxes().back().icon, rt::StopSign);
    EXPECT_EQ(rt::test::messageBoxes().back().buttons, rt::OK);
}

// Without a script the default button answers; strict tests report the box
// with its title and text instead of waiting for a person.
TEST(MessageBoxes, UnscriptedBoxTakesItsDefaultAndFailsAStrictTest)
{
    struct Case {
        bool strict;
        rt::MessageButtons buttons;
        int defaultButton;
        int answer;
    };
    // Strictness decides whether the box is reported, not what it answers: both Yes/No rows with
    // default 2 expect 2.
    const Case cases[] = {
        {true, rt::OK, 1, 1},
        {true, rt::YesNo, 2, 2},
        {false, rt::YesNo, 2, 2},
        {false, rt::YesNo, 1, 1},
        {false, rt::OK, 2, 1},   // OK has no second button
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.strict << " " << c.buttons << " " << c.defaultButton);
        QStringList reported;
        // The reporter is swapped so that a report lands in the list instead of failing this test.
        // It refers to a local of this loop pass, so the old one must be back before the pass
        // ends.
        auto old = rt::test::setFailureReporter([&](const QString &m) { reported << m; });
        rt::test::setStrict(c.strict);
        const int r = rt::messageBox(QStringLiteral("标题"), QStringLiteral("正文"), rt::Information, c.buttons, c.defaultButton);
        // Strict mode and the reporter are restored ahead of the checks, because a failed
        // ASSERT_EQ below returns from the test at once and would leave them changed for later
        // tests.
        rt::test::setStrict(true);
        rt::test::setFailureReporter(old);
        EXPECT_EQ(r, c.answer);
        EXPECT_FALSE(rt::test::messageBoxes().back().scripted);
        if (c.strict) {
            ASSERT_EQ(reported.size(), 1);
            EXPECT_TRUE(reported[0].contains(QStringLiteral("标题")));
            EXPECT_TRUE(reported[0].contains(QStringLiteral("正文")));
        } else {
            EXPECT_TRUE(reported.isEmpty());
        }
    }
}

TEST(MessageBoxes, ScriptedAnswerOutsideTheButtonsIsReported)
{
    QStringList reported;
    auto old = rt::test::setFailureReporter([&](const QString &m) { reported << m; });
    // 2 would be No in a Yes/No box, but this one has only OK: the call must answer 1 and report
    // once.
    rt::test::answerMessageBox(2);
    const int r = rt::messageBox(QStringLiteral("t"), QStringLiteral("only OK"));
    rt::test::setFailureReporter(old);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(reported.size(), 1);
}

} // namespace

// A short message under a long title: the box is wide enough for the
// whole title and the title bar's buttons, so the title is not cut.
TEST(MessageBoxes, AShortMessageKeepsItsTitleWhole)
{
    const QString title = QStringLiteral("Morvel第一中学学生分班管理软件");
    int width = 0;
    QTimer poll;
    poll.setInterval(5);
    // messageBox() returns only after an answer, so the box has to be measured and closed from a
    // timer that fires while it waits.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Ticks before the box is on screen find nothing and leave it to the next one.
        if (!box || !box->isVisible())
            return;
        // The width is read first, since the click ends the box.
        width = box->width();
        box->buttons().first()->click();
    });
    rt::test::setActive(false);
    poll.start();
    rt::messageBox(title, QStringLiteral("完成!"));
    poll.stop();
    rt::test::setActive(true);
    // A box the poll never met leaves width at 0 and fails here, as the next line requires a title
    // width above that of the bare text.
    EXPECT_GE(width, rt::titleWidth(title));
    EXPECT_GT(rt::titleWidth(title), QFontMetrics(QApplication::font()).horizontalAdvance(title));
}
