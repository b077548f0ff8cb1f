// A wait between turns of the event loop that leaves the processor to the
// threads being waited for: spinning took a processor from the workers that
// the wait is for, and from every test beside it on a loaded machine.
#pragma once

// The longest rest between turns of a wait for state: a state that changes
// without an event for the loop is seen at most this late.
inline constexpr int kLoopRestTick = 2;

// Whatever is already waiting is handled at once; otherwise the thread
// sleeps until something arrives (a worker's wake-up, a timer, a paint) or
// milliseconds pass.
void RestUntilEvent(int milliseconds);
