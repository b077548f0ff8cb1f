#include "app/CMainFrame.h"

#include "app/CDemoDialog.h"
#include "app/CGraphView.h"
#include "app/CKeyPalette.h"
#include "app/CNewGraphBar.h"
#include "app/CPrefDialog.h"
#include "app/COndrelDoc.h"
#include "app/Preferences.h"
#include "app/CVLSplitterWnd.h"
#include "app/DemoPlayer.h"
#include "app/FrameDocumentCalls.h"
#include "app/FramePlacement.h"
#include "app/GraphPaneServices.h"
#include "app/StartupProbe.h"
#include "app/VersionCheck.h"
#include "CoreUtilities/Clock.h"
#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/SystemInfo.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "editor/EquationViewServices.h"
#include "graphs2d/GraphSet.h"
#include "platform/SettingsWrite.h"
#include "platform/MessageBox.h"
#include "platform/MessageText.h"
#include "platform/ProgramResources.h"
#include "rendering/ViewRenderContext.h"

#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QIcon>
#include <QMoveEvent>
#include <QPixmap>
#include <QTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

namespace {

std::optional<uint32_t> ReadStored(const QSettings& settings, const char* key)
{
    bool ok = false;
    uint32_t v = settings.value(QLatin1String(key)).toUInt(&ok);
    return ok ? std::optional<uint32_t>(v) : std::nullopt;
}

// A position is signed (a screen left of the primary one); older starts
// wrote it unsigned, which reads back the same.
std::optional<uint32_t> ReadStoredPosition(const QSettings& settings, const char* key)
{
    bool ok = false;
    const qlonglong v = settings.value(QLatin1String(key)).toLongLong(&ok);
    if (!ok || v < INT32_MIN || v > UINT32_MAX)
        return std::nullopt;
    return static_cast<uint32_t>(v);
}

void StorePosition(QSettings& settings, const char* key, uint32_t position)
{
    settings.setValue(QLatin1String(key), static_cast<int32_t>(position));
}

QList<QRect> WorkAreas()
{
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

// The equation pane's extent for the next start, stacked and side by side.
constexpr const char* kPaneExtentKeys[2] = {"EqnPaneSize", "EqnPaneWidth"};

// Room left around the frame for the window manager's border and title.
constexpr QSize kBorderRoom(16, 48);

QSize PrimarySize()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1024, 768);
}

}  // namespace

CMainFrame::CMainFrame()
{
    // The title a document-view frame shows for a new, unnamed document.
    setWindowTitle(QStringLiteral("Untitled - Vellumor"));
    setMinimumSize(540, 400);
    // Documents dropped anywhere but on the graph pane open in this window.
    setAcceptDrops(true);

    QSettings settings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
    StoredFrame stored{ReadStored(settings, "FrameSizeX"), ReadStored(settings, "FrameSizeY"),
                       ReadStoredPosition(settings, "FramePosX"), ReadStoredPosition(settings, "FramePosY")};
    QSize screen = PrimarySize();
    // The largest frame the window system allows: the screen and its borders.
    FramePlacement place = PlaceFrame(stored, screen, screen + QSize(12, 12), WorkAreas());
    // The frame and the window manager's border fit the work area whatever
    // the scale: 1280 by 900 pixels at 2 are 640 by 450 of the window's units.
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QSize room = primary ? primary->availableGeometry().size() - kBorderRoom : place.size;
    setMinimumSize(std::min(minimumWidth(), room.width()), std::min(minimumHeight(), room.height()));
    place.size = place.size.boundedTo(room).expandedTo(minimumSize());
    resize(place.size);
    if (!place.defaultPosition)
        move(place.position);
    m_placedSize = place.defaultPosition ? place.size : QSize();
    // Stored once the window has painted: a write of the settings waits
    // until they are on the disk, which the first paint need not wait for.
    m_nextPosX = place.nextX;
    m_nextPosY = place.nextY;
    if (settings.value(QStringLiteral("FrameMaximized")).toInt() != 0)
        setWindowState(windowState() | Qt::WindowMaximized);
    SetMainFrame(this);
}

CMainFrame::~CMainFrame()
{
    if (GetMainFrame() == this)
        SetMainFrame(nullptr);
}

void CMainFrame::ShowLaunchFailure()
{
    ShowMessageBox("Could not launch application.\nTry closing other programs to increase "
                   "available memory",
                   "Vellumor", MessageBoxIcon::Error);
}

bool CMainFrame::Create()
{
    if (!OnCreateClient()) {
        ShowLaunchFailure();
        return false;
    }
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { OnActivateApp(state == Qt::ApplicationActive); });
    return true;
}

void CMainFrame::WatchForSleep()
{
    // The login manager announces sleep on the system bus; without one
    // nothing is announced and nothing is done.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                    SLOT(OnPowerBroadcast(bool)));
}

void CMainFrame::OnActivateApp(bool active)
{
    // The palette stays while another program is active: the window
    // manager keeps it with its window, and hiding it would end a move of
    // it that the window manager has begun (which takes the focus away).
    if (active && m_keypadMeant && m_keyPalette)
        m_keyPalette->setVisible(true);
    // Back in the program, the keys go where they went before; the
    // equations take them when no pane had them.
    if (active && m_equationView && !focusWidget())
        FocusEquationPane();
}

void CMainFrame::OnPowerBroadcast(bool suspending)
{
    // The same signal says false on waking.
    if (!suspending)
        return;
    if (IsDemoRunning()) {
        StopDemo();
        return;
    }
    StopAnimation();
    if (auto* graphs = dynamic_cast<GraphSet*>(GetDocState()->Graphs))
        graphs->SetViewOption(1, WhichBoth);
}

bool CMainFrame::CloseFrame()
{
    COndrelDoc* document = GetDocument();
    if (!document)
        return true;
    if (IsDemoRunning())
        document->SetModifiedFlag(false);
    return document->SaveModified();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (CloseFrame())
        event->accept();
    else
        event->ignore();
}

bool CMainFrame::OnCreateClient()
{
    m_graphBar = new (std::nothrow) CNewGraphBar(this);
    m_splitter = new (std::nothrow) CVLSplitterWnd(this);
    if (!m_graphBar || !m_splitter)
        return false;
    m_equationView = new (std::nothrow) COndrelView(m_splitter);
    m_graphView = new (std::nothrow) CGraphView(m_splitter);
    if (!m_equationView || !m_graphView)
        return false;
    addToolBar(m_graphBar);
    ConnectGraphBar();
    BuildMenus();
    m_splitter->addWidget(m_equationView);
    m_splitter->addWidget(m_graphView);
    // A resized frame gives or takes the room of the graph pane.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    setCentralWidget(m_splitter);
    // The divider the user drags is the document's, saved with it; the
    // width the lines need now no longer overrules it.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        GetDocState()->PaneDivider = m_splitter->FirstPaneExtent();
        m_paneWidenedTo = std::min(m_equationView->WidestLine(), WidestEquationPane());
    });

    // The equation pane takes a fifth of the frame, or the extent stored for
    // the layout when that still fits the screen and the client area.
    bool sideBySide = DocPanesSideBySide(GetDocState());
    QSettings settings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
    QSize screen = PrimarySize();
    const uint32_t limits[2] = {
        static_cast<uint32_t>(std::min(screen.height(), height() - m_graphBar->sizeHint().height())),
        static_cast<uint32_t>(std::min(screen.width(), width()))};
    for (int side = 0; side < 2; ++side) {
        bool ok = false;
        uint32_t stored = settings.value(QLatin1String(kPaneExtentKeys[side])).toUInt(&ok);
        m_paneExtents[side] = ok && stored < limits[side] ? static_cast<int>(stored) : height() / 5;
    }

    m_equationView->setFocus();
    // The cursor code and the idle timer work on the graph pane's window.
    SetGraphPaneWindow(m_graphView);
    GetDocState()->GraphPaneWindow = m_graphView;
    ApplyPaneLayout(sideBySide);
    m_splitter->ApplyStoredPaneSize(m_paneExtents[sideBySide]);
    // A palette left hidden is built when first asked for: its keys and
    // their pictures would cost the start as much as the tool bar.
    if (settings.value(QStringLiteral("KeypadVisible")).toUInt() != 0 && !CreateKeyPalette())
        return false;
    UpdateGraphBar();
    return true;
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A frame whose building failed has no splitter to size.
    if (!m_shownOnce && m_splitter) {
        m_shownOnce = true;
        // The layout may have turned since the client area was built: a
        // document opened on the command line has its own.
        m_splitter->ApplyStoredPaneSize(m_paneExtents[m_splitter->IsSideBySide()]);
        ApplyStoredPaneSize();
        // The tool bar was set up before the panes had their sizes, when the
        // graph pane still counted as hidden: its zoom buttons follow the
        // pane as laid out.
        QMetaObject::invokeMethod(this, &CMainFrame::UpdateGraphBar, Qt::QueuedConnection);
    }
}

void CMainFrame::ToggleFullScreen()
{
    if (isFullScreen())
        setWindowState(windowState() & ~Qt::WindowFullScreen);
    else
        setWindowState(windowState() | Qt::WindowFullScreen);
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        m_normalBorder = geometry().topLeft() - frameGeometry().topLeft();
}

void CMainFrame::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    NoteFirstPaint();
    // What the first frame does not need waits until it is on screen.
    if (!m_painted) {
        m_painted = true;
        QTimer::singleShot(0, this, &CMainFrame::AfterFirstPaint);
    }
}

void CMainFrame::AfterFirstPaint()
{
    KeepPlacedFrameOnScreen();
    FillMenus();
    // Decoding the icon and handing it to the window system cost about as
    // much as building the whole tool bar; the desktop takes it just as
    // well a moment later. The sizes a title bar and a window switcher show:
    // the large ones come from the installed icon theme, and kept here they
    // would stay decoded in memory for the whole run.
    QIcon icon;
    for (const QString& path : {QStringLiteral(":/icons/vellumor-32.png"), QStringLiteral(":/icons/vellumor-64.png")})
        icon.addPixmap(QPixmap::fromImage(ReadProgramPicture(path)));
    qApp->setWindowIcon(icon);
    // The next window opens a little further right and down.
    if (m_nextPosX || m_nextPosY) {
        QSettings settings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
        if (m_nextPosX)
            StorePosition(settings, "FramePosX", *m_nextPosX);
        if (m_nextPosY)
            StorePosition(settings, "FramePosY", *m_nextPosY);
        WriteSettings(settings);
        m_nextPosX.reset();
        m_nextPosY.reset();
    }
    // Connecting to the system bus waits on the bus.
    WatchForSleep();
    // With what the clipboard holds, which the start left unasked.
    UpdateCommandStates();
    emit FirstPainted();
    // The threads are made: what the start let go is given back.
    ReturnFreeHeapPages();
}

void CMainFrame::SaveSettings()
{
    if (!m_shownOnce || !m_splitter || !m_equationView || m_settingsLeftAlone)
        return;
    QSettings settings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
    // The size without the window manager's border, as resize() takes it, and
    // the border's corner, as move() takes it: the frame reopens exactly so.
    // A maximised frame keeps the place it returns to, and opens maximised
    // again.
    const bool maximized = isMaximized() || isFullScreen();
    QRect normal(pos(), size());
    if (maximized && normalGeometry().isValid()) {
        // The place it returns to is its client area: the border's corner
        // lies the normal border above and left of it.
        const QPoint border = m_normalBorder.value_or(geometry().topLeft() - frameGeometry().topLeft());
        normal = QRect(normalGeometry().topLeft() - border, normalGeometry().size());
    }
    settings.setValue(QStringLiteral("FrameSizeX"), static_cast<uint32_t>(normal.width()));
    settings.setValue(QStringLiteral("FrameSizeY"), static_cast<uint32_t>(normal.height()));
    StorePosition(settings, "FramePosX", static_cast<uint32_t>(normal.x()));
    StorePosition(settings, "FramePosY", static_cast<uint32_t>(normal.y()));
    settings.setValue(QStringLiteral("FrameMaximized"), maximized ? 1 : 0);
    // A demonstration's split is not the user's.
    m_paneExtents[m_splitter->IsSideBySide()] =
        m_paneSizeBeforeDemo >= 0 ? m_paneSizeBeforeDemo : m_splitter->FirstPaneExtent();
    for (int side = 0; side < 2; ++side)
        settings.setValue(QLatin1String(kPaneExtentKeys[side]), static_cast<uint32_t>(m_paneExtents[side]));
    // The palette as this window ends with it, whatever another window
    // stored since.
    settings.setValue(QStringLiteral("KeypadVisible"), m_keypadMeant ? 1 : 0);
    WriteSettings(settings);
}

void CMainFrame::RestoreWindowRect(const QRect& client)
{
    if (client.isEmpty())
        return;
    // The border the window manager adds around the client area.
    QMargins border(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                    frameGeometry().right() - geometry().right(),
                    frameGeometry().bottom() - geometry().bottom());
    QRect outer = client.marginsAdded(border);
    // The monitor under its centre, or else the nearest one.
    QScreen* screen = QGuiApplication::screenAt(outer.center());
    for (QScreen* s : QGuiApplication::screens()) {
        auto distance = [&](QScreen* candidate) {
            return (candidate->geometry().center() - outer.center()).manhattanLength();
        };
        if (!screen || (!screen->geometry().contains(outer.center()) && distance(s) < distance(screen)))
            screen = s;
    }
    if (!screen)
        return;
    QRect area = screen->availableGeometry();
    QRect fitted = FitIntoWorkArea(outer, area);
    if (fitted == area) {
        showMaximized();
        return;
    }
    setGeometry(fitted.marginsRemoved(border));
}

void CMainFrame::KeepPlacedFrameOnScreen()
{
    // Only a frame the window system placed, at the size it opened with: a
    // size or a place given since is kept.
    const QScreen* on = screen();
    if (m_placedSize.isEmpty() || size() != m_placedSize || !on || isMaximized() || isFullScreen())
        return;
    m_placedSize = QSize();
    const QRect area = on->availableGeometry();
    const QRect frame = frameGeometry();
    if (area.contains(frame))
        return;
    const QMargins border(geometry().left() - frame.left(), geometry().top() - frame.top(),
                          frame.right() - geometry().right(), frame.bottom() - geometry().bottom());
    setGeometry(FitIntoWorkArea(frame, area).marginsRemoved(border));
}

bool CMainFrame::ClientRectOnScreen(ShortRect* rect) const
{
    if (!isVisible() || isMinimized())
        return false;
    // geometry() is the client area, the window manager's border left out,
    // as RestoreWindowRect takes it.
    const QRect client = geometry();
    *rect = {SaturateToShort(client.top()), SaturateToShort(client.left()),
             SaturateToShort(client.top() + client.height()), SaturateToShort(client.left() + client.width())};
    return true;
}

void CMainFrame::ApplyPaneLayout(bool sideBySide)
{
    // The graphs in view stay in view.
    if (m_graphView && sideBySide != m_splitter->IsSideBySide())
        m_graphView->KeepViewCentres();
    TurnPanes(sideBySide, false);
}

void CMainFrame::ApplyDocumentPaneLayout(bool sideBySide)
{
    TurnPanes(sideBySide, true);
}

void CMainFrame::TurnPanes(bool sideBySide, bool ownExtent)
{
    const bool turned = sideBySide != m_splitter->IsSideBySide();
    // Before the frame is shown the splitter has no extent to keep.
    if (turned && m_shownOnce)
        m_paneExtents[!sideBySide] = m_splitter->FirstPaneExtent();
    if (sideBySide)
        m_splitter->SetSideBySide();
    else
        m_splitter->SetStacked();
    if (!turned)
        return;
    if (ownExtent && m_shownOnce)
        m_splitter->SetFirstPaneExtent(m_paneExtents[sideBySide]);
    // The extent kept may be too narrow for the lines.
    m_paneWidenedTo = 0;
    if (m_equationView)
        WidenEquationPaneFor(m_equationView->WidestLine());
}

void CMainFrame::GrowEquationPaneFor(int contentHeight, int contentWidth)
{
    // Asked during the pane's layout, possibly inside its paint: the
    // splitter moves after it.
    QMetaObject::invokeMethod(
        this,
        [this, contentHeight, contentWidth] {
            constexpr int kSlack = 8;
            if (m_splitter && m_splitter->IsSideBySide()) {
                WidenEquationPaneFor(contentWidth);
                return;
            }
            // A demonstration moves the divider itself.
            if (!m_splitter || contentHeight <= 0 || m_splitter->MovedByUser() || IsDemoRunning() ||
                !IsMathPaneShown() || !IsGraphPaneShown())
                return;
            const int wanted = std::min(contentHeight + kSlack, m_splitter->SharedExtent() / 2);
            // Each height is asked for once: a splitter that cannot give it
            // would otherwise be asked again after every layout.
            if (wanted > m_splitter->FirstPaneExtent() && wanted != m_paneGrownTo) {
                m_paneGrownTo = wanted;
                m_splitter->SetFirstPaneExtent(wanted);
            }
        },
        Qt::QueuedConnection);
}

int CMainFrame::WidestEquationPane() const
{
    // Half the frame, so that the graph pane keeps a fair share; but no
    // formula wraps narrower than the least wrap width, so a narrow frame
    // gives the equation pane that much.
    return std::max(m_splitter->SharedExtent() / 2, static_cast<int>(LeastPaneWidthForWrapping()));
}

void CMainFrame::WidenEquationPaneFor(int contentWidth)
{
    // Not while the divider is dragged or animated, nor in a demonstration
    // or the benchmark, which place it themselves.
    if (!m_splitter || !m_splitter->IsSideBySide() || m_splitter->IsTracking() || m_divider.running ||
        IsDemoRunning() || IsBenchmarkRunning() || !IsMathPaneShown() || !IsGraphPaneShown())
        return;
    const int wanted = std::min(contentWidth, WidestEquationPane());
    // Each width is asked for once, so a width the user dragged narrower
    // stays until a line needs more.
    if (wanted > m_splitter->FirstPaneExtent() && wanted != m_paneWidenedTo) {
        m_paneWidenedTo = wanted;
        m_splitter->SetFirstPaneExtent(wanted);
    }
}

void CMainFrame::ApplyStoredPaneSize()
{
    // A document that stores no divider keeps the window's split.
    const int32_t divider = GetDocState()->PaneDivider;
    if (m_splitter && divider >= 0 && divider < kPaneDividerDefault) {
        m_splitter->ApplyStoredPaneSize(divider);
        // The document's lines, laid out next, may need more.
        m_paneWidenedTo = 0;
    }
}

// Shown means large enough to use, as the document counts it: a pane left a
// few pixels high by a dragged divider is revealed when it is needed.
bool CMainFrame::IsMathPaneShown() const
{
    return m_splitter && isVisible() && m_splitter->FirstPaneExtent() > 0 && GetDocState()->IsMathPaneShown();
}

bool CMainFrame::IsGraphPaneShown() const
{
    return m_splitter && isVisible() && GetDocState()->IsGraphPaneShown();
}

void CMainFrame::ActivateNextPane()
{
    const bool onGraphs = m_graphView && m_graphView->hasFocus();
    if (onGraphs && IsMathPaneShown())
        FocusEquationPane(Qt::ShortcutFocusReason);
    else if (!onGraphs && m_graphView && IsGraphPaneShown())
        m_graphView->setFocus(Qt::ShortcutFocusReason);
}

// Back to what is being edited, a block's box included, so that the keys go
// where the caret shows; the pane itself while rows or columns are selected.
void CMainFrame::FocusEquationPane(Qt::FocusReason reason)
{
    if (!m_equationView)
        return;
    FocusCurrentEditor();
    QWidget* focus = QApplication::focusWidget();
    if (focus != m_equationView && !m_equationView->isAncestorOf(focus))
        m_equationView->setFocus(reason);
}

void CMainFrame::NoteUpdateRequest(void* argument)
{
    m_revealRequest = true;
    m_revealArgument = argument;
}

void CMainFrame::RequestPaneRefresh(void* argument)
{
    bool graphShown = IsGraphPaneShown();
    if ((IsDemoRunning() && graphShown) || IsBenchmarkRunning())
        return;
    bool mathShown = IsMathPaneShown();
    // Queued, as a posted message would be: the reveal starts on the next turn.
    if (mathShown && !graphShown)
        QMetaObject::invokeMethod(this, &CMainFrame::RevealGraphPane, Qt::QueuedConnection);
    else if (graphShown && !mathShown)
        QMetaObject::invokeMethod(this, &CMainFrame::RevealEquationPane, Qt::QueuedConnection);
    else if (!graphShown && !mathShown)
        NoteUpdateRequest(argument);
}

void CMainFrame::RevealEquationPane()
{
    m_divider = DividerAnimation{m_splitter->SharedExtent() / 3, 0, 15, 0, 0, true};
}

void CMainFrame::RevealGraphPane()
{
    int extent = m_splitter->FirstPaneExtent();
    m_divider = DividerAnimation{extent / 3, 1, 20, extent, 0, true};
}

bool CMainFrame::StepDividerAnimation()
{
    DividerAnimation& d = m_divider;
    uint32_t now = ClockMilliseconds();
    if (!IsDemoRunning() && now < d.nextTime)
        return true;
    d.nextTime = now + 1;
    int limit = m_splitter->SharedExtent();
    int moved = d.direction == 1 ? std::max(0, d.position - d.step) : std::min(limit, d.position + d.step);
    // The test looks at the step before, so the last step may pass the target.
    bool done = d.direction == 1 ? d.position < d.target : (d.target < d.position || d.position >= limit);
    if (done) {
        d.running = false;
        return false;
    }
    m_splitter->SetFirstPaneExtent(moved);
    d.position = moved;
    return true;
}

bool CMainFrame::OnIdleWork(int count)
{
    // A failure box runs its own loop, in which the timer fires again.
    static bool inIdleWork = false;
    if (inIdleWork)
        return false;
    inIdleWork = true;
    if (int32_t code = TakePendingFailure()) {
        // The graphs go first: the memory they give back is what the message
        // box is made of, and what lets the stopped computations run again.
        if (code == FailureOutOfMemory)
            DocClearGraphs(GetDocState());
        ReportFailure(code);
    }
    bool more = false;
    if (m_revealRequest) {
        void* argument = m_revealArgument;
        m_revealRequest = false;
        m_revealArgument = nullptr;
        RequestPaneRefresh(argument);
        more = true;
    } else if (m_divider.running) {
        more = StepDividerAnimation();
    } else {
        DocIdleUpdate(GetDocState());
        bool graphPaneMore = m_graphView && m_graphView->OnIdleStep(count);
        more = IsDemoRunning() || graphPaneMore;
    }
    if (!IsDemoRunning())
        CheckForNewVersion(false);
    // Accelerators follow the same rules as the menus; a tenth of a second
    // is soon enough, and spares reading the clipboard on every tick. The
    // first reading follows the first paint (AfterFirstPaint).
    uint32_t now = ClockMilliseconds();
    if (m_painted && now - m_lastCommandUpdate >= 100) {
        m_lastCommandUpdate = now;
        UpdateCommandStates();
    }
    inIdleWork = false;
    return more;
}

bool CMainFrame::IsForegroundDuringDemo() const
{
    // The demo dialog beside the frame counts as the frame.
    const QWidget* active = QApplication::activeWindow();
    return IsDemoRunning() && (isActiveWindow() || (active && active == static_cast<const QWidget*>(m_demoDialog)));
}

void CMainFrame::SetAnimationVariable(char variable)
{
    m_animationVariable = variable;
    const QString text{QLatin1Char(variable)};
    if (m_graphBar)
        m_graphBar->SetSliderVariableText(text);
    if (m_keyPalette)
        m_keyPalette->SetAnimationVariableKeyText(text);
}

void CMainFrame::ReportFailure(int32_t code)
{
    ShowMessageCode(code);
    switch (code) {
    case FailureTransparencyMemory:  // the user may try again once the lines are opaque
        DocMakeAllOpaque(GetDocState());
        RearmFailure(code);
        break;
    case FailureUnreadableFile:  // an unreadable document: a second one must not fail in silence
    case FailureNewerDocument:  // a document from a newer version: likewise
        RearmFailure(code);
        break;
    case FailureOutOfMemory:  // memory: the computations that stopped may run again
        RecoverFromAbort();
        break;
    case FailureDocumentMemory:  // a read out of memory: likewise, and a second one is told too
        RecoverFromAbort();
        RearmFailure(code);
        break;
    default:
        break;
    }
}

void CMainFrame::OnDocumentSettings()
{
    int32_t hardware = GetHardwareAcceleration();
    CPrefDialog dialog(GetDocState(), this);
    if (dialog.exec() == QDialog::Accepted) {
        bool software = dialog.Current().useSoftwareRenderer;
        // The dialog stored the preferences before the renderer choice.
        if (software != (hardware == 1)) {
            SetHardwareAcceleration(software ? 1 : 2);
            ForgetStoredPreference("UseHWAccleration");
            SavePreferences();
        }
        if (dialog.IsChanged())
            SetDocModified(true);
    }
    FocusEquationPane();
}
