/*
 * Runs a print job from settings to result. printPages() selects the pages, then sends them to a
 * PDF file, to the test capture, or as one in-memory PDF handed to the print server; Sender drives
 * the page loop and paintScaled() draws in each case. The current printer, the chosen output file
 * and the outcome of the last print live in function-local statics, so they last for the whole run
 * of the program and are shared by its callers. printSetupDialog() changes the first two, and the
 * lastPrint...() getters describe the latest printPages() call.
 */
#include "runtime/dw/render/printjob.h"

#include "runtime/dw/render/renderer.h"
#include "runtime/sys/printerconfig.h"
#include "runtime/sys/savefile.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/credentialsdialog.h"
#include "runtime/ui/messagebox.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

#include <cmath>
#include <functional>

namespace rt::dw::render {

namespace {

// Handed out by reference, so callers both read and assign the one stored name. Empty means that
// no printer was chosen, and currentPrinterName() then falls back to the default one.
QString &printerName()
{
    static QString name;
    return name;
}

// While this is not empty, printPages() writes a file instead of using a printer, unless the
// settings carry a file name themselves.
QString &outputFile()
{
    static QString file;
    return file;
}

// Outcome of the latest printPages() call beyond its 1 or -1. It is replaced as a whole when a
// print starts, so a field added here is reset without further code.
struct LastPrint {
    QString problem;
    bool needsFile = false;
    bool cancelled = false;
    QString notice;
};
LastPrint &lastPrint()
{
    static LastPrint l;
    return l;
}

// Takes the choice of the printer set-up dialog.
void adoptPrintSetup(const QString &printer, const QString &file)
{
    // A file leaves the stored printer name alone; a printer goes through setCurrentPrinterName(),
    // which also drops a file chosen earlier.
    if (!file.isEmpty())
        setCurrentOutputFile(file);
    else
        setCurrentPrinterName(printer);
}

// Sends pages to a paged device through `emit`, copies collated; stops
// when `cancelled` says so. Answers the number of pages sent.
struct Sender {
    std::vector<int> pages;
    int copies = 1;
    std::function<bool()> cancelled;
    // run() returns a count however it ends, so this flag is how the caller learns of a cancel.
    bool wasCancelled = false;

    // Pages {2, 5} with 2 copies go out as 2, 5, 2, 5, with newPage() called three times: the
    // device must already stand on its first page, so no break precedes it. The cancel check comes
    // before the page break, so a cancelled job doesn't start another blank page.
    template <class NewPage, class Paint> int run(NewPage newPage, Paint paint)
    {
        int sent = 0;
        for (int c = 0; c < copies; ++c) {
            for (int page : pages) {
                if (cancelled && cancelled()) {
                    wasCancelled = true;
                    return sent;
                }
                if (sent > 0 && !newPage())
                    return sent;
                paint(page);
                ++sent;
            }
        }
        return sent;
    }
};

QPageLayout pageLayoutOf(const PrintSettings &s)
{
    // Zero margins put the painter's origin at the corner of the paper, so page coordinates start
    // at the paper's edge.
    return QPageLayout(s.pageSize(), s.pageOrientation(), QMarginsF(0, 0, 0, 0));
}

// The renderer works in layout pixels, so the painter is scaled by device dots per layout pixel.
// If pixelsPerInch() is 96, a 300 dpi device gives k = 3.125 and 96 layout pixels cover 300 dots,
// one inch. save() and restore() keep the factor from piling up from page to page on the same
// painter.
void paintScaled(QPainter &p, Renderer &r, int page, double deviceDpi)
{
    p.save();
    const double k = deviceDpi / pixelsPerInch();
    p.scale(k, k);
    PaintOptions opt;
    opt.printing = true;
    opt.gridLines = r.layout().gridLinesInPrint();
    opt.highlightSelection = false;
    r.paintPage(p, page, opt);
    p.restore();
}

// While a job goes to the print server: a box that says so, with 取消
// which stops the job (it is taken back from the server); the window stays
// alive while the program waits.
class SendingBox {
public:
    SendingBox(QWidget *parent, const QString &printer) : m_parent(parent), m_printer(printer) {}
    SendingBox(const SendingBox &) = delete;
    SendingBox &operator=(const SendingBox &) = delete;

    // Called while the program waits for the server: false once the user
    // pressed 取消.
    bool keepWaiting()
    {
        // The box is made at the first wait, so a job that never has to wait shows none. Widgets
        // need a QApplication; with a plain core application no box appears and the wait goes on
        // without a cancel button.
        if (!m_box && qobject_cast<QApplication *>(QCoreApplication::instance())) {
            // Minimum and maximum both 0 make the bar a busy indicator, as there is no page count
            // to show while the server works.
            m_box = std::make_unique<QProgressDialog>(QStringLiteral("正在把打印作业发送到打印机 %1……").arg(m_printer),
                                                      QStringLiteral("取消"), 0, 0, m_parent);
            m_box->setObjectName(QStringLiteral("sendingJob"));
            m_box->setWindowTitle(QStringLiteral("打印"));
            m_box->setWindowModality(Qt::ApplicationModal);
            m_box->setAutoClose(false);
            m_box->setAutoReset(false);
            m_box->setMinimumDuration(0);
            m_box->show();
        }
        // Lets the click on the button arrive before wasCanceled() is read.
        QCoreApplication::processEvents();
        return !(m_box && m_box->wasCanceled());
    }

private:
    QWidget *m_parent;
    QString m_printer;
    std::unique_ptr<QProgressDialog> m_box;
};

} // namespace

// The default printer is not stored here but asked for on each call, so printerName() stays empty
// until a printer is really chosen.
QString currentPrinterName()
{
    if (printerName().isEmpty())
        return printerConfig().defaultPrinter();
    return printerName();
}

void setCurrentPrinterName(const QString &name)
{
    printerName() = name;
    outputFile().clear();
    // The cached paper belongs to the former printer; without the reset, defaultPageSize() would
    // go on answering with it.
    printerPaper().reset();
}

QString currentOutputFile() { return outputFile(); }
// Leaves the printer and its cached paper as they are, so a print to file still takes its default
// paper from the current printer.
void setCurrentOutputFile(const QString &path) { outputFile() = path; }

QString marginsTooWideText() { return QStringLiteral("页边距太大，页边距之内放不下一行，没有打印"); }

QString lastPrintProblem() { return lastPrint().problem; }
bool lastPrintNeedsFile() { return lastPrint().needsFile; }
bool lastPrintCancelled() { return lastPrint().cancelled; }
QString lastPrintNotice() { return lastPrint().notice; }

int printPages(Renderer &renderer, const PrintSettings &settings, bool showCancel, QWidget *parent)
{
    // Clears the previous outcome before any return, so the getters never mix two prints.
    lastPrint() = LastPrint();
    const int count = renderer.pageCount();
    Sender send;
    send.pages = selectPages(count, settings.range, settings.rangeInclude);
    // At least one copy, also when the settings were filled in by hand with 0 or less.
    send.copies = std::max(1, settings.copies);

    // A Print.FileName of the DataWindow's own, else the file chosen in the
    // printer set-up dialog, else the printer.
    const QString fileName = settings.fileName.isEmpty() ? currentOutputFile() : settings.fileName;
    // Filled before the checks below, so that a refused print is recorded for the tests as well.
    test::CapturedPrint record;
    record.fileName = fileName;
    record.documentName = settings.documentName;
    record.landscape = settings.pageOrientation() == QPageLayout::Landscape;
    QSizeF mm = settings.pageSize().size(QPageSize::Millimeter);
    // The page size is stored upright; A4 at 210 by 297 mm is recorded as 297 by 210 in landscape.
    if (record.landscape)
        mm.transpose();
    record.paperMillimetres = mm;
    record.copies = send.copies;
    record.pages = send.pages;
    const bool capture = test::capturePrinter();
    const bool testing = test::active();

    if (send.pages.empty() || !renderer.pageHoldsARow()) {
        // An empty document (count 0) fails without a text, while a range that misses the existing
        // pages is explained to the user.
        if (send.pages.empty())
            lastPrint().problem = count > 0 ? QStringLiteral("页码范围中没有要打印的页（共%1页）").arg(count) : QString();
        else
            lastPrint().problem = marginsTooWideText();
        record.result = -1;
        if (capture)
            test::recordPrint(record);
        return -1;
    }

    // The cancel dialog: a scripted press in tests, a progress box otherwise.
    std::unique_ptr<QProgressDialog> progress;
    // Negative means no scripted cancel.
    int cancelAfter = -1;
    // Counts painted pages over all copies. The paint callbacks raise it, and the cancel check
    // reads it for the progress bar and the scripted press.
    int sentSoFar = 0;
    if (showCancel) {
        if (testing) {
            cancelAfter = test::takeCancelAfter();
        } else {
            // The bar runs over pages times copies: 3 pages in 2 copies make 6 steps.
            progress = std::make_unique<QProgressDialog>(
                settings.documentName.isEmpty() ? QStringLiteral("正在打印") : settings.documentName,
                QStringLiteral("取消"), 0, int(send.pages.size()) * send.copies, parent);
            progress->setWindowTitle(QStringLiteral("打印"));
            progress->setWindowModality(Qt::ApplicationModal);
            progress->setMinimumDuration(0);
            progress->show();
        }
        // Captures locals by reference, which holds because `send` lives and ends in this same
        // call. Sender asks it before each page: a scripted value of 2 lets two pages through and
        // stops before the third, and 0 stops before the first.
        send.cancelled = [&]() {
            if (cancelAfter >= 0)
                return sentSoFar >= cancelAfter;
            if (progress) {
                progress->setValue(sentSoFar);
                QApplication::processEvents();
                return progress->wasCanceled();
            }
            return false;
        };
    }

    // The pages as one PDF on a device: a file printed to, or the job sent to
    // a printer.
    const auto writePdf = [&](QIODevice *device, int resolution) {
        QPdfWriter pdf(device);
        pdf.setPageLayout(pageLayoutOf(settings));
        pdf.setResolution(resolution);
        pdf.setTitle(settings.documentName);
        pdf.setCreator(QStringLiteral("varn"));
        QPainter p(&pdf);
        send.run([&]() { return pdf.newPage(); },
                 [&](int page) {
                     // Takes the resolution from the writer itself, so the scale matches the
                     // device being painted on.
                     paintScaled(p, renderer, page, pdf.resolution());
                     ++sentSoFar;
                 });
        p.end();
    };

    int result = 1;
    QString problem;
    if (!fileName.isEmpty()) {
        SaveFile file(fileName);
        const QString cannotWrite = QStringLiteral("不能写入文件 %1：").arg(fileName);
        if (!file.open()) {
            problem = cannotWrite + file.reason();
            result = -1;
        } else {
            writePdf(&file.device(), 300);
            // Decides between dropping and keeping the output: a cancelled job must not reach
            // commit().
            if (send.wasCancelled) {
                file.cancel();
                result = -1;
            } else if (!file.commit()) {
                problem = cannotWrite + file.reason();
                result = -1;
            }
        }
    } else if (capture) {
        record.printer = currentPrinterName();
        const int dpi = test::captureDpi();
        const QSizeF inch = renderer.paperSize() / pixelsPerInch();
        // Layout pixels become inches, then dots, rounded up so that the edge of the paper isn't
        // cut: 8.268 inches at 100 dpi is 826.8, so 827 pixels.
        const QSize size(int(std::ceil(inch.width() * dpi)), int(std::ceil(inch.height() * dpi)));
        send.copies = 1;   // images of one copy; the copies are in the record
        // Each page gets an image of its own, so there is no page break to make and newPage just
        // agrees.
        send.run([]() { return true; },
                 [&](int page) {
                     QImage img(size, QImage::Format_RGB32);
                     img.fill(Qt::white);
                     QPainter p(&img);
                     paintScaled(p, renderer, page, dpi);
                     p.end();
                     record.images.push_back(img);
                     ++sentSoFar;
                 });
        result = send.wasCancelled ? -1 : 1;
    } else if (testing && !test::realPrinter()) {
        // Keeps a test that forgot the capture printer from putting paper out; test::realPrinter()
        // lifts the block.
        test::reportFailure(QStringLiteral("Print() to the printer during a test without the capture printer"));
        result = -1;
    } else {
        // The printer must be there before anything goes out: a name that
        // is gone is refused, never printed on another printer. The pages
        // travel as one PDF job, each wait for the server bounded.
        PrinterConfig &config = printerConfig();
        // Read once, so the printer that is checked is also the one that gets the job.
        const QString name = currentPrinterName();
        if (name.isEmpty()) {
            // With a good status the name is empty because no default is set; otherwise the
            // printing system's own problem is the better explanation.
            problem = config.status() == PrinterStatus::Ok ? QStringLiteral("没有设置默认打印机") : config.problem();
            lastPrint().needsFile = true;
            result = -1;
        } else if (!config.exists(name, problem)) {
            lastPrint().needsFile = config.noPrinterReachable();
            result = -1;
        } else {
            // The whole job is built in memory first, so a cancel while pages are painted ends it
            // before the server has received anything.
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            writePdf(&buffer, 600);
            buffer.close();
            if (send.wasCancelled) {
                result = -1;
            } else {
                // Closed before the sending box can open, so that two modal boxes don't stand on
                // top of each other.
                if (progress)
                    progress->close();
                SendingBox box(parent, name);
                config.setSendWatcher([&box] { return box.keepWaiting(); });
                config.setCredentialsAsker([parent](const QString &printer, bool again, QString &user, QString &password) {
                    return askCredentials(parent, printer, again, user, password);
                });
                const bool sent = config.sendPdf(name, settings.documentName, bytes, settings.pageSize(), problem);
                // Both callbacks refer to this call's `box` and `parent`, while `config` outlives
                // them; they must be removed right after the send, whether it worked or not.
                config.setSendWatcher(nullptr);
                config.setCredentialsAsker(nullptr);
                if (sent) {
                    lastPrint().notice = config.notice();
                } else {
                    // A cancel during sending is reported by the config's status, not by Sender,
                    // so it is copied into the same flag that the code below reads.
                    send.wasCancelled = config.status() == PrinterStatus::Cancelled;
                    lastPrint().needsFile = config.noPrinterReachable();
                    result = -1;
                }
            }
        }
    }
    if (progress)
        progress->close();
    // `problem` stays empty when the user cancels during painting, which leaves the caller without
    // an error text to show.
    if (result != 1)
        lastPrint().problem = problem;
    lastPrint().cancelled = send.wasCancelled;
    record.cancelled = send.wasCancelled;
    record.result = result;
    if (capture)
        test::recordPrint(record);
    return result;
}

int printSetupDialog(QWidget *parent)
{
    // Under test no dialog opens: a prepared answer is used, and a missing one counts as
    // cancelled, and as a failure in strict mode. An OK with neither printer nor file changes
    // nothing but still answers 1.
    if (test::active()) {
        test::notePrintSetupShown();
        bool ok = false;
        QString name, file;
        if (!test::takePrintSetupAnswer(ok, name, file)) {
            if (test::strict())
                test::reportFailure(QStringLiteral("unexpected printer set-up dialog"));
            return 0;
        }
        if (ok && (!name.isEmpty() || !file.isEmpty()))
            adoptPrintSetup(name, file);
        return ok ? 1 : 0;
    }
    // The dialog asks the server for its printers without a bound: the
    // server is asked first, within the bound, and silence is reported.
    PrinterConfig &config = printerConfig();
    QStringList names;
    config.printers(names);
    // The status must be read straight after printers(), since it tells how that request went.
    if (config.status() == PrinterStatus::NoAnswer) {
        messageBox(QStringLiteral("打印机设置"), config.problem(), Exclamation);
        return 0;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The dialog opens on the output file if there is one, else on the current printer. A printer
    // name missing from the server's list is not passed on, and the QPrinter keeps its own
    // default.
    const QString current = currentOutputFile().isEmpty() ? currentPrinterName() : QString();
    if (!currentOutputFile().isEmpty())
        printer.setOutputFileName(currentOutputFile());
    else if (names.contains(current))
        printer.setPrinterName(current);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    // Only PDF output with a file name counts as print to file. Otherwise the empty path makes
    // adoptPrintSetup() take the printer and end an earlier print to file.
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    adoptPrintSetup(printer.printerName(), toFile ? printer.outputFileName() : QString());
    return 1;
}

} // namespace rt::dw::render
