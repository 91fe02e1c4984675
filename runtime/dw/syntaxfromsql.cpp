/*
 * Builds DataWindow source from the result columns that the transaction reports for a SELECT. The
 * style is checked first, then the SELECT is described, and then the update table and its primary
 * key are found, because the update and key flags of each column depend on them. One loop over the
 * columns fills the table definition and two lists, header texts and detail columns, which share a
 * running x position. Everything gathers in one dw::Definition, and dw::writeDefinition turns it
 * into the returned text. A refusal returns an empty string with a message in `errors`.
 */
#include "runtime/dw/syntaxfromsql.h"

#include "runtime/dw/data/coltype.h"
#include "runtime/dw/data/sqltext.h"
#include "runtime/dw/syntax/definition.h"
#include "runtime/sql/transaction.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlIndex>

namespace rt {

namespace {

// A column name usable in expressions: letters, digits and "_", not
// starting with a digit.
QString cleanName(const QString &raw, int index)
{
    // Letters are Unicode letters, so a Chinese column name survives. Other characters become one
    // underscore each: "Unit Price" gives unit_price.
    QString n;
    for (QChar c : raw.trimmed().toLower())
        n += c.isLetterOrNumber() || c == u'_' ? c : QChar(u'_');
    // A name with nothing usable left is replaced by its 1-based position: "*" as third column
    // turns into "_" and then into compute_0003. The empty test comes first because n[0] needs a
    // character.
    if (n.isEmpty() || n[0].isDigit() || n.count(u'_') == n.size())
        n = QStringLiteral("compute_%1").arg(index, 4, 10, QChar(u'0'));
    return n;
}

// The style's presentation: "Style(Type=grid)" and the like.
bool presentation(const QString &style, int &processing)
{
    // The type may stand anywhere in the style text and in any case. A style without one counts as
    // grid; another type, such as "Type=form", is refused and leaves `processing` as it was.
    static const QRegularExpression re(QStringLiteral("type\\s*=\\s*([a-z]+)"), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(style);
    const QString type = m.hasMatch() ? m.captured(1).toLower() : QStringLiteral("grid");
    if (type == QLatin1String("grid"))
        processing = 1;
    else if (type == QLatin1String("tabular"))
        processing = 0;
    else
        return false;
    return true;
}

// Shared by header texts and columns, so that a heading and the values below it get the same font.
void font(dw::AttrMap &a)
{
    a.set(QStringLiteral("font.face"), QStringLiteral("宋体"));
    a.set(QStringLiteral("font.height"), QStringLiteral("-9"));
    a.set(QStringLiteral("font.weight"), QStringLiteral("400"));
    a.set(QStringLiteral("font.family"), QStringLiteral("2"));
    a.set(QStringLiteral("font.pitch"), QStringLiteral("2"));
    a.set(QStringLiteral("font.charset"), QStringLiteral("134"));
}

} // namespace

QString syntaxFromSQL(Transaction &trans, const QString &select, const QString &style, QString &errors)
{
    // Cleared at once, so that a text left by an earlier call cannot be taken for a failure of
    // this one.
    errors.clear();
    int processing = 1;
    if (!presentation(style, processing)) {
        errors = QStringLiteral("不支持的显示风格：") + style;
        return QString();
    }
    QList<Transaction::ColumnInfo> info;
    QString err;
    // The database's own text is preferred; the fixed one keeps `errors` from being empty when
    // there is none.
    if (!trans.describeSelect(select, info, err)) {
        errors = err.isEmpty() ? QStringLiteral("SELECT 语句无效。") : err;
        return QString();
    }
    if (info.isEmpty()) {
        errors = QStringLiteral("SELECT 语句没有返回任何列。");
        return QString();
    }
    // The table named in the statement comes first, then the table of the first result column. If
    // both are empty, no key is looked up, no column is updatable and no update table is written.
    QString table = dw::fromTable(select);
    if (table.isEmpty())
        table = info.first().table;
    QSet<QString> keys;
    if (!table.isEmpty()) {
        // Names are stored in lower case because the lookup below folds ci.name too. A table
        // without a primary key leaves the set empty, and then no column becomes a key.
        const QSqlIndex pk = trans.database().primaryIndex(table);
        for (int i = 0; i < pk.count(); ++i)
            keys.insert(pk.fieldName(i).toLower());
    }

    dw::Definition def;
    def.release = 8;
    // The null value marks the one attribute that is not constant: processing, which follows from
    // the style.
    const std::pair<const char *, const char *> dwAttrs[] = {
        {"units", "0"}, {"timer_interval", "0"}, {"color", "16777215"}, {"processing", nullptr},
        {"print.documentname", ""}, {"print.orientation", "0"}, {"print.margin.left", "110"},
        {"print.margin.right", "110"}, {"print.margin.top", "96"}, {"print.margin.bottom", "96"},
        {"print.paper.source", "0"}, {"print.paper.size", "0"}, {"print.prompt", "no"}, {"print.buttons", "no"},
        {"print.preview.buttons", "no"}, {"grid.lines", "0"}, {"selected.mouse", "no"},
    };
    for (const auto &[k, v] : dwAttrs) {
        const QString value = v ? QString::fromUtf8(v) : QString::number(processing);
        // An empty value has to be quoted, since written bare it would leave nothing after the
        // "=".
        def.datawindow.set(QString::fromUtf8(k), value,
                           value.isEmpty() ? dw::Quote::Double : dw::Quote::Bare);
    }
    def.header.attrs.set(QStringLiteral("height"), QStringLiteral("76"), dw::Quote::Bare);
    def.detail.attrs.set(QStringLiteral("height"), QStringLiteral("76"), dw::Quote::Bare);
    def.summary.attrs.set(QStringLiteral("height"), QStringLiteral("0"), dw::Quote::Bare);
    def.footer.attrs.set(QStringLiteral("height"), QStringLiteral("0"), dw::Quote::Bare);
    for (dw::BandDef *b : {&def.header, &def.summary, &def.footer, &def.detail})
        b->attrs.set(QStringLiteral("color"), QStringLiteral("536870912"));

    QSet<QString> used;
    std::vector<dw::DwObject> headers, columns;
    // Each column starts 9 units after the end of the one before: a first column 600 wide puts the
    // second at 9 + 600 + 9 = 618.
    int x = 9;
    for (int i = 0; i < info.size(); ++i) {
        const Transaction::ColumnInfo &ci = info[i];
        QString name = cleanName(ci.name, i + 1);
        // Names must be unique within the definition. Each candidate is tested against all names
        // given so far: for id, id_2, id the third column finds id_2 taken and becomes id_3.
        for (int k = 2; used.contains(name); ++k)
            name = cleanName(ci.name, i + 1) + u'_' + QString::number(k);
        used.insert(name);
        dw::ColType t;
        // A type that cannot be parsed does not fail the call; the column is treated as char(255).
        if (!dw::ColType::parse(ci.type, t))
            t = dw::ColType{dw::ColKind::Char, 255};
        dw::ColumnDef c;
        c.name = name;
        c.type = t.text();
        const QString colTable = ci.table.isEmpty() ? QString() : ci.table;
        c.dbname = colTable.isEmpty() ? ci.name : colTable + u'.' + ci.name;
        // Only columns known to come from the update table can be written back. A computed column
        // has no table, so its dbname is the plain name and it is not updatable; a column of a
        // joined table keeps its own table in dbname but is not updatable either.
        const bool inTable = !table.isEmpty() && (colTable.isEmpty() || colTable.compare(table, Qt::CaseInsensitive) == 0);
        c.updatable = inTable && !ci.table.isEmpty();
        c.key = c.updatable && keys.contains(ci.name.toLower());
        c.updateWhereClause = true;
        def.table.columns.push_back(c);

        // Texts take 20 units a character within 200 to 900: char(5) gives 200, char(30) gives
        // 600, char(60) gives 900.
        const int width = t.isString() ? std::clamp(t.size * 20, 200, 900) : (t.isTemporal() ? 400 : 300);
        dw::DwObject h;
        h.kind = QStringLiteral("text");
        h.name = name + QStringLiteral("_t");
        h.band = QStringLiteral("header");
        h.attrs.set(QStringLiteral("alignment"), QStringLiteral("2"));
        // The heading shows the name as the database gave it, while the object's name uses the
        // cleaned, unique form.
        h.attrs.set(QStringLiteral("text"), ci.name);
        h.attrs.set(QStringLiteral("border"), QStringLiteral("6"));
        h.attrs.set(QStringLiteral("color"), QStringLiteral("0"));
        h.attrs.set(QStringLiteral("x"), QString::number(x));
        h.attrs.set(QStringLiteral("y"), QStringLiteral("4"));
        h.attrs.set(QStringLiteral("height"), QStringLiteral("64"));
        h.attrs.set(QStringLiteral("width"), QString::number(width));
        font(h.attrs);
        h.attrs.set(QStringLiteral("background.mode"), QStringLiteral("2"));
        h.attrs.set(QStringLiteral("background.color"), QStringLiteral("79741120"));
        headers.push_back(h);

        dw::DwObject col;
        col.kind = QStringLiteral("column");
        col.name = name;
        col.band = QStringLiteral("detail");
        // The id is the 1-based place of the matching entry in def.table.columns, so both must be
        // added in the same turn of the loop.
        col.id = i + 1;
        col.attrs.set(QStringLiteral("alignment"), t.isNumeric() ? QStringLiteral("1") : QStringLiteral("0"));
        col.attrs.set(QStringLiteral("tabsequence"), QString::number(10 * (i + 1)), dw::Quote::Bare);
        col.attrs.set(QStringLiteral("border"), QStringLiteral("0"));
        col.attrs.set(QStringLiteral("color"), QStringLiteral("0"));
        col.attrs.set(QStringLiteral("x"), QString::number(x));
        col.attrs.set(QStringLiteral("y"), QStringLiteral("4"));
        col.attrs.set(QStringLiteral("height"), QStringLiteral("68"));
        col.attrs.set(QStringLiteral("width"), QString::number(width));
        col.attrs.set(QStringLiteral("format"), QStringLiteral("[general]"));
        // Only texts carry a length here; numbers and dates get 0.
        col.attrs.set(QStringLiteral("edit.limit"), QString::number(t.isString() ? t.size : 0), dw::Quote::Bare);
        col.attrs.set(QStringLiteral("edit.case"), QStringLiteral("any"), dw::Quote::Bare);
        col.attrs.set(QStringLiteral("edit.autoselect"), QStringLiteral("yes"), dw::Quote::Bare);
        col.attrs.set(QStringLiteral("edit.autohscroll"), QStringLiteral("yes"), dw::Quote::Bare);
        font(col.attrs);
        col.attrs.set(QStringLiteral("background.mode"), QStringLiteral("1"));
        col.attrs.set(QStringLiteral("background.color"), QStringLiteral("536870912"));
        columns.push_back(col);
        x += width + 9;
    }
    // The stored statement ends without semicolons, even repeated ones: "SELECT a FROM t ; ;"
    // becomes "SELECT a FROM t".
    QString text = select.trimmed();
    while (text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    def.table.retrieve = text;
    if (!table.isEmpty()) {
        def.table.updateTable = table;
        def.table.other.set(QStringLiteral("updatewhere"), QStringLiteral("0"), dw::Quote::Bare);
        def.table.other.set(QStringLiteral("updatekeyinplace"), QStringLiteral("no"), dw::Quote::Bare);
    }
    // Header texts are written before the columns, which is why the loop kept two lists. Both are
    // moved from here and must not be used afterwards.
    for (auto &h : headers)
        def.objects.push_back(std::move(h));
    for (auto &c : columns)
        def.objects.push_back(std::move(c));
    def.rawItems.push_back({QStringLiteral("htmltable"),
                            QStringLiteral("border=\"1\" cellpadding=\"0\" cellspacing=\"0\" generatecss=\"no\" nowrap=\"yes\"")});
    return dw::writeDefinition(def);
}

} // namespace rt
