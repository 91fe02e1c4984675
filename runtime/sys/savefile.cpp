#include "runtime/sys/savefile.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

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
    m_errno = errno;
    noteDiskFull(m_errno);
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
        m_errno = errno;
        noteDiskFull(m_errno);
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

QString SaveFile::reason() const
{
    if (m_diskFull)
        return fileErrorText(m_error, ENOSPC);
    return fileErrorText(m_error, m_errno);
}

QString fileErrorText(const QString &systemText, int errorNumber)
{
    struct Known {
        int code;
        const char *text;
    };
    static const Known known[] = {
        {EROFS, "文件系统是只读的"},   {ENOSPC, "磁盘已满"},         {EDQUOT, "磁盘配额已满"},
        {EACCES, "没有权限"},         {EPERM, "没有权限"},          {ENOENT, "文件夹不存在"},
        {ENOTDIR, "路径中有不是文件夹的部分"}, {EISDIR, "这是一个文件夹"}, {ENAMETOOLONG, "文件名太长"},
        {EIO, "读写磁盘出错"},        {EMFILE, "打开的文件太多"},   {EFBIG, "文件太大"},
        {ETXTBSY, "文件正在使用"},    {EBUSY, "文件正在使用"},
    };
    const QString system = systemText.trimmed();
    const Known *found = nullptr;
    // The system's text first (the number may be stale), then the number.
    for (const Known &k : known)
        if (!system.isEmpty() && system.contains(QString::fromLocal8Bit(std::strerror(k.code)), Qt::CaseInsensitive))
            found = found ? found : &k;
    for (const Known &k : known)
        if (!found && errorNumber == k.code)
            found = &k;
    const QString said = found ? QString::fromUtf8(found->text) : QStringLiteral("文件不能写入");
    return system.isEmpty() || system == said ? said : said + QStringLiteral("（") + system + QStringLiteral("）");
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
