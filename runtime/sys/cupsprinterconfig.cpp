/*
 * Answers questions about printers by opening a bounded CupsSession for each server query, and
 * keeps the user's default in an lpoptions file that is parsed and rewritten line by line. An
 * empty or false result is explained by the status the object holds, so callers read that next.
 * defaultPrinter() starts from printers() and matches every candidate name against that list,
 * while driver, port and paper lookups share attribute(). The file functions are static and need
 * no server. The time limits are one value shared by the whole process.
 */
#include "runtime/sys/cupsprinterconfig.h"
#include "runtime/sys/cupssession.h"
#include "runtime/sys/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSizeF>

namespace rt {

using cups::CupsSession;
using cups::printerRequest;
using cups::requestAttributes;
using cups::textOf;

namespace {

// A function-local static, so every CupsPrinterConfig, and the job sending too, reads the same
// limits. A change counts for sessions constructed after it.
CupsPrinterConfig::Bounds &boundsInForce()
{
    static CupsPrinterConfig::Bounds b;
    return b;
}


// The destination word of an lpoptions line after its keyword, and the rest.
void splitLine(const QString &line, QString &keyword, QString &dest, QString &options)
{
    // "Dest  lab/draft copies=2" gives keyword "Dest", dest "lab/draft" and options "copies=2".
    // Tabs separate words as spaces do, and a blank line gives three empty strings.
    const QString t = line.trimmed();
    const int a = t.indexOf(QRegularExpression(QStringLiteral("\\s")));
    keyword = a < 0 ? t : t.left(a);
    const QString rest = a < 0 ? QString() : t.mid(a).trimmed();
    const int b = rest.indexOf(QRegularExpression(QStringLiteral("\\s")));
    dest = b < 0 ? rest : rest.left(b);
    options = b < 0 ? QString() : rest.mid(b).trimmed();
}

} // namespace

// libcups tracks the password callback per thread, so this sets it for the thread the constructor
// runs on.
CupsPrinterConfig::CupsPrinterConfig(QString optionsFile) : m_optionsFile(std::move(optionsFile))
{
    // The print library never asks on the terminal (see noPassword).
    cupsSetPasswordCB2(cups::noPassword, nullptr);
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
    CupsSession s(bounds().listSeconds);
    ipp_t *answer = nullptr;
    if (s.open()) {
        ipp_t *req = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
        ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        requestAttributes(req, {"printer-name"});
        answer = s.request(req);
    }
    // A not-found reply is let through as an empty list. The answer is null then, which the ipp
    // calls below accept, and the method ends with NoPrinter rather than a connection problem.
    if (!answer && !s.notFound()) {
        setStatus(s.status(), s.problem());
        return false;
    }
    // The reply repeats printer-name once per printer. The search position lives inside the
    // answer, so no other attribute search may run on it during the loop.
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
    // The list comes first: if it fails or is empty there is no default, even with LPDEST set, and
    // the status from printers() stands.
    if (!printers(names))
        return QString();
    // Matches without regard to case but returns the server's spelling: "LAB" finds "Lab".
    auto known = [&](const QString &n) -> QString {
        for (const QString &p : names)
            if (p.compare(n, Qt::CaseInsensitive) == 0)
                return p;
        return QString();
    };
    // Drops the instance, as the server's list holds bare printer names: "lab/draft" becomes
    // "lab".
    auto plain = [](const QString &n) { return n.section(QLatin1Char('/'), 0, 0).trimmed(); };
    // As CUPS resolves the user's default: the environment, then the
    // user's lpoptions, then what the server holds as the default. A
    // default named by the environment or lpoptions is the default even
    // when the server has no such printer (as for lp): printing on it is
    // refused, never sent to the next printer found.
    QString named = plain(qEnvironmentVariable("LPDEST"));
    // PRINTER counts only when LPDEST gives nothing. The value "lp" there is treated as unset, so
    // lpoptions decides next; LPDEST=lp is taken literally.
    if (named.isEmpty()) {
        const QString printer = plain(qEnvironmentVariable("PRINTER"));
        if (printer != QLatin1String("lp"))
            named = printer;
    }
    if (named.isEmpty())
        named = plain(readDefault(optionsFile()));
    // A non-empty result does not mean the printer exists: an unmatched name is returned as
    // written, with the status set to Error.
    if (!named.isEmpty()) {
        const QString name = known(named);
        if (name.isEmpty())
            setStatus(PrinterStatus::Error, notFoundText(named));
        return name.isEmpty() ? named : name;
    }
    CupsSession s(bounds().listSeconds);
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
    // A server default that is absent from the list fetched above yields an empty name.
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
    CupsSession s(CupsPrinterConfig::bounds().listSeconds);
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
    // The self-describing PWG name is tried first ("iso_a4_210x297mm"), then the older short form
    // ("A4").
    const pwg_media_t *pwg = media.isEmpty() ? nullptr : pwgMediaForPWG(media.toUtf8().constData());
    if (!pwg)
        pwg = media.isEmpty() ? nullptr : pwgMediaForLegacy(media.toUtf8().constData());
    if (!pwg || pwg->width <= 0 || pwg->length <= 0)
        return QPageSize();
    // pwg sizes are in hundredths of a millimetre: 21000 x 29700 becomes 210 x 297 mm. The fuzzy
    // match lets a slightly different size still resolve to the standard one.
    return QPageSize(QSizeF(pwg->width / 100.0, pwg->length / 100.0), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}


bool CupsPrinterConfig::exists(const QString &printer, QString &reason)
{
    reason.clear();
    const QString name = printer.trimmed();
    CupsSession s(bounds().listSeconds);
    s.forPrinter(name);
    if (!s.open()) {
        reason = s.problem();
        setStatus(s.status(), reason);
        return false;
    }
    // The empty test must stay first, so a blank name is never asked about and falls through to
    // the not-found text.
    if (name.isEmpty() || !s.printerExists(name, reason)) {
        if (reason.isEmpty())
            reason = notFoundText(name);
        // A session still at Ok means the server did answer, so the missing printer itself becomes
        // the Error; otherwise the session's own failure is kept.
        setStatus(s.status() == PrinterStatus::Ok ? PrinterStatus::Error : s.status(), reason);
        return false;
    }
    setStatus(PrinterStatus::Ok);
    return true;
}

// Failure is -1, not 0, so the result must not be tested as a boolean. The printer's existence is
// not checked here.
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
        // No early exit: the last "Default" line wins. Its instance is kept here and removed by
        // defaultPrinter().
        if (keyword.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
            found = dest;
    }
    return found;
}

int CupsPrinterConfig::writeDefault(const QString &file, const QString &printer)
{
    const QString name = printer.trimmed();
    // White space inside the name would make splitLine() read its tail as options.
    if (name.isEmpty() || name.contains(QRegularExpression(QStringLiteral("\\s"))))
        return -1;
    QStringList lines;
    QFile in(file);
    if (in.exists()) {
        // An existing file that cannot be read stops the write; going on would replace all its
        // lines with a single one.
        if (!in.open(QIODevice::ReadOnly))
            return -1;
        lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
        in.close();
        // Trailing blank lines go because the join below adds one final newline; otherwise each
        // save would lengthen the file.
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
    }
    QStringList out;
    bool found = false;
    // With "Default old sides=one-sided" and "Dest new copies=2", choosing "new" writes "Dest old
    // sides=one-sided" and "Default new copies=2".
    for (const QString &line : lines) {
        QString keyword, dest, options;
        splitLine(line, keyword, dest, options);
        const bool isDefault = keyword.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0;
        const bool isDest = keyword.compare(QLatin1String("Dest"), Qt::CaseInsensitive) == 0;
        // The instance is part of the comparison, so "new/draft" is a different destination from
        // "new".
        const bool same = dest.compare(name, Qt::CaseInsensitive) == 0;
        if ((isDefault || isDest) && same) {
            // The first matching line becomes the default, in its stored spelling and position;
            // later matches are dropped, leaving one "Default" line.
            if (!found)
                out << (QStringLiteral("Default ") + dest + (options.isEmpty() ? QString() : QLatin1Char(' ') + options));
            found = true;
        } else if (isDefault) {
            // The old default keeps its options as an ordinary destination.
            if (!options.isEmpty())
                out << QStringLiteral("Dest ") + dest + QLatin1Char(' ') + options;
        } else {
            // Other destinations and unrecognised lines pass through unchanged.
            out << line;
        }
    }
    if (!found)
        out << QStringLiteral("Default ") + name;

    const QFileInfo info(file);
    // mkpath also succeeds when the folder already exists, so only a real failure to create it
    // ends here.
    if (!QDir().mkpath(info.absolutePath()))
        return -1;
    return saveFile(file, (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) ? 1 : -1;
}

} // namespace rt
