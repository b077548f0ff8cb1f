#include "formula/DerivativeMemo.h"

#include "formula/SimplifierSwitches.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"
#include "formula/TreeWords.h"

#include <unordered_map>
#include <unordered_set>

namespace {

// A subtree of fewer nodes is differentiated as fast as it is looked up.
constexpr int32_t kLeastKeyNodes = 3;
constexpr int32_t kMostKeyNodes = 256;
constexpr int32_t kMostDerivativeNodes = 2048;
constexpr size_t kMostEntries = 512;
constexpr size_t kMostMetOnce = 4096;
constexpr size_t kMostBytes = size_t{1} << 20;

struct Memo {
    std::unordered_map<std::string, std::string> derivatives;
    // The keys met once, by hash: most subtrees of a document are met only
    // once, and writing out their derivatives would cost more than the memo
    // saves.
    std::unordered_set<size_t> metOnce;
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
    const unsigned char switches[] = {ExpandFlag, DistributePowersFlag, SortFactorsFlag, CollectLikeTermsFlag};
    key.append(reinterpret_cast<const char*>(switches), sizeof switches);
    key.append(reinterpret_cast<const char*>(&code), sizeof code);
    if (!AppendTreeWords(subtree, kMostKeyNodes, key)) {
        key.clear();
        return false;
    }
    return true;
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
    if (memo.metOnce.size() >= kMostMetOnce)
        memo.metOnce.clear();
    if (memo.metOnce.insert(std::hash<std::string>{}(key)).second)
        return;
    std::string words;
    if (!AppendTreeWords(derivative, kMostDerivativeNodes, words))
        return;
    const size_t bytes = key.size() + words.size();
    if (memo.derivatives.size() >= kMostEntries || memo.bytes + bytes > kMostBytes) {
        memo.derivatives.clear();
        memo.metOnce.clear();
        memo.bytes = 0;
    }
    if (memo.derivatives.emplace(std::move(key), std::move(words)).second)
        memo.bytes += bytes;
}

int64_t RememberedDerivativesGiven()
{
    return memo.given;
}
