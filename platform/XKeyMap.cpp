/*
 * Translates X key codes to key symbols through a keyboard map that is fetched from the keyboard
 * extension on first use and cached. Notice drops the cache when a mapping or keyboard-extension
 * change event arrives, so the next Symbol fetches it again; the destructor also frees it.
 */
#include "platform/XKeyMap.h"

#include <X11/XKBlib.h>
#include <xcb/xcb.h>

XKeyMap::XKeyMap(_XDisplay* display) : display_(display)
{
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    // With -1, no masked event type can match, so Notice then reacts only to core mapping events.
    if (!XkbQueryExtension(display_, &opcode, &xkbEvents_, &error, &major, &minor))
        xkbEvents_ = -1;
}

XKeyMap::~XKeyMap()
{
    Forget();
}

unsigned long XKeyMap::Symbol(unsigned keycode, unsigned state)
{
    if (!map_)
        map_ = XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    KeySym symbol = NoSymbol;
    unsigned int consumed = 0;
    if (!map_ || !XkbTranslateKeyCode(map_, static_cast<KeyCode>(keycode), state, &consumed, &symbol))
        return NoSymbol;
    return symbol;
}

void XKeyMap::Notice(unsigned responseType, unsigned secondByte)
{
    const int type = static_cast<int>(responseType & 0x7F);
    // The keyboard extension's events carry their kind in the second byte:
    // 0 a new keyboard, 1 a new map.
    if (type == XCB_MAPPING_NOTIFY || (type == xkbEvents_ && secondByte <= 1))
        Forget();
}

void XKeyMap::Forget()
{
    if (map_)
        XkbFreeKeyboard(map_, 0, True);
    map_ = nullptr;
}
