#pragma once
// The printer configuration kept in files, for tests and for a machine
// without CUPS: the registry stand-in holds the installed printers (one
// sub-key per printer under the printers key, with the string values
// "Printer Driver" and "Port") and the hardware profile's "Default" value; an
// INI file in the place of WIN.INI holds the default printer (section
// "windows", key "device": name, driver and port separated by commas) and the
// "Devices" section.

#include "runtime/sys/printerconfig.h"

namespace rt {

class FilePrinterConfig : public PrinterConfig {
public:
    // The registry stand-in is the runtime's (rt::registryFile()); winIni is
    // the INI file standing in for WIN.INI.
    explicit FilePrinterConfig(QString winIni);

    static const QString &printersKey();   // HKEY_LOCAL_MACHINE\...\Print\Printers
    static const QString &profileKey();    // HKEY_CURRENT_CONFIG\...\Print\Printers

    QString winIni() const { return m_winIni; }

    // The sub-keys of the printers key.
    bool printers(QStringList &names) override;
    // The text before the first comma of [windows] device, blanks trimmed;
    // an entry without a comma names its printer whole.
    QString defaultPrinter() override;
    QString driver(const QString &printer) override;
    QString port(const QString &printer) override;
    // In this order: reads [Devices] <name>; writes [windows] device =
    // name + "," + that value; writes "Default" = name under the profile
    // key. An empty name writes nothing.
    int setDefaultPrinter(const QString &printer) override;

    // Test set-up: a printer with its driver and port; a [Devices] entry.
    void addPrinter(const QString &name, const QString &driver, const QString &port);
    void setDevicesEntry(const QString &name, const QString &value);

private:
    QString m_winIni;
};

} // namespace rt
