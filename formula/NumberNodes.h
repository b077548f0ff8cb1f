// Questions and in-place edits on number nodes, as the symbolic rules ask
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct FormulaNode;
struct NumberPayload;

bool IsNumberNode(const FormulaNode* node);
// The value of a number node (NaN for any other node).
double NumberValue(const FormulaNode* node);
// A number node holding exactly the value.
bool IsNumberWithValue(const FormulaNode* node, double value);
// A number node whose value has no fractional part (and is finite).
bool IsWholeNumberNode(const FormulaNode* node);
// The number's typed text is digits alone, or none.
bool IsTypedAsDigits(const NumberPayload* number);
// A product whose factor 0 is a number node.
bool IsLedByNumber(const FormulaNode* node);
// A fraction of two number nodes.
bool IsNumericFraction(const FormulaNode* node);

// Gives a number node a computed value; the typed text goes, since it no
// longer says the value.
void SetNumberValue(FormulaNode* node, double value);
// The number's typed text becomes the units given (at most
// kTypedNumberUnits - 1), its payload moved to a block with room for them
// where its own has none; false, the number as it was, when the text is
// longer or no block can be had (the failure protocol has then run).
bool SetTypedText(FormulaNode* number, std::u16string_view text);
// SetTypedText of an ASCII decimal, '.' as its point, written with the
// decimal separator.
bool SetTypedDecimal(FormulaNode* number, std::string_view decimal);
// The node, whatever it was, becomes a number node holding the value; its
// subtree is freed.
void BecomeNumber(FormulaNode* node, double value);

// A number's decimal text (ASCII, '.' as the point) when it says more than
// its double: typed or read as "1.0000000000000001", a decimal no double
// holds. Empty for a number its double's shortest text writes as well.
std::string DecimalBeyondDouble(const FormulaNode* number);
// The same for a typed text of at most units characters and its value.
std::string DecimalBeyondDouble(const char16_t* typed, size_t units, double value);
// Whether the text, a decimal that reads as value, is another decimal than
// the shortest text of the double ("4.940656458412465e-324" for 5e-324).
bool SaysMoreThan(const std::string& text, double value);
// The significant digits of a decimal's text before its exponent, the
// zeros that lead or end them left out: 3 for 0.00120e5.
size_t SignificantDigitCount(const std::string& text);
// A number read as text keeps that text when the text says more than the
// double read from it, so that its exact value is the decimal written.
void KeepDecimalText(FormulaNode* number, const char* text, size_t length);
// A number read from a document keeps its text as written, as a typed one
// does, when it is plain digits or says more than its double; its value is
// the one read from that text.
void KeepWrittenText(FormulaNode* number, const char* text, size_t length);
