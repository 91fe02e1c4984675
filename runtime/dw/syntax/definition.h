#pragma once
// The DataWindow definition model: what a definition's source text says, in
// memory. The parser fills it, Describe/Modify read and change it, the writer
// turns it back into source text, and the data side and the view read it.
//
// Names are case-insensitive everywhere. Attribute values keep how they were
// written (bare, "…", '…' or a parenthesised list) so that writing a
// definition back loses nothing; callers see the plain text.

#include "runtime/dw/data/valuekind.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace rt::dw {

// How an attribute value was written in the source text.
enum class Quote : char {
    Bare = 0,      // type=char(30), name=c1
    Double = '"',  // text="C1"
    Single = '\'', // x1='500'
    Paren = '(',   // a parenthesised value kept verbatim: by=("class")
};

// One attribute value: its plain text (escapes resolved; for Quote::Paren the
// text between the parentheses as written) and its quoting. Two values are
// equal when they say the same: bare and quoted forms of one text are equal.
struct AttrValue {
    QString text;
    Quote quote = Quote::Bare;
    bool operator==(const AttrValue &o) const
    {
        return text == o.text && ((quote == Quote::Paren) == (o.quote == Quote::Paren));
    }
};

// Attributes of one item in source order, looked up case-insensitively by
// their (dotted) names: "x", "font.face", "edit.limit", "dddw.name",
// "background.color", "visible", "expression", "format".
class AttrMap {
public:
    struct Entry {
        QString name;  // as written (or as first set)
        QString key;   // lower-case name for lookup
        AttrValue value;
        bool operator==(const Entry &o) const { return key == o.key && value == o.value; }
    };

    bool contains(const QString &name) const { return indexOf(name) >= 0; }
    // Plain text of an attribute; `fallback` when absent.
    QString value(const QString &name, const QString &fallback = QString()) const;
    const AttrValue *find(const QString &name) const;
    AttrValue *find(const QString &name);
    // Sets an attribute: an existing one keeps its place and its quoting,
    // a new one is appended with `quoteIfNew`.
    void set(const QString &name, const QString &text, Quote quoteIfNew = Quote::Double);
    // Sets text and quoting exactly (the parser uses it).
    void setRaw(const QString &name, const AttrValue &value);
    bool remove(const QString &name);
    // Removes every attribute whose name starts with `prefix` (e.g. "dddw.").
    void removePrefix(const QString &prefix);
    int indexOf(const QString &name) const;
    int size() const { return int(m_entries.size()); }
    bool empty() const { return m_entries.empty(); }
    const std::vector<Entry> &entries() const { return m_entries; }
    bool operator==(const AttrMap &o) const { return m_entries == o.m_entries; }

private:
    std::vector<Entry> m_entries;
};

// The kind of value a column holds, from its type text:
// "char(30)" → String, "long"/"int"/"ulong" → Long, "number"/"real"/"double"
// → Number, "decimal(2)" → Decimal, "date", "datetime"/"timestamp", "time".
// Unknown text → String.
ValueKind kindOfType(const QString &typeText);
// The n of "char(n)" (0 when none) and of "decimal(n)" (0 when none).
int charLengthOfType(const QString &typeText);
int scaleOfType(const QString &typeText);

// One column of the table: `column=(type=char(30) update=yes
// updatewhereclause=yes key=yes name=username dbname="sys_user.username"
// values="…" initial="…")`.
struct ColumnDef {
    QString name;
    QString type;            // as written: "char(30)", "long", "decimal(2)", "number", "date", "datetime"
    QString dbname;          // "table.column" or "column"
    bool key = false;        // key=yes
    bool updatable = false;  // update=yes
    bool updateWhereClause = true;  // updatewhereclause=yes|no
    QString values;          // code table "display\tdata/display\tdata", empty when none
    QString initial;         // initial value text; a null QString when none
    AttrMap other;           // every other attribute, verbatim (validation, …)

    ValueKind kind() const { return kindOfType(type); }
    int charLength() const { return charLengthOfType(type); }
    int scale() const { return scaleOfType(type); }
    bool operator==(const ColumnDef &o) const;
};

// A retrieval argument: `arguments=(("ls_code", string))`.
struct ArgumentDef {
    QString name;
    QString type;  // string, number, date, datetime, time, …
    bool operator==(const ArgumentDef &o) const { return name == o.name && type == o.type; }
};

// `table(column=(…) … retrieve="…" update="sys_user" updatewhere=1
// updatekeyinplace=no arguments=((…)) sort="bh A" filter="…")`.
struct TableDef {
    std::vector<ColumnDef> columns;
    QString retrieve;        // SELECT text; empty for an external source
    QString updateTable;     // update="…"
    std::vector<ArgumentDef> arguments;
    QString sort;            // "bh A" or "case(…) A username A"
    QString filter;
    AttrMap other;           // updatewhere, updatekeyinplace, procedure, …
    bool operator==(const TableDef &o) const;
};

// A band: header, detail, summary, footer. Attributes: height, color, …
struct BandDef {
    AttrMap attrs;
    int height() const { return attrs.value(QStringLiteral("height"), QStringLiteral("0")).toInt(); }
    bool operator==(const BandDef &o) const { return attrs == o.attrs; }
};

// `group(level=1 header.height=76 trailer.height=0 by=("class") …)`.
// The group's bands are "header.<level>" and "trailer.<level>"; their
// attributes live here as "header.height", "trailer.color", …
struct GroupDef {
    int level = 1;
    QStringList by;          // column names (or #n) the group breaks on
    AttrMap attrs;           // everything else, verbatim
    bool operator==(const GroupDef &o) const { return level == o.level && by == o.by && attrs == o.attrs; }
};

// One object of the layout: text, column, compute, line, bitmap, rectangle,
// roundrectangle, ellipse, graph, report, button, groupbox.
struct DwObject {
    QString kind;            // lower case: "text", "column", "compute", "line", …
    QString name;            // may be empty for unnamed objects
    QString band;            // "header", "detail", "summary", "footer", "header.1", "trailer.1", "foreground", "background"
    int id = 0;              // column objects: the column number (1-based)
    AttrMap attrs;           // every other attribute in order: x, y, width, font.face, edit.limit, …
    bool operator==(const DwObject &o) const;
};

// The edit style of a column object from its attributes: "edit", "ddlb",
// "dddw", "editmask", "checkbox", "radiobuttons"; "" for other objects.
QString editStyleOf(const DwObject &obj);

// A code table "display\tdata/display\tdata[/]" as (display, data) pairs;
// an item without a tab is both.
std::vector<std::pair<QString, QString>> parseCodeTable(const QString &values);

// An item the model does not interpret (htmltable, export.xml, data, …):
// kept verbatim, the text between its parentheses as written.
struct RawItem {
    QString keyword;
    QString body;
    bool operator==(const RawItem &o) const { return keyword == o.keyword && body == o.body; }
};

struct Definition {
    int release = 0;         // 0 when the text has no `release N;`
    AttrMap datawindow;      // units, color, processing, print.*, grid.lines, …
    BandDef header, detail, summary, footer;
    TableDef table;
    std::vector<GroupDef> groups;      // in level order
    std::vector<DwObject> objects;     // in source order (drawing order)
    std::vector<RawItem> rawItems;     // in source order, written after the objects

    // Object by name, case-insensitively; nullptr when none.
    DwObject *objectByName(const QString &name);
    const DwObject *objectByName(const QString &name) const;
    int objectIndex(const QString &name) const;   // -1 when none
    // The column object showing column `id`; nullptr when none.
    DwObject *objectForColumn(int id);
    const DwObject *objectForColumn(int id) const;
    // 1-based number of a column by name (case-insensitive) or "#n";
    // 0 when there is none.
    int columnIndex(const QString &name) const;
    int columnCount() const { return int(table.columns.size()); }
    const ColumnDef *column(int index1) const;    // nullptr outside 1..count
    ColumnDef *column(int index1);
    GroupDef *group(int level);
    const GroupDef *group(int level) const;
    // Band attributes by band name ("header", "detail", "summary", "footer");
    // nullptr for others.
    BandDef *band(const QString &name);
    const BandDef *band(const QString &name) const;
    // Height of any band including "header.1"/"trailer.1"; 0 when unknown.
    int bandHeight(const QString &name) const;
    // DataWindow.Processing: 0 tabular/freeform/group, 1 grid, 3 graph.
    int processing() const { return datawindow.value(QStringLiteral("processing"), QStringLiteral("0")).toInt(); }

    bool operator==(const Definition &o) const;
};

// Parses definition source text. On failure returns false and `error` says
// what is wrong and where ("line 1, column 57: …"); `def` is then undefined.
bool parseDefinition(const QString &text, Definition &def, QString &error);
// Writes a definition as source text that parses back to the same model.
QString writeDefinition(const Definition &def);

// Source text of the definition named `name` ("dw_user_brow"): the resource
// ":/datawindows/<name>.srd", else $VARN_SOURCE_DIR/datawindows/<name>.srd.
// False when neither exists.
bool loadDefinitionText(const QString &name, QString &text);

} // namespace rt::dw
