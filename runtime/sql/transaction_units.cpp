// The units of a transaction and what was learnt of them after their
// COMMIT's outcome was not known.
#include "runtime/sql/transaction_p.h"

namespace rt {

bool Transaction::refuseStoredUnit(quint64 unit)
{
    const auto learnt = m_learntUnits.find(unit);
    if (unit == 0 || learnt == m_learntUnits.end() || !learnt->second)
        return false;
    setError(-1, sql::earlierSaveStoredText(), Failure::EarlierStored);
    return true;
}

} // namespace rt
