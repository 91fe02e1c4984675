#pragma once
// A BIFF8 workbook being written: fonts, number formats and cell formats
// (XF records, shared by equal cells), worksheets filled row by row, the
// shared string table, and the finished file as an OLE2 compound file.
//
// Sheets are filled one after the other. The cell records of a sheet go to
// a spool file as they come, so the memory a workbook needs does not grow
// with its rows (only its distinct strings and merged ranges are kept);
// save() writes the globals, then each sheet from the spool.

#include "runtime/xlskit/sharedstrings.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QTemporaryFile>
#include <QTime>

#include <cstdint>
#include <memory>
#include <vector>

namespace rt::xls {

struct Font {
    QString face = QStringLiteral("Arial");
    int twips = 200;          // height in 1/20 point
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int color = -1;           // 0xRRGGBB; -1 the reader's automatic colour
    bool operator==(const Font &o) const
    {
        return face == o.face && twips == o.twips && bold == o.bold && italic == o.italic && underline == o.underline &&
               color == o.color;
    }
};

enum class HAlign : std::uint8_t { General = 0, Left = 1, Center = 2, Right = 3, Justify = 5 };
enum class VAlign : std::uint8_t { Top = 0, Center = 1, Bottom = 2 };

// Colours are 0xRRGGBB. A workbook holds 56 of them in its palette: the
// colours fonts and fills use replace the standard ones they do not match;
// past 56 distinct colours the nearest palette colour is taken.

// Border sides of a cell.
enum Side : std::uint8_t { Left = 1, Right = 2, Top = 4, Bottom = 8 };

struct CellFormat {
    int font = 0;             // from Workbook::font()
    QString numberFormat;     // "" General
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Center;
    bool wrap = false;
    std::uint8_t borders = 0; // Side bits, thin black lines
    int fill = -1;            // background 0xRRGGBB, solid; -1 none
    bool operator==(const CellFormat &o) const
    {
        return font == o.font && numberFormat == o.numberFormat && hAlign == o.hAlign && vAlign == o.vAlign &&
               wrap == o.wrap && borders == o.borders && fill == o.fill;
    }
};

struct MergedRange {
    std::uint16_t firstRow, lastRow;
    std::uint8_t firstCol, lastCol;
};

class Workbook;

class Sheet {
public:
    const QString &name() const { return m_name; }
    // Column widths in 1/256 of a character width of the default font.
    void setColumnWidth(int col, int width256);
    void setHideGrid(bool hide) { m_hideGrid = hide; }
    // A page break above `row` (the row starts a new printed page).
    void pageBreakBefore(int row);
    int pageBreakCount() const { return int(m_pageBreaks.size()); }

    // Cells of one row, given left to right; a row is finished by
    // endRow() (or the next beginRow()). Rows come in rising order.
    // heightTwips 0 leaves the row at the default height; custom marks a
    // height the reader must keep.
    void beginRow(int row, int heightTwips = 0, bool custom = false);
    void number(int col, double value, int xf);
    void text(int col, const QString &value, int xf);
    void blank(int col, int xf);
    void endRow();
    void merge(int firstRow, int firstCol, int lastRow, int lastCol);

    int rowCount() const { return m_lastRow + 1; }

private:
    friend class Workbook;
    Sheet(Workbook *wb, QString name) : m_wb(wb), m_name(std::move(name)) {}
    // The 10 bytes of a cell record's header (with its row, column and
    // format) at `out`.
    void cellHeader(std::uint16_t type, int length, int col, int xf, char *out);
    char *cellRoom(qsizetype bytes);

    Workbook *m_wb;
    QString m_name;
    bool m_hideGrid = false;
    std::vector<int> m_widths;         // per column, 0 = default
    std::vector<MergedRange> m_merged;
    std::vector<std::uint16_t> m_pageBreaks;
    int m_lastRow = -1;
    int m_lastCol = -1;
    // The row being built.
    bool m_inRow = false;
    int m_row = 0;
    int m_rowHeight = 0;
    bool m_rowCustom = false;
    int m_rowFirstCol = -1, m_rowLastCol = -1;
    QByteArray m_rowCells;
    // Where the sheet's cells stand in the spool.
    qint64 m_spoolStart = 0;
    qint64 m_spoolEnd = 0;
};

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // False (with error()) when the spool file cannot be made.
    bool open();
    QString error() const { return m_error; }
    // The failure was the spool's (a full temporary folder), not the
    // target's; spoolFolder() is where the spool is.
    bool spoolFailed() const { return m_spoolFailed; }
    static QString spoolFolder();

    int font(const Font &f);
    // The XF index of a cell format.
    int cellFormat(const CellFormat &f);

    // Starts a new sheet; the previous one is finished.
    Sheet &addSheet(const QString &name);
    // Room for about `distinct` shared strings before the cells come.
    void reserveStrings(std::size_t distinct) { m_sst.reserve(distinct); }
    int sheetCount() const { return int(m_sheets.size()); }
    Sheet &sheet(int i) { return *m_sheets[size_t(i)]; }

    // Writes the workbook as a compound file.
    bool save(QIODevice &out);

    // Excel's serial number of a date and time (days since 1899-12-30).
    static double serial(const QDate &d, const QTime &t = QTime());

private:
    friend class Sheet;
    int formatIndex(const QString &format);
    bool spool(const QByteArray &b);
    bool flushSpool();
    void finishSheet();
    // The workbook globals up to the shared strings, which follow them and
    // then the globals' EOF.
    QByteArray globalsBeforeStrings(const std::vector<std::uint32_t> &sheetOffsets) const;
    QByteArray sheetHead(const Sheet &s) const;
    QByteArray sheetTail(const Sheet &s, bool first) const;
    void buildPalette();
    unsigned colorIndex(int rgb) const;

    QString m_error;
    std::vector<Font> m_fonts;
    std::vector<QString> m_formats;             // custom formats, from index 164
    QHash<QString, int> m_formatIndex;
    std::vector<CellFormat> m_xfs;              // cell formats, from XF 16
    QHash<QString, int> m_xfIndex;
    SharedStrings m_sst;
    // The 56 colours of the palette (indexes 8-63) and where each colour
    // used by a font or a fill went.
    std::vector<int> m_palette;
    QHash<int, unsigned> m_colorIndex;
    std::vector<std::unique_ptr<Sheet>> m_sheets;
    std::unique_ptr<QTemporaryFile> m_spool;
    QByteArray m_spoolBuffer;
    bool m_spoolFailed = false;
};

} // namespace rt::xls
