/*
 * Checks, on a real OpenGL display, that the unit sphere cut by the linear condition z>0 is
 * bounded on its mesh rather than by a clip plane or a GPU colour program, and that it then loads
 * and draws without a GL error. The fixture starts the worker threads once per suite; each test
 * opens a shown Qt widget, probes OpenGL, gives the document a pane image and configures the
 * context with a camera over [-2, 2] on each axis. TearDown releases the context before the GL
 * windows, the pane image and the widget.
 */
#include "graphs3d/AnImplicitSurface.h"

#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "drawing/DibImage.h"
#include "evaluation/CompiledFormula.h"
#include "formula/FormulaEngine.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "rendering/GLProbe.h"
#include "rendering/ViewRenderContext.h"
#include "support/FakeGraphServices.h"
#include "support/FormulaReader.h"
#include "support/GlDisplay.h"
#include "support/TestApp.h"
#include "support/WaitUntil.h"

#include <GL/gl.h>
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

#include <memory>

namespace {

class ImplicitSurfaceGl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWorkerThreads(); }

    void SetUp() override
    {
        TestApp();
        // A non-empty reason means there is no usable display, so the test is skipped rather than
        // failed.
        if (const std::string why = MissingGlDisplay(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(InitFormulaEngine());
        pane = std::make_unique<QWidget>();
        pane->resize(300, 200);
        pane->show();
        QApplication::processEvents();
        ProbeOpenGL();
        ASSERT_TRUE(AreGLExtensionsAvailable());
        // The pane image and the context are given the same rectangle.
        doc.graphPaneImage = NewDibImage(ShortRect{0, 0, 200, 300});
        ctx.SetOwner(pane.get(), &doc);
        ctx.Configure(ShortRect{0, 0, 200, 300}, &camera);
    }
    void TearDown() override
    {
        ctx.Release();
        DestroyAllGLWindows();
        DisposeDibImage(doc.graphPaneImage);
        pane.reset();
    }

    FakeGraphServices services;
    std::unique_ptr<QWidget> pane;
    DocState doc;
    ViewRenderContext ctx;
    Camera3D camera{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, -2, 2, -2, 2, -2, 2, kDefaultZoom3D, kMinDepthRadius3D};
    // The surface reads its bounds through pointers into this array, as x, y and z pairs.
    double box[6] = {-2, 2, -2, 2, -2, 2};
};

// With OpenGL, a linear condition is proven on the mesh as in software, left
// to no clip plane and no colour program, before and after a change of the
// plotting mode; the surface then loads and draws without a GL error.
TEST_F(ImplicitSurfaceGl, ALinearConditionIsProvenAtTheVerticesInOpenGLToo)
{
    ASSERT_TRUE(ctx.IsOpenGL());
    AnImplicitSurface surface(new CompiledFormula(ReadFormula("x^2+y^2+z^2-1"), &doc), 0.25, 1,
                              new AGraphColor(&ctx, &doc), new CompiledFormula(ReadFormula("z>0"), &doc), 0, &box[0],
                              &box[1], &box[2], &box[3], &box[4], &box[5], &ctx);
    // The condition must stay off the GPU program both before and after the plotting mode changes.
    EXPECT_FALSE(surface.UsesGPUColorProgram());
    surface.SetOption(OptionPlottingMode, 1);
    EXPECT_FALSE(surface.UsesGPUColorProgram());
    ASSERT_TRUE(WaitUntil([&] { return surface.IsComplete(); }));
    // The triangles end at the bound, z = 0, and none reaches below it.
    float lowest = 1;
    for (int32_t p = 0; p < surface.PartCount(); ++p) {
        const MeshVertexArray& v = surface.PublishedVertices(p);
        const MeshTriangleArray& t = surface.PublishedTriangles(p);
        for (int32_t i = 0; i < t.count; ++i)
            for (int32_t corner : t.At(i)->v)
                lowest = std::min(lowest, v.At(corner)->position[2]);
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LT(lowest, 1e-6f);
    // Loading moves every published triangle of every part into the mesh.
    surface.SetOption(OptionUploadProgress, 0);
    EXPECT_EQ(surface.Mesh().triangleCount, surface.CountPublishedTriangles());
    // A frame must be begun before Draw and presented after it; 0 means success.
    ASSERT_EQ(ctx.BeginFrame(false), 0);
    EXPECT_TRUE(surface.Draw());
    EXPECT_EQ(ctx.gl.GetError(), static_cast<uint32_t>(GL_NO_ERROR));
    EXPECT_EQ(ctx.Present(), 0);
}

}  // namespace
