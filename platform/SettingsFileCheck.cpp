#include "platform/SettingsFileCheck.h"

#include <array>
#include <string>

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The text with every escape the reader knows replaced by the character it
// stands for: \xH... and \O... take every digit that follows and keep the
// low 16 bits, as the reader does; any other escaped character stands for
// itself or a control code. Characters beyond one byte become 0x7F, which
// matters to no marker.
std::string Unescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        if (c == 'x' && i + 1 < text.size() && IsHexDigit(text[i + 1])) {
            unsigned value = 0;
            while (i + 1 < text.size() && IsHexDigit(text[i + 1]))
                value = (value << 4) + static_cast<unsigned>(HexValue(text[++i]));
            value &= 0xFFFF;
            out += value < 0x80 ? static_cast<char>(value) : '\x7F';
        } else if (c >= '0' && c <= '7') {
            unsigned value = static_cast<unsigned>(c - '0');
            while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7')
                value = (value << 3) + static_cast<unsigned>(text[++i] - '0');
            value &= 0xFFFF;
            out += value < 0x80 ? static_cast<char>(value) : '\x7F';
        } else if (c == '\r' || c == '\n') {
            // A continued line: the value goes on in the next one.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Whether the marker at position begins a value or an element of a list:
// only blanks and quotes stand between it and the '=', the ',' or the start
// of a line before it.
bool BeginsValue(const std::string& text, size_t position)
{
    while (position > 0) {
        char c = text[--position];
        if (c == ' ' || c == '\t' || c == '"')
            continue;
        return c == '=' || c == ',' || c == '\n' || c == '\r';
    }
    return true;
}

}  // namespace

bool IsSafeSettingsText(std::string_view text)
{
    if (text.size() > kLargestSettingsFile)
        return false;
    const std::string plain = Unescaped(text);
    constexpr std::array<std::string_view, 2> kDecodedMarkers = {"@Variant(", "@DateTime("};
    for (std::string_view marker : kDecodedMarkers) {
        for (size_t at = plain.find(marker); at != std::string::npos; at = plain.find(marker, at + 1)) {
            if (BeginsValue(plain, at))
                return false;
        }
    }
    return true;
}
