// What a started program tells the start-up benchmark: "exposed" once its
// window is on screen, with "cpu <microseconds>" of processor time it took to
// get there (all its threads; a loaded machine stretches the wait, far less
// the work), then "rss <kilobytes>" after a second with nothing to do, and it
// ends. Shared by the program's role and the minimal window.
#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

inline long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

inline long ProcessorMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

inline void ReportWhenExposed(QWidget* window)
{
    auto* poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [window, poll] {
        if (!window->windowHandle() || !window->windowHandle()->isExposed())
            return;
        poll->stop();
        std::printf("exposed\ncpu %ld\n", ProcessorMicroseconds());
        std::fflush(stdout);
        QTimer::singleShot(1000, window, [] {
            std::printf("rss %ld\n", ResidentKilobytes());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
    poll->start(0);
}
