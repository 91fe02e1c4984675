// The private part of DataWindowControl: the view widget, its editor and the
// state the control's sections share (view, editing, input, the control).
#pragma once

#include "runtime/dw/control/datawindowcontrol.h"

#include "runtime/core/convert.h"
#include "runtime/core/strings.h"
#include "runtime/core/value.h"
#include "runtime/dw/data/coltype.h"
#include "runtime/dw/expr/context.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/dw/render/printjob.h"
#include "runtime/dw/render/renderer.h"
#include "runtime/dw/saveaswriters.h"
#include "runtime/dw/syntax/definition.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/color.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/dispatch.h"
#include "runtime/ui/editvalidator.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/personinput.h"
#include "runtime/ui/units.h"
#include "runtime/ui/window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <vector>
#include <cmath>


namespace rt {

using namespace dw::render;

inline constexpr int PreviewGap = 12;
inline constexpr int RulerSize = 22;

// KeyDown codes of the runtime for Qt keys.
inline int keyCodeOf(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 65 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 48 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return KeyBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return KeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return KeyEnter;
    case Qt::Key_Shift: return KeyShift;
    case Qt::Key_Control: return KeyControl;
    case Qt::Key_Alt: return KeyAlt;
    case Qt::Key_Escape: return KeyEscape;
    case Qt::Key_Space: return KeySpaceBar;
    case Qt::Key_PageUp: return KeyPageUp;
    case Qt::Key_PageDown: return KeyPageDown;
    case Qt::Key_End: return KeyEnd;
    case Qt::Key_Home: return KeyHome;
    case Qt::Key_Left: return KeyLeftArrow;
    case Qt::Key_Up: return KeyUpArrow;
    case Qt::Key_Right: return KeyRightArrow;
    case Qt::Key_Down: return KeyDownArrow;
    case Qt::Key_Insert: return KeyInsert;
    case Qt::Key_Delete: return KeyDelete;
    default: return 0;
    }
}

inline int keyFlagsOf(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0);
}

inline QString typeName(ObjKind k)
{
    switch (k) {
    case ObjKind::Text: return QStringLiteral("text");
    case ObjKind::Column: return QStringLiteral("column");
    case ObjKind::Compute: return QStringLiteral("compute");
    case ObjKind::Line: return QStringLiteral("line");
    case ObjKind::Rectangle: return QStringLiteral("rectangle");
    case ObjKind::RoundRectangle: return QStringLiteral("roundrectangle");
    case ObjKind::Ellipse: return QStringLiteral("ellipse");
    case ObjKind::Bitmap: return QStringLiteral("bitmap");
    case ObjKind::Graph: return QStringLiteral("graph");
    case ObjKind::GroupBox: return QStringLiteral("groupbox");
    case ObjKind::Other: break;
    }
    return QStringLiteral("datawindow");
}

inline DWObject noObject(const QString &band = QString())
{
    return DWObject{QStringLiteral("datawindow"), QStringLiteral("datawindow"), band};
}

// An edit mask of the runtime as a Qt input mask: # and digits of dates
// take a digit, everything else stays as written.
inline QString inputMaskOf(const QString &mask)
{
    QString out;
    for (QChar c : mask) {
        const QChar l = c.toLower();
        if (c == QLatin1Char('#') || l == QLatin1Char('y') || l == QLatin1Char('m') || l == QLatin1Char('d')
            || l == QLatin1Char('h') || l == QLatin1Char('s'))
            out += QLatin1Char('9');
        else if (c == QLatin1Char('!') || c == QLatin1Char('^') || c == QLatin1Char('a'))
            out += QLatin1Char('x');
        else if (QStringLiteral("Aa9Nn0XxDdHhBb>!<[]{}\\;").contains(c))
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    return out;
}

// ============================================================================
// The widget that shows the DataWindow and the control that places it.

class DwView : public QWidget {
public:
    explicit DwView(DataWindowControl::View *v) : m_v(v)
    {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    ~DwView() override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    DataWindowControl::View *m_v;
};

// A scroll bar over a long list: a change of its value repaints it only
// when the thumb lands on other pixels (a page of 100,000 rows moves the
// thumb by a fraction of a pixel).
class DwScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QRect thumb() const;
    QRect m_paintedThumb;
};

class DwFace : public DragObject {
public:
    DwFace(Object *parent, DataWindowControl *owner) : DragObject(parent), m_owner(owner) {}
    void attach(QWidget *w) { setWidget(w); }
    DataWindowControl *owner() const { return m_owner; }
    Kind kind() const override { return Kind::DataWindow; }

protected:
    // The view handles the mouse itself.
    bool mouseEvent(QMouseEvent *) override { return false; }
    Args dropArgs(DragObject *source, const QPoint &localPixels) override;

private:
    QPointer<DataWindowControl> m_owner;
};

// The editor over the current cell tells the view when it goes, before any
// of its own parts do: nothing then reads the text of an editor half gone.
template <class W> class CellEditor : public W {
public:
    CellEditor(DataWindowControl::View *v, QWidget *parent) : W(parent), m_v(v) {}
    ~CellEditor() override;

protected:
    // A key the editor does not use goes on to the view, its parent, next.
    void keyPressEvent(QKeyEvent *e) override;

private:
    DataWindowControl::View *m_v;
};

// ============================================================================

struct DataWindowControl::View {
    explicit View(DataWindowControl *owner) : q(owner) {}

    DataWindowControl *q;
    QPointer<DwFace> face;
    QPointer<DwView> widget;
    // The view's children go with it, whoever deletes it (its control, or
    // the window's widget before the control).
    QPointer<QScrollBar> vbar;
    QPointer<QScrollBar> hbar;
    std::unique_ptr<Renderer> renderer;

    long long scrollY = 0;
    int scrollX = 0;
    long long previewY = 0;
    bool redrawOn = true;

    QString title;
    bool hScroll = true, vScroll = true, hSplit = false, live = false, border = true, resizable = false;

    // The editor over the current cell.
    QPointer<QLineEdit> line;
    QPointer<QComboBox> combo;
    QPointer<QLineEdit> comboLine;   // the edit part of an editable combo, watched for typing
    QPointer<QObject> editorKeys;    // routes the editor's keys to the view
    QPointer<QWidget> editor;        // line or combo while it shows
    long editRow = 0;
    long editRowId = 0;   // the row the editor belongs to, wherever it moves
    int editColumn = 0;
    int editObject = -1;
    bool editDirty = false;
    bool settingEditor = false;
    bool accepting = false;
    bool editChanging = false;     // the editchanged event of the typed cell runs
    // The items of the edit's row that its own typing changed (through the
    // editchanged script): each with its value and status before the edit
    // and the value the typing left. Cancelling the edit puts them back.
    struct TypedItem {
        QVariant before;
        QVariant left;
        DWItemStatus status = DWItemStatus::NotModified;
    };
    struct TypedChanges {
        long rowId = 0;
        DWItemStatus rowStatus = DWItemStatus::NotModified;
        std::vector<DWItemStatus> itemStatus;   // of every column, before the first change
        QHash<int, TypedItem> items;
    } typed;
    bool reportingError = false;   // an itemerror message is on screen
    // The text last refused, as it was refused: the same text of the same
    // cell refused again by what the same action of the person sets off
    // (the focus leaving the grid, then the command of the button that
    // took it; a command, then the change of rows its script makes) is
    // refused without a word. The person's next key, click or input-method
    // text is another action, told again; a change of the text is judged
    // afresh.
    struct Refusal {
        long rowId = 0;
        int column = 0;
        QString text;
        quint64 action = 0;   // rt::personInputCount() when it was said
        bool said = false;
    } refusal;
    bool leavingFocus = false;   // the focus is leaving the grid
    // Refuses the text as the last refusal did, when it is that one still.
    bool refusedAlready(long rowId, int col, const QString &text) const;
    void noteRefusal(long rowId, int col, const QString &text);
    bool forwarding = false;         // a key of the view passed on to the editor
    const QKeyEvent *passedOn = nullptr;   // a key the editor had first and did not use

    bool constructed = false, destructed = false;

    long notifiedRow = 0;
    int notifiedColumn = 0;
    bool notifying = false;

    // Drop-down DataWindow values by column: data text → display text.
    struct DropDown {
        QPointer<DWBase> child;
        QHash<QString, QString> display;
        QHash<QString, QString> data;   // display → data
        bool filled = false;            // the child holds rows (in any buffer)
        bool valid = false;
    };
    QHash<int, DropDown> dropDowns;

    bool pressed = false;
    // A grid column being resized by its header's right edge.
    int sizingCell = -1;
    int sizingStartX = 0, sizingStartWidth = 0;

    // The control in the window answers to the DataWindow control's name,
    // however that was given.
    DwFace *named() const;

    // ---- state -----------------------------------------------------------
    bool preview() const { return renderer->printSettings().preview; }
    bool rulers() const { return renderer->printSettings().rulers && preview(); }
    double previewZoom() const { return renderer->printSettings().previewZoom / 100.0; }
    bool readOnly() const;

    QSize area() const;
    int bodyHeight() { return renderer->bodyHeight(area().height()); }
    int headerHeight() { return renderer->layout().header().height; }

    // ---- scrolling ------------------------------------------------------------
    long long maxScrollY();
    long long snapY(long long y);
    long long previewDocHeight();
    long long maxPreviewY() { return std::max(0LL, previewDocHeight() - (area().height() - (rulers() ? RulerSize : 0))); }
    int maxScrollX();

    void setScrollY(long long y, bool notify = true);
    void setPreviewY(long long y);
    void setScrollX(int x);

    // ---- taking in changes of the definition and the rows ---------------------------
    bool syncPending = false;
    bool editorPending = false;
    void scheduleSync(bool editorToo);
    void ensureSynced();

    void afterScroll();
    void repaint();

    void syncScrollBars();

    // Makes row's detail band fully visible (top-aligned positions only).
    void ensureVisible(long row);

    void visibleRows(long &first, long &last);
    // Distance from one page's top to the next, and where page k starts.
    double pagePitch() { return std::max(1.0, renderer->paperSize().height() * previewZoom() + PreviewGap); }
    long long pageStart(int page) { return (long long)std::llround((page - 1) * pagePitch()); }
    int topPage();

    // ---- painting --------------------------------------------------------------
    PaintOptions screenOptions(bool forWidget);

    void paint(QPainter &p, const QSize &size, bool forWidget);

    QRect pageRectOnScreen(int page);

    void paintPreview(QPainter &p, const QSize &size);

    void paintRulers(QPainter &p, const QSize &size);

    // ---- hit testing ------------------------------------------------------------
    // The object and row under a point of the paint area (pixels).
    DWObject hit(const QPoint &pt, long *rowOut, int *objectOut = nullptr);

    DWObject hitPreview(const QPoint &pt, long *rowOut, int *objectOut);
    int topPageAt(int y);

    // Rectangle of an object in a row on screen (pixels of the paint area).
    QRect objectRectOnScreen(int obj, long row);

    // ---- events ------------------------------------------------------------------
    Args pointArgs(const QPoint &pt, long row, const DWObject &dwo);
    QVariant fire(const QString &name, Args args);
    DWObject columnDwo(int col);

    // Raises rowfocuschanged and itemfocuschanged for what is current now.
    void notifyFocus();

    // ---- editing ---------------------------------------------------------------------
    int editableObject(long row, int col);

    QString itemEditText(long row, int col, const LaidObject &o);

    void closeEditor();
    void forgetEditor();
    // Whether the editor still stands over its own row: the row its text
    // was typed into, not another one that took its number.
    bool editorOnItsRow() const;

    // An editor is being deleted (with the view, or alone).
    void editorGoing(QWidget *w);

    // The view is being deleted: its children (editors, scroll bars) go
    // with it, and nothing may reach them, or the scripts, on the way.
    void viewGoing();

    QLineEdit *lineEditor();
    QComboBox *comboEditor();
    void watchComboText();
    // How many GB18030 bytes the editor of an object takes (0: no bound):
    // its edit limit, and the length of its column when the text typed is
    // the column's value.
    int typedLimit(const LaidObject &o) const;
    // Whether a text typed or pasted into the current cell's editor fits it.
    bool typedFits(const QString &text) const;
    int comboIndexOf(long row, int col, const QString &text) const;

    void syncEditor();

    void placeEditor();

    QString editText() const;

    // The data value an edit text stands for.
    QString editData(const LaidObject &o, const QString &text);

    void userEdited(const QString &raw);

    // Whether a text converts into column col's type (the same conversion
    // SetItem applies).
    bool converts(int col, const QString &text, QVariant &value);

    // Gives up the edit: the items its typing changed go back to what they
    // were (those changed since by anything else stay), then the cell shows
    // its item again.
    void restoreEditor();
    // Runs the editchanged event of a typed text, noting what it changes.
    void fireEditChanged(const QString &text);
    void revertTyped();

    // itemerror for data: 0 shows the engine's message and keeps the edit,
    // 1 keeps it quietly, 2 and 3 give it up and let the focus move.
    int itemError(long row, int col, const QString &data);

    int accept();

    void toggleCheckBox(long row, int col);

    // ---- drop-down DataWindows --------------------------------------------------------
    DropDown &dropDown(const LaidObject &o);

    QString dropDownDisplay(const LaidObject &o, const QVariant &value);

    // ---- user input -------------------------------------------------------------------
    // The grid cell whose header's right edge is at a point; -1 when none.
    int cellEdgeAt(const QPoint &pt);
    void resizeCell(int px);

    void mousePress(QMouseEvent *e);

    void leftPress(const QPoint &pt);

    void mouseRelease(QMouseEvent *e);

    void mouseDouble(QMouseEvent *e);

    void mouseMove(QMouseEvent *e);

    // Keys of the view and of the editor. Answers true when used. The key
    // event runs first, unless it ran for this key already.
    bool key(QKeyEvent *e, bool raiseKey = true);

    bool keyInner(QKeyEvent *e, bool raiseKey);

    // Tab past the last cell (Shift+Tab before the first): the focus goes
    // to the next (previous) control of the window that takes it.
    bool leaveByTab(bool backwards);
};

template <class W> CellEditor<W>::~CellEditor() { m_v->editorGoing(this); }

template <class W> void CellEditor<W>::keyPressEvent(QKeyEvent *e)
{
    m_v->passedOn = nullptr;
    W::keyPressEvent(e);
    if (!e->isAccepted() && !m_v->forwarding)
        m_v->passedOn = e;
}

} // namespace rt
