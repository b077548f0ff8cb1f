#include "formula/NameRegistry.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/WideString.h"
#include "formula/DocumentQueries.h"
#include "formula/FormulaNode.h"
#include "formula/NamedSymbolTable.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeWalk.h"
#include "formula/Utf8Name.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

std::atomic<uint64_t> Comparisons{0};

// Equality that counts: the work a lookup costs, for the tests of it.
template <typename T>
struct CountedEqual {
    bool operator()(const T& a, const T& b) const
    {
        Comparisons.fetch_add(1, std::memory_order_relaxed);
        return a == b;
    }
};

// The entries in the order interned, with two indexes over them (by name and
// by code), so that a lookup costs the same however many names there are: a
// table of many columns interns every heading.
struct NameRegistry {
    GrowArray<NameRegistryEntry> entries;
    std::unordered_map<std::u16string_view, uint16_t, std::hash<std::u16string_view>,
                       CountedEqual<std::u16string_view>>
        codeOfName;
    std::unordered_map<uint16_t, const char16_t*, std::hash<uint16_t>, CountedEqual<uint16_t>> nameOfCode;
    uint32_t nextCode = kFirstRegistryCode;
};

NameRegistry Registry;
GrowArray<const char16_t*> NamesInUse;
// By the names' text, whose hashes the set keeps: a lookup compares only a
// name of the same hash, where an index of their addresses compared as
// many as share a bucket, a count that followed where the allocator put
// them.
std::unordered_set<std::u16string_view, std::hash<std::u16string_view>, CountedEqual<std::u16string_view>>
    NamesInUseIndex;
// The document-task thread reads names while the user-interface thread may
// intern: growing the array must not pull the storage from under a reader.
std::shared_mutex RegistryLock;

constexpr int kStyleKeyCount = 5;
const char16_t* const StyleKeyNames[kStyleKeyCount] = {u"color", u"symbol", u"label", u"radius", u"fontsize"};
uint32_t StyleKeyCodes[kStyleKeyCount];
std::once_flag StyleKeysOnce;

const char16_t IndexName[] = u"_index_";

// Hands out the next code; the space ends at 65,535 rather than wrapping into
// the codes of letters and named symbols.
uint32_t TakeRegistryCode()
{
    if (Registry.nextCode > kLastRegistryCode) {
        PostFailure(FailureTooManyNames);
        return 0;
    }
    return Registry.nextCode++;
}

void PushNameInUse(const char16_t* name)
{
    if (NamesInUseIndex.count(std::u16string_view(name)) != 0)
        return;
    // A name missing from the list is a shortage the user hears of.
    if (NamesInUse.Push(name) != 0) {
        PostFailure(FailureOutOfMemory);
        return;
    }
    try {
        NamesInUseIndex.insert(std::u16string_view(name));
    } catch (const std::bad_alloc&) {
        // Unindexed, the name is only listed twice should it come again.
    }
}

// The code of an interned name, or 0.
uint32_t FindName(const char16_t* name)
{
    const auto found = Registry.codeOfName.find(std::u16string_view(name));
    return found == Registry.codeOfName.end() ? 0 : found->second;
}

}  // namespace

uint32_t InternSymbolName(const char16_t* name)
{
    // No name, or text that was not a name (malformed UTF-8 reads as empty).
    if (!name || !name[0])
        return 0;
    {
        std::shared_lock reading(RegistryLock);
        if (uint32_t code = FindName(name))
            return code;
    }
    std::unique_lock writing(RegistryLock);
    // Another thread may have entered it between the two locks.
    if (uint32_t code = FindName(name))
        return code;
    bool ownCode = name[0] && !name[1] && name[0] < 128;
    // The codes run out long before memory does: say which limit it is.
    if (!ownCode && Registry.nextCode > kLastRegistryCode) {
        PostFailure(FailureTooManyNames);
        return 0;
    }
    char16_t* copy = WideDuplicateN(name, WideLength(name));
    if (!copy || !Registry.entries.Grow()) {
        std::free(copy);
        PostFailure(FailureOutOfMemory);
        return 0;
    }
    try {
        Registry.codeOfName.reserve(Registry.codeOfName.size() + 1);
        Registry.nameOfCode.reserve(Registry.nameOfCode.size() + 1);
    } catch (const std::bad_alloc&) {
        std::free(copy);
        PostFailure(FailureOutOfMemory);
        return 0;
    }
    uint32_t code = ownCode ? name[0] : TakeRegistryCode();
    Registry.entries.Push(NameRegistryEntry{static_cast<uint16_t>(code), copy});
    Registry.codeOfName.emplace(std::u16string_view(copy), static_cast<uint16_t>(code));
    Registry.nameOfCode.emplace(static_cast<uint16_t>(code), copy);
    PushNameInUse(copy);
    return code;
}

uint64_t NameRegistryComparisons()
{
    return Comparisons.load(std::memory_order_relaxed);
}

namespace {

// The named symbol the heading spells, by its name or its character.
const NamedSymbolEntry* NamedSymbolOfHeading(const char16_t* heading)
{
    for (const NamedSymbolEntry& symbol : NamedSymbolTable) {
        if (WideCompare(symbol.name, heading) == 0 || (heading[0] == symbol.displayChar && !heading[1]))
            return &symbol;
    }
    return nullptr;
}

}  // namespace

uint32_t ColumnHeadingCode(const char16_t* heading)
{
    if (!heading || !heading[0] || IsReservedColumnName(heading))
        return 0;
    const NamedSymbolEntry* symbol = NamedSymbolOfHeading(heading);
    return symbol ? symbol->code : InternSymbolName(heading);
}

bool IsReservedColumnName(const char16_t* heading)
{
    const NamedSymbolEntry* symbol = heading && heading[0] ? NamedSymbolOfHeading(heading) : nullptr;
    return symbol && symbol->code == CodeLdots;
}

uint32_t InternSymbolName8(const char* name)
{
    return WithWideName(name, InternSymbolName);
}

uint32_t NextRegistryCode()
{
    std::unique_lock writing(RegistryLock);
    return TakeRegistryCode();
}

uint32_t InternalIndexCode(uint32_t depth)
{
    constexpr uint32_t kFirstInternalCode = 128;
    constexpr uint32_t kInternalCodes = 128;
    return depth < kInternalCodes ? kFirstInternalCode + depth : 0;
}

const char16_t* SymbolName(uint32_t code)
{
    auto key = static_cast<uint16_t>(code);
    std::shared_lock reading(RegistryLock);
    const auto found = Registry.nameOfCode.find(key);
    return found == Registry.nameOfCode.end() ? IndexName : found->second;
}

bool IsOneLetterName(uint32_t code)
{
    if (code < kFirstRegistryCode || code > kLastRegistryCode)
        return false;
    const char16_t* name = SymbolName(code);
    return name[0] && !name[1];
}

void ClearNameRegistry()
{
    std::unique_lock writing(RegistryLock);
    for (NameRegistryEntry& entry : Registry.entries)
        std::free(entry.name);
    Registry.entries.Clear();
    Registry.codeOfName.clear();
    Registry.nameOfCode.clear();
    // The names in use pointed into the registry.
    NamesInUse.Clear();
    NamesInUseIndex.clear();
}

void NoteNameInUse(uint32_t code)
{
    const char16_t* name = SymbolName(code);
    std::unique_lock writing(RegistryLock);
    PushNameInUse(name);
}

const GrowArray<const char16_t*>& GetNamesInUse()
{
    return NamesInUse;
}

void ClearNamesInUse()
{
    std::unique_lock writing(RegistryLock);
    NamesInUse.Clear();
    NamesInUseIndex.clear();
}

void InternStyleKeys()
{
    std::call_once(StyleKeysOnce, [] {
        for (int i = 0; i < kStyleKeyCount; ++i)
            StyleKeyCodes[i] = InternSymbolName(StyleKeyNames[i]);
    });
}

bool IsStyleKeyName(uint32_t code)
{
    InternStyleKeys();
    if (code == 0)
        return false;
    for (uint32_t key : StyleKeyCodes) {
        if (key == code)
            return true;
    }
    return false;
}

bool IsTableFunctionName(uint32_t code, const DocState* doc)
{
    return DocIsTableFunction(doc, code);
}

bool IsFlaggedFirstColumn(uint32_t code, const DocState* doc)
{
    return DocIsFlaggedFirstColumn(doc, code);
}

int32_t MaxTableLengthOfTree(FormulaNode* root, const DocState* doc)
{
    int32_t longest = 0;
    for (PreorderWalk walk(root); walk.Node(); walk.Next()) {
        if (walk.Node()->kind == KindVariable) {
            int32_t rows = DocTableColumnRowCount(doc, walk.Node()->payload.code);
            if (rows > longest)
                longest = rows;
        }
    }
    return longest;
}

bool IsBuiltInVariable(uint32_t code)
{
    return code == CodePhi || code == CodeTheta || (code >= CodeSphericalRadius && code <= CodeDataRow) || code == CodeR ||
           (code >= CodeT && code <= CodeZ);
}

bool IsConstantSymbol(uint32_t code)
{
    return code == CodePi || code == CodeInf || code == CodeDegree || code == CodeLdots || code == CodeE || code == CodeI;
}

bool IsReservedSymbol(uint32_t code)
{
    return (code >= CodePi && code <= CodeDataRow) || code == CodeE || code == CodeI || code == CodeR ||
           (code >= CodeT && code <= CodeZ);
}

bool IsBuiltInSymbol(uint32_t code)
{
    return (code >= CodePi && code <= CodeDataRow) || code == CodeE || code == CodeR || (code >= CodeT && code <= CodeZ);
}

bool CanBeFunctionParameter(uint32_t code)
{
    return code != CodePi && code != CodeInf && code != CodeDegree && code != CodeLdots;
}

const GrowArray<const char16_t*>& GetTableColumnNames(DocState* doc)
{
    return DocTableColumnNames(doc);
}
