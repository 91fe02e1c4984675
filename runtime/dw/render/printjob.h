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
// system's default printer.
QString currentPrinterName();
void setCurrentPrinterName(const QString &name);

// Prints the renderer's pages with the settings. showCancel shows the
// cancel dialog while pages go out. Answers 1, or -1 when nothing could be
// printed, the range selects no page, or the user cancelled (a cancelled
// file is not written).
int printPages(Renderer &renderer, const PrintSettings &settings, bool showCancel, QWidget *parent = nullptr);

// PrintSetup(): the printer dialog; on OK its printer becomes the current
// one. 1 OK, 0 cancelled.
int printSetupDialog(QWidget *parent = nullptr);

} // namespace rt::dw::render
