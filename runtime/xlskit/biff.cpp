// BIFF8 byte-level helpers.
#include "runtime/xlskit/biff.h"

#include <cstring>

namespace rt::xls {

// Turns numbers and text into the little-endian bytes of BIFF8 records. appendRecord puts type and
// length in front of a finished body, while the patch functions overwrite bytes already there. The
// two string builders cut the text first, then let fitsCompressed choose the form that stringChars
// writes and the flag byte announces.
Bytes &Bytes::f64(double v)
{
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    // memcpy takes over the bit pattern without a pointer cast that would break the aliasing
    // rules; u64 then fixes the byte order.
    std::memcpy(&bits, &v, sizeof v);
    return u64(bits);
}

void patchU16(QByteArray &b, qsizetype pos, unsigned v)
{
    b[pos] = char(v & 0xFF);
    b[pos + 1] = char((v >> 8) & 0xFF);
}

void patchU32(QByteArray &b, qsizetype pos, std::uint32_t v)
{
    patchU16(b, pos, v & 0xFFFF);
    patchU16(b, pos + 2, v >> 16);
}

void appendRecord(QByteArray &out, std::uint16_t type, const QByteArray &body)
{
    Q_ASSERT(body.size() <= kMaxRecordData);
    Bytes w(out);
    w.u16(type).u16(unsigned(body.size())).bytes(body);
}

bool fitsCompressed(const QString &s)
{
    // every unit looked at, without a branch each (the loop goes in wide steps)
    const QChar *c = s.constData();
    unsigned high = 0;
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        high |= c[i].unicode() & 0xFF00u;
    return high == 0;
}

QByteArray stringChars(const QString &s, bool compressed)
{
    QByteArray out;
    out.reserve(s.size() * (compressed ? 1 : 2));
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        out.append(char(u & 0xFF));
        if (!compressed)
            out.append(char(u >> 8));
    }
    return out;
}

QByteArray shortUnicodeString(const QString &s)
{
    const QString t = s.left(255);
    // Judged on the cut text, so a wide character beyond the first 255 does not force the two-byte
    // form.
    const bool compressed = fitsCompressed(t);
    QByteArray out;
    Bytes(out).u8(unsigned(t.size())).u8(compressed ? 0 : 1).bytes(stringChars(t, compressed));
    return out;
}

QByteArray unicodeString(const QString &s)
{
    const QString t = s.left(0xFFFF);
    const bool compressed = fitsCompressed(t);
    QByteArray out;
    Bytes(out).u16(unsigned(t.size())).u8(compressed ? 0 : 1).bytes(stringChars(t, compressed));
    return out;
}

} // namespace rt::xls
