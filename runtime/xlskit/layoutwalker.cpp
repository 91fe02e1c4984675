// Walking a DataWindow's bands for an export.
#include "runtime/xlskit/layoutwalker.h"

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/dwbase.h"
#include "runtime/dw/render/renderer.h"
#include "runtime/dw/syntax/definition.h"
#include "runtime/ui/color.h"

#include <cmath>

namespace rt {

using namespace dw::render;

// The layout, flow and painter are built in this order because the flow and the painter both read
// the finished layout. Without a definition the constructor returns early and leaves m_painter
// null and m_valid false. The per-object queries that go through the painter therefore need
// isValid() to be checked first.
LayoutWalker::LayoutWalker(DWBase &dw) : m_dw(dw)
{
    const dw::Definition *def = dw.definition();
    if (!def)
        return;
    m_layout.build(*def, dw.exprContext(), 100);
    m_flow.build(m_layout, dw.exprContext());
    m_painter = std::make_unique<BandPainter>(m_layout, dw.exprContext());
    m_painter->setDefinition(def);
    // A control shows drop-down DataWindow columns through its lists.
    if (auto *c = qobject_cast<DataWindowControl *>(&dw))
        m_painter->setDropDownLookup(c->renderer().dropDownLookup());
    m_valid = true;
}

LayoutWalker::~LayoutWalker() = default;

long LayoutWalker::rowCount() const { return m_dw.rowCount(); }

// Must run before the first next(): it sets the phase back to 0 and takes a fresh flow cursor.
// Calling it again walks the same layout from the top.
void LayoutWalker::start()
{
    m_phase = 0;
    m_cursor = m_flow.begin();
}

// A small state machine kept in m_phase, so each call resumes where the last one stopped. Phases 0
// to 2 give background, foreground and header, phase 3 drains the flow, phase 4 gives the footer,
// and after that it returns false. The header and footer come even without rows; both then carry
// row 0.
bool LayoutWalker::next(Step &step)
{
    if (!m_valid)
        return false;
    const int firstRow = rowCount() > 0 ? 1 : 0;
    for (;;) {
        switch (m_phase) {
        case 0:
            ++m_phase;
            if (!m_layout.background().objects.empty()) {
                step = {BandKind::Background, 0, firstRow};
                return true;
            }
            // Leaves only the switch; the loop around it goes straight on to the next phase, so an
            // empty layer costs the caller no step.
            break;
        case 1:
            ++m_phase;
            if (!m_layout.foreground().objects.empty()) {
                step = {BandKind::Foreground, 0, firstRow};
                return true;
            }
            break;
        case 2:
            ++m_phase;
            step = {BandKind::Header, 0, firstRow};
            return true;
        case 3: {
            FlowItem item;
            // The phase stays at 3 as long as the flow yields items, and moves on only when the
            // cursor is exhausted.
            if (m_flow.next(m_cursor, item)) {
                step = {item.kind, item.level, item.row};
                return true;
            }
            ++m_phase;
            break;
        }
        case 4:
            ++m_phase;
            step = {BandKind::Footer, 0, int(rowCount())};
            return true;
        default:
            return false;
        }
    }
}

bool LayoutWalker::visible(const LaidObject &o, int row) const
{
    return o.hasExpressions() ? m_painter->stateOf(o, row).visible : o.visible;
}

// Columns and computed fields go through the painter's display text. Other objects show their
// fixed text, or the text their expressions give for this row.
QString LayoutWalker::text(const LaidObject &o, int row) const
{
    if (o.kind == ObjKind::Column || o.kind == ObjKind::Compute)
        return m_painter->displayText(o, row);
    return o.hasExpressions() ? m_painter->stateOf(o, row).text : o.text;
}

QVariant LayoutWalker::value(const LaidObject &o, int row) const { return m_painter->valueOf(o, row); }

// The result may refer to the caller's `made`, so that variable has to outlive the use of the
// reference.
const QVariant &LayoutWalker::value(const LaidObject &o, int row, QVariant &made) const
{
    if (const QVariant *v = m_painter->valueAt(o, row))
        return *v;
    made = m_painter->valueOf(o, row);
    return made;
}

QString LayoutWalker::format(const LaidObject &o, int row) const
{
    return o.hasExpressions() ? m_painter->stateOf(o, row).format : o.format;
}

// Reads the definition's attributes by the object's index there. An index out of range gives no
// object, and then each attribute falls back to its default.
LayoutWalker::FontSpec LayoutWalker::font(const LaidObject &o) const
{
    FontSpec f;
    const dw::Definition *def = m_dw.definition();
    const dw::DwObject *obj = def && o.defIndex >= 0 && o.defIndex < int(def->objects.size()) ? &def->objects[size_t(o.defIndex)] : nullptr;
    auto attr = [&](const char *name, const QString &fallback) {
        const QString v = obj ? obj->attrs.value(QString::fromLatin1(name)) : QString();
        return v.isEmpty() ? fallback : v;
    };
    auto number = [](const QString &s, double fallback) {
        bool ok = false;
        // An attribute may carry a row expression after a tab: its default counts.
        const double v = s.section(QLatin1Char('\t'), 0, 0).trimmed().remove(QLatin1Char('"')).toDouble(&ok);
        return ok ? v : fallback;
    };
    // Only 1 and yes, in either case, count as set; a missing attribute reads as false.
    auto truthy = [&](const char *name) {
        const QString v = attr(name, QString()).section(QLatin1Char('\t'), 0, 0).trimmed().remove(QLatin1Char('"'));
        return v == QLatin1String("1") || v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    };
    f.face = attr("font.face", QStringLiteral("宋体")).remove(QLatin1Char('"'));
    const double h = number(attr("font.height", QStringLiteral("-9")), -9);
    // -n is n points; a positive height is in DataWindow units (4 to a pixel, 96 to the inch).
    f.points = h < 0 ? -h : h / 4.0 * 0.75;
    f.bold = number(attr("font.weight", QStringLiteral("400")), 400) >= 600;
    f.italic = truthy("font.italic");
    f.underline = truthy("font.underline");
    return f;
}

// The row's state replaces the object's own colours only when it has expressions.
LayoutWalker::Colors LayoutWalker::colors(const LaidObject &o, int row) const
{
    long text = o.color;
    bool opaque = o.opaque;
    long back = o.backColor;
    if (o.hasExpressions()) {
        const ObjState s = m_painter->stateOf(o, row);
        text = s.color;
        opaque = s.opaque;
        back = s.backColor;
    }
    auto rgb = [](long color) {
        const QColor c = rt::resolveColor(color);
        return c.alpha() == 0 ? -1 : int(c.rgb() & 0xFFFFFF);
    };
    Colors c;
    c.text = rgb(text);
    int fill = opaque ? rgb(back) : -1;
    // -1 means nothing is painted at this level, so the search goes on behind it: object, band,
    // DataWindow. White is turned into -1 only after the search, so an opaque white object on a
    // grey band stays unfilled instead of picking up the grey.
    if (fill < 0)
        fill = rgb(m_layout.band(o.band, o.level).color);
    if (fill < 0)
        fill = rgb(m_layout.color());
    c.fill = fill == 0xFFFFFF ? -1 : fill;
    return c;
}

// The test is for not being a string, so each other value kind of a column answers true. Computed
// fields and texts answer false whatever they show.
bool LayoutWalker::columnIsNumeric(const LaidObject &o) const
{
    const dw::Definition *def = m_dw.definition();
    if (!def || o.kind != ObjKind::Column)
        return false;
    const dw::ColumnDef *c = def->column(o.column);
    return c && c->kind() != dw::ValueKind::String;
}

} // namespace rt
