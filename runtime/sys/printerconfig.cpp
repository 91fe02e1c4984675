/*
 * Supplies the parts of a printer configuration that need no print system, and keeps the one in
 * force. The base exists() has the derived class list its printers afresh and turns the status
 * left by that call into a reason; the base sendPdf() builds on it and refuses the job even for a
 * printer that is there, so a class that prints overrides it. printerConfig() hands out the
 * installed object, or the CUPS one while the slot is empty.
 */
#include "runtime/sys/printerconfig.h"

#include "runtime/sys/cupsprinterconfig.h"

#include <QRegularExpression>

namespace rt {

namespace {
std::unique_ptr<PrinterConfig> &installed()
{
    static std::unique_ptr<PrinterConfig> c;
    return c;
}
} // namespace

QString PrinterConfig::noPrinterText() { return QStringLiteral("没有设置打印机"); }
QString PrinterConfig::noServerText() { return QStringLiteral("没有打印服务器应答"); }
QString PrinterConfig::noAnswerText(int seconds) { return QStringLiteral("打印服务器在%1秒内没有应答").arg(seconds); }
QString PrinterConfig::notFoundText(const QString &printer) { return QStringLiteral("打印机 %1 不存在").arg(printer); }

QString PrinterConfig::withDetail(const QString &reason, const QString &detail)
{
    const QString d = detail.trimmed();
    // A word of success says nothing more inside a failure.
    static const QRegularExpression success(QStringLiteral("^(success(ful)?(-ok\\S*)?|ok|no error)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A detail already contained in the reason is dropped as well, so the user does not read the
    // same words twice.
    if (d.isEmpty() || success.match(d).hasMatch() || reason.contains(d))
        return reason;
    return reason + QStringLiteral("（") + d + QStringLiteral("）");
}

QString PrinterConfig::credentialsText(const QString &printer)
{
    return printer.isEmpty() ? QStringLiteral("打印服务器需要用户名和密码")
                             : QStringLiteral("打印机 %1 需要用户名和密码").arg(printer);
}

bool PrinterConfig::exists(const QString &printer, QString &reason)
{
    QStringList names;
    printers(names);
    const QString name = printer.trimmed();
    if (!name.isEmpty() && names.contains(name, Qt::CaseInsensitive)) {
        reason.clear();
        return true;
    }
    // Only a server that answered can prove the printer missing. The status then becomes Error, so
    // noPrinterReachable() is false afterwards even if it was NoPrinter.
    if (status() == PrinterStatus::Ok || status() == PrinterStatus::NoPrinter) {
        reason = notFoundText(name);
        setStatus(PrinterStatus::Error, reason);
    } else {
        reason = problem();
    }
    return false;
}

QPageSize PrinterConfig::defaultPaper(const QString &) { return QPageSize(); }

bool PrinterConfig::sendPdf(const QString &printer, const QString &, const QByteArray &, const QPageSize &, QString &reason)
{
    if (!exists(printer, reason))
        return false;
    reason = QStringLiteral("打印机 %1 不能接收打印作业").arg(printer);
    setStatus(PrinterStatus::Error, reason);
    return false;
}

PrinterConfig &printerConfig()
{
    if (installed())
        return *installed();
    // Built on first use and kept to the end of the program, so coming back to CUPS finds the same
    // object.
    static CupsPrinterConfig cups;
    return cups;
}

std::unique_ptr<PrinterConfig> setPrinterConfig(std::unique_ptr<PrinterConfig> config)
{
    // The old object leaves the slot before the new one enters; a reference taken earlier from
    // printerConfig() lives only as long as the caller keeps what is returned here.
    std::unique_ptr<PrinterConfig> old = std::move(installed());
    installed() = std::move(config);
    return old;
}

} // namespace rt
