/*
 * Registers the built-in SaveAs writers and holds what they share, along with the Text and CSV
 * writers themselves. A writer asks saveColumns which columns to write, fetches each cell from the
 * DataWindow by row and column number, and passes the encoded pieces to a SaveOutput, which
 * collects them and hands them to the device in blocks. A device failure is remembered there: row
 * loops stop on ok(), and finish() must come last, because it writes the remainder and gives the
 * writer's result.
 */
#include "runtime/dw/saveas/saveas.h"

#include "runtime/core/strings.h"
#include "runtime/core/value.h"

#include <cstring>

namespace rt::dw {

namespace {

// The built-in writers take their places in the DataWindow's table.
[[maybe_unused]] const bool builtInWriters = [] {
    // This runs during static initialisation, so the table behind registerSaveAsWriter has to be
    // usable by then, whatever the order in which source files are initialised.
    registerSaveAsWriter(SaveAsType::Text, writeText);
    registerSaveAsWriter(SaveAsType::CSV, writeCsv);
    registerSaveAsWriter(SaveAsType::SYLK, writeSylk);
    registerSaveAsWriter(SaveAsType::WKS, writeWks);
    registerSaveAsWriter(SaveAsType::WK1, writeWk1);
    registerSaveAsWriter(SaveAsType::DIF, writeDif);
    registerSaveAsWriter(SaveAsType::dBASE2, writeDbase2);
    registerSaveAsWriter(SaveAsType::dBASE3, writeDbase3);
    registerSaveAsWriter(SaveAsType::SQLInsert, writeSqlInsert);
    registerSaveAsWriter(SaveAsType::PSReport, writePsReport);
    registerSaveAsWriter(SaveAsType::WMF, writeWmf);
    registerSaveAsWriter(SaveAsType::HTMLTable, writeHtmlTable);
    return true;
}();

// Quotes are doubled before the outer pair is added, so a"b becomes "a""b" and an empty text
// becomes "".
QString csvQuoted(const QString &s)
{
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// A field of a tab-separated line: as it stands, unless it holds a tab or
// a line break or starts with a quote; then in quotes with "" for a quote,
// as the spreadsheet programs read tab-separated text.
QString textField(const QString &s)
{
    bool quote = s.startsWith(u'"');
    for (QChar c : s) {
        if (c == u'\t' || c == u'\n' || c == u'\r') {
            quote = true;
            break;
        }
    }
    return quote ? csvQuoted(s) : s;
}

} // namespace

// Without a definition the list is empty. Each entry keeps its number in the definition: if column
// 2 of 3 is hidden, the result holds columns 1 and 3, so writers must fetch cells by c.column and
// not by the position in this list.
std::vector<SaveColumn> saveColumns(DWBase &dw)
{
    std::vector<SaveColumn> out;
    const Definition *def = dw.definition();
    if (!def)
        return out;
    for (int i = 1; i <= def->columnCount(); ++i) {
        const ColumnDef *cd = def->column(i);
        // a column that is not on the layout is not shown, so not saved
        // either (a user list's password)
        const DwObject *obj = def->objectForColumn(i);
        if (!obj)
            continue;
        // Just these three literal values hide a column. A missing attribute or any other text,
        // such as an expression, counts as shown.
        const QString visible = obj->attrs.value(QStringLiteral("visible")).trimmed().toLower();
        if (visible == QLatin1String("0") || visible == QLatin1String("no") || visible == QLatin1String("false"))
            continue;
        SaveColumn c;
        c.column = i;
        c.name = cd->name;
        const DwObject *header = def->objectByName(cd->name + QStringLiteral("_t"));
        // The <name>_t object gives the heading only if it is a text object; its text may be
        // empty, and then the heading is empty too.
        c.heading = header && header->kind == QLatin1String("text") ? header->attrs.value(QStringLiteral("text")) : cd->name;
        c.kind = cd->kind();
        c.length = cd->charLength();
        c.scale = cd->scale();
        out.push_back(c);
    }
    return out;
}

// ---- SaveOutput --------------------------------------------------------------

SaveOutput::SaveOutput(QIODevice &out, QString &error)
    : m_out(out), m_error(error), m_enc(ansiCodec().constData())
{
    // The room past kBlock takes the piece that carries the buffer over the limit, since spill()
    // tests the size after the append.
    m_buf.reserve(kBlock + 4096);
}

// Only the low 16 bits are kept; 0x0406 goes out as 06 04.
void SaveOutput::le16(int v)
{
    const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
    m_buf.append(b, 2);
    spill();
}

void SaveOutput::le32(quint32 v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    m_buf.append(b, 4);
    spill();
}

void SaveOutput::f64(double v)
{
    // The bits are copied into an integer and shifted out lowest byte first, so the file's byte
    // order does not depend on the machine's.
    quint64 bits = 0;
    std::memcpy(&bits, &v, 8);
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char((bits >> (8 * i)) & 0xFF);
    m_buf.append(b, 8);
    spill();
}

QByteArray SaveOutput::encodeAnsi(const QString &s)
{
    // A text of ASCII characters has the same bytes in the code page, so it skips the encoder; one
    // character from 0x80 up sends the whole text through it.
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return m_enc.encode(s);
    return s.toLatin1();
}

void SaveOutput::flushBlock()
{
    if (!m_ok) {
        m_buf.clear();
        return;
    }
    // A short write counts as a failure too. The first error text stays, because later calls leave
    // at the m_ok test above.
    if (m_out.write(m_buf) != m_buf.size()) {
        m_ok = false;
        m_error = m_out.errorString();
    }
    m_buf.clear();
}

// The destructor writes nothing, so a writer that skips this call loses its last block, which for
// a file under 64 KiB is the whole file.
bool SaveOutput::finish()
{
    if (!m_buf.isEmpty())
        flushBlock();
    return m_ok;
}

QString oneLine(const QString &s)
{
    if (!s.contains(u'\n') && !s.contains(u'\r'))
        return s;
    QString t = s;
    // The pair goes first; otherwise "a\r\nb" would end up with two blanks instead of one.
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(u'\n', u' ');
    t.replace(u'\r', u' ');
    return t;
}

QByteArray cutAnsi(const QByteArray &b, int max)
{
    if (b.size() <= max)
        return b;
    // The walk starts at the front because a trailing byte can look like a leading one. A second
    // byte from 0x30 to 0x39 marks a four-byte character, any other a two-byte one. With two
    // two-byte characters and max 3, the first moves at to 2, the second would reach 4, and 2
    // bytes are returned.
    int at = 0;
    while (at < b.size()) {
        const auto c = uchar(b[at]);
        int n = 1;
        if (c >= 0x81 && at + 1 < b.size()) {
            const auto c2 = uchar(b[at + 1]);
            n = c2 >= 0x30 && c2 <= 0x39 ? 4 : 2;
        }
        if (at + n > max)
            break;
        at += n;
    }
    return b.left(at);
}

// ---- Text and CSV ------------------------------------------------------------

bool writeText(DWBase &dw, QIODevice &out, bool heading, QString &error)
{
    const auto cols = saveColumns(dw);
    SaveOutput o(out, error);
    // U+FEFF becomes the bytes EF BB BF, the UTF-8 mark at the start of the file.
    o.utf8(QStringLiteral("\xFEFF"));
    if (heading) {
        QString line;
        for (size_t k = 0; k < cols.size(); ++k) {
            if (k)
                line += u'\t';
            line += textField(cols[k].heading);
        }
        o.utf8(line + QStringLiteral("\r\n"));
    }
    const long rows = dw.rowCount();
    QString line;
    for (long r = 1; r <= rows && o.ok(); ++r) {
        line.clear();
        for (size_t k = 0; k < cols.size(); ++k) {
            if (k)
                line += u'\t';
            line += textField(dw.getItemString(r, cols[k].column));
        }
        line += QStringLiteral("\r\n");
        o.utf8(line);
    }
    return o.finish();
}

bool writeCsv(DWBase &dw, QIODevice &out, bool heading, QString &error)
{
    const auto cols = saveColumns(dw);
    SaveOutput o(out, error);
    o.utf8(QStringLiteral("\xFEFF"));
    if (heading) {
        QStringList h;
        for (const SaveColumn &c : cols)
            h << csvQuoted(c.heading);
        o.utf8(h.join(u',') + QStringLiteral("\r\n"));
    }
    const long rows = dw.rowCount();
    QString line;
    for (long r = 1; r <= rows && o.ok(); ++r) {
        line.clear();
        for (size_t k = 0; k < cols.size(); ++k) {
            if (k)
                line += u',';
            const QVariant v = dw.getItem(r, cols[k].column);
            // The comma is already in the line, so a null leaves an empty field and later columns
            // keep their places. An empty string is written as "", which keeps the two apart.
            if (isNull(v))
                continue;
            const QString s = dw.getItemString(r, cols[k].column);
            line += cols[k].kind == ValueKind::String ? csvQuoted(s) : s;
        }
        line += QStringLiteral("\r\n");
        o.utf8(line);
    }
    return o.finish();
}

} // namespace rt::dw
