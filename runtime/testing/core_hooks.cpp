/*
 * Holds one process-wide test clock, either fixed at a set time or released. Advancing it tells
 * the registered listeners in order of their ids; releasing it leaves them registered.
 */
#include "runtime/testing/core_hooks.h"

#include <map>

namespace rt::test {

namespace {
struct ClockState {
    bool fixed = false;
    QDateTime now;
    int nextId = 1;
    std::map<int, AdvanceListener> listeners;
};
ClockState &clock()
{
    static ClockState s;
    return s;
}
} // namespace

void setNow(const QDateTime &t)
{
    // An invalid t leaves the clock unfixed, as releaseClock() does.
    clock().fixed = t.isValid();
    clock().now = t;
}

void advance(qint64 ms)
{
    ClockState &c = clock();
    if (!c.fixed) {
        c.fixed = true;
        c.now = QDateTime::currentDateTime();
    }
    c.now = c.now.addMSecs(ms);
    // Copy: a listener may add or remove listeners.
    const auto listeners = c.listeners;
    // A listener removed during this round is still called in it; one added waits for the next
    // advance().
    for (const auto &l : listeners)
        if (l.second)
            l.second(ms);
}

void releaseClock()
{
    clock().fixed = false;
    clock().now = QDateTime();
}

bool clockFixed() { return clock().fixed; }

QDateTime fixedNow() { return clock().fixed ? clock().now : QDateTime(); }

int addAdvanceListener(AdvanceListener listener)
{
    const int id = clock().nextId++;
    clock().listeners.emplace(id, std::move(listener));
    return id;
}

void removeAdvanceListener(int id) { clock().listeners.erase(id); }

} // namespace rt::test
