#include "runtime/sys/savefile.h"

namespace rt {

SaveFile::SaveFile(const QString &path) : m_file(path) {}

SaveFile::~SaveFile()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
}

bool SaveFile::fail()
{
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
