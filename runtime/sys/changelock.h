#pragma once
// A change of a file the program reads, changes and writes whole (the
// registry stand-in, an INI file): a second copy of the program, or a second
// thread, changing the same file at the same time waits for the first (a
// lock file "<file>.lock" beside it), so that what it reads already holds
// the first one's change and neither is lost. A lock left by a program that
// died is taken over at once; one left by a program on another machine once
// it has aged. The wait is bounded: a holder that is alive but hangs (or
// takes longer than any change takes) keeps the file, the change is not
// made, and the user is told which program holds the file and what to do
// (held() false, reason(), and the notice the program set). A lock that
// cannot be made (a full or read-only disk) does not stop the change, whose
// own write then says what is wrong.

#include <QLockFile>
#include <QString>

#include <functional>

namespace rt {

class ChangeLock {
public:
    explicit ChangeLock(const QString &file);
    ChangeLock(const ChangeLock &) = delete;
    ChangeLock &operator=(const ChangeLock &) = delete;

    // False when another program held the file for the whole wait: the
    // change must not be made.
    bool held() const { return m_held; }
    // Why not, for the user: the file, the program holding it and what to do.
    QString reason() const { return m_reason; }

    // Removes the lock a change of file killed part-way left (a lock whose
    // program is gone), as the start does for the program's own files.
    static void removeLeftover(const QString &file);

    // How long a change waits for another one (milliseconds).
    static int bound();

    // Shown to the user when a change gave up waiting (the program sets a
    // message box; without one nothing is shown and only reason() says it).
    static void setNotice(std::function<void(const QString &text)> notice);
    // Shows text through that notice: also a change whose write failed
    // (a read-only settings file) is said.
    static void notify(const QString &text);

private:
    QLockFile m_lock;
    bool m_held = true;
    QString m_reason;
};

} // namespace rt
