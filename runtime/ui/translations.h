#pragma once
// Qt's own texts (standard buttons, file dialog, font and colour choosers) in
// the user's language: the program is Chinese throughout, so Chinese is taken
// whenever the system's language has no Chinese variant of its own.

#include <QLocale>
#include <QString>

namespace rt {

// The locale whose Qt translations the program loads for a system locale:
// the system's own Chinese variant, otherwise Simplified Chinese.
QLocale uiLocale(const QLocale &system = QLocale::system());

// Installs Qt's translations for uiLocale() into the application (once).
// Answers the file that was loaded, empty when none could be found.
QString installQtTranslations(const QLocale &system = QLocale::system());

// Makes uiLocale() the program's locale, as the program starts, before its
// application object is made: on a machine set to another language, the
// locale Qt takes for the system's (the sizes and dates of the file dialog's
// columns) and the default locale (numbers, the names of file types) are
// Chinese, as Qt's texts are once installQtTranslations() has run. The
// environment of the programs started from here stays as it was.
void useUiLocale();

} // namespace rt
