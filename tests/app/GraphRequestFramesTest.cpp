// Enter after an edit in the real main window: the graph pane is drawn once
// while the graphs are prepared, not again before they are built, and that
// frame starts the redraw interval, so that no frame of graphs still
// computing comes just before the finished one.
#include "support/MainWindowDriver.h"
#include "support/ScheduleCounter.h"

#include "CoreUtilities/Clock.h"
#include "document/DocState.h"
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

TEST(GraphRequestFramesTest, EnterAfterAnEditDrawsThePaneOnceBeforeTheGraphIsBuilt)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("y=sin(x){R}+x^2{RET}"));
    ASSERT_TRUE(window.WaitForGraphs());
    DocState* doc = window.Doc();
    ASSERT_TRUE(doc->DrawGraph);

    DocumentHooks& hooks = GetDocumentHooks();
    Build = hooks.buildEquationGraphs;
    for (Qt::Key edit : {Qt::Key_3, Qt::Key_Backspace}) {
        QTest::keyClick(window.EquationWindow(), Qt::Key_End);
        QTest::keyClick(window.EquationWindow(), edit);
        ASSERT_TRUE(window.WaitForGraphs());
        ASSERT_FALSE(doc->DrawGraph) << "an edit takes the graph away";

        ScheduleCounter counter;
        Counter = &counter;
        FramesAtBuild.clear();
        LastRedrawAtBuild.clear();
        hooks.buildEquationGraphs = &CountingBuild;
        SetClockTickSource(&StillClock);
        const auto still = static_cast<int32_t>(ClockMilliseconds());
        window.Type(QStringLiteral("{RET}"));
        while (FramesAtBuild.empty() && doc->GraphBuildPhase != 0)
            window.Pass();
        SetClockTickSource(nullptr);
        ASSERT_TRUE(window.WaitForGraphs());
        hooks.buildEquationGraphs = Build;
        Counter = nullptr;

        EXPECT_TRUE(doc->DrawGraph);
        ASSERT_EQ(FramesAtBuild.size(), 1u);
        EXPECT_EQ(FramesAtBuild[0], 1) << "whole-pane frames drawn before the graph was built";
        EXPECT_EQ(LastRedrawAtBuild[0], still) << "the pane's frame starts the interval";
        EXPECT_GE(counter.frames, 2) << "and the graph drawn after";
    }
}

}  // namespace
