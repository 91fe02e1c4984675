#pragma once
// The files the program makes under a name of its own beside a target (the
// temporary file of a save, the part file of a backup) carry a mark that
// proves them the program's own: an extended attribute whose value is the
// file's own name, set the moment the file is made, and a lock on its first
// byte held while the program works on it (the lock belongs to the open
// file and goes with the program, also when it is killed).
//
// A write killed part-way (SIGKILL, a crash, a power cut) leaves its file
// behind. What is left is removed at the next save of the same target, and
// at the start for the program's own files (the settings, the registry
// file, the error log) -- and only a file that carries the mark under the
// name it was made with and that no program holds. A file of the same kind
// of name that another program or the user put there ("t.bak.Notes1.part")
// is never touched. On a file system that keeps no extended attributes the
// mark cannot be set: what a killed write leaves there stays.

#include <QString>

#include <functional>

namespace rt {

// Holds the open file (a lock on its first byte) and marks it with its name.
// False when it cannot be held (the mark is set where the disk keeps it).
bool markOwnFile(int fd, const QString &path);

// Takes the mark away before the file takes its target's place: the target
// carries no trace of the program's work.
void unmarkOwnFile(int fd);

// Removes from folder every file whose name isOwnName accepts, that carries
// the mark under that very name, is a plain file and is held by no program.
// For each one removed, companion(path) names files made beside it that go
// with it (an engine's journal), removed too.
void removeOwnLeftovers(const QString &folder, const std::function<bool(const QString &name)> &isOwnName,
                        const std::function<QStringList(const QString &path)> &companions = {});

} // namespace rt
