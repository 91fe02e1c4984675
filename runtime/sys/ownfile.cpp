#include "runtime/sys/ownfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace rt {

namespace {

constexpr const char *kMark = "user.varn.own";

// The lock that says a program works on the file. It is taken on the first
// byte only: SQLite takes locks of its own far into a database file it
// writes (VACUUM INTO a part file), and the two must not meet.
bool holdFirstByte(int fd)
{
    struct flock l;
    std::memset(&l, 0, sizeof l);
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

} // namespace

bool markOwnFile(int fd, const QString &path)
{
    if (!holdFirstByte(fd))
        return false;
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    ::fsetxattr(fd, kMark, name.constData(), size_t(name.size()), 0);
    return true;
}

void unmarkOwnFile(int fd) { ::fremovexattr(fd, kMark); }

void removeOwnLeftovers(const QString &folder, const std::function<bool(const QString &name)> &isOwnName,
                        const std::function<QStringList(const QString &path)> &companions)
{
    const QByteArray dirName = QFile::encodeName(folder);
    const int dirFd = ::open(dirName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    QList<QByteArray> names;
    while (const dirent *e = ::readdir(dir)) {
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN)
            continue;
        const QByteArray name(e->d_name);
        if (isOwnName(QFile::decodeName(name)))
            names << name;
    }
    for (const QByteArray &name : names) {
        // Opened for writing (the lock needs it), never through a link, never
        // a pipe or a device.
        const int fd = ::openat(dirFd, name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st;
        char mark[512];
        const ssize_t n = ::fgetxattr(fd, kMark, mark, sizeof mark);
        struct stat named;
        const bool own = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && n == name.size()
                         && std::memcmp(mark, name.constData(), size_t(n)) == 0;
        // Held: a program is still working on it.
        if (own && holdFirstByte(fd) && ::fstatat(dirFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == st.st_dev && named.st_ino == st.st_ino) {
            ::unlinkat(dirFd, name.constData(), 0);
            if (companions)
                for (const QString &c : companions(QFile::decodeName(dirName) + u'/' + QFile::decodeName(name)))
                    QFile::remove(c);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace rt
