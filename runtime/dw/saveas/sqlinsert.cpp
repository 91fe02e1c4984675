// SQL statements: one INSERT INTO <update table> (<columns>) VALUES (…); a
// row, UTF-8. Columns by their database names; texts, dates and times in
// '…' with '' for a quote, numbers bare, NULL for null.
#include "runtime/dw/saveas/saveas.h"

#include "runtime/core/value.h"

#include <QRegularExpression>

namespace rt::dw {

namespace {

// A plain ASCII name stays bare. Any other name, such as one with a space, a leading digit or
// Chinese characters, goes in double quotes with inner quotes doubled: a"b becomes "a""b".
QString identifier(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(name).hasMatch())
        return name;
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QString sqlText(const QString &s)
{
    QString q = s;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

// "table.column" → column; "column" stays.
QString columnPart(const QString &dbname)
{
    const qsizetype dot = dbname.lastIndexOf(u'.');
    return dot < 0 ? dbname : dbname.mid(dot + 1);
}

} // namespace

// The heading flag is ignored, since each statement names its columns. Both failures return before
// anything is written to out.
bool writeSqlInsert(DWBase &dw, QIODevice &out, bool, QString &error)
{
    const Definition *def = dw.definition();
    const auto cols = saveColumns(dw);
    if (!def || cols.empty()) {
        error = QStringLiteral("No column to write.");
        return false;
    }
    QString table = def->table.updateTable;
    // Without an update table, the first written column's database name supplies it. The cut is at
    // the last dot, so "fb_xsxx.bh" gives "fb_xsxx" and "a.b.c" keeps "a.b".
    if (table.isEmpty()) {
        const QString first = def->column(cols.front().column)->dbname;
        const qsizetype dot = first.lastIndexOf(u'.');
        if (dot > 0)
            table = first.left(dot);
    }
    if (table.isEmpty()) {
        error = QStringLiteral("The DataWindow names no table to insert into.");
        return false;
    }
    QStringList names;
    for (const SaveColumn &c : cols) {
        const QString db = def->column(c.column)->dbname;
        names << identifier(db.isEmpty() ? c.name : columnPart(db));
    }
    // Each dotted part is quoted on its own. Quoting "a.b" whole would make it one name containing
    // a dot.
    QStringList tableParts = table.split(u'.');
    for (QString &p : tableParts)
        p = identifier(p);
    const QString head = QStringLiteral("INSERT INTO ") + tableParts.join(u'.') + QStringLiteral(" (") + names.join(u',')
                         + QStringLiteral(") VALUES (");
    SaveOutput o(out, error);
    const long rows = dw.rowCount();
    QString line;
    // Rows count from 1, and the loop ends early once the output reports an error.
    for (long r = 1; r <= rows && o.ok(); ++r) {
        line = head;
        for (size_t k = 0; k < cols.size(); ++k) {
            if (k)
                line += u',';
            const QVariant v = dw.getItem(r, cols[k].column);
            // Null is tested before the type, so a null number or date also becomes NULL, while an
            // empty text is not null and becomes ''.
            if (isNull(v))
                line += QLatin1String("NULL");
            else if (cols[k].numeric())
                line += dw.getItemString(r, cols[k].column);
            else
                line += sqlText(dw.getItemString(r, cols[k].column));
        }
        line += QStringLiteral(");\r\n");
        o.utf8(line);
    }
    return o.finish();
}

} // namespace rt::dw
