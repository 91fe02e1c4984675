// The graph object of a DataWindow: its series and categories from the rows,
// each of the seventeen types drawn with both series where the type puts
// them, the series colours and the graph's properties through Describe,
// Modify and dot notation (both numberings), and a printed PDF with the
// title and the legend.
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/graph/graphobject.h"
#include "runtime/dw/syntax/definition.h"
#include "runtime/sql/program_run_test_support.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/color.h"
#include "runtime/ui/graph/graphmodel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using rt::graph::ColorType;

// Scores by class (five categories) and sex (two series), a graph in the
// header.
const char *const kGraphDw = R"DW(release 8;
datawindow(units=0 color=16777215 processing=0 print.paper.size=9 print.orientation=1 print.margin.left=110 print.margin.right=110 print.margin.top=96 print.margin.bottom=96 )
header(height=1600 color="536870912" )
summary(height=0 color="536870912" )
footer(height=0 color="536870912" )
detail(height=0 color="536870912" )
table(column=(type=char(10) name=klass dbname="t.klass" )
 column=(type=char(4) name=sex dbname="t.sex" )
 column=(type=number name=score dbname="t.score" ) )
graph(band=header x="0" y="0" width="2600" height="1600" name=gr_1 graphtype="7" title="各班成绩" category="klass" values="sum(score for graph)" series="sex" category.label="班级" values.label="总分" font.face="宋体" font.height="-9" )
)DW";

// A DataWindow with fifteen rows, three for each class: two halves of the boys' score, then the
// girls' score. The boys' rows come first, which makes 男 series 1 and 女 series 2. In each class
// the girls' value is above the boys' sum, and the placement checks further down depend on that.
struct Fixture {
    rt::DataWindowControl dw;
    Fixture()
    {
        // Fixed before anything is laid out, so that the pixel limits in the tests do not vary
        // with the machine's screen.
        rt::test::setLogicalDpi(96);
        QString err;
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(dw.create(QString::fromUtf8(kGraphDw), &err), 1) << err.toStdString();
        // Wider and higher than the graph's 2600 by 1600, so that the view holds the whole graph.
        dw.resize(3000, 1800);
        const char *classes[] = {"一班", "二班", "三班", "四班", "五班"};
        const double boys[] = {60, 80, 70, 90, 50};
        const double girls[] = {100, 120, 110, 130, 95};
        for (int c = 0; c < 5; ++c) {
            // Two rows for each boy's sum, so the values are aggregated.
            for (double part : {boys[c] / 2, boys[c] / 2})
                add(classes[c], "男", part);
            add(classes[c], "女", girls[c]);
        }
    }
    void add(const char *klass, const char *sex, double score)
    {
        // Row 0 appends, so the rows stand in the order of the calls. The order of series and
        // categories follows from it.
        const long r = dw.insertRow(0);
        dw.setItem(r, "klass", QString::fromUtf8(klass));
        dw.setItem(r, "sex", QString::fromUtf8(sex));
        dw.setItem(r, "score", score);
    }
    QImage graphImage()
    {
        const QImage all = dw.renderView();
        const QRect r = dw.objectPixelRect(QStringLiteral("gr_1"), 0);
        // With no rectangle for the object the whole view is returned, so the pixel checks still
        // have a picture to look at.
        return r.isEmpty() ? all : all.copy(r);
    }
};

// Where pixels of one colour lie.
struct Spot {
    int count = 0;
    // The smallest rectangle around those pixels; a null QRect while count is 0.
    QRect box;
};
// Scans for the exact colour, so blended pixels at smoothed edges are not counted and do not widen
// the box.
Spot find(const QImage &img, const QColor &c)
{
    Spot s;
    const QRgb want = c.rgb();
    // The limits start inverted, left and top at the far end and right and bottom at -1, so that
    // the first hit sets all four.
    int l = img.width(), t = img.height(), r = -1, b = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == want) {
                ++s.count;
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
            }
    // Without a hit the limits are still inverted and would make a meaningless rectangle.
    if (s.count)
        s.box = QRect(QPoint(l, t), QPoint(r, b));
    return s;
}

// Tells a drawing from a blank picture. It compares with plain white, so it has meaning only while
// the graph keeps its default background.
int nonBackground(const QImage &img)
{
    int n = 0;
    const QRgb white = QColor(255, 255, 255).rgb();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) != white;
    return n;
}

} // namespace

// Reads the same rows twice, through the control's series functions and through graphData
// directly, so that both ways are held to one result.
TEST(GraphObject, SeriesAndCategoriesComeFromTheRows)
{
    Fixture f;
    ASSERT_EQ(f.dw.seriesCount(QStringLiteral("gr_1")), 2);
    EXPECT_EQ(f.dw.seriesName(QStringLiteral("gr_1"), 1), QStringLiteral("男"));
    EXPECT_EQ(f.dw.seriesName(QStringLiteral("gr_1"), 2), QStringLiteral("女"));
    // Series count from 1, so both 3, one past the last, and 0 must give an empty name.
    EXPECT_EQ(f.dw.seriesName(QStringLiteral("gr_1"), 3), QString());
    EXPECT_EQ(f.dw.seriesName(QStringLiteral("gr_1"), 0), QString());

    const auto g = rt::dw::graph::graphData(*f.dw.definition()->objectByName(QStringLiteral("gr_1")), f.dw.exprContext());
    EXPECT_EQ(g.categories.join(QLatin1Char(',')), QStringLiteral("一班,二班,三班,四班,五班"));
    EXPECT_EQ(g.series[0].values, (std::vector<double>{60, 80, 70, 90, 50})) << "two rows summed per class";
    EXPECT_EQ(g.series[1].values, (std::vector<double>{100, 120, 110, 130, 95}));
    EXPECT_EQ(g.title, QStringLiteral("各班成绩"));

    // Other aggregates, and one series when there is no series expression.
    ASSERT_EQ(f.dw.modify(QStringLiteral("gr_1.values='count(score for graph)' gr_1.series=''")), QString());
    const auto c = rt::dw::graph::graphData(*f.dw.definition()->objectByName(QStringLiteral("gr_1")), f.dw.exprContext());
    // ASSERT, since series[0] is read next and would be out of range in an empty list.
    ASSERT_EQ(c.series.size(), 1u);
    EXPECT_EQ(c.series[0].name, QStringLiteral("总分"));
    // Each class has three rows, two halves for the boys and one for the girls. Without a series
    // expression they all count into the one series, which takes its name from values.label.
    EXPECT_EQ(c.series[0].values, (std::vector<double>{3, 3, 3, 3, 3}));

    // No such graph: error values, nothing changes.
    long color = 7;
    EXPECT_EQ(f.dw.seriesCount(QStringLiteral("gr_2")), -1);
    EXPECT_EQ(f.dw.getSeriesStyle(QStringLiteral("gr_2"), QStringLiteral("男"), ColorType::Foreground, color), -1);
    // klass exists but is a column, so an object of the wrong kind must be refused just as a
    // missing one is.
    EXPECT_EQ(f.dw.setSeriesStyle(QStringLiteral("klass"), QStringLiteral("男"), ColorType::Foreground, 255), -1);
    // The failed read above must leave the caller's variable as it was.
    EXPECT_EQ(color, 7);
}

// Series colours are kept as text in an attribute of the graph object, under the series name. This
// test follows them from the setter through the syntax into a second control.
TEST(GraphObject, SeriesColoursAreKeptBySeriesNameAndTravelWithTheSyntax)
{
    Fixture f;
    const QString gr = QStringLiteral("gr_1");
    // Neither colour expected below is -5, so a getter that reports success without writing a
    // value is caught.
    long fore = -5, back = -5;
    ASSERT_EQ(f.dw.getSeriesStyle(gr, QStringLiteral("男"), ColorType::Foreground, fore), 1);
    ASSERT_EQ(f.dw.getSeriesStyle(gr, QStringLiteral("男"), ColorType::Background, back), 1);
    // Before a style is set, the foreground comes from the default palette by position. That
    // position counts from 0, while series numbers count from 1.
    EXPECT_EQ(fore, rt::graph::defaultForeColor(0));
    EXPECT_EQ(back, 0);

    EXPECT_EQ(f.dw.setSeriesStyle(gr, QStringLiteral("女"), ColorType::Foreground, 65280), 1);
    EXPECT_EQ(f.dw.setSeriesStyle(gr, QStringLiteral("女"), ColorType::Background, 67108864), 1) << "system colours kept";
    EXPECT_EQ(f.dw.setSeriesStyle(gr, QStringLiteral("无"), ColorType::Foreground, 255), -1) << "unknown series";
    // Both colours are read only after both were set, which shows that setting the background did
    // not drop the foreground, and that the refused call for the unknown series changed neither.
    ASSERT_EQ(f.dw.getSeriesStyle(gr, QStringLiteral("女"), ColorType::Foreground, fore), 1);
    ASSERT_EQ(f.dw.getSeriesStyle(gr, QStringLiteral("女"), ColorType::Background, back), 1);
    EXPECT_EQ(fore, 65280);
    EXPECT_EQ(back, 67108864);

    // The graph's text colour leaves series colours alone.
    ASSERT_EQ(f.dw.modify(QStringLiteral("gr_1.color='255'")), QString());
    ASSERT_EQ(f.dw.getSeriesStyle(gr, QStringLiteral("女"), ColorType::Foreground, fore), 1);
    EXPECT_EQ(fore, 65280);

    // A copy made from the syntax (as the preview makes) draws the same colours.
    rt::DataWindowControl copy;
    ASSERT_EQ(copy.create(f.dw.describe(QStringLiteral("DataWindow.Syntax"))), 1);
    // The syntax holds the definition but no rows, and series names come from the rows. Without
    // this copy the second control would have no series 女 to ask about.
    f.dw.rowsCopy(1, f.dw.rowCount(), rt::DWBuffer::Primary, &copy, 1, rt::DWBuffer::Primary);
    ASSERT_EQ(copy.getSeriesStyle(gr, QStringLiteral("女"), ColorType::Foreground, fore), 1);
    EXPECT_EQ(fore, 65280);
    // The text colour changed through modify must be in the copy as well, next to the series
    // colours and separate from them.
    EXPECT_EQ(copy.describe(QStringLiteral("gr_1.color")), QStringLiteral("255"));
}

TEST(GraphObject, PropertiesThroughDescribeModifyAndDotNotation)
{
    Fixture f;
    EXPECT_EQ(f.dw.describe(QStringLiteral("gr_1.type")), QStringLiteral("graph"));
    EXPECT_EQ(f.dw.describe(QStringLiteral("gr_1.graphtype")), QStringLiteral("7"));
    EXPECT_EQ(f.dw.describe(QStringLiteral("gr_1.spacing")), QStringLiteral("100")) << "not written: its default";
    EXPECT_EQ(f.dw.describe(QStringLiteral("gr_1.backcolor")), QStringLiteral("16777215"));
    EXPECT_EQ(f.dw.describe(QStringLiteral("gr_1.color")), QStringLiteral("0"));

    // Every DataWindow number is taken; anything else is refused.
    for (const auto &t : rt::graph::graphTypes()) {
        // Written through dot notation in the DataWindow's numbering, read back in the same
        // numbering, and then compared with the control's number that graphData translates it to.
        f.dw.object(QStringLiteral("gr_1.graphtype")) = t.dwValue;
        EXPECT_EQ(f.dw.getObjectProperty(QStringLiteral("gr_1.graphtype")), QString::number(t.dwValue));
        const auto g = rt::dw::graph::graphData(*f.dw.definition()->objectByName(QStringLiteral("gr_1")), f.dw.exprContext());
        EXPECT_EQ(g.type, t.controlValue) << t.name;
    }
    // The first two numbers lie just outside 1..17 at either end, the other two are not numbers.
    // modify answers with an error text, so a result that is not empty means the value was
    // refused.
    for (const char *bad : {"gr_1.graphtype=0", "gr_1.graphtype=18", "gr_1.graphtype='x'", "gr_1.spacing='abc'"})
        EXPECT_NE(f.dw.modify(QString::fromLatin1(bad)), QString()) << bad;
    // The refused values must leave the attribute alone. 16 is simply the number of the last entry
    // in graphTypes(), whose order is not that of the DataWindow's numbers.
    EXPECT_EQ(f.dw.describe(QStringLiteral("gr_1.graphtype")), QStringLiteral("16")) << "the last one taken";

    f.dw.object(QStringLiteral("gr_1.spacing")) = QStringLiteral("40");
    f.dw.object(QStringLiteral("gr_1.backcolor")) = QStringLiteral("67108864");
    EXPECT_EQ(f.dw.object(QStringLiteral("gr_1.spacing")).text(), QStringLiteral("40"));
    EXPECT_EQ(f.dw.object(QStringLiteral("gr_1.backcolor")).toLong(), 67108864L);
    const QString syntax = f.dw.describe(QStringLiteral("DataWindow.Syntax"));
    // Properties changed at run time must be written out with the syntax, or a control created
    // from it would fall back to the old graph.
    EXPECT_TRUE(syntax.contains(QStringLiteral("spacing=\"40\""))) << syntax.toStdString();
    EXPECT_TRUE(syntax.contains(QStringLiteral("graphtype=\"16\"")));
}

// Each type, two series of five categories: the drawing is not blank, both
// series' colours show, and where the type puts them.
TEST(GraphObject, EachTypeDrawsBothSeriesWhereItPutsThem)
{
    Fixture f;
    // Without the legend, whose swatches would show both colours anywhere.
    ASSERT_EQ(f.dw.modify(QStringLiteral("gr_1.legend='0'")), QString());
    // The expected colours come from the same defaults as the drawing, because find matches only
    // exact pixels.
    const QColor s1 = rt::resolveColor(rt::graph::defaultForeColor(0));
    const QColor s2 = rt::resolveColor(rt::graph::defaultForeColor(1));
    for (const auto &t : rt::graph::graphTypes()) {
        SCOPED_TRACE(t.name);
        f.dw.object(QStringLiteral("gr_1.graphtype")) = t.dwValue;
        const QImage img = f.graphImage();
        // With this variable set, each type leaves its picture in /tmp to look at. The checks are
        // the same either way.
        if (qEnvironmentVariableIsSet("VARN_GRAPH_PICTURES"))
            img.save(QStringLiteral("/tmp/graph_%1.png").arg(QString::fromLatin1(t.name)));
        ASSERT_GT(img.width(), 400);
        EXPECT_GT(nonBackground(img), 3000);
        const Spot a = find(img, s1), b = find(img, s2);
        // ASSERT, because a series without pixels has a null box and the position checks below
        // would then compare nothing real.
        ASSERT_GT(a.count, 20);
        ASSERT_GT(b.count, 20);
        const auto type = rt::graph::GraphType(t.controlValue);
        using T = rt::graph::GraphType;
        // No default case, so a compiler that warns about unhandled enum values points out a type
        // added without a check here. In all the cases y grows downwards, so a smaller top means
        // higher up.
        switch (type) {
        case T::ColGraph:
        case T::Col3DGraph:
        case T::Col3DObjGraph:
            // Side by side, series 1 first, on one base line; the second is taller.
            EXPECT_LT(a.box.left(), b.box.left());
            EXPECT_NEAR(a.box.bottom(), b.box.bottom(), 2);
            // The top of a box is that of the tallest column in the series: 90 for the boys
            // against 130 for the girls.
            EXPECT_LT(b.box.top(), a.box.top());
            break;
        case T::BarGraph:
        case T::Bar3DGraph:
        case T::Bar3DObjGraph:
            // The column checks turned on their side: series 1 lies above series 2, both start at
            // one left edge, and the 130 reaches further right than the 90.
            EXPECT_LT(a.box.top(), b.box.top());
            EXPECT_NEAR(a.box.left(), b.box.left(), 2);
            EXPECT_GT(b.box.right(), a.box.right());
            break;
        case T::ColStackGraph:
        case T::ColStack3DObjGraph:
        case T::AreaGraph:
            // The second series piled on the first.
            EXPECT_LT(b.box.top(), a.box.top());
            // The girls' lowest piece rests on the boys' smallest value, 50, and so ends above the
            // base line where the boys' pieces begin.
            EXPECT_LT(b.box.bottom(), a.box.bottom());
            break;
        case T::BarStackGraph:
        case T::BarStack3DObjGraph:
            EXPECT_GT(b.box.right(), a.box.right());
            // The girls' leftmost piece starts where the boys' bar of 50 ends, while the boys'
            // bars start at the axis.
            EXPECT_GT(b.box.left(), a.box.left());
            break;
        case T::LineGraph:
        case T::ScatterGraph:
            // A mark at every category, the second series higher.
            EXPECT_GT(a.box.width(), img.width() / 2);
            EXPECT_GT(b.box.width(), img.width() / 2);
            EXPECT_LT(b.box.top(), a.box.top());
            break;
        case T::Area3D:
        case T::Line3D:
            // The second series one row further back: up and to the right.
            EXPECT_GT(b.box.right(), a.box.right());
            EXPECT_LT(b.box.top(), a.box.top());
            break;
        case T::PieGraph:
        case T::Pie3D:
            // The first series is the outer ring.
            EXPECT_LT(a.box.top(), b.box.top());
            EXPECT_GT(a.box.right(), b.box.right());
            break;
        }
    }
}

// Each change is followed directly by a new picture, without an explicit redraw, so a stale
// drawing would fail here.
TEST(GraphObject, ColoursSpacingAndRedrawReachTheDrawing)
{
    Fixture f;
    const QColor green(0, 255, 0);
    // Green must be absent at first, or the count after setSeriesStyle would prove nothing.
    EXPECT_EQ(find(f.graphImage(), green).count, 0);
    ASSERT_EQ(f.dw.setSeriesStyle(QStringLiteral("gr_1"), QStringLiteral("男"), ColorType::Foreground, 65280), 1);
    QImage img = f.graphImage();
    EXPECT_GT(find(img, green).count, 100);
    // The old colour must be gone entirely: the style replaces the series' default wherever it was
    // drawn.
    EXPECT_EQ(find(img, rt::resolveColor(rt::graph::defaultForeColor(0))).count, 0);

    // The graph's background colour.
    f.dw.object(QStringLiteral("gr_1.backcolor")) = QStringLiteral("65535");
    img = f.graphImage();
    // Colour numbers hold red in the lowest byte, then green: 65535 is 255 + 255 * 256, full red
    // and full green, which is yellow.
    EXPECT_EQ(img.pixelColor(2, 2), QColor(255, 255, 0));

    // Less spacing: wider bars.
    const int wide100 = find(img, green).count;
    f.dw.object(QStringLiteral("gr_1.spacing")) = QStringLiteral("0");
    // Asks for over a tenth more green than at the default spacing of 100, so that a pixel of
    // rounding at the edges does not pass for wider bars.
    EXPECT_GT(find(f.graphImage(), green).count, wide100 * 11 / 10);
}

namespace {
bool havePdfToText() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }
} // namespace

TEST(GraphObject, APrintedGraphShowsItsTitleAndLegendInThePdf)
{
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
    rt::test::resetPrintHooks();
    Fixture f;
    // Removed with its contents when the test ends, so the file must be read before that.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("graph.pdf"));
    // With a file name set, print writes this PDF, which is read back below.
    f.dw.setObjectProperty(QStringLiteral("DataWindow.Print.FileName"), pdf);
    ASSERT_EQ(f.dw.print(), 1);
    // The dash makes pdftotext write to its standard output, from which p.output is filled.
    const rt::test::ProgramRun p = rt::test::runProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}, {}, 30000);
    ASSERT_TRUE(p.started && p.error.isEmpty()) << p.error.toStdString();
    const QString text = QString::fromUtf8(p.output);
    // The title, both series from the legend, the first and last category and both axis labels.
    // pdftotext finds only real text, so a graph printed as a bitmap would fail here.
    for (const char *want : {"各班成绩", "男", "女", "一班", "五班", "班级", "总分"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << " in " << text.toStdString();
}
