#include "formula/FormulaNode.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "formula/NodeKindTable.h"
#include "formula/NodePoolSet.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

NodePoolSet& Pools()
{
    NodePoolSet* set = CurrentNodePoolSet();
    assert(set && "the formula engine is not started on this thread group");
    return *set;
}

BlockPool& Pool(int index)
{
    return Pools()[index];
}

// Pools 1-3 hold arrays of one to three children.
int ChildPoolFor(uint32_t count)
{
    return kOneChildPool + static_cast<int>(count) - 1;
}

// A number's payload takes the smallest block whose room holds its text:
// the pools of two- and three-child arrays have blocks of the two small
// sizes, and most numbers are a few digits or none.
struct PayloadClass {
    int pool;
    uint16_t room;
};
constexpr PayloadClass kPayloadClasses[] = {
    {kTwoChildPool, (2 * sizeof(FormulaNode*) - NumberPayload::kTextOffset) / sizeof(char16_t)},
    {kThreeChildPool, (3 * sizeof(FormulaNode*) - NumberPayload::kTextOffset) / sizeof(char16_t)},
    {kNumberPayloadPool, kTypedNumberUnits},
};
static_assert(kPayloadClasses[0].room >= 1 && kWholeNumberPayloadBytes % alignof(NumberPayload) == 0);

const PayloadClass* PayloadClassFor(size_t units)
{
    for (const PayloadClass& c : kPayloadClasses) {
        if (units <= c.room)
            return &c;
    }
    return nullptr;
}

size_t PayloadBytes(uint16_t room)
{
    return NumberPayload::kTextOffset + room * sizeof(char16_t);
}

void FreeNumberPayload(NodePoolSet& pools, NumberPayload* payload)
{
    const PayloadClass* c = PayloadClassFor(payload->textRoom);
    assert(c && c->room == payload->textRoom);
    pools[c->pool].DeferFree(payload);
}

}  // namespace

void NodeMemoryFailure()
{
    AbortFlag = 1;
    FlushNodePools();
    PostFailure(FailureOutOfMemory);
}

FormulaNode* AllocZeroedNode()
{
    void* block = Pool(kNodeBlockPool).Allocate();
    if (!block) {
        NodeMemoryFailure();
        return nullptr;
    }
    std::memset(block, 0, sizeof(FormulaNode));
    return static_cast<FormulaNode*>(block);
}

FormulaNode** AllocChildArray(uint32_t count)
{
    if (count == 0 || count > kMaxChildCount)
        return nullptr;
    if (count <= 3)
        return static_cast<FormulaNode**>(Pool(ChildPoolFor(count)).Allocate());
    if (ShouldAbortComputation())
        return nullptr;
    return static_cast<FormulaNode**>(std::malloc(count * sizeof(FormulaNode*)));
}

FormulaNode** NewChildArray(uint32_t count)
{
    FormulaNode** array = AllocChildArray(count);
    // Only large arrays may fall back on the plain heap: a small one must go
    // back to the pool it came from, and a heap block there would corrupt it.
    if (!array && count > 3 && count <= kMaxChildCount)
        array = static_cast<FormulaNode**>(std::malloc(count * sizeof(FormulaNode*)));
    if (!array)
        NodeMemoryFailure();
    return array;
}

namespace {

void FreeChildStorageWith(NodePoolSet& pools, FormulaNode* node)
{
    if (node->childCount == 0) {
        if (node->kind == KindText) {
            std::free(node->children);
            node->children = nullptr;
        } else if (node->kind == KindNumber && node->payload.number) {
            FreeNumberPayload(pools, node->payload.number);
            node->payload.number = nullptr;
        }
        return;
    }
    if (!node->children)
        return;
    if (node->childCount <= 3)
        pools[ChildPoolFor(node->childCount)].DeferFree(node->children);
    else
        std::free(node->children);
}

void FreeNodeBlocksWith(NodePoolSet& pools, FormulaNode* node)
{
    // Few nodes have a box: the store's lock is taken only for those.
    if (node->box)
        FreeLayoutBox(node->box);
    pools[kNodeBlockPool].DeferFree(node);
}

}  // namespace

void FreeChildStorage(FormulaNode* node)
{
    // Most nodes given here hold nothing to free: the pools are looked up
    // only for one that does.
    if (!node || (node->childCount ? !node->children : node->kind != KindText && node->kind != KindNumber))
        return;
    FreeChildStorageWith(Pools(), node);
}

void FreeNodeBlocks(FormulaNode* node)
{
    if (node)
        FreeNodeBlocksWith(Pools(), node);
}

void FreeNode(FormulaNode* node)
{
    if (node)
        FreeNodeWith(Pools(), node);
}

void FreeNodeWith(NodePoolSet& pools, FormulaNode* node)
{
    FreeChildStorageWith(pools, node);
    FreeNodeBlocksWith(pools, node);
}

bool ResizeChildArray(FormulaNode* node, uint32_t count)
{
    if (count > kMaxChildCount)
        return false;
    if (count == 0) {
        // A number that shrinks to no children has handed its payload to
        // another node (content moves); it is not this node's to free.
        if (node->kind == KindNumber)
            node->payload.number = nullptr;
        FreeChildStorage(node);
        node->children = nullptr;
        node->childCount = 0;
        return true;
    }
    FormulaNode** array = NewChildArray(count);
    if (!array)
        return false;
    uint32_t kept = node->childCount < count ? node->childCount : count;
    if (kept && node->children)
        std::memcpy(array, node->children, kept * sizeof(FormulaNode*));
    FreeChildStorage(node);
    node->children = array;
    node->childCount = static_cast<uint16_t>(count);
    return true;
}

void FormulaNode::EnsureLayoutBox()
{
    if (box)
        return;
    box = NewLayoutBox();
    if (!box)
        NodeMemoryFailure();
}

void FormulaNode::DropLayoutBox()
{
    if (!box || (Box()->flags & ~kTableFunctionMark) != 0)
        return;
    FreeLayoutBox(box);
    box = 0;
}

FormulaNode* MakeNode(int32_t kind, uint32_t count)
{
    if (count > kMaxChildCount)
        return nullptr;
    FormulaNode* node = AllocZeroedNode();
    if (!node)
        return nullptr;
    if (count) {
        // A fresh node has no storage to keep or free.
        node->children = NewChildArray(count);
        if (!node->children) {
            FreeNodeBlocks(node);
            return nullptr;
        }
        node->childCount = static_cast<uint16_t>(count);
    }
    // Null slots until the caller fills them, so that a build that stops
    // half way can be freed as it stands.
    for (uint32_t i = 0; i < count; ++i)
        node->children[i] = nullptr;
    node->kind = kind;
    return node;
}

NumberPayload* NewNumberPayload(size_t units)
{
    const PayloadClass* c = PayloadClassFor(units);
    void* block = c ? Pool(c->pool).Allocate() : nullptr;
    if (!block)
        return nullptr;
    std::memset(block, 0, PayloadBytes(c->room));
    auto* payload = static_cast<NumberPayload*>(block);
    payload->textRoom = c->room;
    return payload;
}

NumberPayload* CopyNumberPayload(const NumberPayload* source)
{
    NumberPayload* copy = NewNumberPayload(source->textRoom);
    if (copy)
        std::memcpy(copy, source, PayloadBytes(source->textRoom));
    return copy;
}

bool GiveNumberRoom(FormulaNode* number, size_t units)
{
    NumberPayload* old = number->payload.number;
    if (old->textRoom >= units)
        return true;
    if (units > static_cast<size_t>(kTypedNumberUnits))
        return false;
    NumberPayload* grown = NewNumberPayload(units);
    if (!grown) {
        NodeMemoryFailure();
        return false;
    }
    const uint16_t room = grown->textRoom;
    std::memcpy(grown, old, PayloadBytes(old->textRoom));
    grown->textRoom = room;
    FreeNumberPayload(Pools(), old);
    number->payload.number = grown;
    return true;
}

FormulaNode* MakeNumberNode(double value)
{
    FormulaNode* node = MakeNode(KindNumber, 0);
    if (!node)
        return nullptr;
    NumberPayload* payload = NewNumberPayload(0);
    if (!payload) {
        FreeNodeBlocks(node);
        NodeMemoryFailure();
        return nullptr;
    }
    payload->value = value;
    node->payload.number = payload;
    return node;
}

FormulaNode* MakePlaceholderNode()
{
    return MakeNode(KindPlaceholder, 0);
}

FormulaNode* MakeVariableNode(uint32_t code)
{
    FormulaNode* node = MakeNode(KindVariable, 0);
    if (!node)
        return nullptr;
    node->payload.code = code;
    return node;
}
