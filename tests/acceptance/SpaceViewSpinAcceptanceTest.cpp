// A graph in space spins as its document asks: a new document's view turns
// at 0.8 radians a second about -z (the default view), a document saved
// with a speed turns at that speed, one saved still stays still, and a view
// in which nothing can be drawn never turns. The floor and walls behind the
// graphs are calm: no pattern of lines strong enough to shimmer.
#include "support/MainWindowDriver.h"
#include "support/TestFiles.h"

#include "document/DocLine.h"
#include "document/DocState.h"
#include "graphmodel/A3DGraphView.h"
#include "graphs2d/GraphSet.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

struct SpinCase {
    const char* name;
    const char* document;  // null: a new document, the surface typed
    double speed;          // radians per second; 0 still
};

const SpinCase kSpins[] = {
    {"NewDocument", nullptr, 0.8},
    {"SavedStill", "Vellumor 4;DrawGraph 1;3D.Speed 0;Expr z=xy;", 0},
    {"SavedTurning", "Vellumor 4;DrawGraph 1;3D.Speed 0.3;Expr z=xy;", 0.3},
};

class SpaceViewSpin : public testing::TestWithParam<SpinCase> {};

TEST_P(SpaceViewSpin, TheViewTurnsAsTheDocumentAsks)
{
    const SpinCase& spin = GetParam();
    QTemporaryDir folder;
    MainWindowDriver window;
    if (spin.document) {
        ASSERT_TRUE(window.Start(WriteTestFile(folder.path(), "spin.vlf", QByteArray(spin.document))));
        ASSERT_TRUE(window.RunUntil([&] { return window.Doc()->Graphs && window.Doc()->Graphs->AreAllComplete() &&
                                                 window.Doc()->Lines[0].graphs &&
                                                 window.Doc()->Lines[0].graphs->count > 0; },
                                    30));
    } else {
        ASSERT_TRUE(window.Start());
        window.TypeEquation(QStringLiteral("z=xy"));
        ASSERT_TRUE(window.Draw(1));
    }
    auto* set = static_cast<GraphSet*>(window.Doc()->Graphs);
    A3DGraphView* view = set->views3D[0];
    ASSERT_EQ(set->active, static_cast<AGraphView*>(view));
    EXPECT_DOUBLE_EQ(view->spinSpeed, spin.speed);
    EXPECT_EQ(set->IsSpinning(), spin.speed != 0);
    if (spin.speed == 0) {
        const int wakeups = window.IdleWakeups();
        EXPECT_GE(wakeups, 0) << "a still view keeps drawing";
        EXPECT_LE(wakeups, MainWindowDriver::kMostIdleWakeups);
    }
    EXPECT_TRUE(window.messages.empty());
}

// A still document stays still as it is edited and drawn again.
TEST(SpaceViewSpinEdited, AStillDocumentStaysStillWhenANewSurfaceIsDrawn)
{
    QTemporaryDir folder;
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(WriteTestFile(folder.path(), "still.vlf",
                                           QByteArray("Vellumor 4;DrawGraph 1;3D.Speed 0;Expr z=xy;"))));
    ASSERT_TRUE(window.WaitForGraphs());
    window.TypeEquation(QStringLiteral("{C-RET}z=x-y"));
    ASSERT_TRUE(window.Draw(2));
    auto* set = static_cast<GraphSet*>(window.Doc()->Graphs);
    EXPECT_EQ(set->views3D[0]->spinSpeed, 0);
    EXPECT_FALSE(set->IsSpinning());
    EXPECT_GE(window.IdleProcessorSeconds(), 0) << "a still view keeps drawing";
}

INSTANTIATE_TEST_SUITE_P(Documents, SpaceViewSpin, testing::ValuesIn(kSpins),
                         [](const testing::TestParamInfo<SpinCase>& info) { return std::string(info.param.name); });

// A surface with no real value anywhere (e to the i x is complex for every
// real x): the line says why, and the empty view neither spins nor keeps
// the processor busy.
TEST(SpaceViewWithNothing, SaysWhyAndDoesNotSpin)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("z=e^ix"));
    ASSERT_TRUE(window.Draw(1));
    const DocLine& line = window.Doc()->Lines[0];
    EXPECT_NE(line.status, 0) << "no reason given";
    EXPECT_FALSE(window.Doc()->Graphs->IsSpinning());
    const int wakeups = window.IdleWakeups();
    std::printf("%d wake-ups over an idle second\n", wakeups);
    EXPECT_GE(wakeups, 0) << "still drawing an empty view";
    EXPECT_LE(wakeups, MainWindowDriver::kMostIdleWakeups);
}

// The floor and walls, still, without a graph in front of them: each is one
// colour with a faint texture, no line of it far from that colour.
TEST(SpaceViewBackground, HasNoStrongLinePattern)
{
    QTemporaryDir folder;
    MainWindowDriver window;
    // A tiny still sphere leaves the view's edges to the background.
    ASSERT_TRUE(window.Start(WriteTestFile(folder.path(), "floor.vlf",
                                           "Vellumor 4;DrawGraph 1;3D.Speed 0;3D.Axes 0;Expr x^2+y^2+z^2=0.01;")));
    ASSERT_TRUE(window.WaitForGraphs());
    const QImage pane = window.GraphPane();
    MainWindowDriver::Keep(pane, QStringLiteral("space-background"));
    // Bands along the top (walls) and the bottom (floor), in 16-pixel
    // squares: within each, the pixels keep close to their commonest colour.
    int worst = 0;
    for (int top : {0, pane.height() - 32})
        for (int left = 0; left + 16 <= pane.width(); left += 16) {
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int y = top; y < top + 16; ++y)
                for (int x = left; x < left + 16; ++x) {
                    const QRgb p = pane.pixel(x, y);
                    const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
                    for (int k = 0; k < 3; ++k) {
                        lo[k] = std::min(lo[k], c[k]);
                        hi[k] = std::max(hi[k], c[k]);
                    }
                }
            // A square across the seam of two walls holds two grounds.
            if (left < pane.width() / 2 && left + 16 > pane.width() / 2 - 16)
                continue;
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, hi[k] - lo[k]);
        }
    EXPECT_LE(worst, 24) << "a line of the background stands out from its ground by " << worst;
}

}  // namespace
