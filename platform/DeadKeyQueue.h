// The dead keys pressed whose sequence has not ended yet, in the order of
// their presses, each with the accent it stands for alone (what it and a
// space make). Times are the window system's milliseconds of the presses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DeadKeyQueue {
public:
    void DeadKeyPressed(uint32_t time, char16_t accent);
    // A sequence ended in a character: its dead keys are spent.
    void CharacterMade();
    // A key that ended the sequence without a character reaches a widget:
    // the accents of the dead keys pressed before it, to be typed before
    // it when it types text; they are spent either way. A dead key let
    // through starts waiting itself.
    std::u16string KeyLetThrough(uint32_t time, bool typesText, bool deadKey);
    void Clear();

private:
    struct Press {
        uint32_t time;
        char16_t accent;
    };
    std::vector<Press> presses_;
};
