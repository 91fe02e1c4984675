#pragma once
// Files, the program directory, the desktop, the screen, beeps and random
// numbers.

#include <QByteArray>
#include <QString>

namespace rt {

// ---- files ------------------------------------------------------------
enum FileMode { StreamMode, LineMode };
enum FileAccess { Read, Write };
enum FileWriteMode { Append, Replace };

bool fileExists(const QString &path);
// Size in bytes; -1 when the file does not exist.
long fileLength(const QString &path);
// A handle (1 or more) or -1. Write access creates the file.
int fileOpen(const QString &path, FileMode mode = LineMode, FileAccess access = Read, FileWriteMode writeMode = Append);
// Stream mode: up to 32765 bytes into data; line mode: one line without its
// line end. Answers the bytes read, -100 at the end of the file (data
// empty), -1 on error (data empty).
long fileRead(int handle, QByteArray &data);
long fileRead(int handle, QString &text);   // decodes from the ANSI code page
// Answers the bytes written (line mode adds CRLF) or -1.
long fileWrite(int handle, const QByteArray &data);
long fileWrite(int handle, const QString &text);   // encodes to the ANSI code page
int fileClose(int handle);   // 1 or -1
bool fileDelete(const QString &path);

// ---- places -----------------------------------------------------------
// Directory of the running program, without a trailing separator.
QString programDir();
// varn.ini: the program directory's, else the user's configuration
// directory's when only that one exists.
QString iniFilePath();
// The user's data folder, $XDG_DATA_HOME/varn (by default
// ~/.local/share/varn): the school's data lives there, out of reach of a
// rebuild, a reinstall or a clean of the program's folder. Not made here.
QString dataDir();
// error.log in the data folder (made when missing).
QString errorLogPath();
// Makes a folder and the folders above it that are missing: 0, or the
// system's error number (ENOTDIR when a file stands in the way) with the
// path it could not make in `failedAt`.
int makeFolders(const QString &path, QString *failedAt = nullptr);

// ---- memory -----------------------------------------------------------
// Bytes of memory the system can still give the program (MemAvailable);
// -1 when unknown.
qint64 availableMemory();

// ---- desktop ----------------------------------------------------------
// Opens a file with the desktop's handler for it (never a command string).
// False when the desktop has no program for it (nothing opened).
bool openWithDesktop(const QString &path);

// ---- environment ------------------------------------------------------
int screenWidth();    // pixels, available area of the primary screen
int screenHeight();
QString computerName();
void beep(int n);

// ---- random numbers ---------------------------------------------------
// Randomize(0) seeds from the clock; any other seed repeats its sequence.
void randomize(unsigned seed);
long rand(long n);   // 1..n; 0 for n < 1

} // namespace rt
