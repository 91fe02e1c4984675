/*
 * Keeps the values tests inject in place of system facts, and logs of what was asked of the
 * system, behind setters and getters over one shared SysState. Nothing here applies a value:
 * callers ask for the override, and an empty or zero answer stands for none. Two numbers live
 * outside that object as atomics, so resetSysHooks() has to put back both kinds.
 */
#include "runtime/testing/sys_hooks.h"

#include <atomic>

namespace rt::test {

namespace {
struct SysState {
    // Optional, so that a seed of 0 differs from no seed.
    std::optional<unsigned> seed;
    int seedGeneration = 0;
    int beeps = 0;
    QStringList desktop;
    bool capture = false;
    bool handlerMissing = false;
    QString programDir, registryFile, iniFile, errorLog, dataDir;
    QSize screen;
    qint64 memory = 0;
    bool noScreen = false;
    std::function<void(const QString &, const QString &)> beforeRename;
};
// Atomic, so one thread may set these while another reads; the fields of SysState have no such
// protection.
std::atomic<int> g_fsyncFailure{0};
std::atomic<int> g_changeLockBound{0};
SysState &state()
{
    static SysState s;
    return s;
}
} // namespace

void setRandomSeed(unsigned seed)
{
    state().seed = seed;
    // Counts even when the same seed is set again, so a repeated seed also shows as a change.
    ++state().seedGeneration;
}
void clearRandomSeed() { state().seed.reset(); }
std::optional<unsigned> randomSeed() { return state().seed; }
int randomSeedGeneration() { return state().seedGeneration; }

void setChangeLockBound(int ms) { g_changeLockBound = ms; }
int changeLockBoundOverride() { return g_changeLockBound; }

int beepCount() { return state().beeps; }
void resetBeeps() { state().beeps = 0; }
void countBeeps(int n) { state().beeps += n; }

QStringList desktopOpens() { return state().desktop; }
void clearDesktopOpens() { state().desktop.clear(); }
void recordDesktopOpen(const QString &path) { state().desktop << path; }
void setCaptureDesktop(bool capture) { state().capture = capture; }
bool captureDesktop() { return state().capture; }
void setDesktopHandlerMissing(bool missing) { state().handlerMissing = missing; }
bool desktopHandlerMissing() { return state().handlerMissing; }

void setProgramDir(const QString &dir) { state().programDir = dir; }
QString programDirOverride() { return state().programDir; }
void setRegistryFile(const QString &file) { state().registryFile = file; }
QString registryFileOverride() { return state().registryFile; }
void setIniFile(const QString &file) { state().iniFile = file; }
QString iniFileOverride() { return state().iniFile; }
void setErrorLog(const QString &file) { state().errorLog = file; }
QString errorLogOverride() { return state().errorLog; }
void setDataDir(const QString &dir) { state().dataDir = dir; }
QString dataDirOverride() { return state().dataDir; }

void setScreenSize(const QSize &size) { state().screen = size; }
QSize screenSizeOverride() { return state().screen; }
void setScreenUnavailable(bool on) { state().noScreen = on; }
bool screenUnavailable() { return state().noScreen; }

void setAvailableMemory(qint64 bytes) { state().memory = bytes; }
qint64 availableMemoryOverride() { return state().memory; }

void setBeforeFileRename(std::function<void(const QString &, const QString &)> hook) { state().beforeRename = std::move(hook); }
void beforeFileRename(const QString &from, const QString &to)
{
    // The hook runs in place, not from a copy, so it must not replace itself or call
    // resetSysHooks().
    if (state().beforeRename)
        state().beforeRename(from, to);
}
void setFsyncFailure(int errorNumber) { g_fsyncFailure = errorNumber; }
int fsyncFailure() { return g_fsyncFailure; }

void resetSysHooks()
{
    g_fsyncFailure = 0;
    g_changeLockBound = 0;
    // The count survives the reset: after three seeds it stays 3 and the next seed makes it 4.
    // Started again from 0, it could reach a number the generator has already seen, and the new
    // seed would go unnoticed.
    const int generation = state().seedGeneration;
    state() = SysState();
    state().seedGeneration = generation;
}

} // namespace rt::test
