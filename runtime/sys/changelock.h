#pragma once
// A change of a file the program reads, changes and writes whole (the
// registry stand-in, an INI file): a second copy of the program, or a second
// thread, changing the same file at the same time waits for the first (a
// lock file "<file>.lock" beside it), so that what it reads already holds
// the first one's change and neither is lost, however long the first takes. A
// lock left by a program that died is taken over at once; one left by a
// program on another machine, or by one that hangs, once it has aged. A lock that cannot be made (a full or
// read-only disk) does not stop the change, whose own write then says what
// is wrong.

#include <QLockFile>
#include <QString>

namespace rt {

class ChangeLock {
public:
    explicit ChangeLock(const QString &file);
    ChangeLock(const ChangeLock &) = delete;
    ChangeLock &operator=(const ChangeLock &) = delete;

private:
    QLockFile m_lock;
};

} // namespace rt
