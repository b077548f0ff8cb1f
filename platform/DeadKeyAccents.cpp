#include "platform/DeadKeyAccents.h"

#include "platform/DeadKeyQueue.h"
#include "platform/XKeyMap.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace {

// What each dead key and a space make: the accent standing alone.
struct DeadKeyAccent {
    unsigned long symbol;
    char16_t accent;
};

constexpr DeadKeyAccent kAccents[] = {
    {0xFE50, u'`'},      {0xFE51, u'\''},     {0xFE52, u'^'},      {0xFE53, u'~'},      {0xFE54, u'\u00AF'},
    {0xFE55, u'\u02D8'}, {0xFE56, u'\u02D9'}, {0xFE57, u'"'},      {0xFE58, u'\u00B0'}, {0xFE59, u'\u02DD'},
    {0xFE5A, u'\u02C7'}, {0xFE5B, u'\u00B8'}, {0xFE5C, u'\u02DB'}, {0xFE5D, u'\u037A'}, {0xFE63, u'/'},
    {0xFE6E, u','},      {0xFE6F, u'\u00A4'}, {0xFE8C, u'\u00B5'},
};

char16_t AccentOf(unsigned long symbol)
{
    for (const DeadKeyAccent& row : kAccents) {
        if (row.symbol == symbol)
            return row.accent;
    }
    return 0;
}

bool IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_Multi_key:
        return true;
    default:
        return false;
    }
}

bool AcceptsTypedText(QObject* target)
{
    if (!target)
        return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(target, &query);
    return query.value(Qt::ImEnabled).toBool();
}

// The composition of the window system takes the presses of dead keys, and
// drops them when the key after them makes no character with them. The X
// events are read before the composition sees them, so the dead keys
// pressed are known; the keys the composition lets through are read as
// the widgets get them, and the accents waiting before them typed first.
class DeadKeyWatch : public QObject, public QAbstractNativeEventFilter {
public:
    explicit DeadKeyWatch(Display* display) : keys_(display) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
            const auto* press = static_cast<const xcb_key_press_event_t*>(message);
            if (const char16_t accent = AccentOf(keys_.Symbol(press->detail, press->state)))
                queue_.DeadKeyPressed(press->time, accent);
        } else {
            keys_.Notice(event->response_type, event->pad0);
        }
        return false;
    }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        // A key goes to its window, then to the widget with the keys, then
        // to each parent that does not take it: it is read there once.
        if (target != QGuiApplication::focusObject())
            return false;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            Pressed(target, static_cast<QKeyEvent*>(event));
            break;
        case QEvent::InputMethod:
            if (!typing_ && !static_cast<QInputMethodEvent*>(event)->commitString().isEmpty())
                queue_.CharacterMade();
            break;
        case QEvent::FocusOut:
            queue_.Clear();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Pressed(QObject* target, QKeyEvent* key)
    {
        // A press comes once as a shortcut and again as a key.
        const Press press{key->timestamp(), key->nativeScanCode()};
        if (key->isAutoRepeat() || IsModifierKey(key->key()) || press == lastPress_)
            return;
        lastPress_ = press;
        const QString text = key->text();
        const bool typesText = !text.isEmpty() && text.at(0).isPrint() &&
                               !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const bool deadKey = key->key() >= Qt::Key_Dead_Grave && key->key() <= Qt::Key_Dead_Longsolidusoverlay;
        const std::u16string accents = queue_.KeyLetThrough(static_cast<uint32_t>(key->timestamp()), typesText, deadKey);
        if (accents.empty() || !AcceptsTypedText(target))
            return;
        QInputMethodEvent typed;
        typed.setCommitString(QString::fromStdU16String(accents));
        typing_ = true;
        QCoreApplication::sendEvent(target, &typed);
        typing_ = false;
    }

    XKeyMap keys_;
    DeadKeyQueue queue_;
    struct Press {
        quint64 time;
        quint32 code;
        bool operator==(const Press&) const = default;
    };
    Press lastPress_{};
    bool typing_ = false;
};

}  // namespace

void InstallDeadKeyAccents(QCoreApplication* application)
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return;
    auto* watch = new DeadKeyWatch(x11->display());
    watch->setParent(application);
    application->installNativeEventFilter(watch);
    application->installEventFilter(watch);
}
