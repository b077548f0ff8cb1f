// The frame's part in demonstrations: the Demo menu, the document a tour
// starts from, the menus and the demo dialog while it runs, and the
// player's pointer and button on the panes.
#include "app/CDemoDialog.h"
#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/CNewGraphBar.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "app/CVLSplitterWnd.h"
#include "app/DemoPlayer.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocState.h"
#include "document/DocumentGraphSet.h"
#include "editor/CaretGeometry.h"
#include "editor/COndrelView.h"
#include "editor/EquationViewServices.h"
#include "formula/EditorState.h"
#include "platform/BitmapResource.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>

#include <cstring>

namespace {

// The Demo menu's place in the menu bar; Edit to Examples precede it.
constexpr int kDemoMenuPosition = 7;
// Menus at positions 1 to 6 of the menu bar are disabled while a demonstration runs. Position 0
// and the Demo menu at kDemoMenuPosition stay usable.
constexpr int kFirstLockedMenu = 1;
constexpr int kLastLockedMenu = 6;
// The bitmap resource that InsertDemoPicture copies into the current line.
constexpr int kDemoPictureResource = 258;

// Titles by type; the full demo is titled as such whatever its type.
const char* DemoTitle(int32_t type)
{
    // Types not listed here get no title, so PrepareDemoDocument leaves the document's title as it
    // was for them. In full demo mode "Full Demo" is used whatever the type.
    switch (type) {
    case 1: return "Basics Demo";
    case 3: return "Curves Demo";
    case 4: return "Surfaces Demo";
    case 5: return "Fields Demo";
    case 7: return "Four dimensions";
    case 8: return "Complex variables";
    case 9: return "Exponential function";
    case 11: return "Examples";
    case 12: return "Full Demo";
    default: return nullptr;
    }
}

// The widget's rectangle in screen coordinates. A null widget gives an empty rectangle, so
// DemoGesturePoint's arithmetic then works from zeros.
QRect ScreenRect(const QWidget* w)
{
    return w ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) : QRect();
}

// Takes x then y but fills the braces with y first, in ShortPoint's member order. Both coordinates
// are narrowed to 16 bits.
ShortPoint Point(int x, int y)
{
    return ShortPoint{static_cast<int16_t>(y), static_cast<int16_t>(x)};
}

// A variable's rectangle in the current equation, on the screen; empty
// when the equation has none.
QRect VariableRect(const QWidget* pane, uint32_t code)
{
    // Starts as all zeros: with no editor state, right equals left and an empty rectangle is
    // returned.
    ShortRect r{0, 0, 0, 0};
    if (GetCurrentEditorState())
        GetVariableRect(code, r);
    if (!pane || r.right <= r.left)
        return QRect();
    // The rectangle's edges are relative to the pane. Its top-left corner is mapped to the screen,
    // and its size comes from the edge differences.
    return QRect(pane->mapToGlobal(QPoint(r.left, r.top)), QSize(r.right - r.left, r.bottom - r.top));
}

}  // namespace

// The user is asked only when no demonstration is running and the document has changes. Cancel
// leaves everything untouched.
void CMainFrame::OnDemo(int32_t type)
{
    COndrelDoc* document = GetDocument();
    // A demonstration replaces the document: changes the user made are not
    // thrown away without asking.
    if (!IsDemoRunning() && document && document->IsModified() &&
        !ShowMessageBox(QStringLiteral("A demonstration replaces the document. Discard the changes you made to "
                                       "the document \"%1\"?")
                            .arg(document->Title())
                            .toStdU16String(),
                        u"Vellumor", MessageBoxIcon::Question, MessageBoxButtons::OkCancel))
        return;
    // Cleared once the changes are accepted as lost, or when a running demonstration already owns
    // the document.
    if (document)
        document->SetModifiedFlag(false);
    DemoCommand(type);
}

// The order matters: the graphs are cleared and editing ends before the state is reset, then the
// preferences are applied to the fresh state.
void CMainFrame::PrepareDemoDocument(int32_t type)
{
    DocState* doc = GetDocState();
    if (doc->Graphs)
        doc->Graphs->ClearAllGraphs();
    doc->EndEditing();
    ResetDocumentState(doc);
    ApplyPreferencesToDocument(doc);
    const char* title = GetDemoMode() == DemoFull ? "Full Demo" : DemoTitle(type);
    if (title && GetDocument())
        GetDocument()->SetTitle(QString::fromLatin1(title));
    // The item position is type - 1, so type 1 checks the Demo menu's first item. Separators count
    // as positions.
    CheckDemoMenuItem(nullptr, type - 1);
    // ShowDemoDialog shows the dialog only for 5, hides it for 0, and ignores other values.
    ShowDemoDialog(5);
}

void CMainFrame::UpdateMenusForDemo()
{
    const bool running = IsDemoRunning();
    const QList<QAction*> menus = menuBar()->actions();
    for (int i = kFirstLockedMenu; i <= kLastLockedMenu && i < menus.size(); ++i)
        menus[i]->setEnabled(!running);
    if (running) {
        // A size of -1 means nothing is saved. Only the first call of a run saves the size, so
        // later calls during the demonstration keep the user's layout.
        if (m_paneSizeBeforeDemo < 0 && m_splitter) {
            m_paneSizeBeforeDemo = m_splitter->FirstPaneExtent();
            m_dividerBeforeDemo = GetDocState()->PaneDivider;
        }
        CheckDemoMenuItem(nullptr, GetDemoPlayerState().startedType - 1);
        HideKeyPalette();
        return;
    }
    // The scripts drag the divider and may leave a pane collapsed.
    if (m_paneSizeBeforeDemo >= 0 && m_splitter) {
        m_splitter->SetFirstPaneExtent(m_paneSizeBeforeDemo);
        GetDocState()->PaneDivider = m_dividerBeforeDemo;
    }
    m_paneSizeBeforeDemo = -1;
    menuBar()->update();
    CheckDemoMenuItem(nullptr, -1);
    ShowDemoDialog(0);
    InvalidateEquationPane();
    if (COndrelDoc* document = GetDocument()) {
        document->SetPathName(QStringLiteral("Untitled"), false);
        document->SetModifiedFlag(false);
    }
    // The release goes to the pane that got the press, as recorded by DemoMouseDown.
    if (m_demoButtonHeld) {
        // No button stays down on a pane when a demonstration ends mid-drag.
        DemoMouseUp(m_demoTargetPane);
    }
}

// FillMenus runs first so the Demo menu has its items. The return value is position unchanged when
// there is no menu or the position is out of range, and 0 when an item was checked. For example,
// -1 unchecks every item and returns -1.
int32_t CMainFrame::CheckDemoMenuItem(QMenu* menu, int32_t position)
{
    FillMenus();
    if (!menu) {
        const QList<QAction*> menus = menuBar()->actions();
        // The Demo menu is found by its index among the menu bar's titles.
        menu = menus.size() > kDemoMenuPosition ? menus[kDemoMenuPosition]->menu() : nullptr;
    }
    if (!menu)
        return position;
    const QList<QAction*> items = menu->actions();
    for (QAction* item : items) {
        if (!item->isSeparator()) {
            item->setCheckable(true);
            item->setChecked(false);
        }
    }
    if (position < 0 || position >= items.size())
        return position;
    items[position]->setChecked(true);
    return 0;
}

void CMainFrame::ShowDemoDialog(int32_t show)
{
    // 0 hides the dialog and the Stop Demo button. Only 5 shows them, and any other value does
    // nothing.
    if (show == 0) {
        if (m_demoDialog)
            m_demoDialog->hide();
        if (m_graphBar)
            m_graphBar->ShowStopDemo(false);
        return;
    }
    if (show != 5)
        return;
    // The dialog, its connections and its placement are made once, on the first show.
    if (!m_demoDialog) {
        m_demoDialog = new CDemoDialog(this);
        CDemoDialog* dialog = m_demoDialog;
        connect(dialog, &CDemoDialog::DemoTypeChosen, this, [this](int32_t type) { OnDemo(type); });
        // While paused, the pause is lifted for a single tick so the step can draw. It is then set
        // again only if the demonstration is still running after that tick.
        connect(dialog, &CDemoDialog::StepRequested, this, [](bool back) {
            RestartDemoStep(back, false);
            // A paused demonstration still shows the step asked for.
            DocState* doc = GetDocState();
            if (doc->IsDemoPaused()) {
                doc->demoPaused = false;
                DemoIdleTick();
                doc->demoPaused = IsDemoRunning();
            }
        });
        connect(dialog, &CDemoDialog::UserInputChanged, this, [](bool paused) { SetDemoUserInput(paused); });
        connect(dialog, &CDemoDialog::SpeedChanged, this, [](int32_t ticks) { SetDemoSpeed(ticks); });
        connect(dialog, &CDemoDialog::StopRequested, this, &CMainFrame::StopDemo);
        connect(dialog, &CDemoDialog::FocusFrameRequested, this, [this] {
            activateWindow();
            if (m_equationView)
                m_equationView->setFocus();
        });
        // Beside the frame, which moves over (or narrows) to make room.
        dialog->adjustSize();
        if (const QScreen* screen = this->screen()) {
            const QRect work = screen->availableGeometry();
            // Only the frame's left and right edges move, by the distances between the planned and
            // current frame edges. If the plan puts the left edge 100 pixels further right, the
            // geometry's left grows by 100. A maximized frame is not moved.
            const CDemoDialog::Placement place =
                CDemoDialog::PlaceBesideFrame(frameGeometry(), dialog->frameGeometry().width(), work, work);
            if (place.frame != frameGeometry() && !isMaximized())
                setGeometry(geometry().adjusted(place.frame.left() - frameGeometry().left(), 0,
                                                place.frame.right() - frameGeometry().right(), 0));
            dialog->move(place.dialog);
        }
    }
    // Each show selects the type the current run started with.
    m_demoDialog->SelectDemoType(GetDemoPlayerState().startedType);
    m_demoDialog->show();
    m_demoDialog->raise();
    m_demoDialog->activateWindow();
    if (m_graphBar)
        m_graphBar->ShowStopDemo(true);
}

void CMainFrame::StopDemo()
{
    StartDemo(0, 0);
    // Unchecks every Demo menu item, as position -1 matches none.
    CheckDemoMenuItem(nullptr, -1);
    if (m_equationView)
        m_equationView->update();
    ShowDemoDialog(0);
    if (COndrelDoc* document = GetDocument()) {
        document->SetPathName(QStringLiteral("Untitled"), false);
        document->SetModifiedFlag(false);
    }
}

void CMainFrame::SetDemoCaption(const QString& text)
{
    const int32_t type = GetDemoPlayerState().currentType;
    // Types above ScriptCount are tour examples indexed from zero: type ScriptCount + 1 shows
    // example 0's caption. Other types show the text passed in.
    const QString caption = type > ScriptCount ? GetTourExampleCaption(type - ScriptCount - 1) : text;
    if (m_demoDialog)
        m_demoDialog->SetCaption(caption);
}

void CMainFrame::OnNextPane()
{
    // Does nothing unless the demo dialog is showing.
    if (m_demoDialog && m_demoDialog->isVisible()) {
        m_demoDialog->activateWindow();
        m_demoDialog->setFocus();
    }
}

void CMainFrame::OnDemoKey(int key)
{
    // Navigation keys are passed to the dialog. A modifier pressed alone is ignored, so holding
    // Shift does not ask to stop. Any other key asks whether to stop.
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Space:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m_demoDialog)
            m_demoDialog->PostKey(key);
        return;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return;
    default:
        if (ShowMessageBox(u"Stop demo?\n", u"Vellumor", MessageBoxIcon::Question, MessageBoxButtons::YesNo))
            StopDemo();
    }
}

ShortPoint CMainFrame::DemoGesturePoint(int32_t id) const
{
    const QPoint pointer = QCursor::pos();
    const QRect equation = ScreenRect(m_equationView);
    const QRect graph = ScreenRect(m_graphView);
    const QRect client = ScreenRect(centralWidget());
    // StackPanes true lays the panes side by side, so the divider is to the right of the equation
    // pane rather than below it.
    const bool sideBySide = GetDocState()->StackPanes;
    const ShortPoint start = GetDemoPlayerState().startPoint;
    switch (id) {
    case DemoPointDivider:
        // QRect::right() is the last pixel inside, so right() + 1 is the first pixel past the
        // pane. With the equation pane at x 0 and 400 wide, x is 402, inside the divider.
        return sideBySide ? Point(equation.right() + 1 + 2, graph.top() + graph.height() / 2)
                          : Point(equation.left() + equation.width() / 2, equation.bottom() + 1 + 3);
    case DemoPointDividerTarget:
        return sideBySide ? Point(graph.right() + 1 + 2, graph.top() + graph.height() / 2)
                          : Point(pointer.x(), graph.bottom() + 1 + 4);
    case DemoPointGraphCentre:
    case DemoPointGraphCentre2:
        return Point(graph.left() + graph.width() / 2, graph.top() + graph.height() / 2);
    case DemoPointUpRight:
        // Relative to the gesture's start point: a third of the graph's width right and a tenth of
        // its height up, since screen y grows downward. For a 600 by 400 pane that is (+200, -40).
        return Point(start.h + graph.width() / 3, start.v - graph.height() / 10);
    case DemoPointEquationPane:
        return Point(equation.left() + equation.width() / 2, equation.top() + equation.height() / 5);
    case DemoPointFrame:
        // Horizontally centred; vertically at half the height when side by side, a quarter
        // otherwise.
        return Point(client.left() + client.width() / 2, client.top() + client.height() / (sideBySide ? 2 : 4));
    case DemoPointRight:
        return Point(start.h + graph.width() / 5, start.v);
    case DemoPointDownLeft:
        return Point(start.h - graph.width() / 3, start.v + graph.height() / 10);
    case DemoPointRightOfY: {
        const QRect y = VariableRect(m_equationView, 'y');
        // If the equation has no y, the pointer stays where it is.
        return y.isEmpty() ? Point(pointer.x(), pointer.y()) : Point(y.right() + 1 + 8, y.top() + y.height() / 2);
    }
    case DemoPointBLeft:
    case DemoPointBCentre:
    case DemoPointBRight: {
        const QRect b = VariableRect(m_equationView, 'b');
        if (b.isEmpty())
            return Point(pointer.x(), pointer.y());
        // Two pixels into b, its centre, or the first pixel past its right edge.
        const int x = id == DemoPointBLeft ? b.left() + 2 : id == DemoPointBCentre ? b.left() + b.width() / 2
                                                                                      : b.right() + 1;
        return Point(x, b.top() + b.height() / 2);
    }
    default:
        return Point(pointer.x(), pointer.y());
    }
}

namespace {

// Target 2 is splitter handle 1, the one between the first and second panes. It is null when the
// splitter has fewer than two widgets.
QWidget* DemoTarget(CMainFrame* frame, int32_t target)
{
    switch (target) {
    case 0: return frame->EquationView();
    case 1: return frame->GraphView();
    case 2: return frame->Splitter() && frame->Splitter()->count() > 1 ? frame->Splitter()->handle(1) : nullptr;
    default: return nullptr;
    }
}

// A mouse event the panes can tell from the user's own.
void SendDemoMouse(QWidget* widget, QEvent::Type type, Qt::MouseButtons held, Qt::KeyboardModifiers keys)
{
    if (!widget)
        return;
    const QPointF global = QCursor::pos();
    const QPointF local = widget->mapFromGlobal(global);
    // Moves carry no button of their own; presses and releases are left-button events. held gives
    // the buttons down after the event.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local, global, button, held, keys);
    // sendEvent delivers at once, so the panes see DemoMouseMessage true only while handling this
    // one event.
    DemoMouseMessage = true;
    QCoreApplication::sendEvent(widget, &event);
    DemoMouseMessage = false;
}

}  // namespace

void CMainFrame::DemoMouseDown(int32_t press, int32_t target)
{
    QWidget* widget = DemoTarget(this, target);
    // Press 3 adds Alt and press 4 adds Control. Press 2 is a click: press and release are sent
    // together and nothing is left held.
    const Qt::KeyboardModifiers keys =
        press == 3 ? Qt::AltModifier : press == 4 ? Qt::ControlModifier : Qt::NoModifier;
    SendDemoMouse(widget, QEvent::MouseButtonPress, Qt::LeftButton, keys);
    if (press == 2) {
        SendDemoMouse(widget, QEvent::MouseButtonRelease, Qt::NoButton, keys);
        return;
    }
    // With no target widget nothing counts as held, so later moves and the release are dropped.
    m_demoButtonHeld = widget != nullptr;
    m_demoTargetPane = target;
}

void CMainFrame::DemoMouseMove(int32_t target)
{
    // Moves reach only the pane that got the press.
    if (m_demoButtonHeld && target == m_demoTargetPane)
        SendDemoMouse(DemoTarget(this, target), QEvent::MouseMove, Qt::LeftButton, Qt::NoModifier);
}

void CMainFrame::DemoMouseUp(int32_t target)
{
    // A release with nothing held is ignored, for example after a click or a missing target.
    if (!m_demoButtonHeld)
        return;
    m_demoButtonHeld = false;
    SendDemoMouse(DemoTarget(this, target), QEvent::MouseButtonRelease, Qt::NoButton, Qt::NoModifier);
}

void CMainFrame::InsertDemoPicture()
{
    const DibHeader* dib = LockBitmapResource(kDemoPictureResource);
    if (!dib)
        return;
    // The size is the header plus four bytes per pixel. A 100 by 50 picture needs the header plus
    // 20000 bytes.
    const uint32_t size = static_cast<uint32_t>(sizeof(DibHeader)) +
        static_cast<uint32_t>(dib->biWidth) * static_cast<uint32_t>(dib->biHeight) * 4u;
    GlobalHandle block = BudgetGlobalAlloc(size);
    if (!block)
        return;
    std::memcpy(LockGlobalHandle(block), dib, size);
    UnlockGlobalHandle(block);
    GetDocState()->SetCurrentLinePicture(block);
    // The block is freed after SetCurrentLinePicture returns.
    BudgetGlobalFree(block);
}
