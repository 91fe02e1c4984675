#pragma once
// uo_graph_gallery: the picture of the seventeen graph types on a grid of
// six columns and three rows. A click on a cell picks it and lays the
// highlight label over the cell's caption; a click outside the grid beeps
// and keeps the pick with its label, a click on the empty cell beeps. A double-click picks and confirms. The buttons
// raise gallery_ok and gallery_cancel on the gallery; its container asks
// for the pick with uf_query_gallery.

#include "runtime/ui/controls.h"
#include "runtime/ui/userobject.h"

class uo_graph_gallery : public rt::UserObject {
    Q_OBJECT
public:
    explicit uo_graph_gallery(rt::Object *parent = nullptr);

    rt::Picture *p_gallery = nullptr;
    rt::StaticText *st_1 = nullptr;
    rt::CommandButton *cb_ok = nullptr;
    rt::CommandButton *cb_cancel = nullptr;
    rt::MultiLineEdit *mle_1 = nullptr;

    // The pick: row 1..3 and column 1..6 of the last click inside the grid
    // (0: nothing picked) and the type name of that cell.
    int ii_row = 0;
    int ii_col = 0;
    QString is_graphtype;

    // 0 (as_type untouched) when nothing or the empty cell is picked, else
    // 1 with the type name; the row and column always.
    int uf_query_gallery(int &ai_row, int &ai_col, QString &as_type) const;

    // The click handler for a point of the picture (units from its top-left
    // corner), as PointerX and PointerY give it.
    void pickAt(int li_x, int li_y);

    // The grid, in units from the picture's corner.
    static constexpr int kLeft = 25, kTop = 30, kColWidth = 287, kRowHeight = 308;

private:
    void constructorScript();
};
