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
#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cups/cups.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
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
    // options: more lpadmin arguments (as "-o", "name=value").
    explicit SecondQueue(const QString &name, const QStringList &options = {}) : m_name(name)
    {
        m_made = lpadmin(QStringList{QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
                                     QStringLiteral("-P"), QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")}
                         + options);
    }
    ~SecondQueue() { remove(); }
    SecondQueue(const SecondQueue &) = delete;
    SecondQueue &operator=(const SecondQueue &) = delete;
    bool made() const { return m_made; }
    QString name() const { return m_name; }
    // Stops the queue: it takes jobs and keeps them waiting, unprinted.
    bool stop()
    {
        QProcess p;
        p.start(QStringLiteral("cupsdisable"), {m_name});
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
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
// (VARN_TEST_CUPS), one connection of the client for one of the server.
// A connection that carries more than `afterBytes` from the client has
// reached the mark (the one carrying a job's document); then:
//   Late:   every answer of the server is passed on `lateMs` after it came
//           (once for each time the client spoke), past the mark
//           `lateJobMs` after;
//   Cut:    the connection is closed, both ways, at that byte;
//   Stall:  nothing more is passed either way (the client's bytes are read
//           and dropped) until the client goes;
//   Slow:   the client's bytes are passed on at `bytesPerSecond`, in
//           pieces a tenth of a second apart: slow, never still;
//   Mute:   the client's bytes are passed on, the server's answers are
//           read and dropped (the server takes the job, its answer is lost);
//   Refuse: the server's answer is passed with its status changed to
//           `status` (an error: the document refused);
//   Deaf:   nothing more is read from the client (its bytes pile up in the
//           link until it can write no more: a server that stopped
//           reading) until the client goes;
//   Hold:   the client's bytes past the mark are read and held, not
//           passed, until release(): passed on then (even after the
//           client went: bytes written arrive), or dropped with the
//           connection (requestHeld() says when the held bytes end the
//           request: every byte of the document is written);
//   HoldAnswer: the server's answers past the mark are held until
//           release(): passed on then, or dropped with the connection
//           (answersHeld() says how many pieces wait).
// With `tcp` the proxy listens on 127.0.0.1 (path() is "127.0.0.1:port"),
// as a school's print server is reached, instead of a socket file; with
// `serverTcp` it reaches the server over TCP (VARN_TEST_CUPS_TCP), where
// a request from root is not let in on the peer's credentials as on the
// socket: a queue that wants a password asks for it.
// Besides, in every mode: with `jobState` every answer that tells a job's
// state tells that one instead; with `silenceAfterMark` the first
// connection made after one reached the mark is taken and never answered;
// `marks` connections at most reach the mark (0: any number); with
// `forbidOperation` (an IPP operation id) a connection whose first request
// is that operation is answered "403 Forbidden" by the proxy itself, as a
// server that will not answer that question; with `loseAnswerOperation`
// the first request of that operation (on any connection) is passed to the
// server and its connection closed before the final answer comes back (the
// server did it, the client never learns), `whenLost` called first; with
// `partPauseMs` every answer of the server is passed in parts, the first
// cut inside its IPP message (after the message's first eight bytes), the
// next half way through the rest, each part `partPauseMs` after the one
// before (past the mark `partPauseJobMs`): a busy server or a slow link;
// with `pieceBytes` every answer is passed that many bytes at a time,
// `piecePauseMs` apart; with `rewriteOperation` the answers to that
// operation pass through `rewrite`; with `hideJobUuid` the server's answers tell no job's "job-uuid" (as a
// server that keeps none); with `server` the proxy
// stands in front of that server's socket instead of the tests' own.
// Connections that stay below the mark pass untouched.
class CupsProxy {
public:
    enum Mode { Late, Cut, Stall, Slow, Mute, Refuse, Deaf, Hold, HoldAnswer };
    struct Options {
        Mode mode = Cut;
        qint64 afterBytes = 8192;
        int lateMs = 1000;
        int lateJobMs = 1000;
        qint64 bytesPerSecond = 2 * 1024 * 1024;
        int status = 0x0400;   // client-error-bad-request
        int jobState = 0;
        bool silenceAfterMark = false;
        int marks = 0;
        bool tcp = false;
        bool serverTcp = false;
        int forbidOperation = 0;
        int loseAnswerOperation = 0;
        std::function<void()> whenLost{};
        int partPauseMs = 0;
        int partPauseJobMs = 0;
        bool hideJobUuid = false;
        // Every answer passed `pieceBytes` bytes at a time (inside the HTTP
        // header, a chunk's size line, an attribute alike), each piece
        // `piecePauseMs` after the one before (0: the pieces sent one after
        // the other, as a link that splits them).
        int pieceBytes = 0;
        int piecePauseMs = 0;
        // The answer to each request of this IPP operation is given to
        // `rewrite` (the piece of it read from the server, its HTTP header
        // and IPP message) and passed as it leaves it; the connection is
        // closed after when it says so.
        int rewriteOperation = 0;
        std::function<bool(QByteArray &)> rewrite{};
        QString server{};
        int holdOperation = 0;
        int doorOpensAfterMs = 0;
        // Hold: the client's bytes past the mark are read at this rate, a
        // tenth of a second's at a time (0: as they come).
        qint64 holdBytesPerSecond = 0;
        // Asked for each connection the proxy takes (in its own thread):
        // while it says no, the connection is closed at once, as by a
        // server that is down or going down.
        std::function<bool()> serverUp{};
    };
    explicit CupsProxy(Mode mode, qint64 afterBytes = 8192, int lateMs = 1000, int lateJobMs = 1000)
        : CupsProxy(Options{mode, afterBytes, lateMs, lateJobMs})
    {
    }
    explicit CupsProxy(const Options &o) : m_o(o)
    {
        m_path = m_dir.filePath(QStringLiteral("proxy.sock"));
        m_server = !o.server.isEmpty() ? o.server : qEnvironmentVariable(o.serverTcp ? "VARN_TEST_CUPS_TCP" : "VARN_TEST_CUPS");
        m_fd = ::socket(o.tcp ? AF_INET : AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a = address(m_path);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t inLength = sizeof in;
        const bool bound = m_fd >= 0
            && (o.tcp ? ::bind(m_fd, reinterpret_cast<sockaddr *>(&in), sizeof in) == 0
                            && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&in), &inLength) == 0
                      : ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0);
        const bool door = o.tcp && o.doorOpensAfterMs != 0;
        if (m_server.isEmpty() || !bound || ::listen(m_fd, door ? 0 : 64) != 0) {
            m_path.clear();
            return;
        }
        if (o.tcp)
            m_path = QStringLiteral("127.0.0.1:%1").arg(ntohs(in.sin_port));
        if (door) {
            // One connection of the proxy's own fills the queue.
            m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
            if (m_filler < 0 || ::connect(m_filler, reinterpret_cast<sockaddr *>(&in), sizeof in) != 0) {
                m_path.clear();
                return;
            }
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
        if (m_filler >= 0)
            ::close(m_filler);
    }
    CupsProxy(const CupsProxy &) = delete;
    CupsProxy &operator=(const CupsProxy &) = delete;
    // "" when the proxy could not be made.
    QString path() const { return m_path; }
    // How many connections reached the mark (were cut, stalled, ...).
    int stopped() const { return m_stopped; }
    // How many connections were taken and never answered.
    int silenced() const { return m_silenced; }
    // How many answers had their status or a job's state changed.
    int changed() const { return m_changed; }
    // How many pieces of the server's answers were dropped (Mute): once
    // one was, the server had the whole of what it answered.
    int muted() const { return m_muted; }
    // How many answers were lost by loseAnswerOperation.
    int lost() const { return m_lost; }
    // How many requests the proxy answered "403 Forbidden".
    int forbidden() const { return m_forbidden; }
    // How many answers went through `rewrite` (counted before the client
    // has any of one).
    int rewritten() const { return m_rewritten; }
    // How many parts of answers were held back a pause (partPauseMs).
    int paused() const { return m_paused; }
    // Closes every connection now (a test's way out of a client that would
    // otherwise wait for ever).
    void closeAll() { m_stop = true; }
    // Hold, holdOperation: whether the bytes held end the client's request.
    bool requestHeld() const { return m_requestHeld; }
    // HoldAnswer: how many pieces of the server's answers are held.
    int answersHeld() const { return m_answersHeld; }
    // holdOperation: whether that request is held (whole or in part).
    bool operationHeld() const { return m_operationHeld; }
    // How many connections the proxy took (the filler of a door not counted).
    int accepted() const { return m_accepted; }
    // Hold, HoldAnswer: passes what is held on (and all that follows), or
    // drops it and closes the connection.
    void release(bool pass) { m_release = pass ? 1 : 2; }

private:
    // Whether `bytes` hold a whole HTTP request: its head and the body its
    // Content-Length or its last chunk says; for an IPP request sent in
    // chunks whose client went before its last chunk (the client library
    // sends it with the answer awaited), the chunks that came holding the
    // whole IPP message, its attributes' end tag last.
    static bool wholeRequest(const QByteArray &bytes)
    {
        const qsizetype head = bytes.indexOf("\r\n\r\n");
        if (head < 0)
            return false;
        const QByteArray fields = bytes.left(head).toLower();
        if (fields.contains("transfer-encoding: chunked")) {
            if (bytes.endsWith("\r\n0\r\n\r\n"))
                return true;
            QByteArray body;
            for (qsizetype at = head + 4; at < bytes.size();) {
                const qsizetype line = bytes.indexOf("\r\n", at);
                bool ok = false;
                const qsizetype size = line < 0 ? 0 : bytes.mid(at, line - at).toLongLong(&ok, 16);
                if (!ok || size <= 0 || line + 2 + size > bytes.size())
                    break;
                body += bytes.mid(line + 2, size);
                at = line + 2 + size + 2;
            }
            return fields.contains("content-type: application/ipp") && body.size() > 8 && body.endsWith('\x03');
        }
        const qsizetype at = fields.indexOf("content-length:");
        if (at < 0)
            return true;
        const qsizetype end = fields.indexOf("\r\n", at);
        bool ok = false;
        const qlonglong length = fields.mid(at + 15, end < 0 ? -1 : end - at - 15).trimmed().toLongLong(&ok);
        return ok && bytes.size() - (head + 4) >= length;
    }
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
        if (m_filler >= 0) {
            // The door opens: the filler goes, and the queue takes the
            // client's connection at its next try.
            for (QDeadlineTimer until(m_o.doorOpensAfterMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(m_o.doorOpensAfterMs));
                 !m_stop && !until.hasExpired();)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const int filler = m_stop ? -1 : ::accept(m_fd, nullptr, nullptr);
            if (filler >= 0)
                ::close(filler);
        }
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            ++m_accepted;
            if (m_o.serverUp && !m_o.serverUp()) {
                ::close(client);
                continue;
            }
            const bool silence = m_o.silenceAfterMark && m_stopped > 0 && m_silenced == 0;
            if (silence)
                ++m_silenced;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_relays.emplace_back([this, client, silence] { silence ? swallow(client) : relay(client); });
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
    // A connection taken and never answered: its bytes are read and dropped.
    void swallow(int client)
    {
        char buf[65536];
        while (!m_stop) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            if (::recv(client, buf, sizeof buf, 0) <= 0)
                break;
        }
        ::close(client);
    }
    // Where the IPP message of an answer of the server begins in a piece
    // read from it (-1: not in this piece): after the HTTP header (a
    // "100 Continue" skipped) and a chunk's size line, in this piece or at
    // the start of the next.
    struct Answer {
        bool awaitingBody = false;
        bool chunked = false;
    };
    static qsizetype ippBody(const QByteArray &piece, Answer &a)
    {
        qsizetype at = 0;
        if (a.awaitingBody) {
            a.awaitingBody = false;
        } else {
            for (;;) {
                const qsizetype end = piece.indexOf("\r\n\r\n", at);
                if (piece.mid(at, 5) != "HTTP/" || end < 0)
                    return -1;
                const bool more = piece.mid(at, 12).endsWith(" 100");
                a.chunked = piece.mid(at, end - at).toLower().contains("transfer-encoding: chunked");
                at = end + 4;
                if (!more)
                    break;
            }
            if (at >= piece.size()) {
                a.awaitingBody = true;
                return -1;
            }
        }
        if (a.chunked) {
            const qsizetype line = piece.indexOf("\r\n", at);
            if (line < 0)
                return -1;
            at = line + 2;
        }
        return piece.size() >= at + 4 ? at : -1;
    }
    // Whether `a` holds an answer whole (a "100 Continue" before it passed
    // over): its header and the body its length or its last chunk ends.
    static bool wholeAnswer(const QByteArray &a)
    {
        qsizetype at = 0;
        while (a.mid(at, 12) == "HTTP/1.1 100") {
            const qsizetype end = a.indexOf("\r\n\r\n", at);
            if (end < 0)
                return false;
            at = end + 4;
        }
        const qsizetype end = a.indexOf("\r\n\r\n", at);
        if (end < 0)
            return false;
        const QByteArray head = a.mid(at, end - at).toLower();
        if (head.contains("transfer-encoding: chunked"))
            return a.endsWith("\r\n0\r\n\r\n");
        static const QRegularExpression length(QStringLiteral("content-length: *(\\d+)"));
        const auto m = length.match(QString::fromLatin1(head));
        return a.size() - (end + 4) >= (m.hasMatch() ? m.captured(1).toLongLong() : 0);
    }
    // The IPP operation of a request whose first bytes are `head` (after
    // the HTTP header and a chunk's size line); -1 while more is needed.
    static int requestOperation(const QByteArray &head)
    {
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0)
            return -1;
        qsizetype at = end + 4;
        if (head.left(end).toLower().contains("transfer-encoding: chunked")) {
            const qsizetype line = head.indexOf("\r\n", at);
            if (line < 0)
                return -1;
            at = line + 2;
        }
        if (head.size() < at + 4)
            return -1;
        return (uchar(head[at + 2]) << 8) | uchar(head[at + 3]);
    }
    // Changes an answer as the options say (in place); where its IPP
    // message begins in the piece (-1: not in it).
    qsizetype change(char *buf, ssize_t n, bool pastMark, Answer &answer)
    {
        const QByteArray piece = QByteArray::fromRawData(buf, n);
        const qsizetype body = ippBody(piece, answer);
        if (m_o.hideJobUuid) {
            static const QByteArray name("\x00\x08job-uuid", 10);
            for (qsizetype at = piece.indexOf(name); at >= 0; at = piece.indexOf(name, at + 1))
                buf[at + 9] = 'x';
        }
        if (pastMark && m_o.mode == Refuse && body >= 0) {
            buf[body + 2] = char((m_o.status >> 8) & 0xff);
            buf[body + 3] = char(m_o.status & 0xff);
            ++m_changed;
        }
        if (m_o.jobState > 0) {
            // enum tag, name length 9, "job-state", value length 4, value
            static const QByteArray name("\x23\x00\x09job-state\x00\x04", 14);
            for (qsizetype at = piece.indexOf(name); at >= 0 && at + 18 <= n; at = piece.indexOf(name, at + 1)) {
                char *v = buf + at + 14;
                v[0] = v[1] = v[2] = 0;
                v[3] = char(m_o.jobState);
                ++m_changed;
            }
        }
        return body;
    }
    // Waits `ms` (0: not at all), or until the proxy stops.
    void pause(int ms) const
    {
        for (QDeadlineTimer until(ms); ms > 0 && !until.hasExpired() && !m_stop;)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(20, until.remainingTime())));
    }
    // Passes a piece of an answer to the client, in parts `pauseMs` apart
    // when that is set (`body`: where its IPP message begins, -1: not in
    // it); false when the client is gone.
    bool passAnswer(int client, const char *buf, ssize_t n, qsizetype body, int pauseMs)
    {
        if (m_o.pieceBytes > 0) {
            for (ssize_t at = 0; at < n; at += m_o.pieceBytes) {
                if (at > 0 && m_o.piecePauseMs > 0) {
                    ++m_paused;
                    pause(m_o.piecePauseMs);
                }
                if (!sendAll(client, buf + at, std::min<ssize_t>(m_o.pieceBytes, n - at)))
                    return false;
            }
            return true;
        }
        if (pauseMs <= 0)
            return sendAll(client, buf, n);
        std::vector<ssize_t> cuts;
        const ssize_t from = body >= 0 ? ssize_t(body) + 8 : 0;
        if (from > 0 && from < n)
            cuts.push_back(from);
        if (from + 1 < n)
            cuts.push_back(from + (n - from) / 2);
        cuts.push_back(n);
        ssize_t at = 0;
        for (ssize_t cut : cuts) {
            if (cut <= at)
                continue;
            if (at > 0) {
                ++m_paused;
                pause(pauseMs);
            }
            if (!sendAll(client, buf + at, cut - at))
                return false;
            at = cut;
        }
        return true;
    }
    // A connection to the server (-1: none).
    int connectServer() const
    {
        if (!m_o.serverTcp) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a = address(m_server);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
                ::close(fd);
                return -1;
            }
            return fd;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(quint16(m_server.section(QLatin1Char(':'), -1).toUInt()));
        const bool named = ::inet_pton(AF_INET, m_server.section(QLatin1Char(':'), 0, 0).toLatin1().constData(), &in.sin_addr) == 1;
        if (fd >= 0 && (!named || ::connect(fd, reinterpret_cast<sockaddr *>(&in), sizeof in) != 0)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    void relay(int client)
    {
        const int server = connectServer();
        if (server < 0) {
            ::close(client);
            return;
        }
        const Mode mode = m_o.mode;
        qint64 fromClient = 0;
        bool stalled = false;
        bool marked = false;   // this connection reached the mark
        bool asked = false;    // the client spoke since the server last did
        Answer answer;
        char buf[65536];
        // The first request's bytes, held until its operation is known.
        bool inspecting = m_o.forbidOperation != 0 || m_o.loseAnswerOperation != 0 || m_o.rewriteOperation != 0 || m_o.holdOperation != 0;
        bool holding = false;  // this connection's request of holdOperation is held
        bool losing = false;   // this connection's answer is to be lost
        bool rewriting = false;   // this connection's next answer is rewritten
        QByteArray toRewrite;
        bool first = true;     // the request looked at is the connection's first
        QByteArray head;
        // Hold and HoldAnswer: what is held, until release().
        QByteArray held;
        QByteArray held0;   // the end of the held request of the operation, once whole
        bool clientGone = false;
        QByteArray lateAnswer;   // what the server answered once the client went
        bool endPassed = false;
        while (!m_stop) {
            if ((((mode == Hold || mode == HoldAnswer) && marked) || holding) && m_release == 2)
                break;
            if ((mode == Hold || mode == HoldAnswer || holding) && m_release == 1 && !held.isEmpty()) {
                if (!sendAll(mode == Hold || holding ? server : client, held.constData(), held.size()))
                    break;
                held.clear();
            }
            if (clientGone) {
                // Bytes written arrive though the client went: the held
                // ones once released, then the server's answer is read.
                if (m_release == 0 || !held.isEmpty()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                // The client's end reaches the server after its bytes. A
                // held request of the operation whose IPP message came
                // whole, only its last chunk missing (the client library
                // sends that once it awaits the answer), gets that chunk
                // instead, and the end comes after the answer: the server
                // acts on the request it holds whole, never on the end
                // first (which a busy server may read before it).
                if (!endPassed && holding && m_requestHeld && !held0.endsWith("\r\n0\r\n\r\n")) {
                    static const char last[] = "0\r\n\r\n";
                    sendAll(server, last, ssize_t(sizeof last - 1));
                    held0 = QByteArray("\r\n0\r\n\r\n");
                }
                if (!endPassed && !(holding && m_requestHeld)) {
                    ::shutdown(server, SHUT_WR);
                    endPassed = true;
                }
                pollfd s{server, POLLIN, 0};
                if (::poll(&s, 1, 50) <= 0)
                    continue;
                // (an interim "100 Continue" is not yet the answer: the
                // server has not done the request)
                char sink[4096];
                const ssize_t got = ::recv(server, sink, sizeof sink, 0);
                if (got <= 0)
                    break;
                lateAnswer.append(sink, got);
                while (lateAnswer.startsWith("HTTP/1.1 100") && lateAnswer.contains("\r\n\r\n"))
                    lateAnswer.remove(0, lateAnswer.indexOf("\r\n\r\n") + 4);
                if (!lateAnswer.isEmpty() && !lateAnswer.startsWith("HTTP/1.1 100"))
                    break;
                continue;
            }
            // A deaf server reads nothing more of the client.
            pollfd p[2] = {{client, short(mode == Deaf && marked ? 0 : POLLIN), 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0)
                continue;
            if (p[0].revents) {
                // A slow link reads a tenth of a second's bytes at a time.
                const qint64 rate = !marked ? 0 : mode == Slow ? m_o.bytesPerSecond : mode == Hold ? m_o.holdBytesPerSecond : 0;
                size_t want = rate > 0 ? size_t(std::clamp<qint64>(rate / 10, 1, sizeof buf)) : sizeof buf;
                if (inspecting)
                    want = sizeof buf - size_t(head.size());
                ssize_t n = ::recv(client, buf, want, 0);
                // A request after an answer: its operation is looked at.
                if (n > 5 && !inspecting && !asked
                    && ((m_o.loseAnswerOperation != 0 && !m_losing) || m_o.rewriteOperation != 0 || (m_o.holdOperation != 0 && !m_operationHeld))
                    && std::memcmp(buf, "POST ", 5) == 0)
                    inspecting = true;
                if (n <= 0 && ((mode == Hold && marked) || holding) && m_release != 2) {
                    clientGone = true;
                    continue;
                }
                if (n <= 0)
                    break;
                if (stalled)
                    continue;
                if (inspecting) {
                    head.append(buf, n);
                    const int op = requestOperation(head);
                    if (op < 0 && head.size() < qsizetype(sizeof buf))
                        continue;
                    inspecting = false;
                    if (op == m_o.loseAnswerOperation && !m_losing.exchange(true))
                        losing = true;
                    rewriting = op == m_o.rewriteOperation;
                    if (op == m_o.holdOperation && !m_operationHeld.exchange(true))
                        holding = true;
                    if (op == m_o.forbidOperation && first) {
                        static const char forbidden[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                        ++m_forbidden;   // counted before the client can see it
                        sendAll(client, forbidden, ssize_t(sizeof forbidden - 1));
                        break;
                    }
                    n = ssize_t(std::min<qsizetype>(head.size(), sizeof buf));
                    std::memcpy(buf, head.constData(), size_t(n));
                    head.clear();
                    first = false;
                }
                ssize_t pass = n;
                const bool acts = mode == Cut || mode == Stall || mode == Deaf;
                const bool reached = !marked && fromClient + n > m_o.afterBytes && (m_o.marks <= 0 || m_stopped < m_o.marks);
                if (reached) {
                    marked = true;
                    ++m_stopped;
                    if (acts || mode == Hold)
                        pass = ssize_t(m_o.afterBytes - fromClient);
                }
                if (holding && (m_release != 1 || !held.isEmpty())) {
                    held.append(buf, n);
                    if (wholeRequest(held)) {
                        m_requestHeld = true;
                        held0 = held.right(7);
                    }
                    fromClient += n;
                    asked = true;
                    continue;
                }
                if (mode == Hold && marked && (m_release != 1 || !held.isEmpty())) {
                    // Past the mark: held (after what is held already).
                    const ssize_t from = reached ? std::max<ssize_t>(0, pass) : 0;
                    held.append(buf + from, n - from);
                    if (held.endsWith("\r\n0\r\n\r\n"))
                        m_requestHeld = true;
                    fromClient += n;
                    asked = true;
                    if (from > 0 && !sendAll(server, buf, from))
                        break;
                    if (m_o.holdBytesPerSecond > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(qint64(n) * 1000 / m_o.holdBytesPerSecond));
                    continue;
                }
                fromClient += n;
                asked = true;
                if (pass > 0 && !sendAll(server, buf, pass))
                    break;
                if (reached && mode == Cut)
                    break;
                if (reached && mode == Stall)
                    stalled = true;
                if (mode == Slow && marked)
                    std::this_thread::sleep_for(std::chrono::milliseconds(qint64(n) * 1000 / std::max<qint64>(1, m_o.bytesPerSecond)));
            }
            if (p[1].revents && !stalled) {
                if (mode == Late && asked)
                    std::this_thread::sleep_for(std::chrono::milliseconds(marked ? m_o.lateJobMs : m_o.lateMs));
                const ssize_t n = ::recv(server, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                // An interim "100 Continue" alone is no answer to lose.
                const bool interim = n >= 12 && std::memcmp(buf, "HTTP/1.1 100", 12) == 0
                    && QByteArray::fromRawData(buf, n).indexOf("\r\n\r\n") == n - 4;
                if (losing && !interim) {
                    if (m_o.whenLost)
                        m_o.whenLost();
                    ++m_lost;
                    break;
                }
                if (mode == Mute && marked) {
                    ++m_muted;
                    continue;
                }
                if (mode == HoldAnswer && marked && (m_release != 1 || !held.isEmpty())) {
                    held.append(buf, n);
                    ++m_answersHeld;
                    continue;
                }
                if (rewriting && !interim && m_o.rewrite) {
                    // The whole answer first.
                    toRewrite.append(buf, n);
                    if (!wholeAnswer(toRewrite))
                        continue;
                    rewriting = false;
                    QByteArray piece = std::exchange(toRewrite, QByteArray());
                    const bool close = m_o.rewrite(piece);
                    ++m_rewritten;
                    if (!passAnswer(client, piece.constData(), piece.size(), -1, 0) || close)
                        break;
                    asked = false;
                    continue;
                }
                const qsizetype body = change(buf, n, marked, answer);
                if (!passAnswer(client, buf, n, body, marked ? m_o.partPauseJobMs : m_o.partPauseMs))
                    break;
                asked = false;
            }
        }
        ::close(client);
        ::close(server);
    }

    Options m_o;
    QTemporaryDir m_dir;
    QString m_path;
    QString m_server;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_stopped{0};
    std::atomic<int> m_silenced{0};
    std::atomic<int> m_changed{0};
    std::atomic<int> m_muted{0};
    std::atomic<int> m_forbidden{0};
    std::atomic<int> m_paused{0};
    std::atomic<int> m_rewritten{0};
    std::atomic<bool> m_requestHeld{false};
    std::atomic<bool> m_losing{false};
    std::atomic<int> m_lost{0};
    std::atomic<int> m_answersHeld{0};
    std::atomic<int> m_release{0};
    std::atomic<bool> m_operationHeld{false};
    std::atomic<int> m_accepted{0};
    int m_filler = -1;
    std::mutex m_mutex;
    std::thread m_accepting;
    std::vector<std::thread> m_relays;
};

// A CUPS server of a test's own (scripts/private-cupsd, as
// VARN_TEST_CUPSD_SCRIPT names it), set up otherwise than the tests' one
// (`options`: "no-history") or restarted by the test; stopped and removed
// with the object. Its settings are those private-cupsd prints.
class OwnCupsServer {
public:
    explicit OwnCupsServer(const QStringList &options = {})
    {
        m_script = qEnvironmentVariable("VARN_TEST_CUPSD_SCRIPT");
        if (m_script.isEmpty() || !m_dir.isValid())
            return;
        m_path = m_dir.filePath(QStringLiteral("cups"));
        QProcess p;
        p.start(m_script, QStringList{QStringLiteral("start"), m_path} + options);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            m_problem = QString::fromUtf8(p.readAllStandardError());
            stop();
            return;
        }
        static const QRegularExpression setting(QStringLiteral("(\\w+)=(?:'([^']*)'|(\\S+))"));
        for (auto m = setting.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); m.hasNext();) {
            const auto one = m.next();
            m_settings.insert(one.captured(1), one.captured(2).isEmpty() ? one.captured(3) : one.captured(2));
        }
        m_started = !setting_("VARN_TEST_CUPS").isEmpty();
    }
    ~OwnCupsServer() { stop(); }
    OwnCupsServer(const OwnCupsServer &) = delete;
    OwnCupsServer &operator=(const OwnCupsServer &) = delete;

    bool started() const { return m_started; }
    // Why it did not start ("" when there is no script to start it with).
    QString problem() const { return m_problem; }
    QString socket() const { return setting_("VARN_TEST_CUPS"); }
    QString tcp() const { return setting_("VARN_TEST_CUPS_TCP"); }
    QString queue() const { return setting_("VARN_TEST_CUPS_QUEUE"); }
    QString user() const { return setting_("VARN_TEST_CUPS_USER"); }
    QString password() const { return setting_("VARN_TEST_CUPS_PASSWORD"); }
    // Stops the server and starts it again on the same directories.
    bool restart() const
    {
        QProcess p;
        p.start(m_script, {QStringLiteral("restart"), m_path});
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // The same, begun and not waited for (a server restarting while the
    // test goes on); awaitRestart() waits for it to end.
    bool beginRestart()
    {
        m_restarting.start(m_script, {QStringLiteral("restart"), m_path});
        return m_restarting.waitForStarted(30000);
    }
    bool awaitRestart()
    {
        // (the window's events may have seen it end already)
        if (m_restarting.state() != QProcess::NotRunning && !m_restarting.waitForFinished(120000))
            return false;
        return m_restarting.exitStatus() == QProcess::NormalExit && m_restarting.exitCode() == 0;
    }
    // Whether the server takes a connection on its socket now.
    bool takesConnections() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = socket().toLocal8Bit();
        std::strncpy(a.sun_path, p.constData(), sizeof a.sun_path - 1);
        const bool took = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        if (fd >= 0)
            ::close(fd);
        return took;
    }

private:
    QString setting_(const char *name) const { return m_settings.value(QString::fromLatin1(name)); }
    void stop()
    {
        if (m_path.isEmpty())
            return;
        QProcess p;
        p.start(m_script, {QStringLiteral("stop"), m_path});
        p.waitForFinished(120000);
        m_path.clear();
    }
    QTemporaryDir m_dir;
    QString m_script;
    QString m_path;
    QString m_problem;
    QMap<QString, QString> m_settings;
    bool m_started = false;
    QProcess m_restarting;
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
