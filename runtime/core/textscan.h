#pragma once
// Scanning texts of the system's little languages (DataWindow syntax,
// expressions): quoted texts with "~" escapes.

#include <QString>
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

} // namespace rt
