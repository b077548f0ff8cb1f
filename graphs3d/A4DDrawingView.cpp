/*
 * Draws the 4D view. Each frame it advances a spin in two planes at once, projects the graphs' 4D
 * geometry through a projection built from its 4×4 rotation, depth radius and box, draws the
 * graphs and the axes, and presents the frame. A mouse drag turns the rotation with a 4D trackball
 * and keeps the two plane speeds of its last step, so a flick keeps spinning; a Ctrl drag zooms
 * instead. The zoom commands scale the 4D box in three steps, restarting the graphs and waiting
 * for them at each step. The panel points of the axes go to an optional hook.
 */
#include "graphs3d/A4DDrawingView.h"

#include "CoreUtilities/Clock.h"
#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "drawing/ClipRegionSaver.h"
#include "graphmodel/GraphServices.h"
#include "graphmodel/SpinStep.h"
#include "graphs2d/GraphSet.h"
#include "graphs3d/A3DDrawingView.h"
#include "graphs3d/A4DGraph.h"
#include "graphs3d/Projection4D.h"
#include "rendering/RenderingServices.h"
#include "rendering/RotationKit.h"
#include "rendering/ViewRenderContext.h"

#include <algorithm>
#include <cmath>

namespace {

// 20 degrees: the most one frame of spin may turn in either plane.
constexpr double kMaxSpinStep = 0.3490658503988659;

// Receives the panel points of the axes' origin and their four ends each time the axes are drawn;
// null sends them nowhere.
AxisCrossHook CrossHook = nullptr;

Matrix4 ToMatrix(const double (&r)[4][4])
{
    Matrix4 m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i][j] = r[i][j];
    return m;
}

void FromMatrix(const Matrix4& m, double (&r)[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = m.m[i][j];
}

// rotation <- M rotation.
void TurnBy(A4DGraphView& view, const Matrix4& M)
{
    Matrix4 r = ToMatrix(view.rotation);
    MultiplyMatrix4(M, r, r);
    FromMatrix(r, view.rotation);
}

bool IsDemoRunningNow()
{
    const DocumentHooks& hooks = GetDocumentHooks();
    return hooks.isDemoRunning && hooks.isDemoRunning();
}

A4DGraph* As4DGraph(AGraph* graph)
{
    return dynamic_cast<A4DGraph*>(graph);
}

// A frame's step of one spin: rises are followed slowly, as frame times
// jitter; at most 20 degrees either way.
double SpinStep(double e, double last)
{
    // A larger step in the same direction moves only a hundredth of the way: last 0.1 and e 0.2
    // give 0.101. A smaller or opposite step is taken as is, then clamped.
    if (last != 0 && e != 0 && (e > 0) == (last > 0) && std::fabs(e) > std::fabs(last))
        e = 0.99 * last + 0.01 * e;
    return std::clamp(e, -kMaxSpinStep, kMaxSpinStep);
}

A4DGraphView* MakeDrawingView()
{
    return MakeViewWithRenderContext<A4DDrawingView>();
}

}  // namespace

void SetAxisCrossHook(AxisCrossHook hook)
{
    CrossHook = hook;
}

void Register4DDrawingView()
{
    // The makers are read, changed and set back, so the other kinds keep their makers.
    GraphViewMakers makers = GetGraphViewMakers();
    makers.make4D = &MakeDrawingView;
    SetGraphViewMakers(makers);
}

A4DDrawingView::A4DDrawingView(ViewRenderContext* context) : A4DGraphView(context)
{
    ComputeProjection();
}

A4DDrawingView::~A4DDrawingView()
{
    Destruct();
}

void A4DDrawingView::Destruct()
{
    // The graphs go first, while the context they draw into still exists; context is then nulled,
    // so a later frame or call finds no context.
    FreeGraphs();
    delete context;
    context = nullptr;
}

ViewRenderContext& A4DDrawingView::Context() const
{
    // Needs a live context: after Destruct it is null.
    return *static_cast<ViewRenderContext*>(context);
}

void A4DDrawingView::ComputeProjection()
{
    ComputeProjection4D(projection, ToMatrix(rotation), depthRadius, Box4DOf(static_cast<const A4DGraphView&>(*this)));
}

double A4DDrawingView::DepthRadiusOfGraphs()
{
    // At least kMinDepthRadius3D; graphs that are not 4D, and extents that are not finite, add
    // nothing.
    double r = kMinDepthRadius3D;
    for (AGraph* graph : graphs) {
        A4DGraph* g = As4DGraph(graph);
        const double extent = g ? g->GetExtent() : 0;
        if (std::isfinite(extent))
            r = std::max(r, extent);
    }
    return r;
}

void A4DDrawingView::UpdateProjection()
{
    ComputeProjection();
    depthRadius = DepthRadiusOfGraphs();
}

void A4DDrawingView::Draw(uint8_t)
{
    DrawFrame();
}

bool A4DDrawingView::DrawFrame()
{
    // A missing context, a nonzero memory-budget check or an empty rectangle skips the frame and
    // still reports it as ready.
    if (!context || CheckMemoryBudget() || rect.left >= rect.right || rect.top >= rect.bottom)
        return true;
    AdvanceSpin();
    ClipRegionSaver clip(rect);
    // Graphs that completed since the last frame may reach further.
    depthRadius = DepthRadiusOfGraphs();
    // The turning lives in the 4D projection, so the camera keeps no rotation and looks at a [-1,
    // 1] cube with twice the depth radius.
    SetIdentity3(camera.rotation);
    camera.xmin = camera.ymin = camera.zmin = -1;
    camera.xmax = camera.ymax = camera.zmax = 1;
    camera.zoom = zoom;
    camera.depthRadius = 2 * depthRadius;
    ViewRenderContext& ctx = Context();
    ctx.Configure(rect, &camera);
    if (!ctx.IsReady())
        return true;
    if (ctx.BeginFrame(false) != 0)
        return false;
    ComputeProjection();
    bool ready = true;
    for (AGraph* graph : graphs) {
        A4DGraph* g = As4DGraph(graph);
        // The first graph that is not ready ends the graph loop and the axes are not drawn, yet
        // the frame is still presented.
        if (g && !g->Draw()) {
            ready = false;
            break;
        }
    }
    if (ready)
        ready = DrawAxes4D();
    if (ctx.Present() != 0) {
        PostFailure(FailureOutOfMemory);
        ready = false;
    }
    return ready;
}

void A4DDrawingView::AdvanceSpin()
{
    if (graphs.count == 0) {
        lastSpinStep1 = lastSpinStep2 = 0;
        spinClock = 0;
        return;
    }
    const uint64_t now = ClockMicroseconds();
    // While graphs compute or nothing spins, the clock only follows the time, so the first step
    // afterwards covers one frame, not the whole wait.
    if (!AreAllGraphsComplete() || (spinStep1 == 0 && spinStep2 == 0)) {
        spinClock = now;
        return;
    }
    double e1 = 0, e2 = 0;
    if (spinClock != 0) {
        // Speeds are per second of clock time: 0.5 over a 20 ms frame turns 0.01.
        const double dt = (now - spinClock) * 1e-6;
        e1 = spinStep1 * dt;
        e2 = spinStep2 * dt;
        if (doc)
            doc->RecordFrameTime(dt);
    }
    e1 = SpinStep(e1, lastSpinStep1);
    e2 = SpinStep(e2, lastSpinStep2);
    // A movie's frames are not paced by the clock: each turns by the speeds.
    if (GetDocumentHooks().isMovieRecording && GetDocumentHooks().isMovieRecording()) {
        e1 = spinStep1;
        e2 = spinStep2;
    }
    // A non-finite step leaves the rotation and the last steps as they were, while the clock still
    // moves on.
    if (std::isfinite(e1) && std::isfinite(e2)) {
        Matrix4 step;
        DoubleRotation4(step, spinAxis1, e1, spinAxis2, e2);
        TurnBy(*this, step);
        // Many small turns would let rounding skew the rotation.
        Matrix4 r = ToMatrix(rotation);
        Reorthonormalize4(r);
        FromMatrix(r, rotation);
        lastSpinStep1 = e1;
        lastSpinStep2 = e2;
    }
    spinClock = now;
}

void A4DDrawingView::Scroll(int32_t, int32_t dy)
{
    // As in space: the opposite arrow takes the step back.
    spinStep1 = AddSpinStep(spinStep1, dy);
    spinStep2 = AddSpinStep(spinStep2, dy);
    lastSpinStep1 = lastSpinStep2 = 0;
    spinClock = 0;
}

bool A4DDrawingView::MouseDown(const ViewMouseEvent& event)
{
    // The pane sends Ctrl as the trace-all key and Shift as the box key.
    BeginDrag(event.point, event.traceAll != 0, event.box != 0);
    return true;
}

void A4DDrawingView::MouseUp(ShortPoint)
{
    EndDrag();
}

void A4DDrawingView::MouseMove(int32_t h, int32_t v)
{
    DragStep(ShortPoint{static_cast<int16_t>(v), static_cast<int16_t>(h)});
    ShellSetDragCursor(DragCursorArrow);
}

void A4DDrawingView::BeginDrag(ShortPoint point, bool ctrl, bool shift)
{
    if (doc)
        ShellSetDocModified(true);
    lastPoint = point;
    // A zoom drag leaves any spin running; a turning drag stops it.
    if (ctrl) {
        dragMode = Drag4DZoom;
        zoomAtPress = zoom;
        return;
    }
    dragMode = shift ? Drag4DRotateSwapped : Drag4DRotate;
    lastMoveTime = ClockMilliseconds();
    StopSpin();
}

void A4DDrawingView::EndDrag()
{
    // The speeds of the last step stay: a flick keeps spinning.
    dragMode = Drag4DNone;
}

void A4DDrawingView::DragStep(ShortPoint point)
{
    if (dragMode == Drag4DNone)
        return;
    if (dragMode == Drag4DZoom) {
        // Dragging down widens the view.
        zoom = Clamp(zoomAtPress + 0.03 * (point.v - lastPoint.v), kMinZoom3D, kMaxZoom3D);
        ShellRedrawGraphPane(doc);
        return;
    }
    if (point.h == lastPoint.h && point.v == lastPoint.v) {
        // Holding still with the button down leaves nothing spinning.
        const uint32_t still = ClockMilliseconds() - lastMoveTime;
        // The spin stops only after more than 20 ticks of holding still, and never during a demo.
        if (still > static_cast<uint32_t>(TicksToMilliseconds(20)) && !IsDemoRunningNow())
            StopSpin();
        return;
    }
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const ShortPoint centre{static_cast<int16_t>((rect.top + rect.bottom) / 2),
                            static_cast<int16_t>((rect.left + rect.right) / 2)};
    // The trackball radius is 40 percent of the shorter side: 500 by 300 pixels gives 120.
    const int radius = static_cast<int>(0.4 * std::min(width, height));
    // Shift swaps mouseMode m for 3 - m, so 1 and 2 trade places.
    const int kind = dragMode == Drag4DRotate ? mouseMode : 3 - mouseMode;
    Matrix4 W;
    TrackballRotation4(point, lastPoint, centre, radius, W, kind);
    // W is conjugated by the current rotation before it is split into two planes and their angles,
    // which become the spin axes.
    ConjugateRotation4(ToMatrix(rotation), W);
    double angle1 = 0, angle2 = 0;
    DecomposeDoubleRotation4(spinAxis1, angle1, spinAxis2, angle2, W);
    const uint64_t now = ClockMicroseconds();
    const double dt = (now - dragTime) * 1e-6;
    // Speeds are the angles over the time since the previous step, held between 0 and
    // kMaxSpinSpeed3D.
    const double s1 = Clamp(angle1 / dt, 0, kMaxSpinSpeed3D), s2 = Clamp(angle2 / dt, 0, kMaxSpinSpeed3D);
    // A step of no time or no angle leaves no speed that is not a number.
    spinStep1 = std::isfinite(s1) ? s1 : 0;
    spinStep2 = std::isfinite(s2) ? s2 : 0;
    bool finite = true;
    for (const auto& row : W.m)
        for (double e : row)
            finite = finite && std::isfinite(e);
    // A turn with any non-finite entry is not applied, though the speeds above are kept.
    if (finite)
        TurnBy(*this, W);
    ShellRedrawGraphPane(doc);
    dragTime = now;
    lastPoint = point;
    lastMoveTime = ClockMilliseconds();
}

void A4DDrawingView::AfterBoxChange()
{
    // The graphs take the box when they start.
    ComputeProjection();
    RestartAllGraphs();
    WaitForGraphs();
    DocResetRangePanel(doc);
    ShellRedrawGraphPane(doc);
    ShellRedrawEquationPane(doc);
}

void A4DDrawingView::Zoom(int32_t code)
{
    // Codes 6 and 7 go to the base class; here only the projection is rebuilt afterwards.
    if (code == 6 || code == 7) {
        A4DGraphView::Zoom(code);
        ComputeProjection();
        return;
    }
    if (doc)
        ShellSetDocModified(true);
    const bool out = code == 3;
    // Every bound is scaled twice about its axis centre by the step factor, restarting the graphs
    // each time, then set from its value at call time. Zooming out from [-2, 2] shows [-2.5, 2.5],
    // then [-3.125, 3.125], and ends at [-4, 4]; any other code zooms in, ending at [-1, 1].
    const double finalFactor = out ? 2 : 0.5, stepFactor = out ? 1.25 : 0.8;
    double* bounds[8] = {&xMin, &xMax, &yMin, &yMax, &zMin, &zMax, &wMin, &wMax};
    double atCall[8], centre[4];
    for (int i = 0; i < 8; ++i)
        atCall[i] = *bounds[i];
    for (int a = 0; a < 4; ++a)
        centre[a] = (atCall[2 * a] + atCall[2 * a + 1]) * 0.5;
    for (int step = 0; step < 2; ++step) {
        for (int i = 0; i < 8; ++i)
            *bounds[i] = centre[i / 2] + (*bounds[i] - centre[i / 2]) * stepFactor;
        AfterBoxChange();
    }
    for (int i = 0; i < 8; ++i)
        *bounds[i] = centre[i / 2] + (atCall[i] - centre[i / 2]) * finalFactor;
    AfterBoxChange();
}

void A4DDrawingView::AxesOrigin(double (&out)[4]) const
{
    const double lo[4] = {xMin, yMin, zMin, wMin}, hi[4] = {xMax, yMax, zMax, wMax};
    for (int i = 0; i < 4; ++i) {
        // The place of 0 in each range on a [-1, 1] scale, clamped: [0, 10] gives -1, [-5, 5]
        // gives 0, and [2, 4] gives -3, clamped to -1. A range of zero width gives NaN, read as 0,
        // or an infinity, clamped.
        const double n = (0 - (lo[i] + hi[i]) / 2) * 2 / (hi[i] - lo[i]);
        out[i] = std::isnan(n) ? 0 : std::clamp(n, -1.0, 1.0);
    }
}

bool A4DDrawingView::DrawSegment4D(const double (&P)[4], const double (&Q)[4], RgbColor color)
{
    Vec3 a, b;
    double depthA, depthB;
    Project4DPoint(projection, P, a, depthA);
    Project4DPoint(projection, Q, b, depthB);
    // A segment with a negative depth at either end is left out and still counts as drawn.
    if (depthA < 0 || depthB < 0)
        return true;
    const float points[6] = {float(a.x), float(a.y), float(a.z), float(b.x), float(b.y), float(b.z)};
    static const uint16_t kPair[2] = {0, 1};
    ViewRenderContext& ctx = Context();
    ctx.SetFlatColor(color);
    ctx.SetVertexArray(points, 2);
    ctx.DrawLines(kPair, 1, false);
    return true;
}

bool A4DDrawingView::DrawAxes4D()
{
    double O[4];
    AxesOrigin(O);
    double ends[4][4];
    double cross[5][2];
    Vec3 p;
    double depth;
    Project4DPoint(projection, O, p, depth);
    ProjectToPanel(p, cross[0][0], cross[0][1]);
    for (int a = 0; a < 4; ++a) {
        std::copy(O, O + 4, ends[a]);
        // Each axis ends at +1 of its own coordinate, with the others at the origin.
        ends[a][a] = 1;
        Project4DPoint(projection, ends[a], p, depth);
        ProjectToPanel(p, cross[a + 1][0], cross[a + 1][1]);
    }
    if (CrossHook)
        CrossHook(cross);
    bool ok = true;
    if (showGrid) {
        for (int k = 0; k < 8; ++k) {
            // Eight lines each way, from -1 to 1 in steps of 2/7, in the x-y plane through the
            // origin's z and w.
            const double s = -1 + k * 2.0 / 7;
            const double a0[4] = {s, -1, O[2], O[3]}, a1[4] = {s, 1, O[2], O[3]};
            const double b0[4] = {-1, s, O[2], O[3]}, b1[4] = {1, s, O[2], O[3]};
            ok = DrawSegment4D(a0, a1, kGridColor4D) && ok;
            ok = DrawSegment4D(b0, b1, kGridColor4D) && ok;
        }
    }
    if (showAxes) {
        for (const auto& end : ends)
            ok = DrawSegment4D(O, end, kAxesColor4D) && ok;
    }
    return ok;
}
