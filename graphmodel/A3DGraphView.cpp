/*
 * Implements the 3D view that keeps its camera, box, parameter ranges, spin and graphs but draws
 * nothing: hit regions come back empty and mouse-downs go unhandled. The constructor and Zoom both
 * go through SetDefaultView. SetDefaultView ends with SetViewOption(4), so every reset leaves the
 * view spinning about -z at kSpinSpeed. The upload codes 5 to 7 are only forwarded to the graphs,
 * while every other view option marks the document modified when one is attached.
 */
#include "graphmodel/A3DGraphView.h"

#include "graphmodel/AGraph.h"
#include "graphmodel/GraphCodes.h"
#include "graphmodel/GraphServices.h"
#include "graphmodel/RenderContext.h"
#include "graphmodel/SpinStep.h"

#include <cmath>

namespace {

// Every SetSpin call sets this speed, in radians per second about the unit axis.
constexpr double kSpinSpeed = 0.8;

void SetSpin(A3DGraphView& view, double x, double y, double z)
{
    view.spinAxis[0] = x;
    view.spinAxis[1] = y;
    view.spinAxis[2] = z;
    view.spinSpeed = kSpinSpeed;
}

}  // namespace

void DefaultViewRotation3D(double (&out)[3][3])
{
    const double cz = std::cos(0.3), sz = std::sin(0.3);
    const double cy = std::cos(-M_PI / 6), sy = std::sin(-M_PI / 6);
    const double z[3][3] = {{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}};
    const double y[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i][j] = z[i][0] * y[0][j] + z[i][1] * y[1][j] + z[i][2] * y[2][j];
    }
}

// Each graph gets the option with value 0.
void SendOptionToAllGraphs(AGraphView& view, int32_t code)
{
    for (AGraph* graph : view.graphs)
        graph->SetOption(code, 0);
}

void SetNoHitRegion(Region r)
{
    SetRegionEmpty(r);
}

A3DGraphView::A3DGraphView(RenderContext* context) : context(context)
{
    SetDefaultView();
}

A3DGraphView::~A3DGraphView()
{
    // The graphs draw through the context: they go first.
    DeleteGraphs(graphs);
    delete context;
}

// T, U, V, depthRadius and showAxes are left as they are. The final call also marks an attached
// document modified.
void A3DGraphView::SetDefaultView()
{
    zoom = kDefaultViewZoom;
    xMin = yMin = zMin = -2;
    xMax = yMax = zMax = 2;
    rMin = 0;
    rMax = 2;
    thetaMin = 0;
    thetaMax = 2 * M_PI;
    phiMin = 0;
    phiMax = M_PI;
    DefaultViewRotation3D(rotation);
    SetViewOption(4);
}

// Everything except showAxes, context and graphs is copied.
void A3DGraphView::CopyCameraFrom(const A3DGraphView& other)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            rotation[i][j] = other.rotation[i][j];
        spinAxis[i] = other.spinAxis[i];
    }
    xMin = other.xMin, xMax = other.xMax;
    yMin = other.yMin, yMax = other.yMax;
    zMin = other.zMin, zMax = other.zMax;
    zoom = other.zoom;
    depthRadius = other.depthRadius;
    tMin = other.tMin, tMax = other.tMax;
    uMin = other.uMin, uMax = other.uMax;
    vMin = other.vMin, vMax = other.vMax;
    rMin = other.rMin, rMax = other.rMax;
    thetaMin = other.thetaMin, thetaMax = other.thetaMax;
    phiMin = other.phiMin, phiMax = other.phiMax;
    spinSpeed = other.spinSpeed;
}

// Only the rectangle is enforced here. For example, a left of 10 and a right of 10 makes the right
// 11.
void A3DGraphView::ConfigureRenderContext()
{
    if (rect.right <= rect.left)
        rect.right = static_cast<int16_t>(rect.left + 1);
    if (rect.bottom <= rect.top)
        rect.bottom = static_cast<int16_t>(rect.top + 1);
}

bool A3DGraphView::UsesGLChildWindow()
{
    return context && context->GetMode() == RenderModeGLWindow;
}

void A3DGraphView::Draw(uint8_t) {}

// The code-7 extras are set after the graphs restart and the range panel resets.
void A3DGraphView::Zoom(int32_t code)
{
    if (code != 6 && code != 7)
        return;
    SetDefaultView();
    RestartAllGraphs();
    DocResetRangePanel(doc);
    if (code == 7) {
        showAxes = 1;
        tMin = uMin = vMin = 0;
        tMax = uMax = vMax = 1;
    }
}

// dx is ignored, and the new speed comes from the current speed and dy.
void A3DGraphView::Scroll(int32_t, int32_t dy)
{
    spinSpeed = AddSpinStep(spinSpeed, dy);
}

// An attached document is marked modified before the index check, so an out-of-range graph still
// counts. The only exception is OptionColor with value 999. Resolution reaches the graph without
// invalidating the pane, and other codes are dropped.
void A3DGraphView::SetGraphOption(int32_t code, double value, int32_t i)
{
    if (doc && !(code == OptionColor && value == 999))
        ShellSetDocModified(true);
    if (i < 0 || i >= graphs.count)
        return;
    switch (code) {
    case OptionPlottingMode:
    case OptionColor:
    case OptionOpacity:
    case OptionVectorLength:
        graphs[i]->SetOption(code, value);
        ShellInvalidateGraphPane(doc);
        break;
    case OptionResolution:
        graphs[i]->SetOption(code, value);
        break;
    default:
        break;
    }
}

void A3DGraphView::GetAxisHitRegion(Region r, int32_t)
{
    SetNoHitRegion(r);
}

void A3DGraphView::GetGraphHitRegion(Region r, int32_t, ShortPoint)
{
    SetNoHitRegion(r);
}

void A3DGraphView::GetPictureRegion(Region r)
{
    SetNoHitRegion(r);
}

bool A3DGraphView::MouseDown(const ViewMouseEvent&)
{
    return false;
}

// Codes 5, 6 and 7 return before the document is marked modified. Code 7 sends the mesh upload and
// then the progress upload. Any other code, unknown ones included, marks an attached document
// modified.
void A3DGraphView::SetViewOption(int32_t code, double)
{
    switch (code) {
    case 5:
    case 6:
        SendOptionToAllGraphs(*this, code);
        return;
    case 7:
        SendOptionToAllGraphs(*this, OptionUploadMesh);
        SendOptionToAllGraphs(*this, OptionUploadProgress);
        return;
    default:
        break;
    }
    if (doc)
        ShellSetDocModified(true);
    switch (code) {
    case 1: spinSpeed = 0; break;
    case 2: SetSpin(*this, 1, 0, 0); break;
    case 3: SetSpin(*this, 0, 1, 0); break;
    case 4: SetSpin(*this, 0, 0, -1); break;
    case 17: showAxes = !showAxes; break;
    default: break;
    }
}
