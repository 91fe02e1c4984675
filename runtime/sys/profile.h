#pragma once
// ProfileString / SetProfileString over INI files in the ANSI code page
// (UTF-8 and UTF-16 files with a byte-order mark are read as well, and
// written back in their encoding). Sections and keys match exactly; values
// are taken as written after "=", untrimmed.

#include <QString>

namespace rt {

QString profileString(const QString &file, const QString &section, const QString &key, const QString &def);
// Writes key=value into section (created when missing), keeping the rest of
// the file and its encoding. 1 on success, -1 on failure.
int setProfileString(const QString &file, const QString &section, const QString &key, const QString &value);
// Why a file that is there cannot be read; empty when it can, or when there
// is no file (then every key answers its default).
QString profileReadError(const QString &file);

} // namespace rt
