#pragma once
// n_dwr_service_parm: the options of one workbook export. The export entry
// creates it with these values and passes it unchanged.

#include "runtime/core/object.h"
#include "runtime/xlskit/exportoptions.h"

#include <QString>

class n_dwr_service_parm : public rt::Object {
    Q_OBJECT
public:
    explicit n_dwr_service_parm(rt::Object *parent = nullptr);

    bool ib_header = true;
    bool ib_foreground = true;
    bool ib_background = true;
    bool ib_detail = true;
    bool ib_summary = true;
    bool ib_footer = true;
    bool ib_group_header = true;
    bool ib_group_trailer = true;
    bool ib_keep_band_height = false;
    bool ib_enable_merge_cells = true;
    bool ib_show_progress = true;
    bool ib_hide_grid = false;
    QString is_version = QStringLiteral("97");
    QString is_sheet_name = QStringLiteral("Sheet1");
    bool ib_group_pagebreak = false;
    bool ib_group_pageheader = true;
    bool ib_nested = true;

    // The options as the workbook kit takes them.
    rt::xls::ExportOptions options() const;
};
