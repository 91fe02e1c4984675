// SYLK: the symbolic link format of the spreadsheet programs. One record a
// line: ID, then a C record per cell (Y row, X column, K value: "text" or a
// number), then E. Text in the system's code page; a ";" inside a text is
// written twice and a line break becomes a blank, since the format is one
// record a line.
#include "runtime/dw/saveas/saveas.h"

#include "runtime/core/value.h"
#include "runtime/dw/data/coltype.h"

namespace rt::dw {

namespace {

// One C record of a text cell, appended to the row's records.
void textCell(QString &out, long row, size_t col, const QString &text)
{
    QString t = oneLine(text);
    t.replace(u';', QStringLiteral(";;"));
    out += QLatin1String("C;Y");
    out += QString::number(row);
    out += QLatin1String(";X");
    out += QString::number(col);
    out += QLatin1String(";K\"");
    out += t;
    out += QLatin1String("\"\r\n");
}

} // namespace

bool writeSylk(DWBase &dw, QIODevice &out, bool heading, QString &error)
{
    const auto cols = saveColumns(dw);
    SaveOutput o(out, error);
    o.bytes("ID;PVARN\r\n");
    long y = 0;
    QString records;
    if (heading) {
        ++y;
        for (size_t k = 0; k < cols.size(); ++k)
            textCell(records, y, k + 1, cols[k].heading);
        o.ansi(records);
    }
    const long rows = dw.rowCount();
    for (long r = 1; r <= rows && o.ok(); ++r) {
        ++y;
        records.clear();
        for (size_t k = 0; k < cols.size(); ++k) {
            const QVariant v = dw.getItem(r, cols[k].column);
            if (isNull(v))
                continue;
            if (cols[k].numeric()) {
                records += QLatin1String("C;Y");
                records += QString::number(y);
                records += QLatin1String(";X");
                records += QString::number(k + 1);
                records += QLatin1String(";K");
                records += plainNumber(v.toDouble());
                records += QLatin1String("\r\n");
            } else {
                textCell(records, y, k + 1, dw.getItemString(r, cols[k].column));
            }
        }
        o.ansi(records);
    }
    o.bytes("E\r\n");
    return o.finish();
}

} // namespace rt::dw
