// dBASE tables, II and III. A header with the record count and one
// descriptor per column (name cut to 10 bytes and kept unique, type,
// width, decimals), then fixed-width records behind a deletion byte. Text
// (C) in the system's code page, cut to the field's width without halving a
// character; numbers (N) right-aligned with the column's scale; dates (D,
// dBASE III only) as yyyymmdd. A null is a blank field.
//
// dBASE II: 8-byte header, 16-byte descriptors, 0x0D, records from byte
// 521; at most 32 fields and 65535 records. dBASE III: 32-byte header with
// the language byte of the GBK code page, 32-byte descriptors, 0x0D,
// records, 0x1A.
#include "runtime/dw/saveas/saveas.h"

#include "runtime/core/value.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <cctype>

namespace rt::dw {

namespace {

constexpr int kLanguageGbk = 0x4D;

struct Field {
    QByteArray name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
};

QByteArray fieldName(const QString &column, QSet<QByteArray> &used)
{
    QByteArray base = QString(column).toUpper().toLatin1();
    for (char &c : base)
        if (!(std::isalnum(uchar(c)) || c == '_'))
            c = '_';
    if (base.isEmpty())
        base = "F";
    QByteArray name = base.left(10);
    for (int k = 2; used.contains(name); ++k) {
        const QByteArray tail = '_' + QByteArray::number(k);
        name = base.left(10 - tail.size()) + tail;
    }
    used.insert(name);
    return name;
}

std::vector<Field> fieldsOf(const std::vector<SaveColumn> &cols, bool three)
{
    std::vector<Field> fields;
    QSet<QByteArray> used;
    for (const SaveColumn &c : cols) {
        Field f;
        f.name = fieldName(c.name, used);
        switch (c.kind) {
        case ValueKind::Long:
            f.type = 'N';
            f.width = 11;
            break;
        case ValueKind::Decimal:
            f.type = 'N';
            f.width = 18;
            f.decimals = std::min(c.scale, 15);
            break;
        case ValueKind::Number:
            f.type = 'N';
            f.width = 19;
            f.decimals = 6;
            break;
        case ValueKind::Date:
            f.type = three ? 'D' : 'C';
            f.width = three ? 8 : 10;
            break;
        case ValueKind::DateTime:
            f.width = 19;
            break;
        case ValueKind::Time:
            f.width = 8;
            break;
        case ValueKind::String:
            f.width = c.length > 0 && c.length < 254 ? c.length : 254;
            break;
        }
        fields.push_back(f);
    }
    return fields;
}

// One field of a record, exactly f.width bytes; false when a number does
// not fit.
bool fieldBytes(SaveOutput &o, const Field &f, const QVariant &v, const QString &text, QByteArray &rec)
{
    if (isNull(v)) {
        rec.append(f.width, ' ');
        return true;
    }
    if (f.type == 'N') {
        const QByteArray n = QByteArray::number(v.toDouble(), 'f', f.decimals);
        if (n.size() > f.width)
            return false;
        rec.append(f.width - n.size(), ' ');
        rec.append(n);
        return true;
    }
    if (f.type == 'D') {
        rec.append(v.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1().leftJustified(8, ' ', true));
        return true;
    }
    // plain ASCII goes straight in; other text through the code page
    bool ascii = text.size() <= f.width;
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            ascii = false;
    if (ascii) {
        for (QChar c : text)
            rec.append(char(c.unicode()));
        rec.append(f.width - text.size(), ' ');
        return true;
    }
    const QByteArray b = cutAnsi(o.encodeAnsi(text), f.width);
    rec.append(b);
    rec.append(f.width - b.size(), ' ');
    return true;
}

bool writeDbase(DWBase &dw, QIODevice &out, QString &error, bool three)
{
    const auto cols = saveColumns(dw);
    const std::vector<Field> fields = fieldsOf(cols, three);
    const long rows = dw.rowCount();
    if (fields.empty()) {
        error = QStringLiteral("A dBASE table needs at least one field.");
        return false;
    }
    int recordLength = 1;
    for (const Field &f : fields)
        recordLength += f.width;
    if (!three && (fields.size() > 32 || rows > 65535 || recordLength > 1000)) {
        error = QStringLiteral("A dBASE II table holds at most 32 fields, 1000 bytes a record and 65535 records.");
        return false;
    }
    if (three && (fields.size() > 255 || recordLength > 65535)) {
        error = QStringLiteral("A dBASE III table holds at most 255 fields and 65535 bytes a record.");
        return false;
    }
    SaveOutput o(out, error);
    const QDate today = QDate::currentDate();
    if (three) {
        o.byte(0x03);
        o.byte(char(today.year() - 1900));
        o.byte(char(today.month()));
        o.byte(char(today.day()));
        o.le32(quint32(rows));
        o.le16(int(32 + 32 * fields.size() + 1));
        o.le16(recordLength);
        QByteArray reserved(20, '\0');
        reserved[29 - 12] = char(kLanguageGbk);
        o.bytes(reserved);
        for (const Field &f : fields) {
            o.bytes(f.name.leftJustified(11, '\0', true));
            o.byte(f.type);
            o.le32(0);
            o.byte(char(f.width));
            o.byte(char(f.decimals));
            o.bytes(QByteArray(14, '\0'));
        }
        o.byte(0x0D);
    } else {
        o.byte(0x02);
        o.le16(int(rows));
        o.byte(char(today.month()));
        o.byte(char(today.day()));
        o.byte(char(today.year() % 100));
        o.le16(recordLength);
        int address = 1;
        for (const Field &f : fields) {
            o.bytes(f.name.leftJustified(11, '\0', true));
            o.byte(f.type);
            o.byte(char(f.width));
            o.le16(address);
            o.byte(char(f.decimals));
            address += f.width;
        }
        o.byte(0x0D);
        o.bytes(QByteArray(int(521 - 8 - 16 * fields.size() - 1), '\0'));
    }
    QByteArray rec;
    rec.reserve(recordLength);
    for (long r = 1; r <= rows && o.ok(); ++r) {
        rec.clear();
        rec.append(' ');
        for (size_t k = 0; k < fields.size(); ++k) {
            const QVariant v = dw.getItem(r, cols[k].column);
            const QString text = fields[k].type == 'C' && !isNull(v) ? dw.getItemString(r, cols[k].column) : QString();
            if (!fieldBytes(o, fields[k], v, text, rec)) {
                error = QStringLiteral("Row %1: the value of %2 does not fit a field of %3 digits.")
                            .arg(r)
                            .arg(cols[k].name)
                            .arg(fields[k].width);
                return false;
            }
        }
        o.bytes(rec);
    }
    if (three)
        o.byte(0x1A);
    return o.finish();
}

} // namespace

bool writeDbase2(DWBase &dw, QIODevice &out, bool, QString &error)
{
    return writeDbase(dw, out, error, false);
}

bool writeDbase3(DWBase &dw, QIODevice &out, bool, QString &error)
{
    return writeDbase(dw, out, error, true);
}

} // namespace rt::dw
