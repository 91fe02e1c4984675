#pragma once
// A PostgreSQL cluster of a test's own, as small as initdb makes it, in a
// temporary folder with the newest server programs installed (those
// scripts/test-servers uses): for a test that changes the server's access
// rules or crashes the server, which must not disturb the tests beside it.
// It runs as postgres when the test runs as root, and goes with the object.

#include <QFile>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace rt::test {

// The newest PostgreSQL server programs installed.
inline QString serverBin()
{
    QStringList dirs = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(dirs.begin(), dirs.end(), [](const QString &a, const QString &b) { return a.toDouble() < b.toDouble(); });
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

class PrivateCluster {
public:
    PrivateCluster()
    {
        m_bin = serverBin();
        if (m_bin.isEmpty()) {
            m_skip = "the PostgreSQL server is not installed (scripts/install-deps --test installs it)";
            return;
        }
        if (!m_dir.isValid()) {
            m_skip = "no temporary folder";
            return;
        }
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                                | QFileDevice::ExeGroup);
        // The server refuses to run as root: as postgres then.
        if (::geteuid() == 0) {
            if (!run(QStringLiteral("chown"), {QStringLiteral("postgres"), m_dir.path()})) {
                m_skip = "there is no user postgres to run the cluster as";
                return;
            }
        }
        // A port free on 127.0.0.1 a moment ago.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size) != 0) {
            m_skip = "no free port";
            if (fd >= 0)
                ::close(fd);
            return;
        }
        m_port = ntohs(a.sin_port);
        ::close(fd);
    }
    ~PrivateCluster()
    {
        if (m_started)
            asServer(m_bin + QStringLiteral("/pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("immediate"),
                                                        QStringLiteral("-w"), QStringLiteral("stop")});
    }
    std::string skipReason() const { return m_skip; }
    int port() const { return m_port; }

    // Makes the cluster with these access rules and starts it, with these
    // settings of the server besides its own (`-c name=value` each).
    bool start(const QByteArray &hba, std::string &why, const QString &settings = {})
    {
        if (!asServer(m_bin + QStringLiteral("/initdb"), {QStringLiteral("-D"), data(), QStringLiteral("-A"), QStringLiteral("trust"),
                                                          QStringLiteral("-U"), QStringLiteral("postgres")})) {
            why = "initdb failed: " + m_output.toStdString();
            return false;
        }
        if (!asServer(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cat > \"$0\""), data() + QStringLiteral("/pg_hba.conf")}, hba)) {
            why = "cannot write pg_hba.conf: " + m_output.toStdString();
            return false;
        }
        m_started = asServer(m_bin + QStringLiteral("/pg_ctl"),
                             {QStringLiteral("-D"), data(), QStringLiteral("-o"),
                              QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off %3").arg(m_port).arg(m_dir.path(), settings),
                              QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("-w"), QStringLiteral("start")});
        if (!m_started)
            why = "the cluster did not start: " + m_output.toStdString();
        return m_started;
    }

    // Whether the server takes connections (again, once it has recovered
    // from a crash).
    bool ready() { return run(m_bin + QStringLiteral("/pg_isready"), {QStringLiteral("-q"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-U"), QStringLiteral("postgres")}); }

private:
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }
    bool run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        if (!p.waitForStarted())
            return false;
        if (!input.isEmpty())
            p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(-1);
        m_output = QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    bool asServer(const QString &program, const QStringList &arguments, const QByteArray &input = {})
    {
        if (::geteuid() != 0)
            return run(program, arguments, input);
        return run(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + arguments, input);
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_output;
    std::string m_skip;
    int m_port = 0;
    bool m_started = false;
};

} // namespace rt::test
