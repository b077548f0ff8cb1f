#include "app/IdleTimerWake.h"

#include "app/IdleTimer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

enum WakeCall : unsigned { WakeRestartSoon = 1, WakeUpdate = 2 };

// Set once, on the interface thread, before any worker starts.
Qt::HANDLE InterfaceThread = nullptr;
int WakeCounter = -1;

std::atomic<unsigned> AskedCalls{0};
// The program has one document; the last one asked is the one served.
std::atomic<DocState*> AskedDocument{nullptr};

void RunAskedCalls()
{
    uint64_t count;
    if (read(WakeCounter, &count, sizeof count) < 0)
        return;
    const unsigned calls = AskedCalls.exchange(0);
    DocState* doc = AskedDocument.load();
    // The policy first, so that it does not take back a restart asked with it.
    if (calls & WakeUpdate)
        UpdateIdleTimer(doc);
    if (calls & WakeRestartSoon)
        RestartIdleTimerForWorker(doc);
}

// Before the start (a test's own application object) the toolkit's queue
// carries the call, which allocates. Without an application no loop runs the
// timer (the document's work run alone): a worker's call would only read the
// document beside the thread that owns it.
void AskThroughQueue(DocState* doc, void (*now)(DocState*))
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        now(doc);
    else
        QMetaObject::invokeMethod(app, [doc, now] { now(doc); }, Qt::QueuedConnection);
}

void Ask(DocState* doc, WakeCall call, void (*now)(DocState*))
{
    if (!InterfaceThread) {
        AskThroughQueue(doc, now);
        return;
    }
    if (QThread::currentThreadId() == InterfaceThread) {
        now(doc);
        return;
    }
    AskedDocument.store(doc);
    // A call already asked and not yet taken is served by the wake it gave:
    // thousands of curves finishing would each wake the interface thread.
    if (AskedCalls.fetch_or(call) & call)
        return;
    const uint64_t one = 1;
    // The counter only grows; a write fails only once it is near 2^64.
    [[maybe_unused]] ssize_t written = write(WakeCounter, &one, sizeof one);
}

}  // namespace

void StartIdleTimerWake()
{
    // The notifier goes with the application object: one made after it
    // (a process that starts the program again) watches the counter anew,
    // or every worker's call would wait for the next tick.
    static QPointer<QSocketNotifier> notifier;
    QCoreApplication* app = QCoreApplication::instance();
    if (notifier || !app)
        return;
    if (WakeCounter < 0)
        WakeCounter = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (WakeCounter < 0)
        return;
    notifier = new QSocketNotifier(WakeCounter, QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { RunAskedCalls(); });
    InterfaceThread = QThread::currentThreadId();
}

void RestartIdleTimerSoonFromAnyThread(DocState* doc)
{
    Ask(doc, WakeRestartSoon, &RestartIdleTimerSoon);
}

void UpdateIdleTimerFromAnyThread(DocState* doc)
{
    Ask(doc, WakeUpdate, &UpdateIdleTimer);
}
