// The CUPS session's member functions (runtime/sys/cupssession.h says what
// each one does).
#include "runtime/sys/cupssession.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <cstring>

namespace rt::cups {

BusyPointer::BusyPointer()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_set = true;
    }
}

BusyPointer::~BusyPointer()
{
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
}

int stopWaiting(http_t *http, void *data)
{
    auto *w = static_cast<Waiting *>(data);
    // A line of the answer's header the library read meanwhile (it waits
    // for each piece of a line only kPollSeconds, and tells nothing of the
    // pieces themselves): the server is not silent.
    const time_t activity = http ? httpGetActivity(http) : 0;
    if (activity != w->activity) {
        w->activity = activity;
        w->deadline = QDeadlineTimer(qint64(w->seconds) * 1000);
    }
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

CupsSession::~CupsSession()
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

void CupsSession::carry(const Credentials &c)
{
    if (!c.given())
        return;
    m_user = c.user;
    m_password = c.password;
    m_carried = true;
    cupsSetUser(m_user.constData());
}

bool CupsSession::open()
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

void CupsSession::heard()
{
    m_waiting.deadline = QDeadlineTimer(qint64(m_seconds) * 1000);
    m_waiting.seconds = m_seconds;
    m_waiting.activity = m_http ? httpGetActivity(m_http) : 0;
}

bool CupsSession::goOn()
{
    // (not at a transfer's first piece: an answer that comes at once
    // lets nothing else run in the middle of the question)
    if (!m_sinceWatch.isValid()) {
        m_sinceWatch.start();
        return true;
    }
    if (m_sinceWatch.elapsed() < qint64(kPollSeconds * 1000))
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

ipp_t *CupsSession::request(ipp_t *req, const char *resource)
{
    m_notFound = false;
    m_broken = false;
    m_written = false;
    said(IPP_STATUS_ERROR_INTERNAL, QString());
    ipp_t *answer = nullptr;
    // Asked again when the server wants the user's credentials (the
    // library has them ready then: those given, or, after a refusal,
    // those the user typed again, each refusal one more time asked) or
    // an encrypted connection.
    for (int tries = 0; tries < 4 + 2 * m_asked && !answer && !m_refused; ++tries) {
        const http_status_t sent = cupsSendRequest(m_http, req, resource, 0);
        if (sent != HTTP_STATUS_CONTINUE && sent != HTTP_STATUS_OK) {
            libraryFailed(sent);
            break;
        }
        m_written = true;
        if (!awaitAnswer())
            break;
        answer = response(resource);
        // An answer that names another request is not this one's: as
        // one that could not be read (the server may have done it).
        if (answer && ippGetRequestId(answer) != ippGetRequestId(req)) {
            ippDelete(answer);
            answer = nullptr;
            said(IPP_STATUS_ERROR_INTERNAL, QString());
            break;
        }
        if (answer || !askAgain())
            break;
    }
    ippDelete(req);
    if (checkTimeout())
        return (ippDelete(answer), nullptr);
    // A server that answers is not silent, whatever it said.
    if (answer && silent().server == m_server)
        silent() = Silent();
    const ipp_status_t st = m_lastStatus;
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

ipp_t *CupsSession::response(const char *resource)
{
    m_authCancelled = false;
    const http_state_t state = httpGetState(m_http);
    if (state != HTTP_STATE_POST_RECV && state != HTTP_STATE_POST_SEND) {
        said(IPP_STATUS_ERROR_INTERNAL, QString());
        return nullptr;
    }
    // The end of a request sent in chunks.
    if (httpIsChunked(m_http) && httpWrite2(m_http, "", 0) < 0) {
        libraryFailed(HTTP_STATUS_ERROR);
        return nullptr;
    }
    http_status_t st = HTTP_STATUS_CONTINUE;
    while (st == HTTP_STATUS_CONTINUE && httpGetState(m_http) != HTTP_STATE_WAITING)
        st = httpUpdate(m_http);
    if (st == HTTP_STATUS_OK) {
        heard();
        m_sinceWatch.start();
        ipp_t *answer = ippNew();
        ipp_state_t read = IPP_STATE_IDLE;
        while (read != IPP_STATE_DATA && read != IPP_STATE_ERROR)
            read = ippReadIO(this, readMessage, 1, nullptr, answer);
        if (read == IPP_STATE_DATA) {
            ipp_attribute_t *message = ippFindAttribute(answer, "status-message", IPP_TAG_TEXT);
            const ipp_status_t code = ippGetStatusCode(answer);
            said(code, QString::fromUtf8(message ? ippGetString(message, 0, nullptr) : ippErrorString(code)));
            return answer;
        }
        ippDelete(answer);
        libraryFailed(HTTP_STATUS_ERROR);
        // What is left of it is not waited for once the wait ended.
        if (waitEnded())
            httpShutdown(m_http);
        else
            httpFlush(m_http);
        return nullptr;
    }
    if (st == HTTP_STATUS_ERROR || st == HTTP_STATUS_CONTINUE) {
        libraryFailed(HTTP_STATUS_ERROR);
        return nullptr;
    }
    httpFlush(m_http);
    // (the library has no words for some statuses, 502 and 504 of a
    // gateway among them: their number then)
    const QString words = QString::fromUtf8(httpStatus(st));
    said(httpRefusal(st), words == QLatin1String("Unknown") ? QStringLiteral("HTTP %1").arg(int(st)) : words);
    if (st == HTTP_STATUS_UNAUTHORIZED) {
        // The name and password (the user asked, through the session)
        // for the next try; none: not asked again.
        if (cupsDoAuthentication(m_http, "POST", resource) == 0)
            httpReconnect2(m_http, m_seconds * 1000, nullptr);
        else
            m_authCancelled = true;
    } else if (st == HTTP_STATUS_UPGRADE_REQUIRED) {
        if (httpReconnect2(m_http, m_seconds * 1000, nullptr) == 0)
            httpEncryption(m_http, HTTP_ENCRYPTION_REQUIRED);
    }
    return nullptr;
}

void CupsSession::libraryFailed(http_status_t status)
{
    if (status != HTTP_STATUS_ERROR) {
        said(cupsLastError(), QString::fromUtf8(cupsLastErrorString()));
        return;
    }
    const int error = m_http ? httpError(m_http) : 0;
    said(IPP_STATUS_ERROR_INTERNAL, error ? QString::fromUtf8(std::strerror(error)) : QString());
}

void CupsSession::failedRequest(bool answered)
{
    m_broken = !answered;
    if (m_refused || wantsCredentials())
        fail(PrinterStatus::Error, credentialsProblem());
    else
        fail(PrinterStatus::Error, PrinterConfig::withDetail(answered ? refusedText() : brokenText(), m_words));
}

QString CupsSession::credentialsProblem() const
{
    if (m_asked > 0 && !m_refused)
        return m_printer.isEmpty() ? QStringLiteral("打印服务器不接受这个用户名和密码")
                                   : QStringLiteral("打印机 %1 不接受这个用户名和密码").arg(m_printer);
    return PrinterConfig::credentialsText(m_printer);
}

bool CupsSession::awaitAnswer()
{
    while (!httpWait(m_http, int(kPollSeconds * 1000)))
        if (!stopWaiting(m_http, &m_waiting))
            return false;
    heard();
    return true;
}

bool CupsSession::checkTimeout()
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

void CupsSession::fail(PrinterStatus status, const QString &problem)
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

const char *CupsSession::givePassword(const char *, http_t *http, const char *, const char *, void *data)
{
    auto *self = static_cast<CupsSession *>(data);
    if (!self)
        return nullptr;
    if (self->m_carried) {
        if (self->m_givenOn == http || self->m_password.isEmpty()) {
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

ssize_t CupsSession::readMessage(void *data, ipp_uchar_t *buffer, size_t length)
{
    auto *self = static_cast<CupsSession *>(data);
    size_t got = 0;
    while (got < length) {
        const ssize_t n = httpRead2(self->m_http, reinterpret_cast<char *>(buffer) + got, length - got);
        if (n <= 0)
            break;
        got += size_t(n);
        self->heard();
        if (!self->goOn())
            break;
    }
    return got > 0 ? ssize_t(got) : -1;
}

ipp_status_t CupsSession::httpRefusal(http_status_t st)
{
    switch (st) {
    case HTTP_STATUS_NOT_FOUND:
        return IPP_STATUS_ERROR_NOT_FOUND;
    case HTTP_STATUS_UNAUTHORIZED:
        return IPP_STATUS_ERROR_NOT_AUTHENTICATED;
    case HTTP_STATUS_FORBIDDEN:
        return IPP_STATUS_ERROR_FORBIDDEN;
    case HTTP_STATUS_BAD_REQUEST:
        return IPP_STATUS_ERROR_BAD_REQUEST;
    case HTTP_STATUS_REQUEST_TOO_LARGE:
        return IPP_STATUS_ERROR_REQUEST_VALUE;
    case HTTP_STATUS_NOT_IMPLEMENTED:
        return IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED;
    case HTTP_STATUS_NOT_SUPPORTED:
        return IPP_STATUS_ERROR_VERSION_NOT_SUPPORTED;
    case HTTP_STATUS_UPGRADE_REQUIRED:
        return IPP_STATUS_ERROR_CUPS_UPGRADE_REQUIRED;
    default:
        return IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    }
}

// Asks whether the printer is there: false with the reason.
bool CupsSession::printerExists(const QString &name, QString &reason)
{
    ipp_t *req = printerRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
    requestAttributes(req, {"printer-name"});
    ipp_t *answer = request(req);
    if (answer) {
        ippDelete(answer);
        return true;
    }
    reason = notFound() ? PrinterConfig::notFoundText(name) : problem();
    return false;
}

} // namespace rt::cups
