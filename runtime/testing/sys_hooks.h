#pragma once
// Test hooks of the system functions: random seed, beeps, desktop opens,
// injectable paths and screen size. Inert until a test uses them; reset()
// puts everything back.

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace rt::test {

// Random numbers: with a fixed seed, Randomize(0) uses it instead of the
// clock, so a whole run repeats. setRandomSeed also reseeds at once.
void setRandomSeed(unsigned seed);
void clearRandomSeed();
std::optional<unsigned> randomSeed();
// Changes with every setRandomSeed, so the generator knows to reseed.
int randomSeedGeneration();

// Beep(n) adds n.
int beepCount();
void resetBeeps();
void countBeeps(int n);

// openWithDesktop(path) appends the path. While capturing (always on the
// offscreen and minimal platforms) nothing is opened.
QStringList desktopOpens();
void clearDesktopOpens();
void recordDesktopOpen(const QString &path);
void setCaptureDesktop(bool capture);
bool captureDesktop();
// While capturing: whether the desktop has no program for the files
// opened (openWithDesktop then answers false).
void setDesktopHandlerMissing(bool missing);
bool desktopHandlerMissing();

// Paths; empty = the normal place.
void setProgramDir(const QString &dir);
QString programDirOverride();
void setRegistryFile(const QString &file);
QString registryFileOverride();
void setIniFile(const QString &file);
QString iniFileOverride();
void setErrorLog(const QString &file);
QString errorLogOverride();
void setDataDir(const QString &dir);
QString dataDirOverride();

// How long a change of the settings or registry file waits for another
// program's (milliseconds); 0 = the program's own bound.
void setChangeLockBound(int ms);
int changeLockBoundOverride();

// Screen size in pixels; an empty size = the real screen.
void setScreenSize(const QSize &size);
QSize screenSizeOverride();
// The screen's size cannot be had: screenWidth() and screenHeight() answer 0.
void setScreenUnavailable(bool on);
bool screenUnavailable();

// Memory the system has free for the program, in bytes; 0 = the real figure.
void setAvailableMemory(qint64 bytes);
qint64 availableMemoryOverride();

// ---- file writes ----------------------------------------------------------
// Runs hook just before a file the program wrote under a name of its own
// (a temporary or part file) is renamed over its target, on the thread that
// writes it: a test plays another program that deletes or replaces it then.
void setBeforeFileRename(std::function<void(const QString &from, const QString &to)> hook);
// Used by the writers.
void beforeFileRename(const QString &from, const QString &to);
// While set (an errno such as EIO), every request of the writers to bring a
// file's blocks to the disk fails with it, as a failing disk's would.
void setFsyncFailure(int errorNumber);
int fsyncFailure();

// Everything above back to its normal state.
void resetSysHooks();

} // namespace rt::test
