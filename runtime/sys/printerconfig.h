#pragma once
// The printer configuration of the system, as the print set-up sees it: the
// printers installed, the default one, a printer's driver and port, and
// making a printer the user's default. CUPS answers in a running program
// (CupsPrinterConfig); tests install the file-backed store
// (FilePrinterConfig) or their own.

#include <QByteArray>
#include <QPageSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace rt {

// How the last call to the printer configuration went.
enum class PrinterStatus {
    Ok,          // the server answered (with printers, or with what was asked)
    NoPrinter,   // the server answered: no printer is set up
    NoServer,    // no print server could be reached
    NoAnswer,    // the server took the connection but did not answer in time
    Error,       // the server refused the request (its text is the problem)
    Cancelled,   // the user stopped the wait for a job (nothing is left on the server)
};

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

    // Whether the printer is there now, asked afresh. False with the reason
    // for the user: "打印机 <name> 不存在", or why the server could not say.
    virtual bool exists(const QString &printer, QString &reason);
    // The printer's own paper; an invalid size when it is not known.
    virtual QPageSize defaultPaper(const QString &printer);
    // Sends a PDF document to the printer as one job named `title`, with the
    // paper it was drawn for. True only when the printer has the whole job
    // to print; false with the reason for the user (status() Cancelled and
    // no reason when the user stopped it), nothing of the job left behind.
    virtual bool sendPdf(const QString &printer, const QString &title, const QByteArray &pdf, const QPageSize &paper,
                         QString &reason);

    // While a job is sent, `watch` is called again and again as the program
    // waits for the server (a few times a second): it keeps the window alive
    // and answers false when the user stops the job. Null: none.
    void setSendWatcher(std::function<bool()> watch) { m_sendWatcher = std::move(watch); }
    const std::function<bool()> &sendWatcher() const { return m_sendWatcher; }

    // When a printer's print server wants a user name and password, `ask`
    // is called with the printer, whether the last ones were refused, and
    // the name to offer: false when the user gave none. Null: none are
    // asked for and the print is refused ("打印机 … 需要用户名和密码").
    using CredentialsAsker = std::function<bool(const QString &printer, bool again, QString &user, QString &password)>;
    void setCredentialsAsker(CredentialsAsker ask) { m_credentialsAsker = std::move(ask); }
    const CredentialsAsker &credentialsAsker() const { return m_credentialsAsker; }

    // After a sendPdf that answered true: what the user still has to be
    // told ("" nothing), as for a job the server took whose answer was lost.
    QString notice() const { return m_notice; }

    // How the last call went, and why it found nothing, for the user ("" when
    // the server answered with what was asked).
    PrinterStatus status() const { return m_status; }
    QString problem() const { return m_problem; }
    // Whether printing needs another way than a printer (none is set up, or
    // no server answered): print to a file.
    bool noPrinterReachable() const
    {
        return m_status == PrinterStatus::NoPrinter || m_status == PrinterStatus::NoServer || m_status == PrinterStatus::NoAnswer;
    }

    // The texts of the problems.
    static QString noPrinterText();
    static QString noServerText();
    static QString noAnswerText(int seconds);
    static QString notFoundText(const QString &printer);
    // A reason with the print library's own words after it in brackets
    // (left out when they say nothing more, as "Success" does).
    static QString withDetail(const QString &reason, const QString &detail);
    static QString credentialsText(const QString &printer);

protected:
    void setStatus(PrinterStatus status, const QString &problem = QString())
    {
        m_status = status;
        m_problem = problem;
    }
    void setNotice(const QString &notice) { m_notice = notice; }

private:
    PrinterStatus m_status = PrinterStatus::Ok;
    QString m_problem;
    std::function<bool()> m_sendWatcher;
    CredentialsAsker m_credentialsAsker;
    QString m_notice;
};

// The configuration in force: CUPS, unless another one was installed.
PrinterConfig &printerConfig();
// Installs a configuration (null: CUPS again) and answers the one it
// replaces (null when that was the built-in CUPS one).
std::unique_ptr<PrinterConfig> setPrinterConfig(std::unique_ptr<PrinterConfig> config);

} // namespace rt
