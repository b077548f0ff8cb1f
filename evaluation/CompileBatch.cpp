/*
 * Keeps one batch state per thread for programs compiled together. BeginCompileBatch or
 * BeginGridCompileBatch resets that state and takes spare list storages, and compiling then fills
 * the state. FinishCompileBatch inserts the stores for reused subtrees, empties the programs when
 * any step failed, and answers the frame slots needed. TakeGridParts hands the grid parts
 * collected to the caller.
 */
#include "evaluation/CompileBatch.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/SpareArray.h"
#include "evaluation/BytecodeProgram.h"

#include <algorithm>

namespace {

thread_local CompileBatchState Batch{};

// The lists' storages stay with the thread for its next batch, as the
// indexes do.
void ClearLists(CompileBatchState& batch)
{
    SpareArrays<CompletedEntry>::GiveBack(batch.completed);
    SpareArrays<LocalEntry>::GiveBack(batch.locals);
    SpareArrays<int32_t>::GiveBack(batch.aggregateSlots);
    batch.completedIndex.Clear();
    batch.localIndex.Clear();
}

// Puts "store into the slot" right after each reused subtree's first
// computation, all stores of a program in one pass over its code; false
// when an insertion failed.
bool StoreReusedSubtrees(CompileBatchState& batch)
{
    struct Store {
        int32_t position;
        int32_t entry;
    };
    SpareArray<Store> stores;
    SpareArray<int32_t> positions;
    SpareArray<Instruction> words;
    bool ok = true;
    // The pass stops at the first failure, because ok is part of each loop condition.
    for (int32_t program = 0; program < batch.programCount && ok; ++program) {
        stores.count = 0;
        for (int32_t i = 0; i < batch.locals.count && ok; ++i) {
            const LocalEntry& entry = batch.locals[i];
            if (entry.bound)
                continue;
            // An unbound entry that names a program outside the batch fails the whole pass.
            if (entry.programIndex < 0 || entry.programIndex >= batch.programCount)
                ok = false;
            else if (entry.programIndex == program)
                ok = stores.Push({entry.position, i}) == 0;
        }
        if (!ok || stores.count == 0)
            continue;
        // Each store was once put before the code at its position, later
        // entries' before earlier ones at the same position.
        std::sort(stores.begin(), stores.end(), [](const Store& a, const Store& b) {
            // For example, (position 5, entry 2), (5, 7) and (3, 1) sort to (3, 1), (5, 7), (5,
            // 2).
            return a.position != b.position ? a.position < b.position : a.entry > b.entry;
        });
        positions.count = 0;
        words.count = 0;
        // Room is reserved up front so that the loop below can write the storages directly, with
        // no check on each push.
        ok = positions.Reserve(stores.count) && words.Reserve(stores.count);
        for (int32_t k = 0; k < stores.count && ok; ++k) {
            Instruction store{};
            store.opcode = OpStoreLocal;
            // This is the slot that later reuses of the subtree load from.
            store.arg.a = batch.locals[stores[k].entry].slot;
            positions.storage[positions.count++] = stores[k].position;
            words.storage[words.count++] = store;
        }
        // There is one insertion per program, with positions ascending, and a failed insertion
        // ends the pass.
        ok = ok && batch.programs[program]->InsertInstructions(positions.storage, words.storage, stores.count);
    }
    return ok;
}

}  // namespace

CompileBatchState::~CompileBatchState()
{
    for (GrowArray<GridPart>* parts : {&xParts, &yParts, &zParts})
        parts->Clear();
    completed.Clear();
    locals.Clear();
    aggregateSlots.Clear();
}

CompileBatchState& CurrentCompileBatch()
{
    return Batch;
}

void BeginCompileBatch()
{
    // Gives back the storages of any batch left unfinished before taking fresh ones.
    ClearLists(Batch);
    Batch.completed = SpareArrays<CompletedEntry>::Take();
    Batch.locals = SpareArrays<LocalEntry>::Take();
    Batch.aggregateSlots = SpareArrays<int32_t>::Take();
    Batch.programCount = 0;
    Batch.open = 1;
    Batch.rDone = 0;
    Batch.sphericalRadiusDone = 0;
    Batch.thetaDone = 0;
    Batch.phiDone = 0;
}

void BeginGridCompileBatch()
{
    // Set before BeginCompileBatch, which leaves gridMode as it is.
    Batch.gridMode = 1;
    Batch.xParts.Clear();
    Batch.yParts.Clear();
    Batch.zParts.Clear();
    for (SubtreeIndex& index : Batch.partIndex)
        index.Clear();
    BeginCompileBatch();
}

int32_t FinishCompileBatch()
{
    bool failed = false;
    for (int32_t i = 0; i < Batch.programCount; ++i)
        failed = failed || Batch.programs[i]->error;
    // The stores are inserted only when every program compiled without error.
    if (!failed && !StoreReusedSubtrees(Batch)) {
        failed = true;
        PostFailure(FailureOutOfMemory);
    }
    if (failed) {
        for (int32_t i = 0; i < Batch.programCount; ++i) {
            Batch.programs[i]->MakeEndOnly();
            // The stack depth is recomputed after the code has been cut down to an end.
            Batch.programs[i]->ComputeMaxStack();
        }
    }
    // Read before ClearLists gives the locals back; with 3 locals this gives kLocalBase + 3.
    int32_t slots = kLocalBase + Batch.locals.count;
    ClearLists(Batch);
    Batch.programCount = 0;
    Batch.open = 0;
    return slots;
}

GridPartLists TakeGridParts()
{
    GridPartLists lists{Batch.xParts, Batch.yParts, Batch.zParts};
    // The state drops its lists, so their storages now belong to the caller alone.
    Batch.xParts = {};
    Batch.yParts = {};
    Batch.zParts = {};
    for (SubtreeIndex& index : Batch.partIndex)
        index.Clear();
    Batch.gridMode = 0;
    return lists;
}
