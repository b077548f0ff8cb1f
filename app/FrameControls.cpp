/*
 * Connects the main frame to its graph bar and key palette and keeps them in step with the
 * document. ConnectGraphBar wires the bar's signals to frame handlers, installs document file
 * hooks that read and restore the animation slider, and gives the bar a callback that builds each
 * view's menu state. Command handlers act on the document's GraphSet, whose active and second
 * views are addressed as 0 and 1, then repaint the graph view and hand focus back to the editor.
 * Tab and Shift+Tab walk a fixed ring of focus stops; the key palette is made on first use and its
 * visibility kept in settings.
 */
#include "app/FrameControls.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "app/MovieRecorder.h"

#include "app/C4DControls.h"
#include "app/CDialog2dRange.h"
#include "app/CGraphView.h"
#include "app/CKeyPalette.h"
#include "app/CMainFrame.h"
#include "app/CNewGraphBar.h"
#include "app/COdSlider.h"
#include "app/CSliderDialog.h"
#include "app/CommandTable.h"
#include "app/DemoPlayer.h"
#include "document/DocState.h"
#include "document/DocumentFileHooks.h"
#include "document/DocumentHooks.h"
#include "editor/COndrelView.h"
#include "editor/EquationPaneInput.h"
#include "editor/EquationViewServices.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"
#include "platform/SettingsWrite.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSettings>

#include <algorithm>
#include <vector>

namespace {

void StoreKeypadVisible(bool visible)
{
    QSettings settings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
    // Stored as 1 or 0.
    settings.setValue(QStringLiteral("KeypadVisible"), visible ? 1 : 0);
    WriteSettings(settings);
}

GraphSet* Graphs()
{
    // Null when the document's Graphs is not a GraphSet, so every caller checks.
    return dynamic_cast<GraphSet*>(GetDocState()->Graphs);
}

// The view of a view index: 0 the active view, 1 the second.
AGraphView* ViewAt(const GraphSet* graphs, int32_t view)
{
    // Any index other than 0 gives the second view.
    return view == 0 ? graphs->active : graphs->second;
}

bool Is2DView(const GraphSet* graphs, const AGraphView* view)
{
    // A null view is never 2D; a 2D view is one of the two views2D.
    return view && (view == graphs->views2D[0] || view == graphs->views2D[1]);
}

// Redraws the zoom pictures when Ctrl or Shift goes down or up anywhere.
class ModifierWatch : public QObject {
public:
    // Parented to the frame, so it is deleted with it.
    explicit ModifierWatch(CMainFrame* frame) : QObject(frame), m_frame(frame) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // The zoom buttons read Ctrl and Shift, so only those keys redraw them.
            if (key == Qt::Key_Control || key == Qt::Key_Shift)
                m_frame->UpdateZoomButtons();
        }
        // The base filter returns false, so the event still reaches its target.
        return QObject::eventFilter(watched, event);
    }

private:
    CMainFrame* m_frame;
};

}  // namespace

void CMainFrame::ConnectGraphBar()
{
    CNewGraphBar* bar = m_graphBar;
    // Installed on the whole application, so the key is seen whichever widget has the focus.
    QCoreApplication::instance()->installEventFilter(new ModifierWatch(this));
    connect(bar, &CNewGraphBar::CommandClicked, this, &CMainFrame::OnGraphBarCommand);
    connect(bar, &CNewGraphBar::ViewMenuCommand, this, &CMainFrame::OnGraphBarViewCommand);
    connect(bar, &CNewGraphBar::AnimateClicked, this, [this](bool ctrl, bool shift) {
        // The command table is asked first, so the Animate button does nothing while its command
        // is disabled.
        if (!IsCommandEnabled(32788, ReadCommandContext(this)))
            return;
        GetDocState()->AnimateGraph(ctrl, shift);
        ::UpdateGraphBar();
    });
    connect(bar, &CNewGraphBar::GraphClicked, this, [this] {
        if (m_graphView)
            m_graphView->DrawGraph();
    });
    connect(bar, &CNewGraphBar::StopDemoClicked, this, &CMainFrame::StopDemo);
    connect(bar, &CNewGraphBar::StopAnimationRequested, this, &CMainFrame::StopAnimation);
    connect(bar, &CNewGraphBar::SliderMoved, this, &CMainFrame::OnGraphBarSliderMoved);
    // Queued: the command runs after the bar's own signal handling has returned.
    connect(bar, &CNewGraphBar::DrawGraphRequested, this, [this] { RunCommand(32795); }, Qt::QueuedConnection);
    // Documents keep the slider's position only while there is a slider.
    DocumentFileHooks& file = GetDocumentFileHooks();
    // Without a bar the hook reads 0.
    file.getAnimationSliderValue = [] {
        CMainFrame* frame = GetMainFrame();
        return frame && frame->GraphBar() ? frame->GraphBar()->GetSliderPos() : 0;
    };
    file.setAnimationSliderPos = &SetAnimationSliderPos;
    connect(bar, &QObject::destroyed, [] {
        GetDocumentFileHooks().getAnimationSliderValue = nullptr;
        GetDocumentFileHooks().setAnimationSliderPos = nullptr;
    });
    // Built afresh each time for view 0 or 1; without a GraphSet the default state comes back.
    bar->SetViewMenuState([](int32_t view) {
        GraphBarViewMenuState state;
        const GraphSet* graphs = Graphs();
        if (!graphs)
            return state;
        const AGraphView* mine = ViewAt(graphs, view);
        const AGraphView* other = ViewAt(graphs, 1 - view);
        state.axesShown = graphs->AreAxesShown(view);
        state.paperShown = graphs->IsGraphPaperShown(view);
        state.canSaveMovie = CanSaveMovie();
        state.is2D = Is2DView(graphs, mine);
        // With no other view this is false.
        state.sameKindAsOther = other && Is2DView(graphs, other) == state.is2D;
        return state;
    });
}

void CMainFrame::OnGraphBarCommand(int32_t id)
{
    // The modifiers are read at the moment of the click.
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    GraphSet* graphs = Graphs();
    switch (id) {
    case CNewGraphBar::IdZoomOut: RunCommand(32794); break;
    case CNewGraphBar::IdZoomIn: RunCommand(32793); break;
    case CNewGraphBar::IdVariable: RunCommand(32787); break;
    case CNewGraphBar::IdZoomIn1:
    case CNewGraphBar::IdZoomIn2:
    case CNewGraphBar::IdZoomOut1:
    case CNewGraphBar::IdZoomOut2: {
        const bool in = id == CNewGraphBar::IdZoomIn1 || id == CNewGraphBar::IdZoomIn2;
        // Every id from IdZoomIn2 up addresses the second view.
        const int32_t view = id >= CNewGraphBar::IdZoomIn2 ? 1 : 0;
        if (m_graphView)
            m_graphView->ZoomViews(ZoomCode(in, ctrl, shift), view);
        break;
    }
    case CNewGraphBar::IdAxes1: OnGraphBarViewCommand(0, CNewGraphBar::IdDrawAxes); break;
    case CNewGraphBar::IdAxes2: OnGraphBarViewCommand(1, CNewGraphBar::IdDrawAxes); break;
    case CNewGraphBar::IdPaper1: OnGraphBarViewCommand(0, CNewGraphBar::IdDrawPaper); break;
    case CNewGraphBar::IdPaper2: OnGraphBarViewCommand(1, CNewGraphBar::IdDrawPaper); break;
    default: break;
    }
    (void)graphs;
    // Focus goes back to the editor after every bar command, so typing keeps reaching the
    // equations.
    FocusCurrentEditor();
}

void CMainFrame::OnGraphBarViewCommand(int32_t view, int32_t id)
{
    GraphSet* graphs = Graphs();
    if (!graphs || !m_graphView)
        return;
    switch (id) {
    case CNewGraphBar::IdResetGraph: m_graphView->ZoomViews(6, view); break;
    case CNewGraphBar::IdSetRange: RunSet2DRangeDialog(view); break;
    case CNewGraphBar::IdCopyOtherRange: graphs->CopyOtherRange(view); break;
    case CNewGraphBar::IdCopyGraph: m_graphView->CopyToClipboard(view); break;
    case CNewGraphBar::IdSaveMovie:
        if (COndrelDoc* document = GetApp() ? GetApp()->Document() : nullptr)
            document->SaveAsWithDialog(true, view);
        break;
    case CNewGraphBar::IdDrawAxes: graphs->SetViewOption(17, view); break;
    case CNewGraphBar::IdDrawPaper: graphs->SetViewOption(18, view); break;
    default: break;
    }
    // The view repaints after every command, an unknown id included.
    m_graphView->update();
}

void CMainFrame::OnGraphBarSliderMoved(int32_t id, int32_t position)
{
    DocState* doc = GetDocState();
    if (id == CNewGraphBar::IdSlider)
        doc->SetAnimationPosition(position);
    else if (id == CGrainSlider::kId)
        doc->SetLineGrain(position / 12.0);
}

void CMainFrame::StopAnimation()
{
    GetDocState()->StopAnimation();
    if (m_graphBar)
        m_graphBar->SetAnimateState(false);
}

void CMainFrame::RunSet2DRangeDialog(int32_t view)
{
    GraphSet* graphs = Graphs();
    // Only views 0 to 2 are accepted.
    if (!graphs || view < 0 || view > 2)
        return;
    CDialog2dRange dialog(this);
    // The dialog starts from what the view shows (both views: the first).
    double edges[4];
    // Any view other than WhichSecond starts from views2D[0].
    const A2DGraphView* shown = graphs->views2D[view == WhichSecond ? 1 : 0];
    shown->GetEdges(edges);
    dialog.SetValues(edges);
    // The dialog checks each pair of edges against the shown view's own limits before it accepts.
    dialog.SetEdgeCheck([shown](double a, double b, bool vertical) { return shown->EdgesFault(a, b, vertical); });
    if (dialog.exec() == QDialog::Accepted) {
        const double* v = dialog.Values();
        // Ranges change only on OK, in the order GetEdges filled the array.
        graphs->SetRanges(v[0], v[1], v[2], v[3], view);
        if (m_graphView)
            m_graphView->update();
    }
    FocusCurrentEditor();
}

void CMainFrame::OnSliderValues()
{
    if (!m_graphBar)
        return;
    DocState* doc = GetDocState();
    CSliderDialog dialog(this);
    // The dialog starts from the bar's steps and range and the animation variable as a one-letter
    // string.
    dialog.SetValues(m_graphBar->SliderSteps(), m_graphBar->SliderMinValue(), m_graphBar->SliderMaxValue(),
                     QString(QLatin1Char(m_animationVariable)));
    if (dialog.exec() == QDialog::Accepted) {
        // Bar and document get the same values, so the two agree.
        m_graphBar->SetSliderMinValue(dialog.Lowest());
        m_graphBar->SetSliderMaxValue(dialog.Highest());
        m_graphBar->SetSliderSteps(dialog.Steps());
        doc->SliderMin = dialog.Lowest();
        doc->SliderMax = dialog.Highest();
        // Steps are narrowed to 16 bits for the document.
        doc->SliderSteps = static_cast<int16_t>(dialog.Steps());
        const QString variable = dialog.Variable();
        // Only the first character counts; an empty entry or the same letter leaves the variable
        // as it is.
        if (!variable.isEmpty() && variable[0].toLatin1() != m_animationVariable) {
            doc->SliderVariable = static_cast<uint8_t>(variable[0].toLatin1());
            SetAnimationVariable(variable[0].toLatin1());
        }
        // The value is synced and the document recomputed so it follows the new range.
        doc->SyncAnimationValue();
        doc->Recompute();
        m_graphBar->DrawSliderReadout();
    }
    FocusCurrentEditor();
}

void CMainFrame::UpdateZoomButtons()
{
    const GraphSet* graphs = Graphs();
    if (!m_graphBar)
        return;
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    // The flags: a 2D view shows and the pane is shown, the active view is the first 2D view, the
    // second view is the second 2D view; no GraphSet makes all three false.
    m_graphBar->UpdateZoomButtons(mods & Qt::ControlModifier, mods & Qt::ShiftModifier,
                                  graphs && graphs->Shows2DView() && IsGraphPaneShown(),
                                  graphs && graphs->active && graphs->active == graphs->views2D[0],
                                  graphs && graphs->second && graphs->second == graphs->views2D[1]);
}

void CMainFrame::UpdateGraphBar()
{
    if (!m_graphBar)
        return;
    DocState* doc = GetDocState();
    const GraphSet* graphs = Graphs();
    const bool demo = IsDemoRunning();
    m_graphBar->SetNavEnabled(IsGraphPaneShown());
    // Two rows while there is a second view.
    m_graphBar->SetTwoRows(graphs && graphs->second);
    m_graphBar->EnableGraphButton(doc->CanDrawGraph());
    m_graphBar->SetAnimateState(doc->IsAnimating());
    m_graphBar->ShowStopDemo(demo);
    UpdateAnimationControls();
}

void CMainFrame::UpdateAnimationControls()
{
    if (!m_graphBar)
        return;
    DocState* doc = GetDocState();
    const bool demo = IsDemoRunning();
    const bool usesSlider = doc->AnyLineUsesSliderVariable();
    // Play and the readout are there only when some line uses the slider variable.
    m_graphBar->Button(CNewGraphBar::IdPlay)->setEnabled(usesSlider);
    m_graphBar->ShowReadout(usesSlider);
    // The grain slider is off during a demonstration, with the pane hidden, or when the current
    // line has no resolution.
    const bool resolution = !demo && IsGraphPaneShown() && doc->CurrentLineHasResolution();
    m_graphBar->EnableGrain(resolution);
    if (resolution)
        m_graphBar->SetGrainValue(doc->Lines[doc->currentLine].Grain);
}

bool CMainFrame::focusNextPrevChild(bool next)
{
    // Tab order: equation pane, graph view, the 4D panel's controls, the slider, then the null
    // range-panel stop, wrapping round.
    std::vector<QWidget*> stops{m_equationView, m_graphView};
    if (C4DControls* panel = m_graphView ? m_graphView->FourDPanel() : nullptr)
        for (QWidget* control : panel->KeyStops())
            stops.push_back(control);
    if (m_graphBar)
        stops.push_back(m_graphBar->Slider());
    // Null: the range panel of the equation pane, when it shows rows.
    stops.push_back(nullptr);
    QWidget* focus = QApplication::focusWidget();
    // With no focus the window's default handling runs.
    if (!focus)
        return QMainWindow::focusNextPrevChild(next);
    DocState* doc = GetDocState();
    // The range panel is a stop of its own inside the equation pane.
    const bool inRangePanel = focus == m_equationView && doc->EditMode == EditRangeCell;
    // In the range panel the walk starts from the null stop at the end.
    auto at = inRangePanel ? stops.end() - 1 : std::find(stops.begin(), stops.end(), focus);
    // A text block, a slider of the equation pane: the pane's stop.
    if (at == stops.end() && m_equationView && m_equationView->isAncestorOf(focus))
        at = stops.begin();
    // A focus outside every stop, in a dialog say, gets the default handling.
    if (at == stops.end())
        return QMainWindow::focusNextPrevChild(next);
    // The range panel is left first, before the next stop takes the focus.
    if (inRangePanel)
        LeaveRangePanelByKeys(doc, next);
    const size_t count = stops.size();
    size_t i = static_cast<size_t>(at - stops.begin());
    // Each other stop is tried once at most: with 5 stops, going back from 0 gives (0 + 4) % 5,
    // the null stop.
    for (size_t step = 1; step < count; ++step) {
        i = (i + (next ? 1 : count - 1)) % count;
        QWidget* stop = stops[i];
        if (!stop) {
            // The range panel takes the focus only when EditRangePanelByKeys agrees; otherwise the
            // walk goes on.
            if (EditRangePanelByKeys(doc, next))
                return true;
            continue;
        }
        // Hidden, disabled or zero-sized stops are passed over.
        if (!stop->isVisible() || !stop->isEnabled() || stop->width() <= 0 || stop->height() <= 0)
            continue;
        // The pane is focused through FocusEquationPane, not setFocus.
        if (stop == m_equationView)
            FocusEquationPane(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        else
            stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // False when no other stop could take the focus.
    return false;
}

bool CMainFrame::CreateKeyPalette()
{
    // nothrow: no memory gives null rather than an exception.
    m_keyPalette = new (std::nothrow) CKeyPalette(this);
    if (!m_keyPalette || !m_keyPalette->CreatePalette(QStringLiteral("Key Palette"))) {
        // Asked for again later, it is built afresh.
        delete m_keyPalette;
        // Cleared so that KeyPalette tries again next time.
        m_keyPalette = nullptr;
        return false;
    }
    // Shown at start when the last window to end showed it.
    m_keypadMeant = !m_keyPalette->isHidden();
    m_keyPalette->SetEditWindow(m_equationView);
    m_keyPalette->SetAnimationVariableKeyText(QString(QLatin1Char(m_animationVariable)));
    connect(m_keyPalette, &CKeyPalette::KeyCommand, this, &CMainFrame::OnKeyPaletteCommand);
    connect(m_keyPalette, &CKeyPalette::HideRequested, this, &CMainFrame::HideKeyPalette);
    return true;
}

CKeyPalette* CMainFrame::KeyPalette()
{
    // Made on first use; null when that fails.
    if (!m_keyPalette)
        CreateKeyPalette();
    return m_keyPalette;
}

void CMainFrame::OnKeyPaletteCommand(int32_t code)
{
    if (m_equationView)
        m_equationView->DoKeypadCommand(code);
}

bool CMainFrame::IsKeyPaletteShown() const
{
    return m_keyPalette && m_keyPalette->isVisible();
}

void CMainFrame::HideKeyPalette()
{
    // Hiding clears the intent and stores it, so the next start does not show it.
    m_keypadMeant = false;
    if (m_keyPalette)
        m_keyPalette->hide();
    StoreKeypadVisible(false);
}

void CMainFrame::OnShowKeypad()
{
    if (!KeyPalette())
        return;
    // Toggles: a visible palette is hidden.
    if (m_keyPalette->isVisible())
        return HideKeyPalette();
    m_keypadMeant = true;
    m_keyPalette->show();
    StoreKeypadVisible(true);
}

void UpdateGraphBar()
{
    // Does nothing while there is no frame.
    if (CMainFrame* frame = GetMainFrame())
        frame->UpdateGraphBar();
}

void RefreshAnimationControls()
{
    if (CMainFrame* frame = GetMainFrame())
        frame->UpdateAnimationControls();
}

void SetAnimationSliderPos(int32_t position)
{
    if (CMainFrame* frame = GetMainFrame(); frame && frame->GraphBar())
        frame->GraphBar()->SetSliderPos(position);
}

// Points the document's hooks at these functions, so document code can refresh the bar and slider
// through them.
void RegisterFrameControlServices()
{
    DocumentHooks& hooks = GetDocumentHooks();
    hooks.updateGraphBar = &UpdateGraphBar;
    hooks.refreshAnimationControls = &RefreshAnimationControls;
    hooks.setAnimationSliderPosition = &SetAnimationSliderPos;
}
