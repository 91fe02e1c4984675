#include "runtime/dw/render/printjob.h"

#include "runtime/dw/render/renderer.h"
#include "runtime/sys/savefile.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/ui_hooks.h"

#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>

#include <cmath>
#include <functional>

namespace rt::dw::render {

namespace {

QString &printerName()
{
    static QString name;
    return name;
}

// Sends pages to a paged device through `emit`, copies collated; stops
// when `cancelled` says so. Answers the number of pages sent.
struct Sender {
    std::vector<int> pages;
    int copies = 1;
    std::function<bool()> cancelled;
    bool wasCancelled = false;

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
    return QPageLayout(s.pageSize(), s.pageOrientation(), QMarginsF(0, 0, 0, 0));
}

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

} // namespace

QString currentPrinterName()
{
    if (printerName().isEmpty())
        return QPrinterInfo::defaultPrinterName();
    return printerName();
}

void setCurrentPrinterName(const QString &name) { printerName() = name; }

int printPages(Renderer &renderer, const PrintSettings &settings, bool showCancel, QWidget *parent)
{
    const int count = renderer.pageCount();
    Sender send;
    send.pages = selectPages(count, settings.range, settings.rangeInclude);
    send.copies = std::max(1, settings.copies);

    test::CapturedPrint record;
    record.fileName = settings.fileName;
    record.documentName = settings.documentName;
    record.landscape = settings.pageOrientation() == QPageLayout::Landscape;
    QSizeF mm = settings.pageSize().size(QPageSize::Millimeter);
    if (record.landscape)
        mm.transpose();
    record.paperMillimetres = mm;
    record.copies = send.copies;
    record.pages = send.pages;
    const bool capture = test::capturePrinter();
    const bool testing = test::active();

    if (send.pages.empty()) {
        record.result = -1;
        if (capture)
            test::recordPrint(record);
        return -1;
    }

    // The cancel dialog: a scripted press in tests, a progress box otherwise.
    std::unique_ptr<QProgressDialog> progress;
    int cancelAfter = -1;
    int sentSoFar = 0;
    if (showCancel) {
        if (testing) {
            cancelAfter = test::takeCancelAfter();
        } else {
            progress = std::make_unique<QProgressDialog>(
                settings.documentName.isEmpty() ? QStringLiteral("正在打印") : settings.documentName,
                QStringLiteral("取消"), 0, int(send.pages.size()) * send.copies, parent);
            progress->setWindowTitle(QStringLiteral("打印"));
            progress->setWindowModality(Qt::ApplicationModal);
            progress->setMinimumDuration(0);
            progress->show();
        }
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

    int result = 1;
    if (!settings.fileName.isEmpty()) {
        SaveFile file(settings.fileName);
        if (!file.open()) {
            result = -1;
        } else {
            QPdfWriter pdf(&file.device());
            pdf.setPageLayout(pageLayoutOf(settings));
            pdf.setResolution(300);
            pdf.setTitle(settings.documentName);
            pdf.setCreator(QStringLiteral("varn"));
            QPainter p(&pdf);
            send.run([&]() { return pdf.newPage(); },
                     [&](int page) {
                         paintScaled(p, renderer, page, pdf.resolution());
                         ++sentSoFar;
                     });
            p.end();
            if (send.wasCancelled)
                file.cancel();
            result = send.wasCancelled ? -1 : (file.commit() ? 1 : -1);
        }
    } else if (capture) {
        record.printer = currentPrinterName();
        const int dpi = test::captureDpi();
        const QSizeF inch = renderer.paperSize() / pixelsPerInch();
        const QSize size(int(std::ceil(inch.width() * dpi)), int(std::ceil(inch.height() * dpi)));
        send.copies = 1;   // images of one copy; the copies are in the record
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
        test::reportFailure(QStringLiteral("Print() to the printer during a test without the capture printer"));
        result = -1;
    } else {
        const QPrinterInfo info = QPrinterInfo::printerInfo(currentPrinterName());
        QPrinter printer(info, QPrinter::HighResolution);
        if (!printer.isValid()) {
            result = -1;
        } else {
            printer.setFullPage(true);
            printer.setPageLayout(pageLayoutOf(settings));
            printer.setDocName(settings.documentName);
            printer.setCopyCount(1);
            QPainter p;
            if (!p.begin(&printer)) {
                result = -1;
            } else {
                send.run([&]() { return printer.newPage(); },
                         [&](int page) {
                             paintScaled(p, renderer, page, printer.resolution());
                             ++sentSoFar;
                         });
                if (send.wasCancelled)
                    printer.abort();
                p.end();
                result = send.wasCancelled ? -1 : 1;
            }
        }
    }
    if (progress)
        progress->close();
    record.cancelled = send.wasCancelled;
    record.result = result;
    if (capture)
        test::recordPrint(record);
    return result;
}

int printSetupDialog(QWidget *parent)
{
    if (test::active()) {
        test::notePrintSetupShown();
        bool ok = false;
        QString name;
        if (!test::takePrintSetupAnswer(ok, name)) {
            if (test::strict())
                test::reportFailure(QStringLiteral("unexpected printer set-up dialog"));
            return 0;
        }
        if (ok && !name.isEmpty())
            setCurrentPrinterName(name);
        return ok ? 1 : 0;
    }
    QPrinter printer(QPrinterInfo::printerInfo(currentPrinterName()));
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    setCurrentPrinterName(printer.printerName());
    return 1;
}

} // namespace rt::dw::render
