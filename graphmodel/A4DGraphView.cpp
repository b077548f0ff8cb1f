/*
 * Implements the 4D view: a 4x4 rotation, four axis ranges and a spin made of two 3D axes with a
 * step each, with nothing drawn and no hit regions. RotatePlane is the single place these change.
 * Codes 32 to 37 start a spin in one of six coordinate planes, and codes 96 to 101 turn the
 * rotation at once in that plane. SetDefaultView and ShowPreset build their rotations as sequences
 * of RotatePlane turns from the identity. StopSpin clears the steps and the document's 4D
 * rotation.
 */
#include "graphmodel/A4DGraphView.h"

#include "document/DocState.h"
#include "graphmodel/A3DGraphView.h"
#include "graphmodel/AGraph.h"
#include "graphmodel/GraphCodes.h"
#include "graphmodel/GraphServices.h"
#include "graphmodel/RenderContext.h"

#include <cmath>

// The projection's owner is set before SetDefaultView runs.
A4DGraphView::A4DGraphView(RenderContext* context) : context(context)
{
    projection.owner = this;
    SetDefaultView();
}

A4DGraphView::~A4DGraphView()
{
    DeleteGraphs(graphs);
    delete context;
}

// Starting from the identity, plane (0,2) is turned by -60 and then plane (0,1) by 90. The spin is
// cleared directly, so the document's 4D rotation is left alone, unlike StopSpin.
void A4DGraphView::SetDefaultView()
{
    zoom = kDefaultViewZoom;
    xMin = yMin = zMin = wMin = -2;
    xMax = yMax = zMax = wMax = 2;
    SetIdentityRotation();
    RotatePlane(97, -60);
    RotatePlane(96, 90);
    for (int i = 0; i < 3; ++i)
        spinAxis1[i] = spinAxis2[i] = 0;
    spinStep1 = spinStep2 = 0;
}

void A4DGraphView::SetIdentityRotation()
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            rotation[i][j] = i == j;
    }
}

// The spin axes are kept; only the steps go to zero.
void A4DGraphView::StopSpin()
{
    spinStep1 = spinStep2 = 0;
    if (doc)
        doc->Clear4DRotation();
}

namespace {

// p and q are the row indices of the coordinate plane.
struct PlaneSpin {
    int p, q;
    // The double rotation a turn in the plane decomposes into: both speeds
    // are the plane's, about these two axes.
    double axis1[3], axis2[3];
};

// The index is code - 32 for spins and code - 96 for turns, giving planes (0,1), (0,2), (0,3),
// (1,2), (1,3) and (2,3).
const PlaneSpin kPlanes[6] = {
    {0, 1, {-1, 0, 0}, {-1, 0, 0}}, {0, 2, {0, -1, 0}, {0, -1, 0}}, {0, 3, {0, 0, -1}, {0, 0, -1}},
    {1, 2, {0, 0, -1}, {0, 0, 1}},  {1, 3, {0, 1, 0}, {0, -1, 0}},  {2, 3, {-1, 0, 0}, {1, 0, 0}},
};

}  // namespace

// The value is in degrees, and theta is half of it in radians: 90 gives pi/4. A spin code stops
// the current spin first, so a zero or non-finite value leaves the view still. A spin copies both
// table axes and sets both steps to theta.
void A4DGraphView::RotatePlane(int32_t code, double value)
{
    const bool spin = code >= 32 && code <= 37;
    const bool turn = code >= 96 && code <= 101;
    if (!spin && !turn)
        return;
    const PlaneSpin& plane = kPlanes[spin ? code - 32 : code - 96];
    if (spin)
        StopSpin();
    if (value == 0 || !std::isfinite(value))
        return;
    const double theta = value * M_PI / 360;
    if (spin) {
        for (int i = 0; i < 3; ++i) {
            spinAxis1[i] = plane.axis1[i];
            spinAxis2[i] = plane.axis2[i];
        }
        spinStep1 = spinStep2 = theta;
        return;
    }
    // rotation <- P x rotation: only rows p and q change.
    const double c = std::cos(theta), s = std::sin(theta);
    // a and b are read before either row is written, so row q is computed from the old row p
    // rather than the updated one.
    for (int j = 0; j < 4; ++j) {
        const double a = rotation[plane.p][j], b = rotation[plane.q][j];
        rotation[plane.p][j] = c * a + s * b;
        rotation[plane.q][j] = -s * a + c * b;
    }
}

void A4DGraphView::UpdateProjection() {}

bool A4DGraphView::UsesGLChildWindow()
{
    return context && context->GetMode() == RenderModeGLWindow;
}

void A4DGraphView::Draw(uint8_t) {}

// Only code 6 marks the document modified. Here the code-7 extras are set before the graphs
// restart and the panel resets.
void A4DGraphView::Zoom(int32_t code)
{
    if (code != 6 && code != 7)
        return;
    if (code == 6 && doc)
        ShellSetDocModified(true);
    SetDefaultView();
    if (code == 7) {
        showAxes = showGrid = 1;
        tMin = uMin = vMin = 0;
        tMax = uMax = vMax = 1;
    }
    RestartAllGraphs();
    DocResetRangePanel(doc);
}

void A4DGraphView::Scroll(int32_t, int32_t) {}

// An attached document is marked modified even when the index or the code is rejected. Codes whose
// values lie from OptionColor to OptionResolution reach the graph, and all of them except
// resolution redraw the pane.
void A4DGraphView::SetGraphOption(int32_t code, double value, int32_t i)
{
    if (doc)
        ShellSetDocModified(true);
    if (i < 0 || i >= graphs.count || code < OptionColor || code > OptionResolution)
        return;
    graphs[i]->SetOption(code, value);
    if (code != OptionResolution)
        ShellRedrawGraphPane(doc);
}

void A4DGraphView::GetAxisHitRegion(Region r, int32_t)
{
    SetNoHitRegion(r);
}

void A4DGraphView::GetGraphHitRegion(Region r, int32_t, ShortPoint)
{
    SetNoHitRegion(r);
}

void A4DGraphView::GetPictureRegion(Region r)
{
    SetNoHitRegion(r);
}

bool A4DGraphView::MouseDown(const ViewMouseEvent&)
{
    return false;
}

namespace {

// The preset views of option 16: plane turns from the identity, in order.
struct PresetTurn {
    int32_t code;
    double value;
};

// Values 4 to 7 of option 16 select entries 0 to 3.
const struct {
    int32_t count;
    PresetTurn turns[6];
} kPresets[4] = {
    {2, {{97, -60}, {96, 90}}},
    {3, {{101, 540}, {98, -60}, {96, 90}}},
    {5, {{97, -60}, {96, 90}, {100, 540}, {97, 180}, {99, 360}}},
    {6, {{97, -60}, {96, 90}, {97, 180}, {101, 360}, {100, -180}, {96, -180}}},
};

}  // namespace

// Each preset starts from the identity, not from the current rotation. It ends by stopping the
// spin, which also clears the document's 4D rotation.
void A4DGraphView::ShowPreset(int32_t preset)
{
    if (preset < 4 || preset > 7)
        return;
    SetIdentityRotation();
    for (int32_t k = 0; k < kPresets[preset - 4].count; ++k)
        RotatePlane(kPresets[preset - 4].turns[k].code, kPresets[preset - 4].turns[k].value);
    StopSpin();
}

// Under option 16, values 1 and 2 set mouseMode, values 4 to 7 show a preset, and any other value
// does nothing. Plane codes rotate or spin and then redraw, and other unknown codes change
// nothing.
void A4DGraphView::SetViewOption(int32_t code, double value)
{
    // Uploads, and the options of other views, change nothing the user
    // keeps.
    const bool kept = code == 1 || (code >= 14 && code <= 16) || (code >= 32 && code <= 37) || (code >= 96 && code <= 101);
    if (kept && doc)
        ShellSetDocModified(true);
    switch (code) {
    case 1: StopSpin(); break;
    case 5:
    case 6: SendOptionToAllGraphs(*this, code); break;
    case 7:
        SendOptionToAllGraphs(*this, OptionUploadMesh);
        SendOptionToAllGraphs(*this, OptionUploadProgress);
        break;
    case 14:
        showAxes = value != 0;
        ShellRedrawGraphPane(doc);
        break;
    case 15:
        showGrid = value != 0;
        ShellRedrawGraphPane(doc);
        break;
    case 16:
        if (value == 1 || value == 2)
            mouseMode = static_cast<int32_t>(value);
        else if (value >= 4 && value <= 7)
            ShowPreset(static_cast<int32_t>(value));
        break;
    default:
        if ((code >= 32 && code <= 37) || (code >= 96 && code <= 101)) {
            RotatePlane(code, value);
            ShellRedrawGraphPane(doc);
        }
        break;
    }
}
