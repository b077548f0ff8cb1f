/*
 * Holds the editable UTF-16 text of a text, number or name node and moves a caret through it by
 * whole code points, so a surrogate pair is never split. The free functions write edits back: a
 * number stores its typed text and reparses its value from it, and a text node takes a newly
 * duplicated buffer.
 */
#include "editor/EditedText.h"

#include "CoreUtilities/WideString.h"
#include "editor/TypesetAtoms.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

// Null and other node kinds leave the text empty and isName_ false.
EditedText::EditedText(const FormulaNode* node)
{
    if (!node)
        return;
    if (node->kind == KindText) {
        if (node->Text())
            text_ = node->Text();
    } else if (node->kind == KindNumber) {
        text_ = TypedNumberText(node);
    } else if (IsCommandNameVariable(node) || (node->kind == KindVariable && (node->payload.code & 0xFFFF) >= kFirstRegistryCode)) {
        if (const char16_t* name = SymbolName(node->payload.code))
            text_ = name;
        isName_ = true;
    }
}

// Positions run from 0 to Length() inclusive; Length() is the caret after the last unit.
int32_t EditedText::Clamp(int32_t p) const
{
    return std::clamp(p, 0, Length());
}

int32_t EditedText::StepRight(int32_t p) const
{
    p = Clamp(p);
    if (p >= Length())
        return p;
    // A pair is one step: with a pair after one letter, StepRight(1) gives 3, while an unpaired
    // surrogate steps by one unit.
    if (IsHighSurrogate(text_[p]) && p + 1 < Length() && IsLowSurrogate(text_[p + 1]))
        return p + 2;
    return p + 1;
}

int32_t EditedText::StepLeft(int32_t p) const
{
    p = Clamp(p);
    if (p <= 0)
        return 0;
    if (p >= 2 && IsLowSurrogate(text_[p - 1]) && IsHighSurrogate(text_[p - 2]))
        return p - 2;
    return p - 1;
}

std::u16string TypedNumberText(const FormulaNode* number)
{
    std::u16string text = NumberText(number);
    // A number with no typed text is shown by formatting its stored value.
    if (text.empty() && number->payload.number) {
        char16_t buffer[kNumberTextUnits] = {};
        FormatNumberText(number->payload.number->value, buffer);
        text = buffer;
    }
    return text;
}

void SetNumberText(FormulaNode* number, const std::u16string& text)
{
    if (!number->payload.number)
        return;
    // Longer input is cut to kTypedNumberUnits − 1 units, and the value is parsed from the stored
    // text, so value and text agree.
    const std::u16string_view kept = std::u16string_view(text).substr(0, kTypedNumberUnits - 1);
    SetTypedText(number, kept);
    number->payload.number->value = ParseNumberText(std::u16string(number->payload.number->TypedText()).c_str());
}

bool SetTextNodeText(FormulaNode* node, const std::u16string& text)
{
    char16_t* copy = WideDuplicateN(text.c_str(), text.size());
    // On a failed copy the node keeps its old text and false is returned.
    if (!copy)
        return false;
    std::free(node->children);
    node->children = reinterpret_cast<FormulaNode**>(copy);
    return true;
}

std::u16string CodePointText(uint32_t codePoint)
{
    if (codePoint > 0xFFFF && codePoint <= 0x10FFFF) {
        codePoint -= 0x10000;
        // Example: U+1F600 less 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 +
        // 0x200 = 0xDE00.
        return {static_cast<char16_t>(0xD800 + (codePoint >> 10)), static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF))};
    }
    return std::u16string(1, static_cast<char16_t>(codePoint));
}
