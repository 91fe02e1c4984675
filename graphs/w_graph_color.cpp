// w_graph_color: the graph colour dialog.
#include "graphs/w_graph_color.h"

#include "graphs/graph_target.h"
#include "graphs/uo_color_selection.h"
#include "runtime/core/convert.h"
#include "runtime/core/registry.h"

#include <initializer_list>

// Edits the colours of a graph control or of the graph gr_1 in a DataWindow control, writing each
// change straight to the target. On open, openScript finds the target, copies its colours into the
// il_ members and shows the first series' foreground in the picker. After that the radio buttons
// load a present colour from the target into the picker, and colorChanged writes the picker's
// colour to whatever the checked button stands for. The series handlers share is_series_name,
// which seriesChanged moves. Cancel and a close from the title bar both run restore, which writes
// the copies back.
RT_REGISTER_CLASS(w_graph_color, Window);

using rt::graph::ColorType;

namespace {

// The graph's name inside the DataWindow. The property paths below ("gr_1.backcolor",
// "gr_1.color") spell it out again, so a new name has to be changed there too.
const QString kGr = QStringLiteral("gr_1");

// Builds one button of the colour choice. The four share a left edge, size and font, and differ in
// name, caption and height on the window.
rt::RadioButton *radio(rt::Object *parent, const char *name, const QString &text, int y)
{
    auto *rb = rt::create<rt::RadioButton>(parent, QString::fromLatin1(name));
    rb->place(1270, y, 640, 72);
    rb->setText(text);
    rb->setFont(QStringLiteral("宋体"), -9);
    return rb;
}

// Reads a colour property, which a DataWindow hands over as text. Text that is empty or not a
// whole decimal number gives 0, which is black.
long longOf(const QString &text) { return text.trimmed().toLong(); }

} // namespace

// Places the controls and then ties their events to the methods. The target is not touched here;
// that waits for the open event.
w_graph_color::w_graph_color(rt::Object *parent) : rt::Window(parent)
{
    setClassName(QStringLiteral("w_graph_color"));
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("颜色"));
    setControlMenu(true);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setIcon(QString());
    setBackColor(67108864);
    setCenter(true);
    resize(2400, 800);

    cb_2 = rt::create<rt::CommandButton>(this, QStringLiteral("cb_2"));
    cb_2->place(1990, 44, 340, 96);
    cb_2->setText(QStringLiteral("确定(&O)"));
    cb_2->setDefault(true);
    cb_2->setFont(QStringLiteral("宋体"), -9);
    rb_series_foreground = radio(this, "rb_series_foreground", QStringLiteral("系列轴填充颜色"), 120);
    // The starting choice has to match openScript, which loads the first series' foreground into
    // the picker.
    rb_series_foreground->setChecked(true);
    rb_series_background = radio(this, "rb_series_background", QStringLiteral("系列轴边框颜色"), 250);
    rb_graph_background = radio(this, "rb_graph_background", QStringLiteral("图表背景颜色"), 380);
    rb_graph_textcolor = radio(this, "rb_graph_textcolor", QStringLiteral("图表网格线颜色"), 510);
    cb_1 = rt::create<rt::CommandButton>(this, QStringLiteral("cb_1"));
    cb_1->place(1990, 164, 340, 96);
    cb_1->setText(QStringLiteral("取消(&C)"));
    cb_1->setCancel(true);
    cb_1->setFont(QStringLiteral("宋体"), -9);
    em_series = rt::create<rt::EditMask>(this, QStringLiteral("em_series"));
    em_series->place(2030, 400, 260, 84);
    em_series->setMask(QStringLiteral("###,###."));
    em_series->setText(QStringLiteral("1"));
    em_series->setSpin(true);
    em_series->setIncrement(1);
    // Lowest and highest value, parted by a tilde. The number stays disabled at this one-value
    // range unless openScript finds more than one series.
    em_series->setMinMax(QStringLiteral("1~1"));
    em_series->setDisplayOnly(true);
    em_series->setEnabled(false);
    em_series->setFont(QStringLiteral("宋体"), -9);
    // Gives the edit's change notification the name ue_emchanged. The handler attached further
    // down uses the same name; if the two differ, stepping the number no longer changes the
    // series.
    em_series->bindEvent(QStringLiteral("ue_emchanged"), rt::Notify::Change);
    uo_color_select = rt::create<uo_color_selection>(this, QStringLiteral("uo_color_select"));
    uo_color_select->move(60, 90);
    gb_1 = rt::create<rt::GroupBox>(this, QStringLiteral("gb_1"));
    gb_1->place(1990, 310, 340, 230);
    gb_1->setText(QStringLiteral("系列轴"));
    gb_1->setFont(QStringLiteral("宋体"), -9);
    gb_2 = rt::create<rt::GroupBox>(this, QStringLiteral("gb_2"));
    gb_2->place(1230, 30, 720, 680);
    gb_3 = rt::create<rt::GroupBox>(this, QStringLiteral("gb_3"));
    gb_3->place(30, 30, 1170, 680);
    // Column by column: the picker, the choice of colour, the buttons and
    // the series.
    uo_color_select->setTabOrder(10);
    // The picker has 10, so the rest run from 20 to 80 in the order of the list. Reordering the
    // list reorders the Tab key.
    int order = 20;
    for (rt::DragObject *c : std::initializer_list<rt::DragObject *>{rb_series_foreground, rb_series_background, rb_graph_background,
                                                                   rb_graph_textcolor, cb_2, cb_1, em_series}) {
        c->setTabOrder(order);
        order += 10;
    }

    on(QStringLiteral("open"), [this] { openScript(); });
    on(QStringLiteral("close"), [this] {
        // Closing from the title bar puts the colours back like the cancel.
        if (!m_closingByButton)
            restore();
    });
    // The four handlers read the target as it is now, not the copies made at opening, so a colour
    // changed a moment ago is what the picker shows.
    rb_series_foreground->on(QStringLiteral("clicked"), [this] { loadSeriesColor(ColorType::Foreground); });
    rb_series_background->on(QStringLiteral("clicked"), [this] { loadSeriesColor(ColorType::Background); });
    rb_graph_background->on(QStringLiteral("clicked"), [this] { loadGraphBackground(); });
    rb_graph_textcolor->on(QStringLiteral("clicked"), [this] { loadGraphTextColor(); });
    em_series->on(QStringLiteral("ue_emchanged"), [this] { seriesChanged(); });
    uo_color_select->on(QStringLiteral("color_changed"), [this] { colorChanged(); });
    cb_1->on(QStringLiteral("clicked"), [this] { cancel(); });
    cb_2->on(QStringLiteral("clicked"), [this] {
        // Set before closing, because the close handler reads it. Without it the confirm would be
        // taken for a close from the title bar and undo every change.
        m_closingByButton = true;
        rt::closeWindow(this);
    });
}

// The handlers ask this each time and touch igr_parm or idw_parm only under the kind it answers.
// Both are QPointers and turn null when the target is destroyed, so the kind found at opening is
// not enough by itself.
rt::Kind w_graph_color::target() const { return graphs::liveTarget(io_passed, igr_parm, idw_parm); }

// Takes the target and copies its colours, one background and one foreground per series in both
// arms, which restore relies on. With no target neither arm runs: the series count stays 0, the
// copies stay empty, the number stays disabled and the picker gets 0.
void w_graph_color::openScript()
{
    long ll_gr_color = 0;
    graphs::takeTarget(io_passed, igr_parm, idw_parm);
    if (io_passed == rt::Kind::Graph) {
        il_seriescount = igr_parm->seriesCount();
        il_backcolor = igr_parm->backColor();
        il_textcolor = igr_parm->textColor();
        // Series count from 1 and the vectors from 0, so series 1 lands in element 0. The loop
        // uses is_series_name as its working variable.
        for (long i = 1; i <= il_seriescount; ++i) {
            is_series_name = igr_parm->seriesName(int(i));
            long back = 0, fore = 0;
            igr_parm->getSeriesStyle(is_series_name, ColorType::Background, back);
            igr_parm->getSeriesStyle(is_series_name, ColorType::Foreground, fore);
            il_serbackcolor.push_back(back);
            il_serforecolor.push_back(fore);
        }
        // The loop left the name on the last series. It goes back to the first, which is what the
        // number field shows; otherwise the first colour picked would go to the wrong series.
        is_series_name = igr_parm->seriesName(1);
        igr_parm->getSeriesStyle(is_series_name, ColorType::Foreground, ll_gr_color);
    } else if (io_passed == rt::Kind::DataWindow) {
        il_seriescount = idw_parm->seriesCount(kGr);
        const QString back = idw_parm->object(QStringLiteral("gr_1.backcolor")).text();
        const QString text = idw_parm->object(QStringLiteral("gr_1.color")).text();
        il_backcolor = longOf(back);
        il_textcolor = longOf(text);
        for (long i = 1; i <= il_seriescount; ++i) {
            is_series_name = idw_parm->seriesName(kGr, int(i));
            long b = 0, f = 0;
            idw_parm->getSeriesStyle(kGr, is_series_name, ColorType::Background, b);
            idw_parm->getSeriesStyle(kGr, is_series_name, ColorType::Foreground, f);
            il_serbackcolor.push_back(b);
            il_serforecolor.push_back(f);
        }
        // Back to the first series, as in the graph arm.
        is_series_name = idw_parm->seriesName(kGr, 1);
        idw_parm->getSeriesStyle(kGr, is_series_name, ColorType::Foreground, ll_gr_color);
    }
    // With three series the range becomes "1~3". With one or none there is nothing to step
    // through.
    if (il_seriescount > 1) {
        em_series->setMinMax(QStringLiteral("1~") + QString::number(il_seriescount));
        em_series->setEnabled(true);
    }
    uo_color_select->uf_set_rgb(ll_gr_color);
}

// Serves both series buttons; type says which of the two colours to fetch. With no target the
// colour stays 0 and the picker turns black, unlike the two graph loaders below, which then leave
// the picker as it was.
void w_graph_color::loadSeriesColor(ColorType type)
{
    long ll_grcolor = 0;
    switch (target()) {
    case rt::Kind::Graph:
        igr_parm->getSeriesStyle(is_series_name, type, ll_grcolor);
        break;
    case rt::Kind::DataWindow:
        idw_parm->getSeriesStyle(kGr, is_series_name, type, ll_grcolor);
        break;
    default:
        break;
    }
    uo_color_select->uf_set_rgb(ll_grcolor);
}

void w_graph_color::loadGraphBackground()
{
    switch (target()) {
    case rt::Kind::Graph:
        uo_color_select->uf_set_rgb(igr_parm->backColor());
        break;
    case rt::Kind::DataWindow:
        uo_color_select->uf_set_rgb(longOf(idw_parm->object(QStringLiteral("gr_1.backcolor")).text()));
        break;
    default:
        break;
    }
}

void w_graph_color::loadGraphTextColor()
{
    switch (target()) {
    case rt::Kind::Graph:
        uo_color_select->uf_set_rgb(igr_parm->textColor());
        break;
    case rt::Kind::DataWindow:
        uo_color_select->uf_set_rgb(longOf(idw_parm->object(QStringLiteral("gr_1.color")).text()));
        break;
    default:
        break;
    }
}

// Turns the number into a series name, which the later reads and writes go by, and then refreshes
// the picker.
void w_graph_color::seriesChanged()
{
    // The mask can put a thousands comma into the text, so "1,234" has to lose it before it reads
    // as 1234.
    const int n = int(rt::toLong(em_series->text().remove(QLatin1Char(',')).trimmed()));
    switch (target()) {
    case rt::Kind::Graph:
        is_series_name = igr_parm->seriesName(n);
        break;
    case rt::Kind::DataWindow:
        is_series_name = idw_parm->seriesName(kGr, n);
        break;
    default:
        break;
    }
    // Raising clicked on the checked series button runs its own loader for the new series. When a
    // graph-wide button is checked neither test holds and the picker keeps its colour, since that
    // does not depend on the series.
    if (rb_series_background->isChecked())
        rb_series_background->triggerEvent(QStringLiteral("clicked"));
    if (rb_series_foreground->isChecked())
        rb_series_foreground->triggerEvent(QStringLiteral("clicked"));
}

// Writes the picked colour to the one item the checked button stands for. With no target it does
// nothing.
void w_graph_color::colorChanged()
{
    const long picked = uo_color_select->uf_get_rgb();
    const rt::Kind kind = target();
    if (kind == rt::Kind::Graph) {
        // Repainting is held around the write. No branch returns early, so the matching
        // setRedraw(true) is reached each time; a return added in between would leave the target
        // frozen.
        igr_parm->setRedraw(false);
        if (rb_graph_background->isChecked())
            igr_parm->setBackColor(picked);
        else if (rb_graph_textcolor->isChecked())
            igr_parm->setTextColor(picked);
        else if (rb_series_background->isChecked())
            igr_parm->setSeriesStyle(is_series_name, ColorType::Background, picked);
        else if (rb_series_foreground->isChecked())
            igr_parm->setSeriesStyle(is_series_name, ColorType::Foreground, picked);
        igr_parm->setRedraw(true);
    } else if (kind == rt::Kind::DataWindow) {
        idw_parm->setRedraw(false);
        // The graph's own properties take the colour as decimal text, while setSeriesStyle takes
        // the number.
        const QString ls_new_color = QString::number(picked);
        if (rb_graph_background->isChecked()) {
            idw_parm->object(QStringLiteral("gr_1.backcolor")) = ls_new_color;
        } else if (rb_graph_textcolor->isChecked()) {
            // Keeps the current series' background across the change of gr_1.color and writes it
            // back afterwards. Only the series in is_series_name is covered.
            long ll_color_hold = 0;
            idw_parm->getSeriesStyle(kGr, is_series_name, ColorType::Background, ll_color_hold);
            idw_parm->object(QStringLiteral("gr_1.color")) = ls_new_color;
            // Repainting is switched on between the colour change and the write-back, then held
            // again so that this branch ends in the same state as the others.
            idw_parm->setRedraw(true);
            idw_parm->setSeriesStyle(kGr, is_series_name, ColorType::Background, ll_color_hold);
            idw_parm->setRedraw(false);
        } else if (rb_series_background->isChecked()) {
            idw_parm->setSeriesStyle(kGr, is_series_name, ColorType::Background, picked);
        } else if (rb_series_foreground->isChecked()) {
            idw_parm->setSeriesStyle(kGr, is_series_name, ColorType::Foreground, picked);
        }
        idw_parm->setRedraw(true);
    }
}

// Writes back the values read at opening, not what the picker shows, so a colour the picker can't
// show in full still returns unchanged. The loops lean on il_seriescount matching the length of
// both vectors. They also leave is_series_name on the last series, so a caller that kept the
// window open would have to set it again.
void w_graph_color::restore()
{
    const rt::Kind kind = target();
    if (kind == rt::Kind::Graph) {
        igr_parm->setRedraw(false);
        igr_parm->setBackColor(il_backcolor);
        igr_parm->setTextColor(il_textcolor);
        for (long li_index = 1; li_index <= il_seriescount; ++li_index) {
            is_series_name = igr_parm->seriesName(int(li_index));
            igr_parm->setSeriesStyle(is_series_name, ColorType::Background, il_serbackcolor[size_t(li_index - 1)]);
            igr_parm->setSeriesStyle(is_series_name, ColorType::Foreground, il_serforecolor[size_t(li_index - 1)]);
        }
        igr_parm->setRedraw(true);
    } else if (kind == rt::Kind::DataWindow) {
        idw_parm->setRedraw(false);
        // The graph's own colours go first and the series after them, so the series values are the
        // last written; colorChanged keeps the same order around gr_1.color.
        idw_parm->object(QStringLiteral("gr_1.backcolor")) = QString::number(il_backcolor);
        idw_parm->object(QStringLiteral("gr_1.color")) = QString::number(il_textcolor);
        for (long li_index = 1; li_index <= il_seriescount; ++li_index) {
            is_series_name = idw_parm->seriesName(kGr, int(li_index));
            idw_parm->setSeriesStyle(kGr, is_series_name, ColorType::Background, il_serbackcolor[size_t(li_index - 1)]);
            idw_parm->setSeriesStyle(kGr, is_series_name, ColorType::Foreground, il_serforecolor[size_t(li_index - 1)]);
        }
        idw_parm->setRedraw(true);
    }
}

// Restores first and then sets the flag, so the close handler does not restore a second time.
void w_graph_color::cancel()
{
    restore();
    m_closingByButton = true;
    rt::closeWindow(this);
}
