// The program's one top-level window: tool bar, the two panes in a splitter,
// and the idle work that runs between messages.
#pragma once

#include "app/ExamplesMenu.h"
#include "CoreUtilities/ShortRect.h"

#include <QHash>
#include <QMainWindow>

#include <cstdint>
#include <optional>

class CDemoDialog;
class CVLSplitterWnd;
class COndrelView;
class CGraphView;
class CKeyPalette;
class CNewGraphBar;
class QAction;
class QMenu;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Takes the stored size and position (and moves the stored position on
    // for the next window).
    CMainFrame();
    ~CMainFrame() override;

    // Builds the client area; false (after telling the user) when a pane
    // cannot be made.
    bool Create();
    static void ShowLaunchFailure();
    // Stores size, position and pane extent for the next start; nothing when
    // the frame was never shown or its settings are left alone.
    void SaveSettings();
    // A run that is no user's session (the benchmark from the command line)
    // leaves the stored size, position and pane extents as they were.
    void LeaveSettingsAlone() { m_settingsLeftAlone = true; }

    // Everything the program does between messages; true while more remains.
    bool OnIdleWork(int count = 0);
    // Shows a failure's text and re-arms the codes that may recur.
    void ReportFailure(int32_t code);

    // Places the frame at a document's stored client rectangle (screen
    // coordinates), on the nearest monitor; maximised when it fills the work area.
    void RestoreWindowRect(const QRect& client);
    // The client area on the screen, as documents keep it; false while the
    // frame is not shown.
    bool ClientRectOnScreen(ShortRect* rect) const;
    // The panes side by side (equation pane left) or stacked; the equation
    // pane keeps its extent, 150 high becoming 150 wide.
    void ApplyPaneLayout(bool sideBySide);
    // A document's layout: the equation pane takes the extent it last had
    // in that layout, since a width is no height.
    void ApplyDocumentPaneLayout(bool sideBySide);
    // Runs "Document Settings"; the renderer choice and the modified flag
    // follow its OK.
    void OnDocumentSettings();
    // The first pane takes the divider the document stores, if any.
    void ApplyStoredPaneSize();
    // Reveals a collapsed pane; with neither pane shown, retried by the idle work.
    void RequestPaneRefresh(void* argument);
    // Stacked panes: the equation pane grows to show lines reaching down to
    // contentHeight, up to half the frame, until the user moves the divider.
    // Side by side: it widens to contentWidth, which shows its widest line
    // whole, up to half the frame (or the least width wrapped lines need).
    void GrowEquationPaneFor(int contentHeight, int contentWidth);
    void NoteUpdateRequest(void* argument);
    bool IsDividerAnimationRunning() const { return m_divider.running; }
    // One step of the divider that uncovers a pane; true while more remain.
    bool StepDividerAnimation();

    CVLSplitterWnd* Splitter() const { return m_splitter; }
    COndrelView* EquationView() const { return m_equationView; }
    CGraphView* GraphView() const { return m_graphView; }
    CNewGraphBar* GraphBar() const { return m_graphBar; }
    bool IsMathPaneShown() const;
    bool IsGraphPaneShown() const;

    // A demonstration runs and the frame is the window in front.
    bool IsForegroundDuringDemo() const;
    // The animation variable the graph bar shows, one character.
    void SetAnimationVariable(char variable);
    char AnimationVariable() const { return m_animationVariable; }

    // The menus and accelerators, built from the command table.
    void BuildMenus();
    // Makes each command's action and its keys, once: after the first
    // paint, or at a key's shortcut check or an action asked for before it.
    void MakeCommandActions();
    // Puts each command in its menu, once: after the first paint, or as a
    // menu opens before it.
    void FillMenus();
    // The action of a command id, or null.
    QAction* CommandAction(int32_t id);
    // The update rules on every command, or on one menu's.
    void UpdateCommandStates(bool askClipboard = true);
    void UpdateMenuStates(QMenu* menu);
    // Runs a command when its rule allows it now; false when refused.
    bool RunCommand(int32_t id);
    // The views a graph command addresses: 0 or 1 from the graph pane's
    // context menu, else 2 (both).
    int32_t ContextView() const { return m_contextView; }
    // Zoom In or Zoom Out with the modifier keys held now.
    void ZoomByMenu(bool in);
    // The context menus over the panes; answers the command chosen, or 0.
    int32_t TrackContextMenu(const QPoint& globalPos);

    // The examples folder beside the program, and its examples, listed once.
    QString GetExamplesFolder() const;
    int32_t GetExampleCount();
    // Rebuilds the Examples menu the first time it opens; enables its
    // items unless a demonstration runs.
    void OnUpdateExample(QMenu* menu);
    // Opens example id - 35001: with Ctrl in this window, else in a new copy.
    void OnExample(int32_t id);
    // The examples tour's example at the index (0 the first): opened here,
    // and its caption.
    void OpenTourExample(int32_t index);
    QString GetTourExampleCaption(int32_t index);

    // Another copy asks whether this window shows a document: true, with the
    // window brought to the front, when it does. Never opens a file.
    bool OnCopyData(const QByteArray& record);
    // Documents dropped on the frame open in it; other files are refused.
    void OnDropFiles(const QStringList& paths);
    // Accepts a drop of local files and opens them as OnDropFiles does;
    // false, the drop left alone, when it carries none.
    bool DropFiles(QDropEvent* event);
    // The local files a drop carries, in its order.
    static QStringList DroppedFiles(const QDropEvent* event);

    // The graph tool bar, its dialogs and the key palette (FrameControls.cpp).
    void ConnectGraphBar();
    void OnGraphBarCommand(int32_t id);
    void OnGraphBarViewCommand(int32_t view, int32_t id);
    void OnGraphBarSliderMoved(int32_t id, int32_t position);
    void StopAnimation();
    // view 0 or 1, or 2 for both.
    void RunSet2DRangeDialog(int32_t view);
    void OnSliderValues();
    void UpdateZoomButtons();
    void UpdateGraphBar();
    // The play button, the slider readout and the grain button.
    void UpdateAnimationControls();
    bool CreateKeyPalette();
    // Built on the first call when the start left it unbuilt; null when it
    // cannot be built.
    CKeyPalette* KeyPalette();
    void OnKeyPaletteCommand(int32_t code);
    bool IsKeyPaletteShown() const;
    void HideKeyPalette();
    void OnShowKeypad();
    // File > Print: the print dialog, then the document printed (PrintJob.cpp).
    void OnFilePrint();
    // The key palette, when meant to be shown, hides while another program
    // is active and comes back with this one; the equation pane then takes
    // the keyboard.
    void OnActivateApp(bool active);
    // The system is about to sleep: a demonstration stops, else animation
    // and spinning stop.
    Q_SLOT void OnPowerBroadcast(bool suspending = true);
    // What the first frame does not need, once it is on screen: the
    // program's icon, the place stored for the next window and the system's
    // sleep announcements.
    void AfterFirstPaint();
    // A frame the window system placed where part of it is off its screen
    // moves (and shrinks, where it must) into the screen's work area.
    void KeepPlacedFrameOnScreen();
    void WatchForSleep();
    // Closing during a demonstration asks nothing; otherwise a changed
    // document is offered for saving first. False when the user keeps the
    // window open.
    bool CloseFrame();

    // Demonstrations (MainFrameDemo.cpp): the Demo menu's commands start a
    // tour of a type or stop the one running.
    void OnDemo(int32_t type);
    // A fresh, titled document, the Demo menu's check and the demo dialog.
    void PrepareDemoDocument(int32_t type);
    // Menus locked while a demonstration runs; unlocked, dialog hidden and
    // no button left held once it stops.
    void UpdateMenusForDemo();
    // Checks the item at the position of the menu (the Demo menu for null)
    // and unchecks the others.
    int32_t CheckDemoMenuItem(QMenu* menu, int32_t position);
    // 5 shows the demo dialog, 0 hides it.
    void ShowDemoDialog(int32_t show);
    CDemoDialog* DemoDialog() const { return m_demoDialog; }
    void StopDemo();
    void SetDemoCaption(const QString& text);
    // Ctrl+Tab: the demo dialog takes the keyboard.
    void OnNextPane();
    // F11: the whole screen for the window, or back.
    void ToggleFullScreen();
    // F6 and Shift+F6: the keyboard goes to the splitter's other pane when
    // it is shown (with two panes the next one is also the previous one).
    void ActivateNextPane();
    // The keyboard to what the equation pane edits, where its caret shows.
    void FocusEquationPane(Qt::FocusReason reason = Qt::OtherFocusReason);
    // The screen position of a gesture's point id.
    ShortPoint DemoGesturePoint(int32_t id) const;
    // The player's button on a pane (0 equation pane, 1 graph pane, 2 the
    // splitter): pressed, dragged to the pointer, released there.
    void DemoMouseDown(int32_t press, int32_t target);
    void DemoMouseMove(int32_t target);
    void DemoMouseUp(int32_t target);
    // A key pressed in the equation pane during a demonstration: Tab, Space
    // and the arrows go to the demo dialog, any other asks to stop.
    void OnDemoKey(int key);
    // The current equation takes the demonstration's picture.
    void InsertDemoPicture();

signals:
    // Once, just after the first paint is on screen.
    void FirstPainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Shift+Tab outside a formula: the equation pane's editor, the
    // graph pane, the 4D panel's controls, the animation slider and the
    // range panel, in turn.
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Turns the panes; ownExtent gives the equation pane the layout's own.
    void TurnPanes(bool sideBySide, bool ownExtent);
    bool OnCreateClient();
    void WidenEquationPaneFor(int contentWidth);
    // The most the equation pane widens to side by side.
    int WidestEquationPane() const;
    void RevealEquationPane();
    void RevealGraphPane();

    struct DividerAnimation {
        int target = 0;
        int direction = 0;  // 0 uncovers the equation pane, 1 the graph pane
        int step = 0;
        int position = 0;
        uint32_t nextTime = 0;
        bool running = false;
    };

    CVLSplitterWnd* m_splitter = nullptr;
    COndrelView* m_equationView = nullptr;
    CGraphView* m_graphView = nullptr;
    CNewGraphBar* m_graphBar = nullptr;
    CKeyPalette* m_keyPalette = nullptr;
    DividerAnimation m_divider;
    // The equation pane's extent last had in each layout, stacked [0] and
    // side by side [1], kept apart for documents and the next start.
    int m_paneExtents[2] = {100, 100};
    // The split and the document's divider when a demonstration started, given
    // back when it stops; -1 while none runs.
    int m_paneSizeBeforeDemo = -1;
    int32_t m_dividerBeforeDemo = 0;
    bool m_revealRequest = false;
    void* m_revealArgument = nullptr;
    bool m_shownOnce = false;
    // The size a frame the window system places opened with; empty once
    // it has been kept on the screen, or where it had a stored place.
    QSize m_placedSize;
    // Set by the first paint, which schedules AfterFirstPaint.
    bool m_painted = false;
    // Where the next window opens, stored once this one has painted.
    std::optional<uint32_t> m_nextPosX, m_nextPosY;
    bool m_settingsLeftAlone = false;
    // The window manager's border above and left of the client area while
    // the frame is neither maximised nor full screen; unset until seen.
    std::optional<QPoint> m_normalBorder;
    // The equation pane's height last asked for by its growing lines.
    int m_paneGrownTo = 0;
    // The equation pane's width last asked for by its widest line.
    int m_paneWidenedTo = 0;
    char m_animationVariable = 'n';
    int32_t m_contextView = 2;
    uint32_t m_lastCommandUpdate = 0;
    // The key event whose shortcut check has brought the command states up
    // to date, while that check passes from receiver to receiver.
    const QEvent* m_statesUpdatedFor = nullptr;
    QHash<int32_t, QAction*> m_actions;
    bool m_menusFilled = false;
    QList<ExampleListEntry> m_examples;
    CDemoDialog* m_demoDialog = nullptr;
    bool m_demoButtonHeld = false;
    int32_t m_demoTargetPane = 0;
    bool m_examplesBuilt = false;
    // Show Keypad's state, which outlasts the palette hidden while inactive.
    bool m_keypadMeant = false;
};
