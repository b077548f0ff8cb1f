// The typesetting box of one formula node and the marks it carries.
#pragma once

#include <cstdint>

// Typesetting box of one node, made on first need. The typesetter writes and
// reads every field; the tree code only makes, keeps and frees it.
struct LayoutBox {
    float relativeY;
    float relativeX;
    float absoluteBottom;
    float absoluteLeft;
    float depth;
    float height;
    float width;
    uint8_t atomFlag;
    uint8_t scriptLevel;
    uint8_t wideMark;
    uint8_t flags;  // the marks below
};
static_assert(sizeof(LayoutBox) == 32);

// The marks of LayoutBox::flags; each pass sets or clears only its own.
// The explicit-multiplication mark of a variable (the multiplication key was
// typed right after it).
constexpr uint8_t kExplicitProductMark = 1;
// A variable naming a table column (set by every layout).
constexpr uint8_t kTableFunctionMark = 2;
// An entry a template filled in (x and y of a vector), until it is edited.
constexpr uint8_t kTemplateEntryMark = 4;
