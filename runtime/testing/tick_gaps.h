#pragma once
// Whether the program's events ran while it waited: a test's own timer calls
// tick() while the program waits between begin() and end(). The wait was
// alive when a tick came in it and no stretch without one (from begin() to
// the first tick, between two ticks, from the last tick to end()) came near
// the length of the wait a frozen window would show.
//
// Never a count of ticks: a machine with every core taken fits fewer ticks
// in the same wait, though the window was alive all the while.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>

namespace rt::test {

class TickGaps {
public:
    void begin()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_ticks = 0;
        m_ended = -1;
    }
    // From the timer's handler; a tick before begin() or after end() is not
    // counted.
    void tick()
    {
        if (!m_clock.isValid() || m_ended >= 0)
            return;
        note();
        ++m_ticks;
    }
    void end()
    {
        if (m_ended >= 0)
            return;
        note();
        m_ended = m_last;
    }
    int ticks() const { return m_ticks; }
    qint64 longestMs() const { return m_longest; }
    // From begin() to end() (or to now, before end()).
    qint64 elapsedMs() const { return m_ended >= 0 ? m_ended : m_clock.elapsed(); }

    // Alive: a tick came and no stretch without one reached frozenMs, the
    // least a frozen window would go without (the wait's known length, or a
    // generous share of it).
    ::testing::AssertionResult alive(qint64 frozenMs) const
    {
        if (m_ticks > 0 && m_longest < frozenMs)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << m_ticks << " ticks in " << elapsedMs() << " ms, the longest stretch without one " << m_longest
               << " ms (a frozen window goes " << frozenMs << " ms or more)";
    }

private:
    void note()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_ended = -1;
    int m_ticks = 0;
};

} // namespace rt::test
