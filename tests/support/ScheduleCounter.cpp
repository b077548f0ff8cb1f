/*
 * Swaps the document's animation-step and redraw hooks for counting lambdas while a counter lives.
 * It keeps the previous hooks so it can call through to them and put them back in the destructor.
 * The lambdas capture nothing and reach the counter through Current, so a second live counter
 * would take over the counts.
 */
#include "support/ScheduleCounter.h"

#include "document/DocumentHooks.h"

namespace {

ScheduleCounter* Current = nullptr;

}  // namespace

ScheduleCounter::ScheduleCounter()
{
    DocumentHooks& hooks = GetDocumentHooks();
    step_ = hooks.animationStep;
    redrawPane_ = hooks.redrawGraphPane;
    redrawViews_ = hooks.redrawGraphViews;
    Current = this;
    hooks.animationStep = [](DocState* doc) {
        ++Current->steps;
        // Frames since the previous step are stored before the reset, so framesBeforeStep[k]
        // counts the frames drawn between step k-1 and step k.
        Current->framesBeforeStep.push_back(Current->framesSinceStep_);
        Current->framesSinceStep_ = 0;
        // afterStep runs only once the program's own step has run.
        Current->Step(doc);
        if (Current->afterStep)
            Current->afterStep(doc);
    };
    hooks.redrawGraphPane = [](DocState* doc) {
        ++Current->frames;
        ++Current->framesSinceStep_;
        Current->RedrawPane(doc);
    };
    hooks.redrawGraphViews = [](DocState* doc, int32_t part) {
        ++Current->frames;
        ++Current->framesSinceStep_;
        if (Current->redrawViews_)
            Current->redrawViews_(doc, part);
    };
}

ScheduleCounter::~ScheduleCounter()
{
    DocumentHooks& hooks = GetDocumentHooks();
    hooks.animationStep = step_;
    hooks.redrawGraphPane = redrawPane_;
    hooks.redrawGraphViews = redrawViews_;
    Current = nullptr;
}

void ScheduleCounter::Step(DocState* doc) const
{
    if (step_)
        step_(doc);
}

void ScheduleCounter::RedrawPane(DocState* doc) const
{
    if (redrawPane_)
        redrawPane_(doc);
}
