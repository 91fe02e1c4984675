#pragma once
// gf_customfield: gives the header texts of a list's custom fields their
// stored captions. The captions come from the DataWindow object
// dw_customfield_brow (retrieval argument "varn"; string columns fielden,
// the column, and fieldcn, its caption); captions "<自定义>" are left out.
// The system supplies no such definition, so the function finds no rows
// and changes nothing unless one is added.
//
// For each caption row the header text <fielden>_t gets the caption; with
// lb_show true the column and its header text are also made visible.
// Nothing is hidden. Captions are escaped in the Modify text, so any text
// is shown as it is; rows naming no column of the list are passed over.
//
// Also registered as the global function "gf_customfield" (arguments: the
// DataWindow as a QObject*, lb_show).

namespace rt {
class DWBase;
}

void gf_customfield(rt::DWBase *dw, bool lb_show);

// The steps after the data store is made: filter, retrieve with "varn",
// apply. gf_customfield calls it with a data store on dw_customfield_brow
// and sqlca.
void gf_customfield_apply(rt::DWBase *dw, bool lb_show, rt::DWBase *ds_temp);
