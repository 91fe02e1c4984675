#pragma once
// The one way the program saves. Every window that stores changes calls one
// of these instead of pairing update() and COMMIT itself:
//
//   update(true, false) on each DataWindow, in the order given; COMMIT;
//   resetUpdate() on each only after the COMMIT succeeded.
//   On any failure: ROLLBACK, every edit stays pending (statuses, original
//   values, deleted rows), and errorText holds the database's own text of the
//   first failure (the ROLLBACK does not overwrite it). trans.failure() then
//   says what the failure left stored where the connection was lost:
//   nothing (the save may be run again from its start, every check made
//   again), or not known (never saved again without the user). A COMMIT
//   whose answer was lost and that the server says it stored is a save
//   that succeeded. Nothing is ever sent again behind the caller. A save
//   refused because an earlier one whose outcome was not known is learnt
//   stored (failure() EarlierStored) leaves each list that carried that
//   save as the table is now, the edits made in it since put back and
//   pending (see DWBase::retrieveStoredKeepingLater()), so that no edit of
//   that save is left pending to be sent twice; the other lists keep their
//   edits. errorText then says which.
//
// Saves made of embedded SQL statements end with commitOrRollback().

#include <QString>

#include <functional>
#include <initializer_list>

namespace rt {

class DWBase;
class Transaction;

// 1 stored and committed, -1 failed and rolled back (nothing stored).
int saveChanges(DWBase &dw, Transaction &trans, QString *errorText = nullptr);
int saveChanges(std::initializer_list<DWBase *> dws, Transaction &trans, QString *errorText = nullptr);
// The same with statements of the caller's own between the updates and the
// COMMIT, in the same transaction: `beforeCommit` answers false (with the
// failure in trans.SQLErrText) to roll the whole save back.
int saveChanges(DWBase &dw, Transaction &trans, QString *errorText, const std::function<bool()> &beforeCommit);

// Ends a save made of statements: when `ok`, COMMIT (a refused COMMIT rolls
// back); otherwise ROLLBACK. 1 committed, -1 rolled back; errorText holds the
// database's text of the failure (the statement's when `ok` was false and
// trans.SQLErrText still holds it, else the COMMIT's).
int commitOrRollback(Transaction &trans, bool ok, QString *errorText = nullptr);

// The window's own message of a failed save with, on the line below it, what
// the database's failure means in Chinese and its own words in brackets (the
// message alone when the database gave no text).
QString withDatabaseText(const QString &message, const QString &errorText);
// The same for a save through `trans`, made at once after it failed. The
// window's message says that the save failed: where that is not what
// happened (whether it was stored is not known, or an earlier save it
// repeats is learnt stored), the reason alone, which says what is known.
QString withDatabaseText(const QString &message, const QString &errorText, const Transaction &trans);
// Whether a save through `trans` that failed just now may be stored all
// the same, so that its window must not say that it failed: whether it
// was stored is not known, or it was refused because the earlier save it
// repeats is learnt stored.
bool saveMayBeStored(const Transaction &trans);

} // namespace rt
