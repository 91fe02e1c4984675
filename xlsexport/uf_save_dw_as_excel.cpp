// The spreadsheet export entry.
#include "xlsexport/uf_save_dw_as_excel.h"

#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/dw/dwbase.h"
#include "runtime/sys/files.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "xlsexport/n_dwr_service_parm.h"
#include "xlsexport/uf_save_dw_as_excel_parm.h"

namespace {

// Makes the spreadsheet export callable by name and leads the user through it: choose a file,
// agree to overwrite, export, offer to open the result. A missing name or a declined overwrite
// returns before the export starts, and only an export that answers 1 leads to the offer.
[[maybe_unused]] const bool registered = [] {
    rt::registerGlobalFunction(QStringLiteral("uf_save_dw_as_excel"), [](rt::Args &a) -> QVariant {
        // The cast gives null for an object that is not a DataWindow, which the entry then reports
        // as a null object.
        return uf_save_dw_as_excel(qobject_cast<rt::DWBase *>(a.value(0).value<QObject *>()));
    });
    return true;
}();

} // namespace

int uf_save_dw_as_excel(rt::DWBase *adw_dw)
{
    if (!adw_dw)
        rt::throwNullObject(QStringLiteral("adw_dw"));
    int li_ret = 1;
    QString ls_file, ls_name;
    const QString title = gs_inc + QStringLiteral("软件");

    rt::getFileSaveName(QStringLiteral("保存文件"), ls_file, ls_name, QStringLiteral("XLS"),
                        QStringLiteral("微软电子表格(*.xls),*.xls"));
    // A cancelled dialog leaves the names empty and ends here as well.
    if (ls_file.isEmpty() || ls_name.isEmpty()) {
        rt::messageBox(title, QStringLiteral("文件名不能为空，请重新输入!!!"), rt::Information, rt::OK);
        return -1;
    }
    if (rt::fileExists(ls_file)) {
        if (rt::messageBox(title, QStringLiteral("文件已经存在，是否覆盖???"), rt::Question, rt::YesNo, 1) != 1)
            return -1;
    }

    n_dwr_service_parm lnvo_parm;
    li_ret = uf_save_dw_as_excel_parm(adw_dw, ls_file, &lnvo_parm);
    if (li_ret == 1) {
        // The workbook opens in the desktop's program for it, the path
        // handed over whole as one argument.
        if (rt::messageBox(title, QStringLiteral("导出Excel成功，是否现在打开???"), rt::Question, rt::YesNo) == 1
            && !rt::openWithDesktop(ls_file))
            rt::messageBox(title, QStringLiteral("没有找到能打开这个文件的程序，请另行打开：\n") + ls_file, rt::Exclamation, rt::OK);
    }
    // Still 1 when the desktop could not open the file, because the workbook has been written.
    return li_ret;
}
