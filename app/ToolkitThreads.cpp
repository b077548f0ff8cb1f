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

struct Gate {
    QSemaphore started;
    QSemaphore go;
};

}  // namespace

int PrepareToolkitThreads(int wanted)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setStackSize(kStackBytes);
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(wanted);
    // Each part waits until every one has started, so that each takes a
    // thread of its own.
    auto gate = std::make_shared<Gate>();
    creationFailed = false;
    previousHandler = qInstallMessageHandler(NoteCreationFailure);
    int running = 0;
    while (running < wanted) {
        pool->start([gate] {
            gate->started.release();
            gate->go.acquire();
        });
        if (creationFailed)
            break;
        ++running;
    }
    qInstallMessageHandler(previousHandler);
    gate->started.acquire(running);
    gate->go.release(running);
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
