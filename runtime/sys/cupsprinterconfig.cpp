#include "runtime/sys/cupsprinterconfig.h"
#include "runtime/sys/savefile.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

namespace rt {

namespace {

CupsPrinterConfig::Bounds &boundsInForce()
{
    static CupsPrinterConfig::Bounds b;
    return b;
}

// A server that did not answer, and until when it is not asked again.
struct Silent {
    QString server;
    QDeadlineTimer until;
    PrinterStatus status = PrinterStatus::Ok;
    QString problem;
};
Silent &silent()
{
    static Silent s;
    return s;
}
constexpr int kSilentMs = 10000;

// The busy pointer while the program waits for the server.
class BusyPointer {
public:
    BusyPointer()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_set = true;
        }
    }
    ~BusyPointer()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

private:
    bool m_set = false;
};

// How often a wait for the server looks at the call's deadline and lets
// the window repaint.
constexpr double kPollSeconds = 0.1;

struct Waiting {
    QDeadlineTimer deadline;
    bool timedOut = false;
    bool cancelled = false;
    // For a job: keeps the window alive and says whether to go on.
    std::function<bool()> watch;
};

// Called by the library each time a wait for the server has lasted
// kPollSeconds: the window repaints (and for a job, the user may stop it);
// goes on waiting until the call's deadline.
int stopWaiting(http_t *, void *data)
{
    auto *w = static_cast<Waiting *>(data);
    if (w->watch) {
        if (!w->watch()) {
            w->cancelled = true;
            return 0;
        }
    } else if (QCoreApplication::instance()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (!w->deadline.hasExpired())
        return 1;
    w->timedOut = true;
    return 0;   // give up the request
}

// The reasons the user reads when a request went wrong.
QString brokenText() { return QStringLiteral("与打印服务器的连接中断了"); }
QString refusedText() { return QStringLiteral("打印服务器拒绝了请求"); }

// Why the last request failed: the connection, or the server's refusal,
// with the library's words in brackets.
QString lastErrorText(bool answered)
{
    const QString detail = QString::fromUtf8(cupsLastErrorString());
    return PrinterConfig::withDetail(answered ? refusedText() : brokenText(), detail);
}

// The password callback of the print library in every thread that talks to
// the server: the library's own reads the terminal, and would hold the
// window's thread for ever when the program was started from one. Without
// a session that can ask the user, nothing is given and the request fails.
const char *noPassword(const char *, http_t *, const char *, const char *, void *) { return nullptr; }

// The user's own words for the server's 401 (the print library's text
// for it, "Unauthorized", is no reason).
bool wantsCredentials(http_t *http)
{
    const ipp_status_t st = cupsLastError();
    return (http && httpGetStatus(http) == HTTP_STATUS_UNAUTHORIZED) || st == IPP_STATUS_ERROR_NOT_AUTHENTICATED
        || st == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED;
}

// The user name and password a job was sent with: its clean-up (taking it
// back, asking what became of it) gives them again, as the job's owner.
struct Credentials {
    QByteArray user;
    QByteArray password;
    bool given() const { return !user.isEmpty(); }
};

// One conversation with the server: a connection of its own, every wait
// for the server (connecting, sending, reading) within `seconds` of
// silence: a byte the server takes or sends starts the bound again.
class Session {
public:
    // cleanUp: a request that tidies up after a print (takes a job back,
    // asks what became of it): asked even when the server stayed silent a
    // moment ago, and its own silence does not mark the server silent.
    explicit Session(int seconds, bool cleanUp = false) : m_seconds(std::max(1, seconds)), m_cleanUp(cleanUp) {}
    ~Session()
    {
        if (m_http)
            httpClose(m_http);
        if (m_opened) {
            // The callback of a session still open around this one again.
            current() = m_outer;
            cupsSetPasswordCB2(m_outer ? givePassword : noPassword, m_outer);
        }
        if (!m_user.isEmpty())
            cupsSetUser(nullptr);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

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
    void carry(const Credentials &c)
    {
        if (!c.given())
            return;
        m_user = c.user;
        m_password = c.password;
        m_carried = true;
        cupsSetUser(m_user.constData());
    }
    // The name and password the user gave (none: nothing given).
    Credentials credentials() const { return m_user.isEmpty() ? Credentials() : Credentials{m_user, m_password}; }

    // Connects; false with the status and problem set when there is no
    // server (or it stayed silent a moment ago: it is not waited for twice
    // in one command).
    bool open()
    {
        m_opened = true;
        m_outer = current();
        current() = this;
        cupsSetPasswordCB2(givePassword, this);
        m_server = QString::fromUtf8(cupsServer()) + QLatin1Char(':') + QString::number(ippPort());
        Silent &s = silent();
        if (!m_cleanUp && s.server == m_server && !s.until.hasExpired()) {
            m_status = s.status;
            m_problem = s.problem;
            return false;
        }
        heard();
        m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, m_seconds * 1000, nullptr);
        if (!m_http) {
            fail(PrinterStatus::NoServer, PrinterConfig::noServerText());
            return false;
        }
        httpSetTimeout(m_http, kPollSeconds, stopWaiting, &m_waiting);
        return true;
    }
    http_t *http() const { return m_http; }

    // The server took or sent something: the bound of silence starts again.
    void heard() { m_waiting.deadline = QDeadlineTimer(qint64(m_seconds) * 1000); }
    // Between the pieces of a transfer that keeps moving (the library's
    // wait calls back only when it stands still): the window repaints and
    // the user may stop the job, a few times a second. False when stopped.
    bool goOn()
    {
        if (m_sinceWatch.isValid() && m_sinceWatch.elapsed() < qint64(kPollSeconds * 1000))
            return true;
        m_sinceWatch.start();
        if (m_waiting.watch) {
            if (!m_waiting.watch()) {
                m_waiting.cancelled = true;
                return false;
            }
        } else if (QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        return true;
    }

    // Sends the request (freed here) and waits for the answer (free it with
    // ippDelete),
    // or null with the status and problem set. A "not found" answer is
    // null too, with notFound() true and nothing set.
    ipp_t *request(ipp_t *req, const char *resource = "/")
    {
        m_notFound = false;
        ipp_t *answer = nullptr;
        // Asked again when the server wants the user's credentials (the
        // library has them ready then: those given, or, after a refusal,
        // those the user typed again, each refusal one more time asked) or
        // an encrypted connection.
        for (int tries = 0; tries < 4 + 2 * m_asked && !answer && !m_refused; ++tries) {
            const http_status_t sent = cupsSendRequest(m_http, req, resource, 0);
            if ((sent != HTTP_STATUS_CONTINUE && sent != HTTP_STATUS_OK) || !awaitAnswer())
                break;
            answer = cupsGetResponse(m_http, resource);
            const http_status_t st = httpGetStatus(m_http);
            if (answer || (st != HTTP_STATUS_UNAUTHORIZED && st != HTTP_STATUS_UPGRADE_REQUIRED))
                break;
        }
        ippDelete(req);
        if (checkTimeout())
            return (ippDelete(answer), nullptr);
        // A server that answers is not silent, whatever it said.
        if (answer && silent().server == m_server)
            silent() = Silent();
        const ipp_status_t st = answer ? ippGetStatusCode(answer) : cupsLastError();
        m_lastStatus = st;
        if (st == IPP_STATUS_ERROR_NOT_FOUND) {
            m_notFound = true;
            ippDelete(answer);
            return nullptr;
        }
        if (!answer || st > IPP_STATUS_OK_CONFLICTING) {
            // An HTTP refusal (403, 400, ...) is the server's answer too.
            failedRequest(answer != nullptr || httpGetStatus(m_http) >= HTTP_STATUS_BAD_REQUEST);
            ippDelete(answer);
            return nullptr;
        }
        return answer;
    }
    bool notFound() const { return m_notFound; }
    // The IPP status of the last request's answer (or the library's).
    ipp_status_t lastStatus() const { return m_lastStatus; }

    // Sets the status and problem of a request that failed: the user's
    // credentials the server wants, or the library's reason.
    void failedRequest(bool answered)
    {
        if (m_refused || wantsCredentials(m_http))
            fail(PrinterStatus::Error, credentialsProblem());
        else
            fail(PrinterStatus::Error, lastErrorText(answered));
    }
    // Whether the server wanted a name and password it was not given.
    bool credentialsMissing() const { return m_refused; }
    QString credentialsProblem() const
    {
        if (m_asked > 0 && !m_refused)
            return m_printer.isEmpty() ? QStringLiteral("打印服务器不接受这个用户名和密码")
                                       : QStringLiteral("打印机 %1 不接受这个用户名和密码").arg(m_printer);
        return PrinterConfig::credentialsText(m_printer);
    }

    // Waits for the server's answer to begin, the window alive meanwhile
    // (the library's own wait for the first byte does not call back);
    // false when the bound passed or the user stopped the wait.
    bool awaitAnswer()
    {
        while (!httpWait(m_http, int(kPollSeconds * 1000)))
            if (!stopWaiting(m_http, &m_waiting))
                return false;
        return true;
    }

    // A job's waits: watched (see PrinterConfig::setSendWatcher).
    void watch(std::function<bool()> w) { m_waiting.watch = std::move(w); }

    // After a call that may have waited: true (and the status set) when the
    // bound passed or the user stopped the wait.
    bool checkTimeout()
    {
        if (m_waiting.cancelled) {
            fail(PrinterStatus::Cancelled, QString());
            return true;
        }
        if (!m_waiting.timedOut)
            return false;
        fail(PrinterStatus::NoAnswer, PrinterConfig::noAnswerText(m_seconds));
        return true;
    }
    int seconds() const { return m_seconds; }
    void fail(PrinterStatus status, const QString &problem)
    {
        m_status = status;
        m_problem = problem;
        if (status == PrinterStatus::NoAnswer && !m_cleanUp) {
            Silent &s = silent();
            s.server = m_server;
            s.until = QDeadlineTimer(kSilentMs);
            s.status = status;
            s.problem = problem;
        }
    }

    PrinterStatus status() const { return m_status; }
    QString problem() const { return m_problem; }

private:
    // The library's password callback while the session lives: asks the
    // user (once for each time the server wants them), never the terminal.
    // The library calls it on a connection the first time the server wants
    // a name and password, and again only when the server refused those
    // given; credentials carried are given the first time without asking,
    // and never again once refused.
    static const char *givePassword(const char *, http_t *http, const char *, const char *, void *data)
    {
        auto *self = static_cast<Session *>(data);
        if (!self)
            return nullptr;
        if (self->m_carried) {
            if (self->m_givenOn == http) {
                self->m_refused = true;
                return nullptr;
            }
            self->m_givenOn = http;
            self->heard();
            cupsSetUser(self->m_user.constData());
            return self->m_password.constData();
        }
        ++self->m_asked;
        QString user = QString::fromUtf8(cupsUser());
        QString password;
        if (!self->m_ask || !self->m_ask(self->m_printer, self->m_asked > 1, user, password)) {
            self->m_refused = true;
            return nullptr;
        }
        // The time the user took is no silence of the server.
        self->heard();
        self->m_user = user.toUtf8();
        self->m_password = password.toUtf8();
        cupsSetUser(self->m_user.constData());
        return self->m_password.constData();
    }

    static Session *&current()
    {
        thread_local Session *open = nullptr;
        return open;
    }

    BusyPointer m_busy;
    int m_seconds;
    bool m_cleanUp = false;
    bool m_opened = false;
    Session *m_outer = nullptr;
    QString m_server;
    http_t *m_http = nullptr;
    Waiting m_waiting;
    QElapsedTimer m_sinceWatch;
    bool m_notFound = false;
    PrinterStatus m_status = PrinterStatus::Ok;
    QString m_problem;
    QString m_printer;
    PrinterConfig::CredentialsAsker m_ask;
    int m_asked = 0;
    bool m_refused = false;
    bool m_carried = false;
    http_t *m_givenOn = nullptr;
    ipp_status_t m_lastStatus = IPP_STATUS_OK;
    QByteArray m_user;
    QByteArray m_password;
};

ipp_t *printerRequest(ipp_op_t op, const QString &printer)
{
    ipp_t *req = ippNewRequest(op);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     printer.toUtf8().constData());
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return req;
}

void requestAttributes(ipp_t *req, std::initializer_list<const char *> names)
{
    std::vector<const char *> v(names);
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(v.size()), nullptr, v.data());
}

QString textOf(ipp_t *answer, const char *name)
{
    ipp_attribute_t *a = ippFindAttribute(answer, name, IPP_TAG_ZERO);
    const char *v = a ? ippGetString(a, 0, nullptr) : nullptr;
    return v ? QString::fromUtf8(v) : QString();
}

// The destination word of an lpoptions line after its keyword, and the rest.
void splitLine(const QString &line, QString &keyword, QString &dest, QString &options)
{
    const QString t = line.trimmed();
    const int a = t.indexOf(QRegularExpression(QStringLiteral("\\s")));
    keyword = a < 0 ? t : t.left(a);
    const QString rest = a < 0 ? QString() : t.mid(a).trimmed();
    const int b = rest.indexOf(QRegularExpression(QStringLiteral("\\s")));
    dest = b < 0 ? rest : rest.left(b);
    options = b < 0 ? QString() : rest.mid(b).trimmed();
}

} // namespace

CupsPrinterConfig::CupsPrinterConfig(QString optionsFile) : m_optionsFile(std::move(optionsFile))
{
    // The print library never asks on the terminal (see noPassword).
    cupsSetPasswordCB2(noPassword, nullptr);
}

QString CupsPrinterConfig::optionsFile() const
{
    return m_optionsFile.isEmpty() ? userOptionsFile() : m_optionsFile;
}

CupsPrinterConfig::Bounds CupsPrinterConfig::bounds() { return boundsInForce(); }
void CupsPrinterConfig::setBounds(const Bounds &b) { boundsInForce() = b; }

bool CupsPrinterConfig::printers(QStringList &names)
{
    names.clear();
    Session s(bounds().listSeconds);
    ipp_t *answer = nullptr;
    if (s.open()) {
        ipp_t *req = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
        ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        requestAttributes(req, {"printer-name"});
        answer = s.request(req);
    }
    if (!answer && !s.notFound()) {
        setStatus(s.status(), s.problem());
        return false;
    }
    for (ipp_attribute_t *a = ippFindAttribute(answer, "printer-name", IPP_TAG_NAME); a;
         a = ippFindNextAttribute(answer, "printer-name", IPP_TAG_NAME))
        names << QString::fromUtf8(ippGetString(a, 0, nullptr));
    ippDelete(answer);
    if (names.isEmpty()) {
        setStatus(PrinterStatus::NoPrinter, noPrinterText());
        return false;
    }
    setStatus(PrinterStatus::Ok);
    return true;
}

QString CupsPrinterConfig::defaultPrinter()
{
    QStringList names;
    if (!printers(names))
        return QString();
    auto known = [&](const QString &n) -> QString {
        for (const QString &p : names)
            if (p.compare(n, Qt::CaseInsensitive) == 0)
                return p;
        return QString();
    };
    auto plain = [](const QString &n) { return n.section(QLatin1Char('/'), 0, 0).trimmed(); };
    // As CUPS resolves the user's default: the environment, then the
    // user's lpoptions, then what the server holds as the default. A
    // default named by the environment or lpoptions is the default even
    // when the server has no such printer (as for lp): printing on it is
    // refused, never sent to the next printer found.
    QString named = plain(qEnvironmentVariable("LPDEST"));
    if (named.isEmpty()) {
        const QString printer = plain(qEnvironmentVariable("PRINTER"));
        if (printer != QLatin1String("lp"))
            named = printer;
    }
    if (named.isEmpty())
        named = plain(readDefault(optionsFile()));
    if (!named.isEmpty()) {
        const QString name = known(named);
        if (name.isEmpty())
            setStatus(PrinterStatus::Error, notFoundText(named));
        return name.isEmpty() ? named : name;
    }
    Session s(bounds().listSeconds);
    if (!s.open()) {
        setStatus(s.status(), s.problem());
        return QString();
    }
    ipp_t *req = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    requestAttributes(req, {"printer-name"});
    ipp_t *answer = s.request(req);
    if (!answer) {
        // "No default printer" is an answer; silence is not.
        if (!s.notFound())
            setStatus(s.status(), s.problem());
        return QString();
    }
    const QString name = known(textOf(answer, "printer-name"));
    ippDelete(answer);
    return name;
}

namespace {
// One attribute of a named printer ("" when the printer or the attribute is
// unknown or the server did not answer).
QString printerAttribute(const QString &printer, const char *attribute, PrinterStatus &status, QString &problem)
{
    const QString name = printer.trimmed();
    if (name.isEmpty())
        return QString();
    Session s(CupsPrinterConfig::bounds().listSeconds);
    s.forPrinter(name);
    ipp_t *answer = nullptr;
    if (s.open()) {
        ipp_t *req = printerRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
        requestAttributes(req, {attribute});
        answer = s.request(req);
    }
    status = s.status();
    problem = s.problem();
    if (!answer)
        return QString();
    const QString v = textOf(answer, attribute);
    ippDelete(answer);
    return v;
}
} // namespace

QString CupsPrinterConfig::attribute(const QString &printer, const char *name)
{
    PrinterStatus st;
    QString problem;
    const QString v = printerAttribute(printer, name, st, problem);
    setStatus(st, problem);
    return v;
}

QString CupsPrinterConfig::driver(const QString &printer) { return attribute(printer, "printer-make-and-model"); }

QString CupsPrinterConfig::port(const QString &printer) { return attribute(printer, "device-uri"); }

QPageSize CupsPrinterConfig::defaultPaper(const QString &printer)
{
    const QString media = attribute(printer, "media-default");
    const pwg_media_t *pwg = media.isEmpty() ? nullptr : pwgMediaForPWG(media.toUtf8().constData());
    if (!pwg)
        pwg = media.isEmpty() ? nullptr : pwgMediaForLegacy(media.toUtf8().constData());
    if (!pwg || pwg->width <= 0 || pwg->length <= 0)
        return QPageSize();
    return QPageSize(QSizeF(pwg->width / 100.0, pwg->length / 100.0), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}

namespace {
// Asks the open session whether the printer is there: false with the reason.
bool askExists(Session &s, const QString &name, QString &reason)
{
    ipp_t *req = printerRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
    requestAttributes(req, {"printer-name"});
    ipp_t *answer = s.request(req);
    if (answer) {
        ippDelete(answer);
        return true;
    }
    reason = s.notFound() ? PrinterConfig::notFoundText(name) : s.problem();
    return false;
}
} // namespace

bool CupsPrinterConfig::exists(const QString &printer, QString &reason)
{
    reason.clear();
    const QString name = printer.trimmed();
    Session s(bounds().listSeconds);
    s.forPrinter(name);
    if (!s.open()) {
        reason = s.problem();
        setStatus(s.status(), reason);
        return false;
    }
    if (name.isEmpty() || !askExists(s, name, reason)) {
        if (reason.isEmpty())
            reason = notFoundText(name);
        setStatus(s.status() == PrinterStatus::Ok ? PrinterStatus::Error : s.status(), reason);
        return false;
    }
    setStatus(PrinterStatus::Ok);
    return true;
}

namespace {

// A request about one job of a printer.
ipp_t *jobRequest(ipp_op_t op, const QString &printer, int job)
{
    ipp_t *req = printerRequest(op, printer);
    ippAddInteger(req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    return req;
}

// What the server holds of a job now.
struct JobState {
    int state = 0;           // 0: it could not be asked (`why` says why)
    bool incoming = false;   // its document has not all arrived yet
    QString why;
};

// The job's state, asked on the open session.
JobState askJobState(Session &s, const QString &printer, int job)
{
    JobState js;
    ipp_t *req = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, printer, job);
    requestAttributes(req, {"job-state", "job-state-reasons"});
    ipp_t *answer = s.request(req);
    if (!answer) {
        js.why = s.notFound() ? QStringLiteral("打印服务器上没有这个打印作业") : s.problem();
        return js;
    }
    ipp_attribute_t *a = ippFindAttribute(answer, "job-state", IPP_TAG_ENUM);
    js.state = a ? ippGetInteger(a, 0) : 0;
    ipp_attribute_t *r = ippFindAttribute(answer, "job-state-reasons", IPP_TAG_KEYWORD);
    js.incoming = r && ippContainsString(r, "job-incoming");
    ippDelete(answer);
    if (!js.state)
        js.why = QStringLiteral("打印服务器没有说出打印作业的状态");
    return js;
}

// The job's state, asked as its owner on a connection of its own within
// the bound of a question (a clean-up: see Session).
JobState jobState(const QString &printer, int job, const Credentials &owner)
{
    Session s(CupsPrinterConfig::bounds().listSeconds, true);
    s.forPrinter(printer);
    s.carry(owner);
    if (!s.open()) {
        JobState js;
        js.why = s.problem();
        return js;
    }
    return askJobState(s, printer, job);
}

// A job that will print: waiting, being printed, held, or printed.
bool willPrint(int state)
{
    return state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD || state == IPP_JSTATE_PROCESSING
        || state == IPP_JSTATE_COMPLETED;
}

QString stateText(int state)
{
    switch (state) {
    case IPP_JSTATE_STOPPED:
        return QStringLiteral("已停止");
    case IPP_JSTATE_CANCELED:
        return QStringLiteral("已取消");
    case IPP_JSTATE_ABORTED:
        return QStringLiteral("已中止");
    default:
        return QString::number(state);
    }
}

// What became of a job the program took back.
struct Dropped {
    bool gone = false;   // cancelled, and removed from the server's list
    JobState left;       // else what is known of it (state 0: not known)
    QString why;         // and why the server did not cancel it
};

// Takes back a job that is not to print (it did not arrive whole, or the
// user stopped it), on a connection of its own, as the owner it was sent
// as, and removes it from the server's list of jobs, so nothing of it is
// left. A job that printed already is never removed: the server's refusal
// to cancel a finished job is asked about, and a printed one is left.
Dropped dropJob(const QString &printer, int job, const Credentials &owner)
{
    Dropped d;
    Session s(CupsPrinterConfig::bounds().listSeconds, true);
    s.forPrinter(printer);
    s.carry(owner);
    if (!s.open()) {
        d.why = s.problem();
        return d;
    }
    ipp_t *answer = s.request(jobRequest(IPP_OP_CANCEL_JOB, printer, job));
    const bool cancelled = answer != nullptr;
    ippDelete(answer);
    const bool finished = !cancelled && s.lastStatus() == IPP_STATUS_ERROR_NOT_POSSIBLE;
    if (!cancelled && !finished) {
        d.gone = s.notFound();
        d.why = s.problem();
        // What became of it, asked afresh (this connection's credentials
        // were refused), unless the server stayed silent.
        if (!d.gone && s.status() != PrinterStatus::NoAnswer)
            d.left = jobState(printer, job, owner);
        return d;
    }
    if (finished) {
        // Cancelled, aborted or printed before: only a printed one stays.
        d.left = askJobState(s, printer, job);
        if (d.left.state == IPP_JSTATE_COMPLETED || !d.left.state) {
            d.why = QStringLiteral("打印作业已经结束");
            return d;
        }
    }
    ipp_t *purge = jobRequest(IPP_OP_CANCEL_JOB, printer, job);
    ippAddBoolean(purge, IPP_TAG_OPERATION, "purge-job", 1);
    ippDelete(s.request(purge));
    d.gone = true;
    d.left = JobState();
    return d;
}

// What the user is told of a job the server did not cancel, as its state
// says.
QString leftText(const QString &printer, const JobState &js)
{
    if (js.state == IPP_JSTATE_COMPLETED)
        return QStringLiteral("打印作业已经在打印机 %1 上打印完了").arg(printer);
    if (!js.state)
        return QStringLiteral("打印作业可能还在打印机 %1 上，再次打印之前请先看一看打印机").arg(printer);
    if (js.incoming)
        return QStringLiteral("打印作业没有发完，还留在打印机 %1 上").arg(printer);
    if (willPrint(js.state))
        return QStringLiteral("打印作业还在打印机 %1 上，可能还会打印").arg(printer);
    return QStringLiteral("打印作业还留在打印机 %1 的作业列表里（%2）").arg(printer, stateText(js.state));
}

// The size of the pieces a document is written in: each one the server
// takes starts the bound of silence again.
constexpr qsizetype kPiece = 16384;

} // namespace

bool CupsPrinterConfig::sendPdf(const QString &printer, const QString &title, const QByteArray &pdf, const QPageSize &paper,
                                QString &reason)
{
    reason.clear();
    setNotice(QString());
    const QString name = printer.trimmed();
    const QByteArray n = name.toUtf8();
    int job = 0;
    // The whole document and its end were written, and whether the server
    // answered it: a job whose answer was lost may be printing.
    bool whole = false;
    bool answered = false;
    PrinterStatus status = PrinterStatus::Ok;
    // The name and password the job was sent with: its clean-up gives them.
    Credentials owner;
    {
        Session s(bounds().sendSeconds);
        s.watch(sendWatcher());
        s.forPrinter(name, credentialsAsker());
        // The job counts as made only when the server took the whole
        // document; below, `reason` says why it did not.
        auto sent = [&]() -> bool {
            if (!s.open()) {
                reason = s.problem();
                return false;
            }
            // The printer must be there now: a name that is gone never
            // prints on another printer.
            if (name.isEmpty() || !askExists(s, name, reason)) {
                if (!s.checkTimeout() && reason.isEmpty())
                    reason = notFoundText(name);
                return false;
            }
            cups_option_t *options = nullptr;
            int count = 0;
            const QSizeF mm = paper.size(QPageSize::Millimeter);
            if (paper.isValid()) {
                if (const pwg_media_t *m = pwgMediaForSize(qRound(mm.width() * 100), qRound(mm.height() * 100)))
                    count = cupsAddOption("media", m->pwg, count, &options);
            }
            const QByteArray t = title.isEmpty() ? QByteArrayLiteral("varn") : title.toUtf8();
            ipp_t *create = printerRequest(IPP_OP_CREATE_JOB, name);
            ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, t.constData());
            cupsEncodeOptions2(create, count, options, IPP_TAG_OPERATION);
            cupsEncodeOptions2(create, count, options, IPP_TAG_JOB);
            cupsFreeOptions(count, options);
            ipp_t *created = s.request(create, ("/printers/" + n).constData());
            if (created) {
                ipp_attribute_t *id = ippFindAttribute(created, "job-id", IPP_TAG_INTEGER);
                job = id ? ippGetInteger(id, 0) : 0;
                ippDelete(created);
            }
            if (job <= 0) {
                job = 0;
                reason = s.problem().isEmpty() ? QStringLiteral("打印服务器没有建立打印作业") : s.problem();
                return false;
            }
            // Send-Document with the whole PDF, and the server's answer to
            // it read: only that says the document arrived. A slow link is
            // waited for as long as it moves.
            const QByteArray resource = QByteArrayLiteral("/printers/") + n;
            bool written = cupsStartDocument(s.http(), n.constData(), job, t.constData(), CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE;
            for (qsizetype at = 0; written && at < pdf.size(); at += kPiece) {
                const qsizetype len = std::min<qsizetype>(kPiece, pdf.size() - at);
                written = cupsWriteRequestData(s.http(), pdf.constData() + at, size_t(len)) == HTTP_STATUS_CONTINUE;
                if (written)
                    s.heard();
                written = written && s.goOn();
            }
            // The document's end, then the answer.
            written = written && httpWrite2(s.http(), "", 0) >= 0 && httpFlushWrite(s.http()) >= 0;
            whole = written;
            if (written)
                s.heard();
            ipp_t *answer = written && s.awaitAnswer() ? cupsGetResponse(s.http(), resource.constData()) : nullptr;
            // An HTTP refusal of the document (403, 413, ...) is an answer
            // too: the server did not take it.
            const bool refused = !answer && httpGetStatus(s.http()) >= HTTP_STATUS_BAD_REQUEST;
            answered = answer != nullptr || refused;
            if (s.checkTimeout()) {
                ippDelete(answer);
                reason = s.problem();
                return false;
            }
            const bool took = answer && ippGetStatusCode(answer) <= IPP_STATUS_OK_CONFLICTING;
            if (!took) {
                if (s.credentialsMissing() || (!answer && wantsCredentials(s.http())))
                    reason = s.credentialsProblem();
                else if (answer || refused)
                    reason = withDetail(QStringLiteral("打印服务器没有接受打印作业"), QString::fromUtf8(cupsLastErrorString()));
                else
                    reason = withDetail(QStringLiteral("发送打印作业时与打印服务器的连接中断了"),
                                        httpError(s.http()) ? QString::fromUtf8(std::strerror(httpError(s.http()))) : QString());
            }
            ippDelete(answer);
            return took;
        };
        if (!sent())
            status = s.status() == PrinterStatus::Ok ? PrinterStatus::Error : s.status();
        owner = s.credentials();
    }
    const bool stopped = status == PrinterStatus::Cancelled;
    if (status == PrinterStatus::Ok) {
        // The server took it: it counts when the job is one that will print.
        // A question the server leaves unanswered (within the short bound
        // of a question) or refuses after taking the job says nothing
        // against it (and marks no server silent): the job is left to
        // print, and the user is told that its end is not known.
        const JobState js = jobState(name, job, owner);
        if (!js.state) {
            setStatus(PrinterStatus::Ok);
            setNotice(QStringLiteral("打印作业已交给打印机 %1，可能已经打印\n%2\n再次打印之前请先看一看打印机").arg(name, js.why));
            return true;
        }
        if (!willPrint(js.state)) {
            reason = QStringLiteral("打印作业没有在打印服务器上等待打印（%1）").arg(stateText(js.state));
            status = PrinterStatus::Error;
        }
    } else if (job > 0 && whole && !answered) {
        // The server has the whole document but its answer was lost, or the
        // user stopped the wait for it: what became of the job decides.
        // A job printed is never taken back; one the server is printing or
        // will print is left to print unless the user stopped it.
        const JobState js = jobState(name, job, owner);
        const bool handed = js.state == IPP_JSTATE_PROCESSING
            || ((js.state == IPP_JSTATE_PENDING || js.state == IPP_JSTATE_HELD) && !js.incoming);
        if (js.state == IPP_JSTATE_COMPLETED || (!stopped && handed)) {
            setStatus(PrinterStatus::Ok);
            if (js.state == IPP_JSTATE_COMPLETED && stopped)
                setNotice(QStringLiteral("打印作业在取消之前已经在打印机 %1 上打印完了").arg(name));
            else if (js.state == IPP_JSTATE_COMPLETED)
                setNotice(QStringLiteral("打印作业已交给打印机 %1，已经打印完了").arg(name));
            else
                setNotice(QStringLiteral("打印作业已交给打印机 %1，可能已经打印\n打印服务器没有回答打印作业的结果，"
                                         "再次打印之前请先看一看打印机")
                              .arg(name));
            return true;
        }
        if (!js.state && !stopped) {
            // Not known: the job may be printing. It is left alone, and the
            // user is not told it surely failed.
            reason += QStringLiteral("\n打印作业可能已经交给了打印机 %1，它的状态问不到：%2\n再次打印之前请先看一看打印机")
                          .arg(name, js.why);
            setStatus(status, reason);
            return false;
        }
    }
    if (status == PrinterStatus::Ok) {
        setStatus(PrinterStatus::Ok);
        return true;
    }
    // Nothing half made stays on the server; a job the server would not
    // take back is never said to be gone.
    if (job > 0) {
        const Dropped d = dropJob(name, job, owner);
        if (!d.gone) {
            const QString left = QStringLiteral("打印服务器没有取消打印作业：%1\n%2").arg(d.why, leftText(name, d.left));
            if (stopped && willPrint(d.left.state) && !d.left.incoming) {
                // The user stopped a job that prints all the same.
                setStatus(PrinterStatus::Ok);
                setNotice(d.left.state == IPP_JSTATE_COMPLETED
                              ? QStringLiteral("打印作业在取消之前已经在打印机 %1 上打印完了").arg(name)
                              : left);
                return true;
            }
            if (stopped)
                status = PrinterStatus::Error;
            reason = reason.isEmpty() ? left : reason + QLatin1Char('\n') + left;
        }
    }
    setStatus(status, reason);
    return false;
}

int CupsPrinterConfig::setDefaultPrinter(const QString &printer)
{
    const QString name = printer.trimmed();
    const QString file = optionsFile();
    if (name.isEmpty() || file.isEmpty())
        return -1;
    return writeDefault(file, name);
}

QString CupsPrinterConfig::userOptionsFile()
{
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return QString();
    return QDir(home).filePath(QStringLiteral(".cups/lpoptions"));
}

QString CupsPrinterConfig::readDefault(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QString found;
    for (const QString &line : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))) {
        QString keyword, dest, options;
        splitLine(line, keyword, dest, options);
        if (keyword.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
            found = dest;
    }
    return found;
}

int CupsPrinterConfig::writeDefault(const QString &file, const QString &printer)
{
    const QString name = printer.trimmed();
    if (name.isEmpty() || name.contains(QRegularExpression(QStringLiteral("\\s"))))
        return -1;
    QStringList lines;
    QFile in(file);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return -1;
        lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
        in.close();
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
    }
    QStringList out;
    bool found = false;
    for (const QString &line : lines) {
        QString keyword, dest, options;
        splitLine(line, keyword, dest, options);
        const bool isDefault = keyword.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0;
        const bool isDest = keyword.compare(QLatin1String("Dest"), Qt::CaseInsensitive) == 0;
        const bool same = dest.compare(name, Qt::CaseInsensitive) == 0;
        if ((isDefault || isDest) && same) {
            if (!found)
                out << (QStringLiteral("Default ") + dest + (options.isEmpty() ? QString() : QLatin1Char(' ') + options));
            found = true;
        } else if (isDefault) {
            // The old default keeps its options as an ordinary destination.
            if (!options.isEmpty())
                out << QStringLiteral("Dest ") + dest + QLatin1Char(' ') + options;
        } else {
            out << line;
        }
    }
    if (!found)
        out << QStringLiteral("Default ") + name;

    const QFileInfo info(file);
    if (!QDir().mkpath(info.absolutePath()))
        return -1;
    return saveFile(file, (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) ? 1 : -1;
}

} // namespace rt
