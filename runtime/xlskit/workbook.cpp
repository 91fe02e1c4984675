// The workbook writer: globals, sheets from the spool, the compound file.
#include "runtime/xlskit/workbook.h"

#include "runtime/xlskit/biff.h"
#include "runtime/xlskit/compoundfile.h"

#include <QDate>
#include <QDir>
#include <QTime>

#include <cstring>

#include <algorithm>

namespace rt::xls {

namespace {

constexpr int kFirstCellXf = 16;       // 15 style formats and the default cell format come first
// Numbers up to 163 belong to formats the reader knows by itself. formatIndex() and the FORMAT
// records both count from here, so m_formats[2] is number 166 in both.
constexpr int kFirstCustomFormat = 164;
// Serves as the fill level at which spool() writes its buffer out and as the largest piece save()
// reads back at once.
constexpr qsizetype kSpoolChunk = 1 << 20;
constexpr qsizetype kRowRecord = 20;   // a ROW record's header and body

QByteArray bof(unsigned type)
{
    QByteArray b;
    Bytes(b).u16(0x0600).u16(type).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x06);
    return b;
}

// Builds the 20-byte body shared by style and cell formats. The default pattern 0x20C0 is 64 | (65
// << 7), the same "no fill" colours that globalsBeforeStrings() computes for its own cell formats.
QByteArray xfRecord(int font, int format, unsigned typeProt, unsigned align, unsigned used, std::uint32_t border1,
                    std::uint32_t border2, unsigned pattern = 0x20C0)
{
    QByteArray b;
    Bytes(b).u16(unsigned(font)).u16(unsigned(format)).u16(typeProt).u8(align).u8(0).u8(0).u8(used).u32(border1).u32(border2).u16(pattern);
    return b;
}

// Two formats with the same key share one XF record, so a field added to CellFormat has to be
// added here too. The number format goes last because it is free text: a '|' in it cannot shift
// the other fields, and a '%1' in it is not taken for a place marker by a later arg().
QString xfKey(const CellFormat &f)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(f.font)
        .arg(int(f.hAlign))
        .arg(int(f.vAlign))
        .arg(int(f.wrap))
        .arg(int(f.borders))
        .arg(f.fill)
        .arg(f.numberFormat);
}

// The standard palette, colour indexes 8 to 63.
constexpr int kStandardPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080,
    0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080,
    0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CCFF,
    0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00,
    0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399,
    0x333333};
constexpr unsigned kFirstPaletteIndex = 8;
constexpr unsigned kAutomaticFontColor = 0x7FFF;
constexpr unsigned kAutomaticBackColor = 64;

// The squared distance is enough for comparing, and its maximum of 3 * 255 * 255 = 195075 fits an
// int.
int colorDistance(int a, int b)
{
    const int dr = ((a >> 16) & 0xFF) - ((b >> 16) & 0xFF);
    const int dg = ((a >> 8) & 0xFF) - ((b >> 8) & 0xFF);
    const int db = (a & 0xFF) - (b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

// Font indexes skip 4: the fourth record written is font 5.
int fontIndexOfRecord(int record) { return record < 4 ? record : record + 1; }

} // namespace

// ---- sheet --------------------------------------------------------------------

void Sheet::setColumnWidth(int col, int width256)
{
    if (col < 0 || col >= kMaxColumns)
        return;
    // Columns skipped on the way get width 0, which sheetHead() reads as "not set" and leaves out.
    if (int(m_widths.size()) <= col)
        m_widths.resize(size_t(col) + 1, 0);
    m_widths[size_t(col)] = std::clamp(width256, 0, 0xFFFF);
}

// Rows must come in strictly rising order, because their records go to the spool in call order and
// are never sorted. An open row is ended first, since endRow() is what moves m_lastRow forward for
// the check below.
void Sheet::beginRow(int row, int heightTwips, bool custom)
{
    if (m_inRow)
        endRow();
    Q_ASSERT(row > m_lastRow && row < kMaxRows);
    m_inRow = true;
    m_row = row;
    m_rowHeight = heightTwips;
    m_rowCustom = custom;
    // -1 stands for "no cell yet"; endRow() turns it into the empty column range 0 to 0.
    m_rowFirstCol = m_rowLastCol = -1;
    // the row's ROW record comes first: its place is kept, endRow() fills it
    m_rowCells.resize(kRowRecord);
}

namespace {

// Low byte first, as BIFF wants it whatever the machine's byte order: 0x0203 is stored as 03 02.
void put16(char *at, unsigned v)
{
    at[0] = char(v & 0xFF);
    at[1] = char((v >> 8) & 0xFF);
}

void put32(char *at, std::uint32_t v)
{
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}

} // namespace

// Fills the ten bytes that start each cell record and widens the row's column range. The length
// leaves out the four bytes of type and length: a NUMBER has 6 bytes of row, column and format
// plus 8 of value, so 14, in a record of 18. The first cell written fixes m_rowFirstCol, so cells
// are to come from left to right.
void Sheet::cellHeader(std::uint16_t type, int length, int col, int xf, char *out)
{
    Q_ASSERT(m_inRow && col >= 0 && col < kMaxColumns);
    if (m_rowFirstCol < 0)
        m_rowFirstCol = col;
    m_rowLastCol = std::max(m_rowLastCol, col);
    put16(out, type);
    put16(out + 2, unsigned(length));
    put16(out + 4, unsigned(m_row));
    put16(out + 6, unsigned(col));
    put16(out + 8, unsigned(xf));
}

// Room for a cell's record at the end of the row, written in place.
char *Sheet::cellRoom(qsizetype bytes)
{
    // The pointer holds only until m_rowCells is resized again, so a record must be filled before
    // room for the next is asked for.
    const qsizetype at = m_rowCells.size();
    m_rowCells.resize(at + bytes);
    return m_rowCells.data() + at;
}

void Sheet::number(int col, double value, int xf)
{
    char *b = cellRoom(18);
    cellHeader(rec::NUMBER, 14, col, xf, b);
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    // The IEEE bits are copied as they are and stored low half first: 1.0 is 0x3FF0000000000000,
    // so the record ends in 00 00 F0 3F.
    std::memcpy(&bits, &value, sizeof value);
    put32(b + 10, std::uint32_t(bits));
    put32(b + 14, std::uint32_t(bits >> 32));
}

// The cell holds only the string's index; the text itself waits in the workbook's shared string
// table, which save() writes into the globals.
void Sheet::text(int col, const QString &value, int xf)
{
    const std::uint32_t index = m_wb->m_sst.add(value);
    char *b = cellRoom(14);
    cellHeader(rec::LABELSST, 10, col, xf, b);
    put32(b + 10, index);
}

void Sheet::blank(int col, int xf)
{
    cellHeader(rec::BLANK, 6, col, xf, cellRoom(10));
}

void Sheet::endRow()
{
    if (!m_inRow)
        return;
    m_inRow = false;
    // A row with neither cells nor a height leaves no trace, and m_lastRow stays where it was. The
    // unused ROW place may remain in m_rowCells, as beginRow() cuts the buffer back to that size
    // and endRow() overwrites all of it.
    if (m_rowFirstCol < 0 && m_rowHeight == 0)
        return;
    m_lastRow = m_row;
    m_lastCol = std::max(m_lastCol, m_rowLastCol);
    // The last column is stored as one past the end: cells in columns 2 to 5 give 2 and 6, and a
    // row with a height but no cells gives 0 and 0.
    const int first = std::max(0, m_rowFirstCol);
    const int last = std::max(first, m_rowLastCol + 1);
    // Heights are in twips, 20 to the point. Without one the row gets 0xFF, which is 255 twips or
    // 12.75 points.
    const unsigned height = m_rowHeight > 0 ? unsigned(std::min(m_rowHeight, 8190)) : 0xFF;
    // the ROW record in its place before the cells, and both spooled at once
    const unsigned fields[] = {rec::ROW, 16, unsigned(m_row), unsigned(first), unsigned(last), height,
                               0, 0, 0x0100u | (m_rowCustom ? 0x40u : 0u), 0x0F};
    static_assert(sizeof fields / sizeof fields[0] * 2 == kRowRecord);
    char *row = m_rowCells.data();
    for (int i = 0; i < 10; ++i)
        put16(row + 2 * i, fields[i]);
    // The result is not checked here: a failed write stays recorded in m_spoolFailed, and save()
    // reports it.
    m_wb->spool(m_rowCells);
    m_rowCells.resize(0);   // keeps its room for the next row
}

void Sheet::pageBreakBefore(int row)
{
    if (row <= 0 || row >= kMaxRows || int(m_pageBreaks.size()) >= kMaxPageBreaks)
        return;
    // Breaks are kept in rising order without duplicates: after a break at row 40, calls with 40
    // or 30 do nothing.
    if (!m_pageBreaks.empty() && m_pageBreaks.back() >= row)
        return;
    m_pageBreaks.push_back(std::uint16_t(row));
}

// A single cell is no merge and is dropped. Rows must be below 65536 and columns below 256, since
// the casts keep only the low bits.
void Sheet::merge(int firstRow, int firstCol, int lastRow, int lastCol)
{
    if (firstRow == lastRow && firstCol == lastCol)
        return;
    m_merged.push_back({std::uint16_t(firstRow), std::uint16_t(lastRow), std::uint8_t(firstCol), std::uint8_t(lastCol)});
}

// ---- workbook -----------------------------------------------------------------

Workbook::Workbook()
{
    // Four copies of the default font, as readers expect.
    m_fonts.assign(4, Font());
}

Workbook::~Workbook() = default;

QString Workbook::spoolFolder() { return QDir::tempPath(); }

// Has to succeed before rows are spooled, as flushSpool() without a file marks the spool as
// failed. On failure the file object is dropped, so a null m_spool means "no spool" to the other
// methods.
bool Workbook::open()
{
    m_spool = std::make_unique<QTemporaryFile>(spoolFolder() + QStringLiteral("/varn-xls-XXXXXX"));
    if (!m_spool->open()) {
        m_error = m_spool->errorString();
        m_spoolFailed = true;
        m_spool.reset();
        return false;
    }
    return true;
}

// Returns the index that XF records use, not the position in m_fonts. The default font is found at
// position 0; the first other font lands at position 4 and gets index 5.
int Workbook::font(const Font &f)
{
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i] == f)
            return fontIndexOfRecord(int(i));
    m_fonts.push_back(f);
    return fontIndexOfRecord(int(m_fonts.size()) - 1);
}

int Workbook::formatIndex(const QString &format)
{
    if (format.isEmpty())
        return 0;
    const auto it = m_formatIndex.constFind(format);
    if (it != m_formatIndex.constEnd())
        return it.value();
    const int i = kFirstCustomFormat + int(m_formats.size());
    m_formats.push_back(format);
    m_formatIndex.insert(format, i);
    return i;
}

int Workbook::cellFormat(const CellFormat &f)
{
    const QString key = xfKey(f);
    const auto it = m_xfIndex.constFind(key);
    if (it != m_xfIndex.constEnd())
        return it.value();
    // Registers the number format now, because the globals are written by a const method that only
    // looks it up and would fall back to format 0.
    formatIndex(f.numberFormat);
    const int i = kFirstCellXf + int(m_xfs.size());
    m_xfs.push_back(f);
    m_xfIndex.insert(key, i);
    return i;
}

// Sheets are filled one after another: adding one closes the sheet before it, so each sheet's rows
// form one unbroken stretch of the spool. The returned reference stays valid when more sheets are
// added, since the vector holds pointers.
Sheet &Workbook::addSheet(const QString &name)
{
    finishSheet();
    flushSpool();
    m_sheets.push_back(std::unique_ptr<Sheet>(new Sheet(this, name)));
    m_sheets.back()->m_spoolStart = m_spool ? m_spool->size() + m_spoolBuffer.size() : 0;
    return *m_sheets.back();
}

bool Workbook::spool(const QByteArray &b)
{
    m_spoolBuffer.append(b);
    if (m_spoolBuffer.size() >= kSpoolChunk)
        return flushSpool();
    return !m_spoolFailed;
}

// A failure is sticky: later calls return false even if their own write succeeds. The buffer is
// emptied in either case, so it does not keep growing after a failure.
bool Workbook::flushSpool()
{
    if (m_spoolBuffer.isEmpty())
        return !m_spoolFailed;
    if (!m_spool) {
        m_spoolFailed = true;
        m_error = QStringLiteral("The workbook has no spool file");
    } else if (m_spool->write(m_spoolBuffer) != m_spoolBuffer.size()) {
        m_spoolFailed = true;
        m_error = m_spool->errorString();
    }
    m_spoolBuffer.resize(0);   // keeps its room for the next stretch
    return !m_spoolFailed;
}

// Does no harm when repeated, as endRow() ignores a row already closed. The flush has to come
// before the file's size is taken as the sheet's end.
void Workbook::finishSheet()
{
    if (m_sheets.empty())
        return;
    Sheet &s = *m_sheets.back();
    s.endRow();
    flushSpool();
    s.m_spoolEnd = m_spool ? m_spool->size() : 0;
}

// Made only at save time, because DIMENSIONS needs the last row and column and stands before the
// rows in the stream.
QByteArray Workbook::sheetHead(const Sheet &s) const
{
    QByteArray out;
    appendRecord(out, rec::BOF, bof(0x0010));
    if (!s.m_pageBreaks.empty()) {
        QByteArray b;
        Bytes w(b);
        w.u16(unsigned(s.m_pageBreaks.size()));
        for (std::uint16_t row : s.m_pageBreaks)
            w.u16(row).u16(0).u16(kMaxColumns - 1);
        appendRecord(out, rec::HORIZONTALPAGEBREAKS, b);
    }
    for (size_t c = 0; c < s.m_widths.size(); ++c) {
        if (s.m_widths[c] <= 0)
            continue;
        QByteArray b;
        Bytes(b).u16(unsigned(c)).u16(unsigned(c)).u16(unsigned(s.m_widths[c])).u16(15).u16(0).u16(0);
        appendRecord(out, rec::COLINFO, b);
    }
    QByteArray dim;
    Bytes(dim).u32(0).u32(std::uint32_t(s.m_lastRow + 1)).u16(0).u16(unsigned(s.m_lastCol + 1)).u16(0);
    appendRecord(out, rec::DIMENSIONS, dim);
    return out;
}

QByteArray Workbook::sheetTail(const Sheet &s, bool first) const
{
    QByteArray out;
    unsigned flags = 0x0004 | 0x0010 | 0x0020 | 0x0080;   // headers, zeros, default colour, outline symbols
    if (!s.m_hideGrid)
        flags |= 0x0002;
    if (first)
        flags |= 0x0200 | 0x0400;                          // selected, shown
    QByteArray w2;
    Bytes(w2).u16(flags).u16(0).u16(0).u16(64).u16(0).u16(0).u16(0).u32(0);
    appendRecord(out, rec::WINDOW2, w2);
    // A record takes at most 1026 ranges, 2 + 1026 * 8 = 8210 bytes, which stays under BIFF8's
    // limit of 8224. 2000 ranges become one record of 1026 and one of 974.
    for (size_t i = 0; i < s.m_merged.size(); i += 1026) {
        const size_t n = std::min<size_t>(1026, s.m_merged.size() - i);
        QByteArray b;
        Bytes w(b);
        w.u16(unsigned(n));
        for (size_t k = i; k < i + n; ++k) {
            const MergedRange &m = s.m_merged[k];
            w.u16(m.firstRow).u16(m.lastRow).u16(m.firstCol).u16(m.lastCol);
        }
        appendRecord(out, rec::MERGEDCELLS, b);
    }
    appendRecord(out, rec::EOF_, QByteArray());
    return out;
}

// save() calls this twice, first with zero offsets to learn the size, then with the real ones.
// Each offset takes four bytes whatever its value, so both results are equally long.
// buildPalette() must have run before, for colorIndex() reads its map.
QByteArray Workbook::globalsBeforeStrings(const std::vector<std::uint32_t> &sheetOffsets) const
{
    QByteArray out;
    appendRecord(out, rec::BOF, bof(0x0005));
    {
        QByteArray b;
        Bytes(b).u16(1200);
        appendRecord(out, rec::CODEPAGE, b);
    }
    {
        QByteArray b;
        Bytes(b).u16(0).u16(0).u16(0x4000).u16(0x2000).u16(0x0038).u16(0).u16(0).u16(1).u16(0x0258);
        appendRecord(out, rec::WINDOW1, b);
    }
    for (const Font &f : m_fonts) {
        QByteArray b;
        // A face name that does not fit the compressed form is marked with character set 134,
        // which is GB2312 on Windows.
        const bool latin = fitsCompressed(f.face);
        Bytes(b).u16(unsigned(f.twips)).u16((f.bold ? 0x01 : 0) | (f.italic ? 0x02 : 0)).u16(colorIndex(f.color)).u16(f.bold ? 700 : 400).u16(0)
            .u8(f.underline ? 1 : 0).u8(0).u8(latin ? 0 : 134).u8(0).bytes(shortUnicodeString(f.face));
        appendRecord(out, rec::FONT, b);
    }
    for (size_t i = 0; i < m_formats.size(); ++i) {
        QByteArray b;
        Bytes(b).u16(unsigned(kFirstCustomFormat + int(i))).bytes(unicodeString(m_formats[i]));
        appendRecord(out, rec::FORMAT, b);
    }
    // Style formats 0-14, then the default cell format 15.
    for (int i = 0; i < 15; ++i)
        appendRecord(out, rec::XF, xfRecord(0, 0, 0xFFF5, 0x20, i == 0 ? 0 : 0xF4, 0, 0));
    appendRecord(out, rec::XF, xfRecord(0, 0, 0x0001, 0x20, 0, 0, 0));
    // Written in the order of m_xfs right after the 16 fixed records, so that m_xfs[0] is record
    // 16, the index cellFormat() handed out.
    for (const CellFormat &f : m_xfs) {
        const unsigned align = unsigned(f.hAlign) | (f.wrap ? 0x08 : 0) | (unsigned(f.vAlign) << 4);
        auto dg = [&](Side s) -> std::uint32_t { return (f.borders & s) ? 1 : 0; };
        auto icv = [&](Side s) -> std::uint32_t { return (f.borders & s) ? 8 : 0; };
        // Each side has a 4-bit line style, 1 for thin, and a 7-bit colour, 8 for black. Left and
        // bottom alone give 1 | (1 << 12) | (8 << 16) = 0x81001 here, and the bottom's colour goes
        // to border2 as 8 << 7 = 0x400.
        const std::uint32_t border1 = dg(Left) | (dg(Right) << 4) | (dg(Top) << 8) | (dg(Bottom) << 12) |
                                      (icv(Left) << 16) | (icv(Right) << 23);
        std::uint32_t border2 = icv(Top) | (icv(Bottom) << 7);
        unsigned pattern = kAutomaticBackColor | ((kAutomaticBackColor + 1) << 7);
        if (f.fill >= 0) {
            border2 |= 1u << 26;   // solid
            // A solid fill shows the pattern's foreground colour, so the fill goes into the low
            // seven bits. Yellow, 0xFFFF00, has index 13 and gives 13 | (64 << 7) = 0x200D.
            pattern = colorIndex(f.fill) | (kAutomaticBackColor << 7);
        }
        appendRecord(out, rec::XF,
                     xfRecord(f.font, m_formatIndex.value(f.numberFormat, 0), 0x0001, align, 0xFC, border1, border2, pattern));
    }
    {
        QByteArray b;
        Bytes(b).u16(0x8000).u8(0).u8(0xFF);
        appendRecord(out, rec::STYLE, b);
    }
    // With no explicit colour in use the palette is still the standard one, and the record can be
    // left out.
    if (!m_colorIndex.isEmpty()) {
        QByteArray b;
        Bytes w(b);
        w.u16(unsigned(m_palette.size()));
        for (int rgb : m_palette)
            w.u8(unsigned(rgb >> 16) & 0xFF).u8(unsigned(rgb >> 8) & 0xFF).u8(unsigned(rgb) & 0xFF).u8(0);
        appendRecord(out, rec::PALETTE, b);
    }
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        QByteArray b;
        Bytes(b).u32(i < sheetOffsets.size() ? sheetOffsets[i] : 0).u8(0).u8(0).bytes(shortUnicodeString(m_sheets[i]->name()));
        appendRecord(out, rec::BOUNDSHEET, b);
    }
    return out;
}

// Maps each colour used by a font or fill to a palette index, so it must run after the last font
// and format is registered. Exact matches are settled in a first pass, which marks their slots as
// taken; only then do other colours replace free slots, so none overwrites an entry that is in
// use.
void Workbook::buildPalette()
{
    m_palette.assign(std::begin(kStandardPalette), std::end(kStandardPalette));
    m_colorIndex.clear();
    std::vector<int> used;
    for (const Font &f : m_fonts)
        if (f.color >= 0)
            used.push_back(f.color);
    for (const CellFormat &f : m_xfs)
        if (f.fill >= 0)
            used.push_back(f.fill);
    std::vector<bool> taken(m_palette.size(), false);
    std::vector<int> missing;
    for (int rgb : used) {
        if (m_colorIndex.contains(rgb))
            continue;
        const auto it = std::find(m_palette.begin(), m_palette.end(), rgb);
        if (it != m_palette.end()) {
            const size_t slot = size_t(it - m_palette.begin());
            taken[slot] = true;
            m_colorIndex.insert(rgb, kFirstPaletteIndex + unsigned(slot));
        } else if (std::find(missing.begin(), missing.end(), rgb) == missing.end()) {
            missing.push_back(rgb);
        }
    }
    // Colours the standard palette lacks replace its last unused entries;
    // black and white (the borders' and the sheet's) always stay.
    size_t slot = m_palette.size();
    // Slots are handed out from the end downwards. A first missing colour takes slot 55, index 63;
    // if 0x333333 is in use there, it takes slot 54, index 62.
    for (int rgb : missing) {
        while (slot > 2 && taken[slot - 1])
            --slot;
        if (slot > 2) {
            --slot;
            m_palette[slot] = rgb;
            taken[slot] = true;
            m_colorIndex.insert(rgb, kFirstPaletteIndex + unsigned(slot));
            continue;
        }
        // With slots 2 to 55 all taken, the colour shares the nearest entry, which may be one put
        // in above. On a tie the lowest slot wins.
        size_t best = 0;
        for (size_t i = 1; i < m_palette.size(); ++i)
            if (colorDistance(m_palette[i], rgb) < colorDistance(m_palette[best], rgb))
                best = i;
        m_colorIndex.insert(rgb, kFirstPaletteIndex + unsigned(best));
    }
}

unsigned Workbook::colorIndex(int rgb) const
{
    if (rgb < 0)
        return kAutomaticFontColor;
    return m_colorIndex.value(rgb, kFirstPaletteIndex);
}

bool Workbook::save(QIODevice &out)
{
    if (m_sheets.empty())
        addSheet(QStringLiteral("Sheet1"));
    // Closes the last sheet's open row and fixes its end in the spool, on which the sizes below
    // depend.
    finishSheet();
    buildPalette();
    // The spool's last bytes reach its file here, where a failure (a full
    // temporary folder) is the spool's and not the target's.
    if (!flushSpool() || !m_spool || !m_spool->flush()) {
        m_spoolFailed = true;
        if (m_error.isEmpty())
            m_error = m_spool ? m_spool->errorString() : QStringLiteral("The workbook could not be spooled");
        return false;
    }
    // Sizes first: the globals hold the sheets' offsets, and their own size
    // does not depend on the offsets' values.
    std::vector<QByteArray> heads, tails;
    std::vector<qint64> sizes;
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        const Sheet &s = *m_sheets[i];
        heads.push_back(sheetHead(s));
        tails.push_back(sheetTail(s, i == 0));
        sizes.push_back(heads.back().size() + (s.m_spoolEnd - s.m_spoolStart) + tails.back().size());
    }
    // The shared strings follow the records before them, whose size the
    // sheets' offsets do not change: they are made once, where they stand.
    std::vector<std::uint32_t> offsets(m_sheets.size(), 0);
    const qsizetype before = globalsBeforeStrings(offsets).size();
    QByteArray strings = m_sst.records(std::uint32_t(before));
    // The EOF closing the globals is added to the strings so that it counts in the position of the
    // first sheet.
    appendRecord(strings, rec::EOF_, QByteArray());
    qint64 pos = before + strings.size();
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        if (pos > 0xFFFFFFFFLL) {
            m_error = QStringLiteral("The workbook is too large");
            return false;
        }
        // Sheets follow the globals without gaps: with 3000 bytes of globals and sheets of 500 and
        // 700, the offsets are 3000 and 3500 and the total is 4200.
        offsets[i] = std::uint32_t(pos);
        pos += sizes[i];
    }
    const QByteArray head = globalsBeforeStrings(offsets);
    Q_ASSERT(head.size() == before);
    const qint64 total = pos;

    // Sets m_spoolFailed so that the error handling at the end of save() keeps this message
    // instead of putting the target's in its place.
    auto spoolReadFailed = [&] {
        m_spoolFailed = true;
        m_error = m_spool->errorString();
        return false;
    };
    // Writes the stream in the order in which the offsets were added up: globals, strings, then
    // head, rows and tail of each sheet. Any change here must be made in the sizes too, since the
    // compound file is told the total beforehand.
    auto source = [&](QIODevice &dev) -> bool {
        if (dev.write(head) != head.size() || dev.write(strings) != strings.size())
            return false;
        QByteArray chunk;
        for (size_t i = 0; i < m_sheets.size(); ++i) {
            const Sheet &s = *m_sheets[i];
            if (dev.write(heads[i]) != heads[i].size())
                return false;
            if (!m_spool->seek(s.m_spoolStart))
                return spoolReadFailed();
            qint64 left = s.m_spoolEnd - s.m_spoolStart;
            while (left > 0) {
                chunk = m_spool->read(std::min<qint64>(left, kSpoolChunk));
                // An empty read while bytes are still due is an error; without this test the loop
                // would never end.
                if (chunk.isEmpty())
                    return spoolReadFailed();
                if (dev.write(chunk) != chunk.size())
                    return false;
                left -= chunk.size();
            }
            if (dev.write(tails[i]) != tails[i].size())
                return false;
        }
        return true;
    };
    QString err;
    if (!writeCompoundFile(out, QStringLiteral("Workbook"), total, source, err)) {
        if (!m_spoolFailed)
            m_error = err.isEmpty() ? out.errorString() : err;
        return false;
    }
    return true;
}

// Days since 30 December 1899, with the time as a fraction: 1 January 2000 at 18:00 is 36526.75.
// This epoch matches Excel's numbers from 1 March 1900, day 61, because Excel counts a 29 February
// 1900 that did not exist. An invalid time gives the whole day.
double Workbook::serial(const QDate &d, const QTime &t)
{
    static const QDate epoch(1899, 12, 30);
    double v = double(epoch.daysTo(d));
    if (t.isValid())
        v += t.msecsSinceStartOfDay() / 86400000.0;
    return v;
}

} // namespace rt::xls
