#include "evaluation/SharedProgramCode.h"

#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/Mutex.h"
#include "evaluation/BytecodeProgram.h"
#include "evaluation/CompileContext.h"
#include "evaluation/PointMachineCode.h"

#include <cstring>
#include <new>
#include <pthread.h>

// A finished code, the key it was finished for first.
struct SharedCode {
    uint64_t hash;
    int64_t users;
    SharedCode* next;  // the next code of its bucket
    // What finishing reads of a program besides its instructions.
    int32_t maxStack;
    int32_t localBase;
    uint8_t isComplex;
    uint8_t hasTable;
    // What finishing makes of them.
    GrowArray<Instruction> instructions;
    GrowArray<Instruction> pointCode;
    uint8_t straightLine;
    uint8_t readsConstants;
    uint8_t readsRow;
    uint8_t readsSlider;
    uint8_t pointLeaf;
    RealPointRun realPointRuns[2];
    RealPointRun machineRun;
};

namespace {

// The codes chained by their hash in as many buckets as a power of two.
struct Table {
    SharedCode** buckets = nullptr;
    uint64_t count = 0;
    int64_t codes = 0;
};

pthread_mutex_t ShareMutex = PTHREAD_MUTEX_INITIALIZER;
Table Shared;

uint64_t Mix(uint64_t hash, uint64_t word)
{
    hash ^= word;
    hash *= 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 29);
}

uint8_t HasTable(const BytecodeProgram* program)
{
    return program->context && program->context->table ? 1 : 0;
}

uint64_t HashOf(const BytecodeProgram* program)
{
    const GrowArray<Instruction>& code = program->instructions;
    uint64_t hash = Mix(Mix(static_cast<uint64_t>(code.count), static_cast<uint64_t>(program->maxStack)),
                        static_cast<uint64_t>(program->localBase));
    hash = Mix(hash, static_cast<uint64_t>(program->isComplex) << 8 | HasTable(program));
    for (int32_t i = 0; i < code.count; ++i) {
        uint64_t words[2];
        std::memcpy(words, code.storage + i, sizeof words);
        hash = Mix(Mix(hash, words[0]), words[1]);
    }
    return hash;
}

bool Matches(const SharedCode* shared, const BytecodeProgram* program, uint64_t hash)
{
    const GrowArray<Instruction>& code = program->instructions;
    return shared->hash == hash && shared->instructions.count == code.count && shared->maxStack == program->maxStack &&
           shared->localBase == program->localBase && shared->isComplex == program->isComplex &&
           shared->hasTable == HasTable(program) &&
           std::memcmp(shared->instructions.storage, code.storage, sizeof(Instruction) * static_cast<size_t>(code.count)) ==
               0;
}

SharedCode*& Bucket(uint64_t hash)
{
    return Shared.buckets[hash & (Shared.count - 1)];
}

// Caller holds ShareMutex.
SharedCode* Find(const BytecodeProgram* program, uint64_t hash)
{
    if (!Shared.count)
        return nullptr;
    for (SharedCode* shared = Bucket(hash); shared; shared = shared->next) {
        if (Matches(shared, program, hash))
            return shared;
    }
    return nullptr;
}

void Link(SharedCode* shared)
{
    SharedCode*& bucket = Bucket(shared->hash);
    shared->next = bucket;
    bucket = shared;
}

// Twice the buckets (16 at first) once the codes fill them; false only for
// an empty table whose first buckets are refused: a full table whose growth
// is refused lengthens its chains. Caller holds ShareMutex.
bool MakeRoom()
{
    if (Shared.count && Shared.codes < static_cast<int64_t>(Shared.count))
        return true;
    const uint64_t count = Shared.count ? 2 * Shared.count : 16;
    auto** buckets = static_cast<SharedCode**>(BudgetMalloc(static_cast<uint32_t>(count * sizeof(SharedCode*)), true));
    if (!buckets)
        return Shared.count != 0;
    Table old = Shared;
    Shared.buckets = buckets;
    Shared.count = count;
    for (uint64_t b = 0; b < old.count; ++b) {
        for (SharedCode* shared = old.buckets[b]; shared;) {
            SharedCode* next = shared->next;
            Link(shared);
            shared = next;
        }
    }
    BudgetFree(old.buckets);
    return true;
}

// The program reads the code from now on, as one of its users.
void Attach(BytecodeProgram* program, SharedCode* shared)
{
    program->sharedCode = shared;
    program->instructions = shared->instructions;
    program->pointCode = shared->pointCode;
    program->straightLine = shared->straightLine;
    program->readsConstants = shared->readsConstants;
    program->readsRow = shared->readsRow;
    program->readsSlider = shared->readsSlider;
    program->pointLeaf = shared->pointLeaf;
    program->realPointRuns[0] = shared->realPointRuns[0];
    program->realPointRuns[1] = shared->realPointRuns[1];
    program->machineRun = shared->machineRun;
}

// A program without storage of its own (one left the static end for want
// of memory) neither gives nor takes a code.
bool OwnsStorage(const BytecodeProgram* program)
{
    return program->instructions.capacity > 0;
}

}  // namespace

bool AdoptSharedCode(BytecodeProgram* program)
{
    if (program->sharedCode)
        return true;
    if (!OwnsStorage(program))
        return false;
    const uint64_t hash = HashOf(program);
    SharedCode* shared;
    {
        MutexLock hold(ShareMutex);
        shared = Find(program, hash);
        if (!shared)
            return false;
        ++shared->users;
    }
    program->instructions.Clear();
    program->pointCode.Clear();
    ReleasePointMachineCode(program->machineRun);
    Attach(program, shared);
    return true;
}

void ShareCode(BytecodeProgram* program)
{
    if (program->sharedCode || !OwnsStorage(program))
        return;
    auto* shared = new (std::nothrow) SharedCode{};
    if (!shared)
        return;
    *shared = SharedCode{HashOf(program),
                         1,
                         nullptr,
                         program->maxStack,
                         program->localBase,
                         program->isComplex,
                         HasTable(program),
                         program->instructions,
                         program->pointCode,
                         program->straightLine,
                         program->readsConstants,
                         program->readsRow,
                         program->readsSlider,
                         program->pointLeaf,
                         {program->realPointRuns[0], program->realPointRuns[1]},
                         program->machineRun};
    MutexLock hold(ShareMutex);
    // An equal code listed in the meantime by another thread stays the
    // only one listed; this program keeps its own.
    if (Find(program, shared->hash) || !MakeRoom()) {
        delete shared;
        return;
    }
    Link(shared);
    ++Shared.codes;
    program->sharedCode = shared;
}

void DropSharedCode(BytecodeProgram* program)
{
    SharedCode* shared = program->sharedCode;
    if (!shared)
        return;
    program->sharedCode = nullptr;
    program->instructions = {};
    program->pointCode = {};
    program->machineRun = nullptr;
    {
        MutexLock hold(ShareMutex);
        if (--shared->users > 0)
            return;
        for (SharedCode** link = &Bucket(shared->hash); *link; link = &(*link)->next) {
            if (*link == shared) {
                *link = shared->next;
                break;
            }
        }
        // An empty table keeps no buckets: memory a document's last curve
        // left would stay taken.
        if (--Shared.codes == 0) {
            BudgetFree(Shared.buckets);
            Shared = Table{};
        }
    }
    shared->instructions.Clear();
    shared->pointCode.Clear();
    ReleasePointMachineCode(shared->machineRun);
    delete shared;
}

int32_t SharedCodeCount()
{
    MutexLock hold(ShareMutex);
    return static_cast<int32_t>(Shared.codes);
}
