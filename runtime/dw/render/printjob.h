#pragma once
// Printing a DataWindow's pages: to the application's current printer, to a
// PDF file (Print.FileName), or, in tests, to the capture printer. The same
// renderer paints every page; copies are collated; the page range is taken
// first, then even or odd pages.

#include "runtime/dw/render/printsettings.h"

#include <QString>

class QWidget;

namespace rt::dw::render {

class Renderer;

// The application's current printer; PrintSetup() changes it. Empty: the
// system's default printer. Choosing a printer ends a print to file chosen
// in the printer set-up dialog.
QString currentPrinterName();
void setCurrentPrinterName(const QString &name);
// The file chosen in the printer set-up dialog ("打印到文件"; "" none): kept
// for the following prints, which write a PDF there unless the DataWindow
// names a Print.FileName of its own.
QString currentOutputFile();
void setCurrentOutputFile(const QString &path);

// Why the last print printed nothing, for the user ("" after a print, a
// cancel, or a failure without a reason to give), and whether it was for
// want of a printer that could be reached, so that a print to a file is
// the way left.
QString lastPrintProblem();
bool lastPrintNeedsFile();
bool lastPrintCancelled();
// What the user still has to be told about a print that succeeded (""
// nothing): a job the print server took without saying how it ended.
QString lastPrintNotice();
// The reason given when the margins leave no room for a row on the page.
QString marginsTooWideText();

// Prints the renderer's pages with the settings. showCancel shows the
// cancel dialog while pages go out. Answers 1, or -1 when nothing could be
// printed, the range selects no page, the margins leave no room for a row
// on a page, or the user cancelled (a cancelled file is not written; a
// cancelled job is taken back from the print server). A printer is asked whether it is there before any
// page goes out: a printer that is gone prints nowhere.
int printPages(Renderer &renderer, const PrintSettings &settings, bool showCancel, QWidget *parent = nullptr);

// PrintSetup(): the printer dialog; on OK its printer becomes the current
// one, or, with "print to file" ticked, its file the current output file.
// A print server that does not answer in time is reported instead of the
// dialog. 1 OK, 0 cancelled.
int printSetupDialog(QWidget *parent = nullptr);

} // namespace rt::dw::render
