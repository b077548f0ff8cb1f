// Enter after an edit in the real main window: the graph pane, which shows
// the plain view since the edit took the graph away, is not drawn again
// before the graph is built unless the build lays out other views; that
// moment starts the redraw interval, so that no frame of graphs still
// computing comes just before the finished one.
#include "support/MainWindowDriver.h"
#include "support/ScheduleCounter.h"

#include "CoreUtilities/Clock.h"
#include "document/DocState.h"
#include "document/DocumentGraphSet.h"
#include "document/DocumentHooks.h"
#include "editor/COndrelView.h"

#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int64_t> FramesAtBuild;
std::vector<int32_t> LastRedrawAtBuild;
// A clock that stands still while Enter is handled: what the schedule
// writes down is told apart from what it found.
constexpr uint32_t kStillClock = 987654;
uint32_t StillClock()
{
    return kStillClock;
}
const ScheduleCounter* Counter = nullptr;
decltype(DocumentHooks::buildEquationGraphs) Build = nullptr;

int32_t CountingBuild(DocState* doc, FormulaNode* statement, bool is3D, bool is4D, const TransformRecord* transform,
                      double color, double grain, double opacity, double plottingMode, double xyType,
                      int32_t* message)
{
    FramesAtBuild.push_back(Counter->frames);
    LastRedrawAtBuild.push_back(doc->lastRedrawTime);
    return Build(doc, statement, is3D, is4D, transform, color, grain, opacity, plottingMode, xyType, message);
}

// Return after the edit; the whole-pane frames drawn before the graph was
// built, and the redraw time the build found.
struct FramesAtReturn {
    int64_t framesAtBuild = -1;
    int32_t lastRedrawAtBuild = 0;
    int32_t still = 0;
    int64_t frames = 0;
};

FramesAtReturn ReturnAfterEdit(MainWindowDriver& window)
{
    DocState* doc = window.Doc();
    DocumentHooks& hooks = GetDocumentHooks();
    Build = hooks.buildEquationGraphs;
    ScheduleCounter counter;
    Counter = &counter;
    FramesAtBuild.clear();
    LastRedrawAtBuild.clear();
    hooks.buildEquationGraphs = &CountingBuild;
    SetClockTickSource(&StillClock);
    FramesAtReturn seen;
    seen.still = static_cast<int32_t>(ClockMilliseconds());
    window.Type(QStringLiteral("{RET}"));
    // The program's own timer hands the build its slices, between turns
    // that wait as its loop does.
    window.RunUntil([&] { return !FramesAtBuild.empty() || doc->GraphBuildPhase == 0; }, 60);
    SetClockTickSource(nullptr);
    const bool finished = window.WaitForGraphs();
    hooks.buildEquationGraphs = Build;
    Counter = nullptr;
    EXPECT_TRUE(finished);
    EXPECT_EQ(FramesAtBuild.size(), 1u) << "one statement built";
    if (!FramesAtBuild.empty()) {
        seen.framesAtBuild = FramesAtBuild[0];
        seen.lastRedrawAtBuild = LastRedrawAtBuild[0];
    }
    seen.frames = counter.frames;
    return seen;
}

// The window with the graph of what the keys typed, or null.
DocState* StartWithGraph(MainWindowDriver& window, const QString& keys)
{
    if (!window.Start())
        return nullptr;
    window.TypeEquation(keys);
    return window.WaitForGraphs() && window.Doc()->DrawGraph ? window.Doc() : nullptr;
}

TEST(GraphRequestFramesTest, EnterAfterAnEditBuildsTheGraphWithoutDrawingTheShownPlainViewAgain)
{
    MainWindowDriver window;
    DocState* doc = StartWithGraph(window, QStringLiteral("y=sin(x){R}+x^2{RET}"));
    ASSERT_TRUE(doc);

    for (Qt::Key edit : {Qt::Key_3, Qt::Key_Backspace}) {
        QTest::keyClick(window.EquationWindow(), Qt::Key_End);
        QTest::keyClick(window.EquationWindow(), edit);
        ASSERT_TRUE(window.WaitForGraphs());
        ASSERT_FALSE(doc->DrawGraph) << "an edit takes the graph away";

        const FramesAtReturn seen = ReturnAfterEdit(window);
        EXPECT_TRUE(doc->DrawGraph);
        EXPECT_EQ(seen.framesAtBuild, 0) << "whole-pane frames drawn before the graph was built";
        EXPECT_EQ(seen.lastRedrawAtBuild, seen.still) << "the shown frame starts the interval";
        EXPECT_GE(seen.frames, 1) << "and the graph drawn after";
    }
}

TEST(GraphRequestFramesTest, EnterAfterAnEditThatChangesTheViewDrawsTheNewViewBeforeTheGraphIsBuilt)
{
    MainWindowDriver window;
    DocState* doc = StartWithGraph(window, QStringLiteral("y=x+z{RET}"));
    ASSERT_TRUE(doc);
    ASSERT_FALSE(doc->Graphs->Shows2DView()) << "a relation of x, y and z in the 3D view";

    // y = x: the pane shows the 3D view, emptied; the build lays out the 2D view.
    window.Type(QStringLiteral("{END}{BS}{BS}"));
    ASSERT_TRUE(window.WaitForGraphs());
    ASSERT_FALSE(doc->DrawGraph);
    const FramesAtReturn seen = ReturnAfterEdit(window);
    EXPECT_TRUE(doc->Graphs->Shows2DView());
    EXPECT_EQ(seen.framesAtBuild, 1) << "the new view drawn before the graph was built";
    EXPECT_EQ(seen.lastRedrawAtBuild, seen.still) << "the pane's frame starts the interval";
    EXPECT_GE(seen.frames, 2) << "and the graph drawn after";
}

}  // namespace
