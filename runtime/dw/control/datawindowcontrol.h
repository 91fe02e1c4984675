#pragma once
// The DataWindow control: a DataWindow with a view. It paints its bands and
// objects through the one renderer (only what is visible; nothing is made
// per row or cell), edits the current cell with one editor at a time, raises
// the control's events, scrolls, shows the print preview in place and
// prints.
//
// The control sits in its window through control(): a DragObject that owns
// the view widget, takes part in Control[], geometry, focus and drag and
// drop. Its events (clicked, dragdrop, ...) are raised on the DataWindow
// control itself, where scripts attach them.
//
// Events and their arguments (x and y in layout units in the control, rows
// 1-based, 0 for none, dwo a DWObject):
//   clicked, doubleclicked, rbuttondown (xpos, ypos, row, dwo)
//   rowfocuschanged (currentrow)
//   itemfocuschanged (row, dwo)
//   itemchanged, itemerror, editchanged (row, dwo, data)
//   scrollvertical (scrollpos in units)
//   dragdrop (source, row, dwo)
//   key (keycode, keyflags)
//   dberror (sqldbcode, sqlerrtext, sqlsyntax, buffer, row)
//   user events: ue_mousemove/mousemove (flags, x, y), ue_mouseup and
//   lbuttonup (x, y, row, dwo), ue_lbuttonup (flags, x, y), keyenter ()

#include "runtime/dw/dwbase.h"
#include "runtime/ui/dragobject.h"

#include <QImage>
#include <QMetaType>
#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>

namespace rt {

namespace dw::render {
class Renderer;
}

// The object under the pointer (dwobject): its name and type. Over no
// object: Name "datawindow", Type "datawindow".
struct DWObject {
    QString Name;
    QString Type;   // "column", "text", "compute", "line", "rectangle", "bitmap", "graph", "datawindow"
    QString Band;   // "header", "detail", "header.1", ... ("" over no band)
    QString name() const { return Name; }
    QString type() const { return Type; }
    bool operator==(const DWObject &o) const { return Name == o.Name && Type == o.Type && Band == o.Band; }
};

class DataWindowControl : public DWBase {
    Q_OBJECT
public:
    explicit DataWindowControl(Object *parent = nullptr);
    ~DataWindowControl() override;
    // The largest zoom (of the view and of its preview, in percent) a typed
    // zoom may ask for: a page of the largest paper at it stays well within
    // the coordinates the view paints and scrolls through.
    static constexpr int MaxZoom = 1000;
    Kind kind() const override { return Kind::DataWindow; }
    // Names the control (and its place in the window's Control[]).
    void setInstanceName(const QString &name);

    // ---- the control in its window -------------------------------------
    DragObject *control() const;
    QWidget *widget() const;
    // The DataWindow control a control (or the control itself) stands for.
    static DataWindowControl *fromObject(QObject *o);

    int x() const;
    int y() const;
    int width() const;
    int height() const;
    int move(int x, int y);
    int resize(int w, int h);
    void place(int x, int y, int w, int h);
    bool isVisible() const;
    void setVisible(bool on);
    int hide();
    int show();
    int setFocus();
    int setRedraw(bool on);
    bool redrawOn() const;
    int bringToTop();
    int tabOrder() const;
    void setTabOrder(int order);
    QString tag() const;
    void setTag(const QString &t);
    bool dragAuto() const;
    void setDragAuto(bool on);
    QString dragIcon() const;
    void setDragIcon(const QString &icon);
    int drag(DragMode mode);
    int pointerX() const;
    int pointerY() const;

    // ---- properties of the control ------------------------------------------
    QString title() const;
    void setTitle(const QString &t);
    bool hScrollBar() const;
    void setHScrollBar(bool on);
    bool vScrollBar() const;
    void setVScrollBar(bool on);
    bool hSplitScroll() const;
    void setHSplitScroll(bool on);
    bool liveScroll() const;
    void setLiveScroll(bool on);
    bool border() const;
    void setBorder(bool on);
    bool resizable() const;
    void setResizable(bool on);

    // ---- current row and column, editing -----------------------------------------
    int setRow(long row) override;
    int setColumn(const DWColumn &col) override;
    // Moves the text of the editor into the item: itemerror when it does
    // not convert, itemchanged when it changed. 1, or -1 keeping the edit.
    int acceptText() override;
    // GetText / SetText: the editor's text.
    QString getText() const;
    int setText(const QString &text);
    // The editor over the current cell (null when none shows).
    QWidget *editorWidget() const;
    // The next or previous editable column (Tab / Shift+Tab).
    int moveToNextColumn(bool backwards = false);

    // ---- scrolling --------------------------------------------------------------
    // ScrollToRow: the row becomes current and shown (its page in preview).
    int scrollToRow(long row);
    long scrollNextRow();
    long scrollPriorRow();
    long scrollNextPage();
    long scrollPriorPage();
    long firstRowOnPage() const;
    long lastRowOnPage() const;
    // HorizontalScrollPosition, in units.
    int horizontalScrollPosition() const;
    void setHorizontalScrollPosition(int units);
    // The vertical position (scrollvertical's scrollpos), in units.
    long verticalScrollPosition() const;

    // ---- the pointer ---------------------------------------------------------------
    // GetObjectAtPointer(): "name" TAB "row", "" over nothing.
    QString getObjectAtPointer() const;
    // The object and row at a point of the control (units).
    DWObject objectAt(const QPoint &units, long *row = nullptr) const;
    // Where an object of a row is painted now, in the view's pixels; empty
    // when it is not shown.
    QRect objectPixelRect(const QString &name, long row) const;

    // ---- printing ----------------------------------------------------------------------
    // Print(): every print property; 1 or -1. Print(true) shows the cancel dialog.
    int print(bool showCancelDialog = false);
    // PrintSetup(): the printer dialog; 1 OK, 0 cancelled.
    int printSetup();
    // SaveAs(): the engine's dialog (name, type, headings); 1, 0 cancel, -1.
    using DWBase::saveAs;
    int saveAs();
    // Pages of the print and the preview.
    int printedPageCount();

    // ---- painting, for tests and export -------------------------------------------------
    // What the view shows now (without scroll bars), at a size in pixels.
    QImage renderView(const QSize &pixels);
    QImage renderView();
    void renderView(QImage &into);
    // A printed page as an image at dpi dots per inch.
    QImage renderPage(int page, int dpi = 96);
    dw::render::Renderer &renderer() const;

protected:
    int pageOfRow(long row) const override;
    int pageCount() const override;
    void pageRange(long row, long &first, long &last) const override;
    bool viewProperty(const QString &name, QString &answer) const override;
    bool setViewProperty(const QString &name, const QString &value) override;
    void onDefinitionReplaced() override;
    // The filter dialog: the user types an expression; one the expression
    // parser refuses is reported and the dialog stays open.
    bool askFilterExpression(QString &expression) override;

public:
    struct View;

private:
    friend class DwFace;
    std::unique_ptr<View> v;
};

} // namespace rt

Q_DECLARE_METATYPE(rt::DWObject)
