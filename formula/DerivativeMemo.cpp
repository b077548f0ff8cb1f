#include "formula/DerivativeMemo.h"

#include "formula/SimplifierSwitches.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"
#include "formula/TreeWords.h"

#include <new>
#include <unordered_map>
#include <vector>

namespace {

// A subtree of fewer nodes is differentiated as fast as it is looked up.
constexpr int32_t kLeastKeyNodes = 3;
constexpr int32_t kMostKeyNodes = 256;
constexpr int32_t kMostDerivativeNodes = 2048;
constexpr size_t kMostEntries = 512;
constexpr size_t kMetOnceSlots = 4096;
constexpr size_t kMostBytes = size_t{1} << 20;

struct Memo {
    std::unordered_map<std::string, std::string> derivatives;
    // The hashes of keys met once, each in the slot its low bits name: most
    // subtrees of a document are met only once, and writing out their
    // derivatives would cost more than the memo saves. A key whose slot
    // another took is merely kept a sighting later. Made at the first
    // derivative, so that threads that take none keep no room for it.
    std::vector<size_t> metOnce;
    size_t bytes = 0;
    int32_t scopes = 0;
    int64_t given = 0;
};

thread_local Memo memo;

bool HasAtLeastNodes(const FormulaNode* root, int32_t n)
{
    int32_t seen = 0;
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node() && seen < n; walk.Next())
        ++seen;
    return seen >= n;
}

}  // namespace

DerivativeMemoScope::DerivativeMemoScope()
{
    ++memo.scopes;
}

DerivativeMemoScope::~DerivativeMemoScope()
{
    --memo.scopes;
}

bool DerivativeMemoOn()
{
    return memo.scopes > 0;
}

bool MakeDerivativeKey(const FormulaNode* subtree, uint32_t code, std::string& key)
{
    key.clear();
    if (!HasAtLeastNodes(subtree, kLeastKeyNodes))
        return false;
    // Written where a key was written before, and copied once at its
    // length, where each key grew block by block. Without memory for it
    // the derivative is taken as without a memo.
    thread_local std::string written;
    try {
        written.clear();
        const unsigned char switches[] = {ExpandFlag, DistributePowersFlag, SortFactorsFlag, CollectLikeTermsFlag};
        written.append(reinterpret_cast<const char*>(switches), sizeof switches);
        written.append(reinterpret_cast<const char*>(&code), sizeof code);
        if (AppendTreeWords(subtree, kMostKeyNodes, written)) {
            key = written;
            return true;
        }
    } catch (const std::bad_alloc&) {
    }
    key.clear();
    return false;
}

bool TakeRememberedDerivative(const std::string& key, FormulaNode* node)
{
    const auto found = memo.derivatives.find(key);
    if (found == memo.derivatives.end())
        return false;
    FormulaNode* copy = TreeFromWords(found->second);
    if (!copy)
        return false;
    ReplaceNode(copy, node);
    ++memo.given;
    return true;
}

void RememberDerivative(std::string&& key, const FormulaNode* derivative)
{
    // Without memory to keep it the derivative is merely not kept.
    try {
        if (memo.metOnce.empty())
            memo.metOnce.resize(kMetOnceSlots);
        const size_t hash = std::hash<std::string>{}(key);
        size_t& slot = memo.metOnce[hash % kMetOnceSlots];
        if (slot != hash) {
            slot = hash;
            return;
        }
        // Kept at its length, not with the room its growth left.
        thread_local std::string written;
        written.clear();
        if (!AppendTreeWords(derivative, kMostDerivativeNodes, written))
            return;
        const size_t bytes = key.size() + written.size();
        if (memo.derivatives.size() >= kMostEntries || memo.bytes + bytes > kMostBytes) {
            memo.derivatives.clear();
            memo.bytes = 0;
        }
        if (memo.derivatives.emplace(std::move(key), written).second)
            memo.bytes += bytes;
    } catch (const std::bad_alloc&) {
    }
}

int64_t RememberedDerivativesGiven()
{
    return memo.given;
}
