/*
 * Divides the space between two groups of controls by a bar that the user drags. Setup on the
 * constructor event fixes the drag axis and the thickness, and registration then fills one set of
 * parallel vectors for each side. Mouse moves shift only the bar and remember where it stood at
 * first; the release reads and limits the pointer again and applies the difference from that
 * origin to both sides. Style and thickness stay -1 until setup, which makes registration and the
 * layout refuse to act before it.
 */
#include "controls/uo_st_splitbar.h"

#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/tab.h"
#include "runtime/ui/userobject.h"
#include "runtime/ui/window.h"

#include <QGuiApplication>
#include <cmath>

RT_REGISTER_CLASS(uo_st_splitbar, UserObject);

namespace {
// A control that the bar can hold: a control itself, or the control of a
// DataWindow control.
rt::DragObject *asControl(rt::Object *o)
{
    if (!o)
        return nullptr;
    if (auto *d = qobject_cast<rt::DragObject *>(o))
        return d;
    // The inner control is what gets stored and compared, so a DataWindow control and its own
    // control count as the same one in the duplicate check of of_register.
    if (auto *dw = rt::DataWindowControl::fromObject(o))
        return dw->control();
    return nullptr;
}

// A recorded value handed to Move or Resize: truncated toward zero.
int whole(float v) { return int(std::trunc(v)); }
} // namespace

uo_st_splitbar::uo_st_splitbar(rt::Object *parent) : rt::StaticText(parent)
{
    setClassName(QStringLiteral("uo_st_splitbar"));
    // A bar left at this size is wider than high, so setup would make it horizontal with a
    // thickness of 72.
    resize(82, 72);
    setBackColor(8421504);
    setFocusRectangle(false);

    // Setup waits for this event because the creator gives the bar its real size after
    // construction, and that size decides the style.
    on(QStringLiteral("constructor"), [this] { constructorScript(); });
    // A drag is the run of mouse moves that reach the bar while the left
    // button is down; the release over the bar lays the controls out.
    on(QStringLiteral("mousemove"), [this](rt::Args &a) {
        // The button state is asked for here and not read from the event's flags. Without this
        // test the bar would follow a pointer that merely passes over it.
        if (!rt::keyDown(rt::KeyLeftButton))
            return;
        of_mousemove(ulong(a.value(0).toULongLong()), a.value(1).toInt(), a.value(2).toInt());
    });
    // No button test is needed here: of_lbuttonup tells a drag from a click by whether a move has
    // recorded an origin.
    on(QStringLiteral("lbuttonup"), [this](rt::Args &a) {
        of_lbuttonup(ulong(a.value(0).toULongLong()), a.value(1).toInt(), a.value(2).toInt());
    });
}

void uo_st_splitbar::constructorScript()
{
    ib_supported = of_issupported();
    bringToTop();
    setBackColor(il_barcolor);

    rt::Object *parent = parentObject();
    // A cast gives null when the parent is of another kind. The results are held in guarded
    // pointers, so they also become null when the parent is destroyed.
    iw_parent = qobject_cast<rt::Window *>(parent);
    iuo_parent = qobject_cast<rt::UserObject *>(parent);
    itab_parent = qobject_cast<rt::Tab *>(parent);

    // Returning before the style is set leaves it at -1, so of_register and the drag handlers go
    // on refusing as well.
    if (!ib_supported) {
        setEnabled(false);
        setVisible(false);
        resize(0, 0);
        return;
    }
    // A square bar counts as vertical: 40 by 40 gives a vertical bar of thickness 40, while 200 by
    // 20 gives a horizontal one of thickness 20.
    if (height() >= width()) {
        ii_style = vertical;
        setPointer(is_verticalpointer);
        ii_barwidth = width();
    } else {
        ii_style = horizontal;
        setPointer(is_horizontalpointer);
        ii_barwidth = height();
    }
}

bool uo_st_splitbar::of_issupported()
{
    // The bar follows the mouse only where there is a graphical user
    // interface to deliver it.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// ---- registration ----------------------------------------------------------------

int uo_st_splitbar::of_register(rt::Object *adrg_object, int ai_position)
{
    if (ii_style < 0 || ii_barwidth < 0)
        return -1;
    rt::DragObject *c = asControl(adrg_object);
    if (!c)
        return -1;
    if (ai_position < left || ai_position > below)
        return -1;
    // Left and right have no meaning along a horizontal bar's drag axis, and above and below have
    // none along a vertical bar's.
    if (ii_style == horizontal && (ai_position == left || ai_position == right))
        return -1;
    if (ii_style == vertical && (ai_position == above || ai_position == below))
        return -1;
    // Both sides are searched, since a control held on both would be resized twice by one release.
    // Entries whose control is gone are null and match nothing.
    for (const auto &held : idrg_lefttop)
        if (held && held.data() == c)
            return -1;
    for (const auto &held : idrg_rightbottom)
        if (held && held.data() == c)
            return -1;

    // The five vectors of a side must grow together, because the layout and the refresh use one
    // index for all of them. Every refusal comes before this point, so a refused control leaves no
    // partial entry.
    if (ai_position == left || ai_position == above) {
        idrg_lefttop.emplace_back(c);
        ir_lefttopx.push_back(float(c->x()));
        ir_lefttopy.push_back(float(c->y()));
        ir_lefttopwidth.push_back(float(c->width()));
        ir_lefttopheight.push_back(float(c->height()));
        ii_lefttopbound = int(idrg_lefttop.size());
    } else {
        idrg_rightbottom.emplace_back(c);
        ir_rightbottomx.push_back(float(c->x()));
        ir_rightbottomy.push_back(float(c->y()));
        ir_rightbottomwidth.push_back(float(c->width()));
        ir_rightbottomheight.push_back(float(c->height()));
        ii_rightbottombound = int(idrg_rightbottom.size());
    }
    return 1;
}

// Only the registrations go; style, thickness, colours and minimum size remain, so new controls
// can be registered without another setup.
int uo_st_splitbar::of_reset()
{
    ii_lefttopbound = 0;
    idrg_lefttop.clear();
    ir_lefttopx.clear();
    ir_lefttopy.clear();
    ir_lefttopwidth.clear();
    ir_lefttopheight.clear();
    ii_rightbottombound = 0;
    idrg_rightbottom.clear();
    ir_rightbottomx.clear();
    ir_rightbottomy.clear();
    ir_rightbottomwidth.clear();
    ir_rightbottomheight.clear();
    return 1;
}

int uo_st_splitbar::of_updateobjectdata()
{
    // A control that somebody else moved or resized by more than the
    // rounding tolerance is taken as it is now.
    auto refresh = [this](float &recorded, int actual) {
        // The comparison is strict. With a tolerance of 5, a recorded 100 is kept when the control
        // stands at 105 and replaced when it stands at 106.
        if (std::fabs(recorded - float(actual)) > float(ii_rounding))
            recorded = float(actual);
    };
    for (size_t i = 0; i < idrg_lefttop.size(); ++i) {
        rt::DragObject *c = idrg_lefttop[i];
        // An entry whose control was destroyed keeps its slot, so the indexes of the later entries
        // still match.
        if (!c)
            continue;
        refresh(ir_lefttopx[i], c->x());
        refresh(ir_lefttopy[i], c->y());
        refresh(ir_lefttopwidth[i], c->width());
        refresh(ir_lefttopheight[i], c->height());
    }
    for (size_t i = 0; i < idrg_rightbottom.size(); ++i) {
        rt::DragObject *c = idrg_rightbottom[i];
        if (!c)
            continue;
        refresh(ir_rightbottomx[i], c->x());
        refresh(ir_rightbottomy[i], c->y());
        refresh(ir_rightbottomwidth[i], c->width());
        refresh(ir_rightbottomheight[i], c->height());
    }
    return 1;
}

// ---- accessors -----------------------------------------------------------------------

int uo_st_splitbar::of_setminobjectsize(int ai_minsize)
{
    if (ai_minsize < 0)
        return -1;
    // Nothing is moved here; extremePoint reads the new minimum when it next computes a limit.
    ii_minobjectsize = ai_minsize;
    return 1;
}

int uo_st_splitbar::of_getminobjectsize() const { return ii_minobjectsize; }

int uo_st_splitbar::of_setbarcolor(long al_color)
{
    if (al_color < 0)
        return -1;
    il_barcolor = al_color;
    setBackColor(il_barcolor);
    return 1;
}

long uo_st_splitbar::of_getbarcolor() const { return il_barcolor; }

int uo_st_splitbar::of_setbarmovecolor(long al_color)
{
    if (al_color < 0)
        return -1;
    il_barmovecolor = al_color;
    return 1;
}

long uo_st_splitbar::of_getbarmovecolor() const { return il_barmovecolor; }

int uo_st_splitbar::of_setverticalpointer(const QString &as_icon)
{
    // Trimming serves only the test for a blank name; the name is stored as it was given.
    if (rt::trim(as_icon).isEmpty())
        return -1;
    is_verticalpointer = as_icon;
    // Before setup the style is -1 and the name is only stored, to be applied by
    // constructorScript. On a horizontal bar it is stored without effect on the current pointer.
    if (ii_style == vertical)
        setPointer(as_icon);
    return 1;
}

int uo_st_splitbar::of_sethorizontalpointer(const QString &as_icon)
{
    if (rt::trim(as_icon).isEmpty())
        return -1;
    is_horizontalpointer = as_icon;
    if (ii_style == horizontal)
        setPointer(as_icon);
    return 1;
}

QString uo_st_splitbar::of_getverticalpointer() const { return is_verticalpointer; }

QString uo_st_splitbar::of_gethorizontalpointer() const { return is_horizontalpointer; }

// ---- dragging -------------------------------------------------------------------------

QPoint uo_st_splitbar::parentPointer(rt::Object *parent) const
{
    if (auto *w = qobject_cast<rt::Window *>(parent))
        return QPoint(w->pointerX(), w->pointerY());
    if (auto *d = qobject_cast<rt::DragObject *>(parent))
        return QPoint(d->pointerX(), d->pointerY());
    return QPoint();
}

void uo_st_splitbar::redrawControl(rt::DragObject *c) { c->setRedraw(true); }

bool uo_st_splitbar::readPointer(int &x, int &y) const
{
    rt::Object *parent = nullptr;
    // The first live reference wins, in the order user object, tab, window. The answer is in that
    // parent's coordinates, which the handlers use directly as the bar's position.
    if (iuo_parent)
        parent = iuo_parent;
    else if (itab_parent)
        parent = itab_parent;
    else if (iw_parent)
        parent = iw_parent;
    if (!parent)
        return false;
    const QPoint p = parentPointer(parent);
    x = p.x();
    y = p.y();
    return true;
}

// The tightest control decides a limit. On the left/top that is the one with the largest start,
// since it shrinks to the minimum first; on the right/bottom it is the one with the smallest end.
// Left controls at x 0 and 50 with a minimum of 20 give 50 + 20 = 70.
bool uo_st_splitbar::extremePoint(int type, int &point) const
{
    const bool leftTop = type == leftmost || type == topmost;
    if (type < leftmost || type > bottommost)
        return false;
    const auto &side = leftTop ? idrg_lefttop : idrg_rightbottom;
    // The start value lies far outside on the side that any ordinary coordinate beats. If it is
    // still there after the loop, no live control has decided the limit.
    int li_point = leftTop ? low_value : high_value;
    for (const auto &entry : side) {
        rt::DragObject *c = entry;
        if (!c)
            continue;
        switch (type) {
        case leftmost:
            if (c->x() > li_point)
                li_point = c->x();
            break;
        case rightmost:
            if (c->x() + c->width() < li_point)
                li_point = c->x() + c->width();
            break;
        case topmost:
            if (c->y() > li_point)
                li_point = c->y();
            break;
        default:
            if (c->y() + c->height() < li_point)
                li_point = c->y() + c->height();
            break;
        }
    }
    if (li_point == low_value || li_point == high_value)
        return false;
    // The result is a position of the bar's left or top edge, so the right/bottom limit must also
    // leave room for the thickness: an end at 723, a thickness of 23 and a minimum of 20 give 680.
    point = leftTop ? li_point + ii_minobjectsize : li_point - ii_barwidth - ii_minobjectsize;
    return true;
}

int uo_st_splitbar::of_getextremepoint(int ai_extremetype)
{
    int point = 0;
    // A computed limit may itself be -1, which is why clamp uses the form with a separate success
    // flag.
    return extremePoint(ai_extremetype, point) ? point : -1;
}

// Changes only the coordinate on the drag axis, and neither one on failure. With crossed limits of
// 300 and 250, a pointer at 280 becomes 300 and one at 400 becomes 250.
bool uo_st_splitbar::clamp(int &pointerx, int &pointery) const
{
    const bool horiz = ii_style == horizontal;
    int lo = 0, hi = 0;
    if (!extremePoint(horiz ? topmost : leftmost, lo) || !extremePoint(horiz ? bottommost : rightmost, hi))
        return false;
    int &p = horiz ? pointery : pointerx;
    // The lower limit is tested first: when the limits cross, a position
    // below the lower one takes it and any other the upper one.
    if (p < lo)
        p = lo;
    else if (p > hi)
        p = hi;
    return true;
}

int uo_st_splitbar::of_mousemove(unsigned long, int, int)
{
    if (ii_style < 0)
        return -1;
    // This counts entries, not live controls; a side whose controls are all destroyed passes here
    // and is refused by clamp.
    if (idrg_lefttop.empty() || idrg_rightbottom.empty())
        return -1;
    bringToTop();
    // Recorded once for each drag, before the pointer is read, so later moves keep the first
    // origin. It is the bar's place and not the pointer's, which makes the difference at the
    // release the distance the bar travelled.
    if (ii_prevpositionx == unitialized || ii_prevpositiony == unitialized) {
        ii_prevpositionx = x();
        ii_prevpositiony = y();
    }
    const int li_prevx = x(), li_prevwidth = width(), li_prevy = y(), li_prevheight = height();

    int li_pointerx = 0, li_pointery = 0;
    if (!readPointer(li_pointerx, li_pointery))
        return -1;
    // With no live control on a side there is no limit: the bar stays.
    if (!clamp(li_pointerx, li_pointery))
        return -1;

    // The colour changes only after every check has passed, so a refused move leaves the bar
    // looking at rest.
    setBackColor(il_barmovecolor);
    if (ii_style == vertical) {
        move(li_pointerx, y());
        resize(ii_barwidth, height());
        // The position is read back after the move, so a pointer that stays beyond a limit asks
        // for no repaint.
        if (ib_performredraw && li_prevx != x())
            of_redraw(li_prevx, li_prevwidth, li_prevy, li_prevheight);
    } else {
        move(x(), li_pointery);
        resize(width(), ii_barwidth);
        if (ib_performredraw && li_prevy != y())
            of_redraw(li_prevx, li_prevwidth, li_prevy, li_prevheight);
    }
    return 1;
}

int uo_st_splitbar::of_redraw(int ai_prevx, int ai_prevwidth, int ai_prevy, int ai_prevheight)
{
    if (ii_style < 0 || ii_barwidth < 0)
        return -1;
    // Only the extents along the drag axis are compared.
    const bool horiz = ii_style == horizontal;
    const int start = horiz ? ai_prevy : ai_prevx;
    const int extent = horiz ? ai_prevheight : ai_prevwidth;
    auto pass = [&](const std::vector<QPointer<rt::DragObject>> &side) {
        for (const auto &entry : side) {
            rt::DragObject *c = entry;
            if (!c)
                continue;
            const int cStart = horiz ? c->y() : c->x();
            const int cExtent = horiz ? c->height() : c->width();
            // Tests whether the bar's former extent touched the control. A bar at 200 with width
            // 23 reaches a control starting at 223, which is repainted; one spanning 0 to 200 is
            // not, because 200 is not less than 200.
            if ((start >= cStart || start + extent >= cStart) && start < cStart + cExtent)
                redrawControl(c);
        }
    };
    pass(idrg_lefttop);
    pass(idrg_rightbottom);
    return 1;
}

int uo_st_splitbar::of_lbuttonup(unsigned long, int, int)
{
    if (ii_style < 0 || ii_barwidth < 0)
        return -1;
    if (idrg_lefttop.empty() || idrg_rightbottom.empty())
        return -1;
    bringToTop();
    // Comes before the remaining exits, so a click or an unreadable pointer also ends with the
    // colour at rest.
    setBackColor(il_barcolor);
    if (ii_prevpositionx == unitialized || ii_prevpositiony == unitialized)
        return 0;   // a click without a drag

    int li_pointerx = 0, li_pointery = 0;
    if (!readPointer(li_pointerx, li_pointery) || !clamp(li_pointerx, li_pointery)) {
        // The origin is cleared on failure too; otherwise the next drag would measure from this
        // one's start.
        ii_prevpositionx = unitialized;
        ii_prevpositiony = unitialized;
        return -1;
    }
    const int li_deltax = li_pointerx - ii_prevpositionx;
    const int li_deltay = li_pointery - ii_prevpositiony;

    // Must precede the arithmetic below, so that the distance is added to geometry that includes
    // changes made from outside since the last layout.
    of_updateobjectdata();

    if (ii_style == horizontal) {
        // The release may come at another place than the last move, so the bar is placed once
        // more.
        move(x(), li_pointery);
        resize(width(), ii_barwidth);
        for (size_t i = 0; i < idrg_lefttop.size(); ++i) {
            rt::DragObject *c = idrg_lefttop[i];
            if (!c)
                continue;
            ir_lefttopheight[i] = ir_lefttopheight[i] + float(li_deltay);
            c->resize(whole(ir_lefttopwidth[i]), whole(ir_lefttopheight[i]));
        }
        for (size_t i = 0; i < idrg_rightbottom.size(); ++i) {
            rt::DragObject *c = idrg_rightbottom[i];
            if (!c)
                continue;
            // Position and height change by opposite amounts, which keeps the bottom edge still: y
            // 320 and height 400 moved by 50 become 370 and 350, both ending at 720.
            ir_rightbottomy[i] = ir_rightbottomy[i] + float(li_deltay);
            ir_rightbottomheight[i] = ir_rightbottomheight[i] - float(li_deltay);
            c->move(whole(ir_rightbottomx[i]), whole(ir_rightbottomy[i]));
            c->resize(whole(ir_rightbottomwidth[i]), whole(ir_rightbottomheight[i]));
        }
    } else {
        move(li_pointerx, y());
        resize(ii_barwidth, height());
        for (size_t i = 0; i < idrg_lefttop.size(); ++i) {
            rt::DragObject *c = idrg_lefttop[i];
            if (!c)
                continue;
            // Left controls keep their position and change only in width: a bar dragged from 200
            // to 100 gives a distance of -100, and a width of 200 becomes 100.
            ir_lefttopwidth[i] = ir_lefttopwidth[i] + float(li_deltax);
            c->resize(whole(ir_lefttopwidth[i]), whole(ir_lefttopheight[i]));
        }
        for (size_t i = 0; i < idrg_rightbottom.size(); ++i) {
            rt::DragObject *c = idrg_rightbottom[i];
            if (!c)
                continue;
            ir_rightbottomx[i] = ir_rightbottomx[i] + float(li_deltax);
            ir_rightbottomwidth[i] = ir_rightbottomwidth[i] - float(li_deltax);
            c->move(whole(ir_rightbottomx[i]), whole(ir_rightbottomy[i]));
            c->resize(whole(ir_rightbottomwidth[i]), whole(ir_rightbottomheight[i]));
        }
    }
    // Ends the drag; the next move with the button down records a new origin.
    ii_prevpositionx = unitialized;
    ii_prevpositiony = unitialized;
    return 1;
}
