/*
 * Answers the engine's questions about keys, mouse capture, cursor position and window areas from
 * Qt. Positions and sizes are scaled from logical pixels to device pixels and narrowed into short
 * range. Modifier states come from the ModifierSource installed by SetModifierSource when there is
 * one, so IsModifierDown and HeldModifiers both answer from it; otherwise the keyboard is queried
 * at once.
 */
#include "platform/WindowQueries.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Null until SetModifierSource installs one; every modifier question reads it.
ModifierSource KeySource = nullptr;

// Asks the window system once for all held keys and maps Qt's flags to ModifierKey bits; any other
// modifier, such as Meta, is dropped.
uint32_t KeyboardModifiers()
{
    Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    uint32_t mask = 0;
    if (held & Qt::AltModifier)
        mask |= static_cast<uint32_t>(ModifierKey::Alt);
    if (held & Qt::ControlModifier)
        mask |= static_cast<uint32_t>(ModifierKey::Control);
    if (held & Qt::ShiftModifier)
        mask |= static_cast<uint32_t>(ModifierKey::Shift);
    return mask;
}

}  // namespace

bool IsModifierDown(ModifierKey key)
{
    return HeldModifiers() & static_cast<uint32_t>(key);
}

uint32_t HeldModifiers()
{
    return KeySource ? KeySource() : KeyboardModifiers();
}

void SetModifierSource(ModifierSource source)
{
    KeySource = source;
}

WindowHandle GetCaptureWindow()
{
    return QWidget::mouseGrabber();
}

bool GetCursorPositionIn(WindowHandle window, ShortPoint& out)
{
    if (!window)
        return false;
    // Maps the global cursor into the window's logical coordinates, then scales to device pixels:
    // at ratio 2, a cursor 10.5 logical pixels in gives 21.
    QPointF p = window->mapFromGlobal(QPointF(QCursor::pos())) * window->devicePixelRatioF();
    // Flooring before the cast makes a point just left of the edge, as -0.5, give -1 rather than
    // 0; the clamp keeps the double inside int32 range for the cast.
    out.h = SaturateToShort(static_cast<int32_t>(std::clamp(std::floor(p.x()), -1e9, 1e9)));
    out.v = SaturateToShort(static_cast<int32_t>(std::clamp(std::floor(p.y()), -1e9, 1e9)));
    return true;
}

ShortRect GetWindowClientRect(WindowHandle window)
{
    ShortRect r{0, 0, 0, 0};
    if (!window)
        return r;
    // Logical size times the pixel ratio, capped before the cast to int32.
    auto device = [&](int logical) {
        return SaturateToShort(static_cast<int32_t>(std::min(logical * window->devicePixelRatioF(), 1e9)));
    };
    SetShortRect(r, 0, 0, device(window->height()), device(window->width()));
    return r;
}

bool IsWindowMinimised(WindowHandle window)
{
    return window && window->isMinimized();
}

bool IsWindowShownWithArea(WindowHandle window)
{
    return window && window->isVisible() && window->width() > 0 && window->height() > 0;
}
