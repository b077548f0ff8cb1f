// The frame's menus, accelerators, context menus and update rules.
#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/CMenuBar.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "app/CommandTable.h"
#include "app/TextFontMenu.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"
#include "rendering/GLProbe.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace {

constexpr int32_t kIsolateCommand = 32779;
constexpr int32_t kRedoCommand = 57644;

void ApplyState(QAction* action, const CommandEntry& entry, const CommandContext& c)
{
    action->setEnabled(entry.run && entry.enabled(c));
    if (entry.check) {
        int32_t check = entry.check(c);
        action->setChecked(check != CheckOff);
        // A check that holds for one of two views shows as partial.
        action->setProperty("partialCheck", check == CheckPartial);
    }
}

QAction* MakeAction(const CommandEntry& entry, QObject* parent)
{
    auto* action = new QAction(QString::fromUtf8(entry.text), parent);
    action->setData(entry.id);
    action->setCheckable(entry.check != nullptr);
    return action;
}

// Fills a menu with a list's commands, each a fresh action for a context menu.
void FillMenu(QMenu* menu, const MenuSpec& spec, QHash<int32_t, QAction*>* actions)
{
    for (const int32_t* id = spec.items; *id >= 0; ++id) {
        if (*id == 0) {
            menu->addSeparator();
            continue;
        }
        const CommandEntry* entry = FindCommand(*id);
        if (!entry)
            continue;
        QAction* action = actions ? actions->value(*id) : MakeAction(*entry, menu);
        if (!actions)
            action->setText(QString::fromUtf8(ContextMenuText(*id)));
        menu->addAction(action);
    }
}

// A menu about to show its OpenGL commands, or one about to run, has the
// deferred OpenGL probe run first, so that their state is the true one.
void ProbeForOpenGLCommands(const QList<QAction*>& actions)
{
    if (!IsOpenGLProbePending())
        return;
    for (const QAction* action : actions) {
        const CommandEntry* entry = FindCommand(action->data().toInt());
        if (entry && CommandNeedsOpenGL(*entry)) {
            RunPendingOpenGLProbe();
            return;
        }
    }
}

}  // namespace

void CMainFrame::BuildMenus()
{
    setMenuBar(new CMenuBar(this));
    // The titles show at once; the actions and the items wait for the first
    // paint (MakeCommandActions, FillMenus), as no menu can open before it.
    for (int32_t i = 0; i < MenuCount(); ++i) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(MenuAt(i).title));
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            FillMenus();
            UpdateMenuStates(menu);
        });
    }
    // The states are read once the window has painted (AfterFirstPaint):
    // until then no menu is open, a menu reads them as it opens, and a key
    // refreshes them before its shortcut runs.
    // A sleeping program refreshes no states on its idle ticks: a key that
    // may be a shortcut brings them up to date before the shortcut is looked
    // up, or Ctrl+Z after an edit could meet a disabled Undo.
    qApp->installEventFilter(this);
}

void CMainFrame::MakeCommandActions()
{
    if (!m_actions.isEmpty())
        return;
    for (int32_t i = 0; i < CommandCount(); ++i) {
        const CommandEntry& entry = CommandAt(i);
        QAction* action = MakeAction(entry, this);
        int32_t id = entry.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        m_actions.insert(id, action);
        // Every command is reachable by its accelerator, also those without
        // a menu item.
        addAction(action);
    }
    // Where two entries share keys the earlier wins: a later one never
    // gets them, as a shortcut on two actions would reach neither.
    QHash<int32_t, QList<QKeySequence>> keys;
    QSet<QKeySequence> taken;
    for (int32_t i = 0; i < AcceleratorCount(); ++i) {
        const AcceleratorEntry& a = AcceleratorAt(i);
        QKeySequence sequence(QString::fromLatin1(a.keys), QKeySequence::PortableText);
        if (taken.contains(sequence))
            continue;
        taken.insert(sequence);
        keys[a.id].append(sequence);
    }
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        QAction* action = m_actions.value(it.key());
        action->setShortcuts(it.value());
        // The menu text already shows the shortcut the user knows.
        action->setShortcutVisibleInContextMenu(false);
    }
}

void CMainFrame::FillMenus()
{
    if (m_menusFilled)
        return;
    m_menusFilled = true;
    MakeCommandActions();
    const QList<QAction*> titles = menuBar()->actions();
    for (int32_t i = 0; i < MenuCount() && i < titles.size(); ++i)
        FillMenu(titles[i]->menu(), MenuAt(i), &m_actions);
    AttachTextFontMenu(m_actions.value(32869), this);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // A key's shortcut check passes the window and then the focus widget and
    // each of its parents, all with the one event; its press, its release or
    // a shortcut it triggered ends that pass.
    const QEvent::Type type = event->type();
    // A key's shortcut check begins with this event: before the first paint
    // the commands' keys are made here, ahead of the lookup.
    if (type == QEvent::ShortcutOverride)
        MakeCommandActions();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::Shortcut)
        m_statesUpdatedFor = nullptr;
    // Only the key events of widgets and windows matter here. The events of
    // other objects are left unread: the toolkit's own threads post many of
    // them (the file dialog's folder reader, for one).
    if (!watched->isWidgetType() && !watched->isWindowType())
        return QMainWindow::eventFilter(watched, event);
    // Ctrl+I is shown on Isolate Term but has no accelerator: Text > Italic
    // shows it too, and a text box keeps it for italics. In the equation
    // pane, while a formula is edited, it isolates the selected term.
    if (type == QEvent::KeyPress && watched == m_equationView) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers held =
            key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
        if (key->key() == Qt::Key_I && held == Qt::ControlModifier && RunCommand(kIsolateCommand))
            return true;
        // Redo's key is Redo's also when there is nothing to redo: the pane's
        // own Ctrl+Shift+Z would turn the views.
        if (key->key() == Qt::Key_Z && held == (Qt::ControlModifier | Qt::ShiftModifier)) {
            RunCommand(kRedoCommand);
            return true;
        }
    }
    // Once a key: each state read costs round trips to the window system
    // (the clipboard's), and the later receivers would read the same again.
    if (type == QEvent::ShortcutOverride && event != m_statesUpdatedFor) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) || key->text().isEmpty() ||
            !key->text()[0].isPrint()) {
            UpdateCommandStates();
            m_statesUpdatedFor = event;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QAction* CMainFrame::CommandAction(int32_t id)
{
    MakeCommandActions();
    return m_actions.value(id);
}

void CMainFrame::UpdateCommandStates(bool askClipboard)
{
    // Every key and idle tick comes here: a command no key reaches that must
    // walk every graph for its state gets it when its menu opens or it runs.
    CommandContext c = ReadCommandContext(this, askClipboard, false);
    for (int32_t i = 0; i < CommandCount(); ++i) {
        const CommandEntry& entry = CommandAt(i);
        if (CommandReadsGraphData(entry))
            continue;
        if (QAction* action = m_actions.value(entry.id))
            ApplyState(action, entry, c);
    }
}

void CMainFrame::UpdateMenuStates(QMenu* menu)
{
    ProbeForOpenGLCommands(menu->actions());
    CommandContext c = ReadCommandContext(this);
    for (QAction* action : menu->actions()) {
        if (const CommandEntry* entry = FindCommand(action->data().toInt()))
            ApplyState(action, *entry, c);
    }
    if (menu->actions().contains(CommandAction(kExampleCommandBase)) || menu->property("examples").toBool()) {
        menu->setProperty("examples", true);
        OnUpdateExample(menu);
    }
    // The recent files stand where their one command does.
    QAction* recent = CommandAction(57616);
    if (recent && menu->actions().contains(recent) && GetApp())
        GetApp()->OnUpdateRecentFileMenu(menu, recent);
}

bool CMainFrame::RunCommand(int32_t id)
{
    const CommandEntry* entry = FindCommand(id);
    if (entry && CommandNeedsOpenGL(*entry))
        RunPendingOpenGLProbe();
    // The state may have changed since the rules last ran.
    if (!entry || !IsCommandEnabled(id, ReadCommandContext(this)))
        return false;
    // A view command (a zoom, the axes, a reset) that leaves the file as
    // it was marks nothing.
    COndrelDoc* document = GetApp() ? GetApp()->Document() : nullptr;
    if (document)
        document->BeginLook();
    entry->run(*this);
    if (document && GetApp() && GetApp()->Document() == document)
        document->EndLook();
    return true;
}

void CMainFrame::ZoomByMenu(bool in)
{
    DocState* doc = GetDocState();
    GraphSet* graphs = dynamic_cast<GraphSet*>(doc->Graphs);
    if (!graphs || !m_graphView)
        return;
    Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    int32_t code = ZoomCode(in, mods & Qt::ControlModifier, mods & Qt::ShiftModifier);
    if (doc->someGraphable && doc->IsGraphPaneShown())
        doc->BeginGraphing();
    ZoomPlan plan = PlanZoom(code, graphs->second != nullptr, graphs->active == graphs->views2D[0],
                             graphs->second == graphs->views2D[1], graphs->Shows2DView());
    if (plan.split) {
        m_graphView->ZoomViews(plan.code1, WhichActive);
        m_graphView->ZoomViews(plan.code2, WhichSecond);
    } else {
        m_graphView->ZoomViews(plan.code1, WhichBoth);
    }
    UpdateZoomButtons();
    FocusEquationPane();
}

int32_t CMainFrame::TrackContextMenu(const QPoint& globalPos)
{
    QWidget* under = QApplication::widgetAt(globalPos);
    bool overEquations = m_equationView && under && (under == m_equationView || m_equationView->isAncestorOf(under));
    bool overGraphs = m_graphView && under && (under == m_graphView || m_graphView->isAncestorOf(under));
    if (!overEquations && !overGraphs)
        return 0;
    GraphSet* graphs = dynamic_cast<GraphSet*>(GetDocState()->Graphs);
    // Over a split graph pane the menu addresses the view under the point.
    if (overGraphs && graphs && graphs->second) {
        QPoint local = m_graphView->mapFromGlobal(globalPos);
        m_contextView = local.x() > m_graphView->width() / 2 ? WhichSecond : WhichActive;
    }
    // The menu's commands act on what is under the pointer.
    if (overEquations)
        m_equationView->SelectForContextMenu(globalPos);
    QMenu menu(this);
    FillMenu(&menu, overEquations ? EquationPaneContextMenu : GraphPaneContextMenu, nullptr);
    ProbeForOpenGLCommands(menu.actions());
    CommandContext c = ReadCommandContext(this);
    for (QAction* action : menu.actions()) {
        if (const CommandEntry* entry = FindCommand(action->data().toInt()))
            ApplyState(action, *entry, c);
    }
    // Set 2D Range needs the addressed view to be a 2D view.
    if (m_contextView != WhichBoth && graphs) {
        AGraphView* view = m_contextView == WhichActive ? graphs->active : graphs->second;
        bool is2D = view == graphs->views2D[0] || view == graphs->views2D[1];
        for (QAction* action : menu.actions()) {
            if (action->data().toInt() == 32865 && !is2D)
                action->setEnabled(false);
        }
    }
    QAction* chosen = menu.exec(globalPos);
    int32_t id = chosen ? chosen->data().toInt() : 0;
    if (id)
        RunCommand(id);
    m_contextView = WhichBoth;
    return id;
}

void CMainFrame::contextMenuEvent(QContextMenuEvent* event)
{
    TrackContextMenu(event->globalPos());
    event->accept();
}
