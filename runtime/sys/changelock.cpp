#include "runtime/sys/changelock.h"

#include "runtime/testing/sys_hooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

namespace {

// A change is read, made and written in a moment; one held longer
// (another copy on a slow network disk) is waited for, since a change made
// meanwhile would be written under the other one's and lost. Past this the
// holder counts as hung.
constexpr int kBoundMs = 15000;

std::mutex g_noticeMutex;
std::function<void(const QString &)> g_notice;

// A lock file of this machine that no program holds: the one that made it
// is gone, also where the system has since given its process number to
// another copy of the program (which the lock file's own check takes for
// the holder). The program holding a lock keeps it locked for as long as
// it holds it; one just made (and not yet locked) is left alone.
bool isLeftOnThisMachine(const QString &lockFile)
{
    qint64 pid = 0;
    QString host, program;
    if (!QLockFile(lockFile).getLockInfo(&pid, &host, &program) || host != QSysInfo::machineHostName())
        return false;
    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st;
    const bool aged = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::time(nullptr) - st.st_mtime >= 2;
    const bool heldByNone = aged && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return heldByNone;
}

} // namespace

int ChangeLock::bound()
{
    const int override = test::changeLockBoundOverride();
    return override > 0 ? override : kBoundMs;
}

void ChangeLock::removeLeftover(const QString &file)
{
    if (!QFileInfo::exists(file + QStringLiteral(".lock")))
        return;
    QLockFile lock(file + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    // Taken only from a program that is gone (or has aged on another
    // machine); taking and leaving it removes it.
    if (lock.tryLock(0))
        lock.unlock();
}

void ChangeLock::setNotice(std::function<void(const QString &text)> notice)
{
    const std::lock_guard<std::mutex> guard(g_noticeMutex);
    g_notice = std::move(notice);
}

ChangeLock::ChangeLock(const QString &file) : m_lock(file + QStringLiteral(".lock"))
{
    // A lock whose program died is taken at once; one left by a program on
    // another machine after it has aged.
    m_lock.setStaleLockTime(30000);
    if (m_lock.tryLock(0))
        return;
    if (m_lock.error() == QLockFile::LockFailedError && isLeftOnThisMachine(file + QStringLiteral(".lock")))
        m_lock.removeStaleLockFile();
    if (m_lock.tryLock(bound()) || m_lock.error() != QLockFile::LockFailedError)
        return;
    m_held = false;
    qint64 pid = 0;
    QString host, program;
    const bool known = m_lock.getLockInfo(&pid, &host, &program);
    const QString holder = known ? QStringLiteral("程序 %1（进程号 %2，计算机 %3）")
                                       .arg(program.isEmpty() ? QStringLiteral("?") : program)
                                       .arg(pid)
                                       .arg(host.isEmpty() ? QStringLiteral("?") : host)
                                 : QStringLiteral("另一个程序");
    m_reason = QStringLiteral("文件 %1 正被%2修改，等了 %3 秒它仍没有改完，这次的修改没有保存。"
                              "请关闭那个程序%4后再试；若那个程序已经不在了，删除文件 %5 后再试。")
                   .arg(QDir::toNativeSeparators(file), holder)
                   .arg((bound() + 999) / 1000)
                   .arg(known ? QStringLiteral("（或结束进程 %1）").arg(pid) : QString(),
                        QDir::toNativeSeparators(file + QStringLiteral(".lock")));
    notify(m_reason);
}

void ChangeLock::notify(const QString &text)
{
    std::function<void(const QString &)> notice;
    {
        const std::lock_guard<std::mutex> guard(g_noticeMutex);
        notice = g_notice;
    }
    if (notice && !text.isEmpty())
        notice(text);
}

} // namespace rt
