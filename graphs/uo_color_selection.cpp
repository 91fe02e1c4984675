// uo_color_selection: the RGB colour picker.
#include "graphs/uo_color_selection.h"

#include "runtime/core/convert.h"
#include "runtime/core/registry.h"
#include "runtime/sys/files.h"

RT_REGISTER_CLASS(uo_color_selection, UserObject);

namespace {

// Red is the lowest byte: rgb(16, 32, 48) is 16 + 8192 + 3145728 = 3153936. Nothing is masked, so
// a negative component from uf_set_rgb lowers the sum.
long rgb(int r, int g, int b) { return long(r) + 256L * g + 65536L * b; }

// y is the top of the row, where the 80 high edit sits; the extra 8 centres the 64 high label
// beside it, and bar does the same.
rt::StaticText *label(rt::Object *parent, const char *name, const QString &text, long color, int y)
{
    auto *t = rt::create<rt::StaticText>(parent, QString::fromLatin1(name));
    t->place(20, y + 8, 110, 64);
    t->setText(text);
    t->setTextColor(color);
    t->setFont(QStringLiteral("MS Sans Serif"), -8);
    return t;
}

rt::HScrollBar *bar(rt::Object *parent, const char *name, int y, int tab)
{
    auto *b = rt::create<rt::HScrollBar>(parent, QString::fromLatin1(name));
    b->place(330, y + 8, 740, 64);
    // The range equals that of a component, so position and value need no scaling.
    b->setMinPosition(0);
    b->setMaxPosition(255);
    b->setPosition(0);
    b->setTabOrder(tab);
    return b;
}

rt::SingleLineEdit *edit(rt::Object *parent, const char *name, long back, int y, int tab)
{
    auto *e = rt::create<rt::SingleLineEdit>(parent, QString::fromLatin1(name));
    e->place(140, y, 170, 80);
    e->setText(QStringLiteral("0"));
    e->setTextColor(16777215);
    e->setBackColor(back);
    e->setFont(QStringLiteral("MS Sans Serif"), -8);
    e->setTabOrder(tab);
    return e;
}

} // namespace

uo_color_selection::uo_color_selection(rt::Object *parent) : rt::UserObject(parent)
{
    setClassName(QStringLiteral("uo_color_selection"));
    resize(1100, 560);
    declareEvent(QStringLiteral("color_changed"));

    // The controls are created in another order than the tab order, which runs red, green, blue
    // with each bar before its edit. controls() lists them as created, and the picker's test
    // checks that list.
    const int yr = 220, yg = 330, yb = 440;
    st_3 = label(this, "st_3", QStringLiteral("蓝："), 16711680, yb);
    st_2 = label(this, "st_2", QStringLiteral("绿："), 65280, yg);
    st_1 = label(this, "st_1", QStringLiteral("红："), 255, yr);
    hsb_green = bar(this, "hsb_green", yg, 30);
    hsb_red = bar(this, "hsb_red", yr, 10);
    sle_blue = edit(this, "sle_blue", 16711680, yb, 60);
    sle_green = edit(this, "sle_green", 65280, yg, 40);
    sle_red = edit(this, "sle_red", 255, yr, 20);
    hsb_blue = bar(this, "hsb_blue", yb, 50);
    rr_1 = rt::create<rt::RoundRectangle>(this, QStringLiteral("rr_1"));
    rr_1->place(20, 16, 1050, 180);
    // White at first although the components are 0; the swatch follows them from the first
    // paintSwatch on.
    rr_1->setFillColor(16777215);
    rr_1->setLineThickness(4);

    // Wired last, because a Part copies the bar and edit pointers, which must be set by then. The
    // component goes in by address, so the handlers write to the member itself.
    wire({&ii_r, hsb_red, sle_red});
    wire({&ii_g, hsb_green, sle_green});
    wire({&ii_b, hsb_blue, sle_blue});
}

void uo_color_selection::wire(const Part &part)
{
    // The handlers capture part by value: the argument is a temporary that is gone once the
    // constructor moves on.
    part.bar->on(QStringLiteral("lineleft"), [this, part] { stepped(part, -10); });
    part.bar->on(QStringLiteral("lineright"), [this, part] { stepped(part, 10); });
    part.bar->on(QStringLiteral("pageleft"), [this, part] { stepped(part, -50); });
    part.bar->on(QStringLiteral("pageright"), [this, part] { stepped(part, 50); });
    part.bar->on(QStringLiteral("moved"), [this, part] { moved(part); });
    part.edit->on(QStringLiteral("getfocus"), [part] { part.edit->selectText(1, int(part.edit->text().size())); });
    part.edit->on(QStringLiteral("modified"), [this, part] { edited(part); });
}

void uo_color_selection::paintSwatch() { rr_1->setFillColor(rgb(ii_r, ii_g, ii_b)); }

void uo_color_selection::stepped(const Part &part, int step)
{
    short &v = *part.value;
    // The bound is tested before the step is added: 7 stepped by -10 becomes 0, 250 stepped by 10
    // becomes 255, and 245 reaches 255 by plain addition.
    if (step < 0)
        v = v < -step ? 0 : short(v + step);
    else
        v = v > 255 - step ? 255 : short(v + step);
    // Rewritten even when the value stays at its bound, which also replaces unfinished typing in
    // the edit.
    part.edit->setText(QString::number(v));
    part.bar->setPosition(v);
    paintSwatch();
    triggerEvent(QStringLiteral("color_changed"));
}

void uo_color_selection::moved(const Part &part)
{
    *part.value = short(part.bar->position());
    // The bar is where the user put it, so only the edit and the swatch have to follow.
    part.edit->setText(QString::number(*part.value));
    paintSwatch();
    triggerEvent(QStringLiteral("color_changed"));
}

void uo_color_selection::edited(const Part &part)
{
    const QString text = part.edit->text();
    // Judged as typed, whole, before any conversion could wrap it into
    // range or round a fraction (85.5) into another component.
    double ld_new_value = 0;
    if (rt::isTypedNumber(text, 0, &ld_new_value)) {
        if (ld_new_value >= 0 && ld_new_value <= 255) {
            *part.value = short(ld_new_value);
            // The text is left as typed: 007 stays in the edit while the component becomes 7.
            paintSwatch();
            part.bar->setPosition(*part.value);
            triggerEvent(QStringLiteral("color_changed"));
            return;
        }
    }
    // On refusal the component, bar and swatch are untouched and no event is raised; only the text
    // returns to the current value.
    rt::beep(1);
    part.edit->setText(QString::number(*part.value));
}

void uo_color_selection::uf_set_rgb(long al_rgb)
{
    // Three truncating divisions by 256: the bytes above the third are
    // dropped (a system colour code shows as the colour of its low three
    // bytes), and a negative value gives negative components.
    ii_r = short(al_rgb % 256);
    // Each division brings the next byte down: 1193046 gives red 86, then 4660 gives green 52, and
    // 18 is left for blue.
    al_rgb /= 256;
    ii_g = short(al_rgb % 256);
    al_rgb /= 256;
    ii_b = short(al_rgb % 256);
    paintSwatch();
    hsb_red->setPosition(ii_r);
    hsb_green->setPosition(ii_g);
    hsb_blue->setPosition(ii_b);
    sle_red->setText(QString::number(ii_r));
    sle_green->setText(QString::number(ii_g));
    sle_blue->setText(QString::number(ii_b));
}

long uo_color_selection::uf_get_rgb() const { return rgb(ii_r, ii_g, ii_b); }
