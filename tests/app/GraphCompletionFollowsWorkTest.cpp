// Whether every graph is complete is kept by each view as a list of the
// graphs that may still compute, not found by asking every graph at each
// idle pass. The kept answer must agree with asking every graph whatever
// happens to the graphs: made, restarted by a zoom, joined by another line,
// deleted, and finished, for every kind of graph the views make. The worker
// pool is stopped while the two are compared, so that nothing finishes in
// between; with it stopped, graphs that were made or restarted stay
// incomplete, which the kept answer must then say.
#include "support/MainWindowDriver.h"

#include "CoreUtilities/GraphWorkerPool.h"
#include "document/DocState.h"
#include "graphmodel/A3DGraphView.h"
#include "graphmodel/A4DGraphView.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Kind {
    const char* name;
    const char* keys;
    const char* command;  // a Graph menu command after the keys, or none
};

const Kind kKinds[] = {
    {"Curve", "y=sin(x)", nullptr},
    {"Relation", "x^2{R}+y^2{R}=4", nullptr},
    {"Inequality", "y<sinx", nullptr},
    {"Polar", "r=1+cosθ", nullptr},
    {"VectorField", "(dx,dy)=(y,-x)", nullptr},
    {"SlopeField", "(dy)/dx{R}=x-y", nullptr},
    {"SolutionCurve", "(dy)/dx{R}=x-y,(x,y)=(0,1)", nullptr},
    {"Arrow", "(1,1),(4,2)", nullptr},
    {"Point", "(1,2)", nullptr},
    {"DataTable", "(x,y){CS-t}x>y\t1\t1\t2\t1.5\t3\t0.5\t-1\t-0.5|", nullptr},
    {"Colour", "(r,g,b)=(0.0625x+0.5,0.5,0.5-0.0625x)", nullptr},
    {"Contour", "z=x+y^2", "Contour Plot"},
    {"Density", "z=x", "Density Plot"},
    {"ComplexCurve", "z=e^ix", nullptr},
    {"ComplexMap", "z'=z^2{C-RET}(x-1)^2{R}+y^2{R}<1", nullptr},
    {"Surface", "z=xy", nullptr},
    {"ImplicitSurface", "(x-1)^2{R}+4y^2{R}+(z-0.5)^2{R}=1", nullptr},
    {"SpaceField", "(dx,dy,dz)=(-y,x,0)", nullptr},
    {"SpaceFlow", "{CS-d}{S-T}t{R}(x,y,z)=(-y,x,0.2),(x,y,z)=(1,0,0)", nullptr},
    {"Spherical", "r=1.5+0.5cosphi", nullptr},
    {"FourDCurve", "(x,y,u,v)=(cos t,sin t,cos 2t,sin 2t)", nullptr},
    {"FourDSurface", "(x,y,u,v)=(2u,2v,u^2{R}-v^2{R},2uv)", nullptr},
    {"ComplexFunction", "w=z^2", nullptr},
};

class GraphCompletionFollowsWork : public ::testing::TestWithParam<Kind> {
protected:
    void TearDown() override
    {
        // A failed step may leave the pool stopped.
        StartGraphWorkers();
    }

    GraphSet* Graphs() const { return static_cast<GraphSet*>(window.Doc()->Graphs); }

    AGraphView* View(int32_t i) const
    {
        GraphSet* set = Graphs();
        AGraphView* const views[] = {set->views2D[0], set->views2D[1], set->views3D[0], set->views3D[1],
                                     set->view4D};
        return views[i];
    }

    int32_t GraphCount() const
    {
        int32_t n = 0;
        for (int32_t i = 0; Graphs() && i < 5; ++i)
            n += View(i)->graphs.count;
        return n;
    }

    // With the pool stopped: every view's kept answer and count agree with
    // asking each of its graphs. Answers the incomplete graphs in all.
    int32_t KeptAgreesWithAsking(const std::string& step)
    {
        int32_t incomplete = 0;
        for (int32_t i = 0; Graphs() && i < 5; ++i) {
            AGraphView* view = View(i);
            const int32_t asked = view->CountIncompleteGraphsByAsking();
            EXPECT_EQ(view->AreAllGraphsComplete(), asked == 0) << step << ", view " << i;
            EXPECT_EQ(view->CountIncompleteGraphs(), asked) << step << ", view " << i;
            incomplete += asked;
        }
        return incomplete;
    }

    // Turns of the program's loop until the graphs are built (not computed).
    bool Built(int32_t atLeast)
    {
        return window.RunUntil([&] { return window.Doc()->GraphBuildPhase == 0 && GraphCount() >= atLeast; });
    }

    MainWindowDriver window;
};

TEST_P(GraphCompletionFollowsWork, TheKeptAnswerAgreesWithAskingEveryGraph)
{
    const Kind& kind = GetParam();
    ASSERT_TRUE(window.Start());

    // Made with no worker to compute it: incomplete, and known to be.
    StopWorkerPool();
    window.TypeEquation(QString::fromUtf8(kind.keys));
    if (kind.command) {
        ASSERT_TRUE(window.ChooseMenuItem("Graph", kind.command));
    }
    window.Type("{RET}");
    ASSERT_TRUE(Built(1)) << "no graph for " << kind.name;
    EXPECT_GT(KeptAgreesWithAsking("made"), 0);
    StartGraphWorkers();
    ASSERT_TRUE(window.WaitForGraphs());
    StopWorkerPool();
    EXPECT_EQ(KeptAgreesWithAsking("finished"), 0);

    // Restarted by a zoom while nothing can compute, then finished.
    const int32_t graphs = GraphCount();
    ASSERT_TRUE(window.ChooseMenuItem("Graph", "Zoom In"));
    window.Pass();
    KeptAgreesWithAsking("zoomed");
    StartGraphWorkers();
    ASSERT_TRUE(window.WaitForGraphs());
    StopWorkerPool();
    EXPECT_EQ(KeptAgreesWithAsking("zoomed and finished"), 0);

    // Another line joins; its graphs wait for the workers.
    window.Type("{C-END}{C-RET}y=x/2");
    window.Type("{RET}");
    ASSERT_TRUE(Built(graphs));
    EXPECT_GT(KeptAgreesWithAsking("joined"), 0);
    StartGraphWorkers();
    ASSERT_TRUE(window.WaitForGraphs());
    StopWorkerPool();
    EXPECT_EQ(KeptAgreesWithAsking("joined and finished"), 0);

    // Every line deleted while a restart waits for the workers.
    ASSERT_TRUE(window.ChooseMenuItem("Graph", "Zoom In"));
    window.Pass();
    KeptAgreesWithAsking("zoomed again");
    window.Type("{C-a}{DEL}");
    ASSERT_TRUE(window.RunUntil([&] { return window.Doc()->GraphBuildPhase == 0; }));
    KeptAgreesWithAsking("deleted");
    StartGraphWorkers();
    ASSERT_TRUE(window.WaitForGraphs());
    EXPECT_EQ(KeptAgreesWithAsking("deleted and settled"), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, GraphCompletionFollowsWork, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
