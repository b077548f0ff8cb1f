#include "app/CGraphView.h"

#include "app/C4DControls.h"
#include "app/CMainFrame.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "app/DemoPlayer.h"
#include "app/FrameDocumentCalls.h"
#include "app/GraphPaneServices.h"
#include "app/ShellServices.h"
#include "CoreUtilities/Clock.h"
#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/SystemInfo.h"
#include "document/DocState.h"
#include "drawing/DDUtils.h"
#include "drawing/DibImage.h"
#include "drawing/TypesetDCScope.h"
#include "editor/COndrelView.h"
#include "editor/EditorKeyEvents.h"
#include "editor/EquationViewServices.h"
#include "graphmodel/A4DGraphView.h"
#include "graphmodel/AGraphView.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"
#include "graphs2d/PanePixels.h"
#include "platform/CDib.h"
#include "platform/MessageBox.h"
#include "platform/WindowPaint.h"
#include "platform/WindowQueries.h"
#include "rendering/FrameBackground.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QSplitter>

#include <algorithm>
#include <memory>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A look around the views: a change that ends where the file is marks nothing.
void BeginLook()
{
    if (COndrelDoc* document = GetDocument())
        document->BeginLook();
}

void EndLook()
{
    if (COndrelDoc* document = GetDocument())
        document->EndLook();
}

bool DirectDrawAttached = false;
// The idle step's view of a drag: where the cursor rested last, and when a
// move outside the pane may be sent next.
ShortPoint IdleDragPoint{-32768, -32768};
uint32_t NextOutsideMove = 0;
constexpr uint32_t kOutsideMoveMs = 30;

// While a demonstration runs, real presses are ignored unless the document
// lets the user take part.
bool DemoRefusesUserInput()
{
    return IsDemoRunning() && !GetDocState()->DemoUserControl && !DemoMouseMessage && !IsUserMouseActive();
}

// Only files named *.bmp, in any case; a name that is the extension alone is not one.
bool IsBitmapFileName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.size() > 4 && name.right(4).toLower() == QLatin1String(".bmp");
}

}  // namespace

PictureHandle ImageToPicture(const QImage& source)
{
    if (source.isNull() || source.width() > CDib::kMaxSide || source.height() > CDib::kMaxSide)
        return nullptr;
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    ShortRect r;
    SetShortRect(r, 0, 0, image.height(), image.width());
    PictureHandle picture = NewPictureHandle(r);
    if (!picture)
        return nullptr;
    auto* header = static_cast<DibHeader*>(LockGlobalHandle(picture));
    auto* bits = reinterpret_cast<uint32_t*>(GetPackedDibBits(header));
    int w = image.width(), h = image.height();
    for (int row = 0; row < h; ++row) {
        const auto* in = reinterpret_cast<const uint32_t*>(image.constScanLine(row));
        uint32_t* out = bits + static_cast<size_t>(h - 1 - row) * w;
        for (int x = 0; x < w; ++x)
            out[x] = in[x] | 0xFF000000u;
    }
    UnlockGlobalHandle(picture);
    return picture;
}

QImage PictureToImage(PictureHandle picture)
{
    if (!picture)
        return QImage();
    ShortRect bounds;
    GetPictureBounds(picture, bounds);
    int w = ShortRectWidth(bounds), h = ShortRectHeight(bounds);
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    auto* header = static_cast<DibHeader*>(LockGlobalHandle(picture));
    const uint8_t* bits = GetPackedDibBits(header);
    for (int row = 0; row < h; ++row)
        std::memcpy(image.scanLine(row), bits + static_cast<size_t>(h - 1 - row) * w * 4, static_cast<size_t>(w) * 4);
    UnlockGlobalHandle(picture);
    return image;
}

QSize PrintedPictureSize(int w, int h, QSizeF printerDpi, QSizeF screenDpi, QSize page)
{
    // Each ratio in single precision and each product truncated, so that a
    // picture keeps its physical size.
    auto scale = [](double printer, int pixels, double screen) {
        return static_cast<int>(printer * static_cast<float>(pixels / screen));
    };
    int64_t width = scale(printerDpi.width(), w, screenDpi.width());
    int64_t height = scale(printerDpi.height(), h, screenDpi.height());
    if (width > page.width() && width > 0) {
        height = height * page.width() / width;
        width = page.width();
    }
    if (height > page.height() && height > 0) {
        width = width * page.height() / height;
        height = page.height();
    }
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

CGraphView::CGraphView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GraphPane"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    SetGraphView(this);
}

CGraphView::~CGraphView()
{
    DocState* doc = GetDocState();
    if (GraphSet* graphs = Graphs())
        graphs->ReleaseRenderResources();
    if (doc->GraphPaneWindow == this) {
        DisposeDibImage(doc->graphPaneImage);
        doc->graphPaneImage = nullptr;
    }
    // A frame deleted without the application's exit (a test's) had left
    // both naming this window, and the next pane's first resize used it.
    ForgetGraphPaneWindow(this);
    ReleaseSurfaces();
    FreeGlobalHandle(m_printPicture);
    if (GetGraphView() == this)
        SetGraphView(nullptr);
    if (CurrentPort == &m_drawing)
        SetCurrentPort(nullptr);
    if (GetGraphPaneSurface(nullptr) == &m_drawing)
        RecordGraphPaneSurface(nullptr);
    if (GetClipperWindow() == this) {
        ReleasePrimarySurface();
        DirectDrawAttached = false;
    }
}

GraphSet* CGraphView::Graphs() const
{
    return dynamic_cast<GraphSet*>(GetDocState()->Graphs);
}

ShortPoint CGraphView::DevicePoint(QPointF logical) const
{
    QPointF p = logical * devicePixelRatioF();
    return ShortPoint{SaturateToShort(static_cast<int32_t>(std::clamp(std::floor(p.y()), -1e9, 1e9))),
                      SaturateToShort(static_cast<int32_t>(std::clamp(std::floor(p.x()), -1e9, 1e9)))};
}

void CGraphView::ReleaseSurfaces()
{
    ReleaseSurfaceInterfaces(m_drawing);
    ReleaseSurfaceInterfaces(m_presentation);
}

bool CGraphView::AttachDirectDraw()
{
    if (!SetClipperWindow(this))
        return false;
    SetCurrentPort(&m_drawing);
    RecordGraphPaneSurface(&m_drawing);
    DirectDrawAttached = true;
    return true;
}

bool CGraphView::Shows4DPanel() const
{
    GraphSet* graphs = Graphs();
    return graphs && graphs->HasViews() && graphs->Shows4DView();
}

void CGraphView::Place4DPanel()
{
    const bool shown = Shows4DPanel();
    // The panel is built when a 4D view first shows: most sessions never
    // need its sliders and pictures.
    if (!m_4dPanel) {
        if (!shown)
            return;
        m_4dPanel = new C4DControls(this);
    }
    m_4dPanel->setGeometry(shown ? width() - C4DControls::kWidth : width(), 0, C4DControls::kWidth, height());
    m_4dPanel->setVisible(shown);
    if (shown) {
        GraphSet* graphs = Graphs();
        m_4dPanel->SetCheckStates(graphs->view4D->showAxes, graphs->view4D->showGrid);
        m_4dPanel->repaint();
    }
}

bool CGraphView::UpdateLayoutRect()
{
    // The whole client area, narrowed on the right by the 4D panel while
    // the 4D view is shown.
    ShortRect layout = GetWindowClientRect(this);
    if (Shows4DPanel()) {
        const int panel = static_cast<int>(C4DControls::kWidth * devicePixelRatioF());
        layout.right = static_cast<int16_t>(std::max<int>(layout.left, layout.right - panel));
    }
    DocState* doc = GetDocState();
    if (EqualShortRects(layout, doc->graphPaneRect))
        return false;
    GraphSet* graphs = Graphs();
    double middles[2][2] = {};
    if (graphs && m_keepCentres) {
        for (int i = 0; i < 2; ++i) {
            double edges[4];
            graphs->views2D[i]->GetEdges(edges);
            middles[i][0] = (edges[0] + edges[1]) / 2;
            middles[i][1] = (edges[2] + edges[3]) / 2;
        }
    }
    if (graphs)
        graphs->SetLayoutRect(layout);
    if (graphs && m_keepCentres) {
        for (int i = 0; i < 2; ++i) {
            A2DGraphView* view = graphs->views2D[i];
            if (ShortRectWidth(view->rect) <= 1 || ShortRectHeight(view->rect) <= 1)
                continue;
            double edges[4];
            view->GetEdges(edges);
            view->xMin += middles[i][0] - (edges[0] + edges[1]) / 2;
            view->yMin += middles[i][1] - (edges[2] + edges[3]) / 2;
            view->UpdateScaleAndOrigin();
            view->UpdateMappings();
        }
    }
    doc->graphPaneRect = layout;
    return true;
}

void CGraphView::KeepViewCentres()
{
    m_keepCentres = true;
    // The splitter lays the panes out at once or in the events it posts
    // now; once those are handled the views are free again.
    QMetaObject::invokeMethod(
        this,
        [this] { QMetaObject::invokeMethod(this, [this] { m_keepCentres = false; }, Qt::QueuedConnection); },
        Qt::QueuedConnection);
}

namespace {

bool HoldsPixelsFor(const OffscreenSurface& surface, const ShortRect& client)
{
    return surface.memory && !surface.lost && ShortRectWidth(surface.bounds) == ShortRectWidth(client) &&
           ShortRectHeight(surface.bounds) == ShortRectHeight(client);
}

}  // namespace

bool CGraphView::IsNotReady()
{
    SettleSurfaces();
    return m_notReady;
}

OffscreenSurface* CGraphView::Surface()
{
    SettleSurfaces();
    return m_notReady ? nullptr : &m_drawing;
}

void CGraphView::SettleSurfaces()
{
    if (m_rebuildDeferred)
        RebuildSurfaces(false, GetWindowClientRect(this));
}

void CGraphView::RebuildSurfaces(bool force, const ShortRect& client)
{
    m_rebuildDeferred = false;
    // The 2D views size their grid, lines and text by it before they are
    // laid out.
    SetPanePixelRatio(devicePixelRatioF());
    Place4DPanel();
    bool changed = UpdateLayoutRect();
    // A pane made after another of the same size (the document keeps the
    // rectangle) has no surfaces of its own yet.
    const bool unmade = !m_drawing.memory && !m_drawing.lost;
    if (!changed && !force && !unmade)
        return;
    DocState* doc = GetDocState();
    DisposeDibImage(doc->graphPaneImage);
    doc->graphPaneImage = IsShortRectEmpty(doc->graphPaneRect) ? nullptr : NewDibImage(doc->graphPaneRect);

    // The first call attaches the pane to the surface service; unlike the
    // message order this was written for, a window may be sized only once,
    // so the surfaces are made in the same call.
    if (!DirectDrawAttached && !AttachDirectDraw()) {
        ShowMessageBox("Could not initialize Direct Draw!", "Vellumor", MessageBoxIcon::Error);
        std::abort();
    }
    bool made = SurfaceMade(m_drawing);
    if (IsShortRectEmpty(client)) {
        if (made) {
            m_regraphWhenShown = m_regraphWhenShown || doc->DrawGraph;
            DocClearGraphs(doc);
            ReleaseSurfaces();
        }
        m_notReady = 1;
    } else {
        // Surfaces of the client's size are kept: a layout redone at the same
        // size (after every new line) only draws them again.
        // The presented copy is made when first needed (Present): until
        // then it follows no size.
        const bool copyMade = SurfaceMade(m_presentation);
        const bool kept = HoldsPixelsFor(m_drawing, client) && (!copyMade || HoldsPixelsFor(m_presentation, client));
        bool ok = kept || (made ? RecreatePaneSurface(this, m_drawing) &&
                                      (!copyMade || RecreatePaneSurface(this, m_presentation))
                                : CreatePaneSurface(this, m_drawing));
        m_notReady = ok ? 0 : 1;
        if (!ok)
            return;
        // White until the graph set draws: a pane without views shows paper.
        PixelBuffer pixels{reinterpret_cast<uint8_t*>(m_drawing.memory), 4 * ShortRectWidth(m_drawing.bounds),
                           ShortRectWidth(m_drawing.bounds), ShortRectHeight(m_drawing.bounds)};
        // The fill writes every page of new memory: all at once.
        if (!kept)
            FaultInAtOnce(m_drawing.memory, static_cast<size_t>(pixels.rowBytes) * pixels.height);
        FillRect32(pixels, m_drawing.bounds, 0xFFFFFFFFu);
        if (GraphSet* graphs = Graphs()) {
            graphs->ResizeViews();
            graphs->WaitAndUploadMeshes(30, false);
        }
        // Before the pane's first paint, which sets the cursor, the window
        // system is not asked: the pane is sized several times as the window
        // first shows, each time waiting for its answers.
        UpdateGraphPaneCursor(m_painted);
        if (m_regraphWhenShown && doc->IsGraphPaneShown()) {
            m_regraphWhenShown = false;
            doc->DrawGraph = false;
            DrawGraph();
        }
    }
    // Shown graphs follow the new size; with none there is no work to wait for.
    if (doc->DrawGraph)
        doc->SetGraphWorkPending();
    m_presentPending = false;
    update();
}

void CGraphView::DrawPane(const ShortRect*)
{
    DrawGraphViewsDetached(GetDocState());
    PresentGraphPane(nullptr);
    UpdateGraphPaneCursor();
    // The views changed between 4D and the others: the panel and the
    // layout follow once this paint is over.
    if (Shows4DPanel() != (m_4dPanel && m_4dPanel->isVisible()))
        PostRebuildSurfaces();
}

void CGraphView::PostRebuildSurfaces()
{
    // One rebuild waits at a time: it takes the size the pane has when it
    // runs, so more posted meanwhile would only fill the same surfaces
    // again. A document read posted one for each text block, and ran them
    // all between its steps.
    if (m_rebuildPosted)
        return;
    m_rebuildPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildPosted = false;
            RebuildSurfaces(true, GetWindowClientRect(this));
        },
        Qt::QueuedConnection);
}

void CGraphView::Present()
{
    // A drawing in parts is shown once whole; the pane keeps the last one.
    GraphSet* graphs = Graphs();
    const bool partial = graphs && graphs->DrawsInParts();
    if (m_notReady || (partial && WindowBeingPainted() != this))
        return;
    // Until a picture must outlast the drawing (shown later, or kept while
    // the next is drawn in parts), the pane shows the drawing itself: the
    // copy's memory and its filling are spared, and most sessions without
    // graphs never need it.
    const bool copyMade = SurfaceMade(m_presentation);
    const bool direct = !copyMade && !partial && WindowBeingPainted() == this;
    if (!direct) {
        if (!copyMade && !CreatePaneSurface(this, m_presentation))
            return;
        // A copy made while a drawing is in parts starts from what the
        // drawing holds, the last whole picture's paper, not from black.
        if ((!partial || !copyMade) && !CopySurface(m_drawing, m_presentation))
            return;
    }
    if (WindowBeingPainted() != this) {
        m_presentPending = true;
        // Shown now, so that what the program calls drawn is on the screen;
        // only inside another window's painting is it left for later.
        if (WindowBeingPainted() == nullptr && isVisible())
            repaint();
        else
            update();
        return;
    }
    // With a second view the pane shows the views only, on button face.
    ShortRect second{0, 0, 0, 0};
    if (graphs)
        graphs->GetViewRect(second, WhichSecond);
    Region views = graphs && !IsShortRectEmpty(second) ? NewRegion() : nullptr;
    if (views)
        graphs->GetViewFrameRegion(views);
    PaintSurfaceToWindow(direct ? m_drawing : m_presentation, views);
    DisposeRegion(views);
}

void CGraphView::CheckDisplayChange()
{
    qreal ratio = devicePixelRatioF();
    if (m_pixelRatio != 0 && ratio != m_pixelRatio)
        OnDisplayChange();
    m_pixelRatio = ratio;
}

void CGraphView::paintEvent(QPaintEvent*)
{
    const bool first = !m_painted;
    m_painted = true;
    CheckDisplayChange();
    SettleSurfaces();
    WindowPaintScope scope(this);
    if (m_notReady) {
        QPainter(this).fillRect(rect(), palette().window());
        return;
    }
    if (m_presentPending) {
        // The graph set drew and presented already; this paint shows it.
        m_presentPending = false;
        PaintSurfaceToWindow(m_presentation, nullptr);
        // The sizing before it left the cursor to the first paint.
        if (first)
            UpdateGraphPaneCursor();
        return;
    }
    DrawPane(nullptr);
}

// The pane that has the keyboard says so on the divider beside it, in the
// selection's colour: every pixel of the pane itself is the picture.
void CGraphView::ShowFocusMark(bool shown)
{
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    QSplitterHandle* divider = splitter && splitter->count() > 1 ? splitter->handle(1) : nullptr;
    if (!divider)
        return;
    QPalette colours = splitter->palette();
    if (shown)
        colours.setColor(QPalette::Window, colours.color(QPalette::Highlight));
    divider->setAutoFillBackground(shown);
    divider->setPalette(colours);
    divider->update();
}

void CGraphView::focusInEvent(QFocusEvent* event)
{
    ShowFocusMark(true);
    QWidget::focusInEvent(event);
}

void CGraphView::focusOutEvent(QFocusEvent* event)
{
    ShowFocusMark(false);
    QWidget::focusOutEvent(event);
}

void CGraphView::resizeEvent(QResizeEvent*)
{
    CheckDisplayChange();
    m_clientRect = GetWindowClientRect(this);
    // A pane in a window that is being shown is sized again by the window's
    // layout before it paints: its surfaces wait for that size.
    if (isVisible() || !parentWidget()) {
        RebuildSurfaces(false, m_clientRect);
        return;
    }
    if (!m_rebuildDeferred) {
        m_rebuildDeferred = true;
        QMetaObject::invokeMethod(this, &CGraphView::SettleSurfaces, Qt::QueuedConnection);
    }
}

void CGraphView::OnDisplayChange()
{
    DocState* doc = GetDocState();
    bool graphsShown = doc->DrawGraph;
    DocClearGraphs(doc);
    ReleaseSurfaceInterfaces(m_presentation);
    if (!ReinitDirectDraw())
        return;
    SetClipperWindow(this);
    DisplayChangeInProgress = 1;
    if (GraphSet* graphs = Graphs())
        graphs->ReleaseRenderResources();
    RebuildSurfaces(true, GetWindowClientRect(this));
    DisplayChangeInProgress = 0;
    if (graphsShown) {
        doc->DrawGraph = false;
        DrawGraph();
    }
}

bool CGraphView::OnIdleStep(int)
{
    if (IsNotReady())
        return false;
    if (m_dragging && GetCaptureWindow() == this) {
        ShortPoint p;
        GetCursorPositionIn(this, p);
        if (PointInShortRect(p, GetWindowClientRect(this))) {
            // A resting pointer still moves the view, as a drag expects.
            if (p.h == IdleDragPoint.h && p.v == IdleDragPoint.v)
                HandleMove(p, true);
            IdleDragPoint = p;
        } else if (uint32_t now = SystemTickCount(); now >= NextOutsideMove) {
            HandleMove(p, true);
            NextOutsideMove = now + kOutsideMoveMs;
        }
    }
    GetDocState()->IdleTick();
    GraphSet* graphs = Graphs();
    return (graphs && graphs->IsBusy()) || GetDocState()->IsAnimating() || IsDemoRunning();
}

void CGraphView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || DemoRefusesUserInput()) {
        QWidget::mousePressEvent(event);
        return;
    }
    grabMouse();
    m_dragging = true;
    Qt::KeyboardModifiers keys = event->modifiers();
    uint8_t shift = keys & Qt::ShiftModifier ? 1 : 0;
    uint8_t ctrl = keys & Qt::ControlModifier ? 1 : 0;
    uint8_t alt = keys & Qt::AltModifier ? 1 : 0;
    ShortPoint p = DevicePoint(event->position());
    m_lastMouse = p;
    // Control grabs a graph anywhere, Alt drags the axes, Shift draws a zoom box.
    ViewMouseEvent press{p, ctrl, alt, ctrl, shift, 0};
    BeginLook();
    TypesetDCScope typeset(true);
    if (GraphSet* graphs = Graphs())
        graphs->MouseDown(press);
}

void CGraphView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || DemoRefusesUserInput()) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    Qt::KeyboardModifiers keys = event->modifiers();
    uint8_t shift = keys & Qt::ShiftModifier ? 1 : 0;
    uint8_t ctrl = keys & Qt::ControlModifier ? 1 : 0;
    ViewMouseEvent press{DevicePoint(event->position()), 0, shift, ctrl, shift, 1};
    // The second press of a double click is a press too: the release follows.
    grabMouse();
    m_dragging = true;
    m_lastMouse = press.point;
    BeginLook();
    TypesetDCScope typeset(true);
    if (GraphSet* graphs = Graphs())
        graphs->MouseDown(press);
}

void CGraphView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (COndrelApp* app = GetApp(); app && app->MainFrame())
            app->MainFrame()->FocusEquationPane();
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    releaseMouse();
    bool wasDragging = m_dragging;
    m_dragging = false;
    if (!wasDragging || DemoRefusesUserInput())
        return;
    if (GraphSet* graphs = Graphs())
        graphs->MouseUp(DevicePoint(event->position()));
    EndLook();
    // The pane clicked has the keyboard: its zoom keys act on it.
    setFocus(Qt::MouseFocusReason);
}

void CGraphView::mouseMoveEvent(QMouseEvent* event)
{
    HandleMove(DevicePoint(event->position()), event->buttons() != Qt::NoButton);
}

void CGraphView::wheelEvent(QWheelEvent* event)
{
    GraphSet* graphs = Graphs();
    if (!graphs || m_notReady || m_dragging || DemoRefusesUserInput()) {
        event->ignore();
        return;
    }
    const ShortPoint p = DevicePoint(event->position());
    ShortRect first{0, 0, 0, 0}, second{0, 0, 0, 0};
    graphs->GetViewRect(first, WhichActive);
    if (graphs->HasSecondView())
        graphs->GetViewRect(second, WhichSecond);
    const int32_t which = PointInShortRect(p, first) ? WhichActive : PointInShortRect(p, second) ? WhichSecond : -1;
    event->accept();
    if (which < 0)
        return;
    constexpr int kNotch = 120;
    m_wheelRemainder += event->angleDelta().y();
    BeginLook();
    while (m_wheelRemainder >= kNotch || m_wheelRemainder <= -kNotch) {
        const bool in = m_wheelRemainder > 0;
        m_wheelRemainder += in ? -kNotch : kNotch;
        ZoomViews(in ? 0 : 3, which);
    }
    EndLook();
}

void CGraphView::ZoomViews(int32_t code, int32_t which)
{
    GraphSet* graphs = Graphs();
    if (!graphs || m_notReady)
        return;
    TypesetDCScope typeset(true);
    graphs->Zoom(code, which);
    update();
}

void CGraphView::HandleMove(ShortPoint p, bool buttonDown)
{
    if (!buttonDown && !DemoRefusesUserInput())
        UpdateGraphPaneCursor();
    TypesetDCScope typeset(true);
    if (GraphSet* graphs = Graphs())
        graphs->MouseMove(p.h, p.v);
    m_lastMouse = p;
}

namespace {

// The arrow keys alone move the view a step that way (a 3D view spins).
QPoint ArrowKeyStep(const QKeyEvent* key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    switch (key->key()) {
    case Qt::Key_Left: return {-1, 0};
    case Qt::Key_Right: return {1, 0};
    case Qt::Key_Up: return {0, -1};
    case Qt::Key_Down: return {0, 1};
    default: return {};
    }
}

}  // namespace

bool CGraphView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && ZoomKeyDirection(*static_cast<QKeyEvent*>(event)) != 0) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

// Alt and Control change what a drag does, so the cursor follows them.
void CGraphView::keyPressEvent(QKeyEvent* event)
{
    UpdateGraphPaneCursor();
    if (const int direction = ZoomKeyDirection(*event)) {
        event->accept();
        if (!DemoRefusesUserInput()) {
            BeginLook();
            ZoomViews(direction > 0 ? 0 : 3, WhichBoth);
            EndLook();
        }
        return;
    }
    if (const QPoint step = ArrowKeyStep(event); !step.isNull()) {
        event->accept();
        GraphSet* graphs = Graphs();
        if (graphs && graphs->active && !m_notReady && !m_dragging && !DemoRefusesUserInput()) {
            BeginLook();
            TypesetDCScope typeset(true);
            graphs->active->Scroll(step.x(), step.y());
            // The spin it sets is saved with the document.
            NoteViewModified(true);
            EndLook();
            update();
        }
        return;
    }
    // Any other key that types or edits belongs to the equations: they take
    // the keyboard back with it, as a click there would.
    const bool modifierAlone = event->key() == Qt::Key_Control || event->key() == Qt::Key_Shift ||
                               event->key() == Qt::Key_Alt || event->key() == Qt::Key_Meta ||
                               event->key() == Qt::Key_AltGr;
    if (COndrelView* pane = GetEquationView(); pane && !modifierAlone && !(event->modifiers() & Qt::AltModifier)) {
        pane->setFocus(Qt::OtherFocusReason);
        const std::unique_ptr<QKeyEvent> copy(event->clone());
        QCoreApplication::sendEvent(pane, copy.get());
        return;
    }
    QWidget::keyPressEvent(event);
}

void CGraphView::keyReleaseEvent(QKeyEvent* event)
{
    UpdateGraphPaneCursor();
    QWidget::keyReleaseEvent(event);
}

void CGraphView::DrawGraph()
{
    DocState* doc = GetDocState();
    if (doc->DrawGraph)
        return;
    {
        TypesetDCScope typeset(true);
        doc->BeginGraphing();
    }
    update();
    doc->SetGraphWorkPending();
    if (COndrelView* pane = GetEquationView())
        pane->update();
}

void CGraphView::ClearGraphsAndRedraw()
{
    DocState* doc = GetDocState();
    if (doc->Graphs)
        doc->Graphs->ClearAllGraphs();
    doc->DrawGraph = false;
    doc->GraphWorkPending = false;
    update();
    if (COndrelView* pane = GetEquationView())
        pane->update();
}

PictureHandle CGraphView::MakeDIB(int which)
{
    if (IsNotReady())
        return nullptr;
    GraphSet* graphs = Graphs();
    // A copy is of the whole picture: a drawing in parts is finished first.
    while (graphs && graphs->DrawsInParts())
        RedrawGraphPaneWith(GetDocState(), 6);
    ShortRect area = m_drawing.bounds;
    if (which != WhichBoth) {
        if (!graphs)
            return nullptr;
        graphs->GetViewRect(area, which);
        ShortRect inside;
        if (!IntersectShortRects(area, m_drawing.bounds, inside))
            return nullptr;
        area = inside;
    }
    ShortRect size;
    SetShortRect(size, 0, 0, ShortRectHeight(area), ShortRectWidth(area));
    if (IsShortRectEmpty(size))
        return nullptr;
    PictureHandle picture = AllocPictureHandle(size);
    if (!picture)
        return nullptr;
    auto* header = static_cast<DibHeader*>(LockGlobalHandle(picture));
    PixelBuffer out{GetPackedDibBits(header), 4 * ShortRectWidth(size), ShortRectWidth(size), ShortRectHeight(size)};
    // A view: from where it draws. The whole pane: the drawing surface, then
    // each view that draws through a window of its own from the pane image.
    // Both hold the pane's rows from the top; the picture's run from the
    // bottom.
    auto copyRows = [&](const uint8_t* pixels, int32_t rowBytes, const ShortRect& r, int x, int y) {
        CopyRectRows(pixels, rowBytes, r, out, x, ShortRectHeight(size) - y - ShortRectHeight(r), true);
    };
    auto copyFromSurface = [&](const ShortRect& r, int x, int y) {
        if (!LockDDSurface(m_drawing))
            return;
        copyRows(m_drawing.pixels, m_drawing.rowBytes, r, x, y);
        UnlockDDSurface(m_drawing);
    };
    auto copyView = [&](int view, bool ownWindow) {
        ShortRect r;
        graphs->GetViewRect(r, view);
        ShortRect inside;
        if (!IntersectShortRects(r, m_drawing.bounds, inside))
            return;
        int x = inside.left - area.left, y = inside.top - area.top;
        DibImage* image = GetDocState()->graphPaneImage;
        if (!ownWindow || !image) {
            copyFromSurface(inside, x, y);
            return;
        }
        graphs->RefreshGLWindows(view);
        ShortRect imageRect, rows;
        SetShortRect(imageRect, 0, 0, SaturateToShort(std::abs(image->header.biHeight)),
                     SaturateToShort(image->header.biWidth));
        if (IntersectShortRects(inside, imageRect, rows))
            copyRows(reinterpret_cast<const uint8_t*>(image->pixels), GetDibImageRowBytes(image), rows,
                     x + rows.left - inside.left, y + rows.top - inside.top);
    };
    if (which == WhichBoth) {
        copyFromSurface(area, 0, 0);
        if (graphs && graphs->ActiveViewHasOwnWindow())
            copyView(WhichActive, true);
        if (graphs && graphs->SecondViewHasOwnWindow())
            copyView(WhichSecond, true);
        // The 4D panel stands over the pane, not in the picture: the view's
        // background goes on under it.
        if (Shows4DPanel()) {
            ShortRect view;
            graphs->GetViewRect(view, WhichActive);
            const DocState& doc = *GetDocState();
            const bool openGL = graphs->ActiveViewHasOwnWindow();
            for (int y = area.top; y < area.bottom; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(
                    out.pixels + static_cast<ptrdiff_t>(out.height - 1 - (y - area.top)) * out.rowBytes);
                for (int x = std::max<int>(view.right, area.left); x < area.right; ++x)
                    row[x - area.left] = ViewBackgroundPixel(doc, view, x, y, openGL);
            }
        }
    } else {
        copyView(which, which == WhichActive ? graphs->ActiveViewHasOwnWindow() : graphs->SecondViewHasOwnWindow());
    }
    UnlockGlobalHandle(picture);
    return picture;
}

bool CGraphView::CopyToClipboard(int which)
{
    // Nothing to copy is not a failure; a picture refused by the budget has
    // posted failure 36.
    PictureHandle picture = MakeDIB(which);
    if (!picture)
        return false;
    QImage image = PictureToImage(picture);
    FreeGlobalHandle(picture);
    if (image.isNull()) {
        PostFailure(36);
        return false;
    }
    QGuiApplication::clipboard()->setImage(image);
    return true;
}

bool CGraphView::DropPicture(PictureHandle picture, ShortPoint point)
{
    if (!picture)
        return false;
    DocState* doc = GetDocState();
    ShortRect first{0, 0, 0, 0}, second{0, 0, 0, 0};
    bool firstShown = doc->Graphs && doc->Graphs->IsViewShown(FirstView2D, &first);
    bool secondShown = doc->Graphs && doc->Graphs->IsViewShown(SecondView2D, &second);
    bool placed = false;
    if (firstShown || secondShown) {
        // The graph set places a copy in the 2D view under the point.
        for (auto [view, shown, r] : {std::tuple{FirstView2D, firstShown, first}, {SecondView2D, secondShown, second}})
            if (!placed && shown && PointInShortRect(point, r)) {
                doc->Graphs->DropPicture(view, picture, point);
                placed = true;
            }
    } else if (doc->IsEditingEquation()) {
        doc->SetCurrentLinePicture(picture);
        placed = true;
    }
    FreeGlobalHandle(picture);
    if (placed) {
        update();
        SetDocModified(true);
    }
    return placed;
}

bool CGraphView::DropBitmapFile(const QString& path, ShortPoint point)
{
    if (!IsBitmapFileName(path))
        return false;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    CDib dib;
    bool read = dib.Read(path.toUtf8().constData(), false) != 0;
    PictureHandle picture = read ? dib.MakePicture() : nullptr;
    QGuiApplication::restoreOverrideCursor();
    if (!read) {
        // A file the memory could not hold was read, not drawn: the read says so.
        PostFailure(dib.Failure() == FailureOutOfMemory ? FailureDocumentMemory : dib.Failure());
        return false;
    }
    bool placed = DropPicture(picture, point);
    GetDocState()->UpdateHasPictures();
    return placed;
}

void CGraphView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->hasImage() || data->hasUrls())
        event->acceptProposedAction();
}

void CGraphView::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void CGraphView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    ShortPoint point = DevicePoint(event->position());
    bool dropped = false;
    if (data->hasUrls()) {
        const QStringList paths = CMainFrame::DroppedFiles(event);
        if (!paths.isEmpty() && IsBitmapFileName(paths.first())) {
            dropped = DropBitmapFile(paths.first(), point);
        } else if (COndrelApp* app = GetApp(); app && app->MainFrame() && app->MainFrame()->DropFiles(event)) {
            // Documents, and files that are none, are the frame's, wherever
            // on the window they are dropped.
            return;
        }
    } else if (data->hasImage()) {
        dropped = DropPicture(ImageToPicture(qvariant_cast<QImage>(data->imageData())), point);
    }
    if (dropped)
        event->acceptProposedAction();
    else
        event->ignore();
}

int CGraphView::OnBeginPrinting()
{
    FreeGlobalHandle(m_printPicture);
    m_printPicture = GetDocState()->IsGraphPaneShown() ? MakeDIB(WhichBoth) : nullptr;
    return m_printPicture ? 1 : 0;
}

bool CGraphView::OnPrint(QPainter& painter, QSize page, int dpi)
{
    if (!m_printPicture)
        return false;
    QImage image = PictureToImage(m_printPicture);
    if (image.isNull())
        return false;
    qreal screen = logicalDpiX() * devicePixelRatioF();
    QSize size = PrintedPictureSize(image.width(), image.height(), QSizeF(dpi, dpi), QSizeF(screen, screen), page);
    // Thin lines and text in a lossy picture gain fringes on paper.
    painter.save();
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    painter.restore();
    return true;
}

void CGraphView::OnEndPrinting()
{
    FreeGlobalHandle(m_printPicture);
    m_printPicture = nullptr;
}

void InvalidateGraphPane()
{
    if (CGraphView* view = GetGraphView())
        view->update();
}

void InvalidateEquationPaneNoErase()
{
    if (COndrelView* pane = GetEquationView())
        pane->update();
}

void NoteViewModified(bool modified)
{
    COndrelDoc* document = GetDocument();
    if (document && modified)
        document->NoteViewChange();
    else
        SetDocModified(modified);
}

void SetDocModified(bool modified)
{
    if (COndrelDoc* document = GetDocument())
        document->SetModifiedFlag(modified);
    else if (QWidget* frame = reinterpret_cast<QWidget*>(GetMainFrame()))
        frame->setWindowModified(modified);
}

void DrawGraphInPane()
{
    if (CGraphView* view = GetGraphView())
        view->DrawGraph();
}
