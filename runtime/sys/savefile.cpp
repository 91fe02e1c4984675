#include "runtime/sys/savefile.h"

#include "runtime/sys/checkedwriter.h"
#include "runtime/sys/filerename.h"
#include "runtime/sys/ownfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace rt {

namespace {

QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

bool inGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether the file's mode lets this account write it. The administrator,
// whom the system lets write anything, is held to the mode as well: a
// read-only file stays read-only whoever saves over it.
bool modeLetsWrite(const struct stat &st)
{
    const uid_t me = ::geteuid();
    if (me == st.st_uid)
        return st.st_mode & S_IWUSR;
    if (me == 0)
        return st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
    if (inGroup(st.st_gid))
        return st.st_mode & S_IWGRP;
    return st.st_mode & S_IWOTH;
}

QString accountName(uid_t uid)
{
    if (const passwd *p = ::getpwuid(uid))
        return QString::fromLocal8Bit(p->pw_name);
    return QString::number(uid);
}

QString groupName(gid_t gid)
{
    if (const group *g = ::getgrgid(gid))
        return QString::fromLocal8Bit(g->gr_name);
    return QString::number(gid);
}

QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("管道");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("设备");
    if (S_ISSOCK(mode))
        return QStringLiteral("套接字");
    return QStringLiteral("特殊文件");
}

// "<target>.XXXXXX", the name mkostemp gives a save's temporary file.
bool isTemporaryNameOf(const QString &base, const QString &name)
{
    if (name.size() != base.size() + 7 || !name.startsWith(base) || name.at(base.size()) != u'.')
        return false;
    for (qsizetype i = base.size() + 1; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

constexpr const char *kOwnMark = "user.varn.own";

} // namespace

void removeSaveLeftovers(const QString &target)
{
    if (target.isEmpty())
        return;
    const QFileInfo t(linkedFile(target));
    const QString base = t.fileName();
    removeOwnLeftovers(t.absolutePath(), [&base](const QString &name) { return isTemporaryNameOf(base, name); });
}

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

bool SaveFile::refuse(const QString &said)
{
    m_said = said;
    return failWith(EPERM, said);
}

QString refusalToReplace(const QString &target)
{
    struct stat old;
    const QByteArray name = QFile::encodeName(target);
    if (::stat(name.constData(), &old) != 0 || S_ISDIR(old.st_mode))
        return {};
    const QString file = shown(target);
    if (!S_ISREG(old.st_mode))
        return QStringLiteral("%1 不是普通文件（是一个%2），保存不能替换它；请另选一个文件名").arg(file, kindOf(old.st_mode));
    // A disk mounted read-only is said as such.
    if (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0 && errno == EROFS)
        return QStringLiteral("无法在 %1 写入文件：%2")
            .arg(shown(QFileInfo(target).absolutePath()), fileErrorText(QString::fromLocal8Bit(std::strerror(EROFS)), EROFS));
    if (!modeLetsWrite(old) || ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0)
        return QStringLiteral("文件 %1 是只读的（或你没有写入它的权限），没有替换它；请另选一个文件名，或先让这个文件允许写入"
                              "（Existing file %1 is not writable）")
            .arg(file);
    if (old.st_nlink > 1)
        return QStringLiteral("文件 %1 还有另外的名字（硬链接，共 %2 个名字），替换它之后另外的名字仍是旧的内容，所以没有替换它；"
                              "请另选一个文件名，或先删除它另外的名字")
            .arg(file)
            .arg(old.st_nlink);
    const uid_t me = ::geteuid();
    if (me != 0 && old.st_uid != me)
        return QStringLiteral("文件 %1 属于账户 %2，替换它之后会变成你的文件，所以没有替换它；请另选一个文件名，或由 %2 来保存")
            .arg(file, accountName(old.st_uid));
    if (me != 0 && !inGroup(old.st_gid))
        return QStringLiteral("文件 %1 属于组 %2，你不在这个组里，新文件不能属于它，所以没有替换它；请另选一个文件名")
            .arg(file, groupName(old.st_gid));
    return {};
}

// The owner and group first (a change of owner clears the set-id bits of
// the mode), then the mode, then the extended attributes (the access
// control lists among them, which set the group's bits of the mode as the
// old file has them). The system's security labels are the system's to set
// on a new file.
QString keepAttributesOf(const QString &target, int fd)
{
    struct stat old;
    const QByteArray name = QFile::encodeName(target);
    if (::stat(name.constData(), &old) != 0 || !S_ISREG(old.st_mode))
        return {};
    const QString file = shown(target);
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        return QStringLiteral("文件 %1 的主人和组（%2:%3）不能给新文件，所以没有替换它；请另选一个文件名（%4）")
            .arg(file, accountName(old.st_uid), groupName(old.st_gid), QString::fromLocal8Bit(std::strerror(errno)));
    ::fchmod(fd, old.st_mode & 07777);
    ssize_t size = ::listxattr(name.constData(), nullptr, 0);
    if (size <= 0)
        return {};
    QByteArray names(size, '\0');
    size = ::listxattr(name.constData(), names.data(), size_t(names.size()));
    if (size < 0)
        return {};
    names.truncate(size);
    for (const QByteArray &attribute : names.split('\0')) {
        if (attribute.isEmpty() || attribute == kOwnMark || attribute.startsWith("security."))
            continue;
        const ssize_t n = ::getxattr(name.constData(), attribute.constData(), nullptr, 0);
        QByteArray value(n > 0 ? n : 0, '\0');
        const ssize_t got = n > 0 ? ::getxattr(name.constData(), attribute.constData(), value.data(), size_t(value.size())) : n;
        if (got < 0 || ::fsetxattr(fd, attribute.constData(), value.constData(), size_t(got), 0) != 0)
            return QStringLiteral("文件 %1 带有的属性 %2（访问控制或扩展属性）不能带到新文件上，所以没有替换它；请另选一个文件名（%3）")
                .arg(file, QString::fromLocal8Bit(attribute), QString::fromLocal8Bit(std::strerror(errno)));
    }
    return {};
}

bool SaveFile::open()
{
    m_error.clear();
    m_said.clear();
    m_failed = false;
    m_diskFull = false;
    m_replaced = false;
    m_existed = false;
    m_out.reset();
    drop();
    if (m_target.isEmpty())
        return failWith(ENOENT);
    // A folder of that name: said as such, whatever the last call left in
    // errno.
    struct stat old;
    const bool exists = ::stat(QFile::encodeName(m_target).constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return failWith(EISDIR);
    if (const QString refusal = refusalToReplace(m_target); !refusal.isEmpty())
        return refuse(refusal);
    // What an earlier save of this file, killed part-way, left beside it.
    removeSaveLeftovers(m_target);
    QByteArray name = QFile::encodeName(m_target) + ".XXXXXX";
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0)
        return failWith(errno);
    m_temporary = QFile::decodeName(name);
    markOwnFile(m_fd, m_temporary);
    if (exists)
        if (const QString refusal = keepAttributesOf(m_target, m_fd); !refusal.isEmpty())
            return refuse(refusal);
    m_existed = exists;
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
    // The target kept its permissions at open(); a new file gets those of
    // a new file (what the user's mask leaves of read and write for all).
    if (!m_existed) {
        // The mask is read once, at the first new file: reading it sets it
        // for a moment, in which another thread's new file would miss it.
        static const mode_t mask = [] {
            const mode_t m = ::umask(0077);
            ::umask(m);
            return m;
        }();
        ::fchmod(m_fd, 0666 & ~mask);
    }
    const int error = renameOwnFile(m_fd, m_temporary, m_target, m_named);
    if (error == kReplacedByAnother || error == kLeadsElsewhere) {
        m_replaced = true;
        return failWith(0, error == kReplacedByAnother ? replacedByAnotherText(m_temporary) : leadsElsewhereText(m_named));
    }
    if (error != 0)
        return failWith(error);
    // The mark goes once the file is the target (a write killed before this
    // leaves a mark naming the temporary file, which never counts as the
    // target's own).
    unmarkOwnFile(m_fd);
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
    if (!m_said.isEmpty())
        return m_said;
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
