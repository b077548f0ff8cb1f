#include "app/ToolkitThreads.h"

#include <QSemaphore>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

// The parts are plain loops over rows; the default stack is 8 MB of address
// space a thread.
constexpr unsigned kStackBytes = 1u << 20;

std::atomic<bool> creationFailed{false};
bool lost = false;
QtMessageHandler previousHandler = nullptr;

// The pool does not answer whether a thread started; the thread says so only
// in this warning, given on the calling thread before start returns.
void NoteCreationFailure(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("Thread creation error"))) {
        creationFailed = true;
        return;
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

}  // namespace

void HoldToolkitPoolToOneThread()
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

int PrepareToolkitThreads(int wanted)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setStackSize(kStackBytes);
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(wanted);
    // No part ends before the last has been handed out, so that each takes
    // a thread of its own; nothing waits for the threads to run.
    auto go = std::make_shared<QSemaphore>();
    creationFailed = false;
    previousHandler = qInstallMessageHandler(NoteCreationFailure);
    int running = 0;
    while (running < wanted) {
        pool->start([go] { go->acquire(); });
        if (creationFailed)
            break;
        ++running;
    }
    qInstallMessageHandler(previousHandler);
    go->release(running);
    if (creationFailed) {
        lost = true;
        // The thread that failed stays counted as busy: with the limit one
        // above the threads that run, every one of them still takes parts,
        // and none is started again.
        pool->setMaxThreadCount(running + 1);
    }
    return running;
}

bool ToolkitThreadLost()
{
    return lost;
}
