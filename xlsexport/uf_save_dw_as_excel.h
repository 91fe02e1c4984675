#pragma once
// uf_save_dw_as_excel: the system's one entry for saving a DataWindow as a
// spreadsheet workbook. Asks for the file, guards an existing one, exports
// with the default options and offers to open the result with the
// desktop's program for it. Answers 1 when written, -1 without a name or
// when overwriting was declined, else what the export answered. Reached by
// name (uo_varn_xsxx's spreadsheet picture, w_output's confirm button).

namespace rt {
class DWBase;
}

int uf_save_dw_as_excel(rt::DWBase *adw_dw);
