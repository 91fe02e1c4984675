#pragma once
// SaveAs: one writer per file type, registered in the DataWindow's table of
// writers (saveaswriters.h) when the library loads. The caller
// (DWBase::saveAs) writes through a temporary file and renames it on
// success, so a failed writer leaves the old file alone.
//
// Writers stream: they hand the device a block at a time (SaveOutput), never
// one text of the whole file.

#include "runtime/dw/dwbase.h"
#include "runtime/dw/saveaswriters.h"
#include "runtime/dw/syntax/definition.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

#include <functional>
#include <vector>

namespace rt::dw {

// The columns a file gets: those shown on the layout whose Visible is not
// "0", in column order, with their headings (the text of <col>_t, else the
// column name).
struct SaveColumn {
    int column = 0;    // 1-based
    QString name;
    QString heading;
    ValueKind kind = ValueKind::String;
    int length = 0;    // char(n): n bytes, 0 when unlimited
    int scale = 0;     // decimal(n): n
    bool numeric() const { return kind == ValueKind::Long || kind == ValueKind::Number || kind == ValueKind::Decimal; }
};
std::vector<SaveColumn> saveColumns(DWBase &dw);

// Bytes on their way to the device, in blocks; the first failure is kept
// and later writes do nothing.
class SaveOutput {
public:
    SaveOutput(QIODevice &out, QString &error);
    ~SaveOutput() = default;
    SaveOutput(const SaveOutput &) = delete;
    SaveOutput &operator=(const SaveOutput &) = delete;

    void bytes(const QByteArray &b) { m_buf += b; spill(); }
    void bytes(const char *s) { m_buf += s; spill(); }
    void byte(char c) { m_buf += c; spill(); }
    void utf8(const QString &s) { m_buf += s.toUtf8(); spill(); }
    void ansi(const QString &s) { m_buf += encodeAnsi(s); spill(); }
    void le16(int v);
    void le32(quint32 v);
    void f64(double v);   // little-endian IEEE double
    // The text in the system's code page (GBK).
    QByteArray encodeAnsi(const QString &s);
    // Hands what is left to the device; false with the error set.
    bool finish();
    bool ok() const { return m_ok; }

private:
    void spill()
    {
        if (m_buf.size() >= kBlock)
            flushBlock();
    }
    void flushBlock();
    static constexpr qsizetype kBlock = 1 << 16;
    QIODevice &m_out;
    QString &m_error;
    QByteArray m_buf;
    QStringEncoder m_enc;
    bool m_ok = true;
};

// A line break inside a value of a line-based format, as one blank.
QString oneLine(const QString &s);
// At most `max` bytes of a code-page text, never half a character.
QByteArray cutAnsi(const QByteArray &b, int max);

// The built-in writers, one per file type.
bool writeText(DWBase &dw, QIODevice &out, bool heading, QString &error);
bool writeCsv(DWBase &dw, QIODevice &out, bool heading, QString &error);
bool writeSylk(DWBase &dw, QIODevice &out, bool heading, QString &error);
bool writeWks(DWBase &dw, QIODevice &out, bool heading, QString &error);
bool writeWk1(DWBase &dw, QIODevice &out, bool heading, QString &error);
bool writeDif(DWBase &dw, QIODevice &out, bool heading, QString &error);
bool writeDbase2(DWBase &dw, QIODevice &out, bool heading, QString &error);
bool writeDbase3(DWBase &dw, QIODevice &out, bool heading, QString &error);
bool writeSqlInsert(DWBase &dw, QIODevice &out, bool heading, QString &error);
bool writePsReport(DWBase &dw, QIODevice &out, bool heading, QString &error);
bool writeWmf(DWBase &dw, QIODevice &out, bool heading, QString &error);
bool writeHtmlTable(DWBase &dw, QIODevice &out, bool heading, QString &error);

} // namespace rt::dw
