/*
 * Writes a tree as bytes in pre-order and rebuilds it from them. Each node becomes an eight-byte
 * NodeHead followed by its content: the raw payload bits, a number's whole record including its
 * text room, or a length and the UTF-16 units of a text. Reading keeps a stack of nodes whose
 * child slots are still unfilled and fills the deepest first, which matches the order of writing.
 * A short read or a refused allocation frees the partial tree and answers null.
 */
#include "formula/TreeWords.h"

#include "CoreUtilities/SpareArray.h"
#include "CoreUtilities/WideString.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeWalk.h"

#include <cstring>

namespace {

// A number's or a text's content stands in place of a pointer; another
// node's payload is its bits.
enum class Content : uint8_t { Bits, Number, Text, None };

Content ContentOf(const FormulaNode* node)
{
    // A node with children is written as bits whatever its kind. Only childless numbers and texts
    // carry their content, and one with nothing attached is None.
    if (node->childCount != 0)
        return Content::Bits;
    if (node->kind == KindNumber)
        return node->payload.number ? Content::Number : Content::None;
    if (node->kind == KindText)
        return node->children ? Content::Text : Content::None;
    return Content::Bits;
}

// Without padding: every byte of a key is written.
struct NodeHead {
    int32_t kind;
    uint16_t childCount;
    Content content;
    // Set to zero so that every byte of a head is defined and equal trees give equal bytes.
    uint8_t unused = 0;
};
static_assert(sizeof(NodeHead) == 8);

template <typename T>
void AppendBytes(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

size_t NumberBytes(const NumberPayload* number)
{
    // The record is written whole, header and the full room for text, not only the text in use.
    return NumberPayload::kTextOffset + number->textRoom * sizeof(char16_t);
}

class Reader {
public:
    explicit Reader(std::string_view words) : words_(words) {}
    template <typename T>
    bool Get(T& value)
    {
        return Bytes(&value, sizeof value);
    }
    bool Bytes(void* to, size_t n)
    {
        const char* from = Take(n);
        if (from)
            std::memcpy(to, from, n);
        return from != nullptr;
    }
    // The next n bytes where they stand; null when fewer are left.
    const char* Take(size_t n)
    {
        // The test compares against the bytes left rather than computing at_ + n, which could
        // wrap; at_ never passes the size.
        if (words_.size() - at_ < n)
            return nullptr;
        at_ += n;
        return words_.data() + at_ - n;
    }

private:
    std::string_view words_;
    size_t at_ = 0;
};

// Gives the node the content the reader holds next, with child slots that
// hold no node yet.
bool ReadNode(Reader& reader, FormulaNode* node)
{
    NodeHead head{};
    if (!reader.Get(head))
        return false;
    node->kind = head.kind;
    switch (head.content) {
    case Content::Bits:
        if (!reader.Get(node->payload))
            return false;
        break;
    case Content::Number: {
        NumberPayload first{};
        if (!reader.Bytes(&first, NumberPayload::kTextOffset + sizeof(char16_t)))
            return false;
        NumberPayload* number = NewNumberPayload(first.textRoom);
        // The record is attached before the checks, so a failed read still leaves it reachable
        // from the node.
        node->payload.number = number;
        if (!number || number->textRoom != first.textRoom)
            return false;
        std::memcpy(number, &first, sizeof first);
        const size_t rest = NumberBytes(&first) - sizeof first;
        if (!reader.Bytes(reinterpret_cast<char*>(number) + sizeof first, rest))
            return false;
        break;
    }
    case Content::Text: {
        uint32_t length = 0;
        if (!reader.Get(length))
            return false;
        const char* text = reader.Take(length * sizeof(char16_t));
        if (!text)
            return false;
        // The copy reads the units as bytes: they need not be aligned here.
        char16_t* own = WideDuplicateN(reinterpret_cast<const char16_t*>(text), length);
        // A text node's characters live in its children pointer. Returning here skips setting the
        // child count, so the node keeps the count it was allocated with.
        node->children = reinterpret_cast<FormulaNode**>(own);
        return own != nullptr;
    }
    case Content::None: break;
    }
    node->childCount = head.childCount;
    if (head.childCount == 0)
        return true;
    node->children = AllocChildArray(head.childCount);
    if (!node->children) {
        // Zeroed so that nothing later walks slots that do not exist.
        node->childCount = 0;
        return false;
    }
    for (uint32_t i = 0; i < head.childCount; ++i)
        node->children[i] = CopyFillPattern;
    return true;
}

}  // namespace

bool AppendTreeWords(const FormulaNode* root, int32_t maxNodes, std::string& out)
{
    const size_t start = out.size();
    int32_t count = 0;
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        if (++count > maxNodes) {
            // Drops the partial bytes of this tree only, keeping whatever out held before the
            // call.
            out.resize(start);
            return false;
        }
        const Content content = ContentOf(node);
        if (content == Content::Bits) {
            // Most nodes: the head and the payload in one append.
            struct {
                NodeHead head;
                NodePayload payload;
            } whole{{node->kind, node->childCount, content}, node->payload};
            AppendBytes(out, whole);
            continue;
        }
        AppendBytes(out, NodeHead{node->kind, node->childCount, content});
        switch (content) {
        case Content::Bits: break;
        case Content::Number:
            out.append(reinterpret_cast<const char*>(node->payload.number), NumberBytes(node->payload.number));
            break;
        case Content::Text: {
            const auto length = static_cast<uint32_t>(WideLength(node->Text()));
            AppendBytes(out, length);
            out.append(reinterpret_cast<const char*>(node->Text()), length * sizeof(char16_t));
            break;
        }
        case Content::None: break;
        }
    }
    return true;
}

FormulaNode* TreeFromWords(std::string_view words)
{
    Reader reader(words);
    FormulaNode* root = AllocZeroedNode();
    if (!root)
        return nullptr;
    // Pre-order: each node read fills the next slot of the deepest node on
    // the path that has one left.
    struct Open {
        FormulaNode* node;
        uint32_t next;
    };
    SpareArray<Open> path;
    // Push answers 0 on success. A node without children is never pushed, since it has no slot to
    // fill.
    bool whole = ReadNode(reader, root) && (root->childCount == 0 || path.Push({root, 0}) == 0);
    while (whole && path.count > 0) {
        Open& open = path[path.count - 1];
        // Example: a sum of a and b pushes {sum, 0}. Then a and b fill slots 0 and 1, next equals
        // 2, the sum is popped and the path is left empty.
        if (open.next == open.node->childCount) {
            --path.count;
            continue;
        }
        FormulaNode* child = AllocZeroedNode();
        // Breaking leaves whole true with the path not empty; the check below turns that into a
        // failure.
        if (!child)
            break;
        child->parent = open.node;
        open.node->children[open.next++] = child;
        whole = ReadNode(reader, child) && (child->childCount == 0 || path.Push({child, 0}) == 0);
    }
    whole = whole && path.count == 0;
    if (!whole) {
        FreePartialCopy(root);
        return nullptr;
    }
    return root;
}
