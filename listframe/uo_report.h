#pragma once
// uo_report: the generic list and report work object. The main frame opens it
// (or a descendant) in its work area by name and reaches it only by name:
// of_resize(), of_initialize(ls_dwname, ls_where), of_getrowcount() and the
// list commands as events.
//
// Across the top runs the tool strip: the file tool, six tool pictures
// (print, query, sort, column plans, font, band heights), the preview bar
// (font zoom field with step buttons, preview zoom, rulers, preview and
// landscape switches) and etched separator lines. Below it the grid dw_1
// (a uo_dwsort) lies on the grey, sunken backdrop st_back.
//
// uo_report binds no data: its of_initialize is empty. A descendant
// (the division reports) overrides of_initialize to give dw_1 its
// DataWindow object and transaction. Every command acts on dw_1.
//
// The events, in their declared order: ue_mousemove, ue_column, ue_zoom,
// ue_rowheight, ue_add, ue_copy, ue_modify, ue_delete, ue_see, ue_query,
// ue_filter, ue_sort, ue_graph, ue_import, ue_output, ue_print, ue_preview,
// ue_font, ue_key, ue_retrieve, ue_sql, ue_saveas, ue_pagesetup. ue_add,
// ue_copy, ue_modify, ue_delete, ue_see, ue_graph, ue_import and ue_key are
// declared without a handler: the generic list changes no data. The tool
// dialogs are opened by class name with dw_1 as their parameter; a dialog
// whose class is not there opens nothing.

#include "controls/uo_dwsort.h"
#include "controls/uo_hline.h"
#include "controls/uo_picture.h"
#include "controls/uo_vline.h"
#include "listframe/m_poput_menu.h"
#include "listframe/m_public_menu.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/userobject.h"

#include <QPointer>
#include <QString>


namespace rt {
class MenuItem;
class Window;
} // namespace rt

class uo_report : public rt::UserObject {
    Q_OBJECT
public:
    explicit uo_report(rt::Object *parent = nullptr);
    ~uo_report() override;

    // ---- the work-object interface (also reached by name) --------------
    // Fits the backdrop, the grid and the long separator lines to the
    // object's current size; sizes never go below 0.
    virtual void of_resize();
    // The hook through which a descendant binds the grid to its data; here
    // it does nothing.
    virtual void of_initialize(const QString &ls_dwname, const QString &ls_where);
    // Replaces the list's condition and retrieves: the SELECT is cut at its
    // WHERE clause, the condition (when not empty) is added with
    // gf_add_where, and the grid is retrieved. A refused condition puts the
    // SELECT back and shows a message instead of retrieving; a failed
    // retrieve shows the database's error.
    virtual void of_set_where(const QString &ls_where);
    // RowCount of dw_1.
    virtual long of_getrowcount();

    // The list command handlers, also reached as events by name.
    void ue_mousemove();
    void ue_query();
    void ue_filter();
    void ue_print();
    void ue_font();
    void ue_retrieve();
    void ue_saveas();

    // The page counter of the grid (dw_1's ue_setpage): the page of the
    // first row shown and the page count, written to the main frame's
    // status bar as "第n页 共m页".
    void ue_setpage();

    // ---- controls, in creation order ------------------------------------
    rt::CheckBox *cbx_3 = nullptr;        // "预览"
    uo_vline *uo_7 = nullptr;
    rt::CheckBox *cbx_2 = nullptr;        // "横向"
    uo_vline *uo_6 = nullptr;
    rt::StaticText *st_2 = nullptr;       // "字体缩放："
    rt::CommandButton *cb_2 = nullptr;    // "<"
    rt::CommandButton *cb_1 = nullptr;    // ">"
    uo_vline *uo_5 = nullptr;
    rt::DropDownListBox *ddlb_1 = nullptr;   // preview zoom
    uo_vline *uo_4 = nullptr;
    rt::CheckBox *cbx_1 = nullptr;        // "标尺"
    uo_picture *p_1 = nullptr;            // print
    uo_vline *uo_3 = nullptr;
    uo_picture *p_rowheight = nullptr;
    uo_picture *p_column = nullptr;
    uo_picture *p_font = nullptr;
    uo_picture *p_sort = nullptr;
    uo_picture *p_query = nullptr;
    uo_picture *p_files = nullptr;
    uo_hline *uo_2 = nullptr;
    uo_vline *uo_12 = nullptr;
    uo_hline *uo_1 = nullptr;
    rt::Line *ln_3 = nullptr;
    rt::Line *ln_4 = nullptr;
    rt::EditMask *em_1 = nullptr;         // font zoom, "###"
    rt::StaticText *st_1 = nullptr;       // "显示比例："
    uo_dwsort *dw_1 = nullptr;
    rt::StaticText *st_back = nullptr;

    // ---- instance variables -----------------------------------------------
    QPointer<m_public_menu> m_popmenu;
    QPointer<m_poput_menu> m_poput;
    long ll_zr = 0;
    long ll_fx = 0;
    long ll_jd = 0;
    QString is_colname;
    long ii_currentpage = 0;

    // The file menu popped by p_files last (kept until the next click or
    // until the object closes).
    QPointer<rt::MenuItem> im_preview;

protected:
    // Opens a tool dialog by class name with dw_1 as its parameter.
    void openTool(const QString &className);
    // The preview bar's handlers.
    void em_1_modified();
    void stepZoom(int step);
    void ddlb_1_selectionchanged();
    void ddlb_1_modified();
    void cbx_3_clicked();
    void cbx_1_clicked();
    void cbx_2_clicked();
    // The file tool and the grid's right click.
    void p_files_clicked();
    void dw_1_rbuttondown(const QString &ls_type, const QString &ls_name);

private:
    void createControls();
    void declareInterface();
    bool hasDataObject() const;
};
