// A wait between turns of the event loop that leaves the processor to the
// threads being waited for: spinning took a processor from the workers that
// the wait is for, and from every test beside it on a loaded machine.
#pragma once

#include <functional>

// The longest rest between turns of a wait for state: a state that changes
// without an event for the loop is seen at most this late.
inline constexpr int kLoopRestTick = 2;

// Whatever is already waiting is handled at once; otherwise the thread
// sleeps until something arrives (a worker's wake-up, a timer, a paint) or
// milliseconds pass.
void RestUntilEvent(int milliseconds);

// The loop as the program runs it: events, then the program's timed work
// (its timer's or idle work), a rest, again, for milliseconds or until
// until() holds.
void TurnLoop(int milliseconds, const std::function<void()>& work, const std::function<bool()>& until = nullptr);
