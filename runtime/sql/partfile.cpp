#include "runtime/sql/partfile.h"

#include "runtime/sys/filerename.h"
#include "runtime/sys/ownfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace rt::sql {

namespace {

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
    if (!rt::markOwnFile(m_file.handle(), m_file.fileName())) {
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
    // The name is matched literally: a wildcard of it would read its '[',
    // ']', '*' and '?' as patterns. Only a file that carries the program's
    // mark under its own name goes (ownfile.h): "t.bak.Notes1.part" of
    // another program stays.
    const QRegularExpression own(QStringLiteral("^") + QRegularExpression::escape(t.fileName())
                                 + QStringLiteral("\\.[A-Za-z0-9]{6}\\.part$"));
    rt::removeOwnLeftovers(
        t.absolutePath(), [&own](const QString &name) { return own.match(name).hasMatch(); },
        [](const QString &part) {
            QStringList companions;
            for (const char *c : kCompanions)
                companions << part + QLatin1String(c);
            return companions;
        });
}

} // namespace rt::sql
