#pragma once
// One conversation of the CUPS client with its server (CupsSession): a
// connection of its own whose every wait is bounded by silence, keeps the
// window alive and answers the server's wish for a name and password
// itself; and the small pieces every request is built from. Only the CUPS
// client's own files include it.

#include "runtime/sys/printerconfig.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <cups/cups.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

namespace rt::cups {

// A server that did not answer, and until when it is not asked again.
struct Silent {
    QString server;
    QDeadlineTimer until;
    PrinterStatus status = PrinterStatus::Ok;
    QString problem;
};
inline Silent &silent()
{
    static Silent s;
    return s;
}
inline constexpr int kSilentMs = 10000;

// The busy pointer while the program waits for the server.
class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

private:
    bool m_set = false;
};

// How often a wait for the server looks at the call's deadline and lets
// the window repaint.
inline constexpr double kPollSeconds = 0.1;

struct Waiting {
    QDeadlineTimer deadline;
    // The bound of silence, and when the connection last read a line or a
    // piece of an answer as the library tells it (to the second).
    int seconds = 1;
    time_t activity = 0;
    bool timedOut = false;
    bool cancelled = false;
    // For a job: keeps the window alive and says whether to go on.
    std::function<bool()> watch;
};

// Called by the library each time a wait for the server has lasted
// kPollSeconds: the window repaints (and for a job, the user may stop it);
// goes on waiting until the call's deadline.
int stopWaiting(http_t *http, void *data);

// The reasons the user reads when a request went wrong.
inline QString brokenText() { return QStringLiteral("与打印服务器的连接中断了"); }
inline QString refusedText() { return QStringLiteral("打印服务器拒绝了请求"); }

// The password callback of the print library in every thread that talks to
// the server: the library's own reads the terminal, and would hold the
// window's thread for ever when the program was started from one. Without
// a session that can ask the user, nothing is given and the request fails.
inline const char *noPassword(const char *, http_t *, const char *, const char *, void *) { return nullptr; }

// The user name and password a job was sent with: its clean-up (taking it
// back, asking what became of it) gives them again, as the job's owner.
// A job made without a password (the server did not ask for one) has its
// owner's name alone: its clean-up names that user and gives no password.
struct Credentials {
    QByteArray user;
    QByteArray password;
    bool given() const { return !user.isEmpty(); }
};

// One conversation with the server: a connection of its own, every wait
// for the server (connecting, sending, reading) within `seconds` of

// silence: a byte the server takes or sends starts the bound again.
class CupsSession {
public:
    // cleanUp: a request that tidies up after a print (takes a job back,
    // asks what became of it): asked even when the server stayed silent a
    // moment ago, and its own silence does not mark the server silent.
    explicit CupsSession(int seconds, bool cleanUp = false) : m_seconds(std::max(1, seconds)), m_cleanUp(cleanUp) {}
    ~CupsSession();
    CupsSession(const CupsSession &) = delete;
    CupsSession &operator=(const CupsSession &) = delete;

    // The printer the requests are for, and who asks the user for a name
    // and password when its server wants them (null: nobody).
    void forPrinter(const QString &printer, PrinterConfig::CredentialsAsker ask = nullptr)
    {
        m_printer = printer;
        m_ask = std::move(ask);
    }
    // The name and password to give when the server wants them, without
    // asking anybody (a clean-up of a job sent with them). The requests
    // name that user.
    void carry(const Credentials &c);
    // The name and password the user gave (none: nothing given).
    Credentials credentials() const { return m_user.isEmpty() ? Credentials() : Credentials{m_user, m_password}; }

    // Connects; false with the status and problem set when there is no
    // server (or it stayed silent a moment ago: it is not waited for twice
    // in one command).
    bool open();
    http_t *http() const { return m_http; }

    // The server took or sent something: the bound of silence starts again.
    void heard();
    // Between the pieces of a transfer that keeps moving (the library's
    // wait calls back only when it stands still): the window repaints and
    // the user may stop the job, a few times a second. False when stopped.
    bool goOn();

    // Sends the request (freed here) and waits for the answer (free it with
    // ippDelete), or null with the status and problem set. A "not found"
    // answer is null too, with notFound() true and nothing set.
    ipp_t *request(ipp_t *req, const char *resource = "/");

    // The answer to the request just sent on the connection (free it with
    // ippDelete), read as the print library's cupsGetResponse reads it, but
    // with every wait for a piece of it within the bound of silence: the
    // library waits for each piece of the message (past its header) only
    // for the connection's timeout, kPollSeconds, and takes a piece that
    // comes later for a broken connection. Here each piece that arrives
    // starts the bound again, and meanwhile the window repaints and a job's
    // 取消 is heard. Null when no answer was read; the status and words of
    // the answer, or of why there is none, are kept (lastStatus(), words()).
    ipp_t *response(const char *resource);
    // Whether the request is to be sent again: the server wants a name and
    // password the session has ready now, or an encrypted connection.
    bool askAgain() const
    {
        const http_status_t st = httpGetStatus(m_http);
        return !m_authCancelled && (st == HTTP_STATUS_UNAUTHORIZED || st == HTTP_STATUS_UPGRADE_REQUIRED);
    }
    // After a call of the print library that failed (sending a request or
    // a document's piece): its status and words kept. A broken connection's
    // words are its system error's (the library's last words belong to an
    // earlier request then).
    void libraryFailed(http_status_t status);
    // The words of the last answer, or of why there was none (the
    // library's, or the server's: not the user's).
    QString words() const { return m_words; }
    // Whether the last request was written whole (the server may have done
    // it, though its answer was not read).
    bool requestWritten() const { return m_written; }

    bool notFound() const { return m_notFound; }
    // Whether the last request failed with no answer read and no bound
    // passed: the connection broke, or the answer could not be read (the
    // server may have done what was asked).
    bool broken() const { return m_broken && m_status == PrinterStatus::Error; }
    // Whether the server refused the last request (HTTP 403) to the name
    // and password it was given: that user may not do it.
    bool forbiddenToUser() const
    {
        return m_http && httpGetStatus(m_http) == HTTP_STATUS_FORBIDDEN && !m_user.isEmpty();
    }
    QString userName() const { return QString::fromUtf8(m_user); }

    // Asks whether the printer is there: false with the reason.
    bool printerExists(const QString &name, QString &reason);
    // The IPP status of the last request's answer (or the library's).
    ipp_status_t lastStatus() const { return m_lastStatus; }

    // Sets the status and problem of a request that failed: the user's
    // credentials the server wants, or the library's reason.
    void failedRequest(bool answered);
    // Whether the server wants the user's credentials: its 401 (the print
    // library's text for it, "Unauthorized", is no reason for the user).
    bool wantsCredentials() const
    {
        return (m_http && httpGetStatus(m_http) == HTTP_STATUS_UNAUTHORIZED) || m_lastStatus == IPP_STATUS_ERROR_NOT_AUTHENTICATED
            || m_lastStatus == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED;
    }
    // Whether the server wanted a name and password it was not given.
    bool credentialsMissing() const { return m_refused; }
    QString credentialsProblem() const;

    // Waits for the server's answer to begin, the window alive meanwhile
    // (the library's own wait for the first byte does not call back);
    // false when the bound passed or the user stopped the wait.
    bool awaitAnswer();

    // A job's waits: watched (see PrinterConfig::setSendWatcher).
    void watch(std::function<bool()> w) { m_waiting.watch = std::move(w); }

    // After a call that may have waited: true (and the status set) when the
    // bound passed or the user stopped the wait.
    bool checkTimeout();
    int seconds() const { return m_seconds; }
    // Whether the bound passed or the user stopped the wait.
    bool waitEnded() const { return m_waiting.cancelled || m_waiting.timedOut; }
    void fail(PrinterStatus status, const QString &problem);

    PrinterStatus status() const { return m_status; }
    QString problem() const { return m_problem; }

private:
    // The library's password callback while the session lives: asks the
    // user (once for each time the server wants them), never the terminal.
    // The library calls it on a connection the first time the server wants
    // a name and password, and again only when the server refused those
    // given; credentials carried are given the first time without asking,
    // and never again once refused.
    static const char *givePassword(const char *, http_t *http, const char *, const char *, void *data);

    // The source ippReadIO reads an answer's message from: `length` bytes
    // of it, read in the pieces that come (each starts the bound of silence
    // again), the library's waits for them calling back stopWaiting. Fewer
    // when the answer ended or the wait did (-1: none).
    static ssize_t readMessage(void *data, ipp_uchar_t *buffer, size_t length);

    // The IPP status an HTTP refusal stands for, as the print library
    // reads it.
    static ipp_status_t httpRefusal(http_status_t st);
    void said(ipp_status_t status, const QString &words)
    {
        m_lastStatus = status;
        m_words = words;
    }

    static CupsSession *&current()
    {
        thread_local CupsSession *open = nullptr;
        return open;
    }

    BusyPointer m_busy;
    int m_seconds;
    bool m_cleanUp = false;
    bool m_opened = false;
    CupsSession *m_outer = nullptr;
    QString m_server;
    http_t *m_http = nullptr;
    Waiting m_waiting;
    QElapsedTimer m_sinceWatch;
    bool m_notFound = false;
    bool m_broken = false;
    PrinterStatus m_status = PrinterStatus::Ok;
    QString m_problem;
    QString m_printer;
    PrinterConfig::CredentialsAsker m_ask;
    int m_asked = 0;
    bool m_refused = false;
    bool m_carried = false;
    http_t *m_givenOn = nullptr;
    ipp_status_t m_lastStatus = IPP_STATUS_OK;
    QString m_words;
    bool m_written = false;
    bool m_authCancelled = false;
    QByteArray m_user;
    QByteArray m_password;
};


inline ipp_t *printerRequest(ipp_op_t op, const QString &printer)
{
    ipp_t *req = ippNewRequest(op);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     printer.toUtf8().constData());
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return req;
}

inline void requestAttributes(ipp_t *req, std::initializer_list<const char *> names)
{
    std::vector<const char *> v(names);
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(v.size()), nullptr, v.data());
}

inline QString textOf(ipp_t *answer, const char *name)
{
    ipp_attribute_t *a = ippFindAttribute(answer, name, IPP_TAG_ZERO);
    const char *v = a ? ippGetString(a, 0, nullptr) : nullptr;
    return v ? QString::fromUtf8(v) : QString();
}



// A request about one job of a printer.
inline ipp_t *jobRequest(ipp_op_t op, const QString &printer, int job)
{
    ipp_t *req = printerRequest(op, printer);
    ippAddInteger(req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    return req;
}

} // namespace rt::cups
