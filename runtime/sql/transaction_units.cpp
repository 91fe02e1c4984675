// The units of a transaction and what was learnt of them after their
// COMMIT's outcome was not known.
#include "runtime/sql/transaction_p.h"

namespace rt {

bool Transaction::unitLearnt(quint64 unit, bool stored) const
{
    const auto learnt = m_learntUnits.find(unit);
    return unit != 0 && learnt != m_learntUnits.end() && learnt->second == stored;
}

bool Transaction::refuseStoredUnit(quint64 unit)
{
    if (!unitLearntStored(unit))
        return false;
    setError(-1, sql::earlierSaveStoredText(), Failure::EarlierStored);
    return true;
}

bool Transaction::learnPending()
{
    if (m_pending.xid <= 0)
        return true;
    // A connection given up since and not made again knows no server: made
    // again first, so that the server it reaches now is told apart from the
    // one that had the COMMIT. Still out of reach: not known yet.
    if (m_engine == Engine::PostgreSQL && m_serverIdentity.isEmpty()) {
        if (connectionLost())
            reconnect(nullptr);
        if (m_serverIdentity.isEmpty()) {
            setError(-1, sql::earlierSaveNotKnownText(), Failure::NotKnown);
            return false;
        }
    }
    // Connected to another server or database since: only the one that had
    // the COMMIT can tell what became of it, and the edits it carried may
    // still be pending. It stays to learn there. A copy of that server on
    // a history of its own (a standby taken up, a backup restored) may
    // never have had the COMMIT, and its transaction of that number is
    // another one: it cannot tell either.
    if (m_engine != Engine::PostgreSQL || m_pending.server != m_serverIdentity) {
        setError(-1, copyOf(m_pending.server, m_serverIdentity) ? sql::earlierSaveOnCopyText() : sql::earlierSaveElsewhereText(),
                 Failure::NotKnown);
        return false;
    }
    const Learnt learnt = learnOutcome(m_pending);
    switch (learnt) {
    case Learnt::Aborted:
    case Learnt::Committed:
        break;
    case Learnt::CopyCannotTell:
        setError(-1, sql::earlierSaveOnCopyText(), Failure::NotKnown);
        return false;
    case Learnt::MarksHeld:
        setError(-1, sql::earlierSaveMarksHeldText(), Failure::NotKnown);
        return false;
    case Learnt::CannotTell:
        setError(-1, sql::earlierSaveCannotTellText(), Failure::NotKnown);
        return false;
    case Learnt::MarksGone:
        setError(-1, sql::earlierSaveMarksGoneText(), Failure::NotKnown);
        return false;
    case Learnt::MarksDenied:
        setError(-1, sql::earlierSaveMarksDeniedText(), Failure::NotKnown);
        return false;
    case Learnt::NotKnown:
        setError(-1, sql::earlierSaveNotKnownText(), Failure::NotKnown);
        return false;
    case Learnt::Elsewhere:
        setError(-1, sql::earlierSaveElsewhereText(), Failure::NotKnown);
        return false;
    }
    const quint64 unit = m_pendingUnit;
    const bool stored = learnt == Learnt::Committed;
    m_learntUnits[unit] = stored;
    m_pending = CommitNote();
    // Taken back, carried by a list that is gone: no list holds those
    // edits any more, and the user was told only that it was not known.
    // Said, this save refused once for it (nothing of it sent, its edits
    // kept). (Statements of a window's own are that window's to run again,
    // as it says.)
    if (!stored && m_listUnit == unit && m_listUnitGone) {
        m_listUnitGone = false;
        setError(-1, sql::earlierSaveTakenBackText(), Failure::NotKnown);
        return false;
    }
    // Taken back: nothing of it stored; the list that carried it still
    // holds its edits (or the window its statements), which go with its
    // next save. Stored, carried by a list: that list holds its edits and
    // refuses its own next save (refuseStoredUnit()); this save is another
    // one.
    if (!stored || m_listUnit == unit)
        return true;
    // Stored, statements of a window's own: this save may be that one
    // again.
    setError(-1, sql::earlierSaveStoredText(), Failure::EarlierStored);
    return false;
}

} // namespace rt
