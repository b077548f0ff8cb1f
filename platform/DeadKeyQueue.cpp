#include "platform/DeadKeyQueue.h"

#include <algorithm>

void DeadKeyQueue::DeadKeyPressed(uint32_t time, char16_t accent)
{
    presses_.push_back(Press{time, accent});
}

void DeadKeyQueue::CharacterMade()
{
    presses_.clear();
}

std::u16string DeadKeyQueue::KeyLetThrough(uint32_t time, bool typesText, bool deadKey)
{
    // A dead key let through has a press of its own at its time, the last.
    const auto before = [time, deadKey](const Press& p) { return deadKey ? p.time < time : p.time <= time; };
    const auto end = std::find_if_not(presses_.begin(), presses_.end(), before);
    std::u16string accents;
    if (typesText || deadKey) {
        for (auto p = presses_.begin(); p != end; ++p)
            accents += p->accent;
    }
    presses_.erase(presses_.begin(), end);
    return accents;
}

void DeadKeyQueue::Clear()
{
    presses_.clear();
}
