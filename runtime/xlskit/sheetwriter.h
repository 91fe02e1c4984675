#pragma once
// Writes a DataWindow as laid out into a workbook: band by band, row by
// row, in the cells the sheet layout gives. Texts go into the shared string
// table, numbers stay numbers in the object's display format, dates become
// dates. Past a worksheet's 65,536 rows the export goes on in a further
// sheet ("Sheet1 (2)", ...), which starts with the header again.
// Asked for, each new group begins on a new printed page (a page break
// above it), with the header band written again above the group.

#include "runtime/xlskit/exportoptions.h"
#include "runtime/xlskit/layoutwalker.h"
#include "runtime/xlskit/sheetlayout.h"

#include <QHash>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace rt {
class DWBase;
}

namespace rt::xls {

class Workbook;
class Sheet;

// Called after each row of the DataWindow with the rows done so far;
// answering false stops the export.
using RowProgress = std::function<bool(long done, long total)>;

enum class ExportResult { Written, Cancelled, Failed };

class SheetWriter {
public:
    SheetWriter(DWBase &dw, const ExportOptions &options);
    ~SheetWriter();

    ExportResult write(Workbook &wb, const RowProgress &progress = {});
    QString error() const { return m_error; }

    // A DataWindow display format as a workbook number format ("" for
    // General); `kind` 0 number, 1 date, 2 date and time, 3 time.
    static QString numberFormat(const QString &dwFormat, int kind);

private:
    bool writeBand(Workbook &wb, const BandTemplate &t, int row);
    bool startSheet(Workbook &wb);
    bool groupPageBreak(Workbook &wb, int row);
    int xfFor(Workbook &wb, const BandTemplate &t, int placed, std::uint8_t borders, int variant, const QString &format, int row);
    int blankXf(Workbook &wb, std::uint8_t borders);
    // What stays the same for an object in every row (an object without
    // row expressions): how its cells are written and whether an empty one
    // has a fill. Found the first time the object is met.
    struct ObjectKind {
        bool known = false;
        bool valued = false;      // written as its value (numbers, dates)
        bool plainText = false;   // a text column shown as it is stored
        int fill = -1;            // the fill of an empty cell, -1 none
    };
    const ObjectKind &kindOf(int object);

    DWBase &m_dw;
    ExportOptions m_options;
    LayoutWalker m_walker;
    SheetLayout m_layout;
    QString m_error;
    Sheet *m_sheet = nullptr;
    int m_sheetNo = 0;
    int m_nextRow = 0;
    int m_sheetTop = 0;     // rows a sheet begins with (its repeated header)
    QHash<QString, int> m_xfCache;
    QHash<quint64, int> m_fastXf;
    std::vector<std::pair<quint64, int>> m_lastXf;   // per layout object: its last fast key and format
    int m_blankXf[16];
    std::vector<ObjectKind> m_kinds;   // per layout object
};

} // namespace rt::xls
