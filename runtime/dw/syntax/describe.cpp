// Describe and Modify on a definition.

#include "runtime/dw/syntax/describe.h"

#include "runtime/core/textscan.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/dw/syntax/graphattrs.h"
#include "runtime/dw/syntax/reader.h"

#include <cmath>
#include <functional>
#include <limits>

namespace rt::dw {

using detail::SyntaxReader;

namespace {

// ------------------------------------------------------------ vocabulary

const QStringList kStylePrefixes = {QStringLiteral("edit."),     QStringLiteral("ddlb."),
                                    QStringLiteral("dddw."),     QStringLiteral("editmask."),
                                    QStringLiteral("checkbox."), QStringLiteral("radiobuttons.")};

// Properties answered "yes"/"no".
bool isYesNoProperty(const QString &p)
{
    // The comparison is case-sensitive, so callers pass names already in lower case. Describe and
    // Modify share this list, which makes the form stored by one the form answered by the other.
    static const QStringList names = {
        // the DataWindow
        "readonly", "print.preview", "print.preview.rulers", "print.prompt", "print.buttons", "print.preview.buttons",
        "print.collate", "selected.mouse",
        // columns
        "key", "update", "updatewhereclause",
        // edit styles
        "edit.autoselect", "edit.autohscroll", "edit.autovscroll", "edit.displayonly", "edit.password",
        "edit.required", "edit.nilisnull", "edit.vscrollbar", "edit.hscrollbar", "edit.codetable",
        "edit.validatecode", "edit.showfocusrectangle", "ddlb.allowedit", "ddlb.autohscroll", "ddlb.vscrollbar",
        "ddlb.useasborder", "ddlb.showlist", "ddlb.sorted", "ddlb.required", "ddlb.nilisnull", "dddw.allowedit",
        "dddw.autohscroll", "dddw.vscrollbar", "dddw.hscrollbar", "dddw.useasborder", "dddw.showlist",
        "dddw.required", "dddw.nilisnull", "dddw.autoretrieve", "editmask.spin", "editmask.required",
        "editmask.autoskip", "editmask.readonly", "editmask.usecodetable", "checkbox.threed", "checkbox.lefttext",
        "checkbox.scale", "slideleft", "slideup"};
    return names.contains(p);
}

// Properties answered "1"/"0".
bool isOneZeroProperty(const QString &p)
{
    // These take the same words as the yes/no properties but are stored and answered as digits, so
    // "visible=yes" reads back as "1".
    return p == QLatin1String("visible") || p == QLatin1String("font.underline") || p == QLatin1String("font.italic")
        || p == QLatin1String("font.strikethrough") || p == QLatin1String("moveable") || p == QLatin1String("resizeable");
}

// Properties that hold a number (or a "default<TAB>expression").
bool isNumberProperty(const QString &p)
{
    // assignObject refuses text that is not a number for these, unless the value carries an
    // expression.
    static const QStringList names = {
        "x", "y", "width", "height", "x1", "y1", "x2", "y2", "color", "border", "alignment", "tabsequence",
        "font.height", "font.weight", "font.charset", "font.family", "font.pitch", "font.escapement",
        "background.mode", "background.color", "pen.style", "pen.width", "pen.color", "brush.hatch", "brush.color",
        "edit.limit", "ddlb.limit", "dddw.limit", "dddw.lines", "dddw.percentwidth", "editmask.spinincr", "protect"};
    return names.contains(p);
}

// Of the number properties, these are the ones assignObject stores rounded: a width of "10.5"
// becomes "11", while a font.height keeps its text as given.
bool isPositionProperty(const QString &p)
{
    return p == QLatin1String("x") || p == QLatin1String("y") || p == QLatin1String("width")
        || p == QLatin1String("height") || p == QLatin1String("x1") || p == QLatin1String("y1")
        || p == QLatin1String("x2") || p == QLatin1String("y2");
}

// Reads a boolean word; -1 when the text is not one.
int boolOf(const QString &text)
{
    // The third result, -1, lets a caller tell a wrong word from a false one. Case and outer
    // blanks do not matter, so " YES " gives 1.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("yes") || t == QLatin1String("true"))
        return 1;
    if (t == QLatin1String("0") || t == QLatin1String("no") || t == QLatin1String("false"))
        return 0;
    return -1;
}

// The tab separates the default from the expression. Values that contain one skip the boolean and
// number checks and are stored and answered whole.
bool isExpressionValue(const QString &v)
{
    return v.contains(QLatin1Char('\t'));
}

// A number the layout keeps: within the int range (a larger one would wrap
// when it is used).
bool readNumber(const QString &text, double &out)
{
    bool ok = false;
    out = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(out) && std::fabs(out) <= double(std::numeric_limits<int>::max());
}

QString roundedText(double v)
{
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. For -0.2 the result is a
    // negative zero, which the integer conversion turns into "0". Callers check the value with
    // readNumber first, so it fits the integer type.
    const double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    return QString::number(qint64(r));
}

// The kinds whose "text" property can be read and set; for other kinds it is refused even if such
// an attribute is stored.
bool isTextKind(const QString &kind)
{
    return kind == QLatin1String("text") || kind == QLatin1String("button") || kind == QLatin1String("groupbox");
}

// Common object properties that exist on every object, with what Describe
// answers when they were never set.
const std::pair<const char *, const char *> kObjectDefaults[] = {
    {"x", "0"},          {"y", "0"},          {"width", "0"},         {"height", "0"},         {"visible", "1"},
    {"tag", "?"},        {"pointer", "?"},    {"moveable", "0"},      {"resizeable", "0"},     {"slideleft", "no"},
    {"slideup", "no"},   {"color", "0"},      {"border", "0"},        {"alignment", "0"},      {"font.face", "?"},
    {"font.height", "?"}, {"font.weight", "400"}, {"font.italic", "0"}, {"font.underline", "0"},
    {"font.strikethrough", "0"}, {"font.family", "?"}, {"font.pitch", "?"}, {"font.charset", "?"},
    {"font.escapement", "0"}, {"background.mode", "?"}, {"background.color", "?"}, {"pen.style", "0"},
    {"pen.width", "1"},  {"pen.color", "0"},  {"brush.hatch", "?"},   {"brush.color", "?"},    {"x1", "0"},
    {"y1", "0"},         {"x2", "0"},         {"y2", "0"},
};

// Null means the property is not in the table. Besides giving Describe its default, a hit here
// tells assignObject that the property name exists.
const char *objectDefault(const QString &p)
{
    for (const auto &[name, def] : kObjectDefaults) {
        if (p == QLatin1String(name))
            return def;
    }
    return nullptr;
}

// DataWindow properties with what Describe answers when never set.
const std::pair<const char *, const char *> kDataWindowDefaults[] = {
    {"units", "0"},
    {"processing", "0"},
    {"zoom", "100"},
    {"readonly", "no"},
    {"color", "16777215"},
    {"timer_interval", "0"},
    {"grid.lines", "0"},
    {"grid.columnmove", "no"},
    {"selected.mouse", "yes"},
    {"print.documentname", ""},
    {"print.orientation", "0"},
    {"print.margin.left", "110"},
    {"print.margin.right", "110"},
    {"print.margin.top", "96"},
    {"print.margin.bottom", "96"},
    {"print.paper.source", "0"},
    {"print.paper.size", "0"},
    {"print.prompt", "no"},
    {"print.buttons", "no"},
    {"print.preview", "no"},
    {"print.preview.buttons", "no"},
    {"print.preview.rulers", "no"},
    {"print.preview.zoom", "100"},
    {"print.scale", "100"},
    {"print.copies", "1"},
    {"print.collate", "yes"},
    {"print.filename", ""},
    {"print.page.range", ""},
    {"print.page.rangeinclude", "0"},
};

// An empty default is not the same as null: "print.filename" answers "", whereas null marks an
// unknown property. assignDataWindow relies on that difference to refuse misspelled names, so a
// new property needs an entry in the table.
const char *dataWindowDefault(const QString &p)
{
    for (const auto &[name, def] : kDataWindowDefaults) {
        if (p == QLatin1String(name))
            return def;
    }
    return nullptr;
}

// DataWindow properties only the running DataWindow answers.
bool isRuntimeProperty(const QString &p)
{
    // These values are not kept in the definition. Describe asks the host for them and answers "0"
    // without one; Modify hands those it accepts to the host once the whole text has been
    // accepted.
    return p == QLatin1String("firstrowonpage") || p == QLatin1String("lastrowonpage")
        || p == QLatin1String("horizontalscrollposition") || p == QLatin1String("horizontalscrollposition2")
        || p == QLatin1String("verticalscrollposition") || p == QLatin1String("horizontalscrollsplit")
        || p == QLatin1String("verticalscrollmaximum") || p == QLatin1String("horizontalscrollmaximum");
}

bool isNumericDataWindowProperty(const QString &p)
{
    // The prefix test covers the four margins. Matching values must pass readNumber but are stored
    // as written apart from outer blanks, not rounded.
    return p == QLatin1String("units") || p == QLatin1String("processing") || p == QLatin1String("zoom")
        || p == QLatin1String("color") || p == QLatin1String("timer_interval") || p == QLatin1String("grid.lines")
        || p == QLatin1String("print.orientation") || p.startsWith(QLatin1String("print.margin."))
        || p == QLatin1String("print.paper.source") || p == QLatin1String("print.paper.size")
        || p == QLatin1String("print.preview.zoom") || p == QLatin1String("print.scale")
        || p == QLatin1String("print.copies") || p == QLatin1String("print.page.rangeinclude");
}

// "", or page numbers and ranges separated by commas: "1,3,5-12".
bool validPageRange(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    for (const QString &part : t.split(QLatin1Char(','))) {
        const QStringList ends = part.trimmed().split(QLatin1Char('-'));
        if (ends.size() > 2)
            return false;
        // prev starts again for each part, so the parts may come in any order: "5,2" is valid.
        // Within a part the numbers must not fall: "5-12" and "4-4" pass, "12-5" does not.
        int prev = 0;
        for (const QString &e : ends) {
            bool ok = false;
            const int n = e.trimmed().toInt(&ok);
            // An empty piece fails the conversion, which also rejects "1,,3", "-3" and "5-".
            if (!ok || n < 1 || n < prev)
                return false;
            prev = n;
        }
    }
    return true;
}

// ------------------------------------------------------------ targets

// What a path's first part names: an object, a column or both.
struct Target {
    // An index is kept rather than a pointer, because the same Target serves the const definition
    // in Describe and the one Modify changes.
    int objectIndex = -1;
    int column = 0;  // 1-based; 0 when none
};

// Turns the first part of a path into a target. "#n" names a column directly; otherwise object
// names are tried before column names, so an object hides a column of the same name.
bool resolve(const Definition &def, const QString &head, Target &t)
{
    t = Target();
    if (head.startsWith(QLatin1Char('#'))) {
        t.column = def.columnIndex(head);
        if (t.column == 0)
            return false;
        // A column need not be shown. If no object has this id, objectIndex stays -1 and the call
        // still succeeds.
        for (size_t i = 0; i < def.objects.size(); ++i) {
            if (def.objects[i].kind == QLatin1String("column") && def.objects[i].id == t.column) {
                t.objectIndex = int(i);
                break;
            }
        }
        return true;
    }
    t.objectIndex = def.objectIndex(head);
    if (t.objectIndex >= 0) {
        const DwObject &o = def.objects[size_t(t.objectIndex)];
        // A column object brings its table column along, so one target reaches both the layout
        // attributes and the column's own properties.
        if (o.kind == QLatin1String("column"))
            t.column = o.id;
        return true;
    }
    // The name fits no object but may still be a table column; the target then has a column and no
    // object.
    t.column = def.columnIndex(head);
    return t.column > 0;
}

bool hasStylePrefix(const QString &p, QString *prefix = nullptr)
{
    // The prefixes end with their dot, so "editmask.spin" matches "editmask." and not "edit.".
    for (const QString &s : kStylePrefixes) {
        if (p.startsWith(s)) {
            if (prefix)
                *prefix = s;
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------ Describe

struct Answer {
    bool known = false;
    QString text;
};

Answer known(const QString &text)
{
    return Answer{true, text};
}

// The text is already the "!" that Describe prints, so describe can join answers without looking
// at known.
const Answer kUnknown{false, QStringLiteral("!")};

QString normalizedStored(const QString &prop, const QString &value)
{
    if (isExpressionValue(value))
        return value;
    // Source text may hold any of the boolean words. A stored "true" is answered as "1" for
    // visible and as "yes" for edit.required, and a word that is not boolean comes back unchanged.
    const int b = boolOf(value);
    if (b >= 0 && isOneZeroProperty(prop))
        return b ? QStringLiteral("1") : QStringLiteral("0");
    if (b >= 0 && isYesNoProperty(prop))
        return b ? QStringLiteral("yes") : QStringLiteral("no");
    return value;
}

// Answers in a fixed order: the column's own fields, the stored attribute, the default, then "?"
// for a property that fits the kind but is unset and "!" for one that does not. A new property has
// to be placed with that order in mind.
Answer describeObject(const Definition &def, const Target &t, const QString &prop)
{
    const DwObject *o = t.objectIndex >= 0 ? &def.objects[size_t(t.objectIndex)] : nullptr;
    // This can be null even when the target has a column number, namely when a column object's id
    // lies outside the table. The object then answers without column properties.
    const ColumnDef *c = t.column > 0 ? def.column(t.column) : nullptr;
    const bool isColumn = c != nullptr;

    // A column object answers with the name of its table column, not its own. When c is null the
    // target came from an object, so o is set.
    if (prop == QLatin1String("name"))
        return known(c ? c->name : o->name);
    if (prop == QLatin1String("type"))
        return known(o ? o->kind : QStringLiteral("column"));
    if (prop == QLatin1String("id"))
        return isColumn ? known(QString::number(t.column)) : kUnknown;
    // These are fields of ColumnDef rather than layout attributes, so they must be answered before
    // the search in o->attrs. They also work for columns the layout does not show.
    if (isColumn) {
        if (prop == QLatin1String("coltype"))
            return known(c->type.toLower());
        if (prop == QLatin1String("dbname"))
            return known(c->dbname.isEmpty() ? QStringLiteral("?") : c->dbname);
        if (prop == QLatin1String("key"))
            return known(c->key ? QStringLiteral("yes") : QStringLiteral("no"));
        if (prop == QLatin1String("update"))
            return known(c->updatable ? QStringLiteral("yes") : QStringLiteral("no"));
        if (prop == QLatin1String("updatewhereclause"))
            return known(c->updateWhereClause ? QStringLiteral("yes") : QStringLiteral("no"));
        if (prop == QLatin1String("values"))
            return known(c->values.isEmpty() ? QStringLiteral("?") : c->values);
        // A null string means no initial value and answers "?"; an empty one is a real initial
        // value and answers "".
        if (prop == QLatin1String("initial"))
            return known(c->initial.isNull() ? QStringLiteral("?") : c->initial);
        if (prop == QLatin1String("validation") || prop == QLatin1String("validationmsg"))
            return known(c->other.value(prop, QStringLiteral("?")));
    }
    if (!o) {
        // A column that the layout does not show.
        if (prop == QLatin1String("visible"))
            return known(QStringLiteral("0"));
        return kUnknown;
    }
    if (prop == QLatin1String("band"))
        return known(o->band);
    if (prop == QLatin1String("edit.style"))
        return isColumn ? known(editStyleOf(*o)) : kUnknown;
    // The kind is checked before the stored attributes, so a stray "text" on a line or a column is
    // still answered "!".
    if (prop == QLatin1String("text") && !isTextKind(o->kind))
        return kUnknown;
    if (prop == QLatin1String("expression") && o->kind != QLatin1String("compute"))
        return kUnknown;
    // A stored value must be found before the defaults are tried, or the default would hide it.
    if (const AttrValue *v = o->attrs.find(prop))
        return known(normalizedStored(prop, v->text));
    // Kinds without text were turned away above, so this is a text, button or groupbox whose text
    // was not set.
    if (prop == QLatin1String("text"))
        return known(QString());
    if (const char *d = objectDefault(prop))
        return known(QString::fromLatin1(d));
    // The property is valid for a column but has no value, hence "?" instead of "!".
    if (isColumn && (hasStylePrefix(prop) || prop == QLatin1String("tabsequence") || prop == QLatin1String("format")
                     || prop == QLatin1String("protect") || prop.startsWith(QLatin1String("criteria."))))
        return known(QStringLiteral("?"));
    if (o->kind == QLatin1String("compute") && prop == QLatin1String("format"))
        return known(QStringLiteral("?"));
    if (o->kind == QLatin1String("bitmap") && prop == QLatin1String("filename"))
        return known(QStringLiteral("?"));
    // The graph defaults come before the general "?" below, which would otherwise answer for them.
    if (o->kind == QLatin1String("graph")) {
        if (const char *d = graph::graphPropertyDefault(prop))
            return known(QString::fromLatin1(d));
    }
    // Graphs and reports take property names this code does not list, so an unset one is answered
    // as having no value rather than as unknown.
    if (o->kind == QLatin1String("graph") || o->kind == QLatin1String("report"))
        return known(QStringLiteral("?"));
    return kUnknown;
}

// "header.1.height" → group 1's "header.height".
bool groupBandProperty(const QString &p, int &level, QString &attr)
{
    // Three parts are the minimum, which leaves "header.height" to bandProperty. Parts after the
    // level are joined again, so "header.1.a.b" gives level 1 and "header.a.b".
    const QStringList parts = p.split(QLatin1Char('.'));
    if (parts.size() < 3 || (parts[0] != QLatin1String("header") && parts[0] != QLatin1String("trailer")))
        return false;
    bool ok = false;
    level = parts[1].toInt(&ok);
    if (!ok)
        return false;
    attr = parts[0] + QLatin1Char('.') + parts.mid(2).join(QLatin1Char('.'));
    return true;
}

// "header.height" → band "header", attribute "height".
bool bandProperty(const QString &p, QString &band, QString &attr)
{
    const int dot = p.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    band = p.left(dot);
    if (band != QLatin1String("header") && band != QLatin1String("detail") && band != QLatin1String("summary")
        && band != QLatin1String("footer"))
        return false;
    attr = p.mid(dot + 1);
    // A further dot means this is not a plain band attribute: "header.1.height" leaves "1.height"
    // and is refused. band and attr may have been written by then, so they count only when the
    // result is true.
    return !attr.contains(QLatin1Char('.'));
}

Answer describeDataWindow(const Definition &def, const QString &p, DescribeHost *host)
{
    // With a host the syntax comes from the host; without one the definition is written out
    // directly.
    if (p == QLatin1String("syntax"))
        return known(host ? host->syntax(def) : writeDefinition(def));
    if (p == QLatin1String("table.select"))
        return known(def.table.retrieve);
    if (p == QLatin1String("table.sqlselect")) {
        const QString s = host ? host->sqlSelect() : QString();
        // A null string, from the host or for want of one, falls back to the definition's SELECT.
        // An empty but non-null answer is passed on as it is.
        return known(s.isNull() ? def.table.retrieve : s);
    }
    // The stored sort stays as it was given; it is normalised only for the answer.
    if (p == QLatin1String("table.sort"))
        return known(def.table.sort.trimmed().isEmpty() ? QStringLiteral("?") : normalizeSort(def.table.sort));
    if (p == QLatin1String("table.filter"))
        return known(def.table.filter.isEmpty() ? QStringLiteral("?") : def.table.filter);
    if (p == QLatin1String("table.updatetable"))
        return known(def.table.updateTable.isEmpty() ? QStringLiteral("?") : def.table.updateTable);
    if (p == QLatin1String("table.updatewhere"))
        return known(def.table.other.value(QStringLiteral("updatewhere"), QStringLiteral("0")));
    if (p == QLatin1String("column.count"))
        return known(QString::number(def.columnCount()));
    if (isRuntimeProperty(p)) {
        QString answer;
        if (host && host->runtimeProperty(p, answer))
            return known(answer);
        // The name is valid even when there is no host or the host does not answer, so the result
        // is a known "0" instead of "!".
        return known(QStringLiteral("0"));
    }
    int level = 0;
    QString band, attr;
    // Group bands are tested before plain bands, and a level without a group is unknown.
    if (groupBandProperty(p, level, attr)) {
        const GroupDef *g = def.group(level);
        if (!g)
            return kUnknown;
        return known(g->attrs.value(attr, attr.endsWith(QLatin1String(".height")) ? QStringLiteral("0")
                                                                                    : QStringLiteral("?")));
    }
    if (bandProperty(p, band, attr)) {
        const BandDef *b = def.band(band);
        // band cannot return null here, because bandProperty lets through just the four names that
        // band knows.
        return known(b->attrs.value(attr, attr == QLatin1String("height") ? QStringLiteral("0") : QStringLiteral("?")));
    }
    // The definition's own value comes first; the defaults table fills in for properties the
    // source text left out.
    if (const AttrValue *v = def.datawindow.find(p))
        return known(normalizedStored(p, v->text));
    if (const char *d = dataWindowDefault(p))
        return known(QString::fromLatin1(d));
    return kUnknown;
}

// Evaluate('expr', row)
Answer describeEvaluate(const QString &req, DescribeHost *host)
{
    // Reads one call strictly from left to right. For "Evaluate('a + 1', 3)" the host gets the
    // text "a + 1" and row 3; any departure from that form answers "!".
    SyntaxReader r(req);
    r.skipBlanks();
    if (!r.readKeyword(QLatin1String("evaluate")))
        return kUnknown;
    r.skipBlanks();
    if (r.peek() != QLatin1Char('('))
        return kUnknown;
    r.setPos(r.pos() + 1);
    r.skipBlanks();
    AttrValue expr;
    // The quote is checked first because readValue is also used where bare and parenthesised
    // values are allowed, and here the expression must be quoted.
    if ((r.peek() != QLatin1Char('\'') && r.peek() != QLatin1Char('"')) || !r.readValue(expr))
        return kUnknown;
    r.skipBlanks();
    if (r.peek() != QLatin1Char(','))
        return kUnknown;
    r.setPos(r.pos() + 1);
    r.skipBlanks();
    QString rowText;
    // The sign is stepped over by hand and the digits are read as a name. Taking the text from
    // start puts the sign back, so "-1" converts to -1, while a name such as "x1" fails the
    // conversion.
    const int start = r.pos();
    if (r.peek() == QLatin1Char('-'))
        r.setPos(r.pos() + 1);
    QString digits;
    if (!r.readName(digits))
        return kUnknown;
    rowText = req.mid(start, r.pos() - start);
    bool ok = false;
    const int row = rowText.toInt(&ok);
    r.skipBlanks();
    if (!ok || r.peek() != QLatin1Char(')'))
        return kUnknown;
    r.setPos(r.pos() + 1);
    r.skipBlanks();
    // Text after the closing parenthesis makes the whole request unknown instead of being ignored.
    if (!r.atEnd())
        return kUnknown;
    // The definition holds no rows, so an expression can be evaluated only through a host.
    if (!host)
        return kUnknown;
    const QString answer = host->evaluate(expr.text, row);
    // The host reports failure with "!" as its text. Mapping that to an unknown answer lets
    // getProperty report it through ok.
    return Answer{answer != QLatin1String("!"), answer};
}

Answer describeOne(const Definition &def, const QString &request, DescribeHost *host)
{
    const QString req = request.trimmed();
    // This comes before the split at the dot, because an expression may contain dots itself, as in
    // Evaluate('price * 1.5', 2).
    if (req.startsWith(QLatin1String("evaluate"), Qt::CaseInsensitive))
        return describeEvaluate(req, host);
    // The first dot divides the path, so "c1.font.face" gives object "c1" and property
    // "font.face". The property is lowered because the code below compares it with lower-case
    // names; the object name is looked up without regard to case.
    const int dot = req.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return kUnknown;
    const QString head = req.left(dot);
    const QString prop = req.mid(dot + 1).toLower();
    if (prop.isEmpty())
        return kUnknown;
    if (head.compare(QLatin1String("datawindow"), Qt::CaseInsensitive) == 0)
        return describeDataWindow(def, prop, host);
    Target t;
    if (!resolve(def, head, t))
        return kUnknown;
    return describeObject(def, t, prop);
}

// Splits a Describe argument into requests at blanks outside quotes and
// parentheses.
QStringList splitRequests(const QString &text)
{
    QStringList out;
    // Blanks inside quotes and parentheses do not split, which keeps "Evaluate('a + 1', 3)" in one
    // piece while "c1.x c2.y" gives two requests.
    rt::splitTopLevel(text, rt::TopLevelSplit{.atCommas = false, .atBlanks = true, .tildeEscapes = true}, out);
    return out;
}

// ------------------------------------------------------------ Modify

struct Change {
    std::function<void()> host;  // runs after the definition was accepted
};

// Applies single changes to the definition it is given and collects host calls that must wait. A
// failed change may follow others already applied, so callers pass a working copy and discard it
// on failure.
class Modifier {
public:
    Modifier(Definition &def, DescribeHost *host) : m_def(def), m_host(host) {}

    // Applies one assignment; false with `error`.
    bool assign(const QString &path, const QString &value, QString &error)
    {
        const int dot = path.indexOf(QLatin1Char('.'));
        // Both halves must be present: ".x", "c1." and a path without a dot are refused here.
        if (dot <= 0 || dot == path.size() - 1) {
            error = QStringLiteral("\"%1\" is not a property").arg(path);
            return false;
        }
        const QString head = path.left(dot);
        const QString prop = path.mid(dot + 1).toLower();
        if (head.compare(QLatin1String("datawindow"), Qt::CaseInsensitive) == 0)
            return assignDataWindow(prop, value, error);
        Target t;
        if (!resolve(m_def, head, t)) {
            error = QStringLiteral("unknown object \"%1\"").arg(head);
            return false;
        }
        return assignObject(t, head, prop, value, error);
    }

    // Checks the new object completely before adding it, so a refused one leaves the definition as
    // it was.
    bool create(const QString &kindLower, const AttrMap &attrs, QString &error)
    {
        if (!detail::isObjectKind(kindLower)) {
            error = QStringLiteral("cannot create \"%1\"").arg(kindLower);
            return false;
        }
        DwObject obj;
        if (!detail::objectFromAttrs(kindLower, attrs, obj, error))
            return false;
        if (!validBand(obj.band)) {
            error = QStringLiteral("unknown band \"%1\"").arg(obj.band);
            return false;
        }
        // Other code uses the id as a 1-based column number, so with five columns only 1 to 5 are
        // accepted.
        if (obj.kind == QLatin1String("column") && (obj.id < 1 || obj.id > m_def.columnCount())) {
            error = QStringLiteral("column object names no column of the table");
            return false;
        }
        // Lookups by name return the first match, so a duplicate could not be reached by name.
        // Unnamed objects are exempt and may be created repeatedly.
        if (!obj.name.isEmpty() && m_def.objectIndex(obj.name) >= 0) {
            error = QStringLiteral("an object named \"%1\" exists already").arg(obj.name);
            return false;
        }
        // Without a host there is nothing to check the expression with, and it is accepted as
        // written.
        if (obj.kind == QLatin1String("compute") && m_host) {
            const QString err = m_host->checkExpression(obj.attrs.value(QStringLiteral("expression")));
            if (!err.isEmpty()) {
                error = err;
                return false;
            }
        }
        // The order of the vector is the drawing order, so a new object is drawn last.
        m_def.objects.push_back(std::move(obj));
        return true;
    }

    bool destroy(const QString &name, QString &error)
    {
        const int i = m_def.objectIndex(name);
        if (i < 0) {
            error = QStringLiteral("unknown object \"%1\"").arg(name);
            return false;
        }
        // Only the layout object goes. The table column it showed remains and can still be
        // addressed by its name or as "#n".
        m_def.objects.erase(m_def.objects.begin() + i);
        return true;
    }

    std::vector<std::function<void()>> &afterwards() { return m_after; }

private:
    bool validBand(const QString &band) const
    {
        static const QStringList fixed = {"header", "detail", "summary", "footer", "foreground", "background"};
        if (fixed.contains(band))
            return true;
        int level = 0;
        QString attr;
        // Adding ".height" turns a band name into a property path, so the same parser can be used:
        // "header.1" becomes "header.1.height" and yields level 1. The band is valid only if that
        // group exists.
        if (groupBandProperty(band + QLatin1String(".height"), level, attr))
            return m_def.group(level) != nullptr;
        return false;
    }

    bool assignDataWindow(const QString &p, const QString &value, QString &error)
    {
        if (p == QLatin1String("table.select")) {
            if (m_host) {
                // The host can refuse a SELECT, so it is asked before the text is stored.
                const QString err = m_host->checkSelect(value);
                if (!err.isEmpty()) {
                    error = err;
                    return false;
                }
            }
            m_def.table.retrieve = value;
            return true;
        }
        if (p == QLatin1String("table.sort")) {
            m_def.table.sort = value;
            return true;
        }
        if (p == QLatin1String("table.filter")) {
            m_def.table.filter = value;
            return true;
        }
        if (p == QLatin1String("table.updatetable")) {
            m_def.table.updateTable = value.trimmed();
            return true;
        }
        if (p == QLatin1String("table.updatewhere")) {
            // 0 the key, 1 the key and every updatable column, 2 the key
            // and the columns changed
            const QString v = value.trimmed();
            if (v != QLatin1String("0") && v != QLatin1String("1") && v != QLatin1String("2")) {
                error = QStringLiteral("DataWindow.Table.UpdateWhere takes 0, 1 or 2");
                return false;
            }
            m_def.table.other.set(QStringLiteral("updatewhere"), v, Quote::Bare);
            return true;
        }
        // The two page-row names also count as runtime properties. They have to be refused before
        // that test, or the change would be passed to the host.
        if (p == QLatin1String("syntax") || p == QLatin1String("table.sqlselect") || p == QLatin1String("column.count")
            || p == QLatin1String("firstrowonpage") || p == QLatin1String("lastrowonpage")) {
            error = QStringLiteral("DataWindow.%1 cannot be changed").arg(p);
            return false;
        }
        if (isRuntimeProperty(p)) {
            DescribeHost *host = m_host;
            // The call runs after assign has returned, when p and value may no longer exist, so
            // the lambda holds copies.
            const QString name = p, v = value;
            m_after.push_back([host, name, v]() {
                if (host)
                    host->setRuntimeProperty(name, v);
            });
            return true;
        }
        int level = 0;
        QString band, attr;
        // The group form must have an existing group. Its attributes are stored on the group under
        // names such as "header.height", without the level.
        if (groupBandProperty(p, level, attr)) {
            GroupDef *g = m_def.group(level);
            if (!g) {
                error = QStringLiteral("no group %1").arg(level);
                return false;
            }
            QString v = value;
            // Only the part after the dot is checked: for "header.height" the check sees "height".
            // v may come back rounded, so v is stored and not value.
            if (!checkBandValue(attr.mid(attr.indexOf(QLatin1Char('.')) + 1), v, error))
                return false;
            g->attrs.set(attr, v);
            return true;
        }
        if (bandProperty(p, band, attr)) {
            QString v = value;
            if (!checkBandValue(attr, v, error))
                return false;
            m_def.band(band)->attrs.set(attr, v);
            return true;
        }
        // A property is accepted if it has a default or the definition already holds it, so
        // unlisted attributes from the source text can be changed but not added.
        if (!dataWindowDefault(p) && !m_def.datawindow.contains(p)) {
            error = QStringLiteral("unknown property DataWindow.%1").arg(p);
            return false;
        }
        QString v = value;
        if (isYesNoProperty(p)) {
            const int b = boolOf(v);
            if (b < 0) {
                error = QStringLiteral("DataWindow.%1 takes yes or no").arg(p);
                return false;
            }
            // Whatever boolean word was given, one spelling is stored. That keeps "true" over an
            // existing "yes" from counting as a change.
            v = b ? QStringLiteral("yes") : QStringLiteral("no");
        } else if (isNumericDataWindowProperty(p)) {
            double d = 0;
            // d serves the checks only; the trimmed text is what gets stored, so a number keeps
            // its notation.
            if (!readNumber(v, d)) {
                error = QStringLiteral("DataWindow.%1 takes a number").arg(p);
                return false;
            }
            if (p == QLatin1String("zoom") && d < 1) {
                error = QStringLiteral("DataWindow.Zoom must be at least 1");
                return false;
            }
            v = v.trimmed();
        } else if (p == QLatin1String("print.page.range")) {
            if (!validPageRange(v)) {
                error = QStringLiteral("\"%1\" is not a page range").arg(v);
                return false;
            }
        }
        m_def.datawindow.set(p, v, Quote::Double);
        return true;
    }

    // Checks height and color and rewrites v as a whole number, so "76.5" becomes "77". A negative
    // height is refused but a negative color is not. Expressions and other attributes pass
    // unchanged.
    static bool checkBandValue(const QString &attr, QString &v, QString &error)
    {
        if (attr == QLatin1String("height") || attr == QLatin1String("color")) {
            double d = 0;
            if (!isExpressionValue(v)) {
                if (!readNumber(v, d) || (attr == QLatin1String("height") && d < 0)) {
                    error = QStringLiteral("a band %1 is a number").arg(attr);
                    return false;
                }
                v = roundedText(d);
            }
        }
        return true;
    }

    // Follows the same split as describeObject: column properties go to the ColumnDef, the rest to
    // the layout object. The value is checked and normalised before anything on the layout object
    // is changed.
    bool assignObject(const Target &t, const QString &head, const QString &p, const QString &value, QString &error)
    {
        ColumnDef *c = t.column > 0 ? m_def.column(t.column) : nullptr;
        DwObject *o = t.objectIndex >= 0 ? &m_def.objects[size_t(t.objectIndex)] : nullptr;
        // These say what the object or column is, and the lookups depend on them, so they are
        // refused for each kind of target.
        if (p == QLatin1String("name") || p == QLatin1String("type") || p == QLatin1String("id")
            || p == QLatin1String("coltype")) {
            error = QStringLiteral("%1.%2 cannot be changed").arg(head, p);
            return false;
        }
        if (c) {
            if (p == QLatin1String("dbname")) {
                c->dbname = value.trimmed();
                return true;
            }
            if (p == QLatin1String("key") || p == QLatin1String("update") || p == QLatin1String("updatewhereclause")) {
                const int b = boolOf(value);
                if (b < 0) {
                    error = QStringLiteral("%1.%2 takes yes or no").arg(head, p);
                    return false;
                }
                (p == QLatin1String("key") ? c->key : p == QLatin1String("update") ? c->updatable : c->updateWhereClause) = b;
                return true;
            }
            if (p == QLatin1String("values")) {
                c->values = value;
                return true;
            }
            if (p == QLatin1String("initial")) {
                // A null string stands for no initial value at all. Assigning an empty text must
                // therefore store a non-null empty string, or Describe would answer "?" instead of
                // "".
                c->initial = value.isNull() ? QString(QLatin1String("")) : value;
                return true;
            }
            if (p == QLatin1String("validation") || p == QLatin1String("validationmsg")) {
                c->other.set(p, value);
                return true;
            }
        }
        // resolve found a table column without an object. Its column properties were handled
        // above, and there is nowhere to store layout attributes.
        if (!o) {
            error = QStringLiteral("column \"%1\" is not shown in the layout").arg(head);
            return false;
        }
        QString v = value;
        if (p == QLatin1String("band")) {
            // validBand compares with lower-case names, so the case is folded first and the folded
            // name is stored.
            v = v.trimmed().toLower();
            if (!validBand(v)) {
                error = QStringLiteral("unknown band \"%1\"").arg(value);
                return false;
            }
            o->band = v;
            return true;
        }
        if (p == QLatin1String("text") && !isTextKind(o->kind)) {
            error = QStringLiteral("%1 has no text").arg(head);
            return false;
        }
        if (p == QLatin1String("expression") && o->kind != QLatin1String("compute")) {
            error = QStringLiteral("%1 has no expression").arg(head);
            return false;
        }
        QString prefix;
        // prefix is kept for the style switch at the end; it is empty for properties outside the
        // edit styles.
        const bool style = hasStylePrefix(p, &prefix);
        if (style && o->kind != QLatin1String("column")) {
            error = QStringLiteral("%1 has no edit style").arg(head);
            return false;
        }
        QString why;
        // The graph check supplies just the reason; the object and property names are put in front
        // of it here.
        if (o->kind == QLatin1String("graph") && !graph::checkGraphProperty(p, v, why)) {
            error = QStringLiteral("%1.%2 %3").arg(head, p, why);
            return false;
        }
        // A value with a tab is stored whole, and neither its default nor its expression is
        // checked here.
        if (!isExpressionValue(v)) {
            if (isOneZeroProperty(p)) {
                const int b = boolOf(v);
                if (b < 0) {
                    error = QStringLiteral("%1.%2 takes 1 or 0").arg(head, p);
                    return false;
                }
                v = b ? QStringLiteral("1") : QStringLiteral("0");
            } else if (isYesNoProperty(p)) {
                const int b = boolOf(v);
                if (b < 0) {
                    error = QStringLiteral("%1.%2 takes yes or no").arg(head, p);
                    return false;
                }
                v = b ? QStringLiteral("yes") : QStringLiteral("no");
            } else if (isNumberProperty(p)) {
                double d = 0;
                if (!readNumber(v, d)) {
                    error = QStringLiteral("%1.%2 takes a number").arg(head, p);
                    return false;
                }
                if ((p == QLatin1String("width") || p == QLatin1String("height")) && d < 0) {
                    error = QStringLiteral("%1.%2 cannot be negative").arg(head, p);
                    return false;
                }
                // Positions are whole layout units.
                v = isPositionProperty(p) ? roundedText(d) : v.trimmed();
            }
        }
        // Graphs and reports take any property name, as do column objects behind a style prefix.
        // For the rest the name must be stored already, have a default or be listed here, so that
        // a misspelled one is reported.
        const bool knownProperty = o->attrs.contains(p) || objectDefault(p) || style
            || p == QLatin1String("text") || p == QLatin1String("expression") || p == QLatin1String("format")
            || p == QLatin1String("tabsequence") || p == QLatin1String("protect") || p == QLatin1String("filename")
            || p.startsWith(QLatin1String("criteria.")) || o->kind == QLatin1String("graph")
            || o->kind == QLatin1String("report");
        if (!knownProperty) {
            error = QStringLiteral("unknown property %1.%2").arg(head, p);
            return false;
        }
        // On a column with "edit.limit", setting "dddw.name" compares "edit." with "dddw." and
        // clears the old style. A column without style attributes counts as "edit", so setting an
        // "edit." property on it removes nothing.
        if (style && editStyleOf(*o) + QLatin1Char('.') != prefix) {
            // A property of another edit style switches the column to it.
            for (const QString &s : kStylePrefixes)
                o->attrs.removePrefix(s);
        }
        // The loop above clears all six style prefixes, including the new one, so the value has to
        // be set after it.
        o->attrs.set(p, v, Quote::Double);
        return true;
    }

    Definition &m_def;
    DescribeHost *m_host;
    std::vector<std::function<void()>> m_after;
};

// Parses and applies a Modify text to `work`; false with `error`.
bool runModify(const QString &text, Modifier &m, QString &error)
{
    SyntaxReader r(text);
    for (;;) {
        r.skipBlanks();
        // The end of the text is the one successful way out, so an empty Modify succeeds and
        // changes nothing.
        if (r.atEnd())
            return true;
        // Remembers where the statement starts, so an error found after its value was read still
        // points to its beginning.
        const int at = r.pos();
        QString path;
        if (!r.readName(path)) {
            error = r.where(at) + QStringLiteral(": unexpected \"%1\"").arg(r.peek());
            return false;
        }
        r.skipBlanks();
        // A name followed by "=" is an assignment, whatever the name. Without "=" it must be
        // CREATE or DESTROY, and the blanks are already skipped, so the reader stands at the
        // object kind or the object name.
        if (r.peek() != QLatin1Char('=')) {
            const QString word = path.toLower();
            QString err;
            if (word == QLatin1String("create")) {
                const int kindAt = r.pos();
                QString kind;
                if (!r.readName(kind)) {
                    error = r.where(kindAt) + QStringLiteral(": an object kind expected after CREATE");
                    return false;
                }
                r.skipBlanks();
                if (r.peek() != QLatin1Char('(')) {
                    error = r.where(r.pos()) + QStringLiteral(": \"(\" expected");
                    return false;
                }
                // Steps over the "(" so that readAttrList begins at the first attribute.
                r.setPos(r.pos() + 1);
                AttrMap attrs;
                if (!r.readAttrList(attrs)) {
                    error = r.error();
                    return false;
                }
                // The kind is lowered because the model keeps kinds in lower case and compares
                // them exactly.
                if (!m.create(kind.toLower(), attrs, err)) {
                    error = r.where(at) + QStringLiteral(": ") + err;
                    return false;
                }
                // No separator is needed between statements; the next round skips the blanks and
                // reads on.
                continue;
            }
            if (word == QLatin1String("destroy")) {
                const int nameAt = r.pos();
                QString name;
                if (!r.readName(name)) {
                    error = r.where(nameAt) + QStringLiteral(": an object name expected after DESTROY");
                    return false;
                }
                if (!m.destroy(name, err)) {
                    error = r.where(nameAt) + QStringLiteral(": ") + err;
                    return false;
                }
                continue;
            }
            error = r.where(r.pos()) + QStringLiteral(": \"=\" expected after \"%1\"").arg(path);
            return false;
        }
        r.setPos(r.pos() + 1);
        r.skipBlanks();
        const int valueAt = r.pos();
        AttrValue v;
        if (r.atEnd() || !r.readValue(v)) {
            // The reader's own message is preferred. It can be empty, for instance when the text
            // simply ends after "=", and then a general one is made.
            error = r.error().isEmpty() ? r.where(valueAt) + QStringLiteral(": value expected") : r.error();
            return false;
        }
        // readValue also accepts parenthesised lists, but a property assignment takes plain text,
        // so that form is refused here.
        if (v.quote == Quote::Paren) {
            error = r.where(valueAt) + QStringLiteral(": a value is bare or quoted");
            return false;
        }
        QString err;
        // The first refused assignment ends the run. Earlier ones have already changed the working
        // copy, which modify then discards.
        if (!m.assign(path, v.text, err)) {
            error = r.where(at) + QStringLiteral(": ") + err;
            return false;
        }
    }
}

} // namespace

QString describe(const Definition &def, const QString &request, DescribeHost *host)
{
    const QStringList requests = splitRequests(request);
    // A request of nothing but blanks still gets an answer, "!", and not an empty string.
    if (requests.isEmpty())
        return QStringLiteral("!");
    QStringList answers;
    // An unknown request adds "!" and does not stop the others, so there is one answer per
    // request, in the order asked.
    for (const QString &r : requests)
        answers << describeOne(def, r, host).text;
    return answers.join(QLatin1Char('\n'));
}

QString modify(Definition &def, const QString &request, DescribeHost *host)
{
    // Changes go to a copy, so a Modify text takes effect as a whole or not at all: if the third
    // statement fails, the first two are lost with the copy.
    Definition work = def;
    Modifier m(work, host);
    QString error;
    // An empty result means success, so a failure without a message must be given some text.
    if (!runModify(request, m, error))
        return error.isEmpty() ? QStringLiteral("invalid Modify") : error;
    // This has to be computed before the move below empties work. Equality ignores whether a value
    // is bare or quoted, so rewriting the same text does not count as a change.
    const bool changed = !(work == def);
    def = std::move(work);
    // The host calls wait until def holds the accepted changes, so that a host which reads the
    // definition sees the new state.
    for (auto &f : m.afterwards())
        f();
    // Runtime properties alone leave the definition equal, so they reach the host through the
    // calls above without this notice.
    if (changed && host)
        host->definitionChanged();
    return QString();
}

QString getProperty(const Definition &def, const QString &path, DescribeHost *host, bool &ok)
{
    const Answer a = describeOne(def, path, host);
    // ok separates an unknown property from a stored value whose text happens to be "!".
    ok = a.known;
    return a.text;
}

// Makes one assignment with the same all-or-nothing handling as modify. The value does not pass
// through the reader, so it needs no quotes or escapes.
bool setProperty(Definition &def, const QString &path, const QString &value, DescribeHost *host, QString &error)
{
    Definition work = def;
    Modifier m(work, host);
    if (!m.assign(path.trimmed(), value, error))
        return false;
    const bool changed = !(work == def);
    def = std::move(work);
    for (auto &f : m.afterwards())
        f();
    if (changed && host)
        host->definitionChanged();
    // Clears a message left from an earlier call, so error is empty whenever the result is true.
    error.clear();
    return true;
}

} // namespace rt::dw
