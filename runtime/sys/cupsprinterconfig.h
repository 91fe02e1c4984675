#pragma once
// The printer configuration through CUPS (libcups): the destinations of the
// CUPS server the user's environment names (CUPS_SERVER, client.conf), the
// default destination as CUPS resolves it for this user (LPDEST or PRINTER,
// else the user's lpoptions, else what CUPS reports; a default named by the
// first three is the default even when the server has no such printer, as
// for lp, so printing on it is refused), a printer's make and model as
// its driver and its device URI as its port. Making a printer the default
// writes the "Default" line of the user's own lpoptions file, as
// `lpoptions -d` does for an ordinary user: the system's lpoptions and the
// server's default are never changed.
//
// Every call talks to the server over a connection of its own with a bound
// (bounds()): a server that takes the connection and never answers holds
// the call for that long at most, with the busy pointer, and the call
// answers PrinterStatus::NoAnswer. While it waits the window repaints (and
// for a job the send watcher may stop it). A server that did not answer is
// not asked again for a few seconds, so one command waits once.
//
// A job is Create-Job, then Send-Document with the whole PDF: it counts as
// sent only when the server answered the document with success and the job
// is then pending, held, processing or completed with its document (one
// that holds no document, or waits for a name and password the server
// forwards it with, does not print). What became of a job is read from
// the job itself: its state, why, and its documents. A job the program
// gives up (it did not arrive whole, it cannot print, or the user stopped
// it) is cancelled and purged on a new connection, as its owner (the name,
// and the password, it was made with), whatever made the program give it
// up, so nothing half made stays on the server; a job the server would not
// cancel is said to be there, with what its state tells, and a printed
// one is never purged. Once every byte of the document is written and the
// program stopped waiting itself (the bound passed, or the user stopped
// it) the job is never said not sent: its tail may still be on the way, and
// a job the server will not take back is printed, will print, or may
// print, as its state says. After a connection the other side broke, only
// what the server acknowledged counts: a job still receiving its document
// is said to be there, and that it may print or not. A job the server may
// have taken whose state cannot be learnt (its answer lost, the question
// after it unanswered or refused), or no longer knows, is left alone, and
// the user is told to look at the printer. The question after a job has
// the short bound of a question, not the job's, and goes again on a new
// connection when one broke or the server restarts (cupsjob.h). A job whose
// answer to Create-Job never came back (lost, the user stopped the wait,
// or a server's or gateway's error, 5xx, came instead) may have been made: it is looked for among the user's jobs on the
// printer by the job-uuid the request gave it and taken back; where no job
// has that job-uuid but one of the same name with no document is there
// (another workstation's, or this one on a server that keeps no job-uuid),
// it is left and the user is told one may be left. Finished jobs are
// looked among too (one an administrator cancelled meanwhile leaves
// nothing); where none is found the server may still act on the request
// it holds, and the user is told that a job of that name with no document
// may appear, and will not print. Every wait for a part
// of an answer, however late it comes, is bounded by silence alone (a line
// of the answer's HTTP header the library reads counts as the server
// speaking: the library tells nothing finer of it).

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
    bool exists(const QString &printer, QString &reason) override;
    QPageSize defaultPaper(const QString &printer) override;
    bool sendPdf(const QString &printer, const QString &title, const QByteArray &pdf, const QPageSize &paper,
                 QString &reason) override;

    // How long a call may wait for the server, in seconds: listing the
    // printers, the default and a printer's details; sending a job.
    struct Bounds {
        int listSeconds = 5;
        int sendSeconds = 60;
    };
    static Bounds bounds();
    static void setBounds(const Bounds &b);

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
    // One attribute of a printer as the server reports it ("" when it does
    // not), the status set from the asking.
    QString attribute(const QString &printer, const char *name);
    QString m_optionsFile;
};

} // namespace rt
