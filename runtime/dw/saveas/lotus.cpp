// Lotus 1-2-3 worksheets, WKS (release 1A) and WK1 (release 2): binary
// records of a type, a length and a body, little-endian. BOF with the
// release, RANGE with the used cells, a LABEL ("'" + text + NUL, left
// aligned) or a NUMBER (double) per cell, EOF. Rows and columns count from
// 0; text in the system's code page, at most 240 bytes a label.
#include "runtime/dw/saveas/saveas.h"

#include "runtime/core/value.h"

namespace rt::dw {

namespace {

enum : int { kBof = 0, kEof = 1, kRange = 6, kNumber = 14, kLabel = 15 };
constexpr int kDefaultFormat = 0xFF;   // the worksheet's default format, unprotected
constexpr int kLabelBytes = 240;

void label(SaveOutput &o, int col, int row, const QString &text)
{
    const QByteArray b = cutAnsi(o.encodeAnsi(text), kLabelBytes);
    o.le16(kLabel);
    o.le16(int(5 + 1 + b.size() + 1));
    o.byte(char(kDefaultFormat));
    o.le16(col);
    o.le16(row);
    o.byte('\'');
    o.bytes(b);
    o.byte('\0');
}

void number(SaveOutput &o, int col, int row, double v)
{
    o.le16(kNumber);
    o.le16(13);
    o.byte(char(kDefaultFormat));
    o.le16(col);
    o.le16(row);
    o.f64(v);
}

bool writeLotus(DWBase &dw, QIODevice &out, bool heading, QString &error, int release)
{
    const auto cols = saveColumns(dw);
    const long rows = dw.rowCount() + (heading ? 1 : 0);
    if (rows > 65536 || cols.size() > 256) {
        error = QStringLiteral("A worksheet holds at most 65536 rows and 256 columns.");
        return false;
    }
    SaveOutput o(out, error);
    o.le16(kBof);
    o.le16(2);
    o.le16(release);
    o.le16(kRange);
    o.le16(8);
    o.le16(0);
    o.le16(0);
    o.le16(cols.empty() ? 0 : int(cols.size()) - 1);
    o.le16(rows > 0 ? int(rows - 1) : 0);
    int y = 0;
    if (heading) {
        for (size_t k = 0; k < cols.size(); ++k)
            label(o, int(k), y, cols[k].heading);
        ++y;
    }
    const long n = dw.rowCount();
    for (long r = 1; r <= n && o.ok(); ++r, ++y) {
        for (size_t k = 0; k < cols.size(); ++k) {
            const QVariant v = dw.getItem(r, cols[k].column);
            if (isNull(v))
                continue;
            if (cols[k].numeric())
                number(o, int(k), y, v.toDouble());
            else
                label(o, int(k), y, dw.getItemString(r, cols[k].column));
        }
    }
    o.le16(kEof);
    o.le16(0);
    return o.finish();
}

} // namespace

bool writeWks(DWBase &dw, QIODevice &out, bool heading, QString &error)
{
    return writeLotus(dw, out, heading, error, 0x0404);
}

bool writeWk1(DWBase &dw, QIODevice &out, bool heading, QString &error)
{
    return writeLotus(dw, out, heading, error, 0x0406);
}

} // namespace rt::dw
