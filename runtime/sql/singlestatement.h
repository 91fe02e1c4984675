#pragma once
// Whether an SQL text is one statement: no ";" outside quoted text ('...'),
// quoted names ("..."), dollar-quoted text ($tag$...$tag$) and comments
// (-- to the line end, /* */), apart from ";" and blanks at its end. A text
// that fails the check is never sent: a driver that prepares it as a plain
// query would run the statements after the first one.

#include <QString>

namespace rt::sql {

bool isSingleStatement(const QString &text);

// Where the quoted text, quoted name, dollar-quoted text or comment that
// begins at `i` of `text` ends (the index after it); `i` itself when none
// begins there; -1 when it never ends.
qsizetype skipQuoted(const QString &text, qsizetype i);

// The database-style text of a refused one.
QString multipleStatementsText();

} // namespace rt::sql
