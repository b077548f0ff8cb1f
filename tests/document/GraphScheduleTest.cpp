#include "CoreUtilities/Clock.h"
#include "CoreUtilities/CoopThread.h"
#include "CoreUtilities/ThreadLocks.h"
#include "CoreUtilities/ThreadStorage.h"
#include "document/DocState.h"
#include "document/DocumentGraphSet.h"
#include "document/DocumentHooks.h"
#include "document/DocumentServices.h"
#include "document/DocumentTask.h"
#include "document/GraphSchedule.h"
#include "formula/EditorState.h"
#include "graphmodel/GraphModelHooks.h"
#include "support/DocumentLines.h"
#include "support/FormulaReader.h"
#include "support/LinearText.h"
#include "support/TreeFixture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>
#include <pthread.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// The clock the schedule reads, moved by the tests and the fake factory.
// Atomic: every thread reads the clock.
std::atomic<uint32_t> FakeNow{100000};
uint32_t FakeTicks()
{
    return FakeNow;
}

// The factory as the schedule sees it: notes each statement, spends the
// time it is told, and builds a row unless told to refuse with a reason.
struct FakeFactory {
    static inline std::vector<std::pair<int32_t, std::string>> calls;
    static inline uint32_t costMs = 0;
    static inline bool refuse = false;
    static inline int32_t rows = 0;

    static int32_t Build(DocState* d, FormulaNode* statement, bool, bool, const TransformRecord*, double, double,
                         double, double, double, int32_t* message)
    {
        calls.emplace_back(d->buildingLine, LinearText(statement));
        FakeNow += costMs;
        if (refuse) {
            *message = 14;
            return -1;
        }
        return rows++;
    }
};

// A graph set whose completeness and busy state the test sets, counting
// the uploads the idle tick asks for.
class FakeSet : public DocumentGraphSet {
public:
    bool AreAllComplete() const override
    {
        ++asked;
        return complete;
    }
    bool IsBusy() const override { return busy; }
    bool DrawsInParts() const override { return parts > 0; }
    int32_t GetEquationStatus(int32_t) const override { return status; }
    bool complete = true;
    bool busy = false;
    int32_t status = 0;
    int parts = 0;  // parts of a drawing still to draw
    mutable int asked = 0;
};

int PaneRedraws = 0;
int ViewRedraws = 0;
int PartRedraws = 0;

class GraphScheduleTest : public TreeTest {
protected:
    static void SetUpTestSuite()
    {
        RegisterDocumentServices();
        StartWorkerThreads();
    }

    void SetUp() override
    {
        TreeTest::SetUp();
        ASSERT_TRUE(EnsureEvalFrame());
        saved_ = GetDocumentHooks();
        RegisterGraphModelHooks();
        DocumentHooks& hooks = GetDocumentHooks();
        hooks.buildEquationGraphs = &FakeFactory::Build;
        hooks.redrawGraphPane = [](DocState*) { ++PaneRedraws; };
        hooks.redrawGraphViews = [](DocState* d, int32_t part) {
            ViewRedraws += part == 3;
            if (part == 6) {
                ++PartRedraws;
                --static_cast<FakeSet*>(d->Graphs)->parts;
            }
        };
        FakeFactory::calls.clear();
        FakeFactory::costMs = 0;
        FakeFactory::refuse = false;
        FakeFactory::rows = 0;
        PaneRedraws = 0;
        ViewRedraws = 0;
        PartRedraws = 0;
        SetClockTickSource(&FakeTicks);
        ClockMilliseconds();  // the clock takes its base now
        doc.Variables = new ParameterValueList;
        doc.Parameters = new ParameterValueList;
        set = new FakeSet;
        doc.Graphs = set;
    }

    void TearDown() override
    {
        SetClockTickSource(nullptr);
        doc.FreeLines();
        for (ParameterValueList** list : {&doc.Variables, &doc.Parameters}) {
            if (*list)
                (*list)->Clear();
            delete *list;
            *list = nullptr;
        }
        GetDocumentHooks() = saved_;
        TreeTest::TearDown();
    }

    void AddLines(std::initializer_list<const char*> texts)
    {
        for (const char* text : texts)
            ASSERT_TRUE(AppendEquationLine(doc, text));
    }

    // Recompute, then slices until the pass and its value task have ended.
    void Analyse()
    {
        doc.Recompute();
        ASSERT_TRUE(WaitUntil([&] {
            CoopSliceOverrun = 0;
            RunCoopThreadSlice();
            return doc.AnalysisThread == NoCoopThread;
        }));
        ASSERT_TRUE(WaitUntil([&] { return !IsDocumentTaskPending(&doc); }));
    }

    std::vector<int32_t> LineRows(int32_t i)
    {
        std::vector<int32_t> rows;
        if (doc.Lines[i].graphs)
            rows.assign(doc.Lines[i].graphs->begin(), doc.Lines[i].graphs->end());
        return rows;
    }

    DocState doc;
    FakeSet* set = nullptr;

private:
    DocumentHooks saved_;
};

TEST_F(GraphScheduleTest, ABuildStopsAfterItsSecondAndResumesAtTheSameStatement)
{
    AddLines({"y=x", "y=plusorminus(x)", "y=3*x"});
    Analyse();
    ASSERT_EQ(doc.Lines[1].statements->count, 2);
    FakeFactory::costMs = 500;

    doc.BeginGraphing();
    EXPECT_EQ(doc.GraphBuildPhase, 1);
    doc.ComputeGraphsStep();
    // 0 ms: line 0; 500 ms: line 1's first statement; the second is left
    // for the next slice.
    ASSERT_EQ(FakeFactory::calls.size(), 2u);
    EXPECT_EQ(doc.GraphBuildPhase, 2);
    EXPECT_EQ(doc.buildingLine, 1);
    EXPECT_EQ(doc.buildingStatement, 1);
    EXPECT_FALSE(doc.DrawGraph);

    doc.ComputeGraphsStep();
    ASSERT_EQ(FakeFactory::calls.size(), 4u);
    EXPECT_EQ(FakeFactory::calls[2].first, 1);
    EXPECT_NE(FakeFactory::calls[1].second, FakeFactory::calls[2].second);
    EXPECT_EQ(FakeFactory::calls[3].first, 2);
    // The resumed line kept the row built before the pause.
    EXPECT_EQ(LineRows(1), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(doc.GraphBuildPhase, 0);
    EXPECT_TRUE(doc.DrawGraph);
    EXPECT_TRUE(doc.GraphWorkPending);
}

TEST_F(GraphScheduleTest, DrawGraphDuringTheAnalysisBuildsOnlyOnceItHasEnded)
{
    AddLines({"y=x"});
    doc.Recompute();
    doc.BeginGraphing();
    // Each step hands the analysis one slice; nothing is built before it ends.
    while (doc.AnalysisThread != NoCoopThread) {
        EXPECT_TRUE(FakeFactory::calls.empty());
        doc.ComputeGraphsStep();
    }
    ASSERT_TRUE(WaitUntil([&] {
        doc.ComputeGraphsStep();
        return doc.GraphBuildPhase == 0;
    }));
    EXPECT_EQ(FakeFactory::calls.size(), 1u);
    EXPECT_TRUE(doc.DrawGraph);
}

// A loaded machine as the analysis sees it: every reading of the clock on
// its thread finds the slice over, so it hands back after each statement it
// classifies. Elsewhere the clock keeps still.
std::atomic<uint32_t> LoadedNow{100000};
uint32_t LoadedTicks()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return std::strcmp(name, "UICoopThread") == 0 ? LoadedNow.fetch_add(200) : LoadedNow.load();
}

TEST_F(GraphScheduleTest, TheAnalysisIsGivenTurnsUntilItEndsWithNoGraphAskedFor)
{
    AddLines({"integral(floor(t),t,0,3.5)", "2+3"});
    SetClockTickSource(&LoadedTicks);
    // The clock makes every round the loaded case; the rounds vary only how
    // the threads meet, and 1000 of them took 20 seconds on two busy cores.
    for (int round = 0; round < 200; ++round) {
        doc.Recompute();
        ASSERT_EQ(doc.GraphBuildPhase, 0);
        // The idle work as the frame runs it, with no Enter pressed.
        int passes = 0;
        while (doc.AnalysisThread != NoCoopThread && passes < 20) {
            doc.IdleUpdate();
            ++passes;
        }
        ASSERT_EQ(doc.AnalysisThread, NoCoopThread) << "round " << round;
        ASSERT_TRUE(WaitUntil([&] {
            MutexLock hold(doc.TaskLock);
            return !IsDocumentTaskPending(&doc) && doc.Lines[0].resultText && !doc.Lines[0].resultStale;
        })) << "round " << round;
        ASSERT_EQ(std::u16string(doc.Lines[0].resultText), u"= 4.5") << "round " << round;
    }
    EXPECT_TRUE(FakeFactory::calls.empty());
}

TEST_F(GraphScheduleTest, ReasonCodesOnlyForStatementsThatDependOnAVariable)
{
    AddLines({"2+3", "y=x"});
    Analyse();
    FakeFactory::refuse = true;
    doc.BeginGraphing();
    // A step may wait for the value task first, and how much one step does
    // depends on the clock; idle work steps it until the build ends.
    ASSERT_TRUE(WaitUntil([&] {
        doc.ComputeGraphsStep();
        return doc.GraphBuildPhase == 0;
    }));
    EXPECT_EQ(doc.Lines[0].status, 0);   // shows its value instead
    EXPECT_EQ(doc.Lines[1].status, 14);
    EXPECT_FALSE(doc.DrawGraph);
}

TEST_F(GraphScheduleTest, APatternColourIsResetForA2DCurve)
{
    AddLines({"y=x"});
    doc.Lines[0].Color = 12;
    Analyse();
    doc.BeginGraphing();
    // Idle work steps the build until it ends; a step may wait for the value
    // task first.
    ASSERT_TRUE(WaitUntil([&] {
        doc.ComputeGraphsStep();
        return doc.GraphBuildPhase == 0;
    }));
    EXPECT_EQ(doc.Lines[0].Color, 1);
}

TEST(GraphSchedulePacing, AnimationFramePeriodAndStepTable)
{
    struct Case {
        int32_t throttle;
        int32_t periodMs;
        int32_t sinceBase;
        int32_t sinceTaken;
        bool due;
    };
    const Case cases[] = {
        {30, 33, 32, 32, false},
        {30, 33, 33, 33, true},
        // Behind the cadence, the step still waits three quarters of a
        // period (25 ms) after the one before.
        {30, 33, 45, 24, false},
        {30, 33, 45, 25, true},
        {60, 16, 16, 16, true},
        {60, 16, 20, 11, false},
        {7, 142, 100, 100, false},
        {0, 0, 0, 0, true},
        {-30, 0, 0, 0, true},
        {1, 1000, 999, 999, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnimationFrameMilliseconds(c.throttle), c.periodMs) << c.throttle;
        EXPECT_EQ(AnimationStepWait(c.sinceBase, c.sinceTaken, c.throttle) <= 0, c.due)
            << c.throttle << " after " << c.sinceBase << " and " << c.sinceTaken;
    }
}

// A step taken late still counts from when it was due, so that the timer's
// lateness does not slow the animation below its throttle (the steps after
// it come closer, never closer than three quarters of a period, until the
// cadence is caught up), but at most a period behind now; a step after a
// rest, and an unpaced one, counts from now.
TEST(GraphSchedulePacing, StepsKeepTheThrottlesCadence)
{
    struct Case {
        uint32_t last;
        int32_t throttle;
        uint32_t now;
        uint32_t base;
    };
    const Case cases[] = {
        {1000, 30, 1033, 1033},  // on time
        {1000, 30, 1040, 1033},  // late by 7 ms, or the step took them
        {1000, 30, 1050, 1033},  // late by half a period: made up for
        {1000, 30, 1066, 1033},  // late by a whole period
        {1000, 30, 1080, 1047},  // later: a period before now
        {1000, 30, 1165, 1132},  // late by four periods
        {1000, 30, 1166, 1166},  // later: afresh, as
        {1000, 30, 6000, 6000},  // the first step after a rest
        {1000, 20, 1060, 1050},  // another throttle, 50 ms
        {1000, 0, 1003, 1003},   // unpaced
        {1000, -30, 1003, 1003},
        {0xFFFFFFF0u, 30, 0x18u, 0x11u},  // across the clock's wrap
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnimationStepBase(c.last, c.throttle, c.now), c.base) << c.last << " to " << c.now;
}

// Steps taken after a stall, each as soon as it is allowed: the cadence is
// caught up within a few steps, none closer than three quarters of a
// period to the one before, and the steps average the throttle's rate.
TEST(GraphSchedulePacing, AStallIsMadeUpForWithoutCrowdingTheSteps)
{
    const int32_t period = AnimationFrameMilliseconds(30);
    uint32_t base = 1000, taken = 1000, now = 1000 + period + 20;  // one step 20 ms late
    std::vector<uint32_t> steps;
    for (int i = 0; i < 12; ++i) {
        while (AnimationStepWait(static_cast<int32_t>(now - base), static_cast<int32_t>(now - taken), 30) > 0)
            ++now;
        steps.push_back(now);
        taken = now;
        base = AnimationStepBase(base, 30, now);
    }
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_GE(static_cast<int32_t>(steps[i] - steps[i - 1]), period - period / 4) << "step " << i;
    // Back on the cadence of 1000 + k periods.
    EXPECT_EQ(steps.back(), 1000u + 12u * static_cast<uint32_t>(period));
}

TEST_F(GraphScheduleTest, RedrawsArePacedAtSixteenMillisecondsAndRequestsAreNotLost)
{
    doc.DrawGraph = true;
    doc.someGraphable = true;
    set->busy = true;
    set->complete = false;
    FakeNow += 1000;
    doc.IdleTick();  // a busy set draws its first frame at once
    ASSERT_EQ(PaneRedraws, 1);
    struct Step {
        uint32_t advanceMs;
        bool request;
        bool busy;
        int paneRedraws;  // after the tick
        int viewRedraws;  // the shown 2D views alone
        bool pending;     // a request left for a later tick
    };
    const Step steps[] = {
        {5, true, true, 1, 0, true},      // 5 ms after the frame: the request waits
        {5, false, true, 1, 0, true},     // 10 ms
        {6, false, true, 2, 0, false},    // 16 ms: drawn, the request served
        {20, false, false, 2, 0, false},  // complete and nothing asked: nothing drawn
        {1, true, false, 2, 1, false},    // complete: a request redraws the 2D views
        {1, true, false, 2, 2, false},    // at once, each time
    };
    int index = 0;
    for (const Step& s : steps) {
        FakeNow += s.advanceMs;
        set->busy = s.busy;
        set->complete = !s.busy;
        if (s.request)
            doc.RequestRedraw();
        doc.IdleTick();
        EXPECT_EQ(PaneRedraws, s.paneRedraws) << "step " << index;
        EXPECT_EQ(ViewRedraws, s.viewRedraws) << "step " << index;
        const bool pending = doc.TakeRedrawRequest();
        EXPECT_EQ(pending, s.pending) << "step " << index;
        if (pending)
            doc.RequestRedraw();
        ++index;
    }
}

// A drawing of many plots goes on a part each idle step; a request raised
// meanwhile, computing or complete, waits for the drawing to be whole and
// is then served.
TEST_F(GraphScheduleTest, ADrawingInPartsDrawsOnePartAStepAndRequestsWaitForItsEnd)
{
    doc.DrawGraph = true;
    doc.someGraphable = true;
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "computing" : "complete");
        set->busy = busy;
        set->complete = !busy;
        set->parts = 3;
        PaneRedraws = ViewRedraws = PartRedraws = 0;
        doc.RequestRedraw();
        for (int step = 1; step <= 3; ++step) {
            FakeNow += 100;
            doc.IdleTick();
            EXPECT_EQ(PartRedraws, step);
            EXPECT_EQ(PaneRedraws + ViewRedraws, 0) << step;
        }
        ASSERT_FALSE(set->DrawsInParts());
        FakeNow += 100;
        doc.IdleTick();
        EXPECT_EQ(PartRedraws, 3);
        EXPECT_EQ(PaneRedraws + ViewRedraws, 1);
        EXPECT_FALSE(doc.TakeRedrawRequest());
    }
}

TEST_F(GraphScheduleTest, LineStatusIsWrittenOnceAllGraphsAreComplete)
{
    AddLines({"y=x"});
    Analyse();
    doc.BeginGraphing();
    ASSERT_TRUE(WaitUntil([&] {
        doc.ComputeGraphsStep();
        return doc.GraphBuildPhase == 0;
    }));
    ASSERT_TRUE(doc.DrawGraph);
    set->status = 5;
    set->complete = false;
    doc.IdleTick();
    EXPECT_TRUE(doc.GraphWorkPending);
    set->complete = true;
    doc.IdleTick();
    EXPECT_FALSE(doc.GraphWorkPending);
    // The pane is hidden in the test: a hidden pane shows no graph status.
    EXPECT_EQ(doc.Lines[0].status, 0);

    // A new build is pending while it analyses, although the graphs of the
    // last one are all complete.
    doc.GraphWorkPending = true;
    doc.BeginGraphing();
    doc.IdleTick();
    EXPECT_TRUE(doc.GraphWorkPending);
}

// Each question is a pass over every graph: the statuses of a long
// document are written after a few, not one for each line.
TEST_F(GraphScheduleTest, WritingTheLineStatusAsksAfterTheGraphsAFewTimes)
{
    for (int lines : {10, 400}) {
        doc.FreeLines();
        for (int i = 0; i < lines; ++i)
            ASSERT_TRUE(AppendEquationLine(doc, ("y=x+" + std::to_string(i)).c_str()));
        Analyse();
        doc.BeginGraphing();
        ASSERT_TRUE(WaitUntil([&] {
            doc.ComputeGraphsStep();
            return doc.GraphBuildPhase == 0;
        }));
        ASSERT_TRUE(doc.GraphWorkPending);
        set->asked = 0;
        doc.IdleTick();
        EXPECT_FALSE(doc.GraphWorkPending) << lines;
        EXPECT_LE(set->asked, 8) << lines;
    }
}

// One idle step turns a bounded number of statements into graphs, however
// cheap each is, so that the window answers between steps of a long build.
TEST_F(GraphScheduleTest, AStepBuildsAtMostSixtyFourStatements)
{
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(AppendEquationLine(doc, ("y=x+" + std::to_string(i)).c_str()));
    Analyse();
    doc.BeginGraphing();
    // A step may stop early at its time limit on a busy machine, but never
    // builds more than 64; the steps go on until every statement is built.
    size_t before = 0;
    for (int step = 0; step < 100000 && doc.GraphBuildPhase != 0; ++step) {
        doc.ComputeGraphsStep();
        const size_t built = FakeFactory::calls.size();
        EXPECT_LE(built - before, 64u) << step;
        before = built;
    }
    EXPECT_EQ(FakeFactory::calls.size(), 150u);
    EXPECT_EQ(doc.GraphBuildPhase, 0);
    EXPECT_TRUE(doc.DrawGraph);
}

// Drawing thousands of computing graphs takes long: the next drawing waits
// three times as long as the last took, so the window keeps two thirds of
// its time; finished graphs keep the sixteen-millisecond pace.
TEST_F(GraphScheduleTest, RedrawsOfComputingGraphsWaitThriceTheirCost)
{
    GetDocumentHooks().redrawGraphPane = [](DocState*) {
        ++PaneRedraws;
        FakeNow += 100;
    };
    doc.DrawGraph = true;
    doc.someGraphable = true;
    set->busy = true;
    set->complete = false;
    FakeNow += 1000;
    const uint32_t start = FakeNow;
    while (FakeNow - start < 3000) {
        FakeNow += 10;
        doc.IdleTick();
    }
    // 3 s of 100 ms drawings, each 300 ms after the one before.
    EXPECT_LE(PaneRedraws, 11);
    EXPECT_GE(PaneRedraws, 9);

    // Finished graphs that spin are drawn every 16 ms, whatever a frame costs.
    set->complete = true;
    PaneRedraws = 0;
    GetDocumentHooks().redrawGraphPane = [](DocState*) { ++PaneRedraws; };
    for (int i = 0; i < 10; ++i) {
        FakeNow += 16;
        doc.IdleTick();
    }
    EXPECT_EQ(PaneRedraws, 10);
}

TEST(GraphSchedulePacing, TheFrameRateMeterNeedsFortyFrames)
{
    DocState doc;
    char16_t text[64] = {};
    for (int i = 0; i < kFrameTimeRingSize - 1; ++i)
        doc.RecordFrameTime(0.015625);
    EXPECT_FALSE(FrameRateMeterText(&doc, text, 64));
    doc.RecordFrameTime(0.015625);
    ASSERT_TRUE(FrameRateMeterText(&doc, text, 64));
    EXPECT_EQ(std::u16string(text), u"64");
    for (int i = 0; i < kFrameTimeRingSize; ++i)
        doc.RecordFrameTime(0.3);
    ASSERT_TRUE(FrameRateMeterText(&doc, text, 64));
    EXPECT_EQ(std::u16string(text), u"3.3");
}

}  // namespace
