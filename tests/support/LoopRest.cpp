#include "support/LoopRest.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

void RestUntilEvent(int milliseconds)
{
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setSingleShot(true);
    tick.start(std::max(milliseconds, 0));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
