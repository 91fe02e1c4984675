#include "runtime/sys/savefile.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>

namespace rt {

SaveFile::SaveFile(const QString &path) : m_file(path) {}

SaveFile::~SaveFile()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
}

// Whether a failed write ran out of room: the system's own reason, or, when
// that was lost on the way, a file system without a free block left (looked
// at before the cancelled temporary file gives its blocks back).
void SaveFile::noteDiskFull(int errorNumber)
{
    if (errorNumber == ENOSPC || errorNumber == EDQUOT) {
        m_diskFull = true;
        return;
    }
    const QStorageInfo disk(QFileInfo(m_file.fileName()).absolutePath());
    if (disk.isValid() && disk.isReady() && disk.bytesAvailable() < 4096)
        m_diskFull = true;
}

bool SaveFile::fail()
{
    noteDiskFull(errno);
    if (m_error.isEmpty())
        m_error = m_file.errorString();
    m_failed = true;
    if (m_file.isOpen())
        m_file.cancelWriting();
    return false;
}

bool SaveFile::open()
{
    m_error.clear();
    m_failed = false;
    m_diskFull = false;
    if (!m_file.open(QIODevice::WriteOnly))
        return fail();
    return true;
}

bool SaveFile::write(const QByteArray &data)
{
    if (m_failed || !m_file.isOpen())
        return false;
    if (m_file.write(data) != data.size())
        return fail();
    return true;
}

bool SaveFile::flush()
{
    if (m_failed || !m_file.isOpen())
        return false;
    // The last buffered bytes are written here, where a failure is seen.
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail();
    return true;
}

bool SaveFile::commit()
{
    if (!flush())
        return false;
    if (!m_file.commit()) {
        noteDiskFull(errno);
        m_error = m_file.errorString();
        m_failed = true;
        return false;
    }
    return true;
}

void SaveFile::cancel()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
    m_failed = true;
}

bool saveFile(const QString &path, const QByteArray &data, QString *error)
{
    SaveFile f(path);
    const bool ok = f.open() && f.write(data) && f.commit();
    if (!ok && error)
        *error = f.errorString();
    return ok;
}

} // namespace rt
