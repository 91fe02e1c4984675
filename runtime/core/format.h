#pragma once
// Display formats: String(value, mask) and the DataWindow display formats.
//
// Dates and times: yyyy yy mm m dd d ddd dddd mmm mmmm hh h mm (minutes
// after an hour or before seconds) ss s fff AM/PM, other text as is, "..."
// quoted text, \x one literal character.
// Numbers: # digit, 0 forced digit, "," grouping, "." decimals, % percent,
// other text as is; sections "positive;negative;zero;null".
// "[general]" is the value's plain text. Text values: @ takes the next character.

#include <QString>
#include <QVariant>

namespace rt {

QString format(const QVariant &v, const QString &mask);

} // namespace rt
