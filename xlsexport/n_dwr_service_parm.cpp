// The options of a workbook export.
#include "xlsexport/n_dwr_service_parm.h"

#include "runtime/core/registry.h"

// Registers the options object and turns its fields into the options struct of the workbook kit.
RT_REGISTER_CLASS(n_dwr_service_parm, NonVisual);

n_dwr_service_parm::n_dwr_service_parm(rt::Object *parent) : rt::Object(parent) {}

// Builds a new struct on each call, so later changes to this object do not alter options already
// handed out. A field added to the class reaches the workbook only once it is copied here too.
rt::xls::ExportOptions n_dwr_service_parm::options() const
{
    rt::xls::ExportOptions o;
    o.header = ib_header;
    o.foreground = ib_foreground;
    o.background = ib_background;
    o.detail = ib_detail;
    o.summary = ib_summary;
    o.footer = ib_footer;
    o.groupHeader = ib_group_header;
    o.groupTrailer = ib_group_trailer;
    o.keepBandHeight = ib_keep_band_height;
    o.mergeCells = ib_enable_merge_cells;
    o.showProgress = ib_show_progress;
    o.hideGrid = ib_hide_grid;
    o.sheetName = is_sheet_name;
    o.groupPageBreak = ib_group_pagebreak;
    o.groupPageHeader = ib_group_pageheader;
    return o;
}
