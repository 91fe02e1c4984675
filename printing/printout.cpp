#include "printing/printout.h"

#include "runtime/core/error.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/render/printjob.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/messagebox.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace printing {

namespace {

QString failure()
{
    const QString why = rt::dw::render::lastPrintProblem();
    return why.isEmpty() ? QStringLiteral("打印失败!!!") : QStringLiteral("打印失败!!!\n") + why;
}

// The files the prints of this run of the program wrote: replaced again
// without a question.
QSet<QString> &written()
{
    static QSet<QString> files;
    return files;
}

QString fullPath(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// The file the print goes to ("" the printer): the list's own, else the
// one chosen in the printer set-up.
QString fileOf(rt::DataWindowControl *dw)
{
    QString own;
    try {
        own = dw->getObjectProperty(QStringLiteral("DataWindow.Print.FileName"));
    } catch (const rt::RuntimeError &) {
        return QString();   // no DataWindow object: nothing prints
    }
    return own.isEmpty() ? rt::dw::render::currentOutputFile() : own;
}

// A file there already that this run did not write is replaced only when
// the user says so.
bool mayWrite(const QString &title, const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path) || written().contains(fullPath(path)))
        return true;
    return rt::messageBox(title, QStringLiteral("文件 %1 已经存在，是否替换？").arg(QDir::toNativeSeparators(path)), rt::Question,
                          rt::YesNo)
        == 1;
}

// After a print to a file: where it went.
void printedTo(const QString &title, const QString &path)
{
    written().insert(fullPath(path));
    rt::messageBox(title, QStringLiteral("已打印到文件 %1").arg(QDir::toNativeSeparators(path)), rt::Information);
}

} // namespace

int printOut(rt::DataWindowControl *dw, const QString &title, bool showCancel)
{
    const QString file = fileOf(dw);
    if (!mayWrite(title, file))
        return -1;
    if (dw->print(showCancel) == 1) {
        if (!file.isEmpty())
            printedTo(title, file);
        else if (!rt::dw::render::lastPrintNotice().isEmpty())
            rt::messageBox(title, rt::dw::render::lastPrintNotice(), rt::Information);
        return 1;
    }
    if (rt::dw::render::lastPrintCancelled())
        return -1;
    if (!rt::dw::render::lastPrintNeedsFile()) {
        rt::messageBox(title, failure(), rt::Exclamation);
        return -1;
    }
    // No printer to print on: the pages can still go into a PDF file.
    if (rt::messageBox(title, failure() + QStringLiteral("\n\n是否打印到文件（PDF）？"), rt::Exclamation, rt::YesNo) != 1)
        return -1;
    QString path, name;
    if (rt::getFileSaveName(QStringLiteral("打印到文件"), path, name, QStringLiteral("pdf"), QStringLiteral("PDF 文件 (*.pdf),*.pdf"))
        != 1)
        return -1;
    if (!mayWrite(title, path))
        return -1;
    const QString property = QStringLiteral("DataWindow.Print.FileName");
    const QString before = dw->getObjectProperty(property);
    dw->setObjectProperty(property, path);
    const int rc = dw->print(showCancel);
    dw->setObjectProperty(property, before);
    if (rc == 1)
        printedTo(title, path);
    else if (!rt::dw::render::lastPrintCancelled())
        rt::messageBox(title, failure(), rt::Exclamation);
    return rc == 1 ? 1 : -1;
}

} // namespace printing
