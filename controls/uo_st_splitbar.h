#pragma once
// uo_st_splitbar: a draggable divider between controls of one parent (a
// window, a user object or a tab). The size it has when its constructor runs
// decides its style for good: at least as high as wide it is a vertical bar
// (dragged left and right, pointer "SizeWE!"), otherwise a horizontal one
// (dragged up and down, "SizeNS!"); its thickness is its width or height.
//
// The embedding window registers each neighbouring control once with
// of_register (left/right of a vertical bar, above/below a horizontal one);
// the bar holds them by reference and owns none. When the window replaces
// its controls it calls of_reset and registers the new set.
//
// While the left button is held and the mouse moves over the bar, only the
// bar follows the pointer (in its moving colour), kept so far from the
// registered controls that each keeps at least of_getminobjectsize() units
// along the drag axis. When the button is released over it, the controls on
// the left/top grow by the distance dragged and those on the right/bottom
// move and shrink by it; then the bar takes its colour at rest again. An
// embedding window that extends lbuttonup runs after this layout.
//
// Object functions answer 1 when done and -1 when an argument is refused or
// the bar cannot act; a refusal changes nothing and shows no message.

#include "runtime/ui/controls.h"
#include "runtime/ui/tab.h"
#include "runtime/ui/userobject.h"
#include "runtime/ui/window.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <vector>

class uo_st_splitbar : public rt::StaticText {
    Q_OBJECT
public:
    // Styles and registration positions.
    static constexpr int vertical = 1;
    static constexpr int horizontal = 2;
    static constexpr int left = 1;
    static constexpr int right = 2;
    static constexpr int above = 3;
    static constexpr int below = 4;

    explicit uo_st_splitbar(rt::Object *parent = nullptr);

    // Colour of the bar while it is dragged; -1 for a negative colour.
    int of_setbarmovecolor(long al_color);
    long of_getbarmovecolor() const;
    // Registers a control (any control, or a DataWindow control such as the
    // navigation bar) on a side and records its x, y, width and height.
    // -1 when the bar is not set up, the control is null, the position is
    // not one of 1..4 or does not suit the style, or the control is held
    // already (on either side).
    int of_register(rt::Object *adrg_object, int ai_position);
    // Empties both sides.
    int of_reset();
    // The limit of the bar's position: 1 leftmost, 2 rightmost, 3 topmost,
    // 4 bottommost; -1 for any other kind or when no live control on that
    // side decides it.
    int of_getextremepoint(int ai_extremetype);
    int of_setminobjectsize(int ai_minsize);   // -1 when negative
    int of_getminobjectsize() const;
    int of_setbarcolor(long al_color);         // -1 when negative; repaints at once
    long of_getbarcolor() const;
    int of_setverticalpointer(const QString &as_icon);     // -1 for an empty name
    int of_sethorizontalpointer(const QString &as_icon);
    QString of_getverticalpointer() const;
    QString of_gethorizontalpointer() const;

protected:
    // Kinds of of_getextremepoint and the marker of "no drag".
    static constexpr int leftmost = 1;
    static constexpr int rightmost = 2;
    static constexpr int topmost = 3;
    static constexpr int bottommost = 4;
    static constexpr int unitialized = -32000;
    static constexpr int low_value = -16959;
    static constexpr int high_value = 16959;

    QString is_verticalpointer = QStringLiteral("SizeWE!");
    QString is_horizontalpointer = QStringLiteral("SizeNS!");
    // One side: the controls and their recorded geometry, index by index.
    int ii_lefttopbound = 0;
    std::vector<QPointer<rt::DragObject>> idrg_lefttop;
    std::vector<float> ir_lefttopx, ir_lefttopy, ir_lefttopwidth, ir_lefttopheight;
    int ii_rightbottombound = 0;
    std::vector<QPointer<rt::DragObject>> idrg_rightbottom;
    std::vector<float> ir_rightbottomx, ir_rightbottomy, ir_rightbottomwidth, ir_rightbottomheight;
    int ii_style = -1;       // vertical or horizontal once set up
    int ii_barwidth = -1;    // thickness once set up
    long il_barcolor = 78682240;
    long il_barmovecolor = 8421504;
    int ii_minobjectsize = 20;
    bool ib_performredraw = true;
    bool ib_supported = true;
    int ii_prevpositionx = unitialized;   // drag origin: the bar's x and y at
    int ii_prevpositiony = unitialized;   // the first move of a drag
    QPointer<rt::Window> iw_parent;
    QPointer<rt::UserObject> iuo_parent;
    QPointer<rt::Tab> itab_parent;
    int ii_rounding = 5;

    int of_mousemove(unsigned long aul_flags, int ai_xpos, int ai_ypos);
    int of_lbuttonup(unsigned long aul_flags, int ai_xpos, int ai_ypos);
    int of_updateobjectdata();
    int of_redraw(int ai_prevx, int ai_prevwidth, int ai_prevy, int ai_prevheight);
    bool of_issupported();

    // PointerX() and PointerY() of the parent, in units.
    virtual QPoint parentPointer(rt::Object *parent) const;
    // Asks a registered control to repaint (its redraw on).
    virtual void redrawControl(rt::DragObject *c);

private:
    void constructorScript();
    // The pointer in the parent; false when no parent reference is live.
    bool readPointer(int &x, int &y) const;
    // The limit, false when no live control decides it.
    bool extremePoint(int type, int &point) const;
    // Clamps the pointer along the drag axis; false when a limit is missing.
    bool clamp(int &pointerx, int &pointery) const;
};
