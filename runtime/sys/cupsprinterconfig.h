#pragma once
// The printer configuration through CUPS (libcups): the destinations of the
// CUPS server the user's environment names (CUPS_SERVER, client.conf), the
// default destination as CUPS resolves it for this user (LPDEST or PRINTER,
// else the user's lpoptions, else what CUPS reports), a printer's make and model as
// its driver and its device URI as its port. Making a printer the default
// writes the "Default" line of the user's own lpoptions file, as
// `lpoptions -d` does for an ordinary user: the system's lpoptions and the
// server's default are never changed.

#include "runtime/sys/printerconfig.h"

namespace rt {

class CupsPrinterConfig : public PrinterConfig {
public:
    // optionsFile: the lpoptions file written and read for the user's
    // default ("" for the user's own, userOptionsFile()).
    explicit CupsPrinterConfig(QString optionsFile = QString());

    bool printers(QStringList &names) override;
    QString defaultPrinter() override;
    QString driver(const QString &printer) override;
    QString port(const QString &printer) override;
    int setDefaultPrinter(const QString &printer) override;

    // The user's lpoptions file: $HOME/.cups/lpoptions ("" without a home).
    static QString userOptionsFile();
    // Makes `printer` the "Default" line of an lpoptions file, keeping every
    // other destination's options: the old default's options stay on a
    // "Dest" line, the new default's own options move onto its "Default"
    // line. The file (and its folder) is created when missing; 1 or -1.
    static int writeDefault(const QString &file, const QString &printer);
    // The destination of the "Default" line of an lpoptions file ("" none).
    static QString readDefault(const QString &file);

private:
    QString optionsFile() const;
    QString m_optionsFile;
};

} // namespace rt
