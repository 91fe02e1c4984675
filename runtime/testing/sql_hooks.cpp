/*
 * Holds process-wide switches and callbacks that steer or observe SQL statements and maintenance
 * work. Setters store into one shared State, and the matching query or notify functions consult
 * it; with nothing set they do nothing or return a default. Queued failures and the beforeSql()
 * hook are used up when they match, while the other settings stay until replaced or reset. Only
 * the beforeSql() hook and the side answer have a mutex and an atomic flag of their own; the
 * remaining fields are accessed without a lock.
 */
#include "runtime/testing/sql_hooks.h"

#include <QStringList>

#include <atomic>
#include <mutex>

namespace rt::test {

namespace {

struct Failure {
    QString pattern;
    long dbCode;
    QString text;
};

struct State {
    bool logging = false;
    QList<SqlStatement> log;
    QList<Failure> failures;
    bool inMemory = false;
    std::function<void(int)> lockWaitObserver;
    // Both bounds are 0 until setMaintenanceBounds() is called, and again after resetSqlHooks().
    int toolBound = 0;
    int lockBound = 0;
    std::function<void(const QString &, const QStringList &)> beforeTool;
    QString beforePattern;
    int beforeLeft = 0;
    std::function<void()> before;
};

State &state()
{
    static State s;
    return s;
}

// beforeSql()'s: statements of other threads may pass meanwhile. (A lock
// of the C++ library, so that ThreadSanitizer sees it: Qt's own is built
// without it.)
std::mutex &beforeMutex()
{
    static std::mutex m;
    return m;
}

// Whether a beforeSql() hook waits: every statement looks here first, so
// that the program's own statements pay no lock while no test uses it.
std::atomic<bool> g_beforeArmed{false};

// setSideStatementAnswer()'s, asked on the backup's and restore's own
// threads.
std::mutex &sideMutex()
{
    static std::mutex m;
    return m;
}
std::function<std::optional<QString>(const QString &)> &sideAnswer()
{
    static std::function<std::optional<QString>(const QString &)> f;
    return f;
}
std::atomic<bool> g_sideArmed{false};

} // namespace

void setSideStatementAnswer(std::function<std::optional<QString>(const QString &sql)> hook)
{
    std::lock_guard<std::mutex> lock(sideMutex());
    sideAnswer() = std::move(hook);
    // An empty hook disarms the flag, so passing {} is how the answer is removed.
    g_sideArmed = bool(sideAnswer());
}

std::optional<QString> sideStatementAnswer(const QString &sql)
{
    if (!g_sideArmed)
        return std::nullopt;
    // The hook is copied under the lock but called outside it, so it may itself call
    // setSideStatementAnswer() without deadlock.
    std::function<std::optional<QString>(const QString &)> hook;
    {
        std::lock_guard<std::mutex> lock(sideMutex());
        hook = sideAnswer();
    }
    // The hook can be empty here if it was cleared between the flag check and the lock.
    return hook ? hook(sql) : std::nullopt;
}

void setSqlLogging(bool on)
{
    state().logging = on;
    // Switching on starts an empty log; switching off keeps the entries for reading.
    if (on)
        state().log.clear();
}

bool sqlLogging() { return state().logging; }

QList<SqlStatement> sqlLog() { return state().log; }

QStringList sqlLogTexts()
{
    QStringList out;
    for (const auto &s : state().log)
        out << s.sql;
    return out;
}

void clearSqlLog() { state().log.clear(); }

void recordSql(const SqlStatement &s)
{
    if (state().logging)
        state().log << s;
}

// There is one slot: a second call replaces a hook that still waits.
void beforeSql(const QString &pattern, int occurrence, std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(beforeMutex());
    state().beforePattern = pattern;
    state().beforeLeft = occurrence;
    state().before = std::move(hook);
    g_beforeArmed = bool(state().before);
}

void aboutToSendSql(const QString &sql)
{
    if (!g_beforeArmed.load(std::memory_order_relaxed))
        return;
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(beforeMutex());
        // The order matters: only matching statements lower the count. With occurrence 3, two
        // matches leave 2 and then 1 and return; the third reaches 0 and fires.
        if (!state().before || !sql.contains(state().beforePattern, Qt::CaseInsensitive) || --state().beforeLeft > 0)
            return;
        // Taken out and disarmed before the call, so it runs once and may send SQL or arm another
        // hook itself.
        hook = std::move(state().before);
        state().before = nullptr;
        g_beforeArmed = false;
    }
    hook();
}

void failNextSql(const QString &pattern, long dbCode, const QString &text)
{
    state().failures << Failure{pattern, dbCode, text};
}

// The oldest matching entry wins and is removed, so each queued failure hits one statement; an
// empty pattern matches any.
SqlFailure takeSqlFailure(const QString &sql)
{
    auto &f = state().failures;
    for (int i = 0; i < f.size(); ++i) {
        if (f[i].pattern.isEmpty() || sql.contains(f[i].pattern, Qt::CaseInsensitive)) {
            SqlFailure out{f[i].dbCode, f[i].text, true};
            f.removeAt(i);
            return out;
        }
    }
    return {};
}

int pendingSqlFailures() { return int(state().failures.size()); }

void setSqlInMemory(bool on) { state().inMemory = on; }

bool sqlInMemory() { return state().inMemory; }

void setLockWaitObserver(std::function<void(int count)> observer) { state().lockWaitObserver = std::move(observer); }

void lockWaitCalled(int count)
{
    if (state().lockWaitObserver)
        state().lockWaitObserver(count);
}

void setMaintenanceBounds(int toolMs, int lockWaitMs)
{
    state().toolBound = toolMs;
    state().lockBound = lockWaitMs;
}

int maintenanceToolBoundOverride() { return state().toolBound; }

int maintenanceLockBoundOverride() { return state().lockBound; }

void setBeforeMaintenanceTool(std::function<void(const QString &, const QStringList &)> hook)
{
    state().beforeTool = std::move(hook);
}

void beforeMaintenanceTool(const QString &program, const QStringList &arguments)
{
    if (state().beforeTool)
        state().beforeTool(program, arguments);
}

void resetSqlHooks()
{
    std::lock_guard<std::mutex> lock(beforeMutex());
    state() = State();
    g_beforeArmed = false;
    // The side answer lives outside State, so the assignment above doesn't clear it.
    setSideStatementAnswer({});
}

} // namespace rt::test
