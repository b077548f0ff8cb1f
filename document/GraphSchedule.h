// The pacing rules of the graph-building schedule, apart from the document
// state so that they can be checked alone.
#pragma once

#include <cstddef>
#include <cstdint>

struct DocState;

// The animation's frame period for its throttle (frames per second):
// 60 / throttle ticks in whole milliseconds (33 for 30); 0 for a throttle
// of 0 or less, which steps at every idle tick.
int32_t AnimationFrameMilliseconds(int32_t throttle);
// Milliseconds until the next animation step, due once a period has passed
// since its base (AnimationStepBase) and three quarters of one since the
// last step was taken, so that two steps never come closer; 0 or less when
// due, always when unpaced.
int32_t AnimationStepWait(int32_t sinceBase, int32_t sinceTaken, int32_t throttle);
// The time the step just taken counts from, for the next one's due time:
// the time it was due (last + period), so that the steps keep the
// throttle's cadence whatever the timer's lateness and the step's own time
// (the steps after a late one come closer until the cadence is caught up),
// but no earlier than a period before now, so that a long stall is not
// made up for; now after a rest of more than four periods, and when unpaced.
uint32_t AnimationStepBase(uint32_t last, int32_t throttle, uint32_t now);
// The frame-rate meter's text (4 significant digits, below 10 frames a
// second to one decimal); false, nothing written, until all 40 frame times
// are recorded.
bool FrameRateMeterText(const DocState* doc, char16_t* text, size_t units);
