/*
 * Turns a DataWindow's print attributes into PrintSettings and derives paper, margins and page
 * lists from them. fromDefinition() reads the texts and replaces unusable values with defaults;
 * the other methods compute from those fields on each call. Lengths come out in layout pixels,
 * through pixelsPerInch() and the per-unit factors. The default paper is state shared by all
 * settings: an explicit override first, then the current printer's paper, cached until
 * printerPaper() is reset.
 */
#include "runtime/dw/render/printsettings.h"

#include "runtime/dw/render/printjob.h"
#include "runtime/dw/syntax/definition.h"
#include "runtime/sys/printerconfig.h"
#include "runtime/ui/units.h"

#include <optional>

namespace rt::dw::render {

namespace {

// Reads the number as a double and cuts off the fraction, so "12.9" gives 12. With a TAB only the
// part before it counts: "100", TAB and an expression give 100. Missing or non-numeric text gives
// the fallback.
int intAttr(const AttrMap &a, const char *name, int fallback)
{
    const QString v = a.value(QString::fromLatin1(name)).trimmed();
    if (v.isEmpty())
        return fallback;
    // A property expression keeps its default before the TAB.
    const QString head = v.section(QLatin1Char('\t'), 0, 0).trimmed();
    bool ok = false;
    const double d = head.toDouble(&ok);
    return ok ? int(d) : fallback;
}

// The fallback serves only a missing or blank attribute; any other text that is not yes, 1 or true
// is false, even where the fallback is true.
bool boolAttr(const AttrMap &a, const char *name, bool fallback)
{
    const QString v = a.value(QString::fromLatin1(name)).trimmed().toLower();
    if (v.isEmpty())
        return fallback;
    return v == QLatin1String("yes") || v == QLatin1String("1") || v == QLatin1String("true");
}

// The paper set by setDefaultPageSize(). It is kept apart from printerPaper(), so a change of
// printer doesn't clear it.
std::optional<QPageSize> &defaultPaper()
{
    static std::optional<QPageSize> p;
    return p;
}

} // namespace

PrintSettings PrintSettings::fromDefinition(const Definition &def)
{
    const AttrMap &a = def.datawindow;
    PrintSettings s;
    s.orientation = intAttr(a, "print.orientation", 0);
    s.paperSize = intAttr(a, "print.paper.size", 0);
    s.paperSource = intAttr(a, "print.paper.source", 0);
    s.units = intAttr(a, "units", 0);
    s.marginLeft = intAttr(a, "print.margin.left", 0);
    s.marginRight = intAttr(a, "print.margin.right", 0);
    s.marginTop = intAttr(a, "print.margin.top", 0);
    s.marginBottom = intAttr(a, "print.margin.bottom", 0);
    s.scale = intAttr(a, "print.scale", 100);
    if (s.scale <= 0)
        s.scale = 100;
    // A copy count of 0 or less becomes 1, so the definition alone can't ask for an empty job.
    s.copies = qMax(1, intAttr(a, "print.copies", 1));
    // Not trimmed, unlike the range below, because the path is used exactly as written.
    s.fileName = a.value(QStringLiteral("print.filename"));
    s.rangeInclude = intAttr(a, "print.page.rangeinclude", 0);
    s.range = a.value(QStringLiteral("print.page.range")).trimmed();
    s.documentName = a.value(QStringLiteral("print.documentname"));
    s.collate = boolAttr(a, "print.collate", true);
    s.preview = boolAttr(a, "print.preview", false);
    s.rulers = boolAttr(a, "print.preview.rulers", false);
    s.previewZoom = intAttr(a, "print.preview.zoom", 100);
    if (s.previewZoom < 1)
        s.previewZoom = 100;
    s.zoom = intAttr(a, "zoom", 100);
    if (s.zoom < 1)
        s.zoom = 100;
    return s;
}

// From here on this size wins over the printer's own paper, and defaultPageSize() no longer asks
// the printer.
void setDefaultPageSize(const QPageSize &size) { defaultPaper() = size; }

std::optional<QPageSize> &printerPaper()
{
    static std::optional<QPageSize> p;
    return p;
}

QPageSize defaultPageSize()
{
    if (defaultPaper())
        return *defaultPaper();
    // The current printer's own paper, asked once (a bounded call to the
    // printing system) until another printer becomes the current one.
    std::optional<QPageSize> &paper = printerPaper();
    if (!paper) {
        const QString printer = currentPrinterName();
        const QPageSize ps = printer.isEmpty() ? QPageSize() : printerConfig().defaultPaper(printer);
        // The A4 fallback is cached like a real answer, so a printer that gives no valid size
        // isn't asked again until the cache is reset.
        paper = ps.isValid() ? ps : QPageSize(QPageSize::A4);
    }
    return *paper;
}

// QPageSize::id() maps a Windows paper code to a size, for example 9 to A4, and answers Custom for
// a code it doesn't know. Such codes take the same way as 0, to the default paper.
QPageSize PrintSettings::pageSize() const
{
    if (paperSize > 0) {
        const QPageSize::PageSizeId id = QPageSize::id(paperSize);
        if (id != QPageSize::Custom)
            return QPageSize(id);
    }
    return defaultPageSize();
}

// Only 1 turns the page; 0, 2 and any other value give portrait.
QPageLayout::Orientation PrintSettings::pageOrientation() const
{
    return orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
}

double pixelsPerInch() { return PixelsPerInchAt96 * dpiScale(); }

namespace {

// Layout pixels of one unit of measure; `layoutUnit` the layout unit's
// pixels along the direction.
double pixelsPerUnit(int units, double layoutUnit)
{
    // Each case answers pixels for one unit, so a length is multiplied by it: with units 2, a
    // length of 500 is half an inch, or pixelsPerInch() / 2. Only the default case depends on the
    // direction, through layoutUnit; unknown codes end there too.
    switch (units) {
    case 1:
        return dpiScale();
    case 2:
        return pixelsPerInch() / 1000.0;
    case 3:
        return pixelsPerInch() / (1000.0 * CentimetresPerInch);
    default:
        return layoutUnit * dpiScale();
    }
}

} // namespace

double pixelsPerUnitX(int units) { return pixelsPerUnit(units, PixelsPerUnitX); }
double pixelsPerUnitY(int units) { return pixelsPerUnit(units, PixelsPerUnitY); }

QSizeF PrintSettings::paperPixels() const
{
    // The size comes upright from the paper table, so landscape swaps width and height here,
    // before the scaling to pixels.
    QSizeF in = pageSize().size(QPageSize::Inch);
    if (pageOrientation() == QPageLayout::Landscape)
        in.transpose();
    return in * pixelsPerInch();
}

QMarginsF PrintSettings::marginPixels() const
{
    const double fx = pixelsPerUnitX(units), fy = pixelsPerUnitY(units);
    // A negative margin counts as 0. Left and right use the horizontal factor, top and bottom the
    // vertical one, as layout units may differ between the two directions.
    return QMarginsF(qMax(0, marginLeft) * fx, qMax(0, marginTop) * fy, qMax(0, marginRight) * fx,
                     qMax(0, marginBottom) * fy);
}

// Blank text succeeds with no spans. An empty part ("1,,3"), a page below 1, a missing end ("5-")
// or a falling span ("7-3") fails. On failure `spans` may already hold the parts before the bad
// one, so callers must not use it then.
bool parsePageRange(const QString &text, std::vector<std::pair<int, int>> &spans)
{
    spans.clear();
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    const QStringList parts = t.split(QLatin1Char(','));
    for (const QString &raw : parts) {
        const QString p = raw.trimmed();
        if (p.isEmpty())
            return false;
        const int dash = p.indexOf(QLatin1Char('-'));
        bool ok1 = false, ok2 = false;
        int a = 0, b = 0;
        if (dash < 0) {
            // A single page is a span of itself: "3" becomes (3, 3).
            a = b = p.toInt(&ok1);
            ok2 = ok1;
        } else {
            a = p.left(dash).trimmed().toInt(&ok1);
            b = p.mid(dash + 1).trimmed().toInt(&ok2);
        }
        if (!ok1 || !ok2 || a < 1 || b < a)
            return false;
        spans.emplace_back(a, b);
    }
    return true;
}

// With 10 pages, "1,3,5-12" gives 1, 3, 5, 6, 7, 8, 9, 10, and include 1 then leaves 6, 8, 10.
// Spans are followed as written, neither sorted nor merged, so "3,1-3" gives 3, 1, 2, 3. The
// result may be empty, which printPages() refuses.
std::vector<int> selectPages(int pageCount, const QString &range, int rangeInclude)
{
    std::vector<int> pages;
    std::vector<std::pair<int, int>> spans;
    // Drops the spans read before the error, so a malformed range counts as no range and selects
    // all pages.
    if (!parsePageRange(range, spans))
        spans.clear();
    if (spans.empty()) {
        for (int p = 1; p <= pageCount; ++p)
            pages.push_back(p);
    } else {
        for (const auto &[a, b] : spans)
            for (int p = a; p <= b && p <= pageCount; ++p)
                pages.push_back(p);
    }
    if (rangeInclude == 1 || rangeInclude == 2) {
        // The remainder to keep: 0 for even page numbers, 1 for odd. The test is on the page
        // number, not on the position in the list.
        const int want = rangeInclude == 1 ? 0 : 1;
        std::vector<int> kept;
        for (int p : pages)
            if (p % 2 == want)
                kept.push_back(p);
        pages.swap(kept);
    }
    return pages;
}

} // namespace rt::dw::render
