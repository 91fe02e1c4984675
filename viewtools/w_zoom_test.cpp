// The zoom dialog: the choice shown for the zoom found at opening, presets
// applied live and undone by cancel, custom values confirmed, and custom
// texts refused (no number, below 1, above 1000) with the dialog staying open.
#include "viewtools/w_zoom.h"

#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "viewtools/viewtools_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives the zoom dialog against a real DataWindow control: a test sets a zoom, opens the dialog
// with the control as its parameter, lets a callback act as the user, and reads the zoom back from
// the control. The control is the shared state, so the zoom left by one opening is where the next
// one in the same test starts. The callback is registered under the window's name before the
// opening and cleared in TearDown.
class Zoom : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(dw.create(viewtest::fourColumns()), 1); }
    void TearDown() override { rt::test::clearOnOpen(); }
    QString zoom() { return dw.describe(QStringLiteral("DataWindow.Zoom")); }
    void setZoom(int z) { dw.modify(QStringLiteral("DataWindow.Zoom=%1").arg(z)); }
    // Opens the dialog on dw; `act` plays the person.
    void open(const std::function<void(w_zoom *)> &act)
    {
        // Registered before the opening because act runs while openWithParm is still under way.
        // The cast is unchecked and relies on the name w_zoom yielding that class.
        rt::test::onOpen(QStringLiteral("w_zoom"), [&](rt::Window *w) { act(static_cast<w_zoom *>(w)); });
        // A failed ASSERT leaves only this helper, so the calling test goes on to its own checks.
        ASSERT_EQ(rt::openWithParm(QStringLiteral("w_zoom"), &dw), 1);
    }
    rt::DataWindowControl dw;
};

TEST_F(Zoom, OpeningChecksThePresetEqualToTheZoomOrShowsItAsCustom)
{
    // The custom box reads 100 whenever a preset matches. 99 and 101 lie on either side of a
    // preset, so a near match must count as custom.
    struct Case {
        int zoom;
        const char *checked;
        const char *custom;
    } cases[] = {{100, "rb_100", "100"}, {65, "rb_65", "100"}, {300, "rb_300", "100"}, {30, "rb_30", "100"},
                 {150, "rb_custom", "150"}, {99, "rb_custom", "99"}, {101, "rb_custom", "101"}};
    for (const Case &c : cases) {
        setZoom(c.zoom);
        open([&](w_zoom *w) {
            // Comparing all six buttons proves that exactly one is checked: for 150, rb_custom
            // must be on and the five presets off.
            for (rt::RadioButton *rb : {w->rb_300, w->rb_200, w->rb_100, w->rb_65, w->rb_30, w->rb_custom})
                EXPECT_EQ(rb->isChecked(), rb->instanceName() == QLatin1String(c.checked)) << c.zoom << rb->instanceName().toStdString();
            EXPECT_EQ(w->sle_custom->text(), QString::fromLatin1(c.custom));
            if (c.zoom == 101)
                viewtest::shoot(w, "w_zoom.png");
            rt::test::click(w->cb_ok);
        });
        EXPECT_EQ(zoom(), QString::number(c.zoom)) << "confirming without a change keeps the zoom";
    }
}

TEST_F(Zoom, PresetsApplyAtOnceCancelRestoresConfirmKeeps)
{
    setZoom(100);
    open([&](w_zoom *w) {
        rt::test::click(w->rb_200);
        EXPECT_EQ(zoom(), QStringLiteral("200"));
        rt::test::click(w->rb_30);
        EXPECT_EQ(zoom(), QStringLiteral("30"));
        // Two presets have been applied by now, 200 and then 30, so getting 100 back shows that
        // cancel returns to the opening zoom and not to the previous preset.
        rt::test::pressKey(w, Qt::Key_Escape);
    });
    EXPECT_EQ(zoom(), QStringLiteral("100"));

    open([&](w_zoom *w) {
        rt::test::click(w->rb_200);
        rt::test::click(w->cb_ok);
    });
    EXPECT_EQ(zoom(), QStringLiteral("200"));
}

TEST_F(Zoom, CustomValueAndAPresetCheckedAfterTypingWins)
{
    setZoom(100);
    open([&](w_zoom *w) {
        // Focus alone moves the choice to rb_custom, while the grid keeps its zoom until the value
        // is confirmed.
        rt::test::focus(w->sle_custom);
        EXPECT_TRUE(w->rb_custom->isChecked());
        EXPECT_EQ(zoom(), QStringLiteral("100"));
        rt::test::type(w->sle_custom, QStringLiteral("80"));
        rt::test::pressKey(w, Qt::Key_Return);
    });
    EXPECT_EQ(zoom(), QStringLiteral("80"));

    open([&](w_zoom *w) {
        rt::test::focus(w->sle_custom);
        rt::test::type(w->sle_custom, QStringLiteral("250"));
        // The preset is checked last, so 30 is confirmed and the typed 250 is dropped.
        rt::test::click(w->rb_30);
        rt::test::click(w->cb_ok);
    });
    EXPECT_EQ(zoom(), QStringLiteral("30"));
}

TEST_F(Zoom, CustomTextsOutsideOneToThousandAreRefusedAndTheDialogStays)
{
    const char *bad[] = {"", "abc", "0", "-5", "0.4", "1001", "70000"};
    for (const char *text : bad) {
        // Set again on each pass, so a refused text that still changed the zoom would show up as
        // something other than 120.
        setZoom(120);
        rt::test::clearMessageBoxes();
        open([&](w_zoom *w) {
            rt::test::focus(w->sle_custom);
            if (*text)
                rt::test::type(w->sle_custom, QString::fromLatin1(text));
            else
                w->sle_custom->setText(QString());   // emptied
            // Queued before the click, because the message box comes up while the click is being
            // handled.
            rt::test::answerMessageBox(1);
            rt::test::click(w->cb_ok);
            EXPECT_TRUE(w->isOpen()) << text;
            EXPECT_EQ(w->sle_custom->text(), QString::fromLatin1(text));
            rt::test::click(w->cb_cancel);
        });
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u) << text;
        const rt::test::MessageBoxRecord &m = rt::test::messageBoxes().front();
        EXPECT_EQ(m.title, gs_inc + QStringLiteral("软件"));
        EXPECT_EQ(m.text, QStringLiteral("输入无效，请输入数字。"));
        EXPECT_EQ(m.icon, int(rt::Exclamation));
        EXPECT_EQ(zoom(), QStringLiteral("120")) << text;
    }
    // Both limits are themselves valid: 1 and 1000 are accepted where 0 and 1001 were refused.
    for (const char *good : {"1", "1000"}) {
        open([&](w_zoom *w) {
            rt::test::focus(w->sle_custom);
            rt::test::type(w->sle_custom, QString::fromLatin1(good));
            rt::test::click(w->cb_ok);
        });
        EXPECT_EQ(zoom(), QString::fromLatin1(good));
    }
}

} // namespace
