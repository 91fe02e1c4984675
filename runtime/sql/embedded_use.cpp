/*
 * Lets many connections share an embedded database, or one caller hold it alone, through a
 * non-blocking lock on a companion file. join and takeAlone each open that file and try the lock;
 * join polls while the lock is in conflict, takeAlone gives up at once. Closing m_fd gives the
 * lock up, and a failed try closes it, so an open m_fd after either call means the lock is held.
 */
#include "runtime/sql/embedded_use.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace rt::sql {

EmbeddedUse::~EmbeddedUse() { release(); }

QString EmbeddedUse::lockFileOf(const QString &databaseFile) { return databaseFile + QStringLiteral("-inuse"); }

void EmbeddedUse::release()
{
    if (m_fd < 0)
        return;
    // The lock file this connection made for a database that was never
    // made (a first start that failed) goes with it: nothing is left in the
    // folder for the next start to trip over.
    const QString database = m_path.left(m_path.size() - QStringLiteral("-inuse").size());
    if (m_created && !QFileInfo::exists(database))
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
    m_created = false;
}

bool EmbeddedUse::open(bool forWriting, QString &error)
{
    release();
    const QByteArray name = QFile::encodeName(m_path);
    // O_EXCL makes success prove that this call created the file, which m_created records for
    // release.
    m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    m_created = m_fd >= 0;
    if (m_fd < 0 && errno == EEXIST)
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // A shared lock needs only read access, an exclusive one a descriptor open for writing, so
    // only join may fall back to reading.
    if (m_fd < 0 && !forWriting)
        m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

bool EmbeddedUse::lock(bool exclusive, bool &conflict, QString &error)
{
    conflict = false;
    struct flock l;
    // Zero l_start and l_len cover the whole file, and F_OFD_SETLK requires l_pid to be 0.
    std::memset(&l, 0, sizeof l);
    l.l_type = exclusive ? F_WRLCK : F_RDLCK;
    l.l_whence = SEEK_SET;
    if (::fcntl(m_fd, F_OFD_SETLK, &l) == 0)
        return true;
    conflict = errno == EAGAIN || errno == EACCES;
    error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool EmbeddedUse::join(const QString &databaseFile, int waitMs, QString &error)
{
    m_path = lockFileOf(databaseFile);
    QString why;
    if (!open(false, why))
        return true;   // nowhere to register: the connection goes on as before
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        bool conflict = false;
        if (lock(false, conflict, why))
            return true;
        if (!conflict) {
            release();
            return true;
        }
        if (waited.elapsed() >= waitMs) {
            release();
            // Rounded up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2.
            error = QStringLiteral("数据库正在恢复，%1 秒后仍没有完成，请稍后再连接").arg((waitMs + 999) / 1000);
            return false;
        }
        QThread::msleep(50);
    }
}

bool EmbeddedUse::takeAlone(const QString &databaseFile, QString &error)
{
    m_path = lockFileOf(databaseFile);
    if (!open(true, error)) {
        error = QStringLiteral("不能建立文件 %1：%2").arg(m_path, error);
        return false;
    }
    bool conflict = false;
    if (lock(true, conflict, error))
        return true;
    release();
    if (conflict)
        error = QStringLiteral("另有程序正在使用数据库文件 %1").arg(databaseFile);
    return false;
}

} // namespace rt::sql
