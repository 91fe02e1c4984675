#pragma once
// How long the program waits for the database server: one bound for every
// statement it sends (and for every connection it opens), 30 seconds unless
// the environment variable VARN_DB_TIMEOUT gives another number of seconds.
// Whatever else talks to the same server for the program (the backup and
// restore tools) waits no longer than this either.

#include <QString>
#include <QStringList>

#include <chrono>

namespace rt::sql {

// The bound a setting of VARN_DB_TIMEOUT gives: its number of seconds (a
// fraction too), at least one and at most a day; the default for anything
// else (empty, no number, zero or less).
std::chrono::milliseconds statementTimeoutFrom(const QString &setting);

// The bound in force.
std::chrono::milliseconds statementTimeout();
// Sets the bound for the rest of the run; zero or less goes back to the
// environment's or the default one.
void setStatementTimeout(std::chrono::milliseconds bound);

// The text a statement ends with when the server let the bound pass:
// `dropped` when it did not answer the cancel either and the connection was
// given up.
QString statementTimeoutText(bool dropped);
// The text a statement ends with when it waited for a lock past the bound
// and was cancelled (the server answered the cancel): the lock held by
// another session, another workstation changing the same data; or, `own`,
// only by server processes of this program whose connections it gave up
// earlier (`pids`), which the server has not ended yet.
QString lockWaitText(bool own, const QString &pids = {});
// The text of a COMMIT whose connection was given up after it was sent:
// the server may have stored the transaction before it stopped answering,
// so whether it did cannot be known.
QString commitAnswerLostText();
// The same for a connection that broke while the server had the COMMIT.
QString commitConnectionLostText();
// The text of a save whose connection broke before its COMMIT: the server
// took the transaction back with the connection, nothing of it is stored,
// and the edits are kept to be saved again.
QString workLostText();
// A COMMIT whose answer was lost, learnt from the server to have been taken
// back: nothing is stored, the edits are kept.
QString commitTakenBackText();
// A change refused while an earlier COMMIT's outcome is not known yet.
QString earlierSaveNotKnownText();
// Refused while it can never be learnt: the server that had the COMMIT
// answers, but holds no mark of it where its number says committed.
QString earlierSaveCannotTellText();
// Refused while the table of the saves' marks is held locked by another
// session, so that the server cannot be asked yet.
QString earlierSaveMarksHeldText();
// Refused once when it was learnt taken back by another save than its own.
QString earlierSaveTakenBackText();
// A change refused once an earlier COMMIT whose answer was lost is learnt
// to have been stored (its edits may still be pending somewhere).
QString earlierSaveStoredText();
// The same while connected to another server or database than the one
// that had that COMMIT: only that one can tell what became of it.
QString earlierSaveElsewhereText();
// The same while the server answering is a copy of the one that had that
// COMMIT on a history of its own (a standby taken up, a backup restored):
// it may never have had the COMMIT, and cannot tell.
QString earlierSaveOnCopyText();
// A list read again after its save was refused that way: it shows what
// is stored now.
QString earlierSaveStoredReadAgainText();
// The same where edits were made in the lists after that save: those put
// back on the rows read again are still in the lists, not saved yet
// (`kept`); those that could not be are named (`notKept`, each a row).
// Without either, earlierSaveStoredReadAgainText().
QString earlierSaveStoredLaterEditsText(bool kept, const QStringList &notKept);
// A save refused because an earlier one is learnt stored, none of whose
// edits were kept by its lists: nothing of this save is stored, and the
// lists keep their edits.
QString earlierSaveStoredEditsKeptText();
// A statement that changes data on its own (outside a transaction, so the
// server stores it as soon as it has carried it out) whose connection broke
// after it was sent: whether it was stored cannot be known, and it is not
// sent again.
QString statementAnswerLostText();
// A connection found broken, not opened again yet (the next statement
// does), and one that could not be opened again.
QString connectionEndedText();
QString reconnectFailedText();

// The text of a statement of the embedded database refused because another
// connection to its file held the lock past the wait (SQLITE_BUSY).
QString embeddedBusyText();

// The native code of that failure (the server's own for a cancelled
// statement).
inline constexpr long kStatementTimeoutCode = 57014;

} // namespace rt::sql
