#include "support/GlDisplay.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

namespace {

bool HasDisplay()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

}  // namespace

std::string MissingGlDisplay()
{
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
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Unset, the toolkit picks a display platform of its own.
    const bool wantsDisplay = !platform || !*platform || std::strncmp(platform, "xcb", 3) == 0 ||
                              std::strncmp(platform, "wayland", 7) == 0;
    if (wantsDisplay && !HasDisplay())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}
