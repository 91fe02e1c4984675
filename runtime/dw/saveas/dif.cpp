// DIF, the data interchange format: a header of TABLE, VECTORS (columns),
// TUPLES (rows) and DATA items, then per row BOT and one item per cell
// ("1,0" and a quoted text, or "0,<number>" and V), then EOD. Every part of
// an item is a line of its own; text in the system's code page, a line
// break inside it as a blank.
#include "runtime/dw/saveas/saveas.h"

#include "runtime/core/value.h"
#include "runtime/dw/data/coltype.h"

namespace rt::dw {

namespace {

void textItem(SaveOutput &o, const QString &text)
{
    o.bytes("1,0\r\n\"");
    o.ansi(oneLine(text));
    o.bytes("\"\r\n");
}

} // namespace

bool writeDif(DWBase &dw, QIODevice &out, bool heading, QString &error)
{
    const auto cols = saveColumns(dw);
    const long rows = dw.rowCount();
    SaveOutput o(out, error);
    o.bytes("TABLE\r\n0,1\r\n\"\"\r\n");
    o.bytes("VECTORS\r\n0," + QByteArray::number(qulonglong(cols.size())) + "\r\n\"\"\r\n");
    o.bytes("TUPLES\r\n0," + QByteArray::number(qlonglong(rows + (heading ? 1 : 0))) + "\r\n\"\"\r\n");
    o.bytes("DATA\r\n0,0\r\n\"\"\r\n");
    if (heading) {
        o.bytes("-1,0\r\nBOT\r\n");
        for (const SaveColumn &c : cols)
            textItem(o, c.heading);
    }
    for (long r = 1; r <= rows && o.ok(); ++r) {
        o.bytes("-1,0\r\nBOT\r\n");
        for (const SaveColumn &c : cols) {
            const QVariant v = dw.getItem(r, c.column);
            if (isNull(v))
                o.bytes("1,0\r\n\"\"\r\n");
            else if (c.numeric())
                o.bytes("0," + plainNumber(v.toDouble()).toLatin1() + "\r\nV\r\n");
            else
                textItem(o, dw.getItemString(r, c.column));
        }
    }
    o.bytes("-1,0\r\nEOD\r\n");
    return o.finish();
}

} // namespace rt::dw
