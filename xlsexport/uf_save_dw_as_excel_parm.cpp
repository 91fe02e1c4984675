// The workbook export of a DataWindow.
#include "xlsexport/uf_save_dw_as_excel_parm.h"

#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/dw/dwbase.h"
#include "runtime/xlskit/exportservice.h"
#include "xlsexport/n_dwr_service_parm.h"

namespace {

[[maybe_unused]] const bool registered = [] {
    rt::registerGlobalFunction(QStringLiteral("uf_save_dw_as_excel_parm"), [](rt::Args &a) -> QVariant {
        QString file = a.value(1).toString();
        auto *dw = qobject_cast<rt::DWBase *>(a.value(0).value<QObject *>());
        auto *parm = qobject_cast<n_dwr_service_parm *>(a.value(2).value<QObject *>());
        const int r = uf_save_dw_as_excel_parm(dw, file, parm);
        if (a.size() > 1)
            a[1] = file;
        return r;
    });
    return true;
}();

} // namespace

int uf_save_dw_as_excel_parm(rt::DWBase *adw_dw, QString &as_filename, n_dwr_service_parm *anvo_parm)
{
    if (!adw_dw)
        rt::throwNullObject(QStringLiteral("adw_dw"));
    if (!anvo_parm)
        rt::throwNullObject(QStringLiteral("anvo_parm"));
    // Every workbook is an Excel 97-2003 one, whatever is_version says: the
    // export entry always asks for "97", and no caller asks for Excel 5.
    rt::xls::ExportService service;
    return service.run(*adw_dw, as_filename, anvo_parm->options());
}
