#pragma once
// The last steps of every file the program writes under a name of its own
// before it takes its target's place (a temporary or part file): its blocks
// brought to the disk, the rename, and the folder's entry brought to the
// disk after it.
//
// The name is the program's only for as long as nobody else touches it: a
// synchronising or scanning program may delete it and write a file of its
// own under it. What is renamed is checked to be the very file the program
// wrote and still holds open (the same device and inode) just before the
// rename; a file another program put there is refused and left alone.

#include <QString>

namespace rt {

// Brings the open file's blocks to the disk: 0, or the system's reason
// (errno). A file that cannot be brought to a disk (a pipe, a special file)
// is no failure.
int syncFile(int fd);

// Brings the entries of the folder that holds path to the disk (after a
// rename into it); a folder that cannot be opened is passed over.
void syncFolderOf(const QString &path);

// The file a name stands for, through every symbolic link on the way (also
// when the last link leads to a file not yet there): a write through a link
// replaces the file it leads to and keeps the link.
QString linkedFile(const QString &path);

// Whether the file named path is the one open as fd (not followed through a
// link): false once another program deleted or replaced it.
bool isOpenFile(int fd, const QString &path);

// A name under which another program (a client program the program starts)
// opens the very file open here as fd, whatever bears the file's own name
// by then: the file is written where the program holds it, never into a
// file another program put under its name.
QString heldFileName(int fd);

// Renames from over to, once from is checked to be the file open as fd
// and, where the user named the file (named, maybe a link), once that name
// still leads to `to`. 0 on success, kReplacedByAnother when from is no
// longer that file, kLeadsElsewhere when another program pointed the named
// link at another file meanwhile (nothing renamed either way), else the
// system's reason (errno). The folder is synced after.
inline constexpr int kReplacedByAnother = -1;
inline constexpr int kLeadsElsewhere = -2;
int renameOwnFile(int fd, const QString &from, const QString &to, const QString &named = {});

// For the user: the file the program wrote beside target was deleted or
// replaced by another program, so the target was left as it was.
QString replacedByAnotherText(const QString &from);

// For the user: the link named was pointed at another file by another
// program while the file was written, so nothing was changed.
QString leadsElsewhereText(const QString &named);

} // namespace rt
