// w_zoom: the zoom dialog.
#include "viewtools/w_zoom.h"

#include "runtime/core/convert.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/dw/dwbase.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"

// Lets the user set a DataWindow's zoom from five presets or a typed percentage. Opening stores
// the current zoom in ll_zoom and checks the matching button. A click on a preset changes the
// DataWindow at once, while a typed value waits for the OK button. Cancel therefore has to write
// ll_zoom back before closing.
RT_REGISTER_CLASS(w_zoom, Window);

namespace {

// A custom zoom outside this range is refused like a text that is no number.
constexpr double kMinZoom = 1;
// Both limits are themselves accepted: 1 and 1000 pass, 0 and 1001 are refused.
constexpr double kMaxZoom = 1000;

void textFont(rt::DragObject *c)
{
    c->setFont(QStringLiteral("宋体"), -9, 400);
}

// Creates one button of the zoom column; the buttons differ in name, caption and height on the
// window, which the constructor steps by 80.
rt::RadioButton *radio(w_zoom *w, const char *name, const QString &text, int y)
{
    auto *rb = rt::create<rt::RadioButton>(w, QString::fromLatin1(name));
    rb->place(96, y, 280, 72);
    rb->setText(text);
    rb->setTabOrder(0);
    textFont(rb);
    return rb;
}

} // namespace

w_zoom::w_zoom(rt::Object *parent) : rt::Window(parent)
{
    setClassName(QStringLiteral("w_zoom"));
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("缩放"));
    setControlMenu(false);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setCenter(true);
    resize(1312, 700);

    rb_300 = radio(this, "rb_300", QStringLiteral("300%"), 96);
    rb_200 = radio(this, "rb_200", QStringLiteral("200%"), 176);
    rb_100 = radio(this, "rb_100", QStringLiteral("100%"), 256);
    rb_65 = radio(this, "rb_65", QStringLiteral("65%"), 336);
    rb_30 = radio(this, "rb_30", QStringLiteral("30%"), 416);
    rb_custom = radio(this, "rb_custom", QStringLiteral("自定义"), 496);

    sle_custom = rt::create<rt::SingleLineEdit>(this, QStringLiteral("sle_custom"));
    sle_custom->place(393, 496, 224, 80);
    sle_custom->setText(QStringLiteral("100"));
    // The percentage scrolls: one typed longer than the box (８５．５) is
    // taken whole or refused whole by 确定, never cut at the box's width
    // into another number (８５． read as 85).
    sle_custom->setAutoHScroll(true);
    sle_custom->setBorderStyle(rt::StyleLowered);
    sle_custom->setTabOrder(30);
    textFont(sle_custom);

    st_1 = rt::create<rt::StaticText>(this, QStringLiteral("st_1"));
    st_1->place(626, 508, 60, 64);
    st_1->setText(QStringLiteral("%"));
    st_1->setAlignment(rt::Alignment::Center);
    st_1->setEnabled(false);
    textFont(st_1);

    cb_ok = rt::create<rt::CommandButton>(this, QStringLiteral("cb_ok"));
    cb_ok->place(887, 44, 343, 92);
    cb_ok->setText(QStringLiteral("确定(&O)"));
    cb_ok->setDefault(true);
    cb_ok->setTabOrder(10);
    textFont(cb_ok);

    cb_cancel = rt::create<rt::CommandButton>(this, QStringLiteral("cb_cancel"));
    cb_cancel->place(887, 164, 343, 92);
    cb_cancel->setText(QStringLiteral("取消(&C)"));
    cb_cancel->setCancel(true);
    cb_cancel->setTabOrder(20);
    textFont(cb_cancel);

    gb_1 = rt::create<rt::GroupBox>(this, QStringLiteral("gb_1"));
    gb_1->place(37, 24, 777, 588);
    gb_1->setText(QStringLiteral("放大倍率："));
    textFont(gb_1);

    on(QStringLiteral("open"), [this] {
        iw_dw = qobject_cast<rt::DWBase *>(rt::message().PowerObjectParm.data());
        // With no DataWindow no button gets checked, and setZoom later does nothing, so the dialog
        // can still be closed.
        if (!iw_dw)
            return;
        // This value stays unchanged while the dialog is open, because cancel restores it.
        ll_zoom = rt::toLong(iw_dw->getObjectProperty(QStringLiteral("DataWindow.Zoom")));
        if (ll_zoom == 300)
            rb_300->setChecked(true);
        else if (ll_zoom == 200)
            rb_200->setChecked(true);
        else if (ll_zoom == 100)
            rb_100->setChecked(true);
        else if (ll_zoom == 65)
            rb_65->setChecked(true);
        else if (ll_zoom == 30)
            rb_30->setChecked(true);
        else {
            // A zoom that is no preset goes into the edit: 85 checks the custom button and shows
            // 85. For a preset the edit keeps its starting 100.
            rb_custom->setChecked(true);
            sle_custom->setText(QString::number(ll_zoom));
        }
    });

    // Presets act as a live preview. The custom button has no such handler, so choosing it leaves
    // the zoom as it is until OK.
    rb_300->on(QStringLiteral("clicked"), [this] { setZoom(300); });
    rb_200->on(QStringLiteral("clicked"), [this] { setZoom(200); });
    rb_100->on(QStringLiteral("clicked"), [this] { setZoom(100); });
    rb_65->on(QStringLiteral("clicked"), [this] { setZoom(65); });
    rb_30->on(QStringLiteral("clicked"), [this] { setZoom(30); });
    // Entering the edit selects the custom button; otherwise okClicked would take a preset that is
    // still checked and ignore the typed number.
    sle_custom->on(QStringLiteral("getfocus"), [this] { rb_custom->setChecked(true); });
    cb_ok->on(QStringLiteral("clicked"), [this] { okClicked(); });
    cb_cancel->on(QStringLiteral("clicked"), [this] {
        // Undoes the previews. Opened at 85 and clicked to 200, the DataWindow goes back to 85
        // here.
        setZoom(ll_zoom);
        rt::closeWindow(this);
    });
}

void w_zoom::setZoom(long zoom)
{
    if (iw_dw)
        iw_dw->setObjectProperty(QStringLiteral("DataWindow.Zoom"), QString::number(zoom));
}

// A checked preset wins and the edit is not read; with none checked, the typed text decides. The
// dialog closes only after a usable value.
void w_zoom::okClicked()
{
    int li_zoom = 0;
    if (rb_300->isChecked())
        li_zoom = 300;
    else if (rb_200->isChecked())
        li_zoom = 200;
    else if (rb_100->isChecked())
        li_zoom = 100;
    else if (rb_65->isChecked())
        li_zoom = 65;
    else if (rb_30->isChecked())
        li_zoom = 30;
    else {
        // The percentage typed, taken whole: a fraction (85.5) is no zoom
        // of the list, never read as 86 or 85.
        const QString ls_text = sle_custom->text();
        double value = 0;
        // The range is tested only once the text has parsed, so value is then the typed number and
        // not its initial 0.
        if (!rt::isTypedNumber(ls_text, 0, &value) || value < kMinZoom || value > kMaxZoom) {
            rt::messageBox(gs_inc + QStringLiteral("软件"), QStringLiteral("输入无效，请输入数字。"), rt::Exclamation);
            // Leaves before setZoom, so the dialog stays open for another try and the DataWindow
            // keeps its present zoom.
            return;
        }
        // The value is whole and at most 1000 here, so the conversion to int loses nothing.
        li_zoom = int(value);
    }
    // For a clicked preset this repeats the zoom already set; for a typed percentage it is the
    // first time the DataWindow gets it.
    setZoom(li_zoom);
    rt::closeWindow(this);
}
