/*
 * Converts text between UTF-16 and three 8-bit encodings: ASCII, one byte per code point, and
 * UTF-8. The two Core routines do the UTF-8 work on cursors passed by reference, and each stops at
 * the first sequence it cannot take. NarrowToWide and WideToNarrow wrap them for NUL-terminated
 * strings and turn any failure into an empty result. NarrowSizeOfWide counts ahead with the same
 * NextCodePoint and Utf8Length, so a buffer it sizes fits what Utf16ToUtf8Core writes.
 * DecodeFileText feeds Utf8ToUtf16Core one sequence at a time, so a bad byte costs one replacement
 * and not the whole text.
 */
#include "CoreUtilities/TextEncoding.h"

#include "CoreUtilities/WideString.h"

#include <cstring>

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Trailing bytes announced by a lead byte; 4 and 5 are never legal.
int TrailingBytes(unsigned char lead)
{
    // Continuation bytes 80-BF also count 0 here; IsLegalUtf8Sequence then refuses them as leads.
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    return lead < 0xFC ? 4 : 5;
}

// A lone surrogate reaches this only as U+FFFD, which takes 3 bytes. E.g. U+00E9 takes 2 and
// U+1F600 takes 4.
int Utf8Length(char32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    return c < 0x10000 ? 3 : 4;
}

// The code point at source (a pair, a lone surrogate as U+FFFD, or one unit)
// and how many units it takes.
char32_t NextCodePoint(const char16_t* source, const char16_t* sourceEnd, int& units)
{
    char32_t u = source[0];
    units = 1;
    if (IsHighSurrogate(u) && sourceEnd - source > 1 && IsLowSurrogate(source[1])) {
        units = 2;
        // E.g. D83D DE00: 0x3D * 1024 = 0xF400, plus 0x200, plus 0x10000, gives U+1F600.
        return (u - 0xD800) * 1024 + (source[1] - 0xDC00) + 0x10000;
    }
    // A high surrogate at the text's end or before a unit that is not a low one, and any low
    // surrogate met first, lands here as one unit.
    if (IsHighSurrogate(u) || IsLowSurrogate(u))
        return kReplacementCharacter;
    return u;
}

// One unit per byte below limit; anything else (or no room) empties the result.
char* WideToBytes(const char16_t* source, char* destination, size_t size, char32_t limit)
{
    size_t i = 0;
    for (; source[i]; ++i) {
        // The i + 1 keeps a byte for the terminator: with size 4, three units fit and a fourth
        // empties the result.
        if (source[i] >= limit || i + 1 >= size) {
            destination[0] = 0;
            return destination;
        }
        destination[i] = static_cast<char>(source[i]);
    }
    destination[i] = 0;
    return destination;
}

// The upper half of the Macintosh Roman code page.
constexpr char16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

}  // namespace

Utf8ConversionResult Utf16ToUtf8Core(const char16_t*& source, const char16_t* sourceEnd,
                                     unsigned char*& target, unsigned char* targetEnd)
{
    // Indexed by byte count. Entry 0 is unused, and a one-byte form has no lead bits.
    static constexpr unsigned char kLeadMark[5] = {0, 0x00, 0xC0, 0xE0, 0xF0};
    while (source < sourceEnd) {
        int units = 1;
        char32_t c = NextCodePoint(source, sourceEnd, units);
        int bytes = Utf8Length(c);
        // Checked before any byte is written, so on kTargetFull both cursors point at the code
        // point that did not fit and nothing partial is left.
        if (targetEnd - target < bytes)
            return kTargetFull;
        // Trailing bytes are filled from the end, six bits each, and what remains of c goes under
        // the lead mark. E.g. U+00E9: the trailing byte is 0x80 | 0x29 = A9, c becomes 3, and the
        // lead is C3.
        for (int i = bytes - 1; i > 0; --i) {
            target[i] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            c >>= 6;
        }
        target[0] = static_cast<unsigned char>(kLeadMark[bytes] | c);
        target += bytes;
        source += units;
    }
    return kConversionOk;
}

size_t Utf8KeptBytes(const char* text, size_t length, size_t most)
{
    if (length <= most)
        return length;
    size_t kept = most;
    // Steps back over continuation bytes at the cut, so a character that straddles it is dropped
    // whole; text[kept] is inside the text because most < length. E.g. 61 C3 A9 with most 2:
    // text[2] is A9, so kept becomes 1.
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80)
        --kept;
    return kept;
}

bool IsLegalUtf8Sequence(const unsigned char* lead, int length)
{
    if (length < 1 || length > 4)
        return false;
    // Bytes 80-BF are continuations, C0 and C1 could only start overlong two-byte forms, and F5
    // and up start values past U+10FFFF or the 5- and 6-byte forms.
    if ((lead[0] >= 0x80 && lead[0] <= 0xC1) || lead[0] > 0xF4)
        return false;
    for (int i = 1; i < length; ++i) {
        if (lead[i] < 0x80 || lead[i] > 0xBF)
            return false;
    }
    if (length < 2)
        return true;
    // These leads narrow the second byte's range: overlong forms below, encoded
    // surrogates (ED) and code points past U+10FFFF (F4) above.
    unsigned char second = lead[1];
    // E.g. E0 80 80 would spell U+0000 in three bytes; the E0 lead requires a second byte of at
    // least A0.
    switch (lead[0]) {
    case 0xE0: return second >= 0xA0;
    case 0xED: return second <= 0x9F;
    case 0xF0: return second >= 0x90;
    case 0xF4: return second <= 0x8F;
    default: return true;
    }
}

Utf8ConversionResult Utf8ToUtf16Core(const unsigned char*& source, const unsigned char* sourceEnd,
                                     char16_t*& target, char16_t* targetEnd)
{
    static constexpr unsigned char kLeadMask[4] = {0x7F, 0x1F, 0x0F, 0x07};
    while (source < sourceEnd) {
        int trailing = TrailingBytes(source[0]);
        // A lead that needs more bytes than remain stops here, before the legality check, and
        // leaves source at that lead.
        if (sourceEnd - source <= trailing)
            return kSourceExhausted;
        if (!IsLegalUtf8Sequence(source, trailing + 1))
            return kSourceIllegal;
        // Keeps the payload bits of the lead: 7, 5, 4 or 3 of them, by trailing count.
        char32_t c = source[0] & kLeadMask[trailing];
        for (int i = 1; i <= trailing; ++i)
            c = (c << 6) | (source[i] & 0x3F);
        // Room is checked only after decoding, so kTargetFull leaves source at the sequence that
        // was not converted.
        if (target >= targetEnd)
            return kTargetFull;
        if (c <= 0xFFFF) {
            if (IsHighSurrogate(c) || IsLowSurrogate(c))
                return kSourceIllegal;
            *target++ = static_cast<char16_t>(c);
        } else if (c <= 0x10FFFF) {
            // A code point past U+FFFF needs a surrogate pair, and room for both units is checked
            // before either is written.
            if (targetEnd - target < 2)
                return kTargetFull;
            *target++ = static_cast<char16_t>((c - 0x10000) / 1024 + 0xD800);
            *target++ = static_cast<char16_t>((c - 0x10000) % 1024 + 0xDC00);
        } else {
            return kSourceIllegal;
        }
        source += trailing + 1;
    }
    return kConversionOk;
}

// kTextOneByte maps each byte to the unit of the same value, while kTextAscii empties the result
// at the first byte of 0x80 or more. An encoding outside the three leaves the result empty.
char16_t* NarrowToWide(const char* source, char16_t* destination, TextEncoding encoding)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(source);
    size_t length = std::strlen(source);
    destination[0] = 0;
    switch (encoding) {
    case kTextAscii:
    case kTextOneByte:
        for (size_t i = 0; i < length; ++i) {
            if (encoding == kTextAscii && bytes[i] >= 0x80) {
                destination[0] = 0;
                return destination;
            }
            destination[i] = bytes[i];
        }
        destination[length] = 0;
        break;
    case kTextUtf8: {
        char16_t* target = destination;
        // destination + length is enough room: UTF-8 never yields more units than bytes, and a
        // four-byte sequence yields two.
        if (Utf8ToUtf16Core(bytes, bytes + length, target, destination + length) == kConversionOk)
            *target = 0;
        else
            destination[0] = 0;
        break;
    }
    }
    return destination;
}

char* WideToNarrow(const char16_t* source, char* destination, size_t size, TextEncoding encoding)
{
    if (size == 0)
        return destination;
    switch (encoding) {
    case kTextAscii:
        return WideToBytes(source, destination, size, 0x80);
    case kTextOneByte:
        return WideToBytes(source, destination, size, 0x100);
    case kTextUtf8: {
        auto* target = reinterpret_cast<unsigned char*>(destination);
        const char16_t* cursor = source;
        // The size - 1 keeps the last byte for the terminator. A text that does not fit stops with
        // kTargetFull, and the result is emptied.
        if (Utf16ToUtf8Core(cursor, source + WideLength(source), target,
                            target + size - 1) == kConversionOk)
            *target = 0;
        else
            destination[0] = 0;
        return destination;
    }
    }
    // An encoding outside the three gives an empty result.
    destination[0] = 0;
    return destination;
}

size_t NarrowSizeOfWide(const char16_t* source, TextEncoding encoding)
{
    switch (encoding) {
    case kTextAscii:
    case kTextOneByte:
        return WideLength(source) + 1;
    case kTextUtf8: {
        // Counted exactly as Utf16ToUtf8Core writes: a pair 4, a lone surrogate 3.
        const char16_t* end = source + WideLength(source);
        // Starts at 1 for the terminator. E.g. u"aé" counts 1 + 1 + 2 = 4.
        size_t bytes = 1;
        for (const char16_t* cursor = source; cursor < end;) {
            int units = 1;
            bytes += static_cast<size_t>(Utf8Length(NextCodePoint(cursor, end, units)));
            cursor += units;
        }
        return bytes;
    }
    }
    return 0;
}

std::u16string DecodeFileText(const char* bytes, size_t length, bool utf8)
{
    std::u16string text;
    // length bounds the units: each byte makes at most one, and a four-byte sequence makes two.
    text.reserve(length);
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* end = at + length;
    while (at < end) {
        const unsigned char lead = *at;
        // A NUL byte is skipped, not kept.
        if (lead == 0) {
            ++at;
        } else if (lead < 0x80) {
            text += char16_t(lead);
            ++at;
        } else if (!utf8) {
            // A byte from 0x80 up is looked up in the upper-half table and gives one unit.
            text += kMacRoman[lead - 0x80];
            ++at;
        } else {
            char16_t units[2];
            char16_t* target = units;
            // Only the bytes of one sequence are passed, so an error further on cannot cost this
            // character. A lead of F8 or above gives a length of 5 or 6, which IsLegalUtf8Sequence
            // refuses.
            const int sequence = TrailingBytes(lead) + 1;
            const unsigned char* from = at;
            if (end - at >= sequence &&
                Utf8ToUtf16Core(from, at + sequence, target, units + 2) == kConversionOk) {
                text.append(units, target);
                // from has moved past the sequence just converted.
                at = from;
            } else {
                // One replacement per byte that starts no well-formed sequence.
                text += char16_t(kReplacementCharacter);
                ++at;
            }
        }
    }
    return text;
}
