// Counts the animation steps and the frames the graph schedule draws, by
// standing in for the program's hooks while it lives (one at a time).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct DocState;

class ScheduleCounter {
public:
    ScheduleCounter();
    ~ScheduleCounter();
    ScheduleCounter(const ScheduleCounter&) = delete;
    ScheduleCounter& operator=(const ScheduleCounter&) = delete;

    // The program's own step and whole-pane redraw, uncounted.
    void Step(DocState* doc) const;
    void RedrawPane(DocState* doc) const;

    int64_t steps = 0;
    // Frames drawn: the pane redrawn, or its views.
    int64_t frames = 0;
    // The frames drawn before each step, since the step before.
    std::vector<int64_t> framesBeforeStep;
    // Called after each step the program takes, once the step has been
    // shown: a test sees every step, however many fall between its polls.
    std::function<void(DocState*)> afterStep;

private:
    void (*step_)(DocState*) = nullptr;
    void (*redrawPane_)(DocState*) = nullptr;
    void (*redrawViews_)(DocState*, int32_t) = nullptr;
    int64_t framesSinceStep_ = 0;
};
