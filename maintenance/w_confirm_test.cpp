// The overwrite question: the text as passed, each button's answer
// (also Enter and Esc), the buttons' captions and tips, and two openings
// that know nothing of each other.
#include "maintenance/w_confirm.h"

#include "maintenance/maintenance_test_support.h"
#include "runtime/core/message.h"

namespace {

using maintenancetest::WindowTest;

// Opens the overwrite question through the runtime, with a callback standing in for the user. The
// helper ask hooks the window by its name, opens it with the question text and then reads the
// answer from the shared message object. Each test hands ask a function that checks the open
// window and finishes with one click or key press, so there is an answer to read once openWithParm
// returns.
class Confirm : public WindowTest {
protected:
    void SetUp() override { ASSERT_TRUE(prepare()); }
    // Opens the question, lets `act` answer it, and answers what it said.
    static QString ask(const QString &question, const std::function<void(w_confirm *)> &act)
    {
        rt::test::onOpen(QStringLiteral("w_confirm"), [&](rt::Window *w) { act(qobject_cast<w_confirm *>(w)); });
        rt::openWithParm(QStringLiteral("w_confirm"), question);
        // The hook refers to act by reference, so it is removed before ask returns and act goes
        // out of scope.
        rt::test::clearOnOpen();
        return rt::message().StringParm;
    }
};

TEST_F(Confirm, EachButtonAnswersItsWord)
{
    const QString question = QStringLiteral("姓名为'张三'的记录已经存在，是否覆盖???");
    struct Case {
        // A pointer to member rather than a button: every ask opens another window, and the button
        // is looked up in that one.
        rt::PictureButton *w_confirm::*button;
        const char *answer;
    };
    const Case cases[] = {{&w_confirm::pb_yes, "yes"},  {&w_confirm::pb_yesall, "yesall"}, {&w_confirm::pb_no, "no"},
                          {&w_confirm::pb_noall, "noall"}, {&w_confirm::pb_cancel, "cancel"}};
    for (const Case &c : cases) {
        const QString answer = ask(question, [&](w_confirm *w) {
            EXPECT_EQ(w->title(), QStringLiteral("确认覆盖记录"));
            EXPECT_FALSE(w->controlMenu());
            EXPECT_EQ(w->st_1->text(), question);
            rt::test::click(w->*(c.button));
        });
        EXPECT_EQ(answer, QString::fromLatin1(c.answer));
    }
    EXPECT_EQ(ask(question, [](w_confirm *w) { rt::test::pressKey(w, Qt::Key_Return); }), QStringLiteral("yes"));
    EXPECT_EQ(ask(question, [](w_confirm *w) { rt::test::pressKey(w, Qt::Key_Escape); }), QStringLiteral("cancel"));
}

TEST_F(Confirm, CaptionsTipsAndIndependentOpenings)
{
    ask(QStringLiteral("第一"), [](w_confirm *w) {
        const QList<QPair<rt::PictureButton *, QStringList>> expected = {
            {w->pb_yes, {QStringLiteral("是(&Y)"), QStringLiteral("覆盖")}},
            {w->pb_yesall, {QStringLiteral("全是(&A)"), QStringLiteral("全部覆盖并不再提示")}},
            {w->pb_no, {QStringLiteral("否(&N)"), QStringLiteral("不覆盖")}},
            {w->pb_noall, {QStringLiteral("全否(&M)"), QStringLiteral("全部不覆盖并不再提示")}},
            {w->pb_cancel, {QStringLiteral("取消(&C)"), QStringLiteral("放弃这次操作")}},
        };
        // Starts below zero so that a first button at x 0 still passes the greater-than check.
        int x = -1;
        for (const auto &e : expected) {
            EXPECT_EQ(e.first->text(), e.second[0]);
            EXPECT_EQ(e.first->toolTip(), e.second[1]);
            EXPECT_GT(e.first->x(), x) << "left to right";
            x = e.first->x();
        }
        EXPECT_TRUE(w->pb_yes->isDefault());
        EXPECT_TRUE(w->pb_cancel->isCancel());
        rt::test::click(w->pb_no);
    });
    // A second opening with an empty question, answered differently from the 否 before it, shows
    // that neither text nor answer carries over.
    EXPECT_EQ(ask(QString(), [](w_confirm *w) {
                  EXPECT_EQ(w->st_1->text(), QString());
                  rt::test::click(w->pb_yesall);
              }),
              QStringLiteral("yesall"));
}

} // namespace
