/*
 * Answers questions about printers from two stores, registry keys and an INI file, and keeps no
 * copy of what it reads, so a change shows at the next call. Driver and port are looked up under
 * the printer's own sub-key, while the default printer is read from the INI file alone. Choosing a
 * default writes to both stores.
 */
#include "runtime/sys/fileprinterconfig.h"

#include "runtime/sys/profile.h"
#include "runtime/sys/registry_store.h"

namespace rt {

FilePrinterConfig::FilePrinterConfig(QString winIni) : m_winIni(std::move(winIni)) {}

const QString &FilePrinterConfig::printersKey()
{
    static const QString k = QStringLiteral("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Printers");
    return k;
}

const QString &FilePrinterConfig::profileKey()
{
    static const QString k = QStringLiteral("HKEY_CURRENT_CONFIG\\System\\CurrentControlSet\\Control\\Print\\Printers");
    return k;
}

bool FilePrinterConfig::printers(QStringList &names)
{
    names.clear();
    // A failed listing drops any names gathered so far, and so ends as NoPrinter just like an
    // empty one.
    if (registryKeys(printersKey(), names) != 1)
        names.clear();
    if (names.isEmpty()) {
        setStatus(PrinterStatus::NoPrinter, noPrinterText());
        return false;
    }
    setStatus(PrinterStatus::Ok);
    return true;
}

QString FilePrinterConfig::defaultPrinter()
{
    const QString device = profileString(m_winIni, QStringLiteral("windows"), QStringLiteral("device"), QString()).trimmed();
    const int comma = device.indexOf(QLatin1Char(','));
    // "Laser,drv,LPT1:" has its comma at 5 and gives "Laser"; a missing entry gives an empty name.
    return (comma < 0 ? device : device.left(comma)).trimmed();
}

QString FilePrinterConfig::driver(const QString &printer)
{
    QString v;
    registryGet(printersKey() + QLatin1Char('\\') + printer, QStringLiteral("Printer Driver"), v);
    return v;
}

QString FilePrinterConfig::port(const QString &printer)
{
    QString v;
    registryGet(printersKey() + QLatin1Char('\\') + printer, QStringLiteral("Port"), v);
    return v;
}

int FilePrinterConfig::setDefaultPrinter(const QString &printer)
{
    if (printer.trimmed().isEmpty())
        return -1;
    // Without a [Devices] entry this is empty and "Laser," is written, from which defaultPrinter()
    // still reads "Laser".
    const QString devices = profileString(m_winIni, QStringLiteral("Devices"), printer, QString());
    const int a = setProfileString(m_winIni, QStringLiteral("windows"), QStringLiteral("device"),
                                   printer + QLatin1Char(',') + devices);
    const int b = registrySet(profileKey(), QStringLiteral("Default"), RegString, printer);
    // Both writes have been tried by now, so -1 can also mean that just one succeeded.
    return a == 1 && b == 1 ? 1 : -1;
}

void FilePrinterConfig::addPrinter(const QString &name, const QString &driver, const QString &port)
{
    const QString key = printersKey() + QLatin1Char('\\') + name;
    registrySet(key, QStringLiteral("Printer Driver"), RegString, driver);
    registrySet(key, QStringLiteral("Port"), RegString, port);
}

void FilePrinterConfig::setDevicesEntry(const QString &name, const QString &value)
{
    // setDefaultPrinter() later copies this value behind the name and comma.
    setProfileString(m_winIni, QStringLiteral("Devices"), name, value);
}

} // namespace rt
