#pragma once
// The workbook export service ("n_dwr_service"): writes a DataWindow as
// laid out into an Excel 97-2003 workbook at a path, row by row, with a
// progress window when asked for one.
//
// The progress protocol: the service opens the window class
// "w_n_dwr_service_progress" modally with itself as the object parameter.
// The window posts "ue_process_work" back to it when it has opened; the
// service converts, calling rt::yield() after every row so that the
// window's cancel button works, and reports rising percentages through the
// window's "ue_show_progress(pct)". When done it reports 100 and closes the
// window. The window's cancel button triggers "ue_cancel" on the service:
// it drops the window, and the conversion stops at its next row.
//
// The file is written to a temporary file beside the target and renamed
// over it only when complete: a cancel or a failure leaves an existing
// file as it was and no partial file behind.

#include "runtime/core/object.h"
#include "runtime/xlskit/exportoptions.h"

#include <QPointer>
#include <QString>

namespace rt {
class DWBase;
class Window;
} // namespace rt

namespace rt::xls {

class ExportService : public Object {
public:
    // Results of run().
    static constexpr int Written = 1;
    static constexpr int Cancelled = -1;
    static constexpr int Failed = -2;

    explicit ExportService(Object *parent = nullptr);
    ~ExportService() override;

    // Writes the workbook; Written, Cancelled, or Failed after a message box
    // titled "Error" with a stop icon.
    int run(DWBase &dw, const QString &path, const ExportOptions &options);

    // Whether the conversion ran (for a progress window that never asked).
    bool workStarted() const { return m_started; }

private:
    void processWork();
    void cancel();
    void showProgress(int pct);
    int convert();

    DWBase *m_dw = nullptr;
    QString m_path;
    ExportOptions m_options;
    QPointer<Window> m_window;
    bool m_cancelled = false;
    bool m_started = false;
    int m_result = Failed;
};

} // namespace rt::xls
