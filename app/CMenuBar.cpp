/*
 * Sends only the first show event past the menu bar's handling; later events go normally.
 */
#include "app/CMenuBar.h"

#include <QEvent>

CMenuBar::CMenuBar(QWidget* parent) : QMenuBar(parent) {}

bool CMenuBar::event(QEvent* event)
{
    if (event->type() == QEvent::Show && !m_shown) {
        m_shown = true;
        return QWidget::event(event);
    }
    return QMenuBar::event(event);
}
