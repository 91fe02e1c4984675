#include "runtime/sys/cupsprinterconfig.h"
#include "runtime/sys/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cups/cups.h>

namespace rt {

namespace {

// One option of a named destination ("" when the printer or the option is
// unknown).
QString destOption(const QString &printer, const char *option)
{
    const QString name = printer.trimmed();
    if (name.isEmpty())
        return QString();
    const QByteArray n = name.toUtf8();
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, n.constData(), nullptr);
    if (!dest)
        return QString();
    const QString value = QString::fromUtf8(cupsGetOption(option, dest->num_options, dest->options));
    cupsFreeDests(1, dest);
    return value;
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

bool CupsPrinterConfig::printers(QStringList &names)
{
    names.clear();
    cups_dest_t *dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < n; ++i)
        if (!dests[i].instance)
            names << QString::fromUtf8(dests[i].name);
    cupsFreeDests(n, dests);
    return !names.isEmpty();
}

QString CupsPrinterConfig::defaultPrinter()
{
    QStringList names;
    printers(names);
    auto known = [&](const QString &n) -> QString {
        const QString plain = n.section(QLatin1Char('/'), 0, 0).trimmed();
        for (const QString &p : names)
            if (p.compare(plain, Qt::CaseInsensitive) == 0)
                return p;
        return QString();
    };
    // As CUPS resolves the user's default: the environment, then the
    // user's lpoptions (read here, since libcups keeps the home it saw
    // first), then what CUPS marks as the default.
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
    cups_dest_t *dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < n; ++i) {
        if (dests[i].is_default) {
            name = QString::fromUtf8(dests[i].name);
            break;
        }
    }
    cupsFreeDests(n, dests);
    return name;
}

QString CupsPrinterConfig::driver(const QString &printer)
{
    return destOption(printer, "printer-make-and-model");
}

QString CupsPrinterConfig::port(const QString &printer)
{
    return destOption(printer, "device-uri");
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
