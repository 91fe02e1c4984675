#pragma once
// A link between the program and the PostgreSQL server of a test that the
// test can break at a COMMIT: the answer swallowed after the server stored
// the transaction, or the COMMIT never passed on; that can refuse new
// connections, as a server no longer reachable; and that can take new
// connections to another server, as one come to the same address. Connect through it with
// ServerName "127.0.0.1:<port()>".

#include "runtime/sql/scratch_database.h"

#include <QString>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rt::test {

class PgProxy {
public:
    enum class AtCommit {
        Pass,              // passed on both ways
        AnswerSwallowed,   // passed on; the server's answer never reaches the program, the link is cut once it comes
        NeverArrives,      // not passed on; the link is cut at once (the server takes the transaction back)
    };

    PgProxy(const QString &host, int port) : m_host(host.toStdString()), m_port(port)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(m_listen, 16) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0)
            return;
        m_ownPort = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~PgProxy()
    {
        if (m_thread.joinable()) {
            const char c = 'q';
            while (::write(m_wake[1], &c, 1) < 0 && errno == EINTR) {
            }
            m_thread.join();
        }
        for (Pair &p : m_pairs)
            closePair(p);
        for (int fd : m_held)
            ::close(fd);
        for (int fd : {m_listen, m_wake[0], m_wake[1]})
            if (fd >= 0)
                ::close(fd);
    }
    PgProxy(const PgProxy &) = delete;
    PgProxy &operator=(const PgProxy &) = delete;

    bool ok() const { return m_ownPort > 0; }
    int port() const { return m_ownPort; }
    QString serverName() const { return QStringLiteral("127.0.0.1:%1").arg(m_ownPort); }
    // What the next COMMIT meets (once; the later ones pass).
    void atCommit(AtCommit a)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_text.clear();
        }
        m_atCommit = a;
    }
    // The same for the next statement sent as text (not prepared) that
    // holds `text`: its answer swallowed after the server carried it out,
    // or the statement never passed on.
    void atStatement(AtCommit a, const std::string &text)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_text = text;
        }
        m_atCommit = a;
    }
    // Whether a COMMIT was broken as asked.
    bool commitBroken() const { return m_broken; }
    // How many links the proxy carries (one closed by either side is gone
    // once the other side is closed too).
    int openLinks() const { return m_links; }
    // New connections are closed at once while on.
    void refuse(bool on) { m_refuse = on; }
    // New connections go to the server at `host`:`port` from now on (another
    // server come to the address the program knows); links open stay.
    void pointTo(const QString &host, int port)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_host = host.toStdString();
        m_port = port;
    }
    // Cuts every link on the program's side only: the server's side stays
    // open, so its processes do not learn of the cut and keep what they
    // hold (a transaction, its locks), as after a cable pulled at the
    // workstation. Returns once done.
    void cutProgramSide()
    {
        m_cutDone = false;
        const char c = 'c';
        while (::write(m_wake[1], &c, 1) < 0 && errno == EINTR) {
        }
        while (!m_cutDone)
            std::this_thread::yield();
    }

private:
    struct Pair {
        int client = -1;
        int server = -1;
        bool swallowing = false;
    };
    static void closePair(Pair &p)
    {
        for (int *fd : {&p.client, &p.server})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }
    int connectServer()
    {
        std::string host, port;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            host = m_host;
            port = std::to_string(m_port);
        }
        addrinfo hints{}, *res = nullptr;
        hints.ai_socktype = SOCK_STREAM;
        if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0)
            return -1;
        int fd = -1;
        for (addrinfo *r = res; r && fd < 0; r = r->ai_next) {
            fd = ::socket(r->ai_family, r->ai_socktype | SOCK_CLOEXEC, r->ai_protocol);
            if (fd >= 0 && ::connect(fd, r->ai_addr, r->ai_addrlen) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        ::freeaddrinfo(res);
        return fd;
    }
    static bool sendAll(int fd, const char *data, size_t n)
    {
        while (n > 0) {
            const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            data += w;
            n -= size_t(w);
        }
        return true;
    }
    // The simple query "COMMIT" as the client library sends it.
    static bool holdsCommit(const char *data, size_t n)
    {
        static const char q[] = {'Q', 0, 0, 0, 11, 'C', 'O', 'M', 'M', 'I', 'T', 0};
        return n >= sizeof q && std::search(data, data + n, q, q + sizeof q) != data + n;
    }
    bool holds(const char *data, size_t n)
    {
        std::string text;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            text = m_text;
        }
        if (text.empty())
            return holdsCommit(data, n);
        // a simple query ('Q') holding the text
        return n > 5 && data[0] == 'Q' && std::search(data, data + n, text.begin(), text.end()) != data + n;
    }
    void run()
    {
        std::vector<char> buf(1 << 16);
        for (;;) {
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
            for (const Pair &p : m_pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[0].revents) {
                char c = 0;
                if (::read(m_wake[0], &c, 1) != 1 || c != 'c')
                    return;
                for (Pair &p : m_pairs) {
                    ::close(p.client);
                    m_held.push_back(p.server);
                }
                m_pairs.clear();
                m_cutDone = true;
                continue;
            }
            // a link accepted below was not polled this round
            const size_t polled = m_pairs.size();
            if (fds[1].revents & POLLIN) {
                const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    const int s = m_refuse ? -1 : connectServer();
                    if (s < 0)
                        ::close(c);
                    else
                        m_pairs.push_back({c, s, false});
                }
            }
            for (size_t i = 0; i < polled; ++i) {
                Pair &p = m_pairs[i];
                const pollfd &fc = fds[2 + 2 * i], &fs = fds[3 + 2 * i];
                if (p.client < 0)
                    continue;
                if (fc.revents) {
                    const ssize_t n = ::recv(p.client, buf.data(), buf.size(), 0);
                    if (n <= 0) {
                        closePair(p);
                        continue;
                    }
                    const AtCommit at = m_atCommit;
                    if (at != AtCommit::Pass && holds(buf.data(), size_t(n))) {
                        m_atCommit = AtCommit::Pass;
                        m_broken = true;
                        if (at == AtCommit::NeverArrives) {
                            closePair(p);
                            continue;
                        }
                        p.swallowing = true;
                    }
                    if (!sendAll(p.server, buf.data(), size_t(n))) {
                        closePair(p);
                        continue;
                    }
                }
                if (fs.revents) {
                    const ssize_t n = ::recv(p.server, buf.data(), buf.size(), 0);
                    // the answer to a swallowed COMMIT: the server stored it
                    if (n <= 0 || p.swallowing || !sendAll(p.client, buf.data(), size_t(n)))
                        closePair(p);
                }
            }
            std::erase_if(m_pairs, [](const Pair &p) { return p.client < 0; });
            m_links = int(m_pairs.size());
        }
    }

    std::string m_host;   // where new connections go (pointTo())
    int m_port;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_ownPort = 0;
    std::atomic<AtCommit> m_atCommit{AtCommit::Pass};
    std::atomic<bool> m_broken{false};
    std::atomic<bool> m_refuse{false};
    std::atomic<bool> m_cutDone{false};
    std::atomic<int> m_links{0};
    std::mutex m_mutex;
    std::string m_text;   // atStatement()'s, empty for a COMMIT
    std::vector<Pair> m_pairs;   // the thread's own
    std::vector<int> m_held;     // server sides of links cut on the program's side
    std::thread m_thread;
};

// A link to the test's PostgreSQL server; none, the failure said, when
// there is no such server or no link can be opened.
inline std::unique_ptr<PgProxy> linkToTestServer()
{
    PgServer server;
    QString why;
    if (!testPgServer(server, why)) {
        ADD_FAILURE() << why.toStdString();
        return nullptr;
    }
    auto link = std::make_unique<PgProxy>(server.host, server.port);
    if (!link->ok()) {
        ADD_FAILURE() << "no link to the test server could be opened";
        return nullptr;
    }
    return link;
}

} // namespace rt::test
