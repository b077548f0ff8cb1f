// Numbers as text: "%.*g" with exponents of at least two digits (1e+20) and
// never more digits than the shortest decimal that reads back as the number,
// for the screen (display digits, the user's decimal separator) and for files
// (always '.'), and the parsers that read them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Significant digits of displayed numbers; 8 until the document sets them.
// Each thread has its own, so that a pass that changes them for a while does
// not change the digits of results formatted on another thread.
extern thread_local int32_t DisplayDigits;
// The decimal separator of displayed numbers: '.' until the formula engine
// starts, then the locale's.
extern char16_t DecimalSeparator;

// Units of the buffers the formatters below fill (terminator included).
constexpr size_t kNumberTextUnits = 64;

// x as "%.*g" with digits (1-17) significant digits and '.' as the point: the
// form of files and program texts. Answers the length.
size_t FormatDouble(char16_t* buffer, double x, int32_t digits);
// The same in bytes, for writers of UTF-8 text; the buffer holds 32.
size_t FormatDoubleBytes(char* buffer, double x, int32_t digits);
// x as files, copied text and every number shown in full write it: the
// shortest decimal that reads back as x (0.30000000000000004 for 0.1 + 0.2),
// and a whole number that is no longer written out as its exact integer
// (2^70 as 1180591620717411303424), so that a saved number is the number
// read again.
size_t FormatFileDoubleBytes(char* buffer, double x);
// A number node's text: DisplayDigits and DecimalSeparator; both infinities
// are "Infinity", NaN is "NaN".
void FormatNumberText(double x, char16_t* buffer);
// As FormatNumberText with any exponent cut off and answered in exponent.
void FormatNumberMantissa(double x, char16_t* buffer, int32_t* exponent);
// The optional prefix and then x for a result text: DisplayDigits, the
// locale's separator asked afresh, and the words "infinity", "- infinity" and
// "not a number". Writes at most capacity units, terminator included.
void FormatNumberWithPrefix(char16_t* buffer, size_t capacity, const char16_t* prefix, double x);
// The optional prefix and then a number already written with '.' as its
// point ("1.24101807021766e+309"), the point made the locale's separator.
void FormatNumberDigitsWithPrefix(char16_t* buffer, size_t capacity, const char16_t* prefix, const char* number);
// The optional prefix, a sign ("- " or "") and a word ("infinity", "out of
// range").
void FormatWordWithPrefix(char16_t* buffer, size_t capacity, const char16_t* prefix, const char16_t* sign,
                          const char16_t* word);

// A typed number: blanks skipped, "Infinity" and "NaN" recognised, the
// decimal separator read as '.'; NaN when nothing was read. The text is not
// changed.
double ParseNumberText(const char16_t* text);
// A number typed into a field, by the one rule every field that takes a
// number follows: blanks around it, an optional sign, digits with at most
// one decimal point ('.' or the user's separator), an optional exponent, and
// nothing else; its value finite. False, with value untouched, otherwise.
bool ReadTypedNumber(const char16_t* text, double* value);
// The number at the start of the text (white space, sign, digits with an
// optional point, an optional exponent); NaN when none. Never reads inf, nan
// or hexadecimal forms, and never depends on the C library's locale.
double ParseNarrowDouble(const char* text);
double ParseWideDouble(const char16_t* text);

// How every reader of text takes e-notation after a number's digits: 'e' or
// 'E', an optional sign and at least one digit. The units of that exponent
// at the start of the NUL-ended text, else 0 (2e, 2e+ and 2ex hold none: the
// e is a letter there).
size_t ExponentLength(const char* text);
size_t ExponentLength(const char16_t* text);
size_t ExponentLength(const char32_t* text);

// The first character of the user's decimal separator when it is printable
// ASCII, else '.'.
char16_t GetLocaleDecimalSeparator();
// The first unit that is not tab, line feed, carriage return or space.
const char16_t* SkipBlanks(const char16_t* text);
// The text without the blanks around it; empty for a null text.
std::u16string WithoutBlanks(const char16_t* text);
// True when word is not empty and text begins with it.
bool TextStartsWith(const char16_t* text, const char16_t* word);
// False for digits and ! " ' ( ) + - / < = >; true for every other unit.
bool IsNameChar(char16_t unit, bool firstPosition);
