// The workbook export service and its progress protocol.
#include "runtime/xlskit/exportservice.h"

#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/dw/dwbase.h"
#include "runtime/sys/savefile.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/window.h"
#include "runtime/xlskit/sheetwriter.h"
#include "runtime/xlskit/workbook.h"

#include <QDir>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>


namespace rt::xls {

namespace {

const QString kProgressWindow = QStringLiteral("w_n_dwr_service_progress");

void failure(const QString &text) { rt::messageBox(QStringLiteral("Error"), text, StopSign); }

// Why the workbook was not written, in Chinese after the kit's own line: the
// temporary folder's disk when the spool failed, else the target's.
QString writeFailureText(const Workbook &wb, SaveFile &file)
{
    QString why;
    if (wb.spoolFailed()) {
        const QString folder = Workbook::spoolFolder();
        const QStorageInfo disk(folder);
        const QString system = wb.error().trimmed();
        if (system.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)), Qt::CaseInsensitive)
            || (disk.isValid() && disk.bytesAvailable() < 65536))
            why = diskFullText(folder, system, true);
        else
            why = QStringLiteral("临时文件夹 %1 不能写入：").arg(QDir::toNativeSeparators(folder)) + fileErrorText(system);
    } else {
        // The device keeps the first failure (a full disk) with its reason.
        file.flush();
        why = file.errorString().isEmpty() ? fileErrorText(wb.error()) : file.reason();
    }
    file.cancel();
    return QStringLiteral("Cannot write the file\n") + why;
}

} // namespace

ExportService::ExportService(Object *parent) : Object(parent)
{
    setClassName(QStringLiteral("n_dwr_service"));
    on(QStringLiteral("ue_process_work"), [this] { processWork(); });
    on(QStringLiteral("ue_cancel"), [this] { cancel(); });
}

ExportService::~ExportService() = default;

int ExportService::run(DWBase &dw, const QString &path, const ExportOptions &options)
{
    m_dw = &dw;
    m_path = path;
    m_options = options;
    m_cancelled = false;
    m_started = false;
    m_result = Failed;
    if (options.showProgress && classExists(kProgressWindow) && classKind(kProgressWindow) == ClassKind::Window) {
        auto *w = qobject_cast<Window *>(createObject(kProgressWindow));
        if (w) {
            // The window is held while it is open; opening a response window
            // returns when it has closed.
            m_window = w;
            message().StringParm.clear();
            message().PowerObjectParm = this;
            QPointer<ExportService> self(this);
            rt::open(w);
            if (!self)
                return Cancelled;
            m_window = nullptr;
            // A window closed before the work ran cancelled it.
            return m_started ? m_result : Cancelled;
        }
    }
    m_result = convert();
    return m_result;
}

void ExportService::processWork()
{
    if (m_started || !m_dw)
        return;
    m_started = true;
    m_result = convert();
    // Done or failed, the window goes; after a cancel its button closes it.
    if (m_window) {
        if (m_result == Written)
            showProgress(100);
        Window *w = m_window;
        m_window = nullptr;
        closeWindow(w);
    }
}

void ExportService::cancel()
{
    m_cancelled = true;
    m_window = nullptr;
}

void ExportService::showProgress(int pct)
{
    if (!m_window)
        return;
    Args args{pct};
    m_window->fireEvent(QStringLiteral("ue_show_progress"), args);
}

int ExportService::convert()
{
    // The target is opened first: a file that cannot be written is refused
    // before any work. Until commit() the old file stays as it was.
    SaveFile file(m_path);
    if (!file.open()) {
        // A file that is there but may not be replaced (read-only, a pipe,
        // another account's) is said with its reason after the kit's lines.
        failure(QStringLiteral("File sharing violation\nCannot open the file")
                + (file.refused() ? QStringLiteral("\n") + file.reason() : QString()));
        return Failed;
    }
    Workbook wb;
    if (!wb.open()) {
        failure(writeFailureText(wb, file));
        return Failed;
    }
    int lastPct = -1, yieldedAt = -1;
    SheetWriter writer(*m_dw, m_options);
    const ExportResult r = writer.write(wb, [&](long done, long total) {
        const int pct = total > 0 ? int(done * 100 / total) : 100;
        if (m_window && pct != lastPct && pct < 100) {
            lastPct = pct;
            showProgress(pct);
        }
        // The window's events (its cancel button) are taken at each new
        // percentage: every row of a short list, every hundredth of a long
        // one, whose rows come faster than anyone clicks.
        if (m_options.showProgress && pct != yieldedAt) {
            yieldedAt = pct;
            rt::yield();
        }
        return !m_cancelled;
    });
    if (r == ExportResult::Cancelled || m_cancelled) {
        file.cancel();
        return Cancelled;
    }
    if (r == ExportResult::Failed) {
        if (wb.spoolFailed()) {
            failure(writeFailureText(wb, file));
        } else {
            file.cancel();
            failure(writer.error());
        }
        return Failed;
    }
    // The whole file, flushed and checked, or nothing.
    if (!wb.save(file.device())) {
        failure(writeFailureText(wb, file));
        return Failed;
    }
    if (!file.commit()) {
        failure(QStringLiteral("Cannot write the file\n") + file.reason());
        return Failed;
    }
    return Written;
}

} // namespace rt::xls
