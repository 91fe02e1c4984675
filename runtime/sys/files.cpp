#include "runtime/sys/files.h"

#include "runtime/core/strings.h"
#include "runtime/testing/sys_hooks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <utility>

#include <sys/stat.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

namespace {

constexpr qint64 kBlock = 32765;

struct OpenFile {
    std::unique_ptr<QFile> file;
    FileMode mode;
    FileAccess access;
    bool appending = false;
};

// A lock of the whole file that belongs to its open file (F_OFD): taken
// (waiting for another holder) or given back.
bool holdWhole(int fd, short type)
{
    struct flock l;
    std::memset(&l, 0, sizeof l);
    l.l_type = type;
    l.l_whence = SEEK_SET;
    int rc;
    while ((rc = ::fcntl(fd, F_OFD_SETLKW, &l)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

std::map<int, OpenFile> &handles()
{
    static std::map<int, OpenFile> h;
    return h;
}

OpenFile *handle(int h)
{
    auto it = handles().find(h);
    return it == handles().end() ? nullptr : &it->second;
}

QString withoutTrailingSeparator(QString dir)
{
    while (dir.size() > 0 && (dir.endsWith(u'/') || dir.endsWith(u'\\')))
        dir.chop(1);
    return dir;
}

bool headless()
{
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

std::mt19937 &engine()
{
    static std::mt19937 e;
    return e;
}

} // namespace

// ---- files ------------------------------------------------------------

bool fileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo fi(path);
    return fi.exists() && fi.isFile();
}

long fileLength(const QString &path)
{
    if (!fileExists(path))
        return -1;
    return long(QFileInfo(path).size());
}

int fileOpen(const QString &path, FileMode mode, FileAccess access, FileWriteMode writeMode)
{
    if (path.isEmpty())
        return -1;
    auto f = std::make_unique<QFile>(path);
    QIODevice::OpenMode m = QIODevice::ReadOnly;
    if (access == Write)
        // Unbuffered: a write that fails is seen by the write itself.
        m = QIODevice::WriteOnly | QIODevice::Unbuffered | (writeMode == Append ? QIODevice::Append : QIODevice::Truncate);
    if (!f->open(m))
        return -1;
    int h = 1;
    while (handles().count(h))
        ++h;
    handles()[h] = OpenFile{std::move(f), mode, access, access == Write && writeMode == Append};
    return h;
}

long fileRead(int h, QByteArray &data)
{
    data.clear();
    OpenFile *f = handle(h);
    if (!f || f->access != Read)
        return -1;
    if (f->mode == StreamMode) {
        data = f->file->read(kBlock);
        if (data.isEmpty())
            return f->file->error() == QFileDevice::NoError ? -100 : -1;
        return long(data.size());
    }
    if (f->file->atEnd())
        return -100;
    data = f->file->readLine();
    if (data.endsWith('\n'))
        data.chop(1);
    if (data.endsWith('\r'))
        data.chop(1);
    return long(data.size());
}

long fileRead(int h, QString &text)
{
    QByteArray data;
    const long n = fileRead(h, data);
    text = fromAnsi(data);
    return n;
}

long fileWrite(int h, const QByteArray &data)
{
    OpenFile *f = handle(h);
    if (!f || f->access != Write)
        return -1;
    QByteArray out = data;
    if (f->mode == LineMode)
        out += "\r\n";
    // A write that does not go through whole (a full disk) is taken back,
    // so the file never ends in part of a record.
    if (f->appending) {
        // Another copy of the program may append to the same file (the
        // error log): one record at a time, and what is taken back is only
        // this record's own bytes while they are still the file's end,
        // never a record another program wrote after them.
        const int fd = f->file->handle();
        const bool held = holdWhole(fd, F_WRLCK);
        const qint64 n = f->file->write(out);
        const bool whole = n == out.size() && f->file->flush();
        if (!whole && n > 0) {
            const off_t end = ::lseek(fd, 0, SEEK_CUR);
            struct stat st;
            if (end >= n && ::fstat(fd, &st) == 0 && st.st_size == end)
                (void)::ftruncate(fd, end - n);
        }
        if (held)
            holdWhole(fd, F_UNLCK);
        return whole ? long(n) : -1;
    }
    const qint64 before = f->file->size();
    const qint64 n = f->file->write(out);
    if (n != out.size() || !f->file->flush()) {
        f->file->resize(before);
        f->file->seek(before);
        return -1;
    }
    return long(n);
}

long fileWrite(int h, const QString &text) { return fileWrite(h, toAnsi(text)); }

int fileClose(int h)
{
    auto it = handles().find(h);
    if (it == handles().end())
        return -1;
    const bool ok = it->second.access == Read || it->second.file->flush();
    it->second.file->close();
    handles().erase(it);
    return ok ? 1 : -1;
}

bool fileDelete(const QString &path) { return fileExists(path) && QFile::remove(path); }

qint64 availableMemory()
{
    if (const qint64 o = test::availableMemoryOverride(); o > 0)
        return o;
    QFile f(QStringLiteral("/proc/meminfo"));
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (!line.startsWith("MemAvailable:"))
                continue;
            const QList<QByteArray> parts = line.simplified().split(' ');
            bool ok = false;
            const qint64 kb = parts.size() >= 2 ? parts[1].toLongLong(&ok) : 0;
            if (ok)
                return kb * 1024;
        }
    }
    return -1;
}

// ---- places -----------------------------------------------------------

QString programDir()
{
    const QString o = test::programDirOverride();
    if (!o.isEmpty())
        return withoutTrailingSeparator(o);
    if (QCoreApplication::instance())
        return withoutTrailingSeparator(QCoreApplication::applicationDirPath());
    return withoutTrailingSeparator(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2));
}

QString iniFilePath()
{
    const QString o = test::iniFileOverride();
    if (!o.isEmpty())
        return o;
    const QString local = programDir() + QStringLiteral("/varn.ini");
    if (QFileInfo::exists(local))
        return local;
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/varn/varn.ini");
    if (QFileInfo::exists(user))
        return user;
    return local;
}

QString dataDir()
{
    const QString o = test::dataDirOverride();
    if (!o.isEmpty())
        return withoutTrailingSeparator(o);
    // A relative XDG_DATA_HOME is ignored, as the desktop's rules have it.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return withoutTrailingSeparator(base) + QStringLiteral("/varn");
}

int makeFolders(const QString &path, QString *failedAt)
{
    auto fail = [failedAt](const QString &at, int number) {
        if (failedAt)
            *failedAt = at;
        return number;
    };
    // the folders missing, the highest first, below the nearest that exists
    QStringList missing;
    QString p = QDir::cleanPath(QDir(path).absolutePath());
    while (!QFileInfo::exists(p)) {
        missing.prepend(p);
        const QString up = QFileInfo(p).absolutePath();
        if (up == p)
            break;
        p = up;
    }
    if (!QFileInfo(p).isDir())
        return fail(p, ENOTDIR);
    for (const QString &m : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(m).constData(), 0777) != 0 && errno != EEXIST)
            return fail(m, errno);
        if (!QFileInfo(m).isDir())
            return fail(m, ENOTDIR);
    }
    return 0;
}

QString errorLogPath()
{
    const QString o = test::errorLogOverride();
    if (!o.isEmpty())
        return o;
    const QString dir = dataDir();
    QDir().mkpath(dir);
    return dir + QStringLiteral("/error.log");
}

// ---- desktop ----------------------------------------------------------

namespace {

// Whether the platform's services will find a program to hand files to:
// the programs they look for on the PATH (xdg-open, the desktop's own
// launcher, a browser), or the desktop portal of a sandbox. Without one Qt
// writes an English warning to the terminal and opens nothing.
bool desktopHasLauncher()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))
        return true;   // other platforms open through their own services
    if (QFile::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP"))
        return true;   // the portal opens it
    QStringList programs{QStringLiteral("xdg-open")};
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    if (desktop.contains(QLatin1String("KDE")) || qEnvironmentVariableIsSet("KDE_FULL_SESSION"))
        programs << QStringLiteral("kde-open5") << QStringLiteral("kfmclient");
    if (desktop.contains(QLatin1String("GNOME")) || qEnvironmentVariableIsSet("GNOME_DESKTOP_SESSION_ID"))
        programs << QStringLiteral("gnome-open");
    programs << QStringLiteral("google-chrome") << QStringLiteral("firefox") << QStringLiteral("mozilla")
             << QStringLiteral("opera");
    for (const QString &p : programs)
        if (!QStandardPaths::findExecutable(p).isEmpty())
            return true;
    return false;
}

QtMessageHandler g_outerHandler = nullptr;

// Passes every message on except the services' own note that they found
// no launcher, which the caller reports in the program's words.
void withoutLauncherNote(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("Unable to detect a launcher")))
        return;
    if (g_outerHandler)   // Qt hands back its default handler when none was installed
        g_outerHandler(type, context, text);
}

} // namespace

bool openWithDesktop(const QString &path)
{
    test::recordDesktopOpen(path);
    if (test::captureDesktop() || headless())
        return !test::desktopHandlerMissing();
    if (!desktopHasLauncher())
        return false;
    // Should the services still find none, the caller says so; the terminal
    // gets no English note of it.
    g_outerHandler = qInstallMessageHandler(withoutLauncherNote);
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    qInstallMessageHandler(g_outerHandler);
    g_outerHandler = nullptr;
    return opened;
}

// ---- environment ------------------------------------------------------

int screenWidth()
{
    if (test::screenUnavailable())
        return 0;
    const QSize o = test::screenSizeOverride();
    if (!o.isEmpty())
        return o.width();
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().width() : 0;
}

int screenHeight()
{
    if (test::screenUnavailable())
        return 0;
    const QSize o = test::screenSizeOverride();
    if (!o.isEmpty())
        return o.height();
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().height() : 0;
}

QString computerName() { return QSysInfo::machineHostName(); }

void beep(int n)
{
    if (n <= 0)
        return;
    test::countBeeps(n);
    if (headless() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    for (int i = 0; i < n; ++i)
        QApplication::beep();
}

// ---- random numbers ---------------------------------------------------

namespace {
int g_seenGeneration = 0;

void followTestSeed()
{
    if (test::randomSeedGeneration() != g_seenGeneration) {
        g_seenGeneration = test::randomSeedGeneration();
        if (auto s = test::randomSeed())
            engine().seed(*s);
    }
}
} // namespace

void randomize(unsigned seed)
{
    followTestSeed();
    if (seed == 0) {
        if (auto s = test::randomSeed())
            seed = *s;
        else
            seed = unsigned(std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^ unsigned(QDateTime::currentMSecsSinceEpoch());
    }
    engine().seed(seed);
}

long rand(long n)
{
    followTestSeed();
    if (n < 1)
        return 0;
    std::uniform_int_distribution<long> d(1, n);
    return d(engine());
}

} // namespace rt
