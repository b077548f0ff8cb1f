// Answers the program's next dialog of a given kind as a person would.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// The shown window of type T: the modal one, else any visible top-level
// window of the kind (a progress window need not be modal).
template <class T>
T* ShownWindowOf()
{
    if (auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget()))
        return modal;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = dynamic_cast<T*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Runs act on the window of type T once it shows: it looks again and again,
// so a window that shows late on a loaded machine is met too. A window still
// open when act returns is left to act's own keys; one that never shows
// leaves shown false. Deleting the returned watch ends it early.
template <class T>
QPointer<QTimer> WhenShown(const std::function<void(T*)>& act, bool* shown = nullptr)
{
    if (shown)
        *shown = false;
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [=] {
        QPointer<T> window = ShownWindowOf<T>();
        if (!window)
            return;
        poll->stop();
        poll->deleteLater();
        if (shown)
            *shown = true;
        // Showing a window queues its activation; a window closed before
        // that is delivered leaves the closed one active and no widget
        // with the keyboard. A person acts only on a window that has come
        // up. The copy outlives this watch should the events delete it.
        const std::function<void(T*)> answer = act;
        QCoreApplication::processEvents();
        if (window)
            answer(window);
    });
    poll->start(20);
    return poll;
}
