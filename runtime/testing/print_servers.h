#pragma once
// For tests of printing against print servers that fail: one that takes
// connections and never answers (a listening socket nobody reads), and none
// at all (a socket path with nothing behind it). ServerSwitch points the
// printing system at one of them while it lives; the server of the
// environment (CUPS_SERVER) is in force again afterwards. A second queue
// on the tests' own CUPS server (made and removed with lpadmin), and the
// jobs the server holds, by title. A proxy in front of the tests' own
// server that answers late, cuts a job off part-way, or stalls mid-job.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cups/cups.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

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

// A proxy on a socket of its own in front of the tests' CUPS server
// (VARN_TEST_CUPS), one connection of the client for one of the server:
//   Late:  every answer of the server is passed on `lateMs` after it came
//          (once for each time the client spoke), on a connection past the
//          mark (the one carrying a job's document) `lateJobMs` after;
//   Cut:   a connection that has carried more than `afterBytes` from the
//          client is closed, both ways, at that byte;
//   Stall: from that byte on, nothing more is passed either way (the
//          client's bytes are read and dropped) until the client goes.
// Connections that stay below the mark (listing, asking, cancelling) pass
// untouched.
class CupsProxy {
public:
    enum Mode { Late, Cut, Stall };
    explicit CupsProxy(Mode mode, qint64 afterBytes = 8192, int lateMs = 1000, int lateJobMs = 1000)
        : m_mode(mode), m_after(afterBytes), m_lateMs(lateMs), m_lateJobMs(lateJobMs)
    {
        m_path = m_dir.filePath(QStringLiteral("proxy.sock"));
        m_server = qEnvironmentVariable("VARN_TEST_CUPS");
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a = address(m_path);
        if (m_server.isEmpty() || m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
            || ::listen(m_fd, 64) != 0) {
            m_path.clear();
            return;
        }
        m_accepting = std::thread([this] { accept(); });
    }
    ~CupsProxy()
    {
        m_stop = true;
        if (m_accepting.joinable())
            m_accepting.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::thread &t : m_relays)
            t.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CupsProxy(const CupsProxy &) = delete;
    CupsProxy &operator=(const CupsProxy &) = delete;
    // "" when the proxy could not be made.
    QString path() const { return m_path; }
    // How many connections reached the mark (were cut or stalled).
    int stopped() const { return m_stopped; }

private:
    static sockaddr_un address(const QString &path)
    {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = path.toLocal8Bit();
        std::strncpy(a.sun_path, p.constData(), sizeof a.sun_path - 1);
        return a;
    }
    void accept()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_relays.emplace_back([this, client] { relay(client); });
        }
    }
    static bool sendAll(int fd, const char *data, ssize_t n)
    {
        while (n > 0) {
            const ssize_t w = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            data += w;
            n -= w;
        }
        return true;
    }
    void relay(int client)
    {
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a = address(m_server);
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            return;
        }
        qint64 fromClient = 0;
        bool stalled = false;
        bool asked = false;   // the client spoke since the server last did
        char buf[65536];
        while (!m_stop) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0)
                continue;
            if (p[0].revents) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                if (stalled)
                    continue;
                ssize_t pass = n;
                const bool reached = m_mode != Late && fromClient + n > m_after;
                if (reached)
                    pass = ssize_t(m_after - fromClient);
                fromClient += n;
                asked = true;
                if (pass > 0 && !sendAll(server, buf, pass))
                    break;
                if (reached) {
                    ++m_stopped;
                    if (m_mode == Cut)
                        break;
                    stalled = true;
                }
            }
            if (p[1].revents && !stalled) {
                if (m_mode == Late && asked)
                    std::this_thread::sleep_for(std::chrono::milliseconds(fromClient > m_after ? m_lateJobMs : m_lateMs));
                const ssize_t n = ::recv(server, buf, sizeof buf, 0);
                if (n <= 0 || !sendAll(client, buf, n))
                    break;
                asked = false;
            }
        }
        ::close(client);
        ::close(server);
    }

    Mode m_mode;
    qint64 m_after;
    int m_lateMs;
    int m_lateJobMs;
    QTemporaryDir m_dir;
    QString m_path;
    QString m_server;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_stopped{0};
    std::mutex m_mutex;
    std::thread m_accepting;
    std::vector<std::thread> m_relays;
};

// The jobs a queue holds, finished or not, as `lpstat -W all -o` lists them
// (one line each; empty when it holds none).
inline QStringList queueJobs(const QString &queue)
{
    QProcess p;
    p.start(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), queue});
    p.waitForFinished(30000);
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines;
}

} // namespace rt::test
