#pragma once
// A small file system that is full, for tests of writes on a full disk: a
// tmpfs mounted on a temporary directory (root only), filled to its last
// block (or to a number of free bytes) except for the files a test puts
// there first. Unmounted when the object goes. skipReason() tells why it is
// not available.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace rt::test {

class FullDisk {
public:
    explicit FullDisk(int kilobytes = 256)
    {
        if (geteuid() != 0) {
            m_skip = QStringLiteral("mounting a small file system needs root");
            return;
        }
        if (!m_dir.isValid() || ::mount("tmpfs", m_dir.path().toLocal8Bit().constData(), "tmpfs", 0,
                                             QStringLiteral("size=%1k").arg(kilobytes).toLatin1().constData()) != 0) {
            m_skip = QStringLiteral("tmpfs could not be mounted here");
            return;
        }
        m_mounted = true;
    }
    ~FullDisk()
    {
        if (m_mounted)
            ::umount2(m_dir.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool available() const { return m_mounted; }
    QString skipReason() const { return m_skip; }
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    // Writes a file while there is still room.
    bool put(const QString &name, const QByteArray &data) const
    {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush();
    }

    // Mounts the file system again read-only.
    bool makeReadOnly() const
    {
        return m_mounted
            && ::mount(nullptr, m_dir.path().toLocal8Bit().constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // Takes every block left.
    void fill() const
    {
        QFile f(path(QStringLiteral(".filler")));
        if (!f.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'x');
        while (f.write(block) == block.size() && f.flush()) {
        }
        const QByteArray byte(1, 'x');
        while (f.write(byte) == 1 && f.flush()) {
        }
    }

    // Takes blocks until no more than `bytes` are left free (a file system
    // counts whole pages: what is left is `bytes` rounded down to them).
    void leave(qint64 bytes) const
    {
        if (bytes <= 0) {
            fill();
            return;
        }
        QFile f(path(QStringLiteral(".filler")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'x');
        while (free() > bytes && f.write(block) == block.size()) {
        }
    }

    // The bytes still free.
    qint64 free() const
    {
        struct statvfs st;
        if (::statvfs(m_dir.path().toLocal8Bit().constData(), &st) != 0)
            return 0;
        return qint64(st.f_bavail) * qint64(st.f_frsize);
    }

    // Gives back what fill() or leave() took.
    void empty() const { QFile::remove(path(QStringLiteral(".filler"))); }

private:
    QTemporaryDir m_dir;
    QString m_skip;
    bool m_mounted = false;
};

} // namespace rt::test
