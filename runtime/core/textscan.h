#pragma once
// Scanning texts of the system's little languages (DataWindow syntax,
// expressions, Describe requests, SQL bodies): quoted texts with "~"
// escapes, and lists split at their top level.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace rt {

// The character a "~" escape stands for: "~t" a tab, "~n" a newline, "~r"
// a carriage return (either case); before anything else ("~~", "~'", "~\"")
// the character itself.
QChar tildeEscape(QChar c);

// Reads a quoted text from `pos`, just after its opening `quote`, up to and
// including the closing one, decoding the "~" escapes into `out`. False when
// the text ends first (a "~" as the last character included); `pos` is then
// at the end.
bool readTildeQuoted(QStringView text, qsizetype &pos, QChar quote, QString &out);

// Where a list splits. Commas and blanks count only outside parentheses and
// outside '…' and "…" quotes.
struct TopLevelSplit {
    bool atCommas = true;
    bool atBlanks = false;
    // Inside quotes "~" takes the next character as it is (DataWindow texts);
    // without it a quote ends at the next same quote (SQL: a doubled quote
    // closes and opens again).
    bool tildeEscapes = false;
    // With atBlanks: each splitting comma becomes a piece "," of its own.
    bool markCommas = false;
};

enum class TopLevel { Balanced, StrayClose, Unclosed };

// Splits `text` into `pieces`. Split at commas alone, the pieces are trimmed,
// an empty piece between two commas is kept and an empty last one dropped;
// split at blanks, empty pieces are dropped. StrayClose when a ")" closes
// nothing (it is kept in its piece), Unclosed when a quote or parenthesis is
// still open at the end.
TopLevel splitTopLevel(QStringView text, const TopLevelSplit &how, QStringList &pieces);

} // namespace rt
