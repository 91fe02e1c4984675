#pragma once
// Readers of the files ImportFile takes: TAB-separated text, comma-separated
// text and dBASE III / II. They only split records into fields; the
// DataWindow converts the fields into its columns.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <functional>
#include <vector>

namespace rt::dw {

// Results of a reader, as ImportFile answers them.
enum ImportCode { ImportUnreadable = -1, ImportEmpty = -2, ImportUnknownFormat = -3, ImportBadValue = -4 };

using ImportRecord = std::vector<QVariant>;   // fields in file order

// The encodings an import text is read in.
enum class TextEncoding { Auto, Utf8, Gbk, Utf16LE, Utf16BE };

// An import file's text and how it was read. `unclear` when the bytes read
// as well in the other of UTF-8 and the code page (GB18030), so that the
// user may want to switch (`other` names it).
struct ImportText {
    QString text;
    TextEncoding used = TextEncoding::Utf8;
    bool unclear = false;
    TextEncoding other = TextEncoding::Utf8;
};

// Reads the text of an import file. A byte-order mark decides (UTF-8 or
// UTF-16); bytes that are no valid UTF-8 are the code page (GB18030); bytes
// valid in both are read as the one that reads as Chinese text (ideographs
// and Chinese punctuation, the common ones first), and when neither does
// clearly more so, as UTF-8, marked unclear. `forced` reads the bytes in
// that encoding (after a byte-order mark, which is always dropped).
ImportText readImportText(const QByteArray &bytes, TextEncoding forced = TextEncoding::Auto);
QString decodeImportText(const QByteArray &bytes);

// The encoding's name as the user reads it: "UTF-8", "GBK", ...
QString encodingName(TextEncoding e);

// TAB-separated lines (CRLF or LF; a final line break ends the last
// record). A field that starts with a quote and closes it just before a
// TAB or a line end is quoted ("…" with "" for a quote, so it may hold TABs
// and line breaks); every other field stands as written. Fields are
// QString. Empty lines are no records. Answers the record count or
// ImportEmpty; `lines`, when given, gets the line each record starts on
// (1-based, empty lines counted).
int readTabText(const QString &text, std::vector<ImportRecord> &out, std::vector<long> *lines = nullptr);

// The same records one at a time, without a copy of each field: `take`
// gets the line the record starts on and its fields, which stay valid only
// during the call (views into the text, or into the record's own copies of
// quoted fields holding ""). Stops after a record for which take answers
// false. Answers the records handed over.
long forEachTabRecord(const QString &text, const std::function<bool(long line, const std::vector<QStringView> &fields)> &take);

// Whether the bytes of a file are no text of any kind (a workbook, a
// document, a picture, an archive): the signature of a compound document
// (.xls, .doc) or of a zip container (.xlsx), or NUL bytes in a file that is
// no UTF-16 text. Readers refuse such a file as of an unknown format.
bool importIsBinary(const QByteArray &bytes);

// Whether an import file of `size` bytes fits the memory once read, decoded,
// split and converted (some twenty times its size); when not, why not.
bool importFitsMemory(qint64 size, QString &why);

// Comma-separated lines; "…" quotes a field (with "" for a quote) that may
// hold commas and line breaks; an empty field is an empty text.
// ImportUnknownFormat for an unterminated quote.
int readCsvText(const QString &text, std::vector<ImportRecord> &out);

// A dBASE III (0x03 / 0x83) or dBASE II (0x02) file. Deleted records are
// skipped; character fields are QString (trailing blanks removed), N/F
// fields their text (QString, blank = empty), D fields QDate (null when
// blank), L fields bool (null when "?" or blank). Text is decoded with the
// code page named by the language byte (936 when 0). Answers the record
// count, ImportEmpty or ImportUnknownFormat.
int readDbf(const QByteArray &bytes, std::vector<ImportRecord> &out, QString &error);

// The code page name QStringDecoder understands for a dBASE language byte.
QByteArray dbfCodePage(int languageByte);

} // namespace rt::dw
