#pragma once
// The base of every control (the runtime's dragobject): an rt::Object that
// owns one QWidget. Geometry is kept in layout units; the widget follows.
// The QObject parent of a control is the window, user object or tab page
// that holds it, so parentObject() is GetParent().

#include "runtime/core/object.h"

#include <QFont>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class QMouseEvent;

namespace rt {

class Window;
class DragObject;

// Windows, user objects and tabs hold controls: their Control[] in creation
// order, and the widget in which the controls are placed.
class Container {
public:
    virtual ~Container() = default;
    // The widget whose client area holds the controls.
    virtual QWidget *clientWidget() const = 0;
    // Control[]: the controls in creation order (destroyed ones left out).
    QList<DragObject *> controls() const;
    int upperBound() const { return int(controls().size()); }
    // A control by instance name (case-insensitive), searched through nested
    // user objects, tabs and tab pages; null when there is none.
    DragObject *control(const QString &name) const;
    template <class T> T *control(const QString &name) const { return dynamic_cast<T *>(control(name)); }

    // Used by DragObject: appends a new control to Control[].
    void addControl(DragObject *c);
    void removeControl(DragObject *c);

private:
    QList<QPointer<DragObject>> m_controls;
};

// Container of an object, or null.
Container *containerOf(Object *o);

// User events bound to platform notifications (an event declared "ue_x"
// and mapped to a message in the system's painter). The built-in names
// (mousemove, mousedown, mouseup, clicked, doubleclicked, rbuttondown) and
// the conventional user-event names ue_mousemove, ue_lbuttondown,
// ue_lbuttonup, lbuttonup are raised without binding.
enum class Notify { MouseMove, LButtonDown, LButtonUp, LButtonDblClk, RButtonDown, RButtonUp, Change, KeyDown };

// Border styles of controls (the numbers of DataWindow borders).
enum BorderStyle { StyleNone = 0, StyleShadowBox = 1, StyleBox = 2, StyleLowered = 5, StyleRaised = 6 };

// Drag(Begin!|End!|Cancel!).
enum class DragMode { Begin, End, Cancel };

// Mouse flags of mouse events: 1 left, 2 right, 4 shift, 8 control, 16 middle.
int mouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);

class DragObject : public Object {
    Q_OBJECT
public:
    // A new control inside parent (a window, user object or tab page); it is
    // appended to the parent's Control[]. The widget is made by the subclass.
    explicit DragObject(Object *parent, const QString &name = QString());
    ~DragObject() override;

    QWidget *widget() const { return m_widget; }
    // The window the control lives in (through nested user objects).
    Window *parentWindow() const;

    // ---- geometry, in layout units in the parent's client area ----------
    int x() const { return m_x; }
    int y() const { return m_y; }
    int width() const { return m_w; }
    int height() const { return m_h; }
    void setX(int x) { move(x, m_y); }
    void setY(int y) { move(m_x, y); }
    void setWidth(int w) { resize(w, m_h); }
    void setHeight(int h) { resize(m_w, h); }
    int move(int x, int y);
    int resize(int w, int h);
    void place(int x, int y, int w, int h);   // move and resize at once

    bool isVisible() const { return m_visible; }
    void setVisible(bool on);
    int hide() { setVisible(false); return 1; }
    int show() { setVisible(true); return 1; }
    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool on);
    int setFocus();
    int setRedraw(bool on);
    // BringToTop = true / SetPosition(ToTop!): above the sibling controls.
    int bringToTop();

    QString tag() const { return m_tag; }
    void setTag(const QString &t) { m_tag = t; }
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString &t);
    int tabOrder() const { return m_tabOrder; }
    // 0 takes the control out of the tab order.
    void setTabOrder(int order);
    QString pointer() const { return m_pointer; }
    void setPointer(const QString &pointer);   // "HyperLink!", ...

    // Colours as longs (system colours verbatim).
    long textColor() const { return m_textColor; }
    void setTextColor(long c);
    long backColor() const { return m_backColor; }
    void setBackColor(long c);
    // Font of the system: face, height (-points), weight, italic, underline.
    void setFont(const QString &face, int height = -9, int weight = 400, bool italic = false, bool underline = false,
                 bool strikeout = false);
    QString faceName() const { return m_face; }
    int textSize() const { return m_fontHeight; }
    int weight() const { return m_weight; }
    bool italic() const { return m_italic; }
    bool underline() const { return m_underline; }

    // ---- drag and drop within a window ------------------------------------
    bool dragAuto() const { return m_dragAuto; }
    void setDragAuto(bool on) { m_dragAuto = on; }
    QString dragIcon() const { return m_dragIcon; }
    void setDragIcon(const QString &icon) { m_dragIcon = icon; }
    // Drag(Begin!|End!|Cancel!): while dragging, releasing the left button
    // over a control raises its dragdrop(source, ...) event.
    int drag(DragMode mode);
    static DragObject *draggedObject();
    // Drops the dragged object here, at a point in this control's pixels
    // (the release of the button over this control).
    void dropHere(const QPoint &localPixels);

    // PointerX() / PointerY(): the pointer in units relative to this control.
    int pointerX() const;
    int pointerY() const;

    // Binds a user event to a notification of the control.
    void bindEvent(const QString &event, Notify notify);

    // Whether the widget takes the keyboard focus at all.
    bool takesFocus() const { return m_focusable; }

signals:
    void geometryChanged();

protected:
    // Called once by the subclass constructor: the widget of the control,
    // placed in the parent's client area.
    void setWidget(QWidget *w);
    // Applies colours and font to the widget; subclasses with special
    // widgets override.
    virtual void applyAppearance();
    // The arguments of dragdrop for a drop at a point (pixels): the source;
    // a DataWindow adds the row and the object under the point.
    virtual Args dropArgs(DragObject *source, const QPoint &localPixels);
    // Mouse handling of the widget; a control with mouse semantics of its own
    // (a DataWindow) overrides. Answers true when the event was consumed.
    virtual bool mouseEvent(QMouseEvent *e);
    // Raises the events bound to a notification and the conventional names.
    void raise(Notify n, Args args);
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Places the widget from the geometry in units (a line places itself).
    virtual void applyGeometry();
    // Controls without a click of their own (texts, pictures) raise clicked
    // when the left button is released over them.
    virtual bool clicksOnRelease() const { return false; }

    // True while the layer itself changes the widget (script assignments),
    // so that change notifications of the user are not raised.
    bool m_settingByScript = false;

private:
    QPointer<QWidget> m_widget;
    int m_x = 0, m_y = 0, m_w = 0, m_h = 0;
    bool m_visible = true;
    bool m_enabled = true;
    int m_redrawOff = 0;
    QString m_tag, m_toolTip, m_pointer;
    int m_tabOrder = 0;
    long m_textColor = 33554432;
    long m_backColor = 67108864;
    bool m_textColorSet = false, m_backColorSet = false;
    QString m_face;
    int m_fontHeight = -9;
    int m_weight = 400;
    bool m_italic = false, m_underline = false, m_strikeout = false;
    bool m_fontSet = false;
    bool m_dragAuto = false;
    QString m_dragIcon;
    bool m_focusable = false;
    bool m_pressed = false;
    bool m_afterDoubleClick = false;
    QList<QPair<QString, Notify>> m_bindings;
};

// Creates a control of type T inside parent under an instance name.
template <class T> T *create(Object *parent, const QString &name)
{
    T *c = new T(parent);
    c->setInstanceName(name);
    return c;
}

} // namespace rt
