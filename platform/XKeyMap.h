// The symbols of an X display's keys, read from its keyboard extension and
// read again when the layout or the key map changes.
#pragma once

struct _XDisplay;
struct _XkbDesc;

class XKeyMap {
public:
    explicit XKeyMap(_XDisplay* display);
    ~XKeyMap();
    XKeyMap(const XKeyMap&) = delete;
    XKeyMap& operator=(const XKeyMap&) = delete;

    // The key's symbol under the modifiers and group of an event's state;
    // 0 when it has none.
    unsigned long Symbol(unsigned keycode, unsigned state);
    // Reads the first two bytes of an event of the display: a new layout
    // or key map is read anew.
    void Notice(unsigned responseType, unsigned secondByte);

private:
    void Forget();

    _XDisplay* display_;
    _XkbDesc* map_ = nullptr;
    int xkbEvents_ = -1;
};
