#include "runtime/sys/checkedwriter.h"

#include "runtime/sys/filerename.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace rt {

namespace {

constexpr qsizetype kBlock = 1 << 16;

} // namespace

CheckedWriter::CheckedWriter(int fd) : m_fd(fd)
{
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (m_fd < 0)
        fail(EBADF);
}

bool CheckedWriter::fail(int errorNumber, const QString &text)
{
    if (!m_failed) {
        m_failed = true;
        m_errno = errorNumber;
        m_text = text.isEmpty() ? QString::fromLocal8Bit(std::strerror(errorNumber)) : text;
        setErrorString(m_text);
    }
    m_held.clear();
    return false;
}

qint64 CheckedWriter::writeData(const char *data, qint64 len)
{
    if (m_failed)
        return -1;
    m_given += len;
    m_held.append(data, len);
    if (m_held.size() >= kBlock && !drain())
        return -1;
    return len;
}

bool CheckedWriter::drain()
{
    const char *p = m_held.constData();
    qsizetype left = m_held.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        // Nothing taken and no reason: the device has no room.
        if (n == 0)
            return fail(ENOSPC);
        p += n;
        left -= n;
        m_written += n;
    }
    m_held.clear();
    return true;
}

bool CheckedWriter::finish()
{
    if (m_failed || !drain())
        return false;
    // A file system may keep the last failure for the moment its blocks
    // are written out (a network disk, a full thin disk): asked for here.
    // One that cannot do it (a pipe, a special file) says so, and that is
    // no failure.
    if (const int error = syncFile(m_fd))
        return fail(error);
    struct stat st;
    if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size != m_given)
        return fail(EIO, QStringLiteral("%1 of %2 bytes written").arg(st.st_size).arg(m_given));
    if (m_written != m_given)
        return fail(EIO, QStringLiteral("%1 of %2 bytes written").arg(m_written).arg(m_given));
    return true;
}

} // namespace rt
