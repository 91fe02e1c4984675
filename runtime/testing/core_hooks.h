#pragma once
// Test hooks of the core: the clock. Inert until a test uses them.

#include <QDateTime>
#include <functional>

namespace rt::test {

// Fixes the clock at t: rt::now(), today() and nowTime() answer it until it
// is advanced or released.
void setNow(const QDateTime &t);
// Moves the clock on by ms milliseconds (fixing it at the real time first
// when it is not fixed yet) and tells the listeners, so that timers that
// fell due can fire.
void advance(qint64 ms);
// Back to the real clock.
void releaseClock();
bool clockFixed();
// The fixed time; invalid when the clock is not fixed.
QDateTime fixedNow();

// Called after every advance() with the milliseconds advanced (the windows
// layer registers its timers here). Answers an id for removeAdvanceListener.
using AdvanceListener = std::function<void(qint64 ms)>;
int addAdvanceListener(AdvanceListener listener);
void removeAdvanceListener(int id);

} // namespace rt::test
