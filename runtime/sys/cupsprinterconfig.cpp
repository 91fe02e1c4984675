#include "runtime/sys/cupsprinterconfig.h"
#include "runtime/sys/savefile.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include <cups/cups.h>

#include <algorithm>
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

// How often a wait for the server looks at the call's deadline.
constexpr double kPollSeconds = 0.2;

struct Waiting {
    QDeadlineTimer deadline;
    bool timedOut = false;
};

// Called by the library each time a wait for the server has lasted
// kPollSeconds: goes on waiting until the call's deadline.
int stopWaiting(http_t *, void *data)
{
    auto *w = static_cast<Waiting *>(data);
    if (!w->deadline.hasExpired())
        return 1;
    w->timedOut = true;
    return 0;   // give up the request
}

// One conversation with the server: a connection of its own, every wait
// for the server (connecting, sending, reading) within `seconds` in all.
class Session {
public:
    explicit Session(int seconds) : m_seconds(std::max(1, seconds)) {}
    ~Session()
    {
        if (m_http)
            httpClose(m_http);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Connects; false with the status and problem set when there is no
    // server (or it stayed silent a moment ago: it is not waited for twice
    // in one command).
    bool open()
    {
        m_server = QString::fromUtf8(cupsServer()) + QLatin1Char(':') + QString::number(ippPort());
        Silent &s = silent();
        if (s.server == m_server && !s.until.hasExpired()) {
            m_status = s.status;
            m_problem = s.problem;
            return false;
        }
        m_waiting.deadline = QDeadlineTimer(qint64(m_seconds) * 1000);
        m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, m_seconds * 1000, nullptr);
        if (!m_http) {
            fail(PrinterStatus::NoServer, PrinterConfig::noServerText());
            return false;
        }
        httpSetTimeout(m_http, kPollSeconds, stopWaiting, &m_waiting);
        return true;
    }
    http_t *http() const { return m_http; }

    // Sends the request (freed here); the answer (free it with ippDelete),
    // or null with the status and problem set. A "not found" answer is
    // null too, with notFound() true and nothing set.
    ipp_t *request(ipp_t *req, const char *resource = "/")
    {
        m_notFound = false;
        ipp_t *answer = cupsDoRequest(m_http, req, resource);
        if (checkTimeout())
            return (ippDelete(answer), nullptr);
        const ipp_status_t st = cupsLastError();
        if (st == IPP_STATUS_ERROR_NOT_FOUND) {
            m_notFound = true;
            ippDelete(answer);
            return nullptr;
        }
        if (!answer || st > IPP_STATUS_OK_CONFLICTING) {
            ippDelete(answer);
            fail(PrinterStatus::Error, QString::fromUtf8(cupsLastErrorString()));
            return nullptr;
        }
        return answer;
    }
    bool notFound() const { return m_notFound; }

    // After a call that may have waited: true (and the status set) when the
    // bound passed.
    bool checkTimeout()
    {
        if (!m_waiting.timedOut)
            return false;
        fail(PrinterStatus::NoAnswer, PrinterConfig::noAnswerText(m_seconds));
        return true;
    }
    void fail(PrinterStatus status, const QString &problem)
    {
        m_status = status;
        m_problem = problem;
        if (status == PrinterStatus::NoAnswer) {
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
    BusyPointer m_busy;
    int m_seconds;
    QString m_server;
    http_t *m_http = nullptr;
    Waiting m_waiting;
    bool m_notFound = false;
    PrinterStatus m_status = PrinterStatus::Ok;
    QString m_problem;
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

CupsPrinterConfig::CupsPrinterConfig(QString optionsFile) : m_optionsFile(std::move(optionsFile)) {}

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
        const QString plain = n.section(QLatin1Char('/'), 0, 0).trimmed();
        for (const QString &p : names)
            if (p.compare(plain, Qt::CaseInsensitive) == 0)
                return p;
        return QString();
    };
    // As CUPS resolves the user's default: the environment, then the
    // user's lpoptions, then what the server holds as the default.
    QString name = known(qEnvironmentVariable("LPDEST"));
    if (name.isEmpty()) {
        const QString printer = qEnvironmentVariable("PRINTER");
        if (printer != QLatin1String("lp"))
            name = known(printer);
    }
    if (name.isEmpty())
        name = known(readDefault(optionsFile()));
    if (!name.isEmpty())
        return name;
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
    name = known(textOf(answer, "printer-name"));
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

bool CupsPrinterConfig::sendPdf(const QString &printer, const QString &title, const QByteArray &pdf, const QPageSize &paper,
                                QString &reason)
{
    reason.clear();
    const QString name = printer.trimmed();
    const QByteArray n = name.toUtf8();
    Session s(bounds().sendSeconds);
    auto failed = [&](const QString &why) {
        reason = why;
        setStatus(s.status() == PrinterStatus::Ok ? PrinterStatus::Error : s.status(), reason);
        return false;
    };
    if (!s.open())
        return failed(s.problem());
    // The printer must be there now: a name that is gone never prints on
    // another printer.
    if (name.isEmpty() || !askExists(s, name, reason))
        return failed(reason.isEmpty() ? notFoundText(name) : reason);

    cups_option_t *options = nullptr;
    int count = 0;
    const QSizeF mm = paper.size(QPageSize::Millimeter);
    if (paper.isValid()) {
        if (const pwg_media_t *m = pwgMediaForSize(qRound(mm.width() * 100), qRound(mm.height() * 100)))
            count = cupsAddOption("media", m->pwg, count, &options);
    }
    const QByteArray t = title.isEmpty() ? QByteArrayLiteral("varn") : title.toUtf8();
    const int job = cupsCreateJob(s.http(), n.constData(), t.constData(), count, options);
    cupsFreeOptions(count, options);
    if (s.checkTimeout())
        return failed(s.problem());
    if (job <= 0)
        return failed(QString::fromUtf8(cupsLastErrorString()));
    bool ok = cupsStartDocument(s.http(), n.constData(), job, t.constData(), CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE;
    for (qsizetype at = 0; ok && at < pdf.size(); at += 65536) {
        const qsizetype len = std::min<qsizetype>(65536, pdf.size() - at);
        ok = cupsWriteRequestData(s.http(), pdf.constData() + at, size_t(len)) == HTTP_STATUS_CONTINUE;
    }
    const ipp_status_t finished = cupsFinishDocument(s.http(), n.constData());
    if (s.checkTimeout())
        return failed(s.problem());
    if (!ok || finished > IPP_STATUS_OK_CONFLICTING) {
        const QString why = QString::fromUtf8(cupsLastErrorString());
        cupsCancelJob2(s.http(), n.constData(), job, 0);
        return failed(why);
    }
    setStatus(PrinterStatus::Ok);
    return true;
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
