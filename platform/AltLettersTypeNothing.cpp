/*
 * An application-wide event filter drops key presses aimed at text-entry widgets when Alt is held
 * without Ctrl or group switch and the key would type a printable character; every other event
 * goes on to its target unchanged.
 */
#include "platform/AltLettersTypeNothing.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool IsTextField(QObject* target)
{
    // qobject_cast also matches subclasses, so derived fields and boxes are covered too.
    return qobject_cast<QLineEdit*>(target) || qobject_cast<QTextEdit*>(target) ||
           qobject_cast<QPlainTextEdit*>(target) || qobject_cast<QAbstractSpinBox*>(target) ||
           qobject_cast<QComboBox*>(target);
}

class AltLetterWatch : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !IsTextField(target))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // AltGr, which types the third row of a key, is not Alt.
        const Qt::KeyboardModifiers held = key->modifiers();
        // With Ctrl or group switch also held the key passes through, so only a plain Alt chord is
        // dropped.
        if (!(held & Qt::AltModifier) || (held & (Qt::ControlModifier | Qt::GroupSwitchModifier)))
            return false;
        const QString text = key->text();
        // Returning true consumes the press before the field sees it; keys with no text, such as
        // arrows, and control characters pass on.
        return !text.isEmpty() && text.at(0).isPrint();
    }
};

}  // namespace

void InstallAltLettersTypeNothing(QCoreApplication* application)
{
    // The application parents the filter and so deletes it; a filter on the application sees every
    // object's events.
    application->installEventFilter(new AltLetterWatch(application));
}
