// The block pools that formula trees come from, one set per thread group:
// the document-task thread has its own, a thread inside an OwnNodePools
// scope has its own, every other thread shares the main set (the
// user-interface and analysis threads never run at once). A tree is freed
// by the thread group that made it.
#pragma once

#include "formula/BlockPool.h"

enum NodePoolIndex : int {
    kNodeBlockPool = 0,
    kOneChildPool = 1,
    kTwoChildPool = 2,
    kThreeChildPool = 3,
    kNumberPayloadPool = 4,
    kNodePoolCount = 5,
};

struct NodePoolSet {
    BlockPool pools[kNodePoolCount];

    NodePoolSet();
    BlockPool& operator[](int index) { return pools[index]; }
};

// Makes the calling thread group's set unless it exists; false when it
// cannot be made.
bool CreateNodePoolSet();
// The calling thread group's set; null before the set was made.
NodePoolSet* CurrentNodePoolSet();
// Flushes the pools of the current set, in pool order.
void FlushNodePools();
// Gives back every chunk of the current set and the set itself.
void DestroyNodePoolSet();

// While one lives, the calling thread is a group of its own: its trees come
// from a set kept for the thread (made at the first scope, given back when
// the thread ends), so that it may make and free trees beside the main
// group. Every tree made inside the scope is freed inside it. Scopes nest.
class OwnNodePools {
public:
    OwnNodePools();
    ~OwnNodePools();
    OwnNodePools(const OwnNodePools&) = delete;
    OwnNodePools& operator=(const OwnNodePools&) = delete;
    // False when the thread's set could not be made: no tree may be made.
    bool Ready() const { return ready_; }

private:
    bool ready_;
};
