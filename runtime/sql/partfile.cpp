#include "runtime/sql/partfile.h"

#include "runtime/sys/filerename.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace rt::sql {

namespace {

// The lock that says a program works on the file. It is taken on the first
// byte only: SQLite takes locks of its own far into a database file it
// writes (VACUUM INTO a part file), and the two must not meet.
bool holdFirstByte(int fd)
{
    struct flock l;
    std::memset(&l, 0, sizeof l);
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// The files a database engine makes beside a database it writes (VACUUM
// INTO a part file): they belong to the part file and go with it.
const char *const kCompanions[] = {"-journal", "-wal", "-shm"};

void removeCompanions(const QString &part)
{
    for (const char *c : kCompanions)
        QFile::remove(part + QLatin1String(c));
}

} // namespace

PartFile::PartFile(const QString &target) : m_file(QFileInfo(target).absoluteFilePath() + QStringLiteral(".XXXXXX.part"))
{
    m_file.setAutoRemove(false);
}

bool PartFile::isOwn() { return m_file.isOpen() && rt::isOpenFile(m_file.handle(), m_file.fileName()); }

PartFile::~PartFile()
{
    if (!m_kept && isOwn())
        QFile::remove(m_file.fileName());
    if (m_file.isOpen())
        removeCompanions(m_file.fileName());
    m_file.close();
}

bool PartFile::create(QString &error)
{
    if (!m_file.open()) {
        error = m_file.errorString();
        return false;
    }
    // Qt makes the file without a name until its name is asked for: it is
    // given one now, so that what a killed run leaves can be found.
    if (m_file.fileName().isEmpty()) {
        error = m_file.errorString();
        m_file.close();
        return false;
    }
    if (!holdFirstByte(m_file.handle())) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(m_file.fileName());
        m_file.close();
        return false;
    }
    return true;
}

void PartFile::removeLeftovers(const QString &target)
{
    const QFileInfo t(target);
    const QDir dir = t.absoluteDir();
    const QRegularExpression own(QStringLiteral("^(") + QRegularExpression::escape(t.fileName())
                                 + QStringLiteral("\\.[A-Za-z0-9]{6}\\.part)(-journal|-wal|-shm)?$"));
    // The name is matched literally (by own): a wildcard of it would read
    // its '[', ']', '*' and '?' as patterns.
    const QStringList candidates = dir.entryList({QStringLiteral("*.part"), QStringLiteral("*.part-journal"),
                                                  QStringLiteral("*.part-wal"), QStringLiteral("*.part-shm")},
                                                 QDir::Files | QDir::Hidden | QDir::System);
    QStringList parts;
    for (const QString &name : candidates) {
        const QRegularExpressionMatch m = own.match(name);
        if (m.hasMatch() && !parts.contains(m.captured(1)))
            parts << m.captured(1);
    }
    for (const QString &name : parts) {
        const QString partPath = dir.filePath(name);
        const QByteArray path = QFile::encodeName(partPath);
        const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            // The part file is gone and only what the engine made beside it
            // is left (a run killed between the two removals).
            if (errno == ENOENT)
                removeCompanions(partPath);
            continue;
        }
        // Held: another run is still working on it.
        if (holdFirstByte(fd)) {
            ::unlink(path.constData());
            removeCompanions(partPath);
        }
        ::close(fd);
    }
}

} // namespace rt::sql
