/*
 * Edits the short UTF-16 text of a panel cell, and moves text into and out of it. PanelTextLength
 * stops at 32 units even without a terminator. The edits work on a std::u16string copy and write
 * it back with a terminator, so a cell buffer needs 33 units. InsertBytesIntoWideText and
 * DeleteWideTextRange work on the whole terminated text instead. CopyWideTextRange writes UTF-8
 * held within its capacity.
 */
#include "document/PanelCellText.h"

#include "CoreUtilities/TextEncoding.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cstring>
#include <string>

bool IsPanelKey(char16_t ch)
{
    // The separator comes from the locale, so ',' is accepted where the locale uses it. The arrows
    // are the range kPanelLeft to kPanelDown, 28 to 31.
    return (ch >= u'0' && ch <= u'9') || ch == u'.' || ch == GetLocaleDecimalSeparator() || ch == kPanelBackspace ||
        ch == kPanelTab || ch == kPanelBackTab || (ch >= kPanelLeft && ch <= kPanelDown) || ch == u'-';
}

int32_t PanelTextLength(const char16_t* text)
{
    int32_t n = 0;
    // Bounded by the cell's size, so a full cell without a terminator still gives 32.
    while (n < kPanelCellChars && text[n])
        ++n;
    return n;
}

// Worked on a copy one unit longer than a cell holds, so that a character
// typed into a full cell never writes past it.
bool EditPanelCellText(char16_t* text, int32_t& caret, int32_t& anchor, char16_t ch)
{
    std::u16string work(text, static_cast<size_t>(PanelTextLength(text)));
    const std::u16string before = work;
    int32_t length = static_cast<int32_t>(work.size());
    // The selection is put in order and clamped: caret 5 and anchor 2 give from 2 and to 5.
    int32_t from = std::clamp(std::min(caret, anchor), 0, length);
    int32_t to = std::clamp(std::max(caret, anchor), 0, length);
    if (ch == kPanelBackspace) {
        // Backspace without a selection removes the unit before the caret. At the start nothing
        // changes, and the answer is false.
        if (from == to && from > 0)
            --from;
        work.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    } else {
        // The typed character takes the selection's place, and the caret goes after it.
        work.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), 1, ch);
        ++from;
    }
    // Typing into a full cell gives 33 units, and the last one is dropped. With caret 5 in a
    // 32-unit text, '7' lands at 5, the old last unit is lost, and the caret ends at 6.
    if (work.size() > static_cast<size_t>(kPanelCellChars))
        work.resize(static_cast<size_t>(kPanelCellChars));
    std::copy(work.begin(), work.end(), text);
    text[work.size()] = 0;
    // The min keeps the caret inside a text that was trimmed.
    caret = anchor = std::min(from, static_cast<int32_t>(work.size()));
    return work != before;
}

void MovePanelCaret(char16_t key, int32_t& caret, int32_t& anchor, int32_t length)
{
    const bool left = key == kPanelLeft;
    int32_t to;
    // A selection of 2 to 5 collapses to 2 for Left and to 5 for Right. A caret at 0 moving Left
    // gives -1, which the clamp makes 0.
    if (caret != anchor)
        to = left ? std::min(caret, anchor) : std::max(caret, anchor);
    else
        to = caret + (left ? -1 : 1);
    caret = anchor = std::clamp(to, 0, length);
}

int32_t InsertBytesIntoWideText(int32_t n, char16_t* text, int32_t position, const char* bytes)
{
    if (n <= 0 || !bytes)
        return 0;
    // Holds at most n units, so the insert can never take more than n.
    std::u16string units(static_cast<size_t>(n), u'\0');
    const auto* source = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* sourceEnd = source + std::strlen(bytes);
    char16_t* target = units.data();
    Utf8ConversionResult result = Utf8ToUtf16Core(source, sourceEnd, target, units.data() + n);
    // When the conversion stops only because the n units are full, the part already converted is
    // kept.
    if (result == kSourceIllegal || result == kSourceExhausted) {
        // Not UTF-8: one character per byte, as older clipboards give it.
        source = reinterpret_cast<const unsigned char*>(bytes);
        target = units.data();
        while (source < sourceEnd && target < units.data() + n)
            *target++ = *source++;
    }
    // Trims to the units actually produced, which can be fewer than n.
    units.resize(static_cast<size_t>(target - units.data()));
    // The buffer must have room for its length, the inserted units and a terminator. Nothing here
    // checks that room.
    std::u16string work(text);
    // A position past the end appends.
    position = std::clamp(position, 0, static_cast<int32_t>(work.size()));
    work.insert(static_cast<size_t>(position), units);
    std::copy(work.begin(), work.end(), text);
    text[work.size()] = 0;
    return static_cast<int32_t>(units.size());
}

void DeleteWideTextRange(int32_t start, char16_t* text, int32_t end)
{
    int32_t length = static_cast<int32_t>(std::char_traits<char16_t>::length(text));
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    // The move includes the terminator. For "abcdef" with start 1 and end 3, the 4 units "def\0"
    // move to index 1, giving "adef".
    std::memmove(text + start, text + end, sizeof(char16_t) * static_cast<size_t>(length - end + 1));
}

void CopyWideTextRange(const char16_t* text, int32_t start, int32_t end, char* out, size_t capacity)
{
    if (capacity == 0)
        return;
    // Measured with the cell bound, so at most 32 units are read.
    int32_t length = PanelTextLength(text);
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    const char16_t* source = text + start;
    auto* target = reinterpret_cast<unsigned char*>(out);
    // One byte of capacity is kept for the terminator, which goes where the conversion stopped.
    // With capacity 1 only the terminator is written.
    Utf16ToUtf8Core(source, text + end, target, target + capacity - 1);
    *target = 0;
}
