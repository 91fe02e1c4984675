/*
 * Implements the lookups, comparisons and small text parsers of the in-memory DataWindow model,
 * and fetches a definition's source text by name. Attributes sit in a vector in source order and
 * are found by a linear search that ignores case; objects and columns are searched by name in the
 * same way. Columns are numbered from 1 with 0 for none, while object and attribute indexes start
 * at 0 with -1 for none. The pointers handed out lead into the model's own storage, so adding or
 * removing entries can invalidate them.
 */
#include "runtime/dw/syntax/definition.h"

#include "runtime/dw/data/coltype.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace rt::dw {

// ---------------------------------------------------------------- AttrMap

int AttrMap::indexOf(const QString &name) const
{
    // The scan is linear because the vector has to keep source order for writing back. set and
    // setRaw look here before they append, so a name added through them occurs once.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString AttrMap::value(const QString &name, const QString &fallback) const
{
    const int i = indexOf(name);
    return i < 0 ? fallback : m_entries[size_t(i)].value.text;
}

const AttrValue *AttrMap::find(const QString &name) const
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &m_entries[size_t(i)].value;
}

AttrValue *AttrMap::find(const QString &name)
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &m_entries[size_t(i)].value;
}

void AttrMap::set(const QString &name, const QString &text, Quote quoteIfNew)
{
    const int i = indexOf(name);
    if (i >= 0) {
        AttrValue &v = m_entries[size_t(i)].value;
        v.text = text;
        // A Paren value is a list kept verbatim. Plain text stored under that quoting would count
        // as such a list, so it takes the caller's quoting; the other quotings stay as they were
        // written.
        if (v.quote == Quote::Paren)
            v.quote = quoteIfNew;
        return;
    }
    m_entries.push_back(Entry{name, name.toLower(), AttrValue{text, quoteIfNew}});
}

// Unlike set, this replaces the quoting along with the text. An existing entry still keeps its
// place and the spelling of its name.
void AttrMap::setRaw(const QString &name, const AttrValue &value)
{
    const int i = indexOf(name);
    if (i >= 0) {
        m_entries[size_t(i)].value = value;
        return;
    }
    m_entries.push_back(Entry{name, name.toLower(), value});
}

bool AttrMap::remove(const QString &name)
{
    const int i = indexOf(name);
    if (i < 0)
        return false;
    m_entries.erase(m_entries.begin() + i);
    return true;
}

void AttrMap::removePrefix(const QString &prefix)
{
    // Entry keys are already lower case, so lowering the prefix is enough to ignore case.
    const QString p = prefix.toLower();
    std::erase_if(m_entries, [&](const Entry &e) { return e.key.startsWith(p); });
}

// ------------------------------------------------------------ type texts

ValueKind kindOfType(const QString &typeText)
{
    const QString t = typeText.trimmed().toLower();
    // Prefix tests let a length follow the word: "Char(30)" is lowered to "char(30)" and counts as
    // String. Types compared with == below must match as a whole.
    if (t.startsWith(QLatin1String("char")) || t.startsWith(QLatin1String("varchar")) || t.startsWith(QLatin1String("string")))
        return ValueKind::String;
    if (isIntegerType(t))
        return ValueKind::Long;
    if (t == QLatin1String("number") || t == QLatin1String("real") || t == QLatin1String("double"))
        return ValueKind::Number;
    if (t.startsWith(QLatin1String("decimal")))
        return ValueKind::Decimal;
    if (t == QLatin1String("date"))
        return ValueKind::Date;
    if (t == QLatin1String("datetime") || t == QLatin1String("timestamp"))
        return ValueKind::DateTime;
    if (t == QLatin1String("time"))
        return ValueKind::Time;
    return ValueKind::String;
}

static int numberInParens(const QString &typeText)
{
    const int open = typeText.indexOf(QLatin1Char('('));
    // When there is no "(", open is -1 and this search starts at 0; the check below rejects that
    // case before the positions are used. For "decimal(2)" open is 7 and close is 9, so the text
    // between them is "2".
    const int close = typeText.indexOf(QLatin1Char(')'), open + 1);
    if (open < 0 || close < 0)
        return 0;
    bool ok = false;
    const int n = typeText.mid(open + 1, close - open - 1).trimmed().toInt(&ok);
    // Text that is not one positive integer gives 0, so "decimal(10,2)" yields 0 just like a type
    // without parentheses.
    return ok && n > 0 ? n : 0;
}

int charLengthOfType(const QString &typeText)
{
    return kindOfType(typeText) == ValueKind::String ? numberInParens(typeText) : 0;
}

int scaleOfType(const QString &typeText)
{
    return kindOfType(typeText) == ValueKind::Decimal ? numberInParens(typeText) : 0;
}

QString editStyleOf(const DwObject &obj)
{
    static const char *const kinds[] = {"dddw", "ddlb", "editmask", "checkbox", "radiobuttons", "edit"};
    // The first attribute in source order that belongs to a style decides the answer; the order of
    // kinds does not matter. A name such as "font.face" has a dot but no style head, so the search
    // goes on.
    for (const auto &e : obj.attrs.entries()) {
        const int dot = e.key.indexOf(QLatin1Char('.'));
        if (dot <= 0)
            continue;
        const QStringView head = QStringView(e.key).left(dot);
        for (const char *k : kinds) {
            if (head == QLatin1String(k))
                return QString::fromLatin1(k);
        }
    }
    // A column object with no style attribute counts as "edit", while other kinds get an empty
    // string.
    return obj.kind == QLatin1String("column") ? QStringLiteral("edit") : QString();
}

// Splits at "/" and then at the first tab. "Active\t1/Closed\t0/" gives (Active, 1) and (Closed,
// 0), and the empty piece after the last "/" is dropped. An empty piece in the middle stays as a
// pair of empty strings.
std::vector<std::pair<QString, QString>> parseCodeTable(const QString &values)
{
    std::vector<std::pair<QString, QString>> out;
    if (values.isEmpty())
        return out;
    const QStringList items = values.split(QLatin1Char('/'));
    for (int i = 0; i < items.size(); ++i) {
        const QString &item = items[i];
        if (item.isEmpty() && i == items.size() - 1)
            break;  // the final "/" some tables end with
        const int tab = item.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            out.emplace_back(item, item);
        else
            out.emplace_back(item.left(tab), item.mid(tab + 1));
    }
    return out;
}

// ------------------------------------------------------------ equality

bool ColumnDef::operator==(const ColumnDef &o) const
{
    // QString treats a null and an empty string as equal, so isNull is compared as well: no
    // initial value and an initial value of "" are different definitions.
    return name == o.name && type == o.type && dbname == o.dbname && key == o.key && updatable == o.updatable
        && updateWhereClause == o.updateWhereClause && values == o.values && initial == o.initial
        && initial.isNull() == o.initial.isNull() && other == o.other;
}

bool TableDef::operator==(const TableDef &o) const
{
    return columns == o.columns && retrieve == o.retrieve && updateTable == o.updateTable && arguments == o.arguments
        && sort == o.sort && filter == o.filter && other == o.other;
}

bool DwObject::operator==(const DwObject &o) const
{
    return kind == o.kind && name == o.name && band == o.band && id == o.id && attrs == o.attrs;
}

bool Definition::operator==(const Definition &o) const
{
    // The vectors compare element by element, so the same objects in another order make the
    // definitions unequal.
    return release == o.release && datawindow == o.datawindow && header == o.header && detail == o.detail
        && summary == o.summary && footer == o.footer && table == o.table && groups == o.groups
        && objects == o.objects && rawItems == o.rawItems;
}

// ------------------------------------------------------------ lookups

int Definition::objectIndex(const QString &name) const
{
    // Objects may be unnamed. Without this test an empty name would match the first of them.
    if (name.isEmpty())
        return -1;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

DwObject *Definition::objectByName(const QString &name)
{
    const int i = objectIndex(name);
    return i < 0 ? nullptr : &objects[size_t(i)];
}

const DwObject *Definition::objectByName(const QString &name) const
{
    const int i = objectIndex(name);
    return i < 0 ? nullptr : &objects[size_t(i)];
}

DwObject *Definition::objectForColumn(int id)
{
    for (auto &o : objects) {
        // The kind is tested too, because an id is a column number only on column objects. If
        // several objects show the same column, the first one is returned.
        if (o.id == id && o.kind == QLatin1String("column"))
            return &o;
    }
    return nullptr;
}

const DwObject *Definition::objectForColumn(int id) const
{
    // The cast is sound because the other overload only reads, and the result goes back to const
    // here.
    return const_cast<Definition *>(this)->objectForColumn(id);
}

int Definition::columnIndex(const QString &name) const
{
    const QString n = name.trimmed();
    // "#n" is taken as a number and is not tried as a name. With five columns "#3" gives 3, while
    // "#9" and "#x" give 0.
    if (n.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const int i = n.mid(1).toInt(&ok);
        return ok && i >= 1 && i <= columnCount() ? i : 0;
    }
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (table.columns[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return int(i) + 1;
    }
    return 0;
}

const ColumnDef *Definition::column(int index1) const
{
    return index1 >= 1 && index1 <= columnCount() ? &table.columns[size_t(index1 - 1)] : nullptr;
}

ColumnDef *Definition::column(int index1)
{
    return index1 >= 1 && index1 <= columnCount() ? &table.columns[size_t(index1 - 1)] : nullptr;
}

GroupDef *Definition::group(int level)
{
    // Levels are compared by value, so this does not depend on a group's position in the vector.
    for (auto &g : groups) {
        if (g.level == level)
            return &g;
    }
    return nullptr;
}

const GroupDef *Definition::group(int level) const
{
    return const_cast<Definition *>(this)->group(level);
}

BandDef *Definition::band(const QString &name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("header"))
        return &header;
    if (n == QLatin1String("detail"))
        return &detail;
    if (n == QLatin1String("summary"))
        return &summary;
    if (n == QLatin1String("footer"))
        return &footer;
    return nullptr;
}

const BandDef *Definition::band(const QString &name) const
{
    return const_cast<Definition *>(this)->band(name);
}

int Definition::bandHeight(const QString &name) const
{
    // The four plain bands are tried first. "header.1" is not one of them, so it goes on to be
    // split into kind "header" and level 1, and the height comes from that group's
    // "header.height".
    if (const BandDef *b = band(name))
        return b->height();
    const QString n = name.toLower();
    const int dot = n.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    const QString kind = n.left(dot);
    if (kind != QLatin1String("header") && kind != QLatin1String("trailer"))
        return 0;
    bool ok = false;
    const int level = n.mid(dot + 1).toInt(&ok);
    const GroupDef *g = ok ? group(level) : nullptr;
    return g ? g->attrs.value(kind + QLatin1String(".height"), QStringLiteral("0")).toInt() : 0;
}

// ------------------------------------------------------------ loading

bool loadDefinitionText(const QString &name, QString &text)
{
    // Names arrive as data (navigation rows, DataObject strings): only plain
    // object names may become a path.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        return false;
    // Object names are case-insensitive; the files are named in lower case.
    QStringList files{name + QLatin1String(".srd")};
    // The spelling as given is tried first; the lower-case name is added only when it differs, so
    // that no file is tried twice.
    if (name != name.toLower())
        files << name.toLower() + QLatin1String(".srd");
    // Compiled-in resources win over the source directory. When nothing can be opened, text is
    // left untouched.
    for (const QString &file : files) {
        QFile res(QLatin1String(":/datawindows/") + file);
        if (res.open(QIODevice::ReadOnly)) {
            text = QString::fromUtf8(res.readAll());
            return true;
        }
    }
    const QByteArray dir = qgetenv("VARN_SOURCE_DIR");
    if (!dir.isEmpty()) {
        for (const QString &file : files) {
            QFile f(QDir(QString::fromLocal8Bit(dir)).filePath(QLatin1String("datawindows/") + file));
            if (f.open(QIODevice::ReadOnly)) {
                text = QString::fromUtf8(f.readAll());
                return true;
            }
        }
    }
    return false;
}

} // namespace rt::dw
