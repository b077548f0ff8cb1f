#include "formula/BlockPool.h"

#include "CoreUtilities/MemoryBudget.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

uint32_t RoundToPointer(uint32_t size)
{
    constexpr uint32_t align = alignof(void*);
    if (size < sizeof(void*))
        size = sizeof(void*);
    return (size + align - 1) / align * align;
}

}  // namespace

BlockPool::BlockPool(uint32_t size)
    : blockSize(RoundToPointer(size)), blocksPerChunk(BlocksPerChunkFor(blockSize))
{
}

PoolChunk* BlockPool::CreateChunk()
{
    auto* data = static_cast<unsigned char*>(BudgetMalloc(uint32_t{blocksPerChunk} * blockSize, false));
    if (!data)
        return nullptr;
    // A list that cannot grow must not lose the chunk nor hand out its blocks.
    if (chunks.Push(PoolChunk{data, 0, blocksPerChunk, 0}) != 0) {
        BudgetFree(data);
        return nullptr;
    }
    allocationChunk = &chunks[chunks.count - 1];
    releaseChunk = &chunks[0];
    chunkFreeBlocks += blocksPerChunk;
    return allocationChunk;
}

void* BlockPool::Allocate()
{
    // A block is budgeted memory even when no chunk has to be made for it.
    if (PlannedRefusal())
        return nullptr;
    if (deferredCount) {
        void*& head = deferredHeads[--deferredCount % kDeferredLanes];
        void* block = head;
        std::memcpy(&head, block, sizeof(void*));
        return block;
    }
    if (!allocationChunk || allocationChunk->freeCount == 0) {
        // Only a pool with free blocks somewhere looks for them, onward from
        // the full chunk: a growing pool never scans its chunks.
        PoolChunk* found = nullptr;
        if (chunkFreeBlocks) {
            const int32_t from = allocationChunk ? static_cast<int32_t>(allocationChunk - chunks.storage) : 0;
            for (int32_t k = 0; k < chunks.count && !found; ++k) {
                PoolChunk& chunk = chunks[(from + k) % chunks.count];
                if (chunk.freeCount)
                    found = &chunk;
            }
        }
        allocationChunk = found;
        if (!allocationChunk && !CreateChunk())
            return nullptr;
    }
    PoolChunk* chunk = allocationChunk;
    const uint8_t k = chunk->firstFree;
    unsigned char* block = chunk->data + uint32_t{k} * blockSize;
    chunk->firstFree = k == chunk->untouched ? ++chunk->untouched : block[0];
    --chunk->freeCount;
    --chunkFreeBlocks;
    return block;
}

void BlockPool::DeferFree(void* block)
{
    void*& head = deferredHeads[deferredCount++ % kDeferredLanes];
    std::memcpy(block, &head, sizeof(void*));
    head = block;
}

PoolChunk* BlockPool::FindChunk(const void* block)
{
    if (chunks.count == 0)
        return nullptr;
    auto address = reinterpret_cast<uintptr_t>(block);
    uintptr_t span = uintptr_t{blocksPerChunk} * blockSize;
    auto holds = [&](const PoolChunk& chunk) {
        auto start = reinterpret_cast<uintptr_t>(chunk.data);
        return address >= start && address - start < span;
    };
    int32_t start = releaseChunk ? static_cast<int32_t>(releaseChunk - chunks.storage) : 0;
    int32_t lower = start;
    int32_t upper = start + 1;
    while (lower >= 0 || upper < chunks.count) {
        if (lower >= 0 && holds(chunks[lower]))
            return &chunks[lower];
        if (upper < chunks.count && holds(chunks[upper]))
            return &chunks[upper];
        --lower;
        ++upper;
    }
    return nullptr;
}

void BlockPool::PushFreeBlock(PoolChunk* chunk, void* block)
{
    auto* bytes = static_cast<unsigned char*>(block);
    bytes[0] = chunk->firstFree;
    chunk->firstFree = static_cast<uint8_t>((bytes - chunk->data) / blockSize);
    ++chunk->freeCount;
    ++chunkFreeBlocks;
}

void BlockPool::RemoveChunk(PoolChunk* chunk)
{
    // Swapped to the end and given back.
    PoolChunk& last = chunks[chunks.count - 1];
    PoolChunk freed = *chunk;
    *chunk = last;
    last = freed;
    BudgetFree(freed.data);
    chunkFreeBlocks -= freed.freeCount;
    --chunks.count;
}

void BlockPool::ReleaseBlock(PoolChunk* chunk, void* block)
{
    PushFreeBlock(chunk, block);
    if (chunk->freeCount < blocksPerChunk)
        return;
    RemoveChunk(chunk);
    ResetCursors();
}

void BlockPool::ReleaseDeferredByOutwardSearch()
{
    for (void* block : deferredHeads) {
        while (block) {
            void* next;
            std::memcpy(&next, block, sizeof(void*));
            PoolChunk* chunk = FindChunk(block);
            // Only this pool's blocks are ever deferred to it; a stranger would
            // corrupt a chunk, so it is left alone.
            assert(chunk && "block freed into a pool it did not come from");
            if (chunk) {
                releaseChunk = chunk;
                ReleaseBlock(chunk, block);
            }
            block = next;
        }
    }
}

bool BlockPool::ReleaseDeferredBySortedChunks()
{
    // Chunk starts in one flat sorted array, searched without branches: the
    // search then costs no mispredicted jumps, which would also stall the
    // lanes' memory waits.
    struct ChunkStart {
        uintptr_t start;
        PoolChunk* chunk;
    };
    const int32_t n = chunks.count;
    auto* sorted = static_cast<ChunkStart*>(BudgetMalloc(uint32_t(n) * sizeof(ChunkStart), false));
    if (!sorted)
        return false;
    for (int32_t i = 0; i < n; ++i)
        sorted[i] = {reinterpret_cast<uintptr_t>(chunks[i].data), &chunks[i]};
    std::sort(sorted, sorted + n, [](const ChunkStart& a, const ChunkStart& b) { return a.start < b.start; });
    const uintptr_t span = uintptr_t{blocksPerChunk} * blockSize;
    auto release = [&](void* block) {
        auto address = reinterpret_cast<uintptr_t>(block);
        const ChunkStart* base = sorted;
        for (int32_t length = n; length > 1;) {
            const int32_t half = length / 2;
            base = base[half].start <= address ? base + half : base;
            length -= half;
        }
        bool held = n > 0 && address >= base->start && address - base->start < span;
        assert(held && "block freed into a pool it did not come from");
        if (held)
            PushFreeBlock(base->chunk, block);
    };
    void* cursors[kDeferredLanes];
    std::copy(std::begin(deferredHeads), std::end(deferredHeads), cursors);
    for (bool more = true; more;) {
        more = false;
        for (void*& block : cursors) {
            if (!block)
                continue;
            void* next;
            std::memcpy(&next, block, sizeof(void*));
            release(block);
            block = next;
            more = true;
        }
    }
    BudgetFree(sorted);
    // From the end, so that a chunk swapped into place has been looked at.
    for (int32_t i = chunks.count - 1; i >= 0; --i) {
        if (chunks[i].freeCount == blocksPerChunk)
            RemoveChunk(&chunks[i]);
    }
    return true;
}

void BlockPool::ResetCursors()
{
    allocationChunk = chunks.count ? &chunks[0] : nullptr;
    releaseChunk = allocationChunk;
}

void BlockPool::ShrinkChunkList()
{
    if (chunks.count == 0) {
        chunks.Clear();
        return;
    }
    if (chunks.count == chunks.capacity)
        return;
    auto* exact = static_cast<PoolChunk*>(BudgetMalloc(sizeof(PoolChunk) * chunks.count, false));
    if (!exact)
        return;
    MoveBytes(exact, chunks.storage, sizeof(PoolChunk) * chunks.count);
    BudgetFree(chunks.storage);
    chunks.storage = exact;
    chunks.capacity = chunks.count;
}

void BlockPool::Flush()
{
    // The sorted view turns the chunk search into a binary search, so a flush
    // after frees in random order over many chunks stays short; without
    // memory for it (as after a refusal) each chunk is sought outward from
    // the last one used.
    if (deferredCount && !ReleaseDeferredBySortedChunks())
        ReleaseDeferredByOutwardSearch();
    std::fill(std::begin(deferredHeads), std::end(deferredHeads), nullptr);
    deferredCount = 0;
    ShrinkChunkList();
    ResetCursors();
}

void BlockPool::Destroy()
{
    Flush();
    for (PoolChunk& chunk : chunks)
        BudgetFree(chunk.data);
    chunks.Clear();
    chunkFreeBlocks = 0;
    ResetCursors();
}

uint32_t BlockPool::BlocksOutstanding() const
{
    uint32_t used = 0;
    for (const PoolChunk& chunk : chunks)
        used += blocksPerChunk - chunk.freeCount;
    return used;
}
