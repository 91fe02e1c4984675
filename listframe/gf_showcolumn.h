#pragma once
// gf_showcolumn: applies the stored column display plan of a list's
// DataWindow object. Plans live in pub_showplan, one per DataWindow object
// name (planname), one row per column to show (fielden), in xh order; the
// column plan editor saves them.
//
// When the plan of dw's DataObject names at least one column of dw, every
// column and its header text (<column>_t) is hidden, then exactly the
// plan's columns and their header texts are shown, with redraw off around
// the change. Without a plan, or with a plan none of whose rows names a
// column of dw (all its columns removed since it was saved), dw stays as it
// is. Rows naming no column are passed over. Only visibility changes.
//
// Also registered as the global function "gf_showcolumn" (argument: the
// DataWindow as a QObject*).

namespace rt {
class DWBase;
}

// Reads the plan through a data store on dw_show_column_update and sqlca.
// A null dw is the null-object error.
void gf_showcolumn(rt::DWBase *dw);
