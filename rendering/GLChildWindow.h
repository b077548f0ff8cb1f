// The child window an OpenGL view draws in. It paints nothing by itself (an
// exposure asks the pane to draw the view again) and hands every mouse, key and focus event to the graph pane, with mouse
// positions moved into pane coordinates, so that the pane handles input
// over an OpenGL view exactly as over its own image.
#pragma once

#include "CoreUtilities/ShortRect.h"
#include "platform/WindowHandle.h"

#include <QWindow>

// A pane position: the window position moved by the view's top-left corner,
// each coordinate wrapped to 16 bits as the pane's points are.
ShortPoint PanePointOfChildPoint(const ShortRect* viewRect, int x, int y);

class GLChildWindow : public QWindow {
public:
    explicit GLChildWindow(WindowHandle pane);
    // The view rectangle the window covers (set with each frame); without
    // one, positions pass unchanged.
    void SetViewRect(const ShortRect* rect) { viewRect_ = rect; }

protected:
    bool event(QEvent* e) override;

private:
    // A position in the window as a logical position in the pane.
    QPointF PanePosition(QPointF position) const;

    WindowHandle pane_;
    const ShortRect* viewRect_ = nullptr;
};
