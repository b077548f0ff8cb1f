// What a started program tells the start-up benchmark: "exposed" once its
// window is on screen, then "rss <kilobytes>" after a second with nothing to
// do, and it ends. Shared by the program's role and the minimal window.
#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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

inline void ReportWhenExposed(QWidget* window)
{
    auto* poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [window, poll] {
        if (!window->windowHandle() || !window->windowHandle()->isExposed())
            return;
        poll->stop();
        std::printf("exposed\n");
        std::fflush(stdout);
        QTimer::singleShot(1000, window, [] {
            std::printf("rss %ld\n", ResidentKilobytes());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
    poll->start(0);
}
