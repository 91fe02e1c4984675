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

// An import file's text and how it was read. `unclear` when the user should
// be asked: some lines are in question (`other` names the other reading).
// `badLines` are those lines (1-based; LF, CR and CR LF end a line), in
// order: the lines the reading fails on, those the rule of linereading.h
// does not give to it (the other reading alone holds names there, or both
// do, or neither), every line of a text too short to tell (`tooShort`: no
// line is given to either reading; the reading taken is the one that reads
// better), and the lines of a UTF-16 reading that hold characters of
// private use, unassigned ones or swallowed line ends (a file of another
// encoding joined on). `named` are the same lines, those the reading most
// likely got wrong first. `nulLine` the first line holding a NUL (0 when
// none does): no text. `big5Line` the first line of a code page reading
// that holds no names where its Big5 reading does (`big5Text`): the file
// may be Big5, which the program does not read, and is refused.
// `big5AskLine` the first line of a code page reading that holds names
// but a character beyond GB2312's Chinese characters, where its Big5
// reading is valid and holds names too (`big5AskText`; `big5AskGbk` the
// code page's): a Big5 file whose every line reads as names in the code
// page, or a list of rare names in the code page; the user is asked before
// anything else (importBig5Question()). Only when the code page's reading
// is taken, nothing refuses the text and no other line of names in it is
// no Big5 (which says the text is the code page's).
struct ImportText {
    QString text;
    TextEncoding used = TextEncoding::Utf8;
    bool unclear = false;
    bool tooShort = false;
    TextEncoding other = TextEncoding::Gbk;
    std::vector<long> badLines;
    std::vector<long> named;
    long nulLine = 0;
    long brokenLine = 0;   // the first line of a UTF-16 text the reading fails on
    long big5Line = 0;
    QString big5Text;
    long big5AskLine = 0;
    QString big5AskText, big5AskGbk;
};

// Reads the text of an import file. A UTF-16 byte-order mark decides; its
// lines are still looked at for a file of another encoding joined on.
// Otherwise, with or without a UTF-8 mark, every line holding bytes beyond
// ASCII is read in UTF-8 and in the code page and given by the rule of
// linereading.h to the one reading that can be what was written, or asked
// about; the reading more lines are given to is taken (UTF-8 when even or
// when the file is marked), and the lines it is not given make it unclear.
// `forced` reads the bytes in that encoding (after a byte-order mark, which
// is always dropped); a U+FEFF anywhere in a Unicode reading (the mark of a
// file joined on) is dropped too. UTF-16 without a mark is known by its NUL
// bytes, all high (or low) halves of characters; a UTF-16 text the reading
// fails on is refused (`brokenLine`), and so is a code page reading that
// may be Big5 (`big5Line`); one that reads as names all the same but may
// be Big5 is asked about (`big5AskLine`).
ImportText readImportText(const QByteArray &bytes, TextEncoding forced = TextEncoding::Auto);
QString decodeImportText(const QByteArray &bytes);

// The encoding's name as the user reads it: "UTF-8", "GBK", ...
QString encodingName(TextEncoding e);

// TAB-separated lines (LF, CR LF or CR; a final line break ends the last
// record). A field that starts with a quote and closes it just before a
// TAB or a line end is quoted ("…" with "" for a quote, so it may hold TABs
// and line breaks); every other field stands as written. Fields are
// QString. Empty lines are no records. Answers the record count or
// ImportEmpty; `lines`, when given, gets the line each record starts on
// (1-based, empty lines counted).
int readTabText(const QString &text, std::vector<ImportRecord> &out, std::vector<long> *lines = nullptr);

// A record of split fields, into `out` (its room kept): an empty field is
// an empty text, not a null.
void tabRecord(const std::vector<QStringView> &fields, ImportRecord &out);

// The same records one at a time, without a copy of each field: `take`
// gets the line the record starts on and its fields, which stay valid only
// during the call (views into the text, or into the record's own copies of
// quoted fields holding ""). Stops after a record for which take answers
// false. Answers the records handed over.
long forEachTabRecord(const QString &text, const std::function<bool(long line, const std::vector<QStringView> &fields)> &take);

// Why the bytes of a file are no text of any kind, empty when they may be
// text: the signature of a compound document (.xls, .doc) or of a zip
// container (.xlsx) names the formats taken; a NUL byte anywhere in a file
// that is no UTF-16 text names its line (see importNulReason()).
QString importNotText(const QByteArray &bytes);

// Why a text read is refused (a NUL, a broken UTF-16 text, a code page
// text that may be Big5), empty when it is not.
QString importTextRefusal(const ImportText &read);

// The question a text read as the code page that may be Big5 is asked
// about (`big5AskLine`): 是 reads it as the code page, 否 (the default)
// imports nothing.
QString importBig5Question(const ImportText &read);

// Why a file holding a NUL on `line` is refused.
QString importNulReason(long line);

// Whether an import file of `size` bytes fits the memory once read, decoded,
// split and converted (some twenty times its size); when not, why not.
bool importFitsMemory(qint64 size, QString &why);

// Comma-separated lines; "…" quotes a field (with "" for a quote) that may
// hold commas and line breaks; an empty field is an empty text.
// ImportUnknownFormat for an unterminated quote. `lines`, when given, gets
// the line each record starts on (1-based; LF, CR LF and CR end a line).
int readCsvText(const QString &text, std::vector<ImportRecord> &out, std::vector<long> *lines = nullptr);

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
