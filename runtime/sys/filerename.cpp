/*
 * Puts a finished file in its target's place without touching another program's file.
 * renameOwnFile ties the helpers together: it matches the open descriptor against the name,
 * resolves the user's name again, renames, then syncs the folder. It does not sync the contents,
 * so syncFile has to come first, and fd must stay open until it returns. Its own refusals are
 * negative, system errors positive.
 */
#include "runtime/sys/filerename.h"

#include "runtime/testing/sys_hooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

int syncFile(int fd)
{
    if (const int e = test::fsyncFailure())
        return e;
    if (::fsync(fd) == 0)
        return 0;
    const int e = errno;
    return e == EINVAL || e == EROFS || e == ENOTSUP ? 0 : e;
}

void syncFolderOf(const QString &path)
{
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

QString linkedFile(const QString &path)
{
    QString at = QFileInfo(path).absoluteFilePath();
    // As many links as the system itself follows (a loop ends there).
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo fi(at);
        if (!fi.isSymLink())
            break;
        const QString next = fi.symLinkTarget();
        if (next.isEmpty())
            break;
        // A relative target counts from the link's own folder, not the working directory:
        // /a/b/link to ../c gives /a/c.
        at = QDir::cleanPath(QDir(fi.absolutePath()).absoluteFilePath(next));
    }
    return at;
}

bool isOpenFile(int fd, const QString &path)
{
    // lstat keeps a link put under the name from passing as its target. Inode numbers are unique
    // only within one device, so both are compared.
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

QString heldFileName(int fd)
{
    return QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(fd);
}

int renameOwnFile(int fd, const QString &from, const QString &to, const QString &named)
{
    // The hook runs before the checks, so a swap made in it is still noticed.
    test::beforeFileRename(from, to);
    if (!isOpenFile(fd, from))
        return kReplacedByAnother;
    if (!named.isEmpty() && linkedFile(named) != to)
        return kLeadsElsewhere;
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return errno;
    syncFolderOf(to);
    return 0;
}

QString replacedByAnotherText(const QString &from)
{
    return QStringLiteral("写好的临时文件 %1 在换上之前被另一个程序删除或替换了，原来的文件没有改变。"
                          "请关闭正在同步或扫描这个文件夹的程序后再试")
        .arg(QDir::toNativeSeparators(from));
}

QString leadsElsewhereText(const QString &named)
{
    return QStringLiteral("%1 在写入期间被另一个程序改为指向别的文件，原来的文件和它现在指向的文件都没有改变。"
                          "请确认它指向的文件后再试")
        .arg(QDir::toNativeSeparators(named));
}

} // namespace rt
