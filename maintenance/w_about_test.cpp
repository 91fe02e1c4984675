// The about box: no title bar, the version once per opening, the school,
// both buttons close it, and the presses that move it.
#include "maintenance/w_about.h"

#include "controls/uo_bar.h"
#include "maintenance/maintenance_test_support.h"

namespace {

using maintenancetest::WindowTest;

class About : public WindowTest {
protected:
    // A fatal failure here keeps the test body from running, so no window opens without its
    // preparation.
    void SetUp() override { ASSERT_TRUE(prepare()); }
};

TEST_F(About, ProductVersionAndSchool)
{
    gs_ver = QStringLiteral("2.5");
    gs_xxmc = QStringLiteral("城南中学");
    // The first round closes the box with cb_yes, the second with cb_close. Both compare the whole
    // text of st_2, so a version appended twice, as in "2.5 2.5", would show up in the second
    // round.
    for (int i = 0; i < 2; ++i) {
        const bool open = run<w_about>(QStringLiteral("w_about"), [i](w_about *w) {
            EXPECT_FALSE(w->titleBar());
            EXPECT_FALSE(w->controlMenu());
            EXPECT_EQ(w->st_title->text(), QStringLiteral("关于"));
            EXPECT_EQ(w->st_2->text(), QStringLiteral("Solvane系统 2.5"));
            EXPECT_EQ(w->st_6->text(), QStringLiteral("本软件使用权属于："));
            EXPECT_EQ(w->st_7->text(), QStringLiteral("城南中学"));
            EXPECT_EQ(w->st_7->textColor(), 16711680);
            maintenancetest::shoot(w, "about.png");
            rt::test::click(i == 0 ? w->cb_yes : w->cb_close);
        });
        EXPECT_FALSE(open);
    }
    // The school is read anew at each opening: an emptied gs_xxmc must leave an empty label, not
    // the name from before.
    gs_xxmc.clear();
    run<w_about>(QStringLiteral("w_about"), [](w_about *w) {
        EXPECT_EQ(w->st_7->text(), QString());
        rt::test::pressKey(w, Qt::Key_Escape);
        EXPECT_FALSE(w->isOpen());
    });
    run<w_about>(QStringLiteral("w_about"), [](w_about *w) {
        rt::test::pressKey(w, Qt::Key_Return);
        EXPECT_FALSE(w->isOpen());
    });
}

TEST_F(About, TheTitleTextAndTheBarMoveTheWindowTheBandDoesNot)
{
    run<w_about>(QStringLiteral("w_about"), [](w_about *w) {
        // The counters hang on the window's own events. The title text and the bar must each pass
        // on one press and one release, which gives 2 and 2.
        int downs = 0, ups = 0;
        w->on(QStringLiteral("mousedown"), [&] { ++downs; });
        w->on(QStringLiteral("mouseup"), [&] { ++ups; });
        EXPECT_NE(w->inv_easymove, nullptr);
        w->st_title->triggerEvent(QStringLiteral("mousedown"));
        w->st_title->triggerEvent(QStringLiteral("mouseup"));
        w->uo_1->triggerEvent(QStringLiteral("mousedown"));
        w->uo_1->triggerEvent(QStringLiteral("mouseup"));
        EXPECT_EQ(downs, 2);
        EXPECT_EQ(ups, 2);
        // The product text and the picture do not pass their presses on, so the count stays at 2.
        w->st_2->triggerEvent(QStringLiteral("mousedown"));
        w->p_1->triggerEvent(QStringLiteral("mousedown"));
        EXPECT_EQ(downs, 2);
        rt::test::click(w->cb_yes);
    });
}

} // namespace
