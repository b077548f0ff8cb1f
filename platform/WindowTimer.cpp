#include "platform/WindowTimer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <map>
#include <utility>

namespace {

using TimerKey = std::pair<QObject*, int32_t>;

struct RunningTimer {
    QPointer<QTimer> timer;
    TimerProcedure procedure = nullptr;
};

// User-interface thread only, as every window is.
std::map<TimerKey, RunningTimer>& Timers()
{
    static auto* timers = new std::map<TimerKey, RunningTimer>;
    return *timers;
}

RunningTimer* Find(WindowHandle window, int32_t id)
{
    auto it = Timers().find({window, id});
    if (it == Timers().end())
        return nullptr;
    if (!it->second.timer) {
        // Its window is gone, and the timer with it.
        Timers().erase(it);
        return nullptr;
    }
    return &it->second;
}

int TimerMilliseconds(uint32_t milliseconds)
{
    return static_cast<int>(std::clamp<uint32_t>(milliseconds, kMinimumTimerMilliseconds, INT32_MAX));
}

}  // namespace

int32_t SetWindowTimer(WindowHandle window, int32_t id, uint32_t milliseconds, TimerProcedure procedure)
{
    // Without an application no event loop runs a timer, and none would
    // delete it: the document's work run alone (tests, tools) gets none.
    if (id == 0 || !procedure || !QCoreApplication::instance())
        return 0;
    // The idle work restarts its timer at every pass: the running one
    // starts over rather than a new one being made and the old one deleted.
    if (RunningTimer* running = Find(window, id); running && running->procedure == procedure) {
        running->timer->start(TimerMilliseconds(milliseconds));
        return id;
    }
    KillWindowTimer(window, id);
    // A timer of no window goes with the application, as a window's goes
    // with its window: a stopped one waiting for deletion, or a document's
    // that no pane ever took, was left behind when the application ended.
    auto* timer = new QTimer(window ? static_cast<QObject*>(window) : QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [procedure] { procedure(); });
    timer->start(TimerMilliseconds(milliseconds));
    Timers()[{window, id}] = RunningTimer{timer, procedure};
    return id;
}

bool KillWindowTimer(WindowHandle window, int32_t id)
{
    const RunningTimer* running = Find(window, id);
    if (!running)
        return false;
    QTimer* timer = running->timer;
    Timers().erase({window, id});
    timer->stop();
    // The procedure may be running on this timer right now.
    timer->deleteLater();
    return true;
}

int32_t WindowTimerPeriod(WindowHandle window, int32_t id)
{
    const RunningTimer* running = Find(window, id);
    return running ? running->timer->interval() : -1;
}

void PostTimerCall(TimerProcedure procedure)
{
    if (QCoreApplication* app = QCoreApplication::instance(); app && procedure)
        QMetaObject::invokeMethod(app, procedure, Qt::QueuedConnection);
}
