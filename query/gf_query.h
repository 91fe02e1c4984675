#pragma once
// gf_query: runs the query builder on a list. The builder w_query opens on
// the list's DataWindow; its condition is added to the list's SELECT
// (gf_add_where) for one retrieval through the list's ue_retrieve event, and
// then the list's own SELECT ("DataWindow.Table.Select", read before the
// builder opened) is set back, so a later query or refresh starts from it
// again. Cancel, or closing the builder by its close box, changes nothing.
//
// A condition that the DataWindow or the database refuses is reported with
// the database's text and leaves the list as it was (its rows and its
// SELECT); "没有找到符合条件的记录!!!" is shown only when a condition that
// ran leaves the list without rows.
//
// Also registered as the global function "gf_query" (argument: the
// DataWindow as a QObject*), through which the lists of every library call
// it.

namespace rt {
class DWBase;
}

void gf_query(rt::DWBase *dw);
