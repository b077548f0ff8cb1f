/*
 * Event-loop waits that block on events instead of spinning.
 */
#include "support/LoopRest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

void RestUntilEvent(int milliseconds)
{
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setSingleShot(true);
    // The timer's expiry is an event, ending the blocking wait after at most milliseconds;
    // negatives become zero.
    tick.start(std::max(milliseconds, 0));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TurnLoop(int milliseconds, const std::function<void()>& work, const std::function<bool()>& until)
{
    QElapsedTimer t;
    t.start();
    // until is checked before each turn, so one already true runs no work.
    while (t.elapsed() < milliseconds && !(until && until())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        work();
        RestUntilEvent(kLoopRestTick);
    }
}
