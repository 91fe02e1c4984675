#pragma once
// w_preview: the print preview of a list. It copies the DataWindow control
// or DataStore handed over as open parameter (definition, rows with their
// state, sort and groups) into its own dw_1 and shows the copy in print
// preview with rulers. A grid copy is dressed for printing first: white
// headers moved down, and a title block over each page (a white strip, the
// caller's title, today's date, a rule) up to the right edge of the last
// visible column. Nothing ever goes back to the caller's DataWindow.
//
// The tool strip pages (a page at a time), prints, pops the file menu
// m_preview, opens the column editor and the print settings on the copy,
// scales the fonts (em_1, DataWindow.Zoom), magnifies the preview (ddlb_1),
// switches rulers and landscape; a right click on a text of the copy lets
// the user retype it.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QPointer>

namespace rt {
class DataStore;
class DataWindowControl;
class DWBase;
}
class uo_picture;
class uo_vline;
class uo_hline;

class w_preview : public rt::Window {
    Q_OBJECT
public:
    explicit w_preview(rt::Object *parent = nullptr);
    ~w_preview() override;

    QPointer<rt::DataWindowControl> iw_dw;
    QPointer<rt::DataStore> iw_ds;
    int ii_pagecount = 0;

    rt::CheckBox *cbx_2 = nullptr;
    uo_vline *uo_8 = nullptr;
    uo_picture *p_files = nullptr;
    uo_picture *p_1 = nullptr;
    rt::CheckBox *cbx_1 = nullptr;
    uo_picture *p_last = nullptr;
    uo_picture *p_next = nullptr;
    uo_picture *p_prior = nullptr;
    uo_picture *p_first = nullptr;
    uo_vline *uo_7 = nullptr;
    uo_picture *p_print = nullptr;
    uo_vline *uo_6 = nullptr;
    rt::DropDownListBox *ddlb_1 = nullptr;
    rt::StaticText *st_2 = nullptr;
    uo_vline *uo_5 = nullptr;
    uo_vline *uo_4 = nullptr;
    rt::CommandButton *cb_2 = nullptr;
    rt::CommandButton *cb_1 = nullptr;
    rt::EditMask *em_1 = nullptr;
    rt::StaticText *st_1 = nullptr;
    uo_hline *uo_3 = nullptr;
    uo_hline *uo_2 = nullptr;
    uo_vline *uo_1 = nullptr;
    rt::Line *ln_3 = nullptr;
    rt::Line *ln_4 = nullptr;
    rt::StaticText *st_back = nullptr;
    rt::DataWindowControl *dw_1 = nullptr;

    // The four objects that dress a grid copy, as sent to Modify: lastcol is
    // the visible column with the highest number, title the caller's title.
    static QStringList decorationStatements(const QString &lastcol, const QString &title);

private:
    void createControls();
    void connectEvents();
    void openWindow();
    void decorateGrid(const QString &ls_title);
    void resizeWindow(int newwidth, int newheight);
    void resetPictures();
    // ---- w_preview_events.cpp
    void ue_first();
    void ue_prior();
    void ue_next();
    void ue_last();
    void ue_set_page();
    void p_files_clicked();
    void em_1_modified();
    void stepZoom(int step);
    void ddlb_1_selectionchanged();
    void ddlb_1_modified();
    void dw_1_rbuttondown(const QString &type, const QString &name);
};
