/*
 * Gives the 3D graphs a default of no data bounds, and one shared way to draw a mesh through a
 * colour's fragment program.
 */
#include "graphs3d/A3DGraph.h"

#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "rendering/MeshBuffer.h"
#include "rendering/ViewRenderContext.h"

bool A3DGraph::GetDataBounds(double*, double*, double*, double*, double*, double*)
{
    return false;
}

void A3DGraph::DrawWithColorProgram(AGraphColor* color, ViewRenderContext* context, MeshBuffer& mesh, int32_t mode)
{
    if (!color->CheckRenderContext()) {
        context->SetShinyColor(kDarkGreyRgb);
        if (!UsesGPUColorProgram())
            SetOption(OptionPlottingMode, mode);
        return;
    }
    if (color->ApplyShader(context)) {
        if (color->IsTexturePattern())
            context->SetShinyColor(0xFFFFFF);
        mesh.Draw();
        // The same mesh is drawn again with the program set for the other side, so back faces are
        // coloured too.
        context->FlipColorProgramSide();
        mesh.Draw();
    } else {
        SetOption(OptionPlottingMode, 1);
    }
    context->UnbindColorPrograms();
}
