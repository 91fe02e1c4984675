// An HTML document, UTF-8, holding one table: its border, cellpadding and
// cellspacing from the definition's htmltable(…) settings, a heading row
// when headings are asked for, one <tr> a row. Every text is escaped.
#include "runtime/dw/saveas/saveas.h"

#include "runtime/dw/syntax/reader.h"

namespace rt::dw {

namespace {

// Appends the text with & < > " escaped.
void appendEscaped(QString &out, const QString &s)
{
    // Text is copied in runs: start marks the first character not yet written, and each special
    // character flushes the run before it. For a<b the loop writes "a" and "&lt;" at i = 1 and
    // sets start to 2; the append after the loop adds "b". Without that last append a text with
    // nothing to escape would come out empty.
    const QStringView v(s);
    qsizetype start = 0;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char16_t c = v[i].unicode();
        const char *entity = c == u'&' ? "&amp;" : c == u'<' ? "&lt;" : c == u'>' ? "&gt;" : c == u'"' ? "&quot;" : nullptr;
        if (!entity)
            continue;
        out += v.mid(start, i - start);
        out += QLatin1String(entity);
        start = i + 1;
    }
    out += v.mid(start);
}

QString escaped(const QString &s)
{
    QString out;
    appendEscaped(out, s);
    return out;
}

// With several htmltable items the last one that parses wins, since a list the reader rejects
// leaves attrs as it was. No item at all gives an empty map, and the table then gets no
// attributes.
AttrMap htmlSettings(const Definition &def)
{
    AttrMap attrs;
    for (const RawItem &item : def.rawItems) {
        if (item.keyword.compare(QLatin1String("htmltable"), Qt::CaseInsensitive) != 0)
            continue;
        const QString text = item.body + u')';
        detail::SyntaxReader r(text);
        AttrMap read;
        if (r.readAttrList(read))
            attrs = read;
    }
    return attrs;
}

} // namespace

bool writeHtmlTable(DWBase &dw, QIODevice &out, bool heading, QString &error)
{
    // The definition is checked before SaveOutput is made, so this refusal writes no byte to the
    // device.
    const Definition *def = dw.definition();
    if (!def) {
        error = QStringLiteral("没有数据窗口对象。");
        return false;
    }
    const auto cols = saveColumns(dw);
    const AttrMap settings = htmlSettings(*def);
    QString table = QStringLiteral("<table");
    // A setting is written from the parsed number, not from its text, so it needs no escaping. A
    // missing setting, "abc" or "-1" fails the test and its attribute is left out; "0" is kept.
    for (const char *name : {"border", "cellpadding", "cellspacing"}) {
        const QString v = settings.value(QLatin1String(name));
        bool ok = false;
        const int n = v.toInt(&ok);
        if (ok && n >= 0)
            table += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name)).arg(n);
    }
    table += u'>';
    const bool nowrap = settings.value(QStringLiteral("nowrap")).compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    const QString td = nowrap ? QStringLiteral("<td nowrap>") : QStringLiteral("<td>");
    const QString th = nowrap ? QStringLiteral("<th nowrap>") : QStringLiteral("<th>");

    SaveOutput o(out, error);
    QString title = dw.describe(QStringLiteral("DataWindow.Table.UpdateTable"));
    // describe can answer "!" or "?" in place of a table name; either one leaves the title empty.
    if (title == QLatin1String("!") || title == QLatin1String("?"))
        title.clear();
    o.utf8(QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>") + escaped(title)
           + QStringLiteral("</title>\r\n</head>\r\n<body>\r\n") + table + QStringLiteral("\r\n"));
    if (heading) {
        QString line = QStringLiteral("<tr>");
        for (const SaveColumn &c : cols)
            line += th + escaped(c.heading) + QStringLiteral("</th>");
        o.utf8(line + QStringLiteral("</tr>\r\n"));
    }
    const long rows = dw.rowCount();
    QString line;
    // Rows count from 1. The o.ok() test ends the loop after a failed block, so a long list is not
    // formatted for nothing.
    for (long r = 1; r <= rows && o.ok(); ++r) {
        line = QStringLiteral("<tr>");
        for (const SaveColumn &c : cols) {
            line += td;
            appendEscaped(line, dw.getItemString(r, c.column));
            line += QLatin1String("</td>");
        }
        line += QLatin1String("</tr>\r\n");
        o.utf8(line);
    }
    // After a failure this tail is dropped by the output, and finish returns false with the
    // device's message in error.
    o.utf8(QStringLiteral("</table>\r\n</body>\r\n</html>\r\n"));
    return o.finish();
}

} // namespace rt::dw
