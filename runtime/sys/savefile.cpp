#include "runtime/sys/savefile.h"

#include "runtime/sys/checkedwriter.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

namespace rt {

SaveFile::SaveFile(const QString &path) : m_file(path) {}

SaveFile::~SaveFile()
{
    m_out.reset();
    if (m_file.isOpen())
        m_file.cancelWriting();
}

QIODevice &SaveFile::device()
{
    // Before open() (or after it failed) a device that takes nothing.
    if (!m_out)
        m_out = std::make_unique<CheckedWriter>(-1);
    return *m_out;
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
    const int number = errno;
    return failWith(number, m_file.errorString());
}

bool SaveFile::failWith(int errorNumber, const QString &text)
{
    m_errno = errorNumber;
    noteDiskFull(m_errno);
    if (m_error.isEmpty())
        m_error = text;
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
    // Unbuffered: every byte goes through the checked writer to the file
    // descriptor, nothing waits in Qt's buffer for a flush nobody checks.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail();
    m_out = std::make_unique<CheckedWriter>(m_file.handle());
    return true;
}

bool SaveFile::write(const QByteArray &data)
{
    if (m_failed || !m_file.isOpen() || !m_out)
        return false;
    if (m_out->write(data) != data.size() || m_out->failed())
        return failWith(m_out->errorNumber(), m_out->systemText());
    return true;
}

bool SaveFile::flush()
{
    if (m_failed || !m_file.isOpen() || !m_out)
        return false;
    // Every byte given, written whole, or the system's reason why not.
    if (!m_out->finish())
        return failWith(m_out->errorNumber(), m_out->systemText());
    if (m_file.error() != QFileDevice::NoError)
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
        return diskFullText(QFileInfo(m_file.fileName()).absolutePath(), m_error);
    return fileErrorText(m_error, m_errno);
}

QString diskFullText(const QString &folder, const QString &systemText, bool temporary)
{
    // A short write that Qt's device counted without a reason reads
    // "Unknown error": nothing to add to the Chinese.
    QString system = systemText.trimmed();
    if (system == QLatin1String("Unknown error"))
        system.clear();
    return QStringLiteral("磁盘已满：%1 %2 所在的磁盘没有空间了，请腾出磁盘空间后再试")
               .arg(temporary ? QStringLiteral("临时文件夹") : QStringLiteral("文件夹"), QDir::toNativeSeparators(folder))
        + (system.isEmpty() ? QString() : QStringLiteral("（") + system + QStringLiteral("）"));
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
        *error = f.reason();
    return ok;
}

} // namespace rt
