/*
 * Keeps the graph pane's cursors and the three hot-zone regions that choose them, redraws the pane
 * from the document's graph set, and passes a few main-frame services through.
 * UpdateGraphPaneCursor rebuilds GraphHitRegion and AxisHitRegion from the held keys or from the
 * graph set, then SetGraphPaneCursor tests the pointer against them. UpdateTermDragRegion fills
 * the zone that SetEquationPaneCursor reads for the equation pane. The regions must be made by
 * LoadCursorsAndRegions before use. Every graph-pane cursor setter acts on the window last given
 * to SetGraphPaneWindow.
 */
#include "app/GraphPaneServices.h"

#include "app/DemoPlayer.h"
#include "app/ShellServices.h"
#include "document/DocState.h"
#include "drawing/DDUtils.h"
#include "editor/EquationViewServices.h"
#include "graphs2d/GraphSet.h"
#include "editor/COndrelView.h"
#include "platform/SoundResource.h"
#include "platform/WindowQueries.h"

CursorHandle MoveCursor = nullptr;
CursorHandle OpenHandCursor = nullptr;
CursorHandle ClosedHandCursor = nullptr;
CursorHandle UpDownCursor = nullptr;
CursorHandle ArrowCursor = nullptr;
Region GraphHitRegion = nullptr;
Region AxisHitRegion = nullptr;
Region TermDragRegion = nullptr;

namespace {

// Set by SetGraphPaneWindow and cleared by ForgetGraphPaneWindow; the cursor setters pass whatever
// it holds, null included.
WindowHandle GraphPaneWindow = nullptr;
// GetGraphPaneSurface ignores its document argument and answers this one surface.
OffscreenSurface* GraphPaneSurface = nullptr;

// Takes the port's device context away while the views draw into their own
// surfaces, and gives it back afterwards.
class PortDCAside {
public:
    // CurrentPort is read once here; with a null port both constructor and destructor do nothing,
    // and copying is deleted so the saved context is put back only once.
    PortDCAside() : port_(CurrentPort)
    {
        if (!port_)
            return;
        dc_ = port_->dc;
        lentDC_ = port_->lentDC;
        ownsDC_ = port_->ownsDC;
        // All three fields are cleared, the ownership flag too, and the destructor restores the
        // saved values.
        port_->dc = nullptr;
        port_->lentDC = nullptr;
        port_->ownsDC = 0;
    }
    ~PortDCAside()
    {
        if (!port_)
            return;
        port_->dc = dc_;
        port_->lentDC = lentDC_;
        port_->ownsDC = ownsDC_;
    }
    PortDCAside(const PortDCAside&) = delete;
    PortDCAside& operator=(const PortDCAside&) = delete;

private:
    OffscreenSurface* port_;
    PortDC* dc_ = nullptr;
    PortDC* lentDC_ = nullptr;
    uint8_t ownsDC_ = 0;
};

void DisposeRegionVariable(Region& g)
{
    DisposeRegion(g);
    // Nulling the variable lets a later MakeRegionVariable make a fresh region.
    g = nullptr;
}

void MakeRegionVariable(Region& g)
{
    // Only a null variable gets a new region, so a repeated load keeps the existing regions and
    // what they hold.
    if (!g)
        g = NewRegion();
}

}  // namespace

void LoadCursorsAndRegions()
{
    MoveCursor = LoadCursorResource(kMoveCursorId);
    OpenHandCursor = LoadCursorResource(kOpenHandCursorId);
    ClosedHandCursor = LoadCursorResource(kClosedHandCursorId);
    UpDownCursor = LoadCursorResource(kUpDownCursorId);
    ArrowCursor = LoadArrowCursor();
    MakeRegionVariable(GraphHitRegion);
    MakeRegionVariable(AxisHitRegion);
    MakeRegionVariable(TermDragRegion);
}

void DisposeCursorRegions()
{
    DisposeRegionVariable(GraphHitRegion);
    DisposeRegionVariable(AxisHitRegion);
    DisposeRegionVariable(TermDragRegion);
}

void ReleaseCursorRegions()
{
    DisposeCursorRegions();
}

void SetCursorHandle(CursorHandle cursor)
{
    SetCursor(GraphPaneWindow, cursor);
}

void SetArrowCursor()
{
    SetCursor(GraphPaneWindow, ArrowCursor);
}

void SetGraphArrowCursor()
{
    SetCursor(GraphPaneWindow, ArrowCursor);
}

void ResetCursor()
{
    SetCursor(GraphPaneWindow, ArrowCursor);
}

void SetMoveCursor()
{
    SetCursor(GraphPaneWindow, MoveCursor);
}

void SetClosedHandCursor()
{
    SetCursor(GraphPaneWindow, ClosedHandCursor);
}

void FillAxisHitRegion(Region g)
{
    DocState* doc = GetDocState();
    if (doc->Graphs)
        doc->Graphs->GetAxisHitRegion(g, 0);
    else
        SetRegionEmpty(g);
}

void FillGraphHitRegion(Region g, ShortPoint cursor)
{
    DocState* doc = GetDocState();
    if (doc->Graphs)
        doc->Graphs->GetGraphHitRegion(g, 0, cursor);
    else
        SetRegionEmpty(g);
}

void SetGraphPaneCursor(ShortPoint p)
{
    WindowHandle capture = GetCaptureWindow();
    // A capture held by the pane itself still lets the cursor change.
    if (capture && capture != GraphPaneWindow)
        return;
    // The graph zone is tested first, so where a graph overlaps an axis the move cursor wins.
    if (PointInRegion(p, GraphHitRegion))
        SetCursor(GraphPaneWindow, MoveCursor);
    else if (PointInRegion(p, AxisHitRegion))
        SetCursor(GraphPaneWindow, OpenHandCursor);
    else
        SetCursor(GraphPaneWindow, ArrowCursor);
}

void UpdateGraphPaneCursor()
{
    UpdateGraphPaneCursor(true);
}

void UpdateGraphPaneCursor(bool askWindowSystem)
{
    // The keys and the pointer are asked for once: each question waits for
    // the window system's answer, and this runs with every paint of the pane.
    const uint32_t held = askWindowSystem ? HeldModifiers() : 0;
    bool alt = held & static_cast<uint32_t>(ModifierKey::Alt);
    bool control = held & static_cast<uint32_t>(ModifierKey::Control);
    bool shift = held & static_cast<uint32_t>(ModifierKey::Shift);
    ShortPoint p{0, 0};
    const bool pointerKnown = askWindowSystem && GetCursorPositionIn(GraphPaneWindow, p);
    bool views = GetGraphView() != nullptr;
    ShortRect client = GetWindowClientRect(GraphPaneWindow);
    // Alt is tested before Control, so with both held and no Shift the axis branch runs; a
    // whole-area zone is made only when a graph view exists. Otherwise the graph set's zones are
    // used, with the pointer at {0,0} when it is not known.
    if (GetEquationView() && alt && !shift) {
        SetRegionEmpty(GraphHitRegion);
        if (views)
            SetRegionToRect(AxisHitRegion, client);
    } else if (GetEquationView() && control && !shift) {
        SetRegionEmpty(AxisHitRegion);
        if (views)
            SetRegionToRect(GraphHitRegion, client);
    } else {
        FillAxisHitRegion(AxisHitRegion);
        FillGraphHitRegion(GraphHitRegion, p);
    }
    // Under a demonstration without user control the zones are still rebuilt, but the cursor is
    // left alone.
    if (IsDemoRunning() && !GetDocState()->DemoUserControl)
        return;
    // With askWindowSystem false, pointerKnown is false and the function always ends here.
    if (!pointerKnown || !PointInShortRect(p, client))
        return;
    SetGraphPaneCursor(p);
}

void UpdateTermDragRegion()
{
    if (CanDragSelectedTerm())
        SetRegionToRect(TermDragRegion, GetSelectionRect());
    else
        SetRegionEmpty(TermDragRegion);
}

void SetEquationPaneCursor(ShortPoint p, bool dragging)
{
    WindowHandle pane = GetEquationView();
    if (PointInRegion(p, TermDragRegion))
        SetCursor(pane, dragging ? ClosedHandCursor : OpenHandCursor);
    else if (IsPointInCurrentTable(p))
        SetCursor(pane, UpDownCursor);
    else
        SetCursor(pane, ArrowCursor);
}

void SetGraphPaneWindow(WindowHandle window)
{
    GraphPaneWindow = window;
}

void ForgetGraphPaneWindow(WindowHandle window)
{
    // Each name is cleared only when it is this window, so forgetting an older window keeps a
    // newer one.
    if (GraphPaneWindow == window)
        GraphPaneWindow = nullptr;
    DocState* doc = GetDocState();
    if (doc->GraphPaneWindow == window)
        doc->GraphPaneWindow = nullptr;
}

void RedrawGraphPane()
{
    RedrawGraphPaneWith(GetDocState(), 2);
}

void RedrawGraphPaneWith(DocState* doc, int32_t part)
{
    // A drawing in parts goes on in a hidden pane too, so that it ends.
    const bool shown = doc->IsGraphPaneShown();
    // RedrawGraphPane passes part 2, so a hidden pane is skipped entirely; only part 6 is drawn
    // while hidden, and nothing is presented.
    if (!shown && part != 6)
        return;
    // The port's context stays aside until the function returns, so PresentGraphPane also runs
    // without it.
    PortDCAside aside;
    if (doc->Graphs)
        doc->Graphs->Draw(part, 1);
    if (shown)
        PresentGraphPane(nullptr);
}

void DrawGraphViewsDetached(DocState* doc)
{
    PortDCAside aside;
    // The same drawing as RedrawGraphPane's, with no shown check and no present.
    if (doc->Graphs)
        doc->Graphs->Draw(2, 1);
}

OffscreenSurface* GetGraphPaneSurface(DocState*)
{
    return GraphPaneSurface;
}

void RecordGraphPaneSurface(OffscreenSurface* surface)
{
    GraphPaneSurface = surface;
}

void PlayClickSound()
{
    PlaySoundResource("click");
}

bool IsDemoInForeground()
{
    CMainFrame* frame = GetMainFrame();
    // Without a main frame the answer is false.
    return frame && IsMainFrameForegroundDuringDemo(frame);
}

CMainFrame* GetAppMainFrame()
{
    return GetMainFrame();
}

void SyncGraphBarSlider()
{
    CMainFrame* frame = GetMainFrame();
    if (!frame)
        return;
    DocState* doc = GetDocState();
    // The document's slider variable is narrowed to char for the frame.
    SetMainFrameSlider(frame, doc->SliderMin, doc->SliderMax, doc->SliderSteps,
                       static_cast<char>(doc->SliderVariable));
}
