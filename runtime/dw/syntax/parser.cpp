// Reading and writing definition source text.

#include "runtime/dw/data/coltype.h"
#include "runtime/dw/syntax/definition.h"
#include "runtime/dw/syntax/reader.h"

namespace rt::dw {

using detail::ListNode;
using detail::SyntaxReader;

namespace {

// Takes yes, 1 and true in any letter case and with blanks around them. Any other text, the empty
// one included, counts as no and is not reported as an error.
bool isYes(const QString &v)
{
    const QString t = v.trimmed().toLower();
    return t == QLatin1String("yes") || t == QLatin1String("1") || t == QLatin1String("true");
}

// Sorts the attributes of one column=(...) into the fields of col. What has no field goes to
// col.other with its spelling and quoting, so that writeDefinition can put it back. An initial
// that is given but null becomes an empty, non-null string, because the writer uses null to mean
// "no initial given". The offset at marks where the column began; the reader is already past it
// when a check fails.
bool columnFromAttrs(SyntaxReader &r, int at, const AttrMap &attrs, ColumnDef &col)
{
    for (const auto &e : attrs.entries()) {
        const QString &k = e.key;
        const QString &v = e.value.text;
        if (k == QLatin1String("name"))
            col.name = v.trimmed();
        else if (k == QLatin1String("type"))
            col.type = v.trimmed();
        else if (k == QLatin1String("dbname"))
            col.dbname = v;
        else if (k == QLatin1String("key"))
            col.key = isYes(v);
        else if (k == QLatin1String("update"))
            col.updatable = isYes(v);
        else if (k == QLatin1String("updatewhereclause"))
            col.updateWhereClause = isYes(v);
        else if (k == QLatin1String("values"))
            col.values = v;
        else if (k == QLatin1String("initial"))
            col.initial = v.isNull() ? QString(QLatin1String("")) : v;
        else
            col.other.setRaw(e.name, e.value);
    }
    // Checked after the loop because the attributes may come in any order. A column that lacks
    // both type and name reports the type.
    if (col.type.isEmpty())
        return r.fail(QStringLiteral("column without a type"), at);
    if (col.name.isEmpty())
        return r.fail(QStringLiteral("column without a name"), at);
    return true;
}

// Expects the reader just behind the opening parenthesis of the table and consumes the closing
// one. It walks the attributes itself instead of calling readAttrList, because column= may repeat
// and each one becomes a ColumnDef of its own, in source order. That order matters: column objects
// refer to it by id.
bool readTable(SyntaxReader &r, TableDef &table)
{
    for (;;) {
        r.skipBlanks();
        if (r.atEnd())
            return r.fail(QStringLiteral("missing \")\" after table"));
        if (r.peek() == QLatin1Char(')')) {
            r.setPos(r.pos() + 1);
            return true;
        }
        // Kept for errors that are only found once the whole value has been read.
        const int at = r.pos();
        QString name;
        if (!r.readName(name))
            return r.fail(QStringLiteral("attribute name expected in table"));
        r.skipBlanks();
        if (r.peek() != QLatin1Char('='))
            return r.fail(QStringLiteral("\"=\" expected after \"%1\"").arg(name));
        r.setPos(r.pos() + 1);
        r.skipBlanks();
        const QString key = name.toLower();
        if (key == QLatin1String("column")) {
            if (r.peek() != QLatin1Char('('))
                return r.fail(QStringLiteral("\"(\" expected after column="));
            // readAttrList starts inside the parentheses and takes the closing one itself, so only
            // the opening one is skipped here.
            r.setPos(r.pos() + 1);
            AttrMap attrs;
            if (!r.readAttrList(attrs))
                return false;
            ColumnDef col;
            if (!columnFromAttrs(r, at, attrs, col))
                return false;
            table.columns.push_back(std::move(col));
            // The list has been consumed already; going on to readValue would swallow the next
            // attribute's name as a value.
            continue;
        }
        AttrValue v;
        if (!r.readValue(v))
            return false;
        // If one of these attributes appears twice, the later value replaces the earlier one. Only
        // the update table name is trimmed; the other texts stay as written.
        if (key == QLatin1String("retrieve")) {
            table.retrieve = v.text;
        } else if (key == QLatin1String("update")) {
            table.updateTable = v.text.trimmed();
        } else if (key == QLatin1String("sort")) {
            table.sort = v.text;
        } else if (key == QLatin1String("filter")) {
            table.filter = v.text;
        } else if (key == QLatin1String("arguments")) {
            std::vector<ListNode> items;
            QString err;
            // readValue returns a parenthesised value as its raw inner text, which parseList then
            // splits. For a value that is no list, parseList is not called and err stays empty,
            // which selects the fallback message.
            if (v.quote != Quote::Paren || !detail::parseList(v.text, items, err))
                return r.fail(err.isEmpty() ? QStringLiteral("arguments must be a list") : err, at);
            table.arguments.clear();
            for (const ListNode &n : items) {
                // For ((\"a\", number),(\"b\", date)) the outer parentheses are already gone, so
                // items holds two lists of two texts each. A plain text at this level, or a list
                // without a leading text, is refused.
                if (!n.isList || n.items.empty() || n.items[0].isList)
                    return r.fail(QStringLiteral("an argument is (\"name\", type)"), at);
                ArgumentDef a;
                a.name = n.items[0].text;
                // An argument without a type, or with a list in its place, counts as string. Items
                // after the second are ignored.
                a.type = n.items.size() > 1 && !n.items[1].isList ? n.items[1].text.toLower() : QStringLiteral("string");
                table.arguments.push_back(a);
            }
        } else {
            // Attributes such as updatewhere=1 have no field; they are kept under their written
            // name and come out again at the end of the table.
            table.other.setRaw(name, v);
        }
    }
}

// Reads one group(...) from just behind its opening parenthesis and files it in def.groups.
// Attributes other than level and by, such as header.height, stay in g.attrs.
bool readGroup(SyntaxReader &r, int at, Definition &def)
{
    AttrMap attrs;
    if (!r.readAttrList(attrs))
        return false;
    GroupDef g;
    for (const auto &e : attrs.entries()) {
        if (e.key == QLatin1String("level")) {
            bool ok = false;
            g.level = e.value.text.trimmed().toInt(&ok);
            if (!ok || g.level < 1)
                return r.fail(QStringLiteral("group with a bad level"), at);
        } else if (e.key == QLatin1String("by")) {
            std::vector<ListNode> items;
            QString err;
            // by=(\"code\", \"bh\") gives two names. A value without parentheses is taken whole as
            // one name and is not split at commas.
            if (e.value.quote == Quote::Paren) {
                if (!detail::parseList(e.value.text, items, err))
                    return r.fail(err, at);
                for (const ListNode &n : items) {
                    if (n.isList)
                        return r.fail(QStringLiteral("group by names columns"), at);
                    g.by << n.text;
                }
            } else {
                g.by << e.value.text;
            }
        } else {
            g.attrs.setRaw(e.name, e.value);
        }
    }
    // Has to wait until all attributes are read, since level may stand after by.
    if (def.group(g.level))
        return r.fail(QStringLiteral("group level %1 given twice").arg(g.level), at);
    // Keeps def.groups in ascending order of level whatever the source order. With levels 1 and 3
    // present, a new level 2 stops at 3 and is inserted before it.
    auto it = def.groups.begin();
    while (it != def.groups.end() && it->level < g.level)
        ++it;
    def.groups.insert(it, std::move(g));
    return true;
}

// Lets a section that appears more than once, such as two header(...) items, add to the same map
// instead of starting afresh.
void mergeAttrs(AttrMap &into, const AttrMap &from)
{
    for (const auto &e : from.entries())
        into.setRaw(e.name, e.value);
}

} // namespace

// Fills def from the text in two stages: a loop over keyword(...) sections, then checks that need
// the whole model. The reader keeps the first error, so its error text also serves as the failure
// flag for both stages. def is reset at the start and filled as the text is read, so after a false
// return it may hold part of a definition. error is cleared on success.
bool parseDefinition(const QString &text, Definition &def, QString &error)
{
    def = Definition();
    SyntaxReader r(text);
    r.skipBlanks();
    // The release clause is optional. Without the keyword the reader has not moved and the section
    // loop starts at the same place.
    if (r.readKeyword(QLatin1String("release"))) {
        r.skipBlanks();
        QString n;
        const int at = r.pos();
        // Digits and the minus sign are name characters, so readName also fetches the number. It
        // would fetch x or -1 just as well; toInt and the range test below turn those away.
        if (!r.readName(n)) {
            r.fail(QStringLiteral("release number expected"));
            error = r.error();
            return false;
        }
        bool ok = false;
        def.release = n.toInt(&ok);
        if (!ok || def.release < 0) {
            r.fail(QStringLiteral("bad release number \"%1\"").arg(n), at);
            error = r.error();
            return false;
        }
        r.skipBlanks();
        if (r.peek() == QLatin1Char(';'))
            r.setPos(r.pos() + 1);
    }
    // readTable appends to def.table, so a second table would mix its columns with those of the
    // first and shift what the ids mean.
    bool sawTable = false;
    for (;;) {
        r.skipBlanks();
        if (r.atEnd())
            break;
        const int at = r.pos();
        QString keyword;
        if (!r.readName(keyword)) {
            r.fail(QStringLiteral("unexpected \"%1\"").arg(r.peek()));
            break;
        }
        r.skipBlanks();
        if (r.peek() != QLatin1Char('(')) {
            r.fail(QStringLiteral("\"(\" expected after \"%1\"").arg(keyword));
            break;
        }
        r.setPos(r.pos() + 1);
        const QString kw = keyword.toLower();
        bool ok = true;
        if (kw == QLatin1String("datawindow")) {
            AttrMap attrs;
            ok = r.readAttrList(attrs);
            mergeAttrs(def.datawindow, attrs);
        } else if (BandDef *band = def.band(kw)) {
            // def.band matched the keyword, so one branch serves the bands by name.
            AttrMap attrs;
            ok = r.readAttrList(attrs);
            mergeAttrs(band->attrs, attrs);
        } else if (kw == QLatin1String("table")) {
            if (sawTable) {
                r.fail(QStringLiteral("a second table"), at);
                break;
            }
            sawTable = true;
            ok = readTable(r, def.table);
        } else if (kw == QLatin1String("group")) {
            ok = readGroup(r, at, def);
        } else if (detail::isObjectKind(kw)) {
            AttrMap attrs;
            ok = r.readAttrList(attrs);
            if (ok) {
                DwObject obj;
                QString err;
                // objectFromAttrs sees only the attributes and knows no position, so its message
                // is tied here to the start of the object's keyword.
                if (!detail::objectFromAttrs(kw, attrs, obj, err))
                    ok = r.fail(err, at);
                else
                    def.objects.push_back(std::move(obj));
            }
        } else {
            // An unknown keyword, such as htmltable, is no error. Its body is kept as source text
            // and the keyword in its own letter case, ready to be written back unchanged.
            RawItem item;
            item.keyword = keyword;
            ok = r.readRawBody(item.body);
            def.rawItems.push_back(std::move(item));
        }
        // Whatever set ok to false has already recorded its message in the reader, so leaving the
        // loop is enough.
        if (!ok)
            break;
    }
    // These checks wait for the end because a column object may stand before the table it refers
    // to. The whole text has been read by then, so their messages give its end as the position.
    if (r.error().isEmpty()) {
        if (def.table.columns.empty())
            r.fail(QStringLiteral("the definition has no columns"), r.pos());
        // Every column of a known type, char(n) within what a column holds,
        // and no name twice.
        QStringList names;
        for (const ColumnDef &c : def.table.columns) {
            ColType t;
            if (!ColType::parse(c.type, t)) {
                r.fail(QStringLiteral("column \"%1\" has an unknown type \"%2\"").arg(c.name, c.type), r.pos());
                break;
            }
            // The size is tested only if one was written in parentheses. char(0) and char(32768)
            // are refused, char(32767) passes.
            if (t.kind == ColKind::Char && c.type.contains(u'(') && (t.size < 1 || t.size > 32767)) {
                r.fail(QStringLiteral("column \"%1\": %2 is out of range (char(1) to char(32767))").arg(c.name, c.type), r.pos());
                break;
            }
            // Letter case does not make names different: c1 and C1 in one table are refused.
            if (names.contains(c.name, Qt::CaseInsensitive)) {
                r.fail(QStringLiteral("column name \"%1\" given twice").arg(c.name), r.pos());
                break;
            }
            names << c.name;
        }
        for (const DwObject &o : def.objects) {
            // Ids count the table's columns from 1. In a table of one column, id=2 is refused.
            if (o.kind == QLatin1String("column") && (o.id < 1 || o.id > def.columnCount())) {
                r.fail(QStringLiteral("column object \"%1\" names no column of the table").arg(o.name), r.pos());
                break;
            }
        }
    }
    if (!r.error().isEmpty()) {
        error = r.error();
        return false;
    }
    error.clear();
    return true;
}

// ------------------------------------------------------------ writing

namespace {

// Puts a blank before each attribute, so the result can follow any text and callers add no
// separator. Order and spelling are those of the map.
void writeAttrs(QString &out, const AttrMap &attrs)
{
    for (const auto &e : attrs.entries()) {
        out += QLatin1Char(' ');
        out += e.name;
        out += QLatin1Char('=');
        out += detail::writeValue(e.value);
    }
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + detail::escapeQuoted(text, QLatin1Char('"')) + QLatin1Char('"');
}

// Keeps simple texts such as char(30) or string without quotes. A text with a blank, a quote or a
// tilde in it, or an empty one, is quoted, as it would not read back whole otherwise.
QString bareOrQuoted(const QString &text)
{
    return detail::canWriteBare(text) ? text : quoted(text);
}

} // namespace

// Writes the model in a fixed section order: release, datawindow, bands, table, groups, objects,
// raw items. The source layout and the order between sections are not kept, but objects and raw
// items keep their order among themselves. The text must parse back to an equal model, so a new
// field in the model needs a line here and one in the parser.
QString writeDefinition(const Definition &def)
{
    QString out;
    // A release of 0 is written as no release clause at all.
    if (def.release > 0)
        out += QStringLiteral("release %1;\n").arg(def.release);
    out += QLatin1String("datawindow(");
    writeAttrs(out, def.datawindow);
    out += QLatin1String(" )\n");
    // Only the four fixed bands stand here. Heights of group bands are attributes of their group
    // and are written with it.
    const std::pair<const char *, const BandDef *> bands[] = {
        {"header", &def.header}, {"summary", &def.summary}, {"footer", &def.footer}, {"detail", &def.detail}};
    for (const auto &[name, band] : bands) {
        out += QLatin1String(name);
        out += QLatin1Char('(');
        writeAttrs(out, band->attrs);
        out += QLatin1String(" )\n");
    }
    out += QLatin1String("table(");
    for (const ColumnDef &c : def.table.columns) {
        out += QLatin1String("column=(type=") + bareOrQuoted(c.type);
        if (c.updatable)
            out += QLatin1String(" update=yes");
        // Written for both values, while update and key appear only when they are set.
        out += c.updateWhereClause ? QLatin1String(" updatewhereclause=yes") : QLatin1String(" updatewhereclause=no");
        if (c.key)
            out += QLatin1String(" key=yes");
        out += QLatin1String(" name=") + bareOrQuoted(c.name);
        if (!c.dbname.isEmpty())
            out += QLatin1String(" dbname=") + quoted(c.dbname);
        // Tests for null, not for empty: initial=\"\" in the source is a given value and has to
        // survive.
        if (!c.initial.isNull())
            out += QLatin1String(" initial=") + quoted(c.initial);
        if (!c.values.isEmpty())
            out += QLatin1String(" values=") + quoted(c.values);
        writeAttrs(out, c.other);
        out += QLatin1String(" )\n ");
    }
    // Needs no blank in front, because each column written above ends with a line break and a
    // blank.
    if (!def.table.retrieve.isEmpty())
        out += QLatin1String("retrieve=") + quoted(def.table.retrieve);
    if (!def.table.updateTable.isEmpty())
        out += QLatin1String(" update=") + quoted(def.table.updateTable);
    if (!def.table.arguments.empty()) {
        out += QLatin1String(" arguments=(");
        bool first = true;
        for (const ArgumentDef &a : def.table.arguments) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            out += QLatin1Char('(') + quoted(a.name) + QLatin1String(", ") + bareOrQuoted(a.type) + QLatin1Char(')');
        }
        out += QLatin1Char(')');
    }
    if (!def.table.sort.isEmpty())
        out += QLatin1String(" sort=") + quoted(def.table.sort);
    if (!def.table.filter.isEmpty())
        out += QLatin1String(" filter=") + quoted(def.table.filter);
    writeAttrs(out, def.table.other);
    out += QLatin1String(" )\n");
    // by follows the other attributes and its names are quoted one by one. A group without names
    // gives by=(), which reads back as an empty list.
    for (const GroupDef &g : def.groups) {
        out += QStringLiteral("group(level=%1").arg(g.level);
        writeAttrs(out, g.attrs);
        out += QLatin1String(" by=(");
        for (int i = 0; i < g.by.size(); ++i) {
            if (i)
                out += QLatin1String(", ");
            out += quoted(g.by[i]);
        }
        out += QLatin1String(") )\n");
    }
    for (const DwObject &o : def.objects) {
        out += o.kind;
        out += QLatin1String("(band=") + bareOrQuoted(o.band);
        // id is taken out of the attributes on reading, so writeAttrs would not write it and the
        // object would lose its column.
        if (o.kind == QLatin1String("column"))
            out += QStringLiteral(" id=%1").arg(o.id);
        if (!o.name.isEmpty())
            out += QLatin1String(" name=") + bareOrQuoted(o.name);
        writeAttrs(out, o.attrs);
        out += QLatin1String(" )\n");
    }
    // The body is still source text with its own quotes and escapes. Escaping it here would change
    // it on each pass.
    for (const RawItem &item : def.rawItems) {
        out += item.keyword;
        out += QLatin1Char('(');
        out += item.body;
        out += QLatin1String(")\n");
    }
    return out;
}

} // namespace rt::dw
