#include "printing/printout.h"

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/render/printjob.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/messagebox.h"

namespace printing {

namespace {

QString failure()
{
    const QString why = rt::dw::render::lastPrintProblem();
    return why.isEmpty() ? QStringLiteral("打印失败!!!") : QStringLiteral("打印失败!!!\n") + why;
}

} // namespace

int printOut(rt::DataWindowControl *dw, const QString &title, bool showCancel)
{
    if (dw->print(showCancel) == 1)
        return 1;
    if (rt::dw::render::lastPrintCancelled())
        return -1;
    if (!rt::dw::render::lastPrintNeedsFile()) {
        rt::messageBox(title, failure(), rt::Exclamation);
        return -1;
    }
    // No printer to print on: the pages can still go into a PDF file.
    if (rt::messageBox(title, failure() + QStringLiteral("\n\n是否打印到文件（PDF）？"), rt::Exclamation, rt::YesNo) != 1)
        return -1;
    QString path, file;
    if (rt::getFileSaveName(QStringLiteral("打印到文件"), path, file, QStringLiteral("pdf"), QStringLiteral("PDF 文件 (*.pdf),*.pdf"))
        != 1)
        return -1;
    const QString property = QStringLiteral("DataWindow.Print.FileName");
    const QString before = dw->getObjectProperty(property);
    dw->setObjectProperty(property, path);
    const int rc = dw->print(showCancel);
    dw->setObjectProperty(property, before);
    if (rc != 1 && !rt::dw::render::lastPrintCancelled())
        rt::messageBox(title, failure(), rt::Exclamation);
    return rc == 1 ? 1 : -1;
}

} // namespace printing
