#include "app/StartupProbe.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when unreadable.
long StatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

long ProcessorMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

}  // namespace

void NoteFirstPaint()
{
    static bool noted = false;
    if (noted || !std::getenv("VELLUMOR_MEASURE_STARTUP"))
        return;
    noted = true;
    // The paint handler runs before the child widgets paint and the window's
    // picture is flushed: the next turn of the event loop comes after both.
    QTimer::singleShot(0, qApp, [] {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const long cpu = ProcessorMicroseconds();
        std::printf("exposed %.3f\ncpu %ld\n", std::chrono::duration<double, std::milli>(now).count(), cpu);
        std::fflush(stdout);
        QTimer::singleShot(1000, qApp, [cpu] {
            std::printf("cpu-after %ld\nrss %ld\npeak-rss %ld\n", ProcessorMicroseconds() - cpu, StatusKb("VmRSS"),
                        StatusKb("VmHWM"));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
}
