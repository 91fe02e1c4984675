/*
 * Turns a parsed DataWindow definition into pixel geometry: bands, group keys, objects with their
 * fonts, edit styles and compiled expressions, grid cells and the tab order. Layout::build() does
 * it all in one pass whose order matters: scale factors first, then bands and groups, then the
 * objects, then the grid, which moves them, and last the lists and the width that depend on final
 * positions. Objects are referred to by their index in m_objects everywhere, so a new build makes
 * indexes kept from before meaningless. The free functions above it read attribute text and fall
 * back to a default on text they cannot use.
 */
#include "runtime/dw/render/layout.h"

#include "runtime/dw/expr/context.h"
#include "runtime/dw/render/printsettings.h"
#include "runtime/dw/syntax/definition.h"
#include "runtime/ui/font.h"
#include "runtime/ui/units.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace rt::dw::render {

namespace {

// Splits an attribute into its default and, after a TAB, its expression.
void splitValue(const QString &raw, QString &def, QString &expr)
{
    // Only the first TAB separates. For 255, a TAB and if(qty > 0, 255, 0), def becomes 255 and
    // expr the rest; without a TAB the whole text is the default.
    const int tab = raw.indexOf(QLatin1Char('\t'));
    if (tab < 0) {
        def = raw;
        expr.clear();
    } else {
        def = raw.left(tab);
        expr = raw.mid(tab + 1);
    }
}

// Reads yes/no, true/false or a number, ignoring case and outer blanks: " Yes " and "2" are true,
// "0" is false. Text that is none of these gives the fallback, not false.
bool truthy(const QString &v, bool fallback)
{
    const QString t = v.trimmed().toLower();
    if (t.isEmpty())
        return fallback;
    if (t == QLatin1String("yes") || t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("no") || t == QLatin1String("false"))
        return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? d != 0 : fallback;
}

// The whole text must be a number: "12" gives 12, while "12px" gives the fallback.
double num(const QString &v, double fallback)
{
    bool ok = false;
    const double d = v.trimmed().toDouble(&ok);
    return ok ? d : fallback;
}

// Bundles what attr() needs while a single object is being laid out. It holds references only, and
// attr() appends to the expressions of `out` as a side effect, so reading an attribute through it
// is also what registers its expression.
struct Builder {
    const Definition &def;
    const ExprContext &ctx;
    Layout &lay;
    const DwObject &obj;
    LaidObject &out;

    // The default text of an attribute, compiling its expression when it has one.
    QString attr(const char *name, Prop prop, const QString &fallback = QString())
    {
        const QString raw = obj.attrs.value(QString::fromLatin1(name));
        // Tests for null, not empty: an attribute that is absent takes the fallback, while one
        // that is there with empty text keeps it.
        if (raw.isNull())
            return fallback;
        QString d, e;
        splitValue(raw, d, e);
        if (!e.trimmed().isEmpty()) {
            PropExpr pe{prop, Expression()};
            QString err;
            // An expression that does not compile is left out, and the object stays with the
            // default text.
            if (pe.expr.compile(e, ctx, err))
                out.exprs.push_back(std::move(pe));
        }
        return d;
    }
};

// Compares exactly, so the style name must come in lower case; an unknown one counts as having no
// edit style.
EditKind editKindOf(const QString &style)
{
    if (style == QLatin1String("edit"))
        return EditKind::Edit;
    if (style == QLatin1String("editmask"))
        return EditKind::EditMask;
    if (style == QLatin1String("ddlb"))
        return EditKind::DropDownList;
    if (style == QLatin1String("dddw"))
        return EditKind::DropDownDW;
    if (style == QLatin1String("checkbox"))
        return EditKind::CheckBox;
    if (style == QLatin1String("radiobuttons"))
        return EditKind::RadioButtons;
    return EditKind::None;
}

// The caller passes the kind in lower case. An unknown kind becomes Other instead of being
// dropped, so the object still gets its place in the layout.
ObjKind objKindOf(const QString &k)
{
    if (k == QLatin1String("text"))
        return ObjKind::Text;
    if (k == QLatin1String("column"))
        return ObjKind::Column;
    if (k == QLatin1String("compute"))
        return ObjKind::Compute;
    if (k == QLatin1String("line"))
        return ObjKind::Line;
    if (k == QLatin1String("rectangle"))
        return ObjKind::Rectangle;
    if (k == QLatin1String("roundrectangle"))
        return ObjKind::RoundRectangle;
    if (k == QLatin1String("ellipse"))
        return ObjKind::Ellipse;
    if (k == QLatin1String("bitmap"))
        return ObjKind::Bitmap;
    if (k == QLatin1String("graph"))
        return ObjKind::Graph;
    if (k == QLatin1String("groupbox"))
        return ObjKind::GroupBox;
    return ObjKind::Other;
}

// Reads only the attributes belonging to the object's own edit style, then its code table, which
// does not depend on the style. The table is parsed last because it can switch useCodeTable on
// again for a plain edit.
void fillEditStyle(const Definition &def, const DwObject &obj, EditStyle &es)
{
    const AttrMap &a = obj.attrs;
    es.kind = editKindOf(editStyleOf(obj));
    auto v = [&](const char *n) { return a.value(QString::fromLatin1(n)); };
    switch (es.kind) {
    case EditKind::Edit:
        es.limit = v("edit.limit").toInt();
        es.caseMode = v("edit.case").toLower();
        es.password = truthy(v("edit.password"), false);
        es.displayOnly = truthy(v("edit.displayonly"), false);
        // Unlike the other switches here, this one is on when the attribute is missing.
        es.autoSelect = truthy(v("edit.autoselect"), true);
        es.useCodeTable = truthy(v("edit.codetable"), false);
        break;
    case EditKind::EditMask:
        es.mask = v("editmask.mask");
        es.useCodeTable = truthy(v("editmask.codetable"), false);
        break;
    case EditKind::DropDownList:
        es.limit = v("ddlb.limit").toInt();
        es.allowEdit = truthy(v("ddlb.allowedit"), false);
        es.caseMode = v("ddlb.case").toLower();
        es.useCodeTable = true;
        break;
    case EditKind::DropDownDW:
        es.limit = v("dddw.limit").toInt();
        es.allowEdit = truthy(v("dddw.allowedit"), false);
        es.dddwName = v("dddw.name");
        es.dddwDisplay = v("dddw.displaycolumn");
        es.dddwData = v("dddw.datacolumn");
        break;
    case EditKind::CheckBox:
        es.checkOn = v("checkbox.on");
        es.checkOff = v("checkbox.off");
        es.checkText = v("checkbox.text");
        break;
    case EditKind::RadioButtons:
        es.useCodeTable = true;
        break;
    case EditKind::None:
        break;
    }
    QString values;
    // The values of the column definition come first; the object's own attribute counts only when
    // those are empty.
    if (const ColumnDef *c = def.column(obj.id))
        values = c->values;
    if (values.isEmpty())
        values = a.value(QStringLiteral("values"));
    if (!values.isEmpty()) {
        es.codeTable = parseCodeTable(values);
        for (const auto &[display, data] : es.codeTable) {
            // When two entries share the same data, the first one's display text stays.
            if (es.displayOfData.contains(data))
                continue;
            es.displayOfData.insert(data, display);
            bool whole = false;
            const qint64 n = data.toLongLong(&whole);
            // Only data that prints back the same goes into the table by number. "7" does; "007"
            // also parses as 7 but prints as "7", so it can be found by its text only and does not
            // answer for the number 7.
            if (whole && QString::number(n) == data)
                es.displayOfWhole.insert(n, display);
        }
        // A code table on a plain edit shows its display values too.
        if (es.kind == EditKind::None || es.kind == EditKind::Edit)
            es.useCodeTable = true;
    }
}

} // namespace

// Accepts the plain band names and "header.N" or "trailer.N" with N from 1: "trailer.2" gives
// GroupTrailer and level 2. There is no upper limit here, so the caller must check the level
// against the groups there are. On false, kind is unchanged and level has no meaning.
bool parseBandName(const QString &name, BandKind &kind, int &level)
{
    const QString n = name.trimmed().toLower();
    level = 0;
    if (n == QLatin1String("header"))
        kind = BandKind::Header;
    else if (n == QLatin1String("detail"))
        kind = BandKind::Detail;
    else if (n == QLatin1String("summary"))
        kind = BandKind::Summary;
    else if (n == QLatin1String("footer"))
        kind = BandKind::Footer;
    else if (n == QLatin1String("foreground"))
        kind = BandKind::Foreground;
    else if (n == QLatin1String("background"))
        kind = BandKind::Background;
    else if (n.startsWith(QLatin1String("header.")) || n.startsWith(QLatin1String("trailer."))) {
        const bool head = n.startsWith(QLatin1String("header."));
        bool ok = false;
        level = n.mid(head ? 7 : 8).toInt(&ok);
        if (!ok || level < 1)
            return false;
        kind = head ? BandKind::GroupHeader : BandKind::GroupTrailer;
    } else
        return false;
    return true;
}

// The reverse of parseBandName(); level is used for group bands only.
QString bandName(BandKind kind, int level)
{
    switch (kind) {
    case BandKind::Header:
        return QStringLiteral("header");
    case BandKind::Detail:
        return QStringLiteral("detail");
    case BandKind::Summary:
        return QStringLiteral("summary");
    case BandKind::Footer:
        return QStringLiteral("footer");
    case BandKind::GroupHeader:
        return QStringLiteral("header.%1").arg(level);
    case BandKind::GroupTrailer:
        return QStringLiteral("trailer.%1").arg(level);
    case BandKind::Foreground:
        return QStringLiteral("foreground");
    case BandKind::Background:
        return QStringLiteral("background");
    }
    return QString();
}

// Goes through a double, so "255.0" is accepted and a fraction is cut off. Text that still carries
// a TAB and an expression is no number and would give the fallback, so callers pass the default
// part alone.
long parseColor(const QString &text, long fallback)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return fallback;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? long(d) : fallback;
}

Layout::Layout() = default;

// The factors already include the zoom, so callers must not apply it again. Rounding is to the
// nearest pixel, halves away from zero.
int Layout::toPixelsX(double units) const { return int(std::lround(units * m_fx)); }
int Layout::toPixelsY(double units) const { return int(std::lround(units * m_fy)); }
// A factor of zero gives 0 instead of a division by zero.
double Layout::toUnitsX(int pixels) const { return m_fx > 0 ? pixels / m_fx : 0; }
double Layout::toUnitsY(int pixels) const { return m_fy > 0 ? pixels / m_fy : 0; }

// The level matters for group bands only. It is 1-based and not checked, so it must lie between 1
// and the number of group levels.
const LaidBand &Layout::band(BandKind kind, int level) const
{
    switch (kind) {
    case BandKind::Header:
        return m_header;
    case BandKind::Detail:
        return m_detail;
    case BandKind::Summary:
        return m_summary;
    case BandKind::Footer:
        return m_footer;
    case BandKind::Foreground:
        return m_foreground;
    case BandKind::Background:
        return m_background;
    case BandKind::GroupHeader:
        return m_groupHeaders[level - 1];
    case BandKind::GroupTrailer:
        return m_groupTrailers[level - 1];
    }
    return m_detail;
}

// build() stores the names in lower case, which makes the lookup independent of case; an unknown
// name gives -1.
int Layout::objectIndex(const QString &name) const { return m_byName.value(name.toLower(), -1); }

int Layout::objectOfColumn(int col) const
{
    // Columns count from 1 and slot 0 stays unused; a column number out of range gives -1, like a
    // column without an object in the detail band.
    return col > 0 && col < int(m_columnObject.size()) ? m_columnObject[col] : -1;
}

void Layout::build(const Definition &def, const ExprContext &ctx, int zoomPercent)
{
    *this = Layout();
    // A zoom of zero or less means 100. At 150 both factors grow by half, and with them every size
    // computed below.
    m_zoom = zoomPercent > 0 ? zoomPercent : 100;
    const int units = def.datawindow.value(QStringLiteral("units"), QStringLiteral("0")).toInt();
    m_fx = pixelsPerUnitX(units) * m_zoom / 100.0;
    m_fy = pixelsPerUnitY(units) * m_zoom / 100.0;
    m_processing = def.processing();
    m_gridLines = def.datawindow.value(QStringLiteral("grid.lines"), QStringLiteral("0")).toInt();
    // Only the part before the TAB is read for the colours of the window and the bands; an
    // expression after it is not compiled here.
    m_color = parseColor(def.datawindow.value(QStringLiteral("color")).section(QLatin1Char('\t'), 0, 0), 16777215);

    auto bandOf = [&](LaidBand &b, BandKind k, int level, int heightUnits, const QString &color) {
        b.kind = k;
        b.level = level;
        b.height = std::max(0, toPixelsY(heightUnits));
        b.color = parseColor(color.section(QLatin1Char('\t'), 0, 0), 536870912);
    };
    bandOf(m_header, BandKind::Header, 0, def.header.height(), def.header.attrs.value(QStringLiteral("color")));
    bandOf(m_detail, BandKind::Detail, 0, def.detail.height(), def.detail.attrs.value(QStringLiteral("color")));
    bandOf(m_summary, BandKind::Summary, 0, def.summary.height(), def.summary.attrs.value(QStringLiteral("color")));
    bandOf(m_footer, BandKind::Footer, 0, def.footer.height(), def.footer.attrs.value(QStringLiteral("color")));
    m_foreground.kind = BandKind::Foreground;
    m_background.kind = BandKind::Background;

    // This is the highest level, not the number of groups. With groups at levels 1 and 3 there are
    // three slots, and level 2 gets bands of no height and an empty key, so that level - 1 stays a
    // valid index throughout.
    int levels = 0;
    for (const GroupDef &g : def.groups)
        levels = std::max(levels, g.level);
    m_groupHeaders.resize(levels);
    m_groupTrailers.resize(levels);
    m_groupKeys.resize(levels);
    for (int l = 1; l <= levels; ++l) {
        const GroupDef *g = def.group(l);
        const AttrMap empty;
        const AttrMap &ga = g ? g->attrs : empty;
        bandOf(m_groupHeaders[l - 1], BandKind::GroupHeader, l, ga.value(QStringLiteral("header.height")).toInt(),
               ga.value(QStringLiteral("header.color")));
        bandOf(m_groupTrailers[l - 1], BandKind::GroupTrailer, l, ga.value(QStringLiteral("trailer.height")).toInt(),
               ga.value(QStringLiteral("trailer.color")));
        GroupKey &key = m_groupKeys[l - 1];
        if (g) {
            for (const QString &by : g->by) {
                const QString b = by.trimmed();
                // An entry that names a column is compared by column number; anything else is
                // tried as an expression, and is left out of the key if it does not compile.
                const int c = ctx.columnIndex(b);
                if (c > 0)
                    key.columns.push_back(c);
                else {
                    Expression e;
                    QString err;
                    if (e.compile(b, ctx, err))
                        key.exprs.push_back(std::move(e));
                }
            }
            key.newPage = truthy(ga.value(QStringLiteral("newpage")), false);
            key.resetPage = truthy(ga.value(QStringLiteral("resetpagecount")), false);
        }
    }

    m_columnObject.assign(def.columnCount() + 1, -1);
    m_objects.reserve(def.objects.size());
    for (int i = 0; i < int(def.objects.size()); ++i) {
        const DwObject &obj = def.objects[i];
        LaidObject o;
        o.kind = objKindOf(obj.kind.toLower());
        o.defIndex = i;
        o.name = obj.name;
        // Objects in an unknown band are skipped, so positions in m_objects can fall behind those
        // in the definition: if object 1 is skipped, object 2 lands at index 1. defIndex keeps the
        // way back.
        if (!parseBandName(obj.band, o.band, o.level))
            continue;
        // A group band beyond the highest level has no slot, and would index past the end of the
        // band vectors when the objects are listed below.
        if ((o.band == BandKind::GroupHeader || o.band == BandKind::GroupTrailer) && o.level > levels)
            continue;
        Builder b{def, ctx, *this, obj, o};
        const double x = num(b.attr("x", Prop::X), 0), y = num(b.attr("y", Prop::Y), 0);
        const double w = num(b.attr("width", Prop::Width), 0), h = num(b.attr("height", Prop::Height), 0);
        // Negative sizes become 0, but a negative position is kept.
        o.rect = QRect(toPixelsX(x), toPixelsY(y), std::max(0, toPixelsX(w)), std::max(0, toPixelsY(h)));
        if (o.kind == ObjKind::Line) {
            o.line = QLine(toPixelsX(num(b.attr("x1", Prop::X1), 0)), toPixelsY(num(b.attr("y1", Prop::Y1), 0)),
                           toPixelsX(num(b.attr("x2", Prop::X2), 0)), toPixelsY(num(b.attr("y2", Prop::Y2), 0)));
            // A line is placed by its end points, which replaces the rectangle from x, y, width
            // and height. The ends may run right to left or upwards, so the corners are put in
            // order.
            o.rect = QRect(o.line.p1(), o.line.p2()).normalized();
        }
        o.visible = truthy(b.attr("visible", Prop::Visible, QStringLiteral("1")), true);
        o.alignment = b.attr("alignment", Prop::Alignment, QStringLiteral("0")).toInt();
        o.border = b.attr("border", Prop::Border, QStringLiteral("0")).toInt();
        o.color = parseColor(b.attr("color", Prop::Color), 0);
        o.opaque = b.attr("background.mode", Prop::BackMode, QStringLiteral("1")).trimmed() == QLatin1String("2");
        o.backColor = parseColor(b.attr("background.color", Prop::BackColor), 536870912);
        o.text = b.attr("text", Prop::Text);
        o.format = b.attr("format", Prop::Format);
        o.pointer = b.attr("pointer", Prop::Pointer);
        o.tabSequence = obj.attrs.value(QStringLiteral("tabsequence"), QStringLiteral("0")).toInt();
        o.penStyle = b.attr("pen.style", Prop::PenStyle, QStringLiteral("0")).toInt();
        // A thin pen at a small zoom would round to 0 pixels; it is kept at 1.
        o.penWidth = std::max(1, toPixelsX(num(b.attr("pen.width", Prop::PenWidth, QStringLiteral("1")), 1)));
        // Shapes are drawn in the pen's colour, which replaces the value read from "color" above.
        if (o.kind == ObjKind::Line || o.kind == ObjKind::Rectangle || o.kind == ObjKind::RoundRectangle
            || o.kind == ObjKind::Ellipse)
            o.color = parseColor(b.attr("pen.color", Prop::PenColor), 0);
        o.brushColor = parseColor(b.attr("brush.color", Prop::BrushColor), 16777215);
        o.brushHatch = b.attr("brush.hatch", Prop::BrushHatch, QStringLiteral("6")).toInt();
        o.ellipseW = toPixelsX(num(obj.attrs.value(QStringLiteral("ellipsewidth")), 0));
        o.ellipseH = toPixelsY(num(obj.attrs.value(QStringLiteral("ellipseheight")), 0));
        o.fileName = obj.attrs.value(QStringLiteral("filename"));

        // Font: -n is n points; a positive height is in DataWindow units.
        const QString face = obj.attrs.value(QStringLiteral("font.face"));
        const int fh = num(b.attr("font.height", Prop::FontHeight, QStringLiteral("-9")), -9);
        const int weight = num(b.attr("font.weight", Prop::FontWeight, QStringLiteral("400")), 400);
        const bool italic = truthy(b.attr("font.italic", Prop::FontItalic), false);
        const bool underline = truthy(b.attr("font.underline", Prop::FontUnderline), false);
        const bool strike = truthy(b.attr("font.strikethrough", Prop::FontStrike), false);
        o.font = rt::mapFont(face.isEmpty() ? QStringLiteral("宋体") : face, fh, weight, italic, underline, strike);
        // At 96 pixels per inch, -9 is 9 * 96 / 72 = 12 pixels, or 18 at zoom 150. The point size
        // needs the zoom applied here; a positive height gets it through m_fy.
        const double px = fh < 0 ? -fh * pixelsPerInch() / 72.0 * m_zoom / 100.0 : fh * m_fy;
        // QFont takes only sizes above 0. The size must be set before the line spacing is measured
        // in the next step.
        o.font.setPixelSize(std::max(1, int(std::lround(px))));
        o.lineSpacing = QFontMetrics(o.font).lineSpacing();

        if (o.kind == ObjKind::Column) {
            o.column = obj.id;
            // A column object without a name takes its column's name. This has to come before the
            // name is entered in m_byName, or the object could not be found by it.
            if (o.name.isEmpty())
                if (const ColumnDef *c = def.column(obj.id))
                    o.name = c->name;
            fillEditStyle(def, obj, o.edit);
        }
        if (o.kind == ObjKind::Compute) {
            const QString expr = obj.attrs.value(QStringLiteral("expression"));
            QString err;
            o.compute.compile(expr, ctx, err);
            o.computeIsBitmap = expr.trimmed().startsWith(QLatin1String("bitmap"), Qt::CaseInsensitive);
        }
        const int index = int(m_objects.size());
        // The first object with a name keeps it; later ones are laid out but not found by that
        // name.
        if (!o.name.isEmpty() && !m_byName.contains(o.name.toLower()))
            m_byName.insert(o.name.toLower(), index);
        // Likewise, the first detail object of a column stands for it; copies in other bands are
        // not considered.
        if (o.kind == ObjKind::Column && o.column > 0 && o.column < int(m_columnObject.size())
            && m_columnObject[o.column] < 0 && o.band == BandKind::Detail)
            m_columnObject[o.column] = index;
        m_objects.push_back(std::move(o));
    }

    // Must run after all objects are in and before the width is taken, since it moves and resizes
    // their rectangles.
    if (isGrid())
        layOutGrid(def);

    // Bands list their objects in drawing order; width of everything.
    for (int i = 0; i < int(m_objects.size()); ++i) {
        const LaidObject &o = m_objects[i];
        LaidBand *b = nullptr;
        switch (o.band) {
        case BandKind::Header: b = &m_header; break;
        case BandKind::Detail: b = &m_detail; break;
        case BandKind::Summary: b = &m_summary; break;
        case BandKind::Footer: b = &m_footer; break;
        case BandKind::Foreground: b = &m_foreground; break;
        case BandKind::Background: b = &m_background; break;
        case BandKind::GroupHeader: b = &m_groupHeaders[o.level - 1]; break;
        case BandKind::GroupTrailer: b = &m_groupTrailers[o.level - 1]; break;
        }
        b->objects.push_back(i);
        // A hidden object with expressions counts too, as an expression may show it later.
        // QRect::right() is the last pixel inside, so an object at 10 with width 20 has right() 29
        // and needs a width of 30.
        if (o.visible || o.hasExpressions())
            m_width = std::max(m_width, o.rect.right() + 1);
    }

    // Tab order: tabsequence, then position.
    for (int i = 0; i < int(m_objects.size()); ++i) {
        const LaidObject &o = m_objects[i];
        if (o.kind == ObjKind::Column && o.band == BandKind::Detail && o.tabSequence > 0 && o.column > 0)
            m_tabOrder.push_back(i);
    }
    // The sort is stable, so columns with equal tabsequence keep the order of the definition, not
    // that of their place on screen.
    std::stable_sort(m_tabOrder.begin(), m_tabOrder.end(),
                     [&](int a, int b) { return m_objects[a].tabSequence < m_objects[b].tabSequence; });
}

void Layout::layOutGrid(const Definition &def)
{
    // Cells: the detail columns and computes in x order, side by side; hidden
    // ones take no room. The header text of a column (<name>_t, else the one
    // over it) follows its cell.
    std::vector<int> cells;
    for (int i = 0; i < int(m_objects.size()); ++i) {
        const LaidObject &o = m_objects[i];
        if (o.band == BandKind::Detail && (o.kind == ObjKind::Column || o.kind == ObjKind::Compute))
            cells.push_back(i);
    }
    std::stable_sort(cells.begin(), cells.end(), [&](int a, int b) { return m_objects[a].rect.x() < m_objects[b].rect.x(); });
    // Each header text serves one cell at most; the mark stops a wide text from being claimed by
    // several columns.
    std::vector<bool> headerUsed(m_objects.size(), false);
    auto headerFor = [&](const LaidObject &o) -> int {
        QString colName = o.name;
        if (o.kind == ObjKind::Column)
            if (const ColumnDef *c = def.column(o.column))
                colName = c->name;
        // The object's own name is tried before the column's name, as the two can differ. A match
        // must be a text in the header band that no cell has taken yet.
        for (const QString &n : {o.name + QStringLiteral("_t"), colName + QStringLiteral("_t")}) {
            const int h = objectIndex(n);
            if (h >= 0 && m_objects[h].band == BandKind::Header && m_objects[h].kind == ObjKind::Text && !headerUsed[h])
                return h;
        }
        int best = -1, bestOverlap = 0;
        for (int i = 0; i < int(m_objects.size()); ++i) {
            const LaidObject &t = m_objects[i];
            if (t.band != BandKind::Header || t.kind != ObjKind::Text || headerUsed[i])
                continue;
            // Both edges are inclusive, so the result is one less than the shared pixels: a text
            // over 0..99 and a cell over 50..149 give 49. An overlap of a single pixel gives 0 and
            // does not match; of equal overlaps the first text wins.
            const int ov = std::min(t.rect.right(), o.rect.right()) - std::max(t.rect.left(), o.rect.left());
            if (ov > bestOverlap) {
                bestOverlap = ov;
                best = i;
            }
        }
        return best;
    };
    // The grid starts where its leftmost cell was defined; gaps and overlaps between the cells
    // after it disappear.
    int left = cells.empty() ? 0 : m_objects[cells.front()].rect.x();
    for (int i : cells) {
        LaidObject &o = m_objects[i];
        GridCell cell;
        cell.object = i;
        // The search has to come before the cell moves, because it compares the positions from the
        // definition.
        cell.header = headerFor(o);
        if (cell.header >= 0)
            headerUsed[cell.header] = true;
        const bool shown = o.visible && o.rect.width() > 0;
        cell.left = left;
        // A cell at 10 with width 50 covers pixels 10 to 59, right is 60 and the next cell starts
        // at 61, which leaves one pixel between them. A hidden cell has right equal to left and
        // does not advance the position.
        cell.right = shown ? left + o.rect.width() : left;
        o.rect.moveLeft(left);
        if (cell.header >= 0) {
            LaidObject &h = m_objects[cell.header];
            // QRect::setLeft() keeps the right edge and so changes the width; the width must be
            // set after it.
            h.rect.setLeft(left);
            h.rect.setWidth(o.rect.width());
            // Without this the heading of a hidden column would be drawn over the next cell, which
            // starts at the same place.
            if (!shown)
                h.visible = false;
        }
        if (shown)
            left = cell.right + 1;
        m_cells.push_back(cell);
    }
}

} // namespace rt::dw::render
