// From a DataWindow's bands to worksheet rows.
#include "runtime/xlskit/sheetwriter.h"

#include "runtime/core/value.h"
#include "runtime/dw/dwbase.h"
#include "runtime/xlskit/biff.h"
#include "runtime/xlskit/workbook.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace rt::xls {

using namespace dw::render;

namespace {

// Walks a DataWindow's bands and turns them into worksheet rows. write() takes the walker's steps
// in order and passes the exported bands to writeBand(), which fills a band's template with the
// values of one row; startSheet() and groupPageBreak() come in between when a sheet is full or a
// new group needs a page. They share m_sheet and m_nextRow, the next free row of that sheet. Cell
// formats are made once and then found again by index, keyed by these variants among others. The
// variants from NumberV on follow the order of numberFormat()'s kinds, so DateV - NumberV is kind
// 1.
enum Variant { TextV = 0, WrappedV = 1, NumberV = 2, DateV = 3, DateTimeV = 4, TimeV = 5 };

HAlign hAlignOf(int a)
{
    switch (a) {
    case 1: return HAlign::Right;
    case 2: return HAlign::Center;
    case 3: return HAlign::Justify;
    default: return HAlign::Left;
    }
}

// Whether a text goes over several lines (its cell wraps). The texts are
// short (names, telephone numbers): a plain loop is quicker than a search.
bool hasLineBreak(const QString &s)
{
    const QChar *c = s.constData();
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        if (c[i] == QLatin1Char('\n'))
            return true;
    return false;
}

// The number keeps the names of further sheets apart: "Sheet1" with no = 2 becomes "Sheet1 (2)".
// Sheet 1 gets no suffix.
QString sheetNameFor(const QString &base, int no)
{
    // Names hold at most 31 characters and none of : \ / ? * [ ].
    QString name = base;
    name.replace(QRegularExpression(QStringLiteral("[:\\\\/?*\\[\\]]")), QStringLiteral("_"));
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Sheet1");
    if (no > 1) {
        const QString suffix = QStringLiteral(" (%1)").arg(no);
        // The base is shortened before the suffix is added. The suffix " (2)" has 4 characters, so
        // 27 of the base remain; cutting the joined name instead would drop the number from a long
        // name.
        name = name.left(31 - suffix.size()) + suffix;
    }
    return name.left(31);
}

} // namespace

SheetWriter::SheetWriter(DWBase &dw, const ExportOptions &options) : m_dw(dw), m_options(options), m_walker(dw)
{
    // -1 marks a border combination that has no format yet; blankXf() tests for a negative index.
    std::fill(std::begin(m_blankXf), std::end(m_blankXf), -1);
}

SheetWriter::~SheetWriter() = default;

// `kind` indexes the defaults directly, so it must be 0 to 3. Kind 0 has an empty default, which
// stands for General.
QString SheetWriter::numberFormat(const QString &dwFormat, int kind)
{
    static const QString defaults[] = {QString(), QStringLiteral("yyyy-mm-dd"), QStringLiteral("yyyy-mm-dd hh:mm:ss"),
                                       QStringLiteral("hh:mm:ss")};
    const QString f = dwFormat.trimmed();
    if (f.isEmpty() || f.compare(QLatin1String("[general]"), Qt::CaseInsensitive) == 0)
        return defaults[kind];
    // Bracketed words other than colours are the DataWindow's own formats.
    static const QRegularExpression bracket(QStringLiteral("\\[([^\\]]*)\\]"));
    static const QStringList colours = {QStringLiteral("black"), QStringLiteral("blue"), QStringLiteral("cyan"),
                                        QStringLiteral("green"), QStringLiteral("magenta"), QStringLiteral("red"),
                                        QStringLiteral("white"), QStringLiteral("yellow")};
    auto it = bracket.globalMatch(f);
    // One bracketed word that is no colour is enough to give up the whole format: "[shortdate]"
    // with kind 1 becomes "yyyy-mm-dd", while "[RED]" is compared in lower case and its format is
    // kept as written.
    while (it.hasNext())
        if (!colours.contains(it.next().captured(1).trimmed().toLower()))
            return defaults[kind];
    return f;
}

int SheetWriter::blankXf(Workbook &wb, std::uint8_t borders)
{
    // Four side bits give 16 combinations, one slot each. The slots hold indices given by the
    // workbook, as do the other format caches, so a writer belongs to one workbook.
    int &x = m_blankXf[borders & 15];
    if (x < 0) {
        CellFormat f;
        f.borders = borders;
        x = wb.cellFormat(f);
    }
    return x;
}

// Looks in three places, cheapest first: the object's last format, the integer key, then the text
// key that includes the row's colours. Only when all miss is a font and cell format made in the
// workbook.
int SheetWriter::xfFor(Workbook &wb, const BandTemplate &t, int placed, std::uint8_t borders, int variant, const QString &format,
                       int row)
{
    const int index = t.placed[size_t(placed)].object;
    // The three parts sit in separate bits: the variant in the low 8, the borders in the next 8,
    // the object's index above. Object 3 with borders 15 and variant 2 gives 3 * 65536 + 15 * 256
    // + 2 = 200450.
    const LaidObject &o = m_walker.layout().object(index);
    // An object's format changes only with its row expressions.
    const quint64 fast = (quint64(index) << 16) | (quint64(borders) << 8) | quint64(variant);
    // An object with row expressions must skip the integer key, which holds neither colours nor
    // format and would give every row the look of the first one.
    if (!o.hasExpressions()) {
        // an object's cells mostly have one format: its last one first
        if (m_lastXf.size() <= size_t(index))
            m_lastXf.resize(size_t(index) + 1, {0, -1});
        auto &last = m_lastXf[size_t(index)];
        if (last.second >= 0 && last.first == fast)
            return last.second;
        const auto hit = m_fastXf.constFind(fast);
        if (hit != m_fastXf.constEnd()) {
            last = {fast, hit.value()};
            return hit.value();
        }
    }
    const LayoutWalker::Colors colors = m_walker.colors(o, row);
    // The font is missing from the key because it depends on the object alone, which the index
    // covers. The format comes last, so a "|" inside it cannot be taken for a separator between
    // the other parts.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(index)
                            .arg(int(borders))
                            .arg(variant)
                            .arg(colors.text)
                            .arg(colors.fill)
                            .arg(format);
    const auto hit = m_xfCache.constFind(key);
    if (hit != m_xfCache.constEnd())
        return hit.value();
    const LayoutWalker::FontSpec fs = m_walker.font(o);
    Font font;
    font.face = fs.face;
    // A point is 20 twips, so 12 points become 240; rounding keeps fractional sizes to the nearest
    // twip.
    font.twips = int(std::lround(fs.points * 20));
    font.bold = fs.bold;
    font.italic = fs.italic;
    font.underline = fs.underline;
    font.color = colors.text;
    CellFormat f;
    f.font = wb.font(font);
    f.fill = colors.fill;
    f.hAlign = hAlignOf(o.alignment);
    f.wrap = variant == WrappedV;
    f.borders = borders;
    if (variant >= NumberV)
        f.numberFormat = numberFormat(format, variant - NumberV);
    const int xf = wb.cellFormat(f);
    m_xfCache.insert(key, xf);
    if (!o.hasExpressions())
        m_fastXf.insert(fast, xf);
    return xf;
}

// The reference points into m_kinds, which may move when a later object makes it grow, so use it
// only until the next call.
const SheetWriter::ObjectKind &SheetWriter::kindOf(int object)
{
    if (m_kinds.size() <= size_t(object))
        m_kinds.resize(size_t(object) + 1);
    ObjectKind &k = m_kinds[size_t(object)];
    if (k.known)
        return k;
    k.known = true;
    const LaidObject &o = m_walker.layout().object(object);
    const bool numeric = o.kind == ObjKind::Column && m_walker.columnIsNumeric(o);
    // A computed field counts as valued whatever its type, as writeBand() looks at the type of
    // each value. A numeric column with a code table does not: its cell has to show the display
    // text, not the code.
    k.valued = o.kind == ObjKind::Compute ||
               (numeric && !o.edit.useCodeTable &&
                (o.edit.kind == EditKind::None || o.edit.kind == EditKind::Edit || o.edit.kind == EditKind::EditMask));
    // A text column without a format, a code table, a mask or a password
    // shows its value as it is.
    const QString f = o.format.trimmed();
    k.plainText = o.kind == ObjKind::Column && !numeric && !o.hasExpressions() &&
                  (f.isEmpty() || f.compare(QLatin1String("[general]"), Qt::CaseInsensitive) == 0) && !o.edit.useCodeTable &&
                  !o.edit.password && (o.edit.kind == EditKind::None || o.edit.kind == EditKind::Edit);
    // Without expressions the colours are the same in each row, so row 0 can stand for all. For
    // the others the -1 is not an answer: writeBand() asks for the row's colours itself.
    k.fill = o.hasExpressions() ? -1 : m_walker.colors(o, 0).fill;
    return k;
}

// Needs a built m_layout, from which the widths and the repeated header come. Later calls leave
// the earlier sheets as they are and move m_sheet and m_nextRow on.
bool SheetWriter::startSheet(Workbook &wb)
{
    ++m_sheetNo;
    m_sheet = &wb.addSheet(sheetNameFor(m_options.sheetName, m_sheetNo));
    m_sheet->setHideGrid(m_options.hideGrid);
    const std::vector<double> widths = m_layout.columnWidthsUnits(m_walker);
    // A character of the default font is 7 pixels, 32 units.
    for (int c = 0; c < int(widths.size()); ++c)
        m_sheet->setColumnWidth(c, int(std::lround(widths[size_t(c)] * 8)));
    m_nextRow = 0;
    // The first sheet gets its header from the walk in write(); written here as well it would
    // appear twice. The header's row is 1, or 0 when there are no rows.
    if (m_sheetNo > 1) {
        const BandTemplate &h = m_layout.band(BandKind::Header, 0);
        if (h.used && !writeBand(wb, h, m_dw.rowCount() > 0 ? 1 : 0))
            return false;
    }
    // Taken after the header, so that groupPageBreak() can tell a sheet holding only its repeated
    // header from one with content.
    m_sheetTop = m_nextRow;
    return true;
}

bool SheetWriter::groupPageBreak(Workbook &wb, int row)
{
    const BandTemplate &h = m_layout.band(BandKind::Header, 0);
    const bool withHeader = m_options.groupPageHeader && m_options.header && h.used;
    // Without this a sheet change just before the group would be followed by a break and a second
    // header under the first.
    if (m_nextRow <= m_sheetTop)
        return true;   // the page has just begun
    // Tested before the break is set, since a header that does not fit goes to a new sheet, and
    // startSheet() writes it there.
    if (withHeader && m_nextRow + h.rows > kMaxRows)
        return startSheet(wb);   // a further sheet begins with the header anyway
    m_sheet->pageBreakBefore(m_nextRow);
    return !withHeader || writeBand(wb, h, row);
}

// Keeps a band whole: if its lines do not all fit, the band moves to a new sheet. With m_nextRow
// at 65536 even a band of one line moves; with 65535 it still fits.
bool SheetWriter::writeBand(Workbook &wb, const BandTemplate &t, int row)
{
    if (m_nextRow + t.rows > kMaxRows) {
        if (!startSheet(wb))
            return false;
        // Checked again because the new sheet may already hold the repeated header, which leaves
        // fewer rows for the band.
        if (m_nextRow + t.rows > kMaxRows) {
            m_error = QStringLiteral("A band does not fit on a worksheet");
            return false;
        }
    }
    // Read only after the possible sheet change, which sets m_nextRow anew. Rows and merges below
    // are placed relative to it.
    const int base = m_nextRow;
    QVariant made;   // a value the rows do not keep
    for (int r = 0; r < t.rows; ++r) {
        int twips = 0;
        bool custom = false;
        if (m_options.keepBandHeight) {
            // Multiplying first keeps the fraction until the end: 75 units give 1125 / 4 = 281
            // twips, where 75 / 4 * 15 would give 270.
            twips = t.rowHeightUnits[size_t(r)] * 15 / 4;   // 4 units to a pixel, 15 twips to a pixel
            custom = true;
        } else if (t.rowPoints[size_t(r)] > 10) {
            // A larger font gets 1.35 times its size, so 12 points give 12 * 20 * 1.35 = 324
            // twips. Lines of up to 10 points pass 0 and are not marked custom.
            twips = int(std::lround(t.rowPoints[size_t(r)] * 20 * 1.35));
        }
        m_sheet->beginRow(base + r, twips, custom);
        for (const TemplateCell &cell : t.lines[size_t(r)]) {
            if (cell.placed < 0) {
                m_sheet->blank(cell.col, blankXf(wb, cell.borders));
                continue;
            }
            const PlacedObject &p = t.placed[size_t(cell.placed)];
            const LaidObject &o = m_walker.layout().object(p.object);
            const ObjectKind &kind = kindOf(p.object);
            bool written = false;
            if (kind.plainText && o.visible) {
                // the stored text itself (an empty or null one leaves the cell empty)
                const QVariant &v = m_walker.value(o, row, made);
                if (v.typeId() == QMetaType::QString) {
                    // The type was checked just above, so the string can be read in place without
                    // a copy for each cell.
                    const QString &s = *static_cast<const QString *>(v.constData());
                    if (!s.isEmpty()) {
                        const bool wrap = hasLineBreak(s);
                        m_sheet->text(cell.col, s, xfFor(wb, t, cell.placed, cell.borders, wrap ? WrappedV : TextV, QString(), row));
                        written = true;
                    }
                } else if (!rt::isNull(v) && v.isValid()) {
                    const QString s = m_walker.text(o, row);
                    if (!s.isEmpty()) {
                        const bool wrap = hasLineBreak(s);
                        m_sheet->text(cell.col, s, xfFor(wb, t, cell.placed, cell.borders, wrap ? WrappedV : TextV, QString(), row));
                        written = true;
                    }
                }
            } else if (m_walker.visible(o, row)) {
                if (kind.valued) {
                    const QVariant &v = m_walker.value(o, row, made);
                    if (rt::isNull(v) || !v.isValid()) {
                        // nothing: the cell stays empty
                    } else if (const int type = v.typeId(); type == QMetaType::QDate) {
                        m_sheet->number(cell.col, Workbook::serial(v.toDate()),
                                        xfFor(wb, t, cell.placed, cell.borders, DateV, m_walker.format(o, row), row));
                        written = true;
                    } else if (type == QMetaType::QDateTime) {
                        const QDateTime dt = v.toDateTime();
                        m_sheet->number(cell.col, Workbook::serial(dt.date(), dt.time()),
                                        xfFor(wb, t, cell.placed, cell.borders, DateTimeV, m_walker.format(o, row), row));
                        written = true;
                    } else if (type == QMetaType::QTime) {
                        // A time is a fraction of a day: noon is 43200000 / 86400000 = 0.5.
                        m_sheet->number(cell.col, v.toTime().msecsSinceStartOfDay() / 86400000.0,
                                        xfFor(wb, t, cell.placed, cell.borders, TimeV, m_walker.format(o, row), row));
                        written = true;
                    } else if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
                               type == QMetaType::Long || type == QMetaType::UInt || type == QMetaType::ULongLong ||
                               type == QMetaType::Float) {
                        const double d = v.toDouble();
                        // Infinity and NaN are not written as numbers; such a cell is left to the
                        // check for blanks below.
                        if (std::isfinite(d)) {
                            QString fmt = m_walker.format(o, row);
                            // An edit mask serves as the number format only when the object has no
                            // format of its own.
                            if (fmt.trimmed().isEmpty() && o.edit.kind == EditKind::EditMask)
                                fmt = o.edit.mask;
                            m_sheet->number(cell.col, d, xfFor(wb, t, cell.placed, cell.borders, NumberV, fmt, row));
                            written = true;
                        }
                    } else {
                        const QString s = m_walker.text(o, row);
                        if (!s.isEmpty()) {
                            const bool wrap = hasLineBreak(s);
                            m_sheet->text(cell.col, s, xfFor(wb, t, cell.placed, cell.borders, wrap ? WrappedV : TextV, QString(), row));
                            written = true;
                        }
                    }
                } else {
                    const QString s = m_walker.text(o, row);
                    if (!s.isEmpty()) {
                        const bool wrap = hasLineBreak(s);
                        m_sheet->text(cell.col, s, xfFor(wb, t, cell.placed, cell.borders, wrap ? WrappedV : TextV, QString(), row));
                        written = true;
                    }
                }
            }
            // Hidden objects and null or empty values arrive here too. The cell still gets a blank
            // when it has borders or a fill, so that lines and backgrounds run on through empty
            // places.
            if (!written && (cell.borders || (o.hasExpressions() ? m_walker.colors(o, row).fill : kind.fill) >= 0))
                m_sheet->blank(cell.col, xfFor(wb, t, cell.placed, cell.borders, TextV, QString(), row));
        }
        m_sheet->endRow();
    }
    if (m_options.mergeCells)
        for (const PlacedObject &p : t.placed)
            if (p.row1 > p.row0 || p.col1 > p.col0)
                m_sheet->merge(base + p.row0, p.col0, base + p.row1, p.col1);
    m_nextRow += t.rows;
    return true;
}

// The order matters: the layout must be built before startSheet() reads its widths, and a sheet
// must exist before the first band. On Cancelled or Failed the workbook keeps what was written so
// far.
ExportResult SheetWriter::write(Workbook &wb, const RowProgress &progress)
{
    if (!m_walker.isValid()) {
        m_error = QStringLiteral("The DataWindow has no definition");
        return ExportResult::Failed;
    }
    if (!m_layout.build(m_walker, m_options)) {
        m_error = m_layout.error();
        return ExportResult::Failed;
    }
    m_sheetNo = 0;
    if (!startSheet(wb))
        return ExportResult::Failed;
    const long total = m_walker.rowCount();
    // about one distinct text a row to start with (a name, a telephone)
    wb.reserveStrings(std::size_t(std::max(total, 0L)));
    m_walker.start();
    LayoutWalker::Step step;
    bool inGroup = false;   // rows of a group were met since the last group header
    while (m_walker.next(step)) {
        if (step.kind == BandKind::GroupHeader) {
            // The break comes before the group header band is written and does not depend on that
            // band being exported. For nested groups only the first header in a run breaks,
            // because inGroup is then false until a detail or trailer follows.
            if (inGroup && m_options.groupPageBreak && !groupPageBreak(wb, step.row))
                return ExportResult::Failed;
            inGroup = false;
        } else if (step.kind == BandKind::Detail || step.kind == BandKind::GroupTrailer) {
            inGroup = true;
        }
        if (SheetLayout::bandExported(step.kind, m_options)) {
            const BandTemplate &t = m_layout.band(step.kind, step.level);
            if (t.used && !writeBand(wb, t, step.row))
                return ExportResult::Failed;
        }
        // Asked after the row's band is written, so the row that gets the answer false is already
        // in the sheet.
        if (step.kind == BandKind::Detail && progress && !progress(step.row, total))
            return ExportResult::Cancelled;
    }
    return ExportResult::Written;
}

} // namespace rt::xls
