/*
 * Replays short runs of key events into a fresh DeadKeyQueue each and checks what each let-through
 * key says must be typed before it: the dead-key accents that composition did not use. A made
 * character spends the waiting accent, a key typing no text drops it, and only dead keys pressed
 * at or before the let-through key's time are handed back.
 */
#include "platform/DeadKeyQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One step of a run of keys: a dead key pressed, a character made by the
// composition, or a key it let through (with what is typed before it).
struct Step {
    // time is the key's time, accent is set only for Dead, typedBefore only for let-through kinds.
    enum Kind { Dead, Made, Text, Other, DeadLetThrough } kind;
    uint32_t time;
    char16_t accent;
    std::u16string typedBefore;
};

struct KeyRun {
    const char* why;
    std::vector<Step> steps;
};

// Each run's why text names the rule it pins down and is shown by SCOPED_TRACE when a step fails.
const KeyRun kRuns[] = {
    {"' then ( types the prime before the bracket",
     {{Step::Dead, 10, u'\'', {}}, {Step::Text, 20, 0, u"'"}, {Step::Text, 30, 0, u""}}},
    {"a character made spends its dead key",
     {{Step::Dead, 10, u'\'', {}}, {Step::Made, 0, 0, {}}, {Step::Text, 30, 0, u""}}},
    {"two dead keys that never combine are both typed, in order",
     {{Step::Dead, 10, u'\'', {}}, {Step::Dead, 20, u'^', {}}, {Step::Text, 30, 0, u"'^"}}},
    {"a key that types no text drops the accent",
     {{Step::Dead, 10, u'`', {}}, {Step::Other, 20, 0, {}}, {Step::Text, 30, 0, u""}}},
    {"a dead key let through types the one before it and waits itself",
     {{Step::Dead, 10, u'\'', {}}, {Step::Dead, 20, u'`', {}}, {Step::DeadLetThrough, 20, 0, u"'"},
      {Step::Text, 30, 0, u"`"}}},
    {"a dead key pressed after the key read keeps waiting for the next",
     {{Step::Dead, 10, u'\'', {}}, {Step::Dead, 40, u'^', {}}, {Step::Text, 30, 0, u"'"},
      {Step::Text, 50, 0, u"^"}}},
    {"a key pressed in the same millisecond still follows the dead key",
     {{Step::Dead, 10, u'~', {}}, {Step::Text, 10, 0, u"~"}}},
};

TEST(DeadKeyQueue, EachKeyAfterDeadKeysTypesTheAccentsTheCompositionDropped)
{
    for (const KeyRun& run : kRuns) {
        SCOPED_TRACE(run.why);
        DeadKeyQueue queue;
        for (const Step& step : run.steps) {
            switch (step.kind) {
            case Step::Dead:
                queue.DeadKeyPressed(step.time, step.accent);
                break;
            case Step::Made:
                queue.CharacterMade();
                break;
            case Step::Text:
            case Step::Other:
            case Step::DeadLetThrough:
                // The second flag says whether the key types text, the third whether it is itself
                // a dead key let through; a key typing no text must give back nothing.
                EXPECT_EQ(queue.KeyLetThrough(step.time, step.kind == Step::Text, step.kind == Step::DeadLetThrough),
                          step.kind == Step::Other ? u"" : step.typedBefore);
                break;
            }
        }
    }
}

}  // namespace
