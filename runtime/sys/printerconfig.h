#pragma once
// The printer configuration of the system, as the print set-up sees it: the
// printers installed, the default one, a printer's driver and port, and
// making a printer the user's default. CUPS answers in a running program
// (CupsPrinterConfig); tests install the file-backed store
// (FilePrinterConfig) or their own.

#include <QString>
#include <QStringList>

#include <memory>

namespace rt {

class PrinterConfig {
public:
    virtual ~PrinterConfig() = default;

    // The names of the installed printers, in the order the system keeps
    // them. False, with no names, when there is none or they cannot be read.
    virtual bool printers(QStringList &names) = 0;
    // The default printer's name; "" when there is none.
    virtual QString defaultPrinter() = 0;
    // A printer's driver (its make and model) and port (where it prints);
    // "" for what is unknown.
    virtual QString driver(const QString &printer) = 0;
    virtual QString port(const QString &printer) = 0;
    // Makes the printer the user's default printer; 1, or -1 when it could
    // not be written. An empty name changes nothing and answers -1.
    virtual int setDefaultPrinter(const QString &printer) = 0;
};

// The configuration in force: CUPS, unless another one was installed.
PrinterConfig &printerConfig();
// Installs a configuration (null: CUPS again) and answers the one it
// replaces (null when that was the built-in CUPS one).
std::unique_ptr<PrinterConfig> setPrinterConfig(std::unique_ptr<PrinterConfig> config);

} // namespace rt
