// The readers of imported files: dBASE. (Text files in importers.cpp.)
#include "runtime/dw/import/importers.h"

#include "runtime/sys/files.h"

#include <QDate>
#include <QStringDecoder>

#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace rt::dw {

// ---- dBASE -----------------------------------------------------------------

QByteArray dbfCodePage(int languageByte)
{
    // Codes with no entry of their own, and 0 (which parseHeader also gives every dBASE II file),
    // end at GB18030, which reads text of code page 936 as well.
    switch (languageByte) {
    case 0x00:
    case 0x4D:
    case 0x7A: return "GB18030";
    case 0x01: return "IBM437";
    case 0x02: return "IBM850";
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59: return "windows-1252";
    case 0x4E:
    case 0x79: return "windows-949";
    case 0x4F:
    case 0x78: return "Big5";
    case 0x7B:
    case 0x13: return "Shift_JIS";
    case 0xC8: return "windows-1250";
    case 0xC9: return "windows-1251";
    case 0xCA: return "windows-1254";
    case 0xCB: return "windows-1253";
    case 0x7D: return "windows-1255";
    case 0x7E: return "windows-1256";
    case 0x50:
    case 0x7C: return "windows-874";
    default: return "GB18030";
    }
}

namespace {

// One column, in file order. The offset is the sum of the lengths before it: fields of 10, 8 and 1
// bytes lie at 0, 10 and 18.
struct Field {
    QByteArray name;
    char type = 'C';
    int length = 0;
    int offset = 0;   // within the record, after the deletion byte
};

quint16 le16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never reaches a
// sign bit. Bytes 2C 01 00 00 give 300.
quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Low byte first, the order le16 reads. The array must already reach at + 1.
void put16(QByteArray &b, int at, quint32 v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char((v >> 8) & 0xff);
}

void put32(QByteArray &b, int at, quint32 v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = char((v >> (8 * k)) & 0xff);
}

// The types fieldValue has a case for. One field of another type makes parseHeader refuse the
// whole file, so a new type has to be added in both places.
bool knownType(char t)
{
    return t == 'C' || t == 'N' || t == 'F' || t == 'D' || t == 'L' || t == 'M';
}

// Reads the header of a dBASE III or II file into fields and the place of
// the records. False when the bytes are not such a file.
bool parseHeader(const QByteArray &bytes, std::vector<Field> &fields, qsizetype &dataStart, int &recordLength,
                 qint64 &records, int &language, QString &error)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    fields.clear();
    if (size < 1) {
        error = QStringLiteral("empty file");
        return false;
    }
    const uchar version = p[0];
    if (version == 0x02) {
        // dBASE II: 8-byte header, 16-byte descriptors, records at 521
        if (size < 8 + 16 + 1) {
            error = QStringLiteral("dBASE II header too short");
            return false;
        }
        // dBASE II keeps its record count in two bytes and names no code page, hence language 0.
        records = le16(p + 1);
        recordLength = le16(p + 6);
        language = 0;
        int offset = 0;
        qsizetype at = 8;
        // The list ends at the 0x0D terminator or after 32 descriptors, the room the fixed header
        // has; a full list is therefore accepted without looking for a terminator.
        while (at < size && p[at] != 0x0D && fields.size() < 32) {
            if (at + 16 > size) {
                error = QStringLiteral("dBASE II field list cut short");
                return false;
            }
            Field f;
            f.name = QByteArray(reinterpret_cast<const char *>(p + at), 11);
            // The name is padded with NULs. QByteArray keeps a NUL after its data, so strlen stops
            // even when all 11 bytes are used.
            f.name.truncate(qsizetype(std::strlen(f.name.constData())));
            f.type = char(p[at + 11]);
            f.length = p[at + 12];
            f.offset = offset;
            if (!knownType(f.type) || f.length == 0) {
                error = QStringLiteral("bad dBASE II field %1").arg(int(fields.size()) + 1);
                return false;
            }
            offset += f.length;
            fields.push_back(f);
            at += 16;
        }
        // Room for 32 descriptors is reserved however few are used: 8 + 512 + 1 = 521.
        dataStart = 8 + 32 * 16 + 1;
        if (dataStart > size)
            dataStart = at + 1;   // some writers stop the header at the terminator
    } else if ((version & 0x07) == 0x03) {
        // Only the low three bits of the version are compared, so 0x83 (with a memo file) comes
        // here like 0x03. The least a header can be is 32 bytes and the terminator.
        if (size < 32 + 1) {
            error = QStringLiteral("dBASE III header too short");
            return false;
        }
        records = le32(p + 4);
        const int headerLength = le16(p + 8);
        recordLength = le16(p + 10);
        language = p[29];
        // Once the length is known to lie within the file, the loop below needs to check its reads
        // against headerLength alone.
        if (headerLength < 33 || headerLength > size) {
            error = QStringLiteral("bad header length");
            return false;
        }
        int offset = 0;
        qsizetype at = 32;
        while (at < headerLength && p[at] != 0x0D) {
            if (at + 32 > headerLength) {
                error = QStringLiteral("field list cut short");
                return false;
            }
            Field f;
            f.name = QByteArray(reinterpret_cast<const char *>(p + at), 11);
            f.name.truncate(qsizetype(std::strlen(f.name.constData())));
            f.type = char(p[at + 11]);
            f.length = p[at + 16];
            // Byte 17 is the high byte of the length for character fields only: 44 and 1 give 44 +
            // 256 = 300. For numbers it holds the decimals and must not be added.
            if (f.type == 'C')
                f.length += p[at + 17] * 256;   // long character fields
            f.offset = offset;
            if (!knownType(f.type) || f.length == 0) {
                error = QStringLiteral("bad field %1").arg(int(fields.size()) + 1);
                return false;
            }
            offset += f.length;
            fields.push_back(f);
            at += 32;
        }
        if (at >= headerLength && (at >= size || p[at] != 0x0D)) {
            error = QStringLiteral("field list not terminated");
            return false;
        }
        dataStart = headerLength;
    } else {
        error = QStringLiteral("not a dBASE file");
        return false;
    }
    if (fields.empty()) {
        error = QStringLiteral("no fields");
        return false;
    }
    // Starts at 1 for the deletion byte: fields of 10 and 8 bytes need a record length of 19. The
    // match keeps every field offset inside its record, and makes recordLength at least 2, so the
    // division below never divides by zero.
    int sum = 1;
    for (const Field &f : fields)
        sum += f.length;
    if (recordLength != sum) {
        error = QStringLiteral("record length %1 does not match the fields (%2)").arg(recordLength).arg(sum);
        return false;
    }
    // The header's count may exceed what a cut file holds. With 903 bytes of data and records of
    // 30, at most 30 are taken and the odd 3 bytes left out. normalized() relies on this when it
    // copies the records.
    const qint64 present = (size - dataStart) / recordLength;
    if (records > present)
        records = present;
    return true;
}

// The same file as a clean dBASE III image: exact header length, record
// count of the records present, a terminator after the fields.
QByteArray normalized(const QByteArray &bytes, const std::vector<Field> &fields, qsizetype dataStart, int recordLength,
                      qint64 records, int language)
{
    // Computed from the fields, not taken from the source, so anything between the old field list
    // and the records is dropped: two fields give 32 + 64 + 1 = 97.
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    QByteArray out(headerLength, '\0');
    out[0] = char(0x03);
    out[1] = char(95);
    out[2] = char(1);
    out[3] = char(1);
    put32(out, 4, quint32(records));
    put16(out, 8, quint32(headerLength));
    put16(out, 10, quint32(recordLength));
    out[29] = char(language);
    for (size_t i = 0; i < fields.size(); ++i) {
        const int at = 32 + 32 * int(i);
        const Field &f = fields[i];
        // At most 10 characters, so the 11th byte stays the NUL that ends the name.
        for (int k = 0; k < 10 && k < f.name.size(); ++k)
            out[at + k] = f.name[k];
        out[at + 11] = f.type;
        out[at + 16] = char(f.length & 0xff);
        // The decimals of numeric fields are left at 0: fieldValue hands numbers on as their text
        // and never needs them.
        out[at + 17] = char(f.type == 'C' ? (f.length >> 8) & 0xff : 0);
    }
    out[headerLength - 1] = char(0x0D);
    out.append(bytes.constData() + dataStart, qsizetype(records) * recordLength);
    out.append(char(0x1A));
    return out;
}

// shapelib reads through hooks; these serve one in-memory image.
struct MemFile {
    // Borrowed, not owned: the image has to outlive the open handle. Null means there is nothing
    // to serve, and memOpen then refuses.
    const QByteArray *data = nullptr;
    qsizetype pos = 0;
};
// Shared by all the hooks, which ignore the handle they are given. It serves one image and one
// position, so calls of readDbf must not overlap.
MemFile g_mem;
// Only its address is used, as a handle that is not null.
int g_memHandle = 0;

// Answers only for the .dbf name and only for reading. Other files shapelib looks for beside the
// table, such as a .cpg, are thus reported as absent.
SAFile memOpen(const char *name, const char *access)
{
    const qsizetype len = qsizetype(std::strlen(name));
    const bool dbf = len >= 4 && (std::strcmp(name + len - 4, ".dbf") == 0 || std::strcmp(name + len - 4, ".DBF") == 0);
    if (!dbf || access[0] != 'r' || !g_mem.data)
        return nullptr;
    g_mem.pos = 0;
    return reinterpret_cast<SAFile>(&g_memHandle);
}

// Counts whole items, as fread does: with 10 bytes left, a request for 3 items of 4 copies 8
// bytes, answers 2 and moves the position by 8.
SAOffset memRead(void *p, SAOffset size, SAOffset nmemb, SAFile)
{
    if (size == 0)
        return 0;
    const qsizetype left = g_mem.data->size() - g_mem.pos;
    const SAOffset n = std::min<SAOffset>(nmemb, SAOffset(std::max<qsizetype>(left, 0)) / size);
    std::memcpy(p, g_mem.data->constData() + g_mem.pos, size_t(n * size));
    g_mem.pos += qsizetype(n * size);
    return n;
}

SAOffset memWrite(void *, SAOffset, SAOffset, SAFile)
{
    return 0;
}

// The position may stand at the very end but not beyond, so it stays within 0 and the image's
// size; a refused seek leaves it where it was.
SAOffset memSeek(SAFile, SAOffset offset, int whence)
{
    qsizetype base = 0;
    if (whence == SEEK_CUR)
        base = g_mem.pos;
    else if (whence == SEEK_END)
        base = g_mem.data->size();
    const qsizetype to = base + qsizetype(offset);
    if (to < 0 || to > g_mem.data->size())
        return SAOffset(-1);
    g_mem.pos = to;
    return 0;
}

SAOffset memTell(SAFile)
{
    return SAOffset(g_mem.pos);
}

int memFlush(SAFile)
{
    return 0;
}

int memClose(SAFile)
{
    return 0;
}

int memRemove(const char *)
{
    return -1;
}

// Messages of shapelib are dropped; readDbf sets an error text of its own when the open fails.
void memError(const char *) {}

// QByteArray's conversion always uses the C locale, so a decimal point is read the same whatever
// the program's locale.
double memAtof(const char *s)
{
    return QByteArray(s).toDouble();
}

// Works on a copy of the field's raw bytes, so the value does not depend on the tuple buffer. The
// caller must pass at least f.length bytes.
QVariant fieldValue(const Field &f, const char *raw, QStringDecoder &dec)
{
    QByteArray bytes(raw, f.length);
    switch (f.type) {
    case 'C':
    case 'M': {
        // Only the end is trimmed; leading blanks belong to the text. Trimming comes before
        // decoding, so the padding never reaches the decoder.
        while (!bytes.isEmpty() && (bytes.endsWith(' ') || bytes.endsWith('\0')))
            bytes.chop(1);
        QString text = dec.decode(bytes);
        // A blank field has to become an empty text, not a null one, hence the replacement of a
        // null QString.
        return QVariant(text.isNull() ? QString(QLatin1String("")) : text);
    }
    case 'N':
    case 'F': {
        const QByteArray t = bytes.trimmed();
        // dBASE fills a numeric field with asterisks when the number does not fit; there is no
        // value to recover, so it counts as blank.
        if (t.isEmpty() || t.startsWith('*'))
            return QVariant(QString(QLatin1String("")));
        return QVariant(QString::fromLatin1(t));
    }
    case 'D': {
        const QByteArray t = bytes.trimmed();
        // A null that still carries the type QDate, so blank dates differ from the text kept for
        // an unreadable one.
        if (t.isEmpty() || t == "00000000")
            return QVariant(QMetaType::fromType<QDate>());
        const QDate d = QDate::fromString(QString::fromLatin1(t), QStringLiteral("yyyyMMdd"));
        if (!d.isValid())
            return QVariant(QString::fromLatin1(t));   // refused by the column later
        return QVariant(d);
    }
    case 'L': {
        const char c = bytes.isEmpty() ? ' ' : bytes[0];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
            return QVariant(true);
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
            return QVariant(false);
        // A "?", a blank or any other character is neither true nor false: a null of type bool.
        return QVariant(QMetaType::fromType<bool>());
    }
    }
    // Not reached for fields from parseHeader, which lets through only the types handled above.
    return QVariant();
}

} // namespace

// The header is checked and rebuilt here first; shapelib then sees only the clean image and serves
// the raw records, while fieldValue converts them using the offsets from parseHeader.
int readDbf(const QByteArray &bytes, std::vector<ImportRecord> &out, QString &error)
{
    out.clear();
    if (bytes.isEmpty())
        return ImportEmpty;
    std::vector<Field> fields;
    qsizetype dataStart = 0;
    int recordLength = 0;
    qint64 records = 0;
    int language = 0;
    if (!parseHeader(bytes, fields, dataStart, recordLength, records, language, error))
        return ImportUnknownFormat;
    const QByteArray image = normalized(bytes, fields, dataStart, recordLength, records, language);

    SAHooks hooks;
    hooks.FOpen = memOpen;
    hooks.FRead = memRead;
    hooks.FWrite = memWrite;
    hooks.FSeek = memSeek;
    hooks.FTell = memTell;
    hooks.FFlush = memFlush;
    hooks.FClose = memClose;
    hooks.Remove = memRemove;
    hooks.Error = memError;
    hooks.Atof = memAtof;
    // Must be set before the open, since memOpen refuses without it, and be cleared on every way
    // out after that, because image is local to this call.
    g_mem.data = &image;
    g_mem.pos = 0;
    // No file of this name is touched; the ending is what memOpen looks for.
    DBFHandle h = DBFOpenLL("import.dbf", "rb", &hooks);
    if (!h) {
        g_mem.data = nullptr;
        error = QStringLiteral("the dBASE reader refused the file");
        return ImportUnknownFormat;
    }
    const int count = DBFGetRecordCount(h);
    // (each field decoded apart: one cut within a character never runs into the next)
    QStringDecoder dec(dbfCodePage(language).constData(), QStringDecoder::Flag::Stateless);
    // A code page Qt cannot decode here does not refuse the file; its text is read as GB18030
    // instead.
    if (!dec.isValid())
        dec = QStringDecoder("GB18030", QStringDecoder::Flag::Stateless);
    for (int i = 0; i < count; ++i) {
        if (DBFIsRecordDeleted(h, i))
            continue;
        // Points into a buffer of shapelib that the next read reuses, so every field is converted
        // before the loop goes on.
        const char *tuple = DBFReadTuple(h, i);
        if (!tuple)
            break;
        ImportRecord rec;
        rec.reserve(fields.size());
        // The 1 skips the deletion byte, which the field offsets leave out: a field at offset 10
        // starts at tuple + 11.
        for (const Field &f : fields)
            rec.push_back(fieldValue(f, tuple + 1 + f.offset, dec));
        out.push_back(std::move(rec));
    }
    // Closed while the image is still set, as the close may go through the hooks.
    DBFClose(h);
    g_mem.data = nullptr;
    // Also the answer when the file has records but all of them are marked deleted.
    if (out.empty())
        return ImportEmpty;
    return int(out.size());
}

} // namespace rt::dw
