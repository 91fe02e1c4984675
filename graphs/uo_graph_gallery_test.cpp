// The gallery: its hit grid (cells, names, labels and borders), the beeps
// outside the grid and on the empty cell, the pick kept by a click outside,
// a real click and double-click on the picture, and Enter and Esc.
#include "graphs/uo_graph_gallery.h"

#include "graphs/graphs_test_support.h"
#include "runtime/ui/units.h"

namespace {

// Drives a gallery placed on a fresh host window for each test and reads the result back through
// uf_query_gallery. Most tests call pickAt with computed points, which checks the cell arithmetic
// without a mouse; the last one sends real clicks and keys. The handlers set up here count
// gallery_ok and gallery_cancel, so a test can tell a confirmed pick from a mere one. Expected
// points follow from the grid's corner (25, 30) and its cell size of 287 by 308 units.
class Gallery : public graphstest::DialogTest {
protected:
    // The base fixture goes first, and both counters are attached before the window opens, so no
    // event raised from then on is missed. If the open fails, the ASSERT ends the setup and the
    // test body does not run.
    void SetUp() override
    {
        DialogTest::SetUp();
        w = new rt::Window;
        w->setClassName(QStringLiteral("w_gallery_host"));
        w->resize(2400, 1300);
        g = rt::create<uo_graph_gallery>(w, QStringLiteral("uo_1"));
        g->on(QStringLiteral("gallery_ok"), [this] { ++oks; });
        g->on(QStringLiteral("gallery_cancel"), [this] { ++cancels; });
        ASSERT_EQ(rt::open(w), 1);
    }
    // Undoes SetUp in reverse: the window closes while the base fixture is still up.
    void TearDown() override
    {
        rt::closeWindow(w);
        DialogTest::TearDown();
    }
    struct Pick {
        int ret, row, col;
        QString type;
    };
    // Row and column start at -1, which is no cell and not the "nothing picked" 0 either, and the
    // type starts as a marker text. A test can so tell an argument that was written from one left
    // alone.
    Pick query(const QString &before = QStringLiteral("unchanged")) const
    {
        Pick p{0, -1, -1, before};
        p.ret = g->uf_query_gallery(p.row, p.col, p.type);
        return p;
    }
    // A click of the mouse at a point of the picture (units).
    void clickPicture(const QPoint &units)
    {
        // The pointer is moved before the click because the gallery takes its point from PointerX
        // and PointerY. The point goes from units to pixels to screen coordinates.
        rt::test::setPointerPosition(g->p_gallery->widget()->mapToGlobal(rt::unitsToPixels(units)));
        rt::test::clickAt(g->p_gallery, units);
    }
    rt::Window *w = nullptr;
    uo_graph_gallery *g = nullptr;
    int oks = 0, cancels = 0;
};

TEST_F(Gallery, TheControlsAndThePictureSize)
{
    EXPECT_EQ(g->width(), 2267);
    EXPECT_EQ(g->height(), 1072);
    EXPECT_EQ(g->p_gallery->width(), 1795) << "the frame's size less 20";
    EXPECT_EQ(g->p_gallery->height(), 988);
    QStringList names;
    for (auto *c : g->controls())
        names << c->instanceName();
    EXPECT_EQ(names, (QStringList{"p_gallery", "st_1", "cb_ok", "cb_cancel", "mle_1"}));
    // The highlight label stays hidden until a cell is picked.
    EXPECT_FALSE(g->st_1->isVisible());
    EXPECT_EQ(g->cb_ok->text(), QStringLiteral("确定(&O)"));
    EXPECT_EQ(g->cb_cancel->text(), QStringLiteral("取消(&C)"));
    const Pick p = query();
    EXPECT_EQ(p.ret, 0) << "nothing picked yet";
    // The 0 was written by the query, as the argument went in as -1.
    EXPECT_EQ(p.row, 0);
    EXPECT_EQ(p.col, 0);
    EXPECT_EQ(p.type, QStringLiteral("unchanged"));
}

TEST_F(Gallery, EveryCellAnswersItsTypeAndLabel)
{
    struct Cell {
        int row, col;
        const char *type, *label;
    };
    // Seventeen entries for eighteen cells: row 2, column 6 is left out because it is the empty
    // one. Captions repeat across rows, so only the type name tells such cells apart.
    const Cell cells[] = {
        {1, 1, "areagraph", "Area"},          {1, 2, "bargraph", "Bar"},          {1, 3, "colgraph", "Column"},
        {1, 4, "linegraph", "Line"},          {1, 5, "piegraph", "Pie"},          {1, 6, "scattergraph", "Scatter"},
        {2, 1, "area3d", "Area"},             {2, 2, "bar3dgraph", "Bar"},        {2, 3, "col3dgraph", "Column"},
        {2, 4, "line3d", "Line"},             {2, 5, "pie3d", "Pie"},             {3, 1, "barstackgraph", "Bar"},
        {3, 2, "colstackgraph", "Column"},    {3, 3, "bar3dobjgraph", "Bar"},     {3, 4, "col3dobjgraph", "Column"},
        {3, 5, "barstack3dobjgraph", "Bar"},  {3, 6, "colstack3dobjgraph", "Column"},
    };
    // Label positions: columns step by the cell width, 287, but rows step by 318, ten more than
    // the cell height, so the y values can't be derived from kRowHeight.
    const int xs[] = {112, 399, 686, 973, 1260, 1547}, ys[] = {256, 574, 892};
    for (const Cell &c : cells) {
        SCOPED_TRACE(c.type);
        // Aims 100 units right of and below the cell's corner. For row 2, column 3 that is x = 25
        // + 574 + 100 = 699 and y = 30 + 308 + 100 = 438.
        g->pickAt(25 + 287 * (c.col - 1) + 100, 30 + 308 * (c.row - 1) + 100);
        const Pick p = query();
        EXPECT_EQ(p.ret, 1);
        EXPECT_EQ(p.row, c.row);
        EXPECT_EQ(p.col, c.col);
        EXPECT_EQ(p.type, QString::fromLatin1(c.type));
        EXPECT_TRUE(g->st_1->isVisible());
        EXPECT_EQ(g->st_1->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(g->st_1->x(), xs[c.col - 1]);
        EXPECT_EQ(g->st_1->y(), ys[c.row - 1]);
    }
    EXPECT_EQ(rt::test::beepCount(), 0);
}

TEST_F(Gallery, TheGridsBordersAndCorners)
{
    struct Case {
        int x, y, row, col;
    };
    // Each cell owns its left and top edge but not the next one's: 25 + 287 = 312 opens column 2
    // and 30 + 308 = 338 opens row 2. The last point inside is 25 + 6 * 287 - 1 = 1746 and 30 + 3
    // * 308 - 1 = 953.
    const Case cases[] = {{25, 30, 1, 1},   {311, 30, 1, 1}, {312, 30, 1, 2},
                          {25, 337, 1, 1},  {25, 338, 2, 1}, {1746, 953, 3, 6}};
    for (const Case &c : cases) {
        g->pickAt(c.x, c.y);
        const Pick p = query();
        EXPECT_EQ(p.row, c.row) << c.x << "," << c.y;
        EXPECT_EQ(p.col, c.col) << c.x << "," << c.y;
    }
    EXPECT_EQ(query().type, QStringLiteral("colstack3dobjgraph"));
    EXPECT_EQ(g->st_1->text(), QStringLiteral("Column"));
    EXPECT_EQ(g->st_1->x(), 1547);
    EXPECT_EQ(g->st_1->y(), 892);
    EXPECT_EQ(rt::test::beepCount(), 0);

    // Outside: a beep each; the pick and its label are kept.
    int beeps = 0;
    // Each point lies one unit beyond one border (left, right, top, bottom) with the other
    // coordinate well inside, so a single wrong comparison shows up alone.
    for (const QPoint &out : {QPoint(24, 500), QPoint(1747, 500), QPoint(500, 29), QPoint(500, 954)}) {
        // Picks row 1, column 1 afresh; being inside, it adds no beep, so the count rises by one a
        // pass.
        g->pickAt(25, 30);
        ASSERT_TRUE(g->st_1->isVisible());
        g->pickAt(out.x(), out.y());
        EXPECT_EQ(rt::test::beepCount(), ++beeps);
        EXPECT_TRUE(g->st_1->isVisible());
        EXPECT_EQ(g->st_1->text(), QStringLiteral("Area"));
        EXPECT_EQ(g->st_1->x(), 112);
        const Pick p = query();
        EXPECT_EQ(p.ret, 1) << "the earlier pick still answers";
        EXPECT_EQ(p.type, QStringLiteral("areagraph"));
        EXPECT_EQ(p.row, 1);
        EXPECT_EQ(p.col, 1);
    }
}

TEST_F(Gallery, TheEmptyCellBeepsAndAnswersNothing)
{
    // Picks the cell in row 1, column 5 first, so the label is showing and the next click has
    // something to hide.
    g->pickAt(1300, 200);
    g->pickAt(25 + 287 * 5 + 10, 30 + 308 + 10);
    EXPECT_EQ(rt::test::beepCount(), 1);
    EXPECT_FALSE(g->st_1->isVisible());
    // The member holds "error" for the empty cell; the query turns that into a return of 0 and
    // leaves the caller's type alone, while row and column are still reported.
    EXPECT_EQ(g->is_graphtype, QStringLiteral("error"));
    const Pick p = query();
    EXPECT_EQ(p.ret, 0);
    EXPECT_EQ(p.row, 2);
    EXPECT_EQ(p.col, 6);
    EXPECT_EQ(p.type, QStringLiteral("unchanged"));
}

TEST_F(Gallery, ClicksDoubleClicksAndKeys)
{
    // A click of the mouse on the pie cell picks it.
    clickPicture(QPoint(25 + 287 * 4 + 140, 30 + 150));
    EXPECT_EQ(query().type, QStringLiteral("piegraph"));
    EXPECT_TRUE(g->st_1->isVisible());
    EXPECT_EQ(oks, 0);

    // A double-click on the 3D column cell picks it and confirms once.
    const QPoint col3d(25 + 287 * 2 + 140, 30 + 308 + 150);
    // doubleClick is given no point, so the pointer position alone decides the cell: x = 739 and y
    // = 488 fall in column 3, row 2.
    rt::test::setPointerPosition(g->p_gallery->widget()->mapToGlobal(rt::unitsToPixels(col3d)));
    rt::test::doubleClick(g->p_gallery);
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(query().type, QStringLiteral("col3dgraph"));

    // The key goes to the window, not to a button, and must still reach the confirm; Esc below
    // does the same for the cancel.
    rt::test::pressKey(w, Qt::Key_Return);
    EXPECT_EQ(oks, 2);
    rt::test::pressKey(w, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    rt::test::click(g->cb_cancel);
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(query().type, QStringLiteral("col3dgraph")) << "the buttons leave the pick";
}

} // namespace
