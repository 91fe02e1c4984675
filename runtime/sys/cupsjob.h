#pragma once
// A job of the CUPS client on its server, after the program sent it: what
// the server holds of it now (its state, why, how many documents it has),
// and taking it back when it is not to print. Each question goes on a
// connection of its own, as the job's owner (the name, and password when
// one was given, that the job was made with), within the short bound of a
// question; it is asked even when the server stayed silent a moment ago.

#include "runtime/sys/cupssession.h"

#include <QString>

namespace rt::cups {

class CupsJob {
public:
    CupsJob(QString printer, int id, Credentials owner);

    // What the server holds of the job now. A question whose connection
    // broke, or found no server (it restarts), is asked again on a new
    // connection until the short bound of a question has passed.
    struct State {
        int state = 0;               // 0: not learnt (`why` says why)
        bool unknown = false;        // the server does not know the job ("not found")
        bool incoming = false;       // its document is still arriving
        int documents = -1;          // the documents it holds (-1: not told)
        bool heldForAuthentication = false;   // it waits for a name and password
        QString why;
        // Waiting, being printed, held, or printed (not held for a name and
        // password, nor with no document).
        bool willPrint() const;
        // Waiting or held with no document and none arriving: nothing of
        // it can print (the server lost the document, as when it restarted
        // while the document came).
        bool holdsNoDocument() const;
    };
    State state() const;

    // What became of a job taken back.
    struct Dropped {
        bool gone = false;      // cancelled, and removed from the server's list
        bool unknown = false;   // the server does not know the job
        State left;             // else what is known of it (state 0: not known)
        QString why;            // and why the server did not cancel it
    };
    // Cancels the job and removes it from the server's list, so nothing of
    // it is left. A job printed already is never removed, nor one whose
    // state after a refusal is not known. A request whose answer could not
    // be read (the server may have done it), or that found no server, is
    // asked again on a new connection, a few times and until the short
    // bound of a question has passed.
    Dropped drop() const;

    // The job a Create-Job whose answer never came back made, if it made
    // one: found among the owner's jobs on the printer, finished or not, by
    // the job-uuid the request gave it, the one attribute that tells this
    // request's job from any other (the same user may send the same
    // document from another workstation at the same moment). None found
    // says only that the server has not made it yet: it may still act on
    // the request it holds, in its own time.
    struct Made {
        int id = 0;            // the job found, not finished (0: none)
        bool ended = false;    // found finished (cancelled, aborted): nothing of it is left
        bool gone = false;     // the printer is gone: no job of it will be made
        bool unsure = false;   // none of the job-uuid, but one of the name with no document is there
        QString why;           // why the server's jobs could not be learnt ("": they were)
    };
    static Made made(const QString &printer, const QByteArray &uuid, const QByteArray &title, const Credentials &owner);

    // The state in the user's words (stopped, cancelled, aborted).
    static QString stateText(int state);
    // What the user is told of a job the server did not cancel; `whole`:
    // every byte of its document was written (the server did not say it
    // had them all: a job still receiving may print or not).
    QString leftText(const State &s, bool whole) const;

    const QString &printer() const { return m_printer; }
    int id() const { return m_id; }

private:
    // A session for a question about the job, opened: false with its problem.
    bool open(CupsSession &s) const;
    State askState(CupsSession &s) const;
    State stateOnce(bool &again) const;

    QString m_printer;
    int m_id;
    Credentials m_owner;
};

} // namespace rt::cups
