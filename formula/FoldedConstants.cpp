#include "formula/FoldedConstants.h"

#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// A marked number's text is empty to every reader (its first unit is 0);
// the mark and the key follow it.
constexpr char16_t kFoldMark = 0xFDD0;
// Distinct folded constants kept; past this, a fold is left unmarked and its
// proof gives up as before.
constexpr size_t kMostKept = 1 << 14;

struct Store {
    std::mutex lock;
    std::vector<std::string> sources;
    std::unordered_map<std::string, uint32_t> keys;
};

Store& TheStore()
{
    static Store* store = new Store;
    return *store;
}

template <typename T>
void Put(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool Take(const std::string& in, size_t& at, T* value)
{
    if (at + sizeof(T) > in.size())
        return false;
    std::memcpy(value, in.data() + at, sizeof(T));
    at += sizeof(T);
    return true;
}

// Preorder: kind, child count, then the number's payload or the node's.
bool Write(const FormulaNode* node, std::string& out)
{
    if (!node || node->kind == KindText)
        return false;
    Put(out, node->kind);
    Put(out, node->childCount);
    if (node->kind == KindNumber) {
        if (!node->payload.number)
            return false;
        Put(out, *node->payload.number);
    } else {
        Put(out, node->payload);
    }
    for (uint32_t i = 0; i < node->childCount; ++i) {
        if (!Write(node->children[i], out))
            return false;
    }
    return true;
}

FormulaNode* Read(const std::string& in, size_t& at)
{
    int32_t kind;
    uint16_t count;
    if (!Take(in, at, &kind) || !Take(in, at, &count))
        return nullptr;
    FormulaNode* node;
    if (kind == KindNumber) {
        NumberPayload number;
        if (!Take(in, at, &number) || !(node = MakeNumberNode(number.value)))
            return nullptr;
        *node->payload.number = number;
        return node;
    }
    NodePayload payload;
    if (!Take(in, at, &payload))
        return nullptr;
    // The children first: a node is made only with all of them.
    std::vector<FormulaNode*> children;
    for (uint32_t i = 0; i < count; ++i) {
        FormulaNode* child = Read(in, at);
        if (!child)
            break;
        children.push_back(child);
    }
    node = children.size() == count ? MakeNode(kind, count) : nullptr;
    if (!node) {
        for (FormulaNode* child : children)
            FreeTree(child);
        return nullptr;
    }
    node->payload = payload;
    for (uint32_t i = 0; i < count; ++i) {
        children[i]->parent = node;
        node->children[i] = children[i];
    }
    return node;
}

}  // namespace

std::string FoldedSourceOf(const FormulaNode* subtree)
{
    std::string source;
    return Write(subtree, source) ? source : std::string();
}

void MarkFoldedNumber(FormulaNode* number, const std::string& source)
{
    if (source.empty() || !IsNumberNode(number))
        return;
    Store& store = TheStore();
    uint32_t key;
    {
        std::lock_guard<std::mutex> hold(store.lock);
        const auto found = store.keys.find(source);
        if (found != store.keys.end()) {
            key = found->second;
        } else {
            if (store.sources.size() >= kMostKept)
                return;
            key = static_cast<uint32_t>(store.sources.size());
            store.sources.push_back(source);
            store.keys.emplace(source, key);
        }
    }
    char16_t* text = number->payload.number->text;
    std::memset(text, 0, sizeof number->payload.number->text);
    text[1] = kFoldMark;
    text[2] = static_cast<char16_t>(key & 0xFFFF);
    text[3] = static_cast<char16_t>(key >> 16);
}

bool IsFoldedNumber(const FormulaNode* number)
{
    if (!IsNumberNode(number))
        return false;
    const char16_t* text = number->payload.number->text;
    return text[0] == 0 && text[1] == kFoldMark;
}

FormulaNode* FoldedSourceCopy(const FormulaNode* number)
{
    if (!IsFoldedNumber(number))
        return nullptr;
    const char16_t* text = number->payload.number->text;
    const uint32_t key = static_cast<uint32_t>(text[2]) | static_cast<uint32_t>(text[3]) << 16;
    std::string source;
    {
        Store& store = TheStore();
        std::lock_guard<std::mutex> hold(store.lock);
        if (key >= store.sources.size())
            return nullptr;
        source = store.sources[key];
    }
    size_t at = 0;
    FormulaNode* tree = Read(source, at);
    if (tree && at != source.size()) {
        FreeTree(tree);
        return nullptr;
    }
    return tree;
}
