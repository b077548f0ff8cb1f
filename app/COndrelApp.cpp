#include "app/COndrelApp.h"

#include "CoreUtilities/GraphWorkerPool.h"
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/SystemInfo.h"
#include "app/BenchmarkDriver.h"
#include "app/CMainFrame.h"
#include "app/COndrelDoc.h"
#include "app/CommandLine.h"
#include "app/DemoPlayer.h"
#include "app/FrameDocumentCalls.h"
#include "app/GraphPaneServices.h"
#include "app/IdleTimer.h"
#include "app/IdleTimerWake.h"
#include "app/InstanceHandOver.h"
#include "app/InstanceOpenRequest.h"
#include "app/InstanceServer.h"
#include "app/LayerServices.h"
#include "app/LibraryVersions.h"
#include "app/Preferences.h"
#include "app/ProgramStyle.h"
#include "app/RecentFileList.h"
#include "app/SessionEnd.h"
#include "app/ToolkitThreads.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "evaluation/InterpreterBuild.h"
#include "formula/FormulaEngine.h"
#include "platform/AltLettersTypeNothing.h"
#include "platform/CLog.h"
#include "platform/DeadKeyAccents.h"
#include "platform/MessageBox.h"
#include "platform/PathText.h"
#include "platform/SettingsWrite.h"
#include "platform/SystemFont.h"
#include "rendering/GLProbe.h"
#include "rendering/ViewRenderContext.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <clocale>
#include <cstdio>

unsigned char SseAvailable = 0;

COndrelApp::COndrelApp(int& argc, char** argv) : QApplication(argc, argv)
{
    // A document named by bytes that are no UTF-8 is opened by those bytes,
    // which the toolkit's own list of the arguments loses.
    for (int i = 0; i < argc; ++i)
        m_arguments.append(PathFromBytes(argv[i]));
    // Before any widget asks for the style.
    setStyle(new ProgramStyle);
    SseAvailable = SystemHasSse2() ? 1 : 0;
    SelectInterpreterBuild();
    RefreshMemoryTotal();
    // The toolkit takes the numeric locale from the environment; numbers in
    // files and program texts must never see a comma.
    std::setlocale(LC_NUMERIC, "C");
    InstallDeadKeyAccents(this);
    InstallAltLettersTypeNothing(this);
}

COndrelApp::~COndrelApp()
{
    delete m_frame;
    delete m_document;
    ReleaseLoadedFaces();
}

// Reading a document makes each text block's box, hidden until the pane
// places it, and its parts post layout requests as they are made. The toolkit
// would match each request against every event still waiting, the requests of
// all the boxes read before it, so a read grew with the square of its blocks.
// A hidden widget's request only lays out its hidden parts again, which costs
// less than that search, so it is posted as it comes.
bool COndrelApp::compressEvent(QEvent* event, QObject* receiver, QPostEventList* posted)
{
    if (event->type() == QEvent::LayoutRequest && receiver->isWidgetType() &&
        !static_cast<QWidget*>(receiver)->isVisible())
        return false;
    return QApplication::compressEvent(event, receiver, posted);
}

COndrelApp* GetApp()
{
    return qobject_cast<COndrelApp*>(QCoreApplication::instance());
}

namespace {

std::function<bool(StartupStep)>& StepHook()
{
    static std::function<bool(StartupStep)> hook;
    return hook;
}

// True unless a test has asked this step to fail.
bool StepAllowed(StartupStep step)
{
    return !StepHook() || StepHook()(step);
}

}  // namespace

bool OfferSettingsReset(Qt::KeyboardModifiers held)
{
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    if ((held & both) != both ||
        !ShowMessageBox("Reset registry entries for Vellumor?", "Vellumor", MessageBoxIcon::Question,
                        MessageBoxButtons::OkCancel))
        return false;
    return ResetRegistrySettings();
}

void COndrelApp::SetStartupStepHook(std::function<bool(StartupStep)> hook)
{
    StepHook() = std::move(hook);
}

bool COndrelApp::InitInstance()
{
    // Every stored setting lands under Kestrane/Vellumor.
    setOrganizationName("Kestrane");
    setApplicationName("Vellumor");
    // The desktop matches the windows to the installed menu entry and its icon.
    setDesktopFileName(QStringLiteral("vellumor"));
    // The window's own icon follows its first paint (CMainFrame).
    // Help, the version and a mistaken command line end the start with a
    // text on the terminal.
    const StartRequest request = ReadCommandLine(m_arguments);
    if (!request.run) {
        m_exitCode = request.exitCode;
        return false;
    }
    // A copy that already shows the file named on the command line comes to
    // the front instead, and this one ends before it shows a window.
    if (!request.document.isEmpty() && SendOpenToRunningInstance(request.document)) {
        m_exitCode = 0;
        return false;
    }
    ResetSettingsWriteReport();
    SetAsideDamagedSettings();
    OfferSettingsReset(QGuiApplication::queryKeyboardModifiers());
    // The one document state; everything else reaches it through GetDocState.
    if (!StepAllowed(StartupStep::DocumentState))
        return false;
    GetDocState();
    if (!StartupServices())
        return false;
    m_frame = new (std::nothrow) CMainFrame;
    if (!m_frame)
        return false;
    // A frame that cannot be built tells the user why the program ends.
    if (!StepAllowed(StartupStep::MainFrame)) {
        CMainFrame::ShowLaunchFailure();
        return false;
    }
    if (!m_frame->Create())
        return false;
    m_document = COndrelDoc::CreateObject();
    if (!m_document)
        return false;
    SetDocument(m_document);
    m_document->equationView = m_frame->EquationView();
    m_document->graphView = m_frame->GraphView();
    ReadRecentFileList();
    // Other copies ask this one whether it shows their file.
    m_instanceServer = new InstanceServer([this](const QByteArray& record) {
        return m_frame && m_frame->OnCopyData(record);
    }, this);
    m_instanceServer->Listen();
    // A document named on the command line opens at start; without one, or
    // when it cannot be read, the window shows a new document. The window
    // shows first: however long a document takes, the program is seen to
    // start.
    m_document->OnNewDocument();
    // The threads start once the window is on screen: made before it, they
    // delay the first paint (every later change to the memory map must then
    // reach each processor they ran on), and nothing needs them yet. A
    // document or a benchmark named on the command line needs them first.
    connect(m_frame, &CMainFrame::FirstPainted, this, [this] {
        if (!StartThreads())
            exit(1);
    });
    if (!request.document.isEmpty() || request.benchmark) {
        if (!StartThreads())
            return false;
    } else {
        HoldToolkitPoolToOneThread();
    }
    m_frame->show();
    // From here on a stop by the desktop keeps a changed document.
    m_sessionEnd = new SessionEnd(this);
    if (!TellUnkeptRecoveryCopy())
        TellUnwritableStateFolder();
    if (!request.document.isEmpty())
        OpenDocumentFile(request.document);
    else if (!request.benchmark)
        OfferRecoveredDocument(this);
    // The benchmark quits with its report on standard output.
    if (request.benchmark)
        StartBenchmark(m_frame, true);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &COndrelApp::OnIdle);
    return true;
}

bool COndrelApp::StartupServices()
{
    RegisterLayerServices();
    // One log per process in the user's state folder; nothing is written
    // unless something fails.
    CLog::Get().SetFolder(DefaultLogFolder());
    CLog::Get().SetFileName(DefaultLogFileName());
    CLog::SetLibraryVersionSource(&LibraryVersionLines);
    if (!StepAllowed(StartupStep::Preferences))
        return false;
    // The renderer choice comes with the other preferences.
    LoadPreferences();
    m_preferencesLoaded = true;
    // Once, when first asked (a 3D view, the renderer commands): without
    // OpenGL every view draws in software. Loading the driver costs more
    // than the rest of start-up, and a session of 2D work never needs it.
    DeferOpenGLProbe();
    if (!StepAllowed(StartupStep::FormulaEngine) || !InitFormulaEngine())
        return false;
    if (!StepAllowed(StartupStep::Cursors))
        return false;
    LoadCursorsAndRegions();
    // The workers themselves start after the first paint (StartThreads).
    if (!StepAllowed(StartupStep::WorkerThreads))
        return false;
    StartIdleTimerWake();
    return true;
}

bool COndrelApp::StartThreads()
{
    if (m_threadsStarted)
        return true;
    // Before the program's own threads, while the address space still has
    // room: without a thread of its own the toolkit's first large picture
    // would wait for ever.
    if (PrepareToolkitThreads(std::clamp(SystemProcessorCount(), 1, 8)) == 0) {
        std::fprintf(stderr, SystemAddressSpaceLimit() != 0
                                 ? "vellumor: the address-space limit (ulimit -v) leaves too little memory to start "
                                   "its threads.\n"
                                 : "vellumor: there is not enough memory to start its threads.\n");
        return false;
    }
    m_threadsStarted = true;
    StartWorkerThreads();
    return true;
}

namespace {

constexpr int32_t kFirstRecentFile = 57616;

bool ControlHeld()
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}

}  // namespace

bool COndrelApp::OpenDocumentFile(const QString& path, bool* cancelled, bool inPlace)
{
    // The document read replaces the one shown: its changes are saved or
    // let go first, whichever road asked for the file.
    if (m_document && !m_document->SaveModified()) {
        if (cancelled)
            *cancelled = true;
        return false;
    }
    if (m_document)
        m_document->KeepWindowPlace(inPlace);
    const bool opened = m_document && m_document->OnOpenDocument(path);
    if (m_document)
        m_document->KeepWindowPlace(false);
    if (!opened) {
        if (m_document)
            m_document->SetPathName(QString(), false);
        return false;
    }
    QString name = path;
    if (name.endsWith(QLatin1String("grf"), Qt::CaseInsensitive))
        name = name.left(name.size() - 3) + QStringLiteral("vlf");
    m_document->SetPathName(name, true);
    return true;
}

void COndrelApp::OnFileNew()
{
    // The window always holds a document: a new one gets a window of its own.
    if (m_document)
        StartNewInstance({});
}

void COndrelApp::OnFileOpen()
{
    QString path = ChooseDocumentFile(false, QStringLiteral("Vellumor documents (*.grf *.vlf);;All Files (*)"),
                                      QString());
    if (path.isEmpty())
        return;
    if (ControlHeld())
        OpenDocumentFile(path);
    else if (!SendOpenToRunningInstance(path))
        StartNewInstance({path});
}

void COndrelApp::OnOpenRecentFile(int32_t id)
{
    const int index = id - kFirstRecentFile;
    if (index < 0 || index >= m_recentFiles.size())
        return;
    const QString path = m_recentFiles.at(index);
    bool remove = false;
    bool cancelled = false;
    if (ControlHeld())
        remove = !OpenDocumentFile(path, &cancelled) && !cancelled;
    else
        remove = SendOpenToRunningInstance(path) || StartNewInstance({path}) != 0;
    if (remove)
        m_recentFiles = RemoveRecentFile(path);
}

void COndrelApp::ReadRecentFileList()
{
    m_recentFiles = ReadRecentFiles();
}

void COndrelApp::OnUpdateRecentFileMenu(QMenu* menu, QAction* placeholder)
{
    ReadRecentFileList();
    for (QAction* action : m_recentActions)
        delete action;
    m_recentActions.clear();
    const bool demo = IsDemoRunning();
    for (int i = 0; i < m_recentFiles.size(); ++i) {
        const QString name = QDir::toNativeSeparators(m_recentFiles.at(i));
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name), menu);
        const int32_t id = kFirstRecentFile + i;
        connect(action, &QAction::triggered, this, [this, id] { OnOpenRecentFile(id); });
        action->setEnabled(!demo);
        menu->insertAction(placeholder, action);
        m_recentActions.append(action);
    }
    // Without a list the one item stays, disabled.
    placeholder->setVisible(m_recentFiles.isEmpty());
}

bool COndrelApp::CanRevertToSaved() const
{
    return m_document && !m_document->PathName().isEmpty() && m_document->IsModified() && !IsDemoRunning();
}

void COndrelApp::OnRevertToSaved()
{
    if (!m_document)
        return;
    const QString title = QStringLiteral("\"%1\"").arg(m_document->Title());
    if (!ShowMessageBox(QStringLiteral("Do you want to discard the changes you made to the document %1?")
                            .arg(title)
                            .toStdU16String(),
                        u"Vellumor", MessageBoxIcon::Question, MessageBoxButtons::YesNo))
        return;
    if (m_document->PathName().isEmpty()) {
        m_document->SetModifiedFlag(false);
        m_document->OnNewDocument();
        return;
    }
    m_document->Reload();
}

void COndrelApp::AddToRecentFileList(const QString& path)
{
    // Other windows share the list: what they added since it was read stays.
    m_recentFiles = AddRecentFile(path);
}

void COndrelApp::OnIdle()
{
    UpdateIdleTimer(GetDocState());
}

int COndrelApp::ExitInstance(int code)
{
    disconnect(QAbstractEventDispatcher::instance(), nullptr, this, nullptr);
    delete m_sessionEnd;
    m_sessionEnd = nullptr;
    DocState* doc = GetDocState();
    StopIdleTimer(doc);
    doc->GraphPaneWindow = nullptr;
    SetGraphPaneWindow(nullptr);
    delete m_document;
    m_document = nullptr;
    // The graphs' views hold GPU programs of the graph pane's context: they
    // go while the pane and the application live, not with the process.
    delete doc->Graphs;
    doc->Graphs = nullptr;
    // So do the retired GL windows, whose contexts belong to this
    // application's display connection.
    DestroyAllGLWindows();
    // The frame stores its size and position as it goes.
    if (m_frame)
        m_frame->SaveSettings();
    delete m_frame;
    m_frame = nullptr;
    ReleaseCursorRegions();
    // A start that stopped before the preferences were read must not replace
    // the stored ones with the defaults.
    if (m_preferencesLoaded)
        SavePreferences();
    m_preferencesLoaded = false;
    return code;
}
