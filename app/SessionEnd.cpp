#include "app/SessionEnd.h"

#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocState.h"
#include "document/DocumentWriter.h"
#include "platform/CLog.h"
#include "platform/MessageBox.h"
#include "platform/SaveFileCommit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The self-pipe: the handler only writes the signal's number into it; the
// event loop reads it and does the work on the user-interface thread.
int SignalPipe[2] = {-1, -1};
constexpr int kStopSignals[] = {SIGTERM, SIGHUP};

extern "C" void OnSignal(int signal)
{
    const int saved = errno;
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
    // A second stop while the first is handled ends the program at once,
    // as a stop that finds it stuck must.
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART | SA_RESETHAND;
    for (int signal : kStopSignals)
        ::sigaction(signal, &action, nullptr);
}

const char kPathNoteEnding[] = ".path";

}  // namespace

SessionEnd::SessionEnd(COndrelApp* app) : QObject(app), m_app(app)
{
    if (SignalPipe[0] < 0 && ::pipe2(SignalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        SignalPipe[0] = SignalPipe[1] = -1;
    if (SignalPipe[0] >= 0) {
        m_notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnSignalPipe(); });
        SetStopHandlers(&OnSignal);
    }
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& m) { OnCommitData(m); });
}

SessionEnd::~SessionEnd()
{
    SetStopHandlers(SIG_DFL);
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
    if (!document || !document->IsModified())
        return QString();
    const QString folder = RecoveryFolder();
    if (!QDir().mkpath(folder))
        return QString();
    int32_t length = 0;
    char* text = WriteDocumentText(GetDocState(), &length);
    if (!text)
        return QString();
    const QByteArray bytes(text, length);
    BudgetFree(text);
    // Named by the time and the process, so that copies stopped together
    // each keep their own.
    const QString base = folder + QStringLiteral("/%1-%2")
                                      .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmsszzz")))
                                      .arg(QCoreApplication::applicationPid());
    const QString path = base + QStringLiteral(".vlf");
    // The note first: the document's file is the sign that a copy is kept.
    if (!SaveWholeFile(base + QLatin1String(kPathNoteEnding), document->PathName().toUtf8()).isEmpty() ||
        !SaveWholeFile(path, bytes).isEmpty()) {
        QFile::remove(base + QLatin1String(kPathNoteEnding));
        return QString();
    }
    return path;
}

bool OfferRecoveredDocument(COndrelApp* app)
{
    const QDir folder(RecoveryFolder());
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
    const QString name = former.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(former).fileName();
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
    QFile::remove(path);
    QFile::remove(note);
    return opened;
}
