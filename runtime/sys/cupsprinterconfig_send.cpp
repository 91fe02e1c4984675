// Sending a job (CupsPrinterConfig::sendPdf), step by step: the job made
// (Create-Job) and its document sent (Send-Document), then what became of
// it read from the job itself, then, for a job the program gives up, the
// job taken back.
#include "runtime/sys/cupsjob.h"
#include "runtime/sys/cupsprinterconfig.h"
#include "runtime/sys/cupssession.h"

#include <QUuid>

#include <cstring>

namespace rt {

using cups::CupsJob;
using cups::CupsSession;
using cups::Credentials;

namespace {

// The size of the pieces a document is written in, each sent on at once
// (the library would gather them into a larger buffer first): each one the
// server takes starts the bound of silence again, so a slow link that
// moves is not taken for silence.
constexpr qsizetype kPiece = 4096;

// How the sending went.
struct Sent {
    int job = 0;               // the job made (0: none)
    bool whole = false;        // the whole document and its end were written (handed to
                               // the system: the server says only by its answer what it has)
    bool answered = false;     // the server answered the document
    PrinterStatus status = PrinterStatus::Ok;   // Ok: the server took it
    QString reason;            // else why not
    Credentials owner;         // who the job was made as (or asked to be)
    QByteArray title;          // the job's name
    QByteArray uuid;           // the job-uuid the job was asked with
    // The job was asked for and its answer never came back (lost, or the
    // user stopped the wait): the server may have made it.
    bool madeUnseen = false;
};

// The job made on the open session: its number in `out`, false with the
// reason. Its owner is the user it was made as.
bool createJob(CupsSession &s, const QString &name, const QByteArray &title, const QPageSize &paper, Sent &out)
{
    cups_option_t *options = nullptr;
    int count = 0;
    const QSizeF mm = paper.size(QPageSize::Millimeter);
    if (paper.isValid()) {
        if (const pwg_media_t *m = pwgMediaForSize(qRound(mm.width() * 100), qRound(mm.height() * 100)))
            count = cupsAddOption("media", m->pwg, count, &options);
    }
    ipp_t *create = cups::printerRequest(IPP_OP_CREATE_JOB, name);
    ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.constData());
    cupsEncodeOptions2(create, count, options, IPP_TAG_OPERATION);
    cupsEncodeOptions2(create, count, options, IPP_TAG_JOB);
    cupsFreeOptions(count, options);
    // The job's own mark, which the server keeps: should the answer be
    // lost, the job made is told from every other by it.
    out.title = title;
    out.uuid = "urn:uuid:" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    ippAddString(create, IPP_TAG_JOB, IPP_TAG_URI, "job-uuid", nullptr, out.uuid.constData());
    // The name the request gives (the job's owner when no password is
    // asked for).
    const QByteArray user(cupsUser());
    ipp_t *created = s.request(create, ("/printers/" + name.toUtf8()).constData());
    const bool answered = created != nullptr;
    if (created) {
        ipp_attribute_t *id = ippFindAttribute(created, "job-id", IPP_TAG_INTEGER);
        out.job = id ? std::max(0, ippGetInteger(id, 0)) : 0;
        ippDelete(created);
    }
    out.owner = s.credentials();
    if (!out.owner.given())
        out.owner.user = user;
    if (out.job <= 0) {
        // A server's error (or a gateway's before it: 502, 504) is no
        // word that the job was not made.
        // A request refused for want of a name and password was not acted
        // on.
        out.madeUnseen = !answered && s.requestWritten() && !s.credentialsMissing() && !s.wantsCredentials()
            && (s.broken() || s.waitEnded() || httpGetStatus(s.http()) >= HTTP_STATUS_SERVER_ERROR);
        out.reason = s.problem().isEmpty() && s.status() != PrinterStatus::Cancelled ? QStringLiteral("打印服务器没有建立打印作业")
                                                                                     : s.problem();
        return false;
    }
    return true;
}

// Why the server would not take the document from the user who gave a
// name and password: the queue takes a job's document only from the job's
// owner, and that user is not.
QString notTheOwnerText(const QString &printer, const QString &user, const QString &owner)
{
    return QStringLiteral("打印机 %1 只接受打印作业的主人 %3 发送的打印作业，用户 %2 不是这个打印作业的主人\n"
                          "请输入 %3 的用户名和密码再打印，或者请打印服务器的管理员改一改打印机 %1 的权限")
        .arg(printer, user, owner);
}

// Send-Document with the whole PDF, and the server's answer to it read:
// only that says the document arrived. A slow link is waited for as long
// as it moves. False with the reason.
bool sendDocument(CupsSession &s, const QString &name, const QByteArray &title, const QByteArray &pdf, Sent &out)
{
    const QByteArray n = name.toUtf8();
    const QByteArray resource = QByteArrayLiteral("/printers/") + n;
    ipp_t *answer = nullptr;
    for (int tries = 0;; ++tries) {
        const http_status_t started = cupsStartDocument(s.http(), n.constData(), out.job, title.constData(), CUPS_FORMAT_PDF, 1);
        bool written = started == HTTP_STATUS_CONTINUE;
        if (!written)
            s.libraryFailed(started);
        for (qsizetype at = 0; written && at < pdf.size(); at += kPiece) {
            const qsizetype len = std::min<qsizetype>(kPiece, pdf.size() - at);
            const http_status_t piece = cupsWriteRequestData(s.http(), pdf.constData() + at, size_t(len));
            written = piece == HTTP_STATUS_CONTINUE && httpFlushWrite(s.http()) >= 0;
            if (written)
                s.heard();
            else
                s.libraryFailed(piece == HTTP_STATUS_CONTINUE ? HTTP_STATUS_ERROR : piece);
            written = written && s.goOn();
        }
        // The document's end, then the answer.
        written = written && httpWrite2(s.http(), "", 0) >= 0 && httpFlushWrite(s.http()) >= 0;
        out.whole = written;
        if (written)
            s.heard();
        answer = written && s.awaitAnswer() ? s.response(resource.constData()) : nullptr;
        // A server that wants a name and password for the document says so
        // only once it has read it all: the user is asked (by the library,
        // through the session) and the document goes again with them.
        if (answer || s.waitEnded() || s.credentialsMissing() || tries >= 3 || !s.askAgain()
            || httpGetStatus(s.http()) != HTTP_STATUS_UNAUTHORIZED)
            break;
    }
    const bool notTheOwner = !answer && s.forbiddenToUser() && s.userName() != QString::fromUtf8(out.owner.user);
    // An HTTP refusal of the document (403, 413, ...) is an answer too:
    // the server did not take it.
    const bool refused = !answer && httpGetStatus(s.http()) >= HTTP_STATUS_BAD_REQUEST;
    out.answered = answer != nullptr || refused;
    if (s.checkTimeout()) {
        ippDelete(answer);
        out.reason = s.problem();
        return false;
    }
    const bool took = answer && ippGetStatusCode(answer) <= IPP_STATUS_OK_CONFLICTING;
    if (!took) {
        if (notTheOwner)
            out.reason = notTheOwnerText(name, s.userName(), QString::fromUtf8(out.owner.user));
        else if (s.credentialsMissing() || (!answer && s.wantsCredentials()))
            out.reason = s.credentialsProblem();
        else if (answer || refused)
            out.reason = PrinterConfig::withDetail(QStringLiteral("打印服务器没有接受打印作业"), s.words());
        else
            out.reason = PrinterConfig::withDetail(QStringLiteral("发送打印作业时与打印服务器的连接中断了"),
                                                   httpError(s.http()) ? QString::fromUtf8(std::strerror(httpError(s.http())))
                                                                       : QString());
    }
    ippDelete(answer);
    return took;
}

// The first step: the job made and its document sent, on a session of its
// own with the job's bound, watched by the user.
Sent send(const QString &name, const QString &title, const QByteArray &pdf, const QPageSize &paper,
          const std::function<bool()> &watcher, const PrinterConfig::CredentialsAsker &asker)
{
    Sent out;
    CupsSession s(CupsPrinterConfig::bounds().sendSeconds);
    s.watch(watcher);
    s.forPrinter(name, asker);
    const QByteArray t = title.isEmpty() ? QByteArrayLiteral("varn") : title.toUtf8();
    bool took = false;
    if (!s.open()) {
        out.reason = s.problem();
    } else if (name.isEmpty() || !s.printerExists(name, out.reason)) {
        // The printer must be there now: a name that is gone never prints
        // on another printer.
        if (!s.checkTimeout() && out.reason.isEmpty())
            out.reason = PrinterConfig::notFoundText(name);
    } else if (createJob(s, name, t, paper, out)) {
        took = sendDocument(s, name, t, pdf, out);
    }
    if (!took)
        out.status = s.status() == PrinterStatus::Ok ? PrinterStatus::Error : s.status();
    // The owner typed again with a password the job is taken back with.
    const Credentials typed = s.credentials();
    if (out.job > 0 && typed.given() && typed.user == out.owner.user)
        out.owner = typed;
    return out;
}

// What the user is told of a job held for a name and password the print
// server forwards it with, and what to do.
QString heldForAuthenticationText(const QString &printer)
{
    return QStringLiteral("打印机 %1 在等用户名和密码才能把打印作业送去打印，打印作业没有打印\n"
                          "请打印服务器的管理员给打印机 %1 设好用户名和密码，或者换一台打印机再打印")
        .arg(printer);
}

QString noDocumentText(const QString &printer)
{
    return QStringLiteral("打印服务器上的打印作业没有收到文档（打印服务器可能在发送时重新启动了），没有在打印机 %1 上打印，请再打印一次")
        .arg(printer);
}

// How the job ended for the user: sent or not, and what to say.
struct Outcome {
    bool sent = false;
    PrinterStatus status = PrinterStatus::Ok;
    QString reason;   // a failure's
    QString notice;   // said of a job sent
    static Outcome printed(const QString &notice = QString()) { return Outcome{true, PrinterStatus::Ok, QString(), notice}; }
    static Outcome failed(PrinterStatus status, const QString &reason) { return Outcome{false, status, reason, QString()}; }
};

// The last step for a job the program gives up (it did not arrive, it
// cannot print, or the user stopped it): taken back whatever made the
// program give it up, and what is left said. `whole`: every byte of its
// document was written. Where the program itself stopped waiting then (the
// bound passed, or 取消), the tail may still be on its way to the server:
// a job the server will not take back may print, and is said so without a
// failure (a failure would have the user print it again, twice). After a
// connection the other side broke, what the server did not acknowledge is
// not said sent.
Outcome giveUp(const CupsJob &job, const QString &reason, PrinterStatus status, bool whole)
{
    const QString &name = job.printer();
    const bool stopped = status == PrinterStatus::Cancelled;
    const bool mayArrive = whole && (stopped || status == PrinterStatus::NoAnswer);
    const CupsJob::Dropped d = job.drop();
    if (d.gone)
        return Outcome::failed(status, reason);
    CupsJob::State forgotten;
    forgotten.unknown = true;
    const QString left = d.unknown ? job.leftText(forgotten, whole)
                                   : QStringLiteral("打印服务器没有取消打印作业：%1\n%2").arg(d.why, job.leftText(d.left, whole));
    if (stopped && d.left.state == IPP_JSTATE_COMPLETED)
        return Outcome::printed(QStringLiteral("打印作业在取消之前已经在打印机 %1 上打印完了").arg(name));
    // A job that prints all the same: all of it had arrived, or the whole
    // document went and the rest may still come.
    if (!d.unknown && stopped && !whole && d.left.willPrint() && !d.left.incoming)
        return Outcome::printed(left);
    if (!d.unknown && mayArrive && (!d.left.state || d.left.willPrint()))
        return Outcome::printed(reason.isEmpty() ? left : reason + QLatin1Char('\n') + left);
    return Outcome::failed(stopped ? PrinterStatus::Error : status, reason.isEmpty() ? left : reason + QLatin1Char('\n') + left);
}

// A job asked for whose answer never came back: the server may have made
// it, with no document, or may still make it (it acts on the request it
// holds in its own time). Found by the job-uuid it was asked with, it is
// taken back; found finished, nothing of it is left. One that cannot be
// told from another job of the same name (the server keeps no job-uuid: it
// may be another workstation's), a server that does not tell its jobs, or
// none found yet leaves it where it may be or come, and the user is told
// that such a job, with no document, does not print.
Outcome madeUnseen(const QString &name, const Sent &sent)
{
    const CupsJob::Made m = CupsJob::made(name, sent.uuid, sent.title, sent.owner);
    if (m.id > 0)
        return giveUp(CupsJob(name, m.id, sent.owner), sent.reason, sent.status, false);
    if (m.ended || m.gone)
        return Outcome::failed(sent.status, sent.reason);
    const QString title = QString::fromUtf8(sent.title);
    QString left;
    if (!m.why.isEmpty())
        left = QStringLiteral("打印服务器可能已经在打印机 %1 上建立了名为“%2”的打印作业（它没有文档，不会打印），问不到它：%3\n"
                              "请在打印机 %1 的作业列表里看一看")
                   .arg(name, title, m.why);
    else if (m.unsure)
        left = QStringLiteral("打印机 %1 的作业列表里可能留下了一个名为“%2”的打印作业，它没有文档，不会打印；"
                              "分不出它是不是这次打印建立的，没有取消它，请在打印机 %1 的作业列表里看一看")
                   .arg(name, title);
    else
        left = QStringLiteral("打印服务器没有回答有没有建立打印作业，打印机 %1 的作业列表里现在没有它；"
                              "打印服务器可能稍后才建立它：列表里可能会出现一个名为“%2”的打印作业，它没有文档，不会打印")
                   .arg(name, title);
    if (sent.status == PrinterStatus::Cancelled)
        return Outcome::failed(PrinterStatus::Error, left);
    return Outcome::failed(sent.status, sent.reason.isEmpty() ? left : sent.reason + QLatin1Char('\n') + left);
}

// A job the server took: it counts when it is one that will print. A
// question the server leaves unanswered (within the short bound of a
// question) or refuses after taking the job says nothing against it: the
// job is left to print, and the user is told that its end is not known.
Outcome taken(const CupsJob &job)
{
    const QString &name = job.printer();
    const CupsJob::State js = job.state();
    if (js.heldForAuthentication)
        return giveUp(job, heldForAuthenticationText(name), PrinterStatus::Error, true);
    if (js.holdsNoDocument())
        return giveUp(job, noDocumentText(name), PrinterStatus::Error, true);
    if (!js.state)
        return Outcome::printed(
            QStringLiteral("打印作业已交给打印机 %1，可能已经打印\n%2\n再次打印之前请先看一看打印机").arg(name, js.why));
    if (!js.willPrint())
        return giveUp(job, QStringLiteral("打印作业没有在打印服务器上等待打印（%1）").arg(CupsJob::stateText(js.state)),
                      PrinterStatus::Error, true);
    return Outcome::printed();
}

// A job whose whole document was written and whose answer did not come
// (lost, or the user stopped the wait for it): what became of it decides.
// A printed job is never taken back, and one that has its document, or may
// still get it, that the server does not take back is said to print.
Outcome unanswered(const CupsJob &job, const QString &reason, PrinterStatus status)
{
    const bool stopped = status == PrinterStatus::Cancelled;
    const QString &name = job.printer();
    const CupsJob::State js = job.state();
    if (js.state == IPP_JSTATE_COMPLETED)
        return Outcome::printed(stopped ? QStringLiteral("打印作业在取消之前已经在打印机 %1 上打印完了").arg(name)
                                        : QStringLiteral("打印作业已交给打印机 %1，已经打印完了").arg(name));
    // A job the server no longer knows (it keeps no list of finished
    // jobs): printed or not is not known, and said so.
    if (js.unknown && stopped)
        return Outcome::printed(job.leftText(js, true));
    if (js.unknown)
        return Outcome::failed(status, (reason.isEmpty() ? QString() : reason + QLatin1Char('\n')) + job.leftText(js, true));
    if (stopped)
        return giveUp(job, QString(), status, true);
    if (js.heldForAuthentication)
        return giveUp(job, heldForAuthenticationText(name), PrinterStatus::Error, true);
    if (js.holdsNoDocument())
        return giveUp(job, noDocumentText(name), PrinterStatus::Error, true);
    const bool handed = js.state == IPP_JSTATE_PROCESSING
        || ((js.state == IPP_JSTATE_PENDING || js.state == IPP_JSTATE_HELD) && !js.incoming);
    if (handed)
        return Outcome::printed(QStringLiteral("打印作业已交给打印机 %1，可能已经打印\n打印服务器没有回答打印作业的结果，"
                                               "再次打印之前请先看一看打印机")
                                    .arg(name));
    if (!js.state && status == PrinterStatus::NoAnswer) {
        // Not known, and the program itself stopped waiting: the document's
        // tail may still be on its way and the job print. Said so without a
        // failure, which would have the user print it again, twice.
        return Outcome::printed(
            reason
            + QStringLiteral("\n打印作业可能已经交给了打印机 %1，可能还会打印，它的状态问不到：%2\n再次打印之前请先看一看打印机和它的作业列表")
                  .arg(name, js.why));
    }
    if (!js.state) {
        // Not known: the job may be printing. It is left alone, and the
        // user is not told it surely failed.
        return Outcome::failed(status,
                               reason
                                   + QStringLiteral("\n打印作业可能已经交给了打印机 %1，它的状态问不到：%2\n再次打印之前请先看一看打印机")
                                         .arg(name, js.why));
    }
    return giveUp(job, reason, status, true);
}

} // namespace

bool CupsPrinterConfig::sendPdf(const QString &printer, const QString &title, const QByteArray &pdf, const QPageSize &paper,
                                QString &reason)
{
    reason.clear();
    setNotice(QString());
    const QString name = printer.trimmed();
    const Sent sent = send(name, title, pdf, paper, sendWatcher(), credentialsAsker());
    Outcome o;
    if (sent.job <= 0 && sent.madeUnseen) {
        o = madeUnseen(name, sent);
    } else if (sent.job <= 0) {
        o = Outcome::failed(sent.status, sent.reason);
    } else {
        const CupsJob job(name, sent.job, sent.owner);
        if (sent.status == PrinterStatus::Ok)
            o = taken(job);
        else if (sent.whole && !sent.answered)
            o = unanswered(job, sent.reason, sent.status);
        else
            o = giveUp(job, sent.reason, sent.status, false);
    }
    setStatus(o.status, o.sent ? QString() : o.reason);
    setNotice(o.notice);
    reason = o.sent ? QString() : o.reason;
    return o.sent;
}

} // namespace rt
