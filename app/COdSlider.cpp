/*
 * Wraps a horizontal QSlider so that each value change is reported as Moved with the slider's id,
 * while SetPos changes the value silently unless asked to report it. Mouse presses and releases
 * are swallowed while a demonstration holds the mouse, and a release hands the keyboard back to
 * the formula editor. CGrainSlider is a bordered 13-position pop-up that, between BeginTracking
 * and a button release, maps pointer x straight to a position. It emits Finished once, on that
 * release, on Return, Enter or Escape, or on losing focus while not grabbing the mouse.
 */
#include "app/COdSlider.h"

#include "app/ProgramButtons.h"
#include "editor/EquationViewServices.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

COdSlider::COdSlider(int32_t id, QWidget* parent) : QSlider(Qt::Horizontal, parent), m_id(id)
{
    setRange(0, 10);
    // Set before the connection below, so construction emits no Moved.
    setValue(1);
    // The user's moves report; SetPos reports only when asked.
    connect(this, &QSlider::valueChanged, this, [this](int position) { emit Moved(m_id, position); });
}

void COdSlider::SetPos(int32_t position, bool notify)
{
    {
        // Without the blocker the valueChanged lambda would emit Moved, and with notify it would
        // be reported twice.
        const QSignalBlocker quiet(this);
        setValue(position);
    }
    if (notify) {
        repaint();
        // value() rather than position because setValue clamps: 20 in range 0 to 10 reports 10.
        emit Moved(m_id, value());
    }
}

void COdSlider::SetRangeMax(int32_t count)
{
    const QSignalBlocker quiet(this);
    // Count 13 gives 0 to 12; a count of 0 or less still gives 0 to 0.
    setRange(0, std::max(count - 1, 0));
}

void COdSlider::mousePressEvent(QMouseEvent* event)
{
    if (CDemoButton::IsMouseLockedByDemo())
        return event->accept();
    QSlider::mousePressEvent(event);
}

void COdSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (CDemoButton::IsMouseLockedByDemo())
        return event->accept();
    QSlider::mouseReleaseEvent(event);
    // Typing goes on in the formula.
    FocusCurrentEditor();
}

CGrainSlider::CGrainSlider(QWidget* parent) : COdSlider(kId, parent)
{
    SetRangeMax(kPositions);
    setFocusPolicy(Qt::StrongFocus);
}

int32_t CGrainSlider::PositionAt(int32_t x) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // At least 1 so the division below never divides by zero.
    int32_t w = std::max(groove.width(), 1);
    // With w 120 and x 60 the fraction is 0.5, giving position 6; x past w gives 12, and fractions
    // truncate.
    double fraction = static_cast<double>(std::min(w, std::max(x, 0))) / w;
    return static_cast<int32_t>(fraction * (kPositions - 1));
}

void CGrainSlider::BeginTracking()
{
    setFocus();
    grabMouse();
}

void CGrainSlider::EndTracking()
{
    if (mouseGrabber() == this)
        releaseMouse();
    setFocus();
}

void CGrainSlider::Finish()
{
    // A release followed by focus loss would otherwise emit Finished twice.
    if (m_finished)
        return;
    m_finished = true;
    emit Finished();
}

void CGrainSlider::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        Finish();
        return;
    default:
        COdSlider::keyPressEvent(event);
    }
}

void CGrainSlider::focusOutEvent(QFocusEvent* event)
{
    COdSlider::focusOutEvent(event);
    // While the mouse is grabbed, losing focus does not end it; the release does.
    if (mouseGrabber() != this)
        Finish();
}

void CGrainSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (mouseGrabber() != this)
        return COdSlider::mouseMoveEvent(event);
    // Notify emits Moved at once for each pointer move.
    SetPos(PositionAt(static_cast<int32_t>(event->position().x())), true);
}

void CGrainSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (mouseGrabber() != this)
        return COdSlider::mouseReleaseEvent(event);
    releaseMouse();
    event->accept();
    Finish();
}

void CGrainSlider::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    // A pop-up over the bar: a border sets it apart.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
