/*
 * Decides whether OpenGL tests can draw: a display platform needs DISPLAY or WAYLAND_DISPLAY set,
 * while the offscreen and minimal platforms have no OpenGL at all. Before the application starts,
 * a display platform with no display behind it is swapped for offscreen, and on X a connection is
 * held open until the process exits.
 */
#include "support/GlDisplay.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace {

bool HasDisplay()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Unset, the toolkit picks a display platform of its own.
bool WantsDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // A prefix is enough, so values that carry options after the platform name still count as
    // display platforms.
    return !platform || !*platform || std::strncmp(platform, "xcb", 3) == 0 || std::strncmp(platform, "wayland", 7) == 0;
}

}  // namespace

std::string MissingGlDisplay()
{
    // Once the application exists it knows its platform; before that, only the environment
    // variable can say, and a null value gives an empty name.
    const QString platform = QGuiApplication::instance() ? QGuiApplication::platformName()
                                                          : QString::fromLocal8Bit(std::getenv("QT_QPA_PLATFORM"));
    if (platform == u"offscreen" || platform == u"minimal")
        return "no GL display: the " + platform.toStdString() +
               " platform has no OpenGL (run under xvfb-run for the GL tests)";
    if (!HasDisplay())
        return "no GL display: neither DISPLAY nor WAYLAND_DISPLAY is set (run under xvfb-run for the GL tests)";
    return {};
}

void FallBackToOffscreenWithoutDisplay()
{
    if (WantsDisplay() && !HasDisplay())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void HoldDisplayConnection()
{
    const char* x = std::getenv("DISPLAY");
    // Only an X display gets this extra connection; under Wayland, or on a non-display platform,
    // nothing is opened.
    if (!WantsDisplay() || !x || !*x)
        return;
    // Never closed: the process's exit closes it.
    static Display* const held = XOpenDisplay(nullptr);
    (void)held;
}
