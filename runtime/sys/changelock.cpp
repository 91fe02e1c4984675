#include "runtime/sys/changelock.h"

namespace rt {

ChangeLock::ChangeLock(const QString &file) : m_lock(file + QStringLiteral(".lock"))
{
    m_lock.setStaleLockTime(10000);
    m_lock.tryLock(5000);
}

} // namespace rt
