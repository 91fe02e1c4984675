#pragma once
// GetFileOpenName / GetFileSaveName.

#include <QString>

namespace rt {

// The system's filter ("label,pattern,label,pattern"; patterns may hold
// several "*.a;*.b") as a Qt name filter list ("label (patterns);;...").
// Patterns match in any letter case, as on the system's platform, and "*.*"
// matches every file.
QString qtFileFilter(const QString &filter);

// Shows the dialog: title, path (in: a starting directory or file; out: the
// full path), file (out: the file name), ext (default extension without a
// dot, added to a typed name without one when saving), filter. Answers 1
// when a file was chosen, 0 when cancelled (path and file then empty), -1 on
// error.
int getFileOpenName(const QString &title, QString &path, QString &file, const QString &ext = QString(),
                    const QString &filter = QString());
int getFileSaveName(const QString &title, QString &path, QString &file, const QString &ext = QString(),
                    const QString &filter = QString());

// Where a dialog given `path` opens: a full path as given; otherwise the
// folder of the file chosen last (kept per user), or the user's home, with
// a bare file name put in it.
QString fileDialogStartPath(const QString &path);
// Forgets the folder chosen last.
void forgetLastFileFolder();

} // namespace rt
