// A demonstration line waits for the work it started and for nothing else:
// an analysis no graph request will move on, or graph marks a collapsed
// graph pane will never write, leave the tour going. Stopped without
// graphs, a tour leaves the plain view of a new document behind.
#include "support/MainWindowDriver.h"

#include "app/CDemoDialog.h"
#include "app/CMainFrame.h"
#include "app/CVLSplitterWnd.h"
#include "app/DemoPlayer.h"
#include "app/ShellServices.h"
#include "CoreUtilities/CoopThread.h"
#include "document/DocState.h"
#include "document/DocumentGraphSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr int32_t kBasics = 1;
constexpr int32_t kSurfaces = 4;

class DemoLineWaitTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.Start());
        SetDemoSpeed(CDemoDialog::SpeedTicks(10));
    }
    void TearDown() override
    {
        CoopSliceOverrun = 0;
        StartDemo(0, 0);
    }

    // The program's passes with the player's tick, as its timer runs them,
    // until done() holds; false when it still does not after a long while.
    bool PassUntil(const std::function<bool()>& done)
    {
        return window.RunUntil(
            [&] {
                TimerProc();
                return done();
            },
            60);
    }

    // Reads Basics on to the line of the keystrokes and runs it, as the
    // player does once the line before is done.
    static void RunBasicsLine(const std::u16string& keys)
    {
        do
            ReadDemoScriptLine();
        while (LastDemoScriptLine().keystrokes != keys);
        RunDemoScriptLine();
    }

    // Done, or passed over: at full speed the next line follows at once.
    static bool LineDone(const std::u16string& keys)
    {
        const DemoPlayerState& player = GetDemoPlayerState();
        return (player.lineDone && player.typingPosition == 0) || LastDemoScriptLine().keystrokes != keys;
    }

    MainWindowDriver window;
};

TEST_F(DemoLineWaitTest, ALineIsDoneWithoutWorkThatNothingWillDo)
{
    const struct {
        const char* name;
        std::u16string keys;
        bool collapsed;      // the graph pane collapsed by the divider
        bool refusedSlices;  // a slow hand-over stopped the analysis slices
        bool graphWork;
    } cases[] = {
        {"cleared while graph work waits behind a collapsed pane", u"$", true, false, true},
        {"typed without a graph while the analysis gets no slice", u"y=ax+b", false, true, false},
        {"typed without a graph behind a collapsed pane", u"y=ax+b", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartDemo(DemoSingle, kBasics);
        ASSERT_TRUE(IsDemoRunning());
        ClearDemoDocument();
        CVLSplitterWnd* splitter = window.Frame()->Splitter();
        const int whole = splitter->sizes().value(0) + splitter->sizes().value(1);
        splitter->setSizes({c.collapsed ? whole : whole / 2, c.collapsed ? 0 : whole - whole / 2});
        ASSERT_TRUE(PassUntil([&] { return window.Frame()->IsGraphPaneShown() != c.collapsed; }));

        DocState* doc = window.Doc();
        doc->GraphWorkPending = c.graphWork;
        CoopSliceOverrun = c.refusedSlices ? 1 : 0;
        RunBasicsLine(c.keys);
        EXPECT_TRUE(PassUntil([&] { return LineDone(c.keys); }))
            << "analysis finished " << doc->analysisFinished << ", graph work pending " << doc->GraphWorkPending;
        CoopSliceOverrun = 0;
        StartDemo(0, 0);
    }
}

// A surface's tour cleared its document, then was stopped: the empty
// document shows the plain 2D view a new one shows.
TEST_F(DemoLineWaitTest, StoppedWithoutGraphsTheViewsArePlain)
{
    window.TypeEquation(QStringLiteral("z=xy{RET}"));
    ASSERT_TRUE(window.WaitForGraphs());
    DocumentGraphSet* graphs = window.Doc()->Graphs;
    ASSERT_TRUE(graphs->Shows3DOr4DView());

    StartDemo(DemoSingle, kBasics);
    ClearDemoDocument();
    ASSERT_TRUE(graphs->Shows3DOr4DView()) << "the room stays while the tour runs on";
    window.Frame()->StopDemo();
    EXPECT_FALSE(graphs->Shows3DOr4DView());
    EXPECT_FALSE(graphs->HasSecondView());
    EXPECT_TRUE(graphs->Shows2DView());
    EXPECT_TRUE(window.WaitForGraphs());

    // Stopped with its surface drawn, a tour leaves it as it is.
    StartDemo(DemoSingle, kSurfaces);
    ASSERT_TRUE(PassUntil([&] { return window.Doc()->DrawGraph && graphs->Shows3DOr4DView(); }));
    window.Frame()->StopDemo();
    EXPECT_TRUE(window.Doc()->DrawGraph);
    EXPECT_TRUE(graphs->Shows3DOr4DView());
}

}  // namespace
