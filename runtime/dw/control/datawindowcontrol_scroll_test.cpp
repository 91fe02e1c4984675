// The DataWindow control: scrolling, the pointer, drag and
// drop, the preview and page functions.
#include "runtime/dw/control/datawindowcontrol_test_support.h"

using namespace dwctest;

// ---- scrolling, pointer, drag and drop ---------------------------------------------------

TEST(DataWindowView, ScrollingKeepsWholeRowsAndReportsThePage)
{
    // 200 px high: an 18 px header and 19 px rows, so 9 rows fit.
    Grid g;
    g.rows(100);
    // Gathers the first argument of each scrollvertical event, so the size tells how many events a
    // call raised and the last entry where it ended.
    std::vector<qlonglong> scrolled;
    g.dw.on("scrollvertical", [&](rt::Args &a) { scrolled.push_back(a[0].toLongLong()); });
    EXPECT_EQ(g.dw.describe(QStringLiteral("DataWindow.FirstRowOnPage")), QStringLiteral("1"));
    EXPECT_EQ(g.dw.describe(QStringLiteral("DataWindow.LastRowOnPage")), QStringLiteral("9"));
    // The view moves only as far as it must: row 50 becomes the last of the 9 rows shown, so the
    // first is 50 - 9 + 1 = 42.
    EXPECT_EQ(g.dw.scrollToRow(50), 1);
    EXPECT_EQ(g.dw.getRow(), 50);
    EXPECT_EQ(g.dw.firstRowOnPage(), 42);
    EXPECT_EQ(g.dw.lastRowOnPage(), 50);
    ASSERT_EQ(scrolled.size(), 1u);
    // 41 rows lie above row 42, and a 19 px detail band is 76 units, so the event carries 41 * 76
    // = 3116.
    EXPECT_EQ(scrolled.back(), 41 * 76) << "units: a whole number of detail bands";
    // From the first row on the page, one row back moves the view by exactly one row.
    g.dw.setRow(g.dw.firstRowOnPage());
    g.dw.scrollPriorRow();
    EXPECT_EQ(g.dw.getRow(), 41);
    EXPECT_EQ(g.dw.firstRowOnPage(), 41);
    EXPECT_EQ(g.dw.lastRowOnPage(), 49);
    // A row already shown does not scroll.
    g.dw.scrollToRow(45);
    EXPECT_EQ(g.dw.firstRowOnPage(), 41);
    // Paging counts from the first row shown, not from the current row: 41 + 9 = 50, where
    // counting from row 45 would give 54. The row reached is also the return value.
    EXPECT_EQ(g.dw.scrollNextPage(), 50);
    EXPECT_EQ(g.dw.getRow(), 50);
    // A number past the end is taken as the last row, while row 0 is refused with -1.
    g.dw.scrollToRow(1000);
    EXPECT_EQ(g.dw.getRow(), 100);
    EXPECT_EQ(g.dw.lastRowOnPage(), 100);
    EXPECT_EQ(g.dw.scrollToRow(0), -1);
}

namespace {

// Counts the paintings of a widget.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget; true would swallow the paint and leave the
        // widget undrawn.
        return false;
    }
};

} // namespace

// Each step repaints the rows; a scroll bar is painted again exactly when
// what it shows changes (a page of a long list moves its thumb by less than
// a pixel), and its value follows every step.
TEST(DataWindowView, ScrollBarsRepaintOnlyWhenTheyLookDifferent)
{
    Grid g;
    g.rows(3000);
    g.dw.setRow(1);
    // Delivers the paints still waiting from the setup, which would otherwise be counted in the
    // first step.
    QApplication::processEvents();
    QScrollBar *vbar = nullptr, *hbar = nullptr;
    // The conditional yields the pointer variable itself, so the assignment fills vbar or hbar by
    // the bar's orientation.
    for (QScrollBar *b : g.dw.widget()->findChildren<QScrollBar *>())
        (b->orientation() == Qt::Vertical ? vbar : hbar) = b;
    ASSERT_TRUE(vbar && hbar);
    ASSERT_TRUE(vbar->isVisible());
    PaintCount grid, vertical, horizontal;
    // A filter gets the paint events of the one widget it is installed on, so a bar's paint does
    // not count as the grid's.
    g.dw.widget()->installEventFilter(&grid);
    vbar->installEventFilter(&vertical);
    hbar->installEventFilter(&horizontal);
    const struct {
        const char *step;
        std::function<void()> run;
    } steps[] = {
        {"next page", [&] { g.dw.scrollNextPage(); }},
        {"next page again", [&] { g.dw.scrollNextPage(); }},
        {"next row", [&] { g.dw.scrollNextRow(); }},
        {"select a row", [&] { g.dw.selectRow(g.dw.getRow(), true); }},
        {"to the middle", [&] { g.dw.scrollToRow(1500); }},
        {"prior page", [&] { g.dw.scrollPriorPage(); }},
        {"to the last row", [&] { g.dw.scrollToRow(3000); }},
        {"to the first row", [&] { g.dw.scrollToRow(1); }},
    };
    // Steps sorted by whether the bar's picture changed. If all fell on one side, the check of
    // painted against looksDifferent would be tested in one direction only.
    int unchanged = 0, changed = 0;
    for (const auto &s : steps) {
        // grab() sends the bar a paint event of its own, which the filter counts too. The counters
        // are therefore zeroed after this picture, and the bar's count is read into painted before
        // the second picture is taken.
        const QImage before = vbar->grab().toImage();
        const int value = vbar->value();
        const long top = g.dw.firstRowOnPage();
        grid.paints = vertical.paints = horizontal.paints = 0;
        s.run();
        // A repaint that the step merely requested is delivered here; without this the counts
        // would still be 0.
        QApplication::processEvents();
        const bool painted = vertical.paints > 0;
        const bool looksDifferent = vbar->grab().toImage() != before;
        (looksDifferent ? changed : unchanged) += 1;
        EXPECT_GE(grid.paints, 1) << s.step;
        EXPECT_EQ(painted, looksDifferent) << s.step;
        EXPECT_EQ(horizontal.paints, 0) << s.step;
        // The value must move exactly when the first row shown does: selecting a row leaves both
        // as they were, going to row 1500 changes both.
        EXPECT_EQ(vbar->value() != value, g.dw.firstRowOnPage() != top) << s.step;
    }
    // both kinds of step were met
    EXPECT_GE(unchanged, 2);
    EXPECT_GE(changed, 2);
}

// 800 units over 175 px make 400 units 87.5 px, hence the expected shift of 88 px give or take
// one. The position read back has a tolerance of 3 units because one pixel is about 4.6 units: 88
// px would read as 402.
TEST(DataWindowView, HorizontalScrollPositionMovesEveryBand)
{
    Grid g(rt::dw::testdefs::kGrid, 800, 800);   // 175 px wide: the grid is wider
    g.rows(2);
    const QRect head = g.rect("name_t", 0), cell = g.rect("name", 1);
    EXPECT_EQ(g.dw.modify(QStringLiteral("DataWindow.HorizontalScrollPosition=400")), QString());
    const int pos = g.dw.describe(QStringLiteral("DataWindow.HorizontalScrollPosition")).toInt();
    EXPECT_NEAR(pos, 400, 3);
    const int dx = head.left() - g.rect("name_t", 0).left();
    EXPECT_NEAR(dx, 88, 1);
    // Header and detail must shift by the very same pixels, with no tolerance, or the captions
    // would drift off their columns.
    EXPECT_EQ(cell.left() - g.rect("name", 1).left(), dx);
}

TEST(DataWindowView, ClicksReportTheObjectAndRowUnderThePointer)
{
    Grid g;
    g.rows(3);
    g.dw.setRow(2);
    QStringList log;
    record(g.dw, log, {"clicked", "rowfocuschanged"});
    g.click("name_t", 0);
    EXPECT_EQ(g.dw.getRow(), 2) << "a header click moves no row";
    // Recording began after setRow(2), so a single entry means that the click raised clicked and
    // no rowfocuschanged.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral(",0,name_t)"))) << log[0].toStdString();
    // Below the last row: row 0 and the DataWindow itself.
    log.clear();
    // The point is in units, 4 to a pixel vertically: 700 is 175 px down, below the end of row 3
    // at 18 + 3 * 19 = 75 px.
    rt::test::clickAt(g.dw.control(), QPoint(200, 700));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral(",0,datawindow)"))) << log[0].toStdString();
    // Starts at -1, which is no row, so the 3 expected below can only have been written by
    // objectAt.
    long row = -1;
    const DWObject dwo = g.dw.objectAt(g.unitsAt("sex", 3), &row);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(dwo.Name, QStringLiteral("sex"));
    EXPECT_EQ(dwo.Type, QStringLiteral("column"));
    EXPECT_EQ(dwo.Band, QStringLiteral("detail"));
    EXPECT_EQ(g.dw.objectAt(g.unitsAt("score_t", 0)).Type, QStringLiteral("text"));
    // A clicked script answering 1 keeps the current row.
    g.dw.on("clicked", []() { return 1; });
    g.click("code", 3);
    EXPECT_EQ(g.dw.getRow(), 2);
}

// Works from the pointer's screen position without a click, and answers the object's name, a tab
// and the row, with row 0 for the header. Where no object lies under the pointer the answer is
// empty, whereas a click there reports "datawindow".
TEST(DataWindowView, GetObjectAtPointer)
{
    Grid g;
    g.rows(3);
    auto pointAt = [&](const QPoint &px) { rt::test::setPointerPosition(g.dw.widget()->mapToGlobal(px)); };
    pointAt(g.rect("code", 3).center());
    EXPECT_EQ(g.dw.getObjectAtPointer(), QStringLiteral("code\t3"));
    pointAt(g.rect("score_t", 0).center());
    EXPECT_EQ(g.dw.getObjectAtPointer(), QStringLiteral("score_t\t0"));
    // Inside the widget but right of and below the cells; the next point lies outside the widget
    // altogether.
    pointAt(QPoint(690, 190));
    EXPECT_EQ(g.dw.getObjectAtPointer(), QString());
    pointAt(QPoint(-5, 10));
    EXPECT_EQ(g.dw.getObjectAtPointer(), QString());
}

// The same control is dragged from and dropped on. The event's first argument must be that
// control, and the next two the row and object at the drop point, so a drop on the code cell of
// row 4 logs "4,code".
TEST(DataWindowView, RowsDragAndDropWithinOneControl)
{
    Grid g;
    g.rows(5);
    g.dw.setDragAuto(true);
    QStringList log;
    QObject *source = nullptr;
    g.dw.on("dragdrop", [&](rt::Args &a) {
        source = a[0].value<QObject *>();
        log << argText(rt::Args{a[1], a[2]});
        // Move the row under the pointer after the one dragged.
        g.dw.rowsMove(g.dw.getRow(), g.dw.getRow(), rt::DWBuffer::Primary, &g.dw, a[1].toLongLong(), rt::DWBuffer::Primary);
    });
    g.dw.setRow(1);
    rt::test::dragDrop(g.dw.control(), g.dw.control(), g.unitsAt("code", 4));
    EXPECT_EQ(source, &g.dw) << "the source is the DataWindow control";
    EXPECT_EQ(log, QStringList{QStringLiteral("4,code")});
}

TEST(DataWindowView, ForPageFollowsTheRowsOnScreen)
{
    // A marker visible on the first row of the page only.
    const char *const syntax = R"DW(release 8;
datawindow(units=0 color=16777215 processing=0 )
header(height=0 )
detail(height=80 )
table(column=(type=long name=n dbname="t.n" ) )
column(band=detail id=1 x="100" y="4" height="72" width="300" name=n font.face="宋体" font.height="-9" )
text(band=detail text="▲" x="10" y="4" height="72" width="60" name=st_up visible="0~tIF (GetRow() <> 1 AND GetRow() = First(GetRow() FOR Page), 1, 0)" font.face="宋体" font.height="-9" )
)DW";
    Grid g(syntax, 2000, 400);   // 100 px high: 5 rows
    for (int i = 1; i <= 20; ++i)
        g.dw.setItem(g.dw.insertRow(0), "n", i);
    // An object whose visible expression gives 0 has an empty rectangle, so this lists the rows
    // for which st_up is shown.
    auto markedRows = [&]() {
        QList<long> rows;
        for (long r = 1; r <= 20; ++r)
            if (!g.rect("st_up", r).isEmpty())
                rows << r;
        return rows;
    };
    EXPECT_TRUE(markedRows().isEmpty()) << "row 1 is the first row of all";
    // With 5 rows on screen, row 12 comes in as the last one and the first is 12 - 5 + 1 = 8. The
    // marker must follow that without any change of the data.
    g.dw.scrollToRow(12);
    EXPECT_EQ(g.dw.firstRowOnPage(), 8);
    EXPECT_EQ(markedRows(), QList<long>{8});
}

// ---- preview and pages -------------------------------------------------------------------

TEST(DataWindowView, PreviewShowsPagesAndServesPageFunctions)
{
    // A4 body: 1075 - 18 px header = 1057 px, 55 rows of 19 px a page.
    Grid g;
    // 120 rows make pages of 55, 55 and 10 rows, starting at rows 1, 56 and 111. Row 60 is thus on
    // page 2, and page() gives these numbers before the preview is switched on.
    g.rows(120);
    EXPECT_EQ(g.dw.describe(QStringLiteral("Evaluate('pagecount()',1)")), QStringLiteral("3"));
    EXPECT_EQ(g.dw.describe(QStringLiteral("Evaluate('page()',60)")), QStringLiteral("2"));
    EXPECT_EQ(g.dw.describe(QStringLiteral("Evaluate('page()',0)")), QStringLiteral("1"));
    g.dw.scrollToRow(70);
    EXPECT_EQ(g.dw.modify(QStringLiteral("DataWindow.Print.Preview=Yes DataWindow.Print.Preview.Rulers=Yes")), QString());
    EXPECT_EQ(g.dw.firstRowOnPage(), 56) << "the preview opens on the current row's page";
    EXPECT_EQ(g.dw.editorWidget(), nullptr);
    g.dw.scrollToRow(1);
    // Shrinks the page so that the grey beside it comes into the picture.
    g.dw.setObjectProperty(QStringLiteral("DataWindow.Print.Preview.Zoom"), QStringLiteral("25"));
    const QImage img = g.dw.renderView();
    const QRgb grey = qRgb(128, 128, 128);
    EXPECT_GT(pixelsOf(img, QRect(img.width() - 60, 100, 50, 50), grey), 0) << "beside the page";
    EXPECT_GT(pixelsOf(img, QRect(60, 40, 20, 20), qRgb(255, 255, 255)), 0) << "the paper";
    EXPECT_EQ(QColor(img.pixel(5, 100)), QColor(240, 240, 240)) << "the left ruler";
    // In the preview the first and last row are those of the printed page, 1 to 55, not the 9 rows
    // that fit the normal view.
    EXPECT_EQ(g.dw.firstRowOnPage(), 1);
    EXPECT_EQ(g.dw.lastRowOnPage(), 55);
    g.dw.scrollNextPage();
    EXPECT_EQ(g.dw.firstRowOnPage(), 56);
    EXPECT_EQ(g.dw.getRow(), 56);
    // Row 115 is past row 110, the end of page 2, so page 3 opens at its first row, 111; one page
    // back starts at 56 again.
    g.dw.scrollToRow(115);
    EXPECT_EQ(g.dw.firstRowOnPage(), 111);
    g.dw.scrollPriorPage();
    EXPECT_EQ(g.dw.firstRowOnPage(), 56);
    g.dw.modify(QStringLiteral("DataWindow.Print.Preview=No"));
    EXPECT_EQ(g.dw.renderView().pixel(600, 150), qRgb(255, 255, 255));
}
