// w_rowheight: the band heights dialog.
#include "viewtools/w_rowheight.h"

#include "runtime/core/convert.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/dw/dwbase.h"
#include "runtime/ui/messagebox.h"

#include <algorithm>

// Lets the user edit the header, detail and summary heights of a DataWindow in three boxes. The
// open event takes the control from the message parameter and remembers the heights found; these
// stay the reference for the whole dialog. While the check box is on, a change in one box shifts
// the others by the same difference through adjust. OK checks the three boxes before writing the
// bands, whereas Cancel closes without writing. Open must run before the edit handlers have useful
// heights to work from.
RT_REGISTER_CLASS(w_rowheight, Window);

namespace {

// The boxes hold three digits.
constexpr long kMaxHeight = 999;

// Cuts to the range of a box: -5 becomes 0 and 1200 becomes 999.
long bounded(long v)
{
    return std::clamp(v, 0L, kMaxHeight);
}

long boxValue(const rt::EditMask *em)
{
    return rt::toLong(em->text());
}

// A height the box holds whole: a whole number within the box's three
// digits, or nothing (0). A text that is no such number (85.5, 85。5, 1000,
// -3) is refused whole, never read as what is left of it.
bool holdsHeight(const rt::EditMask *em)
{
    // The lower bound is tested separately because a number such as -3 can be parsed and still be
    // no height.
    double v = 0;
    return em->text().trimmed().isEmpty() || (em->holdsNumber(&v) && v >= 0 && v <= double(kMaxHeight));
}

void textFont(rt::DragObject *c)
{
    c->setFont(QStringLiteral("宋体"), -9, 400);
}

rt::StaticText *label(w_rowheight *w, const char *name, const QString &text, int y)
{
    auto *st = rt::create<rt::StaticText>(w, QString::fromLatin1(name));
    // A label is 56 high and its box 80, so 12 units down centres it on the box that was given the
    // same y.
    st->place(91, y + 12, 279, 56);
    st->setText(text);
    textFont(st);
    return st;
}

rt::EditMask *box(w_rowheight *w, const char *name, int y, int tab)
{
    auto *em = rt::create<rt::EditMask>(w, QString::fromLatin1(name));
    em->place(379, y, 311, 80);
    em->setMask(QStringLiteral("###"));
    em->setSpin(true);
    em->setAutoSkip(true);
    em->setTabOrder(tab);
    textFont(em);
    // Ties the change notification to the event name under which the constructor hooks the
    // handlers that call adjust.
    em->bindEvent(QStringLiteral("ue_editchanged"), rt::Notify::Change);
    return em;
}

} // namespace

w_rowheight::w_rowheight(rt::Object *parent) : rt::Window(parent)
{
    setClassName(QStringLiteral("w_rowheight"));
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("行高"));
    setControlMenu(false);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setCenter(true);
    resize(1262, 580);

    cbx_1 = rt::create<rt::CheckBox>(this, QStringLiteral("cbx_1"));
    cbx_1->place(55, 412, 439, 72);
    cbx_1->setText(QStringLiteral("自动调整(&A)"));
    cbx_1->setChecked(true);
    cbx_1->setTabOrder(0);
    textFont(cbx_1);

    cb_cancel = rt::create<rt::CommandButton>(this, QStringLiteral("cb_cancel"));
    cb_cancel->place(814, 160, 343, 92);
    cb_cancel->setText(QStringLiteral("取消(&C)"));
    cb_cancel->setCancel(true);
    cb_cancel->setTabOrder(30);
    textFont(cb_cancel);

    cb_ok = rt::create<rt::CommandButton>(this, QStringLiteral("cb_ok"));
    cb_ok->place(814, 44, 343, 92);
    cb_ok->setText(QStringLiteral("确定(&O)"));
    cb_ok->setDefault(true);
    cb_ok->setTabOrder(10);
    textFont(cb_ok);

    em_3 = box(this, "em_3", 276, 50);
    st_3 = label(this, "st_3", QStringLiteral("求 和 区："), 276);
    em_2 = box(this, "em_2", 168, 40);
    st_2 = label(this, "st_2", QStringLiteral("记 录 区："), 168);
    em_1 = box(this, "em_1", 60, 20);
    st_1 = label(this, "st_1", QStringLiteral("标题高度："), 60);

    gb_1 = rt::create<rt::GroupBox>(this, QStringLiteral("gb_1"));
    gb_1->place(37, 4, 722, 388);
    textFont(gb_1);

    on(QStringLiteral("open"), [this] {
        // Null when the parameter is missing or no DWBase; the boxes are then left unfilled and OK
        // merely closes.
        iw_dw = qobject_cast<rt::DWBase *>(rt::message().PowerObjectParm.data());
        if (!iw_dw)
            return;
        il_header = bounded(bandHeight(QStringLiteral("Header")));
        il_detail = bounded(bandHeight(QStringLiteral("Detail")));
        il_summary = bounded(bandHeight(QStringLiteral("Summary")));
        em_1->setText(QString::number(il_header));
        em_2->setText(QString::number(il_detail));
        em_3->setText(QString::number(il_summary));
    });

    // Each handler passes its own box and opening height first, then the other two pairs. The
    // heights are read when the event fires, so they are those stored by open.
    em_1->on(QStringLiteral("ue_editchanged"), [this] { adjust(em_1, il_header, em_2, il_detail, em_3, il_summary); });
    em_2->on(QStringLiteral("ue_editchanged"), [this] { adjust(em_2, il_detail, em_1, il_header, em_3, il_summary); });
    em_3->on(QStringLiteral("ue_editchanged"), [this] { adjust(em_3, il_summary, em_1, il_header, em_2, il_detail); });

    cb_ok->on(QStringLiteral("clicked"), [this] {
        // All boxes are checked before the first band is written, so a bad third box cannot leave
        // the first two applied. The first offender gets the focus and the dialog stays open.
        for (rt::EditMask *em : {em_1, em_2, em_3}) {
            if (!holdsHeight(em)) {
                rt::messageBox(QStringLiteral("行高"), QStringLiteral("行高必须是0到999之间的整数!!!"), rt::Exclamation);
                em->setFocus();
                return;
            }
        }
        if (iw_dw) {
            setBandHeight(QStringLiteral("Header"), bounded(boxValue(em_1)));
            setBandHeight(QStringLiteral("Detail"), bounded(boxValue(em_2)));
            setBandHeight(QStringLiteral("Summary"), bounded(boxValue(em_3)));
        }
        rt::closeWindow(this);
    });
    cb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
}

// Needs a non-null iw_dw, which the open handler has checked.
long w_rowheight::bandHeight(const QString &band) const
{
    // A list without that band (or without a DataWindow object) has no
    // height for it: 0, and nothing is read that is not there.
    const QString h = iw_dw->describe(QStringLiteral("DataWindow.") + band + QStringLiteral(".Height"));
    return h == QLatin1String("!") || h == QLatin1String("?") ? 0 : rt::toLong(h);
}

// Asks for the height first and skips a band the DataWindow does not have. Header with 80 is sent
// as "DataWindow.Header.Height=80".
void w_rowheight::setBandHeight(const QString &band, long height)
{
    const QString property = QStringLiteral("DataWindow.") + band + QStringLiteral(".Height");
    const QString h = iw_dw->describe(property);
    if (h == QLatin1String("!") || h == QLatin1String("?"))
        return;
    iw_dw->modify(property + QLatin1Char('=') + QString::number(height));
}

void w_rowheight::adjust(rt::EditMask *edited, long own, rt::EditMask *a, long openA, rt::EditMask *b, long openB)
{
    // Only a height typed whole moves the others.
    if (!cbx_1->isChecked() || !holdsHeight(edited))
        return;
    // Measured from the opening height, not the last one typed, so keystrokes do not add up. With
    // 72, 76 and 40 at opening, a header of 80 gives 84 and 48; changing it to 90 gives 94 and 58.
    const long difference = boxValue(edited) - own;
    // The texts written here raise no change of their own.
    if (boxValue(a) > 0)
        a->setText(QString::number(bounded(openA + difference)));
    // A box that is blank or shows 0 is not moved.
    if (boxValue(b) > 0)
        b->setText(QString::number(bounded(openB + difference)));
}
