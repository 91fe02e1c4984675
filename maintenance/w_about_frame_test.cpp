// The main frame's version panel opens the real about box.
#include "maintenance/w_about.h"

#include "maintenance/maintenance_test_support.h"
#include "shell/w_main.h"

namespace {

using maintenancetest::WindowTest;

class AboutFromTheFrame : public WindowTest {
protected:
    // GoogleTest skips the test body after a fatal failure in SetUp, so a prepare() that returns
    // false cannot lead to a frame opened without its preparation.
    void SetUp() override { ASSERT_TRUE(prepare()); }
};

TEST_F(AboutFromTheFrame, TheVersionPanelOpensTheAboutBox)
{
    gs_ver = QStringLiteral("2.5");
    rt::Window *w = nullptr;
    ASSERT_EQ(rt::open(w, QStringLiteral("w_main")), 1);
    rt::processPosted();
    auto *frame = qobject_cast<w_main *>(w);
    ASSERT_NE(frame, nullptr);
    bool shown = false;
    rt::test::onOpen(QStringLiteral("w_about"), [&](rt::Window *opened) {
        auto *about = qobject_cast<w_about *>(opened);
        ASSERT_NE(about, nullptr) << "the about box is the program's own";
        shown = true;
        EXPECT_EQ(about->st_2->text(), QStringLiteral("Solvane系统 2.5"));
        rt::test::click(about->cb_close);
    });
    // The about box opens and is closed within this call, so `shown` can be read right after it.
    // Without that flag a box that never opened would pass, since the checks inside the callback
    // would simply not run.
    frame->dw_ver->triggerEvent(QStringLiteral("clicked"), rt::Args{10, 10, 0, QVariant()});
    EXPECT_TRUE(shown);
    EXPECT_TRUE(frame->isOpen());
}

} // namespace
