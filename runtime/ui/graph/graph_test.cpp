// The graph control: both numberings of the seventeen types, its series and
// their colours by name, and its drawing through the one graph painter.
#include "runtime/ui/graph/graph.h"

#include "runtime/ui/color.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using rt::graph::ColorType;

// Gives each test a fresh window holding one graph with two series over the same five categories.
// The first series runs 50, 60, 70, 80, 90 and the second 100 to 140, so all ten values differ.
class GraphControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = new rt::Window;
        w->setClassName(QStringLiteral("w_host"));
        w->resize(3000, 2000);
        gr = rt::create<rt::Graph>(w, QStringLiteral("gr_1"));
        gr->place(0, 0, 2600, 1600);
        const char *classes[] = {"一班", "二班", "三班", "四班", "五班"};
        const int s1 = gr->addSeries(QStringLiteral("男"));
        const int s2 = gr->addSeries(QStringLiteral("女"));
        for (int c = 0; c < 5; ++c) {
            // The call for the first series creates the category; the one for the second finds it
            // by name and fills the 0 that stood there.
            gr->addData(s1, 50 + 10 * c, QString::fromUtf8(classes[c]));
            gr->addData(s2, 100 + 10 * c, QString::fromUtf8(classes[c]));
        }
    }
    void TearDown() override
    {
        rt::closeWindow(w);
        // Deletions requested with deleteLater wait for an event loop, which does not run between
        // tests, so they are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int pixels(const QColor &c) const
    {
        // grab() renders the widget into an image. Format_RGB32 makes pixels fully opaque, which
        // the comparison with QColor::rgb() needs because that value includes the alpha byte.
        const QImage img = gr->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int n = 0;
        // Counts exact matches only, so blended edge pixels are left out.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == c.rgb();
        return n;
    }
    rt::Window *w = nullptr;
    rt::Graph *gr = nullptr;
};

TEST(GraphTypes, BothNumberingsOfTheSeventeenTypes)
{
    struct Row {
        const char *name;
        int control, dw;
    };
    // The second number is the first plus one up to scattergraph (13 and 14); then pie3d is 14 and
    // 17, while area3d and line3d are equal in both. No simple offset can replace the table.
    const Row rows[] = {{"areagraph", 0, 1},          {"bargraph", 1, 2},       {"bar3dgraph", 2, 3},
                        {"bar3dobjgraph", 3, 4},      {"barstackgraph", 4, 5},  {"barstack3dobjgraph", 5, 6},
                        {"colgraph", 6, 7},           {"col3dgraph", 7, 8},     {"col3dobjgraph", 8, 9},
                        {"colstackgraph", 9, 10},     {"colstack3dobjgraph", 10, 11}, {"linegraph", 11, 12},
                        {"piegraph", 12, 13},         {"scattergraph", 13, 14}, {"pie3d", 14, 17},
                        {"area3d", 15, 15},           {"line3d", 16, 16}};
    // Compared first, and fatally, so that a type added to the table without a row here does not
    // go unnoticed.
    ASSERT_EQ(rt::graph::graphTypes().size(), std::size(rows));
    for (const Row &r : rows) {
        const QString n = QString::fromLatin1(r.name);
        EXPECT_EQ(rt::graph::controlValueOfName(n), r.control) << r.name;
        EXPECT_EQ(rt::graph::dwValueOfName(n), r.dw) << r.name;
        EXPECT_EQ(rt::graph::dwValueOfControl(r.control), r.dw) << r.name;
        EXPECT_EQ(rt::graph::controlValueOfDw(r.dw), r.control) << r.name;
        EXPECT_EQ(rt::graph::nameOfControlValue(r.control), n);
    }
    // A capital letter or a trailing space is enough to miss.
    for (const char *bad : {"error", "Pie3D", "", "pie3d "})
        EXPECT_EQ(rt::graph::controlValueOfName(QString::fromLatin1(bad)), -1) << "exact names only: " << bad;
    // 0 and 18 are the nearest values on either side of the valid range 1 to 17.
    EXPECT_EQ(rt::graph::controlValueOfDw(0), -1);
    EXPECT_EQ(rt::graph::controlValueOfDw(18), -1);
}

TEST_F(GraphControl, TypeSpacingAndColours)
{
    EXPECT_EQ(typeOf(gr), rt::Kind::Graph);
    // Pins the number itself, so inserting a kind before Graph in the enumeration fails here.
    EXPECT_EQ(int(rt::Kind::Graph), 35);
    for (int v = 0; v <= 16; ++v) {
        EXPECT_EQ(gr->setGraphType(v), 1);
        EXPECT_EQ(gr->graphType(), v);
    }
    // The loop ended on 16, so that is the type both refused calls have to leave in place.
    EXPECT_EQ(gr->setGraphType(17), -1);
    EXPECT_EQ(gr->setGraphType(-1), -1);
    EXPECT_EQ(gr->graphType(), 16) << "a refused type changes nothing";
    gr->setSpacing(40);
    EXPECT_EQ(gr->spacing(), 40);
    // 67108864 is 0x4000000, beyond the 24 bits of a plain colour, so it would be lost if the
    // setter reduced it to red, green and blue.
    gr->setBackColor(67108864);
    EXPECT_EQ(gr->backColor(), 67108864) << "system colours kept verbatim";
    EXPECT_EQ(gr->data().backColor, 67108864);
}

TEST_F(GraphControl, SeriesColoursByName)
{
    EXPECT_EQ(gr->seriesCount(), 2);
    EXPECT_EQ(gr->seriesName(1), QStringLiteral("男"));
    EXPECT_EQ(gr->seriesName(2), QStringLiteral("女"));
    EXPECT_EQ(gr->seriesName(3), QString());
    EXPECT_EQ(gr->addSeries(QStringLiteral("女")), 2) << "an existing series answers its number";

    // -7 is a marker that no series colour uses. It is set again before the lookup of an unknown
    // name, to show that a failed call leaves the variable alone.
    long c = -7;
    ASSERT_EQ(gr->getSeriesStyle(QStringLiteral("女"), ColorType::Foreground, c), 1);
    // The second series has index 1 and no colour of its own yet, so it answers the second palette
    // entry.
    EXPECT_EQ(c, rt::graph::defaultForeColor(1));
    EXPECT_EQ(gr->setSeriesStyle(QStringLiteral("女"), ColorType::Background, 65535), 1);
    EXPECT_EQ(gr->setSeriesStyle(QStringLiteral("女"), ColorType::Foreground, 65280), 1);
    ASSERT_EQ(gr->getSeriesStyle(QStringLiteral("女"), ColorType::Background, c), 1);
    EXPECT_EQ(c, 65535);
    // Only the other series was given a background, so this one still answers the value it started
    // with.
    ASSERT_EQ(gr->getSeriesStyle(QStringLiteral("男"), ColorType::Background, c), 1);
    EXPECT_EQ(c, 0) << "the other series keeps its own";

    c = -7;
    EXPECT_EQ(gr->getSeriesStyle(QStringLiteral("无"), ColorType::Foreground, c), -1);
    EXPECT_EQ(c, -7);
    EXPECT_EQ(gr->setSeriesStyle(QStringLiteral("无"), ColorType::Foreground, 1), -1);
    // Only series 1 and 2 exist, so 3 is the first number past the end.
    EXPECT_EQ(gr->addData(3, 1, QStringLiteral("一班")), -1);
}

TEST_F(GraphControl, TheControlDrawsItsSeriesAndHoldsRepaintingWhileRedrawIsOff)
{
    ASSERT_EQ(rt::open(w), 1);
    const QColor blue = rt::resolveColor(rt::graph::defaultForeColor(0));
    const QColor red = rt::resolveColor(rt::graph::defaultForeColor(1));
    const QColor green(0, 255, 0);
    // The limit asks for filled areas rather than a few stray pixels, without tying the test to an
    // exact layout.
    EXPECT_GT(pixels(blue), 1000);
    EXPECT_GT(pixels(red), 1000);

    EXPECT_EQ(gr->setRedraw(false), 1);
    EXPECT_FALSE(gr->redrawOn());
    // 65280 is 0x00FF00, full green and nothing else, which is the QColor(0, 255, 0) counted
    // below.
    gr->setSeriesStyle(QStringLiteral("男"), ColorType::Foreground, 65280);
    EXPECT_EQ(gr->setRedraw(true), 1);
    EXPECT_TRUE(gr->redrawOn());
    EXPECT_GT(pixels(green), 1000);
    // Blue was the default of the first series alone, so none may remain once that series is
    // green.
    EXPECT_EQ(pixels(blue), 0);

    gr->reset();
    EXPECT_EQ(gr->seriesCount(), 0);
    EXPECT_EQ(pixels(green), 0);
}

} // namespace
