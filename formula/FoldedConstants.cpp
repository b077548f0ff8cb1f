#include "formula/FoldedConstants.h"

#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// A marked number's text is empty to every reader (its first unit is 0);
// the mark and the key follow it.
constexpr char16_t kFoldMark = 0xFDD0;
// The units the empty text, the mark and the key take.
constexpr size_t kFoldUnits = 4;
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

// A number as its value, its rounding and the whole of its text's room,
// marks and all, in units past the room as zeros.
struct NumberRecord {
    double value;
    int32_t roundingSteps;
    char16_t units[kTypedNumberUnits];
};

// Preorder: kind, child count, then the number's record or the node's payload.
bool Write(const FormulaNode* node, std::string& out)
{
    if (!node || node->kind == KindText)
        return false;
    Put(out, int32_t{node->kind});
    Put(out, node->childCount);
    if (node->kind == KindNumber) {
        if (!node->payload.number)
            return false;
        const NumberPayload& number = *node->payload.number;
        // Zeroed whole: the record's padding is part of the key.
        NumberRecord record;
        std::memset(&record, 0, sizeof record);
        record.value = number.value;
        record.roundingSteps = number.roundingSteps;
        std::copy(number.Text(), number.Text() + number.textRoom, record.units);
        Put(out, record);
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
        NumberRecord record;
        if (!Take(in, at, &record) || !(node = MakeNumberNode(record.value)))
            return nullptr;
        const char16_t* begin = record.units;
        const char16_t* end = std::end(record.units);
        while (end != begin && !end[-1])
            --end;
        if (!GiveNumberRoom(node, static_cast<size_t>(end - begin))) {
            FreeTree(node);
            return nullptr;
        }
        node->payload.number->roundingSteps = record.roundingSteps;
        std::copy(begin, end, node->payload.number->Text());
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
    if (!GiveNumberRoom(number, kFoldUnits))
        return;
    char16_t* text = number->payload.number->Text();
    std::fill(text, text + number->payload.number->textRoom, u'\0');
    text[1] = kFoldMark;
    text[2] = static_cast<char16_t>(key & 0xFFFF);
    text[3] = static_cast<char16_t>(key >> 16);
}

bool IsFoldedNumber(const FormulaNode* number)
{
    if (!IsNumberNode(number))
        return false;
    const NumberPayload* payload = number->payload.number;
    return payload->textRoom >= kFoldUnits && payload->Text()[0] == 0 && payload->Text()[1] == kFoldMark;
}

FormulaNode* FoldedSourceCopy(const FormulaNode* number)
{
    if (!IsFoldedNumber(number))
        return nullptr;
    const char16_t* text = number->payload.number->Text();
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
