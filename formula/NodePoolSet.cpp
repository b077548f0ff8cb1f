#include "formula/NodePoolSet.h"

#include "CoreUtilities/ThreadStorage.h"
#include "formula/FormulaNode.h"

#include <cstdint>
#include <new>

namespace {

NodePoolSet* MainSet = nullptr;
NodePoolSet* DocumentTaskSet = nullptr;

void GiveBack(NodePoolSet*& set)
{
    for (BlockPool& pool : set->pools)
        pool.Destroy();
    delete set;
    set = nullptr;
}

// The set of a thread while it is inside OwnNodePools scopes, and how deep:
// plain words, read at every allocation.
thread_local NodePoolSet* OwnSet = nullptr;
thread_local int32_t OwnScopes = 0;

// Gives the thread's own set back when the thread ends, unless a block of it
// is still in use: a tree that outlived its scope keeps its memory rather
// than lose it.
struct OwnSetKeeper {
    ~OwnSetKeeper()
    {
        if (!OwnSet)
            return;
        for (BlockPool& pool : OwnSet->pools) {
            pool.Flush();
            if (pool.BlocksOutstanding() != 0)
                return;
        }
        GiveBack(OwnSet);
    }
};

NodePoolSet*& CurrentSlot()
{
    if (OwnScopes > 0)
        return OwnSet;
    return IsDocumentTaskThread() ? DocumentTaskSet : MainSet;
}

}  // namespace

// Sizes follow the platform's records; child arrays hold 1-3 pointers. The
// layout boxes are the box store's, shared by every thread.
NodePoolSet::NodePoolSet()
    : pools{BlockPool(sizeof(FormulaNode)), BlockPool(sizeof(FormulaNode*)), BlockPool(2 * sizeof(FormulaNode*)),
            BlockPool(3 * sizeof(FormulaNode*)), BlockPool(kWholeNumberPayloadBytes)}
{
}

bool CreateNodePoolSet()
{
    NodePoolSet*& slot = CurrentSlot();
    if (!slot)
        slot = new (std::nothrow) NodePoolSet();
    return slot != nullptr;
}

NodePoolSet* CurrentNodePoolSet()
{
    return CurrentSlot();
}

void FlushNodePools()
{
    NodePoolSet* set = CurrentSlot();
    if (!set)
        return;
    for (BlockPool& pool : set->pools)
        pool.Flush();
}

void DestroyNodePoolSet()
{
    NodePoolSet*& slot = CurrentSlot();
    if (slot)
        GiveBack(slot);
}

OwnNodePools::OwnNodePools()
{
    ++OwnScopes;
    if (!OwnSet) {
        // Made with the set: its end gives the set back.
        thread_local OwnSetKeeper keeper;
        (void)keeper;
    }
    ready_ = CreateNodePoolSet();
}

OwnNodePools::~OwnNodePools()
{
    --OwnScopes;
}
