// The RGB picker: showing a colour (the low three bytes, negative values), the steps of
// the scroll bars with their bounds, the edits that take 0..255 and refuse
// the rest with a beep, and color_changed once per change of the user.
#include "graphs/uo_color_selection.h"

#include "graphs/graphs_test_support.h"

namespace {

// Puts a picker in a window of its own beside the base fixture's host, and logs the packed colour
// at each color_changed, so tests can check both how often it was raised and with what.
class Picker : public graphstest::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        w = new rt::Window;
        w->setClassName(QStringLiteral("w_picker_host"));
        w->resize(1400, 800);
        p = rt::create<uo_color_selection>(w, QStringLiteral("uo_color_select"));
        // The colour is read while the event runs, so a picker that raised it before storing the
        // new component would log the old colour.
        p->on(QStringLiteral("color_changed"), [this] { seen << p->uf_get_rgb(); });
        // A fatal failure in SetUp makes the test framework skip the test body, while TearDown
        // still runs.
        ASSERT_EQ(rt::open(w), 1);
    }
    void TearDown() override
    {
        rt::closeWindow(w);
        DialogTest::TearDown();
    }
    // Joins the edits, the bars and the swatch into one string, so a single comparison catches any
    // of them lagging behind the others.
    QString shown() const
    {
        // The three texts go in with one arg call, which does not search the inserted text for
        // place markers; the later calls then fill %4 to %7 in order.
        return QStringLiteral("%1,%2,%3 %4,%5,%6 %7")
            .arg(p->sle_red->text(), p->sle_green->text(), p->sle_blue->text())
            .arg(p->hsb_red->position())
            .arg(p->hsb_green->position())
            .arg(p->hsb_blue->position())
            .arg(p->rr_1->fillColor());
    }
    // Types into an edit (an empty text: the edit is emptied) and presses Enter.
    void enter(rt::SingleLineEdit *e, const QString &text)
    {
        // An empty text gives no keys to press, so a 0 is typed and then erased.
        rt::test::type(e, text.isEmpty() ? QStringLiteral("0") : text);
        if (text.isEmpty())
            rt::test::pressKey(e, Qt::Key_Backspace);
        // Makes sure the edit holds the intended text before Enter. A failure here leaves only
        // this helper, and the calling test goes on.
        ASSERT_EQ(e->text(), text);
        rt::test::pressKey(e, Qt::Key_Return);
    }
    rt::Window *w = nullptr;
    uo_color_selection *p = nullptr;
    QList<long> seen;
};

TEST_F(Picker, ShowingAColour)
{
    EXPECT_EQ(p->uf_get_rgb(), 0);
    EXPECT_EQ(p->rr_1->fillColor(), 16777215) << "white until the first colour";
    QStringList names;
    for (auto *c : p->controls())
        names << c->instanceName();
    // This is the order in which the constructor creates the controls.
    EXPECT_EQ(names, (QStringList{"st_3", "st_2", "st_1", "hsb_green", "hsb_red", "sle_blue", "sle_green", "sle_red",
                                  "hsb_blue", "rr_1"}));

    struct Case {
        long in;
        const char *shown;
        long out;
    };
    const Case cases[] = {
        {16777215, "255,255,255 255,255,255 16777215", 16777215},
        {255, "255,0,0 255,0,0 255", 255},
        {65280, "0,255,0 0,255,0 65280", 65280},
        {16711680, "0,0,255 0,0,255 16711680", 16711680},
        {1193046, "86,52,18 86,52,18 1193046", 1193046},
        // From 16777216 up only the low three bytes are a colour: the
        // system colour codes show black, not their palette colour.
        {67108864, "0,0,0 0,0,0 0", 0},
        {33554432, "0,0,0 0,0,0 0", 0},
        {536870912, "0,0,0 0,0,0 0", 0},
        {16777216 + 1056816, "48,32,16 48,32,16 1056816", 1056816},
        {67108864 + 255, "255,0,0 255,0,0 255", 255},
        {2147483647, "255,255,255 255,255,255 16777215", 16777215},
    };
    for (const Case &c : cases) {
        p->uf_set_rgb(c.in);
        EXPECT_EQ(shown(), QString::fromLatin1(c.shown)) << c.in;
        EXPECT_EQ(p->uf_get_rgb(), c.out) << c.in;
    }
    // Below 0 the division truncates and nothing is masked.
    const struct {
        // For -257 the remainder is -1 and the quotient -1, which gives -1 for green and then 0
        // for blue.
        long in;
        short r, g, b;
    } negative[] = {{-1, -1, 0, 0}, {-65536, 0, 0, -1}, {-257, -1, -1, 0}};
    for (const auto &c : negative) {
        p->uf_set_rgb(c.in);
        EXPECT_EQ(QStringLiteral("%1,%2,%3").arg(p->ii_r).arg(p->ii_g).arg(p->ii_b),
                  QStringLiteral("%1,%2,%3").arg(c.r).arg(c.g).arg(c.b)) << c.in;
        EXPECT_EQ(QStringLiteral("%1,%2,%3").arg(p->sle_red->text(), p->sle_green->text(), p->sle_blue->text()),
                  QStringLiteral("%1,%2,%3").arg(c.r).arg(c.g).arg(c.b)) << c.in;
    }
    // Values from 0 to 16777215 come back unchanged, as three bytes hold them whole.
    for (long x : {0L, 1L, 256L, 65535L, 8421504L, 12632256L, 16777214L})
    {
        p->uf_set_rgb(x);
        EXPECT_EQ(p->uf_get_rgb(), x);
    }
    EXPECT_TRUE(seen.isEmpty()) << "uf_set_rgb raises nothing";
}

TEST_F(Picker, TheScrollBarsStepAndStayWithinTheRange)
{
    // A page step moves by 50, a line step by 10. The starts lie just inside, on and just beyond
    // the point where a step meets a bound, such as 11, 10 and 7 for a line to the left.
    struct Case {
        int start, steps;
        bool page;
        int result;
    };
    const Case cases[] = {{11, -1, false, 1},   {10, -1, false, 0},  {7, -1, false, 0},   {0, -1, false, 0},
                          {235, 1, false, 245}, {245, 1, false, 255}, {250, 1, false, 255}, {51, -1, true, 1},
                          {50, -1, true, 0},    {49, -1, true, 0},   {204, 1, true, 254},  {205, 1, true, 255},
                          {206, 1, true, 255}};
    for (const Case &c : cases) {
        p->uf_set_rgb(c.start * 256 + 7);   // green, with red at 7
        // A text no step can produce: it proves that the edit is rewritten even where the value
        // does not change, as from 0 downwards.
        p->sle_green->setText(QStringLiteral("x"));
        seen.clear();
        rt::test::scroll(p->hsb_green, c.steps, c.page);
        EXPECT_EQ(p->ii_g, c.result) << c.start << (c.page ? " page " : " line ") << c.steps;
        EXPECT_EQ(p->sle_green->text(), QString::number(c.result));
        EXPECT_EQ(p->hsb_green->position(), c.result);
        // Red stays 7 throughout, so a step that touched the wrong component would show in the
        // sum.
        EXPECT_EQ(p->rr_1->fillColor(), 7 + 256 * c.result);
        EXPECT_EQ(seen, QList<long>{7 + 256L * c.result}) << "once, also when nothing changed";
    }
    // Dragging the red box.
    p->uf_set_rgb(0x102030);
    seen.clear();
    p->hsb_red->userMove(128);
    EXPECT_EQ(p->ii_r, 128);
    EXPECT_EQ(p->sle_red->text(), QStringLiteral("128"));
    EXPECT_EQ(p->ii_g, 0x20);
    EXPECT_EQ(p->ii_b, 0x10);
    // The start 0x102030 has red 0x30, green 0x20 and blue 0x10; the drag replaces the low byte
    // alone.
    EXPECT_EQ(seen, QList<long>{128 + 0x2000 + 0x100000});
}

TEST_F(Picker, TheEditsTakeZeroToTwoFiftyFiveAndRefuseTheRest)
{
    // The cases build on each other from here: a refused text falls back to the value last taken,
    // so after 128 has been taken the refused ones show 128 again.
    p->uf_set_rgb(128L * 65536);
    const struct {
        const char *text;
        bool taken;
        int value;
    } cases[] = {{"0", true, 0},     {"255", true, 255}, {"128", true, 128},   {"256", false, 0},
                 {"-1", false, 0},   {"abc", false, 0},  {"", false, 0},       {"007", true, 7}};
    int beeps = 0;
    for (const auto &c : cases) {
        const short before = p->ii_b;
        seen.clear();
        enter(p->sle_blue, QString::fromLatin1(c.text));
        if (c.taken) {
            EXPECT_EQ(p->ii_b, c.value) << c.text;
            EXPECT_EQ(p->hsb_blue->position(), c.value);
            EXPECT_EQ(p->sle_blue->text(), QString::fromLatin1(c.text)) << "left as typed";
            EXPECT_EQ(seen, QList<long>{65536L * c.value});
        } else {
            // A running total, raised only for refused texts, so a beep on an accepted one would
            // upset the next comparison.
            EXPECT_EQ(rt::test::beepCount(), ++beeps) << c.text;
            EXPECT_EQ(p->ii_b, before);
            EXPECT_EQ(p->sle_blue->text(), QString::number(before)) << "the value before shows again";
            EXPECT_TRUE(seen.isEmpty());
        }
    }
    // The same value again is applied all the same.
    seen.clear();
    // The component is already 7 from the case 007, yet entering it again raises the event once
    // more.
    enter(p->sle_blue, QStringLiteral("7"));
    EXPECT_EQ(seen.size(), 1);
    // Focus selects the whole text, so typing replaces it.
    p->uf_set_rgb(200 * 256);
    // Green alone is 200 here, so the selection must be exactly these three digits.
    rt::test::focus(p->sle_green);
    EXPECT_EQ(p->sle_green->selectedText(), QStringLiteral("200"));
}

} // namespace
