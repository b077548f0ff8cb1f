#include "formula/DerivativeMemo.h"

#include "formula/SimplifierSwitches.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"
#include "formula/TreeWords.h"

#include <new>
#include <string_view>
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

// A key as looked up: the bytes where they were written, hashed once.
struct KeyView {
    std::string_view words;
    size_t hash;
};

struct KeyHash {
    using is_transparent = void;
    size_t operator()(const std::string& words) const { return std::hash<std::string_view>{}(words); }
    size_t operator()(const KeyView& key) const { return key.hash; }
};

struct KeyEqual {
    using is_transparent = void;
    bool operator()(const std::string& a, const std::string& b) const { return a == b; }
    bool operator()(const KeyView& a, const std::string& b) const { return a.words == b; }
    bool operator()(const std::string& a, const KeyView& b) const { return a == b.words; }
};

struct Memo {
    std::unordered_map<std::string, std::string, KeyHash, KeyEqual> derivatives;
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

bool TakeRememberedDerivative(FormulaNode* node, uint32_t code, std::string& key)
{
    key.clear();
    if (!HasAtLeastNodes(node, kLeastKeyNodes))
        return false;
    // Written where a key was written before and hashed once; copied, once
    // at its length, only for a derivative to be kept. Without memory for
    // it the derivative is taken as without a memo.
    thread_local std::string written;
    try {
        written.clear();
        const unsigned char switches[] = {ExpandFlag, DistributePowersFlag, SortFactorsFlag, CollectLikeTermsFlag};
        written.append(reinterpret_cast<const char*>(switches), sizeof switches);
        written.append(reinterpret_cast<const char*>(&code), sizeof code);
        if (!AppendTreeWords(node, kMostKeyNodes, written))
            return false;
        const size_t hash = std::hash<std::string_view>{}(written);
        const auto found = memo.derivatives.find(KeyView{written, hash});
        if (found != memo.derivatives.end()) {
            FormulaNode* copy = TreeFromWords(found->second);
            if (!copy)
                return false;
            ReplaceNode(copy, node);
            ++memo.given;
            return true;
        }
        if (memo.metOnce.empty())
            memo.metOnce.resize(kMetOnceSlots);
        size_t& slot = memo.metOnce[hash % kMetOnceSlots];
        if (slot != hash) {
            slot = hash;
            return false;
        }
        key = written;
    } catch (const std::bad_alloc&) {
        key.clear();
    }
    return false;
}

void RememberDerivative(std::string&& key, const FormulaNode* derivative)
{
    // Without memory to keep it the derivative is merely not kept.
    try {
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
