#include "support/MainWindowDriver.h"

#include "support/FileDialogAnswer.h"
#include "support/LoopRest.h"
#include "support/PaneComparison.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

#include "CoreUtilities/ThreadLocks.h"
#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/COndrelApp.h"
#include "document/DocState.h"
#include "document/DocumentGraphSet.h"
#include "document/DocumentTask.h"
#include "editor/COndrelView.h"
#include "graphmodel/A3DGraphView.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphServices.h"
#include "graphs2d/GraphSet.h"
#include "platform/MessageBox.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Counts paints of one window.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest)
            ++count;
        return QObject::eventFilter(receiver, event);
    }
    int count = 0;
};

struct NamedQtKey {
    const char* name;
    Qt::Key key;
};

constexpr NamedQtKey kNamedQtKeys[] = {
    {"R", Qt::Key_Right}, {"L", Qt::Key_Left},        {"U", Qt::Key_Up},   {"D", Qt::Key_Down},
    {"T", Qt::Key_Tab},   {"RET", Qt::Key_Return},    {"BS", Qt::Key_Backspace},
    {"DEL", Qt::Key_Delete}, {"HOME", Qt::Key_Home},   {"END", Qt::Key_End}, {"ESC", Qt::Key_Escape},
    {"PGDN", Qt::Key_PageDown}, {"PGUP", Qt::Key_PageUp},
};

// Set once the process exits. A driver kept in a static is made before the
// document and Qt's own globals and goes after them, when its window can no
// longer be taken down: the exit leaves it to the ending process.
bool Exiting = false;

void NoteExit()
{
    Exiting = true;
}

}  // namespace

bool MainWindowDriver::Start(const QString& document, int width, int height)
{
    if (!settings_.isValid())
        return false;
    // The program makes its own application object; a second one beside a
    // test's plain one crashed the process instead of saying why.
    if (QCoreApplication::instance()) {
        std::fprintf(stderr, "MainWindowDriver: an application object of another test exists; "
                             "tests that start the program run in a process of their own\n");
        return false;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
    // The state folder (logs, recovered documents) is the run's own too.
    qputenv("XDG_STATE_HOME", QFile::encodeName(settings_.path() + QStringLiteral("/state")));
    static char name[] = "vellumor";
    static QByteArray path;
    static char* argv[3];
    static int argc;
    path = document.toLocal8Bit();
    argv[0] = name;
    argv[1] = document.isEmpty() ? nullptr : path.data();
    argv[2] = nullptr;
    argc = document.isEmpty() ? 1 : 2;
    messages.clear();
    app_ = new COndrelApp(argc, argv);
    if (applicationCreated)
        applicationCreated();
    SetMessageBoxHook([this](const std::u16string& text, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
        messages.push_back(text);
        if (whileAsked)
            whileAsked();
        return true;
    });
    static const bool exitNoted = std::atexit(&NoteExit) == 0;
    if (!exitNoted || !app_->InitInstance())
        return false;
    CMainFrame* frame = app_->MainFrame();
    if (width > 0 && height > 0)
        frame->resize(width, height);
    frame->show();
    if (!ActivateFrame())
        return false;
    // A document opened at start may hold graphs that take a loaded machine
    // far longer than an idle one: the wait ends as soon as they are done.
    return WaitForGraphs(60);
}

bool MainWindowDriver::ActivateFrame()
{
    CMainFrame* frame = app_->MainFrame();
    // The test programs share one display and each activates its window,
    // so another's may take the focus before this one is seen active: it
    // asks again until the window is shown and active, as long as a loaded
    // display may take (20 programs at once missed a single 5 s wait, and
    // two of twenty a limit of 60 s). The limit only keeps a fault from
    // hanging the test.
    QElapsedTimer waited;
    waited.start();
    const qint64 showing = static_cast<qint64>(240000 * kWaitSlowdown);
    for (;;) {
        QWindow* window = frame->windowHandle();
        if (window && window->isExposed() && QGuiApplication::focusWindow() == window)
            break;
        if (waited.elapsed() > showing)
            return false;
        frame->activateWindow();
        // The loop asks itself whether it came.
        (void)QTest::qWaitForWindowActive(frame, 250);
    }
    return true;
}

void MainWindowDriver::Stop()
{
    if (!app_ || Exiting)
        return;
    app_->ExitInstance(0);
    SetMessageBoxHook(nullptr);
    delete app_;
    app_ = nullptr;
}

CMainFrame* MainWindowDriver::Frame() const { return app_->MainFrame(); }
CGraphView* MainWindowDriver::GraphWindow() const { return Frame()->GraphView(); }
COndrelView* MainWindowDriver::EquationWindow() const { return Frame()->EquationView(); }
DocState* MainWindowDriver::Doc() const { return GetDocState(); }

A2DGraphView* MainWindowDriver::View2D() const
{
    auto* graphs = static_cast<GraphSet*>(Doc()->Graphs);
    return graphs ? graphs->views2D[0] : nullptr;
}

void MainWindowDriver::Type(const QString& keys)
{
    QWidget* pane = EquationWindow();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i] == u'{') {
            const qsizetype end = keys.indexOf(u'}', i);
            const QString name = keys.mid(i + 1, end - i - 1);
            i = end;
            Qt::KeyboardModifiers held = Qt::NoModifier;
            QString key = name;
            if (name.startsWith(u"CS-")) {
                held = Qt::ControlModifier | Qt::ShiftModifier;
                key = name.mid(3);
            } else if (name.startsWith(u"C-")) {
                held = Qt::ControlModifier;
                key = name.mid(2);
            } else if (name.startsWith(u"S-")) {
                held = Qt::ShiftModifier;
                key = name.mid(2);
            }
            bool named = false;
            for (const NamedQtKey& k : kNamedQtKeys) {
                if (key == QLatin1String(k.name)) {
                    QTest::keyClick(pane, k.key, held);
                    named = true;
                }
            }
            if (!named && key.size() == 1)
                QTest::keyClick(pane, key[0].toLatin1(), held);
            QCoreApplication::processEvents();
            if (name == QLatin1String("CS-t")) {
                const qsizetype cells = keys.indexOf(u'|', i + 1);
                TypeCells(keys.mid(i + 1, cells < 0 ? -1 : cells - i - 1));
                if (cells < 0)
                    return;  // still in the table
                i = cells;
                QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(70, 25));
            }
            continue;
        }
        const QChar c = keys[i];
        if (c.unicode() < 0x80) {
            QTest::keyClick(pane, c.toLatin1());
        } else {
            // A letter no keyboard key names, as an input method sends it:
            // one beyond the first 65536 code points in one event too.
            QString text(c);
            if (c.isHighSurrogate() && i + 1 < keys.size() && keys[i + 1].isLowSurrogate())
                text += keys[++i];
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
            QApplication::sendEvent(pane, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
            QApplication::sendEvent(pane, &release);
        }
        QCoreApplication::processEvents();
    }
}

std::vector<int32_t> MainWindowDriver::TypeLines(const std::vector<QString>& lines)
{
    std::vector<int32_t> indices;
    for (const QString& line : lines) {
        if (indices.empty())
            QTest::mouseClick(EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
        else
            Type(QStringLiteral("{C-RET}"));
        Type(line);
        indices.push_back(Doc()->Lines.count - 1);
    }
    return indices;
}

void MainWindowDriver::TypeCells(const QString& cells)
{
    for (const QChar c : cells) {
        QWidget* box = QApplication::focusWidget();
        if (!box)
            return;
        if (c == u'\t')
            QTest::keyClick(box, Qt::Key_Tab);
        else if (c == u'\n')
            QTest::keyClick(box, Qt::Key_Return);
        else if (c == u'^')
            QTest::keyClick(box, Qt::Key_Up);
        else if (c == u'>')
            Frame()->RunCommand(32901);  // Table > Add Column
        else
            QTest::keyClick(box, c.toLatin1());
        QCoreApplication::processEvents();
    }
}

void MainWindowDriver::Paste(const QString& text)
{
    QApplication::clipboard()->setText(text);
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : EquationWindow(), Qt::Key_V, Qt::ControlModifier);
    Pass();
}

bool MainWindowDriver::Draw(int graphs)
{
    // The pane can look idle while the analysis that Return starts still
    // runs (its graph work flag is cleared before the graphs are built), so
    // the wait begins once the build is over and the graphs exist.
    Type(QStringLiteral("{RET}"));
    return RunUntil(
               [&] {
                   auto* set = static_cast<GraphSet*>(Doc()->Graphs);
                   return Doc()->GraphBuildPhase == 0 && set && set->equationGraphs.count >= graphs;
               },
               30) &&
           WaitForGraphs();
}

QByteArray MainWindowDriver::Save(const QString& path)
{
    if (!QFile::exists(path))
        AnswerFileDialog(path);
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : EquationWindow(), Qt::Key_S, Qt::ControlModifier);
    if (!RunUntil([&] { return QFile::exists(path); }))
        return QByteArray();
    Pass();
    return TestFileBytes(path);
}

bool MainWindowDriver::ChooseMenuItem(const QString& menu, const QString& item)
{
    auto plain = [](QString text) { return text.remove(u'&').section(u'\t', 0, 0); };
    for (QAction* top : Frame()->menuBar()->actions()) {
        if (!top->menu() || plain(top->text()) != menu)
            continue;
        // Opening the menu brings its items up to date, as for a person.
        emit top->menu()->aboutToShow();
        for (QAction* action : top->menu()->actions())
            if (plain(action->text()) == item) {
                if (!action->isEnabled())
                    return false;
                action->trigger();
                Pass();
                return true;
            }
    }
    return false;
}

void MainWindowDriver::TypeEquation(const QString& keys)
{
    QTest::mouseClick(EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
    Type(keys);
}

int MainWindowDriver::RunProgramLoop(const std::function<void()>& first, double seconds)
{
    QTimer::singleShot(0, app_, first);
    QTimer::singleShot(static_cast<int>(seconds * 1000 * kWaitSlowdown), app_, [this] { app_->exit(-1); });
    return app_->exec();
}

void MainWindowDriver::Run(int milliseconds)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds) {
        Pass();
        Rest(static_cast<int>(std::min<qint64>(kRestTick, milliseconds - t.elapsed())));
    }
}

// The idle timer's period is chosen when the loop waits (Rest, RunUntil):
// turns alone, never waiting, starve it.
void MainWindowDriver::Pass()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // What the program's own loop does between passes: objects let go of
    // with deleteLater are deleted, or they pile up over a long scenario.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void MainWindowDriver::Rest(int milliseconds)
{
    RestUntilEvent(milliseconds);
}

bool MainWindowDriver::RunUntil(const std::function<bool()>& done, double seconds)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > seconds * kWaitSlowdown * 1000)
            return false;
        Rest(kRestTick);
        Pass();
    }
    return true;
}

std::u16string MainWindowDriver::ShownValue(int32_t index, double seconds)
{
    DocState* doc = Doc();
    const auto settledNow = [&] {
        // The value task writes these under the task lock.
        MutexLock hold(doc->TaskLock);
        const DocLine& line = doc->Lines[index];
        return !line.resultCheckNeeded && line.hasResult && !line.resultStale;
    };
    // The wait ends on the state, not the clock: once the analysis and the
    // value task are done, no value is coming. A proof takes its budget of
    // processor time, which a machine busy many times over hands out over
    // many times as long, so the clock only guards against a hang.
    // Idle through a few turns of the loop, so that work an idle step
    // starts (a refresh of the values) is seen.
    int idle = 0;
    RunUntil(
        [&] {
            idle = doc->analysisFinished && !IsDocumentTaskPending(doc) ? idle + 1 : 0;
            return settledNow() || idle >= 20;
        },
        std::max(seconds, 600.0));
    const bool settled = settledNow();
    char16_t text[kResultTextUnits] = {};
    return settled && ShownResultText(doc, doc->Lines[index], text) ? std::u16string(text) : std::u16string();
}

bool MainWindowDriver::WaitForGraphs(double seconds)
{
    // Complete through a few turns of the loop, so that the last picture
    // has been presented.
    int settled = 0;
    return RunUntil(
        [&] {
            DocState* doc = Doc();
            const bool done = !doc->GraphWorkPending && doc->GraphBuildPhase == 0 &&
                (!doc->Graphs || (doc->Graphs->AreAllComplete() && !doc->Graphs->DrawsInParts()));
            settled = done ? settled + 1 : 0;
            return settled >= 20;
        },
        seconds);
}

MainWindowDriver::IdleSpell MainWindowDriver::RestIdle(int milliseconds)
{
    PaintCounter paints;
    GraphWindow()->installEventFilter(&paints);
    IdleSpell spell;
    const QMetaObject::Connection counting = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&spell] { ++spell.wakeups; });
    const double start = ProcessCpuSeconds();
    // The program's own loop, as it runs between a person's actions.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    spell.processorSeconds = ProcessCpuSeconds() - start;
    QObject::disconnect(counting);
    GraphWindow()->removeEventFilter(&paints);
    DocState* doc = Doc();
    spell.pending = doc->GraphWorkPending || doc->IdleTimerId != 0 || paints.count != 0;
    return spell;
}

double MainWindowDriver::IdleProcessorSeconds(int milliseconds)
{
    const IdleSpell spell = RestIdle(milliseconds);
    return spell.pending ? -1 : spell.processorSeconds;
}

int MainWindowDriver::IdleWakeups(int milliseconds)
{
    const IdleSpell spell = RestIdle(milliseconds);
    return spell.pending ? -1 : spell.wakeups;
}

bool MainWindowDriver::StopTheSpin()
{
    auto* graphs = static_cast<GraphSet*>(Doc()->Graphs);
    if (!graphs || !RunUntil([&] { return graphs->IsSpinning(); }, 30))
        return false;
    QWidget* pane = GraphWindow();
    QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(pane->width() / 2, pane->height() / 2));
    if (!WaitForGraphs() || graphs->IsSpinning())
        return false;
    const SpaceView start = StartingSpaceView();
    for (A3DGraphView* view : graphs->views3D)
        if (view)
            std::copy(&start.rotation[0][0], &start.rotation[0][0] + 9, &view->rotation[0][0]);
    ShellInvalidateGraphPane(Doc());
    return WaitForGraphs();
}

QImage MainWindowDriver::GraphPane() const
{
    // What the window shows on the screen, not a fresh paint of it.
    QWidget* pane = GraphWindow();
    const QPoint at = pane->mapTo(Frame(), QPoint(0, 0));
    QImage shown = Frame()->windowHandle()->screen()->grabWindow(Frame()->winId(), at.x(), at.y(), pane->width(),
                                                                  pane->height())
                       .toImage();
    if (shown.isNull() || shown.size() != pane->size())
        shown = pane->grab().toImage();
    return shown.convertToFormat(QImage::Format_RGB32);
}

QRgb MainWindowDriver::LineColour(int line) const
{
    AGraphColor colour(nullptr, Doc());
    colour.SetColorCode(Doc()->Lines[line].Color);
    return static_cast<QRgb>(colour.rgb.load()) | 0xFF000000u;
}

void MainWindowDriver::Keep(const QImage& image, const QString& name)
{
    if (const char* folder = std::getenv("VL_ACCEPTANCE_PNG"))
        image.save(QString::fromLocal8Bit(folder) + u'/' + name + QStringLiteral(".png"));
}
