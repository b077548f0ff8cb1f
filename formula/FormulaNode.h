// The expression-tree node and the small records hanging from it. Nodes and
// those records come from the calling thread group's block pools.
#pragma once

#include "formula/LayoutBox.h"
#include "formula/LayoutBoxStore.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

struct FormulaNode;
struct NodePoolSet;

// The most units of text a number's payload holds: a typed number keeps at
// most one less, so that its text always ends in a NUL.
constexpr int kTypedNumberUnits = 25;

// A number's value and the text the user typed for it. A number folded from
// a constant subtree is the rounded value of the subtree: its true value
// lies within roundingSteps doubles of value either way; 0 for a typed
// number. A definite integral's value carries its quadrature's error the
// same way, a count past 2^30 as -k for 2^k doubles (IntervalOfNumber).
// The record heads a block sized to the text, since most numbers are a few
// digits or none: textRoom units follow the head (the first of them in the
// record's last two bytes), NUL-terminated when shorter than the room.
struct NumberPayload {
    double value;
    int32_t roundingSteps;
    uint16_t textRoom;
    char16_t textHead;  // the first unit of the room; read it through Text()

    static constexpr size_t kTextOffset = 14;

    char16_t* Text() { return reinterpret_cast<char16_t*>(reinterpret_cast<unsigned char*>(this) + kTextOffset); }
    const char16_t* Text() const
    {
        return reinterpret_cast<const char16_t*>(reinterpret_cast<const unsigned char*>(this) + kTextOffset);
    }
    // The text up to its NUL or the end of its room.
    std::u16string_view TypedText() const
    {
        size_t n = 0;
        while (n < textRoom && Text()[n])
            ++n;
        return {Text(), n};
    }
};
static_assert(sizeof(NumberPayload) == 16 && offsetof(NumberPayload, textHead) == NumberPayload::kTextOffset);

// The block of a payload whose room is the whole typed field.
constexpr uint32_t kWholeNumberPayloadBytes = NumberPayload::kTextOffset + kTypedNumberUnits * sizeof(char16_t);

// What a node carries beside its children, by kind. Pointer-wide so that a
// number's payload reference fits; codes and pairs use the low 32 bits.
union NodePayload {
    NumberPayload* number;  // number nodes
    uint32_t code;          // variables: SymbolCode; bound variables: code or numbered key
    struct {
        int16_t low;   // matrix: rows; subscript: 0
        int16_t high;  // matrix: columns; subscript: 1
    } pair;
};

struct FormulaNode {
    // Child pointers; a text node keeps its NUL-terminated UTF-16 string here.
    FormulaNode** children;
    FormulaNode* parent;
    NodePayload payload;
    uint16_t childCount;
    // A NodeKind: every kind fits in 16 bits, which leaves the box's number
    // room in the node's 32 bytes.
    int16_t kind;
    // The layout box's number in the box store (LayoutBoxStore.h); 0 for none.
    uint32_t box;

    // The node's layout box; null until a layout makes one.
    LayoutBox* Box() const { return LayoutBoxAt(box); }
    // Gives the node a zeroed box unless it has one; on failure the box stays
    // null and the node-memory failure protocol has run.
    void EnsureLayoutBox();
    // Gives the box back unless it holds a mark that no layout sets again;
    // the next layout makes a zeroed one.
    void DropLayoutBox();

    char16_t* Text() const { return reinterpret_cast<char16_t*>(children); }
};
static_assert(sizeof(FormulaNode) == 32);

// The most children a node can hold (the count is 16 bits).
constexpr uint32_t kMaxChildCount = 65535;

// A zero-filled node block with no kind and no children; null when no block
// can be had (the failure protocol has then run).
FormulaNode* AllocZeroedNode();

// A zero-filled node of the kind with count child slots (not cleared). Null,
// after the failure protocol, when the node or its child array cannot be had,
// and null without it for a count above kMaxChildCount.
FormulaNode* MakeNode(int32_t kind, uint32_t count);

// Gives the node count child slots keeping the first min(old, new) pointers.
// False, with the node unchanged, when the count is too large or no array can
// be had.
bool ResizeChildArray(FormulaNode* node, uint32_t count);

// Child arrays of 1-3 come from the pools, larger ones from the heap (refused
// while computations must stop).
FormulaNode** AllocChildArray(uint32_t count);
// AllocChildArray, and for a large count one more try on the plain heap; null
// after the node-memory failure protocol when no array can be had.
FormulaNode** NewChildArray(uint32_t count);

// Frees the node's children array, text or number payload; null-safe.
void FreeChildStorage(FormulaNode* node);
// Frees the layout box and the node block.
void FreeNodeBlocks(FormulaNode* node);
// FreeChildStorage then FreeNodeBlocks; the children themselves stay.
void FreeNode(FormulaNode* node);
// FreeNode into the pools given (the current set), for callers that free
// many nodes and look the set up once; the node must not be null.
void FreeNodeWith(NodePoolSet& pools, FormulaNode* node);

FormulaNode* MakeNumberNode(double value);
// A zeroed payload whose room holds at least units (at most
// kTypedNumberUnits); null when no block can be had (no protocol runs).
NumberPayload* NewNumberPayload(size_t units);
// A payload of the source's room holding what it holds; null as above.
NumberPayload* CopyNumberPayload(const NumberPayload* source);
// The number's payload moved to a block whose room holds at least units,
// its value and text kept. False, the payload as it was, when the count is
// above kTypedNumberUnits or no block can be had (the protocol has run).
bool GiveNumberRoom(FormulaNode* number, size_t units);
FormulaNode* MakePlaceholderNode();
FormulaNode* MakeVariableNode(uint32_t code);

// What every node operation does when memory runs out: raise AbortFlag,
// flush the pools so that freed memory goes back, post failure 36.
void NodeMemoryFailure();
