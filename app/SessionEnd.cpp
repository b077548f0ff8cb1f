#include "app/SessionEnd.h"

#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "app/CPrefDialog.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocState.h"
#include "document/DocumentWriter.h"
#include "platform/CLog.h"
#include "platform/MessageBox.h"
#include "platform/SaveFileCommit.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSettings>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// The self-pipe: the handler only writes the signal's number into it; the
// event loop reads it and does the work on the user-interface thread.
int SignalPipe[2] = {-1, -1};
constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};
// A stop repeated while the first is handled is the same stop: a shutdown
// sends several. One that comes this long after the first finds the
// program stuck, and ends it at once.
constexpr int64_t kStuckAfterMilliseconds = 5000;
// When the first stop came, in monotonic milliseconds; 0 for none yet.
std::atomic<int64_t> FirstStop{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "the signal handler's clock must need no lock");

int64_t MonotonicMilliseconds()
{
    struct timespec now = {};
    // clock_gettime is safe in a handler.
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

extern "C" void OnSignal(int signal)
{
    const int saved = errno;
    const int64_t now = std::max<int64_t>(MonotonicMilliseconds(), 1);
    const int64_t first = FirstStop.load();
    if (first == 0) {
        FirstStop.store(now);
    } else if (now - first >= kStuckAfterMilliseconds) {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
        ::raise(signal);
    }
    const unsigned char number = static_cast<unsigned char>(signal);
    // Nothing else here is safe in a handler; a full pipe already holds a
    // stop to act on.
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &number, 1);
    errno = saved;
}

void SetStopHandlers(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    for (int signal : kStopSignals)
        ::sigaction(signal, &action, nullptr);
}

const char kPathNoteEnding[] = ".path";
// The settings key of what a stop could not keep, for the next start.
const char kUnkeptNoteKey[] = "UnkeptRecoveryCopy";

// The session whose document a sudden end keeps; null outside one.
std::atomic<SessionEnd*> LiveSession{nullptr};
// A sudden end is under way: what it causes (a message, another exit) is
// part of it.
std::atomic<bool> Ending{false};
QtMessageHandler EarlierMessages = nullptr;

bool OnInterfaceThread()
{
    return qGuiApp && QThread::currentThread() == qGuiApp->thread();
}

// The display's connection has broken: the toolkit says so and then ends
// the process with exit(), which runs the destructors of the program's
// objects while its graph workers still draw with them.
bool DisplayLost()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (EarlierMessages)
        EarlierMessages(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    if (LiveSession.load() && !Ending.load() && OnInterfaceThread() && DisplayLost()) {
        std::fprintf(stderr, "vellumor: the display was lost.\n");
        EndSessionAtOnce(1);
    }
}

// An exit() while a session is live, from beneath the program (a library
// that gave up) or from a program that keeps its window to the end: the
// changed document is kept, and the graph workers stop before the exit
// frees what they use. The end of main has ended the session first.
extern "C" void OnUnplannedExit()
{
    if (!LiveSession.load() || Ending.exchange(true))
        return;
    if (OnInterfaceThread())
        KeepRecoveryCopy();
    StopWorkerPool();
}

QString DocumentName(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(path).fileName();
}

// Why the folder cannot be made; empty when it stands.
QString FolderFailureCause(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return QStringLiteral("\"%1\" is a file, not a folder").arg(folder);
    if (QDir().mkpath(folder))
        return QString();
    // The system's words for the first step that fails.
    QString made;
    for (const QString& part : QDir::cleanPath(folder).split(QLatin1Char('/'))) {
        made += part + QLatin1Char('/');
        if (::mkdir(QFile::encodeName(made).constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("the folder \"%1\" cannot be made (%2)")
                .arg(made, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return QStringLiteral("the folder \"%1\" cannot be made").arg(folder);
}

// Why the copies a stop keeps (and the log beside them) cannot be written
// in the state folder; empty when they can. No folder is made: the nearest
// part of the way that stands is tried.
QString StateFolderFailure()
{
    for (QString path = RecoveryFolder();;) {
        const QFileInfo info(path);
        if (info.exists()) {
            if (!info.isDir())
                return QStringLiteral("\"%1\" is a file, not a folder").arg(path);
            // A file made and taken away at once: the folder's mode does not
            // say it for every user or file system.
            QByteArray probe = QFile::encodeName(path) + "/.vellumor-XXXXXX";
            const int file = ::mkstemp(probe.data());
            if (file < 0)
                return QStringLiteral("the folder \"%1\" cannot be written (%2)")
                    .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            ::close(file);
            ::unlink(probe.constData());
            return QString();
        }
        const QString up = info.path();
        if (up == path || up.isEmpty())
            return QString();
        path = up;
    }
}

// A copy that could not be kept is said at once, on standard error (the
// window may be gone) and in the log, and noted for the next start.
void ReportUnkeptCopy(const QString& name, const QString& cause)
{
    const QString said = QStringLiteral("The changes to \"%1\" could not be kept for the next start: %2.").arg(name, cause);
    std::fprintf(stderr, "vellumor: %s\n", said.toLocal8Bit().constData());
    std::fflush(stderr);
    CLog::Get().Write(said.toStdString());
    QSettings settings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
    settings.setValue(QLatin1String(kUnkeptNoteKey),
                      QStringLiteral("Vellumor was stopped on %1 before the changes to \"%2\" were saved, and could "
                                     "not keep them: %3.")
                          .arg(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat), name, cause));
    settings.sync();
}

}  // namespace

SessionEnd::SessionEnd(COndrelApp* app) : QObject(app), m_app(app)
{
    // A file size limit fails the write that passes it, which is said,
    // where the signal would end the program without a word.
    ::signal(SIGXFSZ, SIG_IGN);
    LiveSession.store(this);
    EarlierMessages = qInstallMessageHandler(&OnToolkitMessage);
    static const bool exitHeard = std::atexit(&OnUnplannedExit) == 0;
    (void)exitHeard;
    if (SignalPipe[0] < 0 && ::pipe2(SignalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        SignalPipe[0] = SignalPipe[1] = -1;
    if (SignalPipe[0] >= 0) {
        // A stop repeated after an earlier program object ended was for it.
        unsigned char stale = 0;
        while (::read(SignalPipe[0], &stale, 1) == 1) {
        }
        FirstStop.store(0);
        m_notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnSignalPipe(); });
        SetStopHandlers(&OnSignal);
    }
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& m) { OnCommitData(m); });
}

SessionEnd::~SessionEnd()
{
    SetStopHandlers(SIG_DFL);
    // A handler installed since stays.
    const QtMessageHandler current = qInstallMessageHandler(EarlierMessages);
    if (current != &OnToolkitMessage)
        qInstallMessageHandler(current);
    EarlierMessages = nullptr;
    LiveSession.store(nullptr);
}

void SessionEnd::OnSignalPipe()
{
    unsigned char number = 0;
    int last = 0;
    while (::read(SignalPipe[0], &number, 1) == 1)
        last = number;
    if (last)
        OnStopSignal(last);
}

void SessionEnd::OnStopSignal(int signal)
{
    // Stops that come on the heels of the first are that stop.
    if (m_stopping)
        return;
    m_stopping = true;
    if (!m_changesLetGo)
        KeepRecoveryCopy();
    // Every loop ends, a modal one's too, and the program closes as after
    // Exit, minus the questions.
    m_app->exit(128 + signal);
}

bool SessionEnd::AnswerLogout(bool mayAsk)
{
    COndrelDoc* document = m_app->Document();
    if (!document || !document->IsModified())
        return true;
    if (!mayAsk) {
        KeepRecoveryCopy();
        return true;
    }
    if (!document->SaveModified())
        return false;
    // No: what was changed is let go, also by the stop the logout sends.
    m_changesLetGo = document->IsModified();
    return true;
}

void SessionEnd::OnCommitData(QSessionManager& manager)
{
    const bool mayAsk = manager.allowsInteraction();
    if (!AnswerLogout(mayAsk))
        manager.cancel();
    if (mayAsk)
        manager.release();
}

QString RecoveryFolder()
{
    return QString::fromStdString(DefaultLogFolder()) + QStringLiteral("/Recovery");
}

QString KeepRecoveryCopy()
{
    COndrelApp* app = GetApp();
    COndrelDoc* document = app ? app->Document() : nullptr;
    // A document half read holds neither the changes, which were settled
    // before the read, nor the file.
    if (!document || !document->IsModified() || document->IsReading())
        return QString();
    const QString name = DocumentName(document->PathName());
    const QString folder = RecoveryFolder();
    const QString unmade = FolderFailureCause(folder);
    if (!unmade.isEmpty()) {
        ReportUnkeptCopy(name, unmade);
        return QString();
    }
    // What Document Settings previews is not the document's yet.
    std::vector<CPrefDialog*> previews;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = dynamic_cast<CPrefDialog*>(window)) {
            dialog->PutValuesInDocument(false);
            previews.push_back(dialog);
        }
    }
    int32_t length = 0;
    char* text = WriteDocumentText(GetDocState(), &length);
    for (CPrefDialog* dialog : previews)
        dialog->PutValuesInDocument(true);
    if (!text) {
        ReportUnkeptCopy(name, QStringLiteral("there is not enough memory to write it"));
        return QString();
    }
    const QByteArray bytes(text, length);
    BudgetFree(text);
    // Named by the time and the process, so that copies stopped together
    // each keep their own.
    const QString base = folder + QStringLiteral("/%1-%2")
                                      .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmsszzz")))
                                      .arg(QCoreApplication::applicationPid());
    const QString path = base + QStringLiteral(".vlf");
    // The copy first, then the note of where it came from: a stop between
    // them leaves a copy offered as untitled, never a note without a copy.
    const QString unwritten = SaveWholeFile(path, bytes);
    if (!unwritten.isEmpty()) {
        ReportUnkeptCopy(name, QStringLiteral("\"%1\" cannot be written (%2)").arg(path, unwritten));
        return QString();
    }
    SaveWholeFile(base + QLatin1String(kPathNoteEnding), document->PathName().toUtf8());
    return path;
}

bool OfferRecoveredDocument(COndrelApp* app)
{
    const QDir folder(RecoveryFolder());
    // A note whose copy is gone (a stop between writing the two, before the
    // copy came first) is nothing to offer.
    for (const QString& note : folder.entryList({QStringLiteral("*") + QLatin1String(kPathNoteEnding)}, QDir::Files)) {
        const QString copy = note.left(note.size() - int(sizeof kPathNoteEnding - 1)) + QStringLiteral(".vlf");
        if (!folder.exists(copy))
            QFile::remove(folder.filePath(note));
    }
    const QStringList kept = folder.entryList({QStringLiteral("*.vlf")}, QDir::Files, QDir::Name);
    if (kept.isEmpty() || !app->Document())
        return false;
    const QString path = folder.filePath(kept.first());
    const QString note = path.left(path.size() - 4) + QLatin1String(kPathNoteEnding);
    QFile noteFile(note);
    QString former;
    if (noteFile.open(QIODevice::ReadOnly))
        former = QString::fromUtf8(noteFile.read(4096));
    noteFile.close();
    const QString name = DocumentName(former);
    const QString question = QStringLiteral("Vellumor was stopped before the changes to \"%1\" were saved, and "
                                            "kept them. Do you want to open the recovered document?")
                                 .arg(name);
    bool opened = false;
    if (ShowMessageBox(question.toStdU16String(), u"Vellumor", MessageBoxIcon::Question, MessageBoxButtons::YesNo) &&
        app->Document()->OnOpenDocument(path)) {
        COndrelDoc* document = app->Document();
        // Saved, it goes back where it came from (or asks for a name).
        document->SetPathName(former, false);
        document->SetModifiedFlag(true);
        opened = true;
    }
    // The note goes first: a copy left alone is offered again.
    QFile::remove(note);
    QFile::remove(path);
    return opened;
}

void EndSessionAtOnce(int code)
{
    // The first thread to end the process keeps the copy; another waits for
    // it, which never lets go, so the copy is written whole or not begun.
    // An end from within the keeping ends at once.
    static std::mutex once;
    static thread_local bool keeping = false;
    Ending.store(true);
    if (!keeping) {
        keeping = true;
        once.lock();
        // Only the user-interface thread may read the document.
        if (OnInterfaceThread()) {
            const QString kept = KeepRecoveryCopy();
            if (!kept.isEmpty())
                std::fprintf(stderr, "vellumor: the changes were kept in \"%s\" for the next start.\n",
                             QFile::encodeName(kept).constData());
        }
    }
    CLog::Get().Close();
    std::fflush(nullptr);
    std::_Exit(code);
}

bool TellUnkeptRecoveryCopy()
{
    QSettings settings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
    const QString note = settings.value(QLatin1String(kUnkeptNoteKey)).toString();
    if (!settings.contains(QLatin1String(kUnkeptNoteKey)))
        return false;
    settings.remove(QLatin1String(kUnkeptNoteKey));
    settings.sync();
    if (!note.isEmpty())
        ShowMessageBox(note.toStdU16String(), u"Vellumor", MessageBoxIcon::Warning);
    return !note.isEmpty();
}

bool TellUnwritableStateFolder()
{
    const QString cause = StateFolderFailure();
    if (cause.isEmpty())
        return false;
    ShowMessageBox(QStringLiteral("Vellumor cannot keep its log or the changes to a document it is stopped before "
                                  "saving: %1.")
                       .arg(cause)
                       .toStdU16String(),
                   u"Vellumor", MessageBoxIcon::Warning);
    return true;
}
