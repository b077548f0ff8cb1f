/*
 * Tests that an equation in x, y, z, optionally followed by a condition after a comma, becomes one
 * AnImplicitSurface in the first 3D view whose published mesh lies on the surface. Worker threads
 * start once per suite, because the mesh is made asynchronously. SetUp registers only the implicit
 * surface builder on top of the TreeTest base. TearDown destroys the set before clearing the
 * builder slot and tearing down the base. Build returns null unless the first view holds exactly
 * one graph and it is an AnImplicitSurface.
 */
#include "graphs3d/ImplicitSurfaceBuilder.h"

#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/PrepareTreeForGraphing.h"
#include "graphmodel/A3DGraphView.h"
#include "graphs2d/GraphFactory.h"
#include "graphs2d/GraphSet.h"
#include "graphs3d/AnImplicitSurface.h"
#include "support/FakeGraphServices.h"
#include "support/FormulaReader.h"
#include "support/TreeFixture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class ImplicitSurfaceBuilderTest : public TreeTest {
protected:
    static void SetUpTestSuite() { StartWorkerThreads(); }

    void SetUp() override
    {
        TreeTest::SetUp();
        RegisterImplicitSurfaceBuilder();
        set = std::make_unique<GraphSet>(ShortRect{0, 0, 100, 201}, nullptr, &doc);
    }
    void TearDown() override
    {
        set.reset();
        SetFormBuilder(30, nullptr);
        TreeTest::TearDown();
    }

    // The statement built in 3D; the surface it made in the first 3D view.
    AnImplicitSurface* Build(const char* text)
    {
        FormulaNode* statement = ReadFormula(text);
        PrepareTreeForGraphing(&doc, statement);
        set->BuildEquationGraphs(statement, true, false, &doc.transform, 1, 0.5, 1, 0, 1, nullptr);
        FreeTree(statement);
        A3DGraphView* view = set->views3D[0];
        // A null result here fails the ASSERT_NE in the test with the statement as trace.
        return view->graphs.count == 1 ? dynamic_cast<AnImplicitSurface*>(view->graphs[0]) : nullptr;
    }

    FakeGraphServices services_;
    DocState doc;
    std::unique_ptr<GraphSet> set;
};

// F is the left side minus the right, over the view's box; a condition
// after the comma keeps only the vertices where it holds.
TEST_F(ImplicitSurfaceBuilderTest, EquationInXYZBecomesTheSurfaceOfTheDifference)
{
    const struct {
        const char* text;
        bool upperHalfOnly;
    } cases[] = {{"x^2+y^2+z^2=1.5^2", false}, {"x^2+y^2=1.5^2-z^2,z>0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AnImplicitSurface* surface = Build(c.text);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->CellCount(), 22);
        // The mesh is made on worker threads, so published parts are read only after IsComplete.
        ASSERT_TRUE(WaitUntil([&] { return surface->IsComplete(); }));
        ASSERT_GT(surface->CountPublishedTriangles(), 100);
        // Starts above any vertex of a sphere of radius 1.5, so the first corner read replaces it.
        float lowest = 10;
        // The vertices the triangles use: one the condition leaves out only
        // places the bound.
        for (int32_t p = 0; p < surface->PartCount(); ++p) {
            // Corner indices in a part's triangles index into that same part's vertex array, so
            // both are fetched per part.
            const MeshVertexArray& v = surface->PublishedVertices(p);
            const MeshTriangleArray& t = surface->PublishedTriangles(p);
            for (int32_t i = 0; i < t.count; ++i) {
                for (int32_t corner : t.At(i)->v) {
                    const float* q = v.At(corner)->position;
                    // Each used vertex must lie within 0.03 of the sphere of radius 1.5.
                    EXPECT_NEAR(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]), 1.5, 0.03);
                    lowest = std::min(lowest, q[2]);
                }
            }
        }
        // With z>0 the lowest used vertex stays above -0.2, near the bound at 0. Without the
        // condition it reaches about -1.5.
        EXPECT_EQ(lowest > -0.2f, c.upperHalfOnly) << lowest;
        // Cleared so that the next case's Build again finds exactly one graph.
        set->ClearAllGraphs();
    }
}

}  // namespace
