#pragma once
// A small file system that is full, for tests of writes on a full disk: a
// tmpfs mounted on a temporary directory (root only), filled to its last
// block except for the files a test puts there first. Unmounted when the
// object goes. skipReason() tells why it is not available.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

namespace rt::test {

class FullDisk {
public:
    FullDisk()
    {
        if (geteuid() != 0) {
            m_skip = QStringLiteral("mounting a small file system needs root");
            return;
        }
        if (!m_dir.isValid() || ::mount("tmpfs", m_dir.path().toLocal8Bit().constData(), "tmpfs", 0, "size=256k") != 0) {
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

private:
    QTemporaryDir m_dir;
    QString m_skip;
    bool m_mounted = false;
};

} // namespace rt::test
