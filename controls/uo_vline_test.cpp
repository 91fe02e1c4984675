// The etched vertical line and the ridge bar as they are painted, clipped
// to the sizes that the lists, the preview and the about window give them.
#include "controls/uo_bar.h"
#include "controls/uo_vline.h"

#include "runtime/ui/units.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/window.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {

class Drawn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixes the scale before anything is built, so the conversion from units to pixels doesn't
        // depend on the screen of the machine running the tests.
        rt::test::setLogicalDpi(96);
        w = new rt::Window;
        w->setClassName(QStringLiteral("w_strip"));
        w->resize(4000, 1000);
    }
    void TearDown() override
    {
        rt::closeWindow(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QImage paint(rt::DragObject *o) { return o->widget()->grab().toImage(); }
    // QImage::pixel() returns the alpha in the top byte; the mask drops it so that the result
    // compares with plain RGB values such as 0x808080.
    static QRgb at(const QImage &img, int px, int py) { return img.pixel(px, py) & 0xFFFFFF; }

    rt::Window *w = nullptr;
    const QRgb grey = 0x808080, white = 0xFFFFFF;
};

TEST_F(Drawn, ASeparatorOfTheToolStripShowsBothLinesTopToBottom)
{
    struct Case {
        int height;
    };
    // The placements of the lists and the preview.
    for (const Case &c : {Case{96}, Case{104}, Case{108}}) {
        SCOPED_TRACE(c.height);
        auto *uo = rt::create<uo_vline>(w, QStringLiteral("uo_3"));
        uo->place(329, 8, 14, c.height);
        ASSERT_EQ(rt::open(w), 1);
        const QImage img = paint(uo);
        ASSERT_EQ(img.height(), rt::unitsToPixelsY(c.height));
        const int whiteX = rt::unitsToPixelsX(5);
        // If 5 units rounded down to pixel 0, both lines would share one column and the grey and
        // white checks below would contradict each other.
        ASSERT_GT(whiteX, 0);
        // The first and last pixel rows are the ones that would miss a line ending short of the
        // control's edge.
        for (int py : {0, img.height() / 2, img.height() - 1}) {
            EXPECT_EQ(at(img, 0, py), grey) << py;
            EXPECT_EQ(at(img, whiteX, py), white) << py;
        }
        // The window is reused for the next height, so the separator is removed before another
        // uo_3 is created in the same place.
        delete uo;
    }
}

TEST_F(Drawn, TheAboutWindowsBarShowsFiveRidges)
{
    auto *uo = rt::create<uo_bar>(w, QStringLiteral("uo_1"));
    uo->place(133, 4, 1518, 64);
    ASSERT_EQ(rt::open(w), 1);
    const QImage img = paint(uo);
    ASSERT_EQ(img.width(), rt::unitsToPixelsX(1518));
    ASSERT_EQ(img.height(), rt::unitsToPixelsY(64));
    for (int ridge = 0; ridge < 5; ++ridge) {
        // Ridges repeat every 12 units, with the white line at 4 and the grey one at 8 within each
        // step: ridge 0 has 4 and 8, ridge 4 has 52 and 56, still inside the height of 64.
        const int top = rt::unitsToPixelsY(4 + 12 * ridge);
        const int bottom = rt::unitsToPixelsY(8 + 12 * ridge);
        SCOPED_TRACE(ridge);
        for (int px : {0, img.width() / 2, img.width() - 1}) {
            EXPECT_EQ(at(img, px, top), white) << px;
            EXPECT_EQ(at(img, px, bottom), grey) << px;
        }
        // Between the ridges the strip's own colour shows.
        EXPECT_EQ(at(img, 10, bottom + 1), 0xD4D0C8u);
    }
}

} // namespace
