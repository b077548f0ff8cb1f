#include "formula/NumberNodes.h"

#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeRewrite.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

bool IsNumberNode(const FormulaNode* node)
{
    return node && node->kind == KindNumber && node->payload.number;
}

double NumberValue(const FormulaNode* node)
{
    return IsNumberNode(node) ? node->payload.number->value : NAN;
}

namespace {

// The number's text says a decimal its double does not hold (1 for a typed
// 1.0000000000000001): its value is not the double's.
bool TextSaysMore(const FormulaNode* node)
{
    return !DecimalBeyondDouble(node).empty();
}

}  // namespace

bool IsNumberWithValue(const FormulaNode* node, double value)
{
    return IsNumberNode(node) && node->payload.number->value == value && !TextSaysMore(node);
}

bool IsWholeNumberNode(const FormulaNode* node)
{
    double value = NumberValue(node);
    return std::isfinite(value) && std::trunc(value) == value && !TextSaysMore(node);
}

bool IsTypedAsDigits(const NumberPayload* number)
{
    const std::u16string_view text = number->TypedText();
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool IsLedByNumber(const FormulaNode* node)
{
    return node->kind == KindProduct && node->childCount > 0 && IsNumberNode(node->children[0]);
}

bool IsNumericFraction(const FormulaNode* node)
{
    return node->kind == KindFraction && node->childCount == 2 && IsNumberNode(node->children[0]) &&
        IsNumberNode(node->children[1]);
}

void SetNumberValue(FormulaNode* node, double value)
{
    NumberPayload* payload = node->payload.number;
    // The typed text stays while it says this value (0.50 stays 0.50), not
    // where it says more than the double (1.0000000000000001 set to 1).
    if (payload->value == value && std::signbit(payload->value) == std::signbit(value) && !TextSaysMore(node))
        return;
    payload->value = value;
    std::fill(payload->Text(), payload->Text() + payload->textRoom, u'\0');
    payload->roundingSteps = 0;
}

namespace {

// A typed text keeps room for its NUL in the whole field.
bool FitsTypedText(size_t length)
{
    return length < static_cast<size_t>(kTypedNumberUnits);
}

}  // namespace

bool SetTypedText(FormulaNode* number, std::u16string_view text)
{
    if (!FitsTypedText(text.size()) || !GiveNumberRoom(number, text.size()))
        return false;
    NumberPayload* payload = number->payload.number;
    std::fill(std::copy(text.begin(), text.end(), payload->Text()), payload->Text() + payload->textRoom, u'\0');
    return true;
}

void BecomeNumber(FormulaNode* node, double value)
{
    if (IsNumberNode(node)) {
        SetNumberValue(node, value);
        return;
    }
    FormulaNode* number = MakeNumberNode(value);
    if (number)
        ReplaceNode(number, node);
}

namespace {

// The significant digits and the power of ten of the first of a plain
// decimal ("-0.0120e3" is "-12", 1); false for any other text.
bool NormalDecimal(const std::string& text, std::string& digits, long& power)
{
    size_t at = 0;
    std::string sign;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        sign = text[at++] == '-' ? "-" : "";
    std::string all;
    long point = -1;
    for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
        if (text[at] == '.' && point < 0)
            point = static_cast<long>(all.size());
        else if (text[at] >= '0' && text[at] <= '9')
            all.push_back(text[at]);
        else
            return false;
    }
    if (all.empty())
        return false;
    long exponent = 0;
    if (at < text.size()) {
        char* end = nullptr;
        exponent = std::strtol(text.c_str() + at + 1, &end, 10);
        if (!end || *end)
            return false;
        // Past any double's range the power only has to stay far from it;
        // strtol's LONG_MIN would overflow with the point's place.
        exponent = std::clamp(exponent, -(1L << 40), 1L << 40);
    }
    if (point < 0)
        point = static_cast<long>(all.size());
    const size_t lead = all.find_first_not_of('0');
    if (lead == std::string::npos) {
        digits = "0";
        power = 0;
        return true;
    }
    power = exponent + point - 1 - static_cast<long>(lead);
    all = all.substr(lead);
    all.erase(all.find_last_not_of('0') + 1);
    digits = sign + all;
    return true;
}

}  // namespace

bool SaysMoreThan(const std::string& text, double value)
{
    if (!std::isfinite(value) || ParseNarrowDouble(text.c_str()) != value)
        return false;
    char shortest[32];
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
    std::string a, b;
    long p = 0, q = 0;
    return NormalDecimal(text, a, p) && NormalDecimal(std::string(shortest, end), b, q) && (a != b || p != q);
}


std::string DecimalBeyondDouble(const char16_t* typed, size_t units, double value)
{
    std::string text;
    for (size_t i = 0; i < units && typed[i]; ++i) {
        const char16_t c = typed[i];
        if (c == DecimalSeparator)
            text.push_back('.');
        else if (c < 128)
            text.push_back(static_cast<char>(c));
        else
            return {};
    }
    return SaysMoreThan(text, value) ? text : std::string();
}

std::string DecimalBeyondDouble(const FormulaNode* number)
{
    if (!IsNumberNode(number) || !number->payload.number || number->payload.number->roundingSteps != 0)
        return {};
    // Up to fifteen digits alone are a whole number below 2^53, which every
    // double read from them holds: the common 2 or 100, which every
    // fraction's reduction and every comparison of typed numbers asks
    // about, is not written out and read again.
    const std::u16string_view typed = number->payload.number->TypedText();
    if (typed.size() <= 15 && IsTypedAsDigits(number->payload.number))
        return {};
    return DecimalBeyondDouble(typed.data(), typed.size(), number->payload.number->value);
}

namespace {

bool FitsTypedField(const FormulaNode* number, size_t length)
{
    return IsNumberNode(number) && number->payload.number && FitsTypedText(length);
}

}  // namespace

bool SetTypedDecimal(FormulaNode* number, std::string_view decimal)
{
    // A longer text does not fit the field: no room is taken for it.
    char16_t field[kTypedNumberUnits];
    if (!FitsTypedText(decimal.size()))
        return false;
    for (size_t i = 0; i < decimal.size(); ++i)
        field[i] = decimal[i] == '.' ? DecimalSeparator : static_cast<char16_t>(decimal[i]);
    return SetTypedText(number, {field, decimal.size()});
}

size_t SignificantDigitCount(const std::string& text)
{
    size_t digits = 0, zeros = 0;
    for (size_t i = 0; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] < '0' || text[i] > '9' || (digits == 0 && text[i] == '0'))
            continue;
        zeros = text[i] == '0' ? zeros + 1 : 0;
        ++digits;
    }
    return digits - zeros;
}

void KeepDecimalText(FormulaNode* number, const char* text, size_t length)
{
    if (!FitsTypedField(number, length))
        return;
    const std::string decimal(text, length);
    if (SaysMoreThan(decimal, number->payload.number->value))
        SetTypedDecimal(number, decimal);
}

void KeepWrittenText(FormulaNode* number, const char* text, size_t length)
{
    if (!FitsTypedField(number, length))
        return;
    // Digits and a point show as they stand: the value is the one read from
    // them, and reading them again would round to it again. A number with an
    // exponent is shown split from its value, as its keys type it.
    const std::string_view written(text, length);
    if (!written.empty() && written.find_first_not_of("0123456789.") == std::string_view::npos) {
        SetTypedDecimal(number, written);
        return;
    }
    const std::string decimal(written);
    if (SaysMoreThan(decimal, number->payload.number->value))
        SetTypedDecimal(number, decimal);
}
