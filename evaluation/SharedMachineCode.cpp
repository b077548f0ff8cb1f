/*
 * Keeps one listed machine run per distinct key, so that many programs with equal point code share
 * one run, counted by its users. A key is hashed over its fields and its instruction words, and
 * each entry copies the key's code behind its record so that later keys can be compared word for
 * word. Entries sit in two chained indexes: one by key hash, used when taking or sharing a run,
 * and one by run pointer, used when dropping, which has only the run to go on. All table state is
 * changed only under ShareMutex.
 */
#include "evaluation/SharedMachineCode.h"

#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/Mutex.h"

#include <cstring>
#include <pthread.h>

namespace {

// A listed run and the key it was made for, the key's code after the
// record in the same block.
struct Entry {
    // The full key hash is kept so that chains compare it before the fields and code, and so that
    // MakeRoom can rebucket without rehashing.
    uint64_t hash;
    RealPointRun run;
    // Counts the takers; the entry is unlinked and freed when this falls to zero in
    // DropSharedMachineCode.
    int64_t users;
    Entry* nextWithHash;
    Entry* nextWithRun;
    int32_t count;
    int32_t localBase;
    uint8_t readsConstants;
    uint8_t hasTable;
    RealPointRun interpreted;

    // Valid only because the block was allocated with room for count instructions after the
    // record.
    Instruction* Code() { return reinterpret_cast<Instruction*>(this + 1); }
};
static_assert(sizeof(Entry) % alignof(Instruction) == 0);

// Two chained indexes over the entries, by the key's hash and by the run,
// with as many buckets as a power of two.
struct Table {
    Entry** byHash = nullptr;
    Entry** byRun = nullptr;
    // Always zero or a power of two, so a hash is bucketed by masking with buckets - 1; zero means
    // no arrays yet.
    uint64_t buckets = 0;
    int64_t entries = 0;
};

pthread_mutex_t ShareMutex = PTHREAD_MUTEX_INITIALIZER;
Table Shared;

// Xors the word in, multiplies by a fixed constant and folds the high bits down, so that the bits
// of later words spread over the result.
uint64_t Mix(uint64_t hash, uint64_t word)
{
    hash ^= word;
    hash *= 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 29);
}

uint64_t HashOf(const MachineCodeKey& key)
{
    uint64_t hash = Mix(Mix(static_cast<uint64_t>(key.count), static_cast<uint64_t>(key.localBase)),
                        static_cast<uint64_t>(key.readsConstants) << 8 | key.hasTable);
    hash = Mix(hash, reinterpret_cast<uint64_t>(key.interpreted));
    // Folds in the first 16 bytes of each instruction; equal hashes are still checked by Matches,
    // which compares every instruction whole.
    for (int32_t i = 0; i < key.count; ++i) {
        uint64_t words[2];
        std::memcpy(words, key.code + i, sizeof words);
        hash = Mix(Mix(hash, words[0]), words[1]);
    }
    return hash;
}

bool Matches(Entry* entry, const MachineCodeKey& key, uint64_t hash)
{
    return entry->hash == hash && entry->count == key.count && entry->localBase == key.localBase &&
           entry->readsConstants == key.readsConstants && entry->hasTable == key.hasTable &&
           entry->interpreted == key.interpreted &&
           std::memcmp(entry->Code(), key.code, sizeof(Instruction) * static_cast<size_t>(key.count)) == 0;
}

uint64_t RunBucket(RealPointRun run, uint64_t buckets)
{
    // Mixes the pointer before masking, so that the bucket depends on all of its bits rather than
    // just the low ones.
    return Mix(0, reinterpret_cast<uint64_t>(run)) & (buckets - 1);
}

// Caller holds ShareMutex.
Entry* Find(const MachineCodeKey& key, uint64_t hash)
{
    if (!Shared.buckets)
        return nullptr;
    for (Entry* entry = Shared.byHash[hash & (Shared.buckets - 1)]; entry; entry = entry->nextWithHash) {
        if (Matches(entry, key, hash))
            return entry;
    }
    return nullptr;
}

// The entry's link to it in the run index, or null when it is not listed.
// Caller holds ShareMutex.
Entry** RunLink(RealPointRun run)
{
    if (!Shared.buckets)
        return nullptr;
    // Walks by link address rather than by entry, so that the caller can splice the found entry
    // out by writing through the link.
    for (Entry** link = &Shared.byRun[RunBucket(run, Shared.buckets)]; *link; link = &(*link)->nextWithRun) {
        if ((*link)->run == run)
            return link;
    }
    return nullptr;
}

void Link(Entry* entry)
{
    Entry*& byHash = Shared.byHash[entry->hash & (Shared.buckets - 1)];
    entry->nextWithHash = byHash;
    byHash = entry;
    Entry*& byRun = Shared.byRun[RunBucket(entry->run, Shared.buckets)];
    entry->nextWithRun = byRun;
    byRun = entry;
}

// Twice the buckets (16 at first) once the entries fill them; false only
// for an empty table whose first buckets are refused: a full table whose
// growth is refused lengthens its chains.
bool MakeRoom()
{
    // Example: 16 buckets grow to 32 when a 17th entry is about to be listed, which keeps at most
    // one entry per bucket while memory lasts.
    if (Shared.buckets && Shared.entries < static_cast<int64_t>(Shared.buckets))
        return true;
    const uint64_t buckets = Shared.buckets ? 2 * Shared.buckets : 16;
    const auto bytes = static_cast<uint32_t>(buckets * sizeof(Entry*));
    auto** byHash = static_cast<Entry**>(BudgetMalloc(bytes, true));
    auto** byRun = static_cast<Entry**>(BudgetMalloc(bytes, true));
    if (!byHash || !byRun) {
        BudgetFree(byHash);
        BudgetFree(byRun);
        return Shared.buckets != 0;
    }
    Table old = Shared;
    Shared.byHash = byHash;
    Shared.byRun = byRun;
    Shared.buckets = buckets;
    // Both indexes are rebuilt from the hash chains alone, which list every entry; Link also puts
    // each entry into the new byRun.
    for (uint64_t b = 0; b < old.buckets; ++b) {
        for (Entry* entry = old.byHash[b]; entry;) {
            Entry* next = entry->nextWithHash;
            Link(entry);
            entry = next;
        }
    }
    BudgetFree(old.byHash);
    BudgetFree(old.byRun);
    return true;
}

void Unlink(Entry** runLink, Entry* entry)
{
    *runLink = entry->nextWithRun;
    for (Entry** link = &Shared.byHash[entry->hash & (Shared.buckets - 1)]; *link; link = &(*link)->nextWithHash) {
        if (*link == entry) {
            *link = entry->nextWithHash;
            break;
        }
    }
    --Shared.entries;
}

}  // namespace

RealPointRun TakeSharedMachineCode(const MachineCodeKey& key)
{
    const uint64_t hash = HashOf(key);
    MutexLock hold(ShareMutex);
    Entry* entry = Find(key, hash);
    if (!entry)
        return nullptr;
    ++entry->users;
    return entry->run;
}

RealPointRun ShareMachineCode(const MachineCodeKey& key, RealPointRun made)
{
    const uint64_t hash = HashOf(key);
    const size_t bytes = sizeof(Entry) + sizeof(Instruction) * static_cast<size_t>(key.count);
    MutexLock hold(ShareMutex);
    // The key is checked again under the lock, so when two threads make runs for one key, only the
    // first one is listed.
    if (Entry* entry = Find(key, hash)) {
        ++entry->users;
        return entry->run;
    }
    // A refusal leaves made unlisted; DropSharedMachineCode later finds no link for it and answers
    // true, so its caller frees it.
    if (key.count < 0 || bytes > UINT32_MAX || !MakeRoom())
        return made;
    auto* entry = static_cast<Entry*>(BudgetMalloc(static_cast<uint32_t>(bytes), false));
    if (!entry)
        return made;
    *entry = Entry{hash, made, 1, nullptr, nullptr, key.count, key.localBase, key.readsConstants, key.hasTable,
                   key.interpreted};
    std::memcpy(entry->Code(), key.code, sizeof(Instruction) * static_cast<size_t>(key.count));
    Link(entry);
    ++Shared.entries;
    return made;
}

bool DropSharedMachineCode(RealPointRun run)
{
    MutexLock hold(ShareMutex);
    Entry** link = RunLink(run);
    if (!link)
        return true;
    Entry* entry = *link;
    // Example: for a run shared by three programs, the first two drops answer false, and the third
    // unlinks and frees the entry; the run itself is the caller's to give back.
    if (--entry->users > 0)
        return false;
    Unlink(link, entry);
    BudgetFree(entry);
    return true;
}

int32_t SharedMachineCodeCount()
{
    MutexLock hold(ShareMutex);
    return static_cast<int32_t>(Shared.entries);
}
