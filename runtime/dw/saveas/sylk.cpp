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

void textCell(SaveOutput &o, long row, size_t col, const QString &text)
{
    QString t = oneLine(text);
    t.replace(u';', QStringLiteral(";;"));
    o.bytes("C;Y" + QByteArray::number(qlonglong(row)) + ";X" + QByteArray::number(qulonglong(col)) + ";K\"");
    o.ansi(t);
    o.bytes("\"\r\n");
}

} // namespace

bool writeSylk(DWBase &dw, QIODevice &out, bool heading, QString &error)
{
    const auto cols = saveColumns(dw);
    SaveOutput o(out, error);
    o.bytes("ID;PVARN\r\n");
    long y = 0;
    if (heading) {
        ++y;
        for (size_t k = 0; k < cols.size(); ++k)
            textCell(o, y, k + 1, cols[k].heading);
    }
    const long rows = dw.rowCount();
    for (long r = 1; r <= rows && o.ok(); ++r) {
        ++y;
        for (size_t k = 0; k < cols.size(); ++k) {
            const QVariant v = dw.getItem(r, cols[k].column);
            if (isNull(v))
                continue;
            if (cols[k].numeric())
                o.bytes("C;Y" + QByteArray::number(qlonglong(y)) + ";X" + QByteArray::number(qulonglong(k + 1)) + ";K"
                        + plainNumber(v.toDouble()).toLatin1() + "\r\n");
            else
                textCell(o, y, k + 1, dw.getItemString(r, cols[k].column));
        }
    }
    o.bytes("E\r\n");
    return o.finish();
}

} // namespace rt::dw
