// The etched horizontal line as it is painted: a grey row with a white row
// four units (one pixel) below it, up to x 5774, clipped to the object.
#include "controls/uo_hline.h"

#include "runtime/ui/color.h"
#include "runtime/ui/units.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/window.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {

class HLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::test::setLogicalDpi(96);
        w = new rt::Window;
        w->setClassName(QStringLiteral("w_lines"));
        w->resize(8000, 1000);
        uo_1 = rt::create<uo_hline>(w, QStringLiteral("uo_1"));
        uo_1->move(0, 100);
        ASSERT_EQ(rt::open(w), 1);
    }
    void TearDown() override
    {
        rt::closeWindow(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QImage paint() { return uo_1->widget()->grab().toImage(); }
    static QRgb rgb(long c) { return rt::resolveColor(c).rgb() & 0xFFFFFF; }
    static QRgb at(const QImage &img, int px, int py) { return img.pixel(px, py) & 0xFFFFFF; }

    rt::Window *w = nullptr;
    uo_hline *uo_1 = nullptr;
};

TEST_F(HLine, GreyOverWhiteAcrossTheWidth)
{
    const QRgb grey = rgb(8421504), white = rgb(16777215), face = rgb(rt::ColorButtonFace);
    struct Case {
        int width;
        int height;
        int linesEndPx;   // where the lines stop, in pixels; the image may go on
    };
    const Case cases[] = {
        {3013, 12, rt::unitsToPixelsX(3013)},   // the class size
        {5774, 12, rt::unitsToPixelsX(5774)},   // as wide as the lines
        {7000, 12, rt::unitsToPixelsX(7000)},   // wider: the lines run across the whole width
        {8777, 12, rt::unitsToPixelsX(8777)},   // a window 1920 pixels wide
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        uo_1->resize(c.width, c.height);
        const QImage img = paint();
        ASSERT_EQ(img.width(), rt::unitsToPixelsX(c.width));
        ASSERT_GE(img.height(), 3);
        for (int px : {0, c.linesEndPx / 2, c.linesEndPx - 1}) {
            EXPECT_EQ(at(img, px, 0), grey) << px;
            EXPECT_EQ(at(img, px, rt::unitsToPixelsY(4)), white) << px;
            EXPECT_EQ(at(img, px, 2), face) << px;
        }
        if (img.width() > c.linesEndPx + 2) {
            EXPECT_EQ(at(img, c.linesEndPx + 2, 0), face);
            EXPECT_EQ(at(img, c.linesEndPx + 2, 1), face);
        }
    }
}

TEST_F(HLine, LowerThanFiveUnitsHidesTheWhiteLine)
{
    uo_1->resize(3013, 4);
    const QImage img = paint();
    ASSERT_EQ(img.height(), 1);
    EXPECT_EQ(at(img, 10, 0), rgb(8421504));
}

} // namespace
