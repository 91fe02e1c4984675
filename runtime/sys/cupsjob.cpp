#include "runtime/sys/cupsjob.h"
#include "runtime/sys/cupsprinterconfig.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

namespace rt::cups {

namespace {
QString notKnownText() { return QStringLiteral("打印服务器上没有这个打印作业"); }
QString endedText() { return QStringLiteral("打印作业已经结束"); }
// How many times a request whose answer could not be read is sent at
// least, and the pause before it goes again.
constexpr int kTries = 3;
constexpr int kPauseMs = 200;

// Whether a question that broke, or found no server (it restarts), goes
// again: a few times, and as long as the short bound of a question lasts
// from the first try. The window repaints during the pause before it.
class Again {
public:
    Again() : m_boundMs(qint64(CupsPrinterConfig::bounds().listSeconds) * 1000) { m_since.start(); }
    bool operator()()
    {
        if (++m_tries >= kTries && m_since.elapsed() >= m_boundMs)
            return false;
        for (QDeadlineTimer pause(kPauseMs); !pause.hasExpired();) {
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(20);
        }
        return true;
    }

private:
    qint64 m_boundMs;
    QElapsedTimer m_since;
    int m_tries = 0;
};
} // namespace

CupsJob::CupsJob(QString printer, int id, Credentials owner) : m_printer(std::move(printer)), m_id(id), m_owner(std::move(owner)) {}

bool CupsJob::State::willPrint() const
{
    if (heldForAuthentication || holdsNoDocument())
        return false;
    return state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD || state == IPP_JSTATE_PROCESSING
        || state == IPP_JSTATE_COMPLETED;
}

bool CupsJob::State::holdsNoDocument() const
{
    return documents == 0 && !incoming && (state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD);
}

bool CupsJob::open(CupsSession &s) const
{
    s.forPrinter(m_printer);
    s.carry(m_owner);
    return s.open();
}

CupsJob::State CupsJob::askState(CupsSession &s) const
{
    State js;
    ipp_t *req = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, m_printer, m_id);
    requestAttributes(req, {"job-state", "job-state-reasons", "number-of-documents"});
    ipp_t *answer = s.request(req);
    if (!answer) {
        js.unknown = s.notFound();
        js.why = js.unknown ? notKnownText() : s.problem();
        return js;
    }
    ipp_attribute_t *a = ippFindAttribute(answer, "job-state", IPP_TAG_ENUM);
    js.state = a ? ippGetInteger(a, 0) : 0;
    ipp_attribute_t *r = ippFindAttribute(answer, "job-state-reasons", IPP_TAG_KEYWORD);
    js.incoming = r && ippContainsString(r, "job-incoming");
    js.heldForAuthentication = r && ippContainsString(r, "cups-held-for-authentication");
    ipp_attribute_t *d = ippFindAttribute(answer, "number-of-documents", IPP_TAG_INTEGER);
    js.documents = d ? ippGetInteger(d, 0) : -1;
    ippDelete(answer);
    if (!js.state)
        js.why = QStringLiteral("打印服务器没有说出打印作业的状态");
    return js;
}

CupsJob::State CupsJob::stateOnce(bool &again) const
{
    CupsSession s(CupsPrinterConfig::bounds().listSeconds, true);
    if (!open(s)) {
        State js;
        js.why = s.problem();
        again = s.status() == PrinterStatus::NoServer;
        return js;
    }
    const State js = askState(s);
    again = !js.state && !js.unknown && s.broken();
    return js;
}

CupsJob::State CupsJob::state() const
{
    Again again;
    for (;;) {
        bool retry = false;
        const State js = stateOnce(retry);
        if (!retry || !again())
            return js;
    }
}

CupsJob::Dropped CupsJob::drop() const
{
    Dropped d;
    for (Again again;;) {
        CupsSession s(CupsPrinterConfig::bounds().listSeconds, true);
        if (!open(s)) {
            d.why = s.problem();
            if (s.status() == PrinterStatus::NoServer && again())
                continue;
            return d;
        }
        ipp_t *answer = s.request(jobRequest(IPP_OP_CANCEL_JOB, m_printer, m_id));
        const bool cancelled = answer != nullptr;
        ippDelete(answer);
        if (!cancelled && s.broken()) {
            // Cancelled or not: asked again.
            d.why = s.problem();
            if (again())
                continue;
            break;
        }
        if (!cancelled && s.notFound()) {
            d.unknown = true;
            d.why = notKnownText();
            return d;
        }
        const bool finished = !cancelled && s.lastStatus() == IPP_STATUS_ERROR_NOT_POSSIBLE;
        if (!cancelled && !finished) {
            d.why = s.problem();
            // What became of it, asked afresh (this connection's credentials
            // were refused), unless the server stayed silent.
            if (s.status() != PrinterStatus::NoAnswer)
                d.left = state();
            return d;
        }
        if (finished) {
            // Cancelled, aborted or printed before: only one known not to
            // have printed is removed.
            d.left = state();
            if (d.left.state == IPP_JSTATE_COMPLETED || !d.left.state) {
                d.why = endedText();
                return d;
            }
        }
        ipp_t *purge = jobRequest(IPP_OP_CANCEL_JOB, m_printer, m_id);
        ippAddBoolean(purge, IPP_TAG_OPERATION, "purge-job", 1);
        ipp_t *purged = s.request(purge);
        const bool retry = !purged && s.broken();
        ippDelete(purged);
        if (retry) {
            d.why = s.problem();
            if (again())
                continue;
            break;
        }
        // Cancelled: it prints no more, removed from the list or not.
        d = Dropped();
        d.gone = true;
        return d;
    }
    // Never answered readably: what is known of it now.
    d.left = state();
    return d;
}

CupsJob::Made CupsJob::made(const QString &printer, const QByteArray &uuid, const QByteArray &title, const Credentials &owner)
{
    Made m;
    CupsSession s(CupsPrinterConfig::bounds().listSeconds, true);
    const CupsJob asked(printer, 0, owner);
    if (!asked.open(s)) {
        m.why = s.problem();
        return m;
    }
    // Finished jobs too: one made and cancelled (by an administrator, or a
    // server restarted) is this request's all the same, and nothing of it
    // is left.
    ipp_t *req = printerRequest(IPP_OP_GET_JOBS, printer);
    ippAddBoolean(req, IPP_TAG_OPERATION, "my-jobs", 1);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    requestAttributes(req, {"job-id", "job-uuid", "job-name", "job-state", "number-of-documents"});
    ipp_t *answer = s.request(req);
    if (!answer) {
        // No such printer (any more): no job of it either.
        m.gone = s.notFound();
        m.why = m.gone ? QString() : s.problem();
        return m;
    }
    // Each job's attributes, a group of them. With none of this job-uuid,
    // an unfinished job of this name with no document may still be this
    // one (a server that keeps no job-uuid, or one of its own): it is not
    // told from another workstation's.
    struct Listed {
        int id = 0;
        QByteArray uuid;
        bool named = false;
        int state = 0;
        int documents = 0;
    } job;
    auto end = [&] {
        const bool unfinished = job.state == IPP_JSTATE_PENDING || job.state == IPP_JSTATE_HELD
            || job.state == IPP_JSTATE_PROCESSING || job.state == IPP_JSTATE_STOPPED;
        if (job.id > 0 && !uuid.isEmpty() && job.uuid == uuid) {
            if (unfinished)
                m.id = job.id;
            else
                m.ended = true;
        } else if (job.id > 0 && job.named && job.documents == 0 && unfinished) {
            m.unsure = true;
        }
        job = Listed();
    };
    for (ipp_attribute_t *a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
        const char *name = ippGetName(a);
        if (!name) {
            end();
            continue;
        }
        const QByteArray n(name);
        if (n == "job-id")
            job.id = ippGetInteger(a, 0);
        else if (n == "job-uuid")
            job.uuid = ippGetString(a, 0, nullptr);
        else if (n == "job-name")
            job.named = title == ippGetString(a, 0, nullptr);
        else if (n == "job-state")
            job.state = ippGetInteger(a, 0);
        else if (n == "number-of-documents")
            job.documents = ippGetInteger(a, 0);
    }
    end();
    ippDelete(answer);
    // (once found, the others are not this request's)
    if (m.id > 0 || m.ended)
        m.unsure = false;
    return m;
}

QString CupsJob::stateText(int state)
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

QString CupsJob::leftText(const State &js, bool whole) const
{
    if (js.state == IPP_JSTATE_COMPLETED)
        return QStringLiteral("打印作业已经在打印机 %1 上打印完了").arg(m_printer);
    if (js.unknown)
        return QStringLiteral("打印服务器已经不知道这个打印作业了，不知道它有没有在打印机 %1 上打印，再次打印之前请先看一看打印机")
            .arg(m_printer);
    if (!js.state)
        return QStringLiteral("打印作业可能还在打印机 %1 上，再次打印之前请先看一看打印机").arg(m_printer);
    if (js.heldForAuthentication)
        return QStringLiteral("打印作业还留在打印机 %1 上，在等用户名和密码，不会打印").arg(m_printer);
    if (js.holdsNoDocument())
        return QStringLiteral("打印作业还留在打印机 %1 的作业列表里，它没有文档，不会打印").arg(m_printer);
    // (every byte written is not every byte the server has: it did not say
    // it had them all)
    if (js.incoming && whole)
        return QStringLiteral("打印作业还在打印机 %1 上，打印服务器还在接收它的文档，没有说收到了全部文档；它可能还会打印，也可能不会打印，"
                              "再次打印之前请先看一看打印机和它的作业列表")
            .arg(m_printer);
    if (js.incoming)
        return QStringLiteral("打印作业没有发完，还留在打印机 %1 上").arg(m_printer);
    if (js.willPrint())
        return QStringLiteral("打印作业还在打印机 %1 上，可能还会打印").arg(m_printer);
    return QStringLiteral("打印作业还留在打印机 %1 的作业列表里（%2）").arg(m_printer, stateText(js.state));
}

} // namespace rt::cups
