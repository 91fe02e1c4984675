#include "runtime/sys/savefile.h"

#include "runtime/sys/checkedwriter.h"
#include "runtime/sys/filerename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

SaveFile::SaveFile(const QString &path)
    : m_named(path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath()), m_target(path.isEmpty() ? QString() : linkedFile(path))
{
}

SaveFile::~SaveFile()
{
    m_out.reset();
    drop();
}

// The temporary file goes, unless another program put a file of its own
// under its name meanwhile: that one is not the program's to remove.
void SaveFile::drop()
{
    if (m_fd < 0)
        return;
    if (isOpenFile(m_fd, m_temporary))
        ::unlink(QFile::encodeName(m_temporary).constData());
    ::close(m_fd);
    m_fd = -1;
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
    const QStorageInfo disk(QFileInfo(m_target).absolutePath());
    if (disk.isValid() && disk.isReady() && disk.bytesAvailable() < 4096)
        m_diskFull = true;
}

bool SaveFile::failWith(int errorNumber, const QString &text)
{
    m_errno = errorNumber;
    if (!m_replaced)
        noteDiskFull(m_errno);
    if (m_error.isEmpty())
        m_error = text.isEmpty() ? QString::fromLocal8Bit(std::strerror(errorNumber)) : text;
    m_failed = true;
    drop();
    return false;
}

bool SaveFile::open()
{
    m_error.clear();
    m_failed = false;
    m_diskFull = false;
    m_replaced = false;
    m_out.reset();
    drop();
    if (m_target.isEmpty())
        return failWith(ENOENT);
    // A folder of that name: said as such, whatever the last call left in
    // errno.
    if (QFileInfo(m_target).isDir())
        return failWith(EISDIR);
    QByteArray name = QFile::encodeName(m_target) + ".XXXXXX";
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0)
        return failWith(errno);
    m_temporary = QFile::decodeName(name);
    // Every byte goes through the checked writer straight to the file
    // descriptor: nothing waits in a buffer for a flush nobody checks.
    m_out = std::make_unique<CheckedWriter>(m_fd);
    return true;
}

bool SaveFile::write(const QByteArray &data)
{
    if (m_failed || m_fd < 0 || !m_out)
        return false;
    if (m_out->write(data) != data.size() || m_out->failed())
        return failWith(m_out->errorNumber(), m_out->systemText());
    return true;
}

bool SaveFile::flush()
{
    if (m_failed || m_fd < 0 || !m_out)
        return false;
    // Every byte given, written whole and on the disk, or the system's
    // reason why not.
    if (!m_out->finish())
        return failWith(m_out->errorNumber(), m_out->systemText());
    return true;
}

bool SaveFile::commit()
{
    if (!flush())
        return false;
    // The target keeps its permissions; a new file gets those of a new
    // file (what the user's mask leaves of read and write for all).
    struct stat old;
    mode_t mode;
    if (::stat(QFile::encodeName(m_target).constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // The mask is read once, at the first new file: reading it sets it
        // for a moment, in which another thread's new file would miss it.
        static const mode_t mask = [] {
            const mode_t m = ::umask(0077);
            ::umask(m);
            return m;
        }();
        mode = 0666 & ~mask;
    }
    ::fchmod(m_fd, mode);
    const int error = renameOwnFile(m_fd, m_temporary, m_target, m_named);
    if (error == kReplacedByAnother || error == kLeadsElsewhere) {
        m_replaced = true;
        return failWith(0, error == kReplacedByAnother ? replacedByAnotherText(m_temporary) : leadsElsewhereText(m_named));
    }
    if (error != 0)
        return failWith(error);
    ::close(m_fd);
    m_fd = -1;
    m_out.reset();
    return true;
}

void SaveFile::cancel()
{
    drop();
    m_failed = true;
}

QString SaveFile::reason() const
{
    if (m_replaced)
        return m_error;
    if (m_diskFull)
        return diskFullText(QFileInfo(m_target).absolutePath(), m_error);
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
