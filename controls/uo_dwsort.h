#pragma once
// uo_dwsort: the DataWindow control class of the lists' grids.
//
// - Read-only from construction: the constructor sets
//   "DataWindow.ReadOnly = 'Yes'" on the definition loaded at that moment
//   (owners that allow editing change it themselves).
// - A click on a column's header text (named column + "_t") sorts by that
//   column, ascending at the first click and then alternately descending
//   and ascending, and draws a small arrow of three lines
//   (l_arrowLine_1..3, foreground layer) at the right end of the header.
// - rowfocuschanged highlights the current row; Control adds the row to the
//   highlight, Shift highlights the range from the lowest highlighted row
//   (from the current row when none is highlighted). Descendants and placed
//   instances add their own rowfocuschanged scripts after this one.
// - Every mouse move over the grid triggers "ue_mousemove" on the grid's
//   parent (the lists put their tool pictures back to the normal image).
// - dberror answers 1: the runtime shows no database-error box for this
//   grid; the code that retrieves or updates reports failures itself.
// - ue_retrieve (reached by name) retrieves without arguments and raises
//   rowfocuschanged again.
// - key(keycode, keyflags) is declared without a script; descendants
//   implement it.

#include "runtime/dw/control/datawindowcontrol.h"

#include <QString>

class uo_dwsort : public rt::DataWindowControl {
    Q_OBJECT
public:
    explicit uo_dwsort(rt::Object *parent = nullptr);

    // The ascending arrow (a triangle pointing down) and the descending arrow
    // (pointing up) with the reference point ai_linepos; each first destroys
    // the previous arrow.
    void of_asc(int ai_linepos);
    void of_des(int ai_linepos);

    // Set by placing windows; nothing in the class reads it, the Control and
    // Shift selection works on every grid.
    bool multiselect = false;

private:
    void clickedScript(int xpos, int ypos, long row, const rt::DWObject &dwo);
    void rowFocusScript();
    void arrow(const int lines[3][4], const char *const names[3], const long colours[3]);

    QString is_ordercol;                         // column of the last header sort
    QString is_sorttype = QStringLiteral("D");   // "A" or "D"
};
