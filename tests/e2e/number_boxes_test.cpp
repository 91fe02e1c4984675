// Every box of the program that takes a number, in the window that holds
// it, opened as the program opens it: each of the texts a school types for
// a number (full-width digits and sign, Chinese punctuation, one digit too
// many), typed by keys and committed whole by an input method. The box
// holds the text whole; what takes it (确定, or leaving the box) puts the
// number as typed in force, or refuses the text whole with the box's
// message (a beep where the box says nothing) and leaves in force what was;
// never the digits left after some keys were dropped, a fraction rounded,
// or a number cut to the box's range. A display-only box takes no typing.
#include "tests/e2e/every_window.h"

#include "runtime/testing/print_hooks.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/graph/graph.h"
#include "runtime/ui/tab.h"
#include "shell/w_main.h"

#include <QComboBox>
#include <QLineEdit>

#include <array>
#include <functional>

namespace {

using Fixture = e2e::EveryWindow;

// The texts, in this order.
const std::array<const char *, 5> kTexts{"８５．５", "85。5", "1000", "－３", "１２３"};

// What one text comes to: the number in force (value), or refused with a
// message (message), or with a beep (neither).
struct Outcome {
    const char *value = nullptr;
    const char *message = nullptr;
};

Outcome taken(const char *value) { return {value, nullptr}; }
Outcome refused(const char *message = nullptr) { return {nullptr, message}; }

struct Box {
    const char *name;      // as the person reads it
    const char *window;    // the window's class ("w_main": the list frame's bar)
    const char *control;   // the box's instance name
    // What takes the text: a button (by its instance name) or, with none,
    // the focus leaving the box.
    const char *takenBy;
    const char *suffix;    // typed after each text ("%" in a percentage list)
    // What is in force, read from the open window or work object (or,
    // with none, from the program once the window closed).
    std::function<QString(Fixture &, rt::Object *)> inForce;
    std::array<Outcome, 5> outcomes;   // per text, as kTexts
    // A refused text stays in the box to correct (a dialog); otherwise the
    // box shows again what is in force (a tool bar's box, the picker).
    bool keepsText = true;
    bool displayOnly = false;
};

rt::DragObject *findIn(const rt::Container *c, const QString &name)
{
    for (rt::DragObject *d : c->controls()) {
        if (d->instanceName() == name)
            return d;
        if (auto *inner = dynamic_cast<const rt::Container *>(d))
            if (rt::DragObject *found = findIn(inner, name))
                return found;
    }
    return nullptr;
}

rt::DragObject *find(rt::Object *owner, const char *name)
{
    if (!owner)
        return nullptr;
    const QString n = QString::fromLatin1(name);
    for (rt::DragObject *d : owner->findChildren<rt::DragObject *>())
        if (d->instanceName() == n)
            return d;
    auto *c = dynamic_cast<rt::Container *>(owner);
    return c ? findIn(c, n) : nullptr;
}

QLineEdit *lineOf(rt::DragObject *box)
{
    QWidget *w = box ? box->widget() : nullptr;
    if (!w)
        return nullptr;
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e;
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->lineEdit();
    return w->findChild<QLineEdit *>();
}

// Shows the tab page that holds the box, as a person picks it first.
void showPageOf(rt::DragObject *box)
{
    for (QObject *o = box ? box->parent() : nullptr; o; o = o->parent())
        if (auto *page = dynamic_cast<rt::TabPage *>(o))
            if (auto *tab = dynamic_cast<rt::Tab *>(page->parent()))
                tab->selectTab(page);
}

QString listProperty(Fixture &f, const char *property)
{
    return f.list ? f.list->describe(QString::fromLatin1(property)) : QStringLiteral("<no list>");
}

QString ownProperty(rt::Object *w, const char *property)
{
    auto *dw = w ? rt::DataWindowControl::fromObject(find(w, "dw_1")) : nullptr;
    return dw ? dw->describe(QString::fromLatin1(property)) : QStringLiteral("<closed>");
}

// One of the three parts of the first series' colour (0 red, 1 green, 2 blue).
QString seriesPart(Fixture &f, int part)
{
    long color = 0;
    f.graph->getSeriesStyle(f.graph->seriesName(1), rt::graph::ColorType::Foreground, color);
    return QString::number((color >> (8 * part)) & 0xFF);
}

// The box's own text, for a box that takes no typing.
std::function<QString(Fixture &, rt::Object *)> shownText(const char *control)
{
    return [control](Fixture &, rt::Object *w) {
        QLineEdit *e = lineOf(find(w, control));
        return e ? e->text() : QStringLiteral("<closed>");
    };
}

std::vector<Box> boxes()
{
    const Outcome r;
    std::vector<Box> b;
    const char *classes = "班级数必须在1到999之间!!!";
    b.push_back({"班级数", "w_setup_class", "em_1", "pb_ok", "",
                 [](Fixture &f, rt::Object *) { return f.inst.query(QStringLiteral("SELECT bjs FROM fb_bjs")).trimmed(); },
                 {refused(classes), refused(classes), refused(classes), refused(classes), taken("123")}});
    const char *belowOne = "输入的行号必须大于零!!!", *pastLast = "输入的行号大于最大的行号!!!";
    b.push_back({"转到行", "w_goto_line", "em_1", "pb_ok", "",
                 [](Fixture &f, rt::Object *) { return f.list ? QString::number(f.list->getRow()) : QString(); },
                 {refused(belowOne), refused(belowOne), refused(pastLast), refused(belowOne), refused(pastLast)}});
    const char *height = "行高必须是0到999之间的整数!!!";
    const std::pair<const char *, const char *> bands[] = {
        {"em_1", "DataWindow.Header.Height"}, {"em_2", "DataWindow.Detail.Height"}, {"em_3", "DataWindow.Summary.Height"}};
    for (const auto &[control, band] : bands) {
        const char *property = band;
        b.push_back({"行高", "w_rowheight", control, "cb_ok", "",
                     [property](Fixture &f, rt::Object *) { return listProperty(f, property); },
                     {refused(height), refused(height), refused(height), refused(height), taken("123")}});
    }
    const char *noZoom = "输入无效，请输入数字。";
    b.push_back({"缩放 自定义", "w_zoom", "sle_custom", "cb_ok", "",
                 [](Fixture &f, rt::Object *) { return listProperty(f, "DataWindow.Zoom"); },
                 {refused(noZoom), refused(noZoom), taken("1000"), refused(noZoom), taken("123")}});
    const char *spacing = "间距必须是0到100之间的整数!!!";
    b.push_back({"间距", "w_graph_spacing", "em_spacing", "cb_2", "",
                 [](Fixture &f, rt::Object *) { return QString::number(f.graph->spacing()); },
                 {refused(spacing), refused(spacing), refused(spacing), refused(spacing), refused(spacing)}});
    const char *scale = "字体缩放必须是50到999之间的整数!!!";
    b.push_back({"字体缩放 (列表)", "w_main", "em_1", nullptr, "",
                 [](Fixture &, rt::Object *o) { return ownProperty(o, "DataWindow.Zoom"); },
                 {refused(scale), refused(scale), refused(scale), refused(scale), taken("123")}, false});
    b.push_back({"字体缩放 (预览)", "w_preview", "em_1", nullptr, "",
                 [](Fixture &, rt::Object *w) { return ownProperty(w, "DataWindow.Zoom"); },
                 {refused(scale), refused(scale), refused(scale), refused(scale), taken("123")}, false});
    b.push_back({"显示比例 (列表)", "w_main", "ddlb_1", nullptr, "%",
                 [](Fixture &, rt::Object *o) { return ownProperty(o, "DataWindow.Print.Preview.Zoom"); },
                 {r, r, taken("1000"), r, taken("123")}, false});
    b.push_back({"显示比例 (预览)", "w_preview", "ddlb_1", nullptr, "%",
                 [](Fixture &, rt::Object *w) { return ownProperty(w, "DataWindow.Print.Preview.Zoom"); },
                 {r, r, taken("1000"), r, taken("123")}, false});
    const std::pair<const char *, int> parts[] = {{"sle_red", 0}, {"sle_green", 1}, {"sle_blue", 2}};
    for (const auto &[control, part] : parts) {
        const int p = part;
        b.push_back({"颜色", "w_graph_color", control, nullptr, "",
                     [p](Fixture &f, rt::Object *) { return seriesPart(f, p); }, {r, r, r, r, taken("123")}, false});
    }
    // Boxes a person sets by their arrows only.
    for (const auto &[window, control] : std::initializer_list<std::pair<const char *, const char *>>{
             {"w_graph_color", "em_series"},
             {"w_printer", "sle_copies"},
             {"w_printer", "sle_top"},
             {"w_printer", "sle_bottom"},
             {"w_printer", "sle_left"},
             {"w_printer", "sle_right"},
             {"w_printer", "sle_bili"}})
        b.push_back({"箭头调节", window, control, nullptr, "", shownText(control), {}, false, true});
    return b;
}

// Opens the box's window as the program does and runs `body` while it is
// open; "w_main": a list of the navigation bar with the preview bar (分班名单)
// in the frame's work area.
void withWindow(Fixture &f, const char *className, const std::function<void(rt::Window *, rt::Object *owner)> &body)
{
    const QString name = QString::fromLatin1(className);
    if (name == QStringLiteral("w_main")) {
        ASSERT_TRUE(f.frame);
        f.frame->dw_1->triggerEvent(QStringLiteral("ue_itemclicked"),
                                    rt::Args{1, 1, QStringLiteral("uo_varn_report"), QStringLiteral("U"), QString(), QString(),
                                             QStringLiteral("dw_varn_brow")});
        rt::processPosted();
        ASSERT_TRUE(f.frame->ido_activeuo && f.frame->ido_activeuo->className() == QStringLiteral("uo_varn_report"));
        body(f.frame, f.frame->ido_activeuo);
        return;
    }
    ASSERT_TRUE(f.withOpen(name, [&](rt::Window *w) { body(w, w); })) << className << " did not open";
}

QStringList boxTexts()
{
    QStringList l;
    for (const auto &m : rt::test::messageBoxes())
        l << m.text;
    return l;
}

} // namespace

class NumberBoxes : public ::testing::TestWithParam<int> {};

TEST_P(NumberBoxes, ATypedNumberIsTakenAsTypedOrRefusedWholeNeverARemainder)
{
    const std::vector<Box> all = boxes();
    ASSERT_LT(size_t(GetParam()), all.size());
    const Box &box = all[size_t(GetParam())];
    Fixture f;
    rt::test::setCapturePrinter(true);
    for (bool byInputMethod : {false, true}) {
        for (size_t i = 0; i < kTexts.size(); ++i) {
            const QString typed = QString::fromUtf8(kTexts[i]) + QString::fromLatin1(box.suffix);
            SCOPED_TRACE(std::string(box.name) + " (" + box.window + "." + box.control + "), " + typed.toStdString()
                         + (byInputMethod ? " by an input method" : " by keys"));
            const Outcome &expect = box.outcomes[i];
            withWindow(f, box.window, [&](rt::Window *w, rt::Object *owner) {
                rt::DragObject *c = find(owner, box.control);
                ASSERT_TRUE(c) << "the window has the box";
                showPageOf(c);
                QLineEdit *line = lineOf(c);
                ASSERT_TRUE(line && c->widget()->isVisible() && c->widget()->isEnabled()) << "a person reaches the box";
                const QString textBefore = line->text();
                const QString before = box.inForce(f, owner);
                rt::test::clearMessageBoxes();
                rt::test::resetBeeps();
                rt::test::typeAs(c, typed, byInputMethod);
                if (box.displayOnly) {
                    EXPECT_EQ(line->text(), textBefore) << "a display-only box takes no typing";
                    EXPECT_EQ(boxTexts(), QStringList());
                    return;
                }
                EXPECT_EQ(line->text(), typed) << "the box holds the text whole";
                rt::test::clearMessageBoxes();
                rt::test::resetBeeps();
                if (box.takenBy)
                    rt::test::click(find(owner, box.takenBy));
                else
                    rt::test::leave(c);
                rt::processPosted();
                const bool open = w->isOpen();
                const QString now = box.inForce(f, open ? owner : nullptr);
                if (expect.value) {
                    EXPECT_EQ(now, QString::fromUtf8(expect.value)) << "the number as typed";
                    EXPECT_EQ(boxTexts(), QStringList());
                    EXPECT_EQ(rt::test::beepCount(), 0);
                    return;
                }
                EXPECT_EQ(now, before) << "what was in force stays";
                if (expect.message) {
                    EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8(expect.message)});
                } else {
                    EXPECT_EQ(boxTexts(), QStringList());
                    EXPECT_GE(rt::test::beepCount(), 1) << "refused with a beep";
                }
                if (box.keepsText) {
                    EXPECT_TRUE(open) << "the window stays for the text to be corrected";
                    if (open) {
                        EXPECT_EQ(line->text(), typed) << "the text kept";
                    }
                } else if (open) {
                    EXPECT_EQ(line->text(), textBefore) << "the box shows what is in force";
                }
            });
        }
    }
}

namespace {

std::string boxName(const ::testing::TestParamInfo<int> &info)
{
    const std::vector<Box> all = boxes();
    const Box &b = all[size_t(info.param)];
    QString name = QString::fromLatin1(b.window) + QLatin1Char('_') + QString::fromLatin1(b.control);
    name.remove(QLatin1Char(' '));
    return name.toStdString();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(EveryBox, NumberBoxes, ::testing::Range(0, int(boxes().size())), boxName);
