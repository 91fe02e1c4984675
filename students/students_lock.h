#pragma once
// The students' lock: every save that numbers, moves or divides the
// students takes it inside its transaction, so that what it checks of the
// stored students stays so until its COMMIT, and another workstation's
// save of the same kind waits.

namespace rt {
class Transaction;
}

namespace students {

// Takes the lock inside the open transaction of `tr` (nothing to take with
// AutoCommit on). `shortWait`: waited for a short while only on
// PostgreSQL (a reading again after a failed save), not the statement
// bound. False with the failure in tr.
bool lockStudents(rt::Transaction &tr, bool shortWait = false);

} // namespace students
