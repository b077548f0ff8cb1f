/*
 * Owns a pane's five graph views (two 2D, two 3D, one 4D) and routes drawing, layout, mouse, zoom,
 * option and render-mode calls to whichever of them are shown. `active` is always the shown view,
 * `second` is the optional right-hand view of a split pane, and `captured` is the view that took
 * the last mouse press until it is released. The views come from makers installed by
 * SetGraphViewMakers, or from plain defaults, and all five exist or none do. Most calls reach only
 * the shown views; clearing, releasing render resources and some zoom codes reach all of them.
 */
#include "graphs2d/GraphSet.h"

#include "CoreUtilities/Clock.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "drawing/DDUtils.h"
#include "drawing/DrawingPort.h"
#include "graphmodel/A3DGraphView.h"
#include "graphmodel/A4DGraphView.h"
#include "graphmodel/AGraph.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphServices.h"
#include "graphmodel/RenderContext.h"
#include "graphs2d/A2DGraphView.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

namespace {

// Read by every GraphSet constructor, so it must be set before a set is made; a null member falls
// back to the plain maker below.
GraphViewMakers Makers;

A2DGraphView* MakePlain2DView()
{
    return new (std::nothrow) A2DGraphView;
}

// Each 3D or 4D view is built around a render context of its own; when the view cannot be made,
// the context is deleted so the failure leaves nothing behind.
template <typename View>
View* MakePlainView()
{
    RenderContext* context = new (std::nothrow) RenderContext;
    if (!context)
        return nullptr;
    View* view = new (std::nothrow) View(context);
    if (!view)
        delete context;
    return view;
}

// The view codes that only upload meshes change nothing the user sees.
bool IsMeshUpload(int32_t code)
{
    // These are the codes that UploadFinishedMeshes, UploadPartialMeshes and UploadAllMeshes pass
    // to SetViewOption, which skips the pane redraw for them.
    return code == 5 || code == 6 || code == 7;
}

void EnlargeByOne(ShortRect& r)
{
    // A negative inset grows each side by one pixel, so a frame drawn on the result lies just
    // outside the view.
    InsetShortRect(r, -1, -1);
}

// The order is top, left, right, bottom; for example, Adjust(a, 8, 8, -6, -10) moves the top down
// 8, the left in 8, the right in 6 and the bottom up 10.
void Adjust(ShortRect& r, int top, int left, int right, int bottom)
{
    r.top = static_cast<int16_t>(r.top + top);
    r.left = static_cast<int16_t>(r.left + left);
    r.right = static_cast<int16_t>(r.right + right);
    r.bottom = static_cast<int16_t>(r.bottom + bottom);
}

// An inverted rectangle is collapsed to zero height or width rather than left with its edges
// crossed.
void NeverInverted(ShortRect& r)
{
    if (r.bottom < r.top)
        r.top = r.bottom;
    if (r.right < r.left)
        r.right = r.left;
}

// One spinning view's speed s (radians per second) becomes a step per movie
// frame: 15 frames a second, or a whole turn in the given frames. A speed
// whose turn takes more than 200 frames is raised to 200. The sign of the
// speed is its direction and stays. replaced tells whether the step was set
// rather than only divided.
int32_t SpinFramesOfSpeed(int32_t frames, double& s, bool& replaced)
{
    // The speed is now radians per frame. For example, pi/2 per second becomes pi/30 per frame,
    // and with no frame count given, n = floor(60 + 0.5) gives a 60-frame turn.
    s /= 15;
    replaced = false;
    const double sign = s < 0 ? -1 : 1;
    if (frames != 0) {
        if (s != 0) {
            // A given frame count sets the step to a whole turn in that many frames; a view that
            // does not spin keeps 0 and the count is still returned.
            s = sign * 2 * M_PI / frames;
            replaced = true;
        }
        return frames;
    }
    // A view that does not spin, or one with a speed that is not finite, answers 0 frames.
    if (s == 0 || !std::isfinite(s))
        return 0;
    const double n = std::floor(2 * M_PI / std::fabs(s) + 0.5);
    if (n >= 201) {
        // 0.01 pi per frame is exactly one turn in 200 frames.
        s = sign * 0.01 * M_PI;
        replaced = true;
        return 200;
    }
    // Only a step above 4 pi per frame rounds below one frame, and it is held at 1.
    return n < 1 ? 1 : static_cast<int32_t>(n);
}

int32_t SetSpinFrames3D(int32_t frames, A3DGraphView& view)
{
    bool replaced = false;
    return SpinFramesOfSpeed(frames, view.spinSpeed, replaced);
}

// The count comes from the first step; the second follows it.
int32_t SetSpinFrames4D(int32_t frames, A4DGraphView& view)
{
    bool replaced = false;
    frames = SpinFramesOfSpeed(frames, view.spinStep1, replaced);
    // When the first step was replaced, the second takes its magnitude and keeps its own
    // direction; otherwise it is only converted to per-frame, as the first was.
    view.spinStep2 = replaced ? std::copysign(std::fabs(view.spinStep1), view.spinStep2) : view.spinStep2 / 15;
    return frames;
}

bool IsSoftwareRendered(RenderContext* context)
{
    return context && context->GetMode() == RenderModeSoftware;
}

}  // namespace

void SetGraphViewMakers(const GraphViewMakers& makers)
{
    Makers = makers;
}

const GraphViewMakers& GetGraphViewMakers()
{
    return Makers;
}

GraphSet* NewGraphSet(ShortRect paneRect, WindowHandle parent, DocState* doc)
{
    GraphSet* graphs = new (std::nothrow) GraphSet(paneRect, parent, doc);
    // The constructor leaves no views when any maker fails, and such a set is never handed out.
    if (graphs && !graphs->HasViews()) {
        delete graphs;
        return nullptr;
    }
    return graphs;
}

GraphSet::GraphSet(ShortRect layoutRect, WindowHandle parent, DocState* doc) : doc(doc)
{
    A2DGraphView* (*make2D)() = Makers.make2D ? Makers.make2D : &MakePlain2DView;
    A3DGraphView* (*make3D)() = Makers.make3D ? Makers.make3D : &MakePlainView<A3DGraphView>;
    A4DGraphView* (*make4D)() = Makers.make4D ? Makers.make4D : &MakePlainView<A4DGraphView>;
    // In this order; a view that cannot be made leaves none.
    if (!(views2D[0] = make2D()) || !(views2D[1] = make2D()) || !(views3D[0] = make3D()) ||
        !(views3D[1] = make3D()) || !(view4D = make4D())) {
        DestroyViews();
        return;
    }
    active = views2D[0];
    // Runs only after all five views exist, since View dereferences each of them.
    for (int32_t i = 0; i < 5; ++i)
        View(i)->doc = doc;
    SetLayoutRect(layoutRect);
    // Only the 3D and 4D views have render contexts, and each is tied to the parent window and
    // document.
    for (RenderContext* context : {views3D[0]->context, views3D[1]->context, view4D->context}) {
        if (context)
            context->SetOwner(parent, doc);
    }
}

GraphSet::~GraphSet()
{
    // ClearAllGraphs reaches into every view, so it is skipped for a set whose views were never
    // made.
    if (HasViews())
        ClearAllGraphs();
    // Frees the 2D graphs that ClearAllGraphs set aside, before the views that held them are
    // deleted.
    FreeGraphsSetAside(0);
    complexMapGraphs.Clear();
    equationGraphs.Clear();
    DestroyViews();
}

void GraphSet::DestroyViews()
{
    // Views are deleted in the reverse order of their making; deleting a null view is harmless, so
    // a partly made set can also be torn down here.
    delete view4D;
    delete views3D[1];
    delete views3D[0];
    delete views2D[1];
    delete views2D[0];
    view4D = nullptr;
    views3D[0] = views3D[1] = nullptr;
    views2D[0] = views2D[1] = nullptr;
    // No pointer into a deleted view is kept: the shown and captured views are cleared with the
    // owned ones.
    active = second = captured = nullptr;
}

AGraphView* GraphSet::View(int32_t index) const
{
    // Index order is first 2D, second 2D, first 3D, second 3D, 4D; there is no range check, so
    // callers pass only 0 to 4.
    AGraphView* const views[] = {views2D[0], views2D[1], views3D[0], views3D[1], view4D};
    return views[index];
}

void GraphSet::ClearAllGraphs()
{
    // The 3D and 4D views lose their graphs at once, while the 2D ones are only set aside for
    // FreeClearedGraphs.
    DropKeptGraphs();
    keepable_ = false;
    // The 2D graphs hold only memory once complete: they are freed later,
    // so that an edit does not wait for thousands of them.
    views2D[1]->SetGraphsAside();
    views2D[0]->SetGraphsAside();
    for (AGraphView* view : {static_cast<AGraphView*>(views3D[1]), static_cast<AGraphView*>(views3D[0]),
                             static_cast<AGraphView*>(view4D)})
        DeleteGraphs(view->graphs);
    equationGraphs.Clear();
    // Their graph numbers named graphs that are gone.
    complexMapGraphs.Clear();
    // Traces are cleared with the graphs they followed, and the range panel is emptied with them.
    ClearTraces();
    DocClearRangePanel(doc);
}

bool GraphSet::FreeClearedGraphs(int32_t milliseconds)
{
    return FreeGraphsSetAside(milliseconds);
}

void GraphSet::SetLayoutRect(const ShortRect& r)
{
    layoutRect = r;
    LayoutViews();
}

void GraphSet::LayoutViews()
{
    for (int32_t i = 0; i < 5; ++i)
        View(i)->rect = layoutRect;
    // The shown views split the layout even when they are not among the five
    // (a view a caller put in their place).
    if (active)
        active->rect = layoutRect;
    if (second) {
        second->rect = layoutRect;
        ShortRect& a = active->rect;
        ShortRect& b = second->rect;
        // For example, w = 401 gives h = 200: the active view keeps 201 pixels and the second view
        // starts 201 pixels in. The insets that follow then leave a gap between the two views.
        const int w = layoutRect.right - layoutRect.left;
        const int h = w / 2;
        a.right = static_cast<int16_t>(a.right - h);
        b.left = static_cast<int16_t>(b.left + (w - h));
        // The insets and the widening may cross edges over; only the
        // finished rectangles are set right, so an empty pane gives empty
        // views.
        Adjust(a, 8, 8, -6, -10);
        Adjust(b, 8, 6, -8, -10);
        NeverInverted(a);
        NeverInverted(b);
    }
    ResizeViews();
}

void GraphSet::ResizeViews()
{
    // Indexes 0 to 3 only: the 2D and 3D pairs.
    for (int32_t i = 0; i < 4; ++i)
        View(i)->Resized();
}

// Only a shown 3D or 4D view has its projection or render context brought up to date.
void GraphSet::UpdateViewports()
{
    if (active == view4D)
        view4D->UpdateProjection();
    if (active == views3D[0])
        views3D[0]->ConfigureRenderContext();
    if (second == views3D[1])
        views3D[1]->ConfigureRenderContext();
}

void GraphSet::GetViewRect(ShortRect& out, int32_t which) const
{
    // Any code other than the active or second view answers the whole layout, and so does
    // WhichSecond when the pane is not split.
    if (which == WhichActive)
        out = active->rect;
    else if (which == WhichSecond && second)
        out = second->rect;
    else
        out = layoutRect;
}

void GraphSet::Draw(int32_t part, int32_t flag)
{
    // Parts 0 and 1 draw one view (part 1 falls back to the active one); part 2 draws the whole
    // pane; part 3 draws the shown 2D views; part 6 continues the shown 2D views that draw in
    // parts; parts 4 and 5 draw the shown 3D or 4D views, part 5 only those with a window of their
    // own.
    const uint8_t full = static_cast<uint8_t>(flag);
    switch (part) {
    case 0:
        active->Draw(full);
        break;
    case 1:
        (second ? second : active)->Draw(full);
        break;
    case 2:
        if (second) {
            // Without the drawing port nothing of the split pane is drawn, neither the frames nor
            // the views.
            if (!AcquirePortDC())
                return;
            PortEraseRect(layoutRect);
            PortSetDefaultColors();
            // The pane is erased and each view is framed one pixel outside its rectangle before
            // the views draw over it.
            for (AGraphView* view : {active, second}) {
                ShortRect frame = view->rect;
                EnlargeByOne(frame);
                PortFrameRect(frame);
            }
            ReleasePortDC();
            active->Draw(full);
            second->Draw(full);
        } else {
            active->Draw(full);
        }
        break;
    case 3:
        if (active == views2D[0])
            active->Draw(full);
        if (second && second == views2D[1])
            second->Draw(full);
        break;
    case 6:
        for (A2DGraphView* view : views2D) {
            if (view && (view == active || view == second))
                view->ContinueDrawing();
        }
        break;
    case 4:
    case 5:
        if ((active == views3D[0] || active == view4D) && (part == 4 || active->HasOwnWindow()))
            active->Draw(full);
        if (second && second == views3D[1] && (part == 4 || second->HasOwnWindow()))
            second->Draw(full);
        break;
    default:
        // Unknown parts draw the active view only when the pane is not split.
        if (!second)
            active->Draw(full);
        break;
    }
}

bool GraphSet::DrawsInParts() const
{
    // Answers true when any shown 2D view draws in parts.
    return std::any_of(std::begin(views2D), std::end(views2D), [this](const A2DGraphView* view) {
        return view && (view == active || view == second) && view->DrawsInParts();
    });
}

bool GraphSet::DrawsOnWorkers() const
{
    // Only while no shown view draws in parts on this thread.
    bool workers = false;
    // Answers true only when at least one shown 2D view draws in parts and every such view does so
    // on the workers; with none drawing in parts the answer is false.
    for (const A2DGraphView* view : views2D) {
        if (view && (view == active || view == second) && view->DrawsInParts()) {
            if (!view->DrawsOnWorkers())
                return false;
            workers = true;
        }
    }
    return workers;
}

void GraphSet::RefreshGLWindows(int32_t part)
{
    // A frame on the screen is not kept unless asked for: the view draws it
    // again, kept this time.
    auto copy = [](auto* view) {
        if (!view->context->CopyFrameToPicture()) {
            view->Draw(1);
            view->context->CopyFrameToPicture();
        }
    };
    // Part 0 is the active view, part 1 the second, and part 2 both; a shown 4D view is copied for
    // any part.
    if ((part == 0 || part == 2) && active == views3D[0] && views3D[0]->UsesGLChildWindow())
        copy(views3D[0]);
    if ((part == 1 || part == 2) && second == views3D[1] && views3D[1]->UsesGLChildWindow())
        copy(views3D[1]);
    if (active == view4D && view4D->UsesGLChildWindow())
        copy(view4D);
}

void GraphSet::SyncSecondView(AGraphView* view)
{
    // When the first 2D view changes while the second 2D view is shown, the shell redraws the
    // views so that the two agree.
    if (view == views2D[0] && second == views2D[1])
        ShellDrawGraphViewsDetached(doc);
}

bool GraphSet::MouseDown(const ViewMouseEvent& event)
{
    AGraphView* target = nullptr;
    // A pane that is not split gives every press to the active view, even outside its rectangle;
    // in a split pane a press outside both views is refused and captures nothing.
    if (!second || PointInShortRect(event.point, active->rect))
        target = active;
    else if (PointInShortRect(event.point, second->rect))
        target = second;
    if (!target)
        return false;
    captured = target;
    return target->MouseDown(event);
}

void GraphSet::MouseMove(int32_t h, int32_t v)
{
    // Moves and the release go to the captured view, even when the pointer has left it, until
    // MouseUp clears the capture.
    if (captured)
        captured->MouseMove(h, v);
}

void GraphSet::MouseUp(ShortPoint point)
{
    if (!captured)
        return;
    captured->MouseUp(point);
    captured = nullptr;
}

void GraphSet::GetAxisHitRegion(Region region, int32_t arg)
{
    active->GetAxisHitRegion(region, arg);
    if (!second)
        return;
    // The second view's region is built in a temporary region that is merged into the caller's and
    // then disposed.
    Region other = NewRegion();
    second->GetAxisHitRegion(other, arg);
    UnionRegions(region, other, region);
    DisposeRegion(other);
}

void GraphSet::GetGraphHitRegion(Region region, int32_t arg, ShortPoint cursor)
{
    active->GetGraphHitRegion(region, arg, cursor);
    if (!second)
        return;
    Region other = NewRegion();
    second->GetGraphHitRegion(other, arg, cursor);
    UnionRegions(region, other, region);
    DisposeRegion(other);
}

void GraphSet::GetViewFrameRegion(Region region)
{
    ShortRect frame = active->rect;
    EnlargeByOne(frame);
    SetRegionToRect(region, frame);
    if (!second)
        return;
    frame = second->rect;
    EnlargeByOne(frame);
    Region other = NewRegion();
    SetRegionToRect(other, frame);
    UnionRegions(region, other, region);
    DisposeRegion(other);
}

void GraphSet::Zoom(int32_t code, int32_t which)
{
    // Codes 6 and 7 with both views named reach all five views, shown or hidden; every other code
    // reaches only the shown ones.
    if (which == WhichBoth && (code == 6 || code == 7)) {
        for (int32_t i = 0; i < 5; ++i)
            View(i)->Zoom(code);
    } else if (which == WhichBoth) {
        active->Zoom(code);
        if (second)
            second->Zoom(code);
    } else if (which == WhichActive) {
        active->Zoom(code);
    } else if (which == WhichSecond && second) {
        second->Zoom(code);
    }
    DocSetGraphWorkPending(doc);
    // Code 7 is the one zoom that leaves the document unmodified.
    if (code != 7)
        ShellSetDocModified(true);
    ShellUpdateGraphPaneCursor();
}

void GraphSet::SetViewOption(int32_t code, int32_t which)
{
    // WhichBoth sets both 2D views and both 3D views. WhichSecond sets the second 2D view only in
    // its own branch, since WhichBoth has already set it in the first branch.
    if (which == WhichBoth || which == WhichActive) {
        views2D[0]->SetViewOption(code, 0);
        if (which == WhichBoth)
            views2D[1]->SetViewOption(code, 0);
        views3D[0]->SetViewOption(code, 0);
    }
    if (which == WhichBoth || which == WhichSecond) {
        if (which == WhichSecond)
            views2D[1]->SetViewOption(code, 0);
        views3D[1]->SetViewOption(code, 0);
    }
    // The 4D view shows or hides its axes by a code of its own (its panel's
    // check box): the toggle is turned into it there, and only while that
    // view is shown, which its panel then shows too.
    const bool addresses4D = view4D && (((which == WhichBoth || which == WhichActive) && active == view4D) ||
                                        ((which == WhichBoth || which == WhichSecond) && second == view4D));
    if (code == ViewOptionToggleAxes && addresses4D)
        view4D->SetViewOption(14, view4D->showAxes ? 0 : 1);
    if (!IsMeshUpload(code))
        ShellRedrawGraphPane(doc);
}

void GraphSet::Set4DViewOption(int32_t code, double value)
{
    view4D->SetViewOption(code, value);
}

bool GraphSet::AreAxesShown(int32_t which) const
{
    // Any code other than the active or second view answers false, as does a split view that is
    // not there.
    const AGraphView* view = which == WhichActive ? active : which == WhichSecond ? second : nullptr;
    if (!view)
        return false;
    for (A2DGraphView* v : views2D) {
        if (view == v)
            return v->showAxes;
    }
    for (A3DGraphView* v : views3D) {
        if (view == v)
            return v->showAxes;
    }
    return view == view4D && view4D->showAxes;
}

bool GraphSet::IsGraphPaperShown(int32_t which) const
{
    if (which == WhichActive)
        return active == views2D[0] && views2D[0]->showGraphPaper;
    if (which == WhichSecond)
        return second == views2D[1] && views2D[1]->showGraphPaper;
    return false;
}

void GraphSet::ClearTraces()
{
    for (A2DGraphView* view : views2D)
        view->trace.kind = TraceNothing;
}

void GraphSet::SetCurrentPicture(GlobalHandle picture)
{
    SetColorPictureHandover(picture);
}

void GraphSet::DropPicture(int32_t view, GlobalHandle picture, ShortPoint point)
{
    ShortRect r;
    // The picture is placed only when the drop point falls inside a shown 2D view.
    if ((view == FirstView2D || view == SecondView2D) && IsViewShown(view, &r) && PointInShortRect(point, r))
        views2D[view]->PlacePicture(picture, &point);
}

bool GraphSet::IsViewShown(int32_t view, ShortRect* rect)
{
    const bool shown = (view == FirstView2D && active == views2D[0]) || (view == SecondView2D && second &&
                                                                          second == views2D[1]);
    // The rectangle is written only when the view is shown; otherwise the caller's rectangle is
    // left untouched.
    if (shown && rect)
        GetViewRect(*rect, view == FirstView2D ? WhichActive : WhichSecond);
    return shown;
}

bool GraphSet::Shows2DView() const
{
    return active == views2D[0] || (second && second == views2D[1]);
}

bool GraphSet::Shows4DView() const
{
    return active == view4D;
}

bool GraphSet::Shows3DOr4DView() const
{
    return active == views3D[0] || (second && second == views3D[1]) || active == view4D;
}

bool GraphSet::ActiveViewHasOwnWindow() const
{
    if (active == views3D[0])
        return views3D[0]->UsesGLChildWindow();
    return active == view4D && view4D->UsesGLChildWindow();
}

bool GraphSet::SecondViewHasOwnWindow() const
{
    return second && second == views3D[1] && views3D[1]->UsesGLChildWindow();
}

bool GraphSet::IsSpinning() const
{
    if (!active)
        return false;
    return active->IsSpinning() || (second && second->IsSpinning());
}

bool GraphSet::AreAllComplete() const
{
    for (int32_t i = 0; i < 5; ++i) {
        if (!View(i)->AreAllGraphsComplete())
            return false;
    }
    return true;
}

bool GraphSet::IsBusy() const
{
    return IsSpinning() || !AreAllComplete();
}

int32_t GraphSet::SetRenderMode(int32_t mode)
{
    // Only the contexts of the shown 3D and 4D views are changed. The answer is the previous mode
    // of the last one changed, or the given mode itself when none is shown.
    RenderContext* shown[] = {active == views3D[0] ? views3D[0]->context : nullptr,
                              second == views3D[1] ? views3D[1]->context : nullptr,
                              active == view4D ? view4D->context : nullptr};
    int32_t previous = mode;
    for (RenderContext* context : shown) {
        if (!context)
            continue;
        previous = context->GetRequestedMode();
        context->SetRequestedMode(mode);
    }
    return previous;
}

int32_t GraphSet::GetRenderMode() const
{
    RenderContext* context = nullptr;
    // The 4D view is consulted first, then the second 3D view, then the active 3D view; with none
    // of them shown the answer is 0.
    if (active == view4D)
        context = view4D->context;
    else if (second && second == views3D[1])
        context = views3D[1]->context;
    else if (active == views3D[0])
        context = views3D[0]->context;
    return context ? context->GetRequestedMode() : 0;
}

void GraphSet::ReleaseRenderResources()
{
    // Reaches all three contexts, whether or not their views are shown.
    for (RenderContext* context : {views3D[0]->context, views3D[1]->context, view4D->context}) {
        if (context)
            context->Release();
    }
}

void GraphSet::MarkRenderContextsDirty()
{
    for (RenderContext* context : {views3D[0]->context, views3D[1]->context, view4D->context}) {
        if (context)
            context->RequestModeRecheck();
    }
}

bool GraphSet::AnyShownViewSoftware() const
{
    return (active == views3D[0] && IsSoftwareRendered(views3D[0]->context)) ||
           (second && second == views3D[1] && IsSoftwareRendered(views3D[1]->context)) ||
           (active == view4D && IsSoftwareRendered(view4D->context));
}

void GraphSet::UploadFinishedMeshes()
{
    // Viewports are updated before code 5 is applied, so the upload uses the current projection.
    UpdateViewports();
    SetViewOption(5, WhichActive);
    if (second)
        SetViewOption(5, WhichSecond);
}

void GraphSet::UploadPartialMeshes()
{
    SetViewOption(6, WhichActive);
    if (second)
        SetViewOption(6, WhichSecond);
}

void GraphSet::UploadAllMeshes()
{
    SetViewOption(7, WhichActive);
    if (second)
        SetViewOption(7, WhichSecond);
}

bool GraphSet::WaitAndUploadMeshes(int32_t ticks, bool force)
{
    // The wait is given in ticks, converted to milliseconds, and ends early once all five views
    // are complete.
    UpdateViewports();
    // Asleep until a worker ends a part, never looking again and again.
    if (ticks > 0)
        WaitForGraphsUntil(static_cast<uint32_t>(TicksToMilliseconds(ticks)), [this] { return AreAllComplete(); });
    // A view's meshes are uploaded in full only when its graphs are complete or when force is set;
    // the answer reports all five views, not just the shown ones.
    if (force || active->AreAllGraphsComplete())
        SetViewOption(7, WhichActive);
    if (second && (force || second->AreAllGraphsComplete()))
        SetViewOption(7, WhichSecond);
    return AreAllComplete();
}

int32_t GraphSet::SetSpinFrames(int32_t frames)
{
    // The count is passed from view to view: with 0 given, the first spinning view computes a
    // count (60, say), and each later view is then set to turn in those same frames.
    if (active == views3D[0])
        frames = SetSpinFrames3D(frames, *views3D[0]);
    if (second && second == views3D[1])
        frames = SetSpinFrames3D(frames, *views3D[1]);
    if (active == view4D)
        frames = SetSpinFrames4D(frames, *view4D);
    return frames;
}
