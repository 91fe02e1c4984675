#pragma once
// For tests of printing against print servers that fail: one that takes
// connections and never answers (a listening socket nobody reads), and none
// at all (a socket path with nothing behind it). ServerSwitch points the
// printing system at one of them while it lives; the server of the
// environment (CUPS_SERVER) is in force again afterwards. A second queue
// on the tests' own CUPS server (made and removed with lpadmin), and the
// jobs the server holds, by title.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cups/cups.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace rt::test {

// A print server that takes connections and never answers: a socket that
// listens and is never read.
class SilentServer {
public:
    SilentServer()
    {
        m_path = m_dir.filePath(QStringLiteral("silent.sock"));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = m_path.toLocal8Bit();
        std::strncpy(a.sun_path, p.constData(), sizeof a.sun_path - 1);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_fd, 16) != 0)
            m_path.clear();
    }
    ~SilentServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;
    // "" when the socket could not be made.
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_fd = -1;
};

// A socket path with no server behind it.
class NoServer {
public:
    QString path() const { return m_dir.filePath(QStringLiteral("nothing.sock")); }

private:
    QTemporaryDir m_dir;
};

// Points the printing system at another server while it lives.
class ServerSwitch {
public:
    explicit ServerSwitch(const QString &server) { cupsSetServer(server.toLocal8Bit().constData()); }
    ~ServerSwitch() { cupsSetServer(nullptr); }
    ServerSwitch(const ServerSwitch &) = delete;
    ServerSwitch &operator=(const ServerSwitch &) = delete;
};

// lpadmin against the tests' server; true when it succeeded.
inline bool lpadmin(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("lpadmin"), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A second CUPS-PDF queue on the tests' server, removed with the object
// (or earlier by remove()).
class SecondQueue {
public:
    explicit SecondQueue(const QString &name) : m_name(name)
    {
        m_made = lpadmin({QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
                          QStringLiteral("-P"), QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")});
    }
    ~SecondQueue() { remove(); }
    SecondQueue(const SecondQueue &) = delete;
    SecondQueue &operator=(const SecondQueue &) = delete;
    bool made() const { return m_made; }
    QString name() const { return m_name; }
    bool remove()
    {
        if (!m_made)
            return true;
        m_made = !lpadmin({QStringLiteral("-x"), m_name});
        return !m_made;
    }

private:
    QString m_name;
    bool m_made = false;
};

// The titles of the jobs the server holds, on one queue or ("") on all:
// finished ones too, or only those not finished yet.
inline QStringList jobTitles(const QString &queue = QString(), bool unfinishedOnly = false)
{
    cups_job_t *jobs = nullptr;
    const QByteArray q = queue.toUtf8();
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.isEmpty() ? nullptr : q.constData(), 0,
                               unfinishedOnly ? CUPS_WHICHJOBS_ACTIVE : CUPS_WHICHJOBS_ALL);
    QStringList titles;
    for (int i = 0; i < n; ++i)
        titles << QString::fromUtf8(jobs[i].title);
    cupsFreeJobs(n, jobs);
    return titles;
}

} // namespace rt::test
