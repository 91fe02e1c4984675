#pragma once
// What a workbook export of a DataWindow includes and how it lays it out.

#include <QString>

namespace rt::xls {

struct ExportOptions {
    bool header = true;
    bool foreground = true;
    bool background = true;
    bool detail = true;
    bool summary = true;
    bool footer = true;
    bool groupHeader = true;
    bool groupTrailer = true;
    bool keepBandHeight = false;   // rows keep the heights of the bands' lines
    bool mergeCells = true;        // an object spanning several cells merges them
    bool hideGrid = false;
    bool groupPageBreak = false;   // each new group begins a new printed page
    bool groupPageHeader = true;   // ... under the header band written again
    bool showProgress = true;
    QString sheetName = QStringLiteral("Sheet1");
};

} // namespace rt::xls
