#include "rendering/GLChildWindow.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

ShortPoint PanePointOfChildPoint(const ShortRect* viewRect, int x, int y)
{
    if (viewRect) {
        x += viewRect->left;
        y += viewRect->top;
    }
    return ShortPoint{static_cast<int16_t>(y), static_cast<int16_t>(x)};
}

GLChildWindow::GLChildWindow(WindowHandle pane) : pane_(pane)
{
    setSurfaceType(QSurface::OpenGLSurface);
}

QPointF GLChildWindow::PanePosition(QPointF position) const
{
    if (!viewRect_)
        return position;
    // The view's rectangle counts the pane's device pixels; events count
    // logical ones. The device pixel under the position is the one the pane
    // takes for its own events (the one the position lies in, not the
    // nearest corner: at a fractional scale a logical position may fall
    // inside a device pixel), and the pane gets the middle of it, which it
    // finds again whatever the rounding of the ratio.
    const qreal ratio = pane_->devicePixelRatioF();
    auto devicePixel = [ratio](qreal logical) {
        return static_cast<int>(std::clamp(std::floor(logical * ratio + 1e-6), -1e9, 1e9));
    };
    const ShortPoint p = PanePointOfChildPoint(viewRect_, devicePixel(position.x()), devicePixel(position.y()));
    return QPointF((p.h + 0.5) / ratio, (p.v + 0.5) / ratio);
}

bool GLChildWindow::event(QEvent* e)
{
    if (!pane_)
        return QWindow::event(e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(e);
        const QPointF local = PanePosition(mouse->position());
        QMouseEvent moved(mouse->type(), local, pane_->mapToGlobal(local), mouse->button(), mouse->buttons(),
                          mouse->modifiers());
        QCoreApplication::sendEvent(pane_, &moved);
        // A right button press asks for the pane's menu, as the toolkit asks
        // of a widget of its own on this desktop: the pane passes the
        // request on to the window that shows the menu.
        if (e->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, local.toPoint(), pane_->mapToGlobal(local.toPoint()),
                                   mouse->modifiers());
            QCoreApplication::sendEvent(pane_, &menu);
        }
        return true;
    }
    case QEvent::ContextMenu:
        // The menu key over the view: the pane's menu at the pointer.
        if (auto* key = static_cast<QContextMenuEvent*>(e); key->reason() != QContextMenuEvent::Mouse) {
            const QPointF local = PanePosition(key->pos());
            QContextMenuEvent menu(key->reason(), local.toPoint(), pane_->mapToGlobal(local.toPoint()),
                                   key->modifiers());
            QCoreApplication::sendEvent(pane_, &menu);
        }
        return true;
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(e);
        const QPointF local = PanePosition(wheel->position());
        QWheelEvent moved(local, pane_->mapToGlobal(local), wheel->pixelDelta(), wheel->angleDelta(),
                          wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted());
        QCoreApplication::sendEvent(pane_, &moved);
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        QCoreApplication::sendEvent(pane_, e);
        return true;
    case QEvent::FocusIn:
        pane_->setFocus(Qt::OtherFocusReason);
        return true;
    case QEvent::Enter:
        // The pane's cursor shows over the view too.
        setCursor(pane_->cursor());
        return true;
    case QEvent::Expose:
        // A menu or dialog closed over the view spoils its last frame, and
        // a view at rest draws no next one by itself: the pane draws it.
        pane_->update();
        return true;
    case QEvent::UpdateRequest:
        // The view presents its frames itself.
        return true;
    default:
        return QWindow::event(e);
    }
}
