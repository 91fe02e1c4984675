#include "runtime/sys/changelock.h"

namespace rt {

ChangeLock::ChangeLock(const QString &file) : m_lock(file + QStringLiteral(".lock"))
{
    // A change is read, made and written in a moment; one held longer
    // (another copy on a slow network disk) is waited for, since a change
    // made meanwhile would be written under the other one's and lost. A
    // lock whose program died is taken at once; one left by a program on
    // another machine, or one that hangs, after it has aged.
    m_lock.setStaleLockTime(30000);
    m_lock.tryLock(-1);
}

} // namespace rt
