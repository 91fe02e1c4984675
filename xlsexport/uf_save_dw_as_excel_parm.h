#pragma once
// uf_save_dw_as_excel_parm: writes what a DataWindow shows, as laid out,
// into an Excel 97-2003 workbook at as_filename, with the progress window
// when the options ask for it. Answers 1 when the workbook was written, -1
// when the export was cancelled, -2 when it failed (after a message box
// titled "Error"). The workbook goes to a temporary file beside the target
// and replaces it only when complete: an existing file survives a cancel or
// a failure untouched. Reached by name from other libraries.

#include <QString>

namespace rt {
class DWBase;
}
class n_dwr_service_parm;

int uf_save_dw_as_excel_parm(rt::DWBase *adw_dw, QString &as_filename, n_dwr_service_parm *anvo_parm);
