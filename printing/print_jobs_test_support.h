#pragma once
// Shared by the tests of what became of a job on the tests' CUPS server and
// on servers of the tests' own: questions asked of a server as its
// administrator on a connection of the test's own, the jobs it lists, a
// small PDF document, queues with a policy of scripts/private-cupsd, and the
// fixtures.

#include "printing/roster_cups_test_support.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QThread>

#include <cstring>
#include <functional>
#include <optional>

namespace printingtest {

using rt::test::OwnCupsServer;
using rt::test::SecondQueue;

// A request about a queue of a server, as its administrator (root on its
// socket).
inline ipp_t *queueRequest(ipp_op_t op, const QString &queue)
{
    ipp_t *req = ippNewRequest(op);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.toUtf8().constData());
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
    return req;
}

// The server's answer to the request (freed here), on a connection of the
// test's own: the program's server stays in force meanwhile. Null when it
// did not answer.
inline ipp_t *askServer(const QString &server, ipp_t *req)
{
    http_t *http = httpConnect2(server.toLocal8Bit().constData(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                                30000, nullptr);
    if (!http) {
        ippDelete(req);
        return nullptr;
    }
    ipp_t *answer = cupsDoRequest(http, req, "/");
    httpClose(http);
    return answer;
}

// A job of a server, as the server lists it to the tests (on a connection
// of its own: the program's server stays in force meanwhile).
struct ListedJob {
    bool answered = false;   // the server answered the question
    int id = 0;
    int state = 0;
    QStringList reasons;
};
inline ListedJob listedJobOnce(const QString &server, const QString &queue, const QString &title)
{
    ListedJob found;
    ipp_t *req = queueRequest(IPP_OP_GET_JOBS, queue);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    const char *attrs[] = {"job-id", "job-name", "job-state", "job-state-reasons"};
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, attrs);
    ipp_t *answer = askServer(server, req);
    const QByteArray t = title.toUtf8();
    ListedJob one;
    bool named = false;
    for (ipp_attribute_t *a = answer ? ippFirstAttribute(answer) : nullptr; a; a = ippNextAttribute(answer)) {
        const char *name = ippGetName(a);
        if (!name) {   // the end of a job's attributes
            if (named)
                found = one;
            one = ListedJob();
            named = false;
            continue;
        }
        if (!std::strcmp(name, "job-id"))
            one.id = ippGetInteger(a, 0);
        else if (!std::strcmp(name, "job-state"))
            one.state = ippGetInteger(a, 0);
        else if (!std::strcmp(name, "job-name"))
            named = t == ippGetString(a, 0, nullptr);
        else if (!std::strcmp(name, "job-state-reasons"))
            for (int i = 0; i < ippGetCount(a); ++i)
                one.reasons << QString::fromUtf8(ippGetString(a, i, nullptr));
    }
    if (named)
        found = one;
    found.answered = answer && ippGetStatusCode(answer) <= IPP_STATUS_OK_CONFLICTING;
    ippDelete(answer);
    return found;
}

// A request about the job of that number, as the server's administrator
// on its socket: the IPP status of the answer (-1: none), and the job's
// state when it tells it.
inline int askAsAdministrator(const QString &server, const QString &queue, int id, ipp_op_t op, int *state = nullptr)
{
    ipp_t *req = queueRequest(op, queue);
    ippAddInteger(req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    if (op == IPP_OP_CANCEL_JOB)
        ippAddBoolean(req, IPP_TAG_OPERATION, "purge-job", 1);
    ipp_t *answer = askServer(server, req);
    const int status = answer ? int(ippGetStatusCode(answer)) : -1;
    ipp_attribute_t *a = answer ? ippFindAttribute(answer, "job-state", IPP_TAG_ENUM) : nullptr;
    if (state)
        *state = a ? ippGetInteger(a, 0) : 0;
    ippDelete(answer);
    return status;
}

// A small PDF document of one page, whole (QPdfWriter's).
inline QByteArray onePagePdf()
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&out);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&pdf);
        p.drawText(QPointF(100, 100), QStringLiteral("varn"));
    }
    return out.data();
}

// The same, asked again while the server (busy) does not answer.
inline ListedJob listedJob(const QString &server, const QString &queue, const QString &title)
{
    ListedJob job = listedJobOnce(server, queue, title);
    for (int tries = 1; !job.answered && tries < 20; ++tries) {
        QThread::msleep(100);
        job = listedJobOnce(server, queue, title);
    }
    return job;
}

// Waits until `done` holds (a job's state on a server is the test's to
// wait for, not a time); false when it never did within the long bound.
inline bool await(const std::function<bool()> &done)
{
    for (QDeadlineTimer deadline(120000); !deadline.hasExpired(); QThread::msleep(100))
        if (done())
            return true;
    return false;
}

// The program's user (CUPS_USER) while it lives. The print library reads
// its environment once, at its first question in the thread, and keeps
// the name: it is made to read it again, now and afterwards, so the name
// holds whatever test asked before.
class ProgramUser {
public:
    explicit ProgramUser(const QString &name) : m_env(std::in_place, "CUPS_USER", name) { cupsSetUser(nullptr); }
    ~ProgramUser()
    {
        m_env.reset();
        cupsSetUser(nullptr);
    }
    ProgramUser(const ProgramUser &) = delete;
    ProgramUser &operator=(const ProgramUser &) = delete;

private:
    std::optional<EnvVar> m_env;
};

// A queue of the tests' server with a policy of scripts/private-cupsd.
class PolicyQueue : public SecondQueue {
public:
    PolicyQueue(const char *what, const char *policy, QStringList more = {})
        : SecondQueue(QStringLiteral("varn-%1-%2").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid()),
                      QStringList{QStringLiteral("-o"), QStringLiteral("printer-op-policy=%1").arg(QLatin1String(policy))} + more)
    {
    }
};

// A queue of the tests' server that forwards its jobs to another queue of
// the same server over the network, with no name and password of its own.
class ForwardQueue {
public:
    ForwardQueue(const QString &name, const QString &target) : m_name(name)
    {
        m_made = rt::test::lpadmin({QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                    QStringLiteral("ipp://%1/printers/%2").arg(qEnvironmentVariable("VARN_TEST_CUPS_TCP"), target),
                                    QStringLiteral("-m"), QStringLiteral("raw")});
    }
    ~ForwardQueue()
    {
        if (m_made)
            rt::test::lpadmin({QStringLiteral("-x"), m_name});
    }
    ForwardQueue(const ForwardQueue &) = delete;
    ForwardQueue &operator=(const ForwardQueue &) = delete;
    bool made() const { return m_made; }
    QString name() const { return m_name; }

private:
    QString m_name;
    bool m_made = false;
};

class PrintOutcome : public PrinterCups {
protected:
    // The test's own server, or a skip when none can be started.
    bool ownServer(OwnCupsServer &own)
    {
        if (own.started())
            return true;
        if (qEnvironmentVariableIsEmpty("VARN_TEST_CUPSD_SCRIPT"))
            ADD_FAILURE() << "no VARN_TEST_CUPSD_SCRIPT to start a server of the test's own (scripts/test-servers)";
        else
            ADD_FAILURE() << "the test's own CUPS server did not start: " << own.problem().toStdString();
        return false;
    }
};

// The tests' server's own account (scripts/private-cupsd), which its
// password queues take, reached over TCP.
class PrintOutcomeAsAccount : public PrintOutcome {
protected:
    void SetUp() override
    {
        PrintOutcome::SetUp();
        if (skipped)
            return;
        if (!serverAccount(user, password) || qEnvironmentVariableIsEmpty("VARN_TEST_CUPS_TCP")) {
            skipped = true;
            GTEST_SKIP() << "the tests' CUPS server has no account or TCP address";
        }
    }
    QString user;
    QString password;
};

} // namespace printingtest
