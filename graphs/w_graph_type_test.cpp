// The graph type dialog: the pick applied on confirm in the numbering of
// each kind of target, the message for no valid pick (before any test of
// the target), cancel and the close box, and targets that are none: a
// button, no parameter, a DataWindow without "gr_1", a DataStore.
#include "graphs/w_graph_type.h"

#include "graphs/graphs_test_support.h"
#include "graphs/uo_graph_gallery.h"
#include "runtime/dw/datastore.h"

namespace {

using graphstest::DialogTest;
using GraphType = DialogTest;

// The point of the picture inside a cell.
void pick(w_graph_type *w, int row, int col) { w->uo_1->pickAt(25 + 287 * (col - 1) + 100, 30 + 308 * (row - 1) + 100); }

// Runs the seventeen cells against both kinds of target, each time in a newly run dialog, by a
// click in the gallery and its OK button.
TEST_F(GraphType, EachCellSetsItsTypeInTheTargetsNumbering)
{
    struct Cell {
        int row, col;
        int control, dw;
    };
    // The two numberings differ by no fixed step, so both are spelled out: cell 1,1 is 0 and 1,
    // cell 2,1 is 15 in both, cell 2,5 is 14 and 17. Cell 2,6 is left out because it is empty.
    const Cell cells[] = {{1, 1, 0, 1},   {1, 2, 1, 2},   {1, 3, 6, 7},   {1, 4, 11, 12}, {1, 5, 12, 13}, {1, 6, 13, 14},
                          {2, 1, 15, 15}, {2, 2, 2, 3},   {2, 3, 7, 8},   {2, 4, 16, 16}, {2, 5, 14, 17}, {3, 1, 4, 5},
                          {3, 2, 9, 10},  {3, 3, 3, 4},   {3, 4, 8, 9},   {3, 5, 5, 6},   {3, 6, 10, 11}};
    for (const Cell &c : cells) {
        const bool open = run<w_graph_type>(QStringLiteral("w_graph_type"), gr, [&](w_graph_type *w) {
            EXPECT_EQ(w->io_passed, rt::Kind::Graph);
            EXPECT_EQ(w->uo_1->ii_row, 0) << "the gallery opens with nothing picked";
            // For row 1, column 2 the click lands at x = 25 + 287 + 100 = 412 and y = 30 + 100 =
            // 130.
            pick(w, c.row, c.col);
            rt::test::click(w->uo_1->cb_ok);
        });
        EXPECT_FALSE(open);
        EXPECT_EQ(gr->graphType(), c.control) << c.row << "," << c.col;

        run<w_graph_type>(QStringLiteral("w_graph_type"), dw, [&](w_graph_type *w) {
            EXPECT_EQ(w->io_passed, rt::Kind::DataWindow);
            pick(w, c.row, c.col);
            rt::test::click(w->uo_1->cb_ok);
        });
        EXPECT_EQ(dw->describe(QStringLiteral("gr_1.graphtype")), QString::number(c.dw)) << c.row << "," << c.col;
    }
    // No box at all means that each cell gave a valid pick and that its name was known in both
    // numberings.
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

// The button and the null target are there to show that the pick is judged before the target: they
// get the same message as the graph.
TEST_F(GraphType, NoValidPickIsReportedAndTheDialogStays)
{
    gr->setGraphType(6);
    for (rt::Object *target : {static_cast<rt::Object *>(gr), static_cast<rt::Object *>(button), static_cast<rt::Object *>(nullptr)}) {
        rt::test::clearMessageBoxes();
        // Two answers are queued, one for each box the body below brings up: the click with
        // nothing picked and the Return on the empty cell.
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        const bool open = run<w_graph_type>(QStringLiteral("w_graph_type"), target, [&](w_graph_type *w) {
            rt::test::click(w->uo_1->cb_ok);   // nothing picked
            EXPECT_TRUE(w->isOpen());
            pick(w, 2, 6);                      // the empty cell
            rt::test::pressKey(w, Qt::Key_Return);
            EXPECT_TRUE(w->isOpen());
        });
        // True because the body ends with the dialog still open, unlike in the tests where a valid
        // pick closes it.
        EXPECT_TRUE(open);
        ASSERT_EQ(rt::test::messageBoxes().size(), 2u);
        for (const auto &b : rt::test::messageBoxes()) {
            EXPECT_EQ(b.title, QStringLiteral("Morvel软件"));
            EXPECT_EQ(b.text, QStringLiteral("对不起，点击无效的图表类型!!!"));
        }
    }
    // Checked after all three targets, so none of the refused picks may have touched the graph.
    EXPECT_EQ(gr->graphType(), 6);
}

TEST_F(GraphType, CancelAndTheCloseBoxLeaveTheTarget)
{
    // Cell 2,5 would write 14 to the graph control, so a 6 at the end proves that the pick was
    // dropped.
    gr->setGraphType(6);
    run<w_graph_type>(QStringLiteral("w_graph_type"), gr, [&](w_graph_type *w) {
        pick(w, 2, 5);
        rt::test::click(w->uo_1->cb_cancel);
        EXPECT_FALSE(w->isOpen());
    });
    run<w_graph_type>(QStringLiteral("w_graph_type"), gr, [&](w_graph_type *w) {
        pick(w, 2, 5);
        rt::test::pressKey(w, Qt::Key_Escape);
        EXPECT_FALSE(w->isOpen());
    });
    run<w_graph_type>(QStringLiteral("w_graph_type"), dw, [&](w_graph_type *w) {
        pick(w, 2, 5);
        rt::test::closeBox(w);
        EXPECT_FALSE(w->isOpen());
    });
    EXPECT_EQ(gr->graphType(), 6);
    // The DataWindow would hold 17 if the close box had applied the pick.
    EXPECT_EQ(dw->describe(QStringLiteral("gr_1.graphtype")), QStringLiteral("7"));
}

TEST_F(GraphType, OtherParametersAreNoTargetAndRaiseNoError)
{
    // A button, no parameter, a DataWindow without "gr_1", a DataStore with one.
    auto *plain = new rt::DataWindowControl(host);
    plain->setInstanceName(QStringLiteral("dw_plain"));
    ASSERT_EQ(plain->create(QString::fromUtf8(graphstest::kPlainDw)), 1);
    rt::DataStore store;
    // The store does hold a "gr_1", yet it must count as no target, because the dialog takes only
    // a DataWindow control.
    ASSERT_EQ(store.create(QString::fromUtf8(graphstest::kGraphDw)), 1);
    // The whole syntax is kept, so that any change to the plain DataWindow would show, not just
    // one to a graph.
    const QString before = plain->describe(QStringLiteral("DataWindow.Syntax"));
    for (rt::Object *target : {static_cast<rt::Object *>(button), static_cast<rt::Object *>(nullptr),
                               static_cast<rt::Object *>(plain), static_cast<rt::Object *>(&store)}) {
        const bool open = run<w_graph_type>(QStringLiteral("w_graph_type"), target, [&](w_graph_type *w) {
            EXPECT_EQ(w->io_passed, rt::Kind::Invalid);
            // Cell 1,5 stands for 12 or 13, so a write to the store would show against the 7
            // expected at the end.
            pick(w, 1, 5);
            rt::test::click(w->uo_1->cb_ok);
        });
        EXPECT_FALSE(open) << "a valid pick closes silently";
    }
    // The pick was valid and the target is passed over without a word, so neither of the dialog's
    // messages may appear.
    EXPECT_TRUE(rt::test::messageBoxes().empty());
    EXPECT_TRUE(noSystemError());
    EXPECT_EQ(plain->describe(QStringLiteral("DataWindow.Syntax")), before);
    EXPECT_EQ(store.describe(QStringLiteral("gr_1.graphtype")), QStringLiteral("7"));
}

TEST_F(GraphType, TheWindow)
{
    run<w_graph_type>(QStringLiteral("w_graph_type"), gr, [&](w_graph_type *w) {
        EXPECT_EQ(w->title(), QStringLiteral("图表类型"));
        EXPECT_EQ(w->windowType(), rt::WindowType::Response);
        EXPECT_TRUE(w->controlMenu());
        EXPECT_TRUE(w->center());
        // The gallery is the window's only direct control; the OK and Cancel buttons are reached
        // through it, as uo_1->cb_ok and uo_1->cb_cancel.
        ASSERT_EQ(w->controls().size(), 1);
        EXPECT_EQ(w->controls().first(), w->uo_1);
        EXPECT_FALSE(w->uo_1->border());
    });
}

} // namespace
