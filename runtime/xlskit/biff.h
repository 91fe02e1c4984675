#pragma once
// The byte level of a BIFF8 workbook stream: little-endian fields, records
// with their 4-byte header, and the two forms of Unicode string that the
// records carry. Record bodies are at most 8,224 bytes; longer data goes on
// in CONTINUE records (the shared string table does that itself).

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace rt::xls {

// Record types used by the writer.
namespace rec {
constexpr std::uint16_t BOF = 0x0809;
constexpr std::uint16_t EOF_ = 0x000A;
constexpr std::uint16_t CODEPAGE = 0x0042;
constexpr std::uint16_t WINDOW1 = 0x003D;
constexpr std::uint16_t FONT = 0x0031;
constexpr std::uint16_t FORMAT = 0x041E;
constexpr std::uint16_t XF = 0x00E0;
constexpr std::uint16_t STYLE = 0x0293;
constexpr std::uint16_t BOUNDSHEET = 0x0085;
constexpr std::uint16_t SST = 0x00FC;
constexpr std::uint16_t CONTINUE = 0x003C;
constexpr std::uint16_t EXTSST = 0x00FF;
constexpr std::uint16_t DIMENSIONS = 0x0200;
constexpr std::uint16_t COLINFO = 0x007D;
constexpr std::uint16_t ROW = 0x0208;
constexpr std::uint16_t LABELSST = 0x00FD;
constexpr std::uint16_t NUMBER = 0x0203;
constexpr std::uint16_t BLANK = 0x0201;
constexpr std::uint16_t MERGEDCELLS = 0x00E5;
constexpr std::uint16_t WINDOW2 = 0x023E;
constexpr std::uint16_t PALETTE = 0x0092;
constexpr std::uint16_t HORIZONTALPAGEBREAKS = 0x001B;
} // namespace rec

// Largest body of one record.
constexpr int kMaxRecordData = 8224;
// Rows and columns of one BIFF8 worksheet.
constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;
// Manual page breaks a reader keeps per worksheet.
constexpr int kMaxPageBreaks = 1026;

// Appends little-endian fields to a byte array.
class Bytes {
public:
    explicit Bytes(QByteArray &out) : m_out(out) {}
    Bytes &u8(unsigned v)
    {
        m_out.append(char(v & 0xFF));
        return *this;
    }
    Bytes &u16(unsigned v) { return u8(v).u8(v >> 8); }
    Bytes &u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes &u64(std::uint64_t v) { return u32(std::uint32_t(v)).u32(std::uint32_t(v >> 32)); }
    Bytes &f64(double v);
    Bytes &bytes(const QByteArray &b)
    {
        m_out.append(b);
        return *this;
    }
    Bytes &zeros(int n)
    {
        m_out.append(n, '\0');
        return *this;
    }
    int size() const { return int(m_out.size()); }

private:
    QByteArray &m_out;
};

// Writes the 16-bit value at `pos` (little-endian), for fields known late.
void patchU16(QByteArray &b, qsizetype pos, unsigned v);
void patchU32(QByteArray &b, qsizetype pos, std::uint32_t v);

// Appends one record: type, body length, body (at most kMaxRecordData bytes).
void appendRecord(QByteArray &out, std::uint16_t type, const QByteArray &body);

// True when every character fits the compressed (one byte per character)
// form of a BIFF8 string.
bool fitsCompressed(const QString &s);
// The characters of s in the chosen form: one byte each, or UTF-16LE.
QByteArray stringChars(const QString &s, bool compressed);

// ShortXLUnicodeString (8-bit length; sheet and font names) and
// XLUnicodeString (16-bit length; number formats). Longer texts are cut to
// what the length field holds.
QByteArray shortUnicodeString(const QString &s);
QByteArray unicodeString(const QString &s);

} // namespace rt::xls
