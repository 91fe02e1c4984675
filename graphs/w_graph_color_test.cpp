// The colour dialog: what it shows at opening, the radio buttons loading
// the target's present colours, the series number, colours applied at once
// with repainting held and switched back on, the text-colour arm of a
// DataWindow, cancel and the close box putting back every colour (system
// colours verbatim), confirm keeping them, and targets that are none.
#include "graphs/w_graph_color.h"

#include "graphs/graphs_test_support.h"
#include "graphs/uo_color_selection.h"
#include "runtime/dw/datastore.h"

namespace {

using graphstest::DialogTest;
using rt::graph::ColorType;
using GraphColor = DialogTest;

// Composes a colour in the picker as a person does: the three edits, each
// left for the next (Enter would press the confirm button).
void pickColor(w_graph_color *w, int r, int g, int b)
{
    auto *p = w->uo_color_select;
    // Pairs each edit with its part of the colour, in the order red, green, blue.
    const std::pair<rt::SingleLineEdit *, int> parts[] = {{p->sle_red, r}, {p->sle_green, g}, {p->sle_blue, b}};
    for (const auto &[edit, v] : parts) {
        rt::test::type(edit, QString::number(v));
        rt::test::leave(edit);
    }
}
// Red is the low byte, then green, then blue: rgb(10, 20, 30) is 10 + 5120 + 1966080 = 1971210,
// and full red is just 255. The L suffixes keep the sum in long, the type the dialog uses for
// colours.
long rgb(int r, int g, int b) { return r + 256L * g + 65536L * b; }

// Opens the dialog three times: on a graph with three series, on the same graph cut down to one,
// and on a DataWindow whose graph has two.
TEST_F(GraphColor, OpeningShowsTheFirstSeriesForegroundAndTheSeriesRange)
{
    run<w_graph_color>(QStringLiteral("w_graph_color"), gr, [&](w_graph_color *w) {
        EXPECT_EQ(w->title(), QStringLiteral("颜色"));
        EXPECT_EQ(w->io_passed, rt::Kind::Graph);
        // Full red, the foreground of the first series.
        EXPECT_EQ(w->uo_color_select->uf_get_rgb(), 255);
        EXPECT_TRUE(w->rb_series_foreground->isChecked());
        EXPECT_TRUE(w->em_series->isEnabled());
        EXPECT_EQ(w->em_series->text(), QStringLiteral("1"));
        // The upper end comes from the target's series count, not from the "1~1" set in the
        // constructor.
        EXPECT_EQ(w->em_series->minMax(), QStringLiteral("1~3"));
        EXPECT_EQ(w->is_series_name, QStringLiteral("系列一"));
        EXPECT_EQ(w->il_seriescount, 3);
        EXPECT_EQ(w->rb_graph_textcolor->text(), QStringLiteral("图表网格线颜色"));
        EXPECT_EQ(w->gb_1->text(), QStringLiteral("系列轴"));
    });
    // One series: the number stays disabled at 1~1.
    gr->reset();
    gr->addSeries(QStringLiteral("唯一"));
    run<w_graph_color>(QStringLiteral("w_graph_color"), gr, [&](w_graph_color *w) {
        EXPECT_FALSE(w->em_series->isEnabled());
        EXPECT_EQ(w->em_series->minMax(), QStringLiteral("1~1"));
    });
    // A DataWindow's graph: its background read as text.
    dw->object(QStringLiteral("gr_1.backcolor")) = QStringLiteral("16777215");
    run<w_graph_color>(QStringLiteral("w_graph_color"), dw, [&](w_graph_color *w) {
        EXPECT_EQ(w->io_passed, rt::Kind::DataWindow);
        EXPECT_EQ(w->il_seriescount, 2);
        EXPECT_EQ(w->il_backcolor, 16777215);
        EXPECT_EQ(w->em_series->minMax(), QStringLiteral("1~2"));
        // The click reads the property's text again and turns it into a number, so the white set
        // above arrives in the picker as 16777215.
        rt::test::click(w->rb_graph_background);
        EXPECT_EQ(w->uo_color_select->uf_get_rgb(), 16777215);
    });
}

TEST_F(GraphColor, ColoursApplyAtOnceToTheCurrentSeriesAndTheButtonsLoadThePresentOnes)
{
    run<w_graph_color>(QStringLiteral("w_graph_color"), gr, [&](w_graph_color *w) {
        // No button has been clicked yet, so the colour goes to the starting choice, the first
        // series' foreground.
        pickColor(w, 10, 20, 30);
        EXPECT_EQ(grSeries(QStringLiteral("系列一"), ColorType::Foreground), rgb(10, 20, 30));
        EXPECT_TRUE(gr->redrawOn()) << "repainting switched back on";
        rt::test::click(w->rb_series_background);
        // Loads the first series' background, which is black here; the pick before it must not
        // have touched it.
        EXPECT_EQ(w->uo_color_select->uf_get_rgb(), 0);
        rt::test::click(w->rb_series_foreground);
        EXPECT_EQ(w->uo_color_select->uf_get_rgb(), rgb(10, 20, 30)) << "the changed colour, not the one at opening";

        // Series 2 by the spinner: the picker shows it, the next colour changes it only.
        rt::test::spin(w->em_series, 1);
        EXPECT_EQ(w->is_series_name, QStringLiteral("系列二"));
        // 65280 is 255 * 256, full green: stepping to 2 re-raised clicked on the checked
        // foreground button, which loaded the second series.
        EXPECT_EQ(w->uo_color_select->uf_get_rgb(), 65280);
        pickColor(w, 1, 2, 3);
        EXPECT_EQ(grSeries(QStringLiteral("系列二"), ColorType::Foreground), rgb(1, 2, 3));
        EXPECT_EQ(grSeries(QStringLiteral("系列一"), ColorType::Foreground), rgb(10, 20, 30));
        // Full blue, 255 * 65536: the third series is still as the fixture made it.
        EXPECT_EQ(grSeries(QStringLiteral("系列三"), ColorType::Foreground), 16711680);

        // With the graph background on, stepping leaves the picker alone.
        rt::test::click(w->rb_graph_background);
        const long shown = w->uo_color_select->uf_get_rgb();
        EXPECT_EQ(shown, 16777215);
        // The step still moves the current series to 3 although the picker stays put; the click on
        // the background button below then works on series 3.
        rt::test::spin(w->em_series, 1);
        EXPECT_EQ(w->uo_color_select->uf_get_rgb(), shown);
        rt::test::click(w->rb_series_background);
        EXPECT_EQ(w->uo_color_select->uf_get_rgb(), 0) << "series 3's background";
        pickColor(w, 9, 9, 9);
        EXPECT_EQ(grSeries(QStringLiteral("系列三"), ColorType::Background), rgb(9, 9, 9));

        rt::test::click(w->rb_graph_background);
        pickColor(w, 200, 200, 0);
        EXPECT_EQ(gr->backColor(), rgb(200, 200, 0));
        rt::test::click(w->rb_graph_textcolor);
        pickColor(w, 0, 0, 99);
        EXPECT_EQ(gr->textColor(), rgb(0, 0, 99));
        // Changing the graph's text colour must leave the series background set a moment ago.
        EXPECT_EQ(grSeries(QStringLiteral("系列三"), ColorType::Background), rgb(9, 9, 9));
        rt::test::click(w->cb_2);
        EXPECT_FALSE(w->isOpen());
    });
    // Read after the dialog has closed, so a restore run by mistake from the close handler would
    // show here.
    EXPECT_EQ(gr->backColor(), rgb(200, 200, 0)) << "confirm keeps what the target shows";
    EXPECT_EQ(grSeries(QStringLiteral("系列二"), ColorType::Foreground), rgb(1, 2, 3));
}

TEST_F(GraphColor, ADataWindowTakesColoursAsTextAndKeepsTheSeriesBackgroundUnderTheTextColour)
{
    // A background other than black is set beforehand on the first series, the one current at
    // opening, so that losing it under the text colour would be noticed.
    dw->setSeriesStyle(QStringLiteral("gr_1"), QStringLiteral("男"), ColorType::Background, rgb(5, 5, 5));
    run<w_graph_color>(QStringLiteral("w_graph_color"), dw, [&](w_graph_color *w) {
        rt::test::click(w->rb_graph_background);
        pickColor(w, 255, 255, 255);
        // Picked as three numbers and stored as text: 255 + 65280 + 16711680 = 16777215.
        EXPECT_EQ(dw->describe(QStringLiteral("gr_1.backcolor")), QStringLiteral("16777215"));
        rt::test::click(w->rb_graph_textcolor);
        pickColor(w, 255, 0, 0);
        EXPECT_EQ(dw->describe(QStringLiteral("gr_1.color")), QStringLiteral("255"));
        // Checks the branch of colorChanged that saves the background, changes gr_1.color and
        // writes the background back.
        EXPECT_EQ(dwSeries(QStringLiteral("男"), ColorType::Background), rgb(5, 5, 5));
        // That branch switches repainting on, off and on again, so the final state is worth its
        // own check.
        EXPECT_TRUE(dw->redrawOn());
        rt::test::click(w->cb_2);
    });
}

TEST_F(GraphColor, CancelAndTheCloseBoxPutEveryColourBack)
{
    // Larger than three bytes can hold, so it comes back whole only if the dialog kept the number
    // itself and not the picker's reading of it.
    gr->setBackColor(67108864);   // a system colour
    gr->setTextColor(rgb(1, 1, 1));
    // Series 2 is the one changed below, so its two colours are noted while they are still
    // untouched.
    const long fore2 = grSeries(QStringLiteral("系列二"), ColorType::Foreground);
    const long back2 = grSeries(QStringLiteral("系列二"), ColorType::Background);
    // Changes both graph colours and both colours of series 2. It runs once for each way of
    // leaving, and its first checks (255, then 0) also fail if the run before did not put the
    // colours back.
    auto changeEverything = [&](w_graph_color *w) {
        EXPECT_EQ(w->uo_color_select->uf_get_rgb(), 255);
        rt::test::click(w->rb_graph_background);
        // 67108864 is 4 * 16777216, so its low three bytes are all 0 and the picker shows black.
        EXPECT_EQ(w->uo_color_select->uf_get_rgb(), 0) << "the picker shows the low three bytes";
        pickColor(w, 1, 2, 3);
        rt::test::click(w->rb_graph_textcolor);
        pickColor(w, 4, 5, 6);
        rt::test::click(w->rb_series_foreground);
        // Moves to series 2 with the foreground button checked, so the next colour goes to that
        // series' foreground.
        rt::test::spin(w->em_series, 1);
        pickColor(w, 7, 8, 9);
        rt::test::click(w->rb_series_background);
        pickColor(w, 10, 11, 12);
        EXPECT_EQ(grSeries(QStringLiteral("系列二"), ColorType::Background), rgb(10, 11, 12));
    };
    // Also looks at series 1, which was not changed: restore writes every series, so a mix-up of
    // its indexes would show there.
    auto unchanged = [&] {
        EXPECT_EQ(gr->backColor(), 67108864) << "restored verbatim";
        EXPECT_EQ(gr->textColor(), rgb(1, 1, 1));
        EXPECT_EQ(grSeries(QStringLiteral("系列二"), ColorType::Foreground), fore2);
        EXPECT_EQ(grSeries(QStringLiteral("系列二"), ColorType::Background), back2);
        EXPECT_EQ(grSeries(QStringLiteral("系列一"), ColorType::Foreground), 255);
        EXPECT_TRUE(gr->redrawOn());
    };
    run<w_graph_color>(QStringLiteral("w_graph_color"), gr, [&](w_graph_color *w) {
        changeEverything(w);
        rt::test::click(w->cb_1);
        EXPECT_FALSE(w->isOpen());
    });
    unchanged();
    run<w_graph_color>(QStringLiteral("w_graph_color"), gr, [&](w_graph_color *w) {
        changeEverything(w);
        // The title bar sets no flag, so here the close handler itself has to do the restoring.
        rt::test::closeBox(w);
        EXPECT_FALSE(w->isOpen());
    });
    unchanged();
    run<w_graph_color>(QStringLiteral("w_graph_color"), gr, [&](w_graph_color *w) {
        changeEverything(w);
        // Esc reaches the cancel button, which the constructor marks with setCancel.
        rt::test::pressKey(w, Qt::Key_Escape);
    });
    unchanged();

    // The same for a DataWindow's graph, its colours as text.
    dw->object(QStringLiteral("gr_1.backcolor")) = QStringLiteral("67108864");
    const QString syntax = dw->describe(QStringLiteral("DataWindow.Syntax"));
    const long boy = dwSeries(QStringLiteral("男"), ColorType::Foreground);
    // Pass 0 leaves by the cancel button, pass 1 by the close box. The second pass starts from the
    // colours the first one restored.
    for (int how = 0; how < 2; ++how) {
        run<w_graph_color>(QStringLiteral("w_graph_color"), dw, [&](w_graph_color *w) {
            rt::test::click(w->rb_graph_background);
            pickColor(w, 1, 2, 3);
            rt::test::click(w->rb_graph_textcolor);
            pickColor(w, 4, 5, 6);
            rt::test::click(w->rb_series_foreground);
            pickColor(w, 7, 8, 9);
            EXPECT_EQ(dwSeries(QStringLiteral("男"), ColorType::Foreground), rgb(7, 8, 9));
            if (how == 0)
                rt::test::click(w->cb_1);
            else
                rt::test::closeBox(w);
        });
        EXPECT_EQ(dw->describe(QStringLiteral("gr_1.backcolor")), QStringLiteral("67108864"));
        // Restored as text made from the number read at opening.
        EXPECT_EQ(dw->describe(QStringLiteral("gr_1.color")), QStringLiteral("0"));
        EXPECT_EQ(dwSeries(QStringLiteral("男"), ColorType::Foreground), boy);
        EXPECT_TRUE(dw->redrawOn());
    }
    (void)syntax;
}

TEST_F(GraphColor, OtherParametersAreNoTarget)
{
    // A DataWindow control that the dialog does not accept as a target; the syntax noted below
    // shows whether anything was written to it.
    auto *plain = new rt::DataWindowControl(host);
    plain->setInstanceName(QStringLiteral("dw_plain"));
    ASSERT_EQ(plain->create(QString::fromUtf8(graphstest::kPlainDw)), 1);
    // Built from the same syntax as a graph DataWindow, but it is a DataStore and not a control,
    // so it is no target either.
    rt::DataStore store;
    ASSERT_EQ(store.create(QString::fromUtf8(graphstest::kGraphDw)), 1);
    const QString before = plain->describe(QStringLiteral("DataWindow.Syntax"));
    // A button, a null, the plain DataWindow and the store must all end in the same Invalid kind.
    for (rt::Object *target : {static_cast<rt::Object *>(button), static_cast<rt::Object *>(nullptr),
                               static_cast<rt::Object *>(plain), static_cast<rt::Object *>(&store)}) {
        const bool open = run<w_graph_color>(QStringLiteral("w_graph_color"), target, [&](w_graph_color *w) {
            EXPECT_EQ(w->io_passed, rt::Kind::Invalid);
            EXPECT_EQ(w->uo_color_select->uf_get_rgb(), 0);
            // No target means a series count of 0, so the number keeps its disabled state from the
            // constructor.
            EXPECT_FALSE(w->em_series->isEnabled());
            // The picker still works, but colorChanged finds no target and writes nowhere.
            pickColor(w, 50, 60, 70);
            rt::test::click(w->rb_graph_background);
            EXPECT_EQ(w->uo_color_select->uf_get_rgb(), rgb(50, 60, 70)) << "the graph buttons do nothing";
            rt::test::click(w->rb_series_background);
            EXPECT_EQ(w->uo_color_select->uf_get_rgb(), 0) << "the series buttons load black";
            pickColor(w, 1, 1, 1);
            // With no target the cancel has nothing to restore, yet it must still close the
            // window.
            rt::test::click(w->cb_1);
        });
        EXPECT_FALSE(open);
    }
    EXPECT_TRUE(noSystemError());
    // The whole syntax is compared, so a write to any property it contains would be caught.
    EXPECT_EQ(plain->describe(QStringLiteral("DataWindow.Syntax")), before);
    EXPECT_TRUE(plain->redrawOn());
}

} // namespace
