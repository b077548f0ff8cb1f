/*
 * Builds formula trees for tests and checks them. The small constructors (Num, Var, Txt, Node,
 * Matrix, BigOperator, Chain) link each child to its parent as they build. Describe renders a tree
 * as compact text for failure messages, and IsConsistent walks a tree checking every child's
 * parent link. TreeTest records the per-pool block counts from OutstandingBlocks in SetUp and
 * compares them in TearDown, so a test that leaks or double-frees nodes fails. PoolsExhausted
 * pushes the memory budget count past its limit and drains every node pool for its lifetime;
 * RunOnSmallStack runs work on a thread with a 512 KiB stack.
 */
#include "support/TreeFixture.h"

#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/WideString.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NodePoolSet.h"
#include "formula/TreeWalk.h"

#include <pthread.h>

#include <cstdio>

namespace {

struct ShortName {
    int32_t kind;
    const char* name;
};

// Describe checks these before the kind table, so these kinds print as one symbol; for example, a
// KindSum node with two numbers prints as "+(1,2)".
constexpr ShortName kShortNames[] = {
    {KindSum, "+"},         {KindProduct, "*"},  {KindMinus, "-"},    {KindPower, "^"},
    {KindFraction, "/"},    {KindEquation, "="}, {KindComma, ","},    {KindParentheses, "()"},
    {KindApplication, "f"}, {KindLess, "<"},     {KindSubscript, "_"}, {KindPrime, "'"},
};

std::string FixtureKindName(int32_t kind)
{
    for (const ShortName& entry : kShortNames) {
        if (entry.kind == kind)
            return entry.name;
    }
    // The fallback narrows each UTF-16 unit of the table name to a char by truncation, and the
    // kind number is printed when neither table knows the kind.
    const NodeKindEntry* entry = NodeKindEntryOf(kind);
    if (entry && entry->name) {
        std::string name;
        for (const char16_t* unit = entry->name; *unit; ++unit)
            name += static_cast<char>(*unit);
        return name;
    }
    return std::to_string(kind);
}

}  // namespace

FormulaNode* Num(double value)
{
    return MakeNumberNode(value);
}

FormulaNode* Var(uint32_t code)
{
    return MakeVariableNode(code);
}

FormulaNode* Txt(const char16_t* text)
{
    FormulaNode* node = MakeNode(KindText, 0);
    // A text node is made with zero children, and its children pointer field holds the duplicated
    // wide string instead.
    node->children = reinterpret_cast<FormulaNode**>(WideDuplicateN(text, WideLength(text)));
    return node;
}

FormulaNode* Node(int32_t kind, std::initializer_list<FormulaNode*> children)
{
    // MakeNode is given the child count, and the loop fills those slots in order. Every child is
    // dereferenced here, so none may be null.
    FormulaNode* node = MakeNode(kind, static_cast<uint32_t>(children.size()));
    uint32_t i = 0;
    for (FormulaNode* child : children) {
        child->parent = node;
        node->children[i++] = child;
    }
    return node;
}

FormulaNode* Matrix(int16_t rows, int16_t columns, std::initializer_list<FormulaNode*> cells)
{
    FormulaNode* node = Node(KindMatrix, cells);
    // The shape goes into payload.pair after Node builds the node; nothing here checks
    // cells.size() against rows times columns.
    node->payload.pair = {rows, columns};
    return node;
}

FormulaNode* BigOperator(int32_t kind, FormulaNode* body, uint32_t index, double from, double to)
{
    // BigOperator builds kind(body, =(index, from), to); for example, index 'i', from 1 and to 10
    // give body, =(i,1), 10.
    return Node(kind, {body, Node(KindEquation, {Var(index), Num(from)}), Num(to)});
}

FormulaNode* Chain(int32_t kind, uint32_t depth)
{
    // Chain(kind, 3) gives kind(kind(kind(x))), and depth 0 gives the bare variable x.
    FormulaNode* tree = Var('x');
    for (uint32_t i = 0; i < depth; ++i)
        tree = Node(kind, {tree});
    return tree;
}

std::string Describe(const FormulaNode* node)
{
    if (!node)
        return "null";
    switch (node->kind) {
    case KindNumber: {
        char text[32];
        // %g keeps at most six significant digits, so 1234567 prints as "1.23457e+06".
        std::snprintf(text, sizeof text, "%g", node->payload.number->value);
        return text;
    }
    case KindVariable:
        // The range 'A'..'z' also takes in the characters between 'Z' and 'a', such as '[' and
        // '_', which print as themselves; any other code prints as "#n".
        if (node->payload.code >= 'A' && node->payload.code <= 'z')
            return std::string(1, static_cast<char>(node->payload.code));
        return "#" + std::to_string(node->payload.code);
    case KindText: {
        std::string text = "\"";
        for (const char16_t* unit = node->Text(); unit && *unit; ++unit)
            text += static_cast<char>(*unit);
        return text + "\"";
    }
    default:
        break;
    }
    // Composite kinds print as name(child,child,...), recursing into each child, and a null child
    // prints as "null".
    std::string text = FixtureKindName(node->kind) + "(";
    for (uint32_t i = 0; i < node->childCount; ++i)
        text += (i ? "," : "") + Describe(node->children[i]);
    return text + ")";
}

::testing::AssertionResult IsConsistent(const FormulaNode* root)
{
    // The root must not be null, and it must have no parent.
    if (root->parent)
        return ::testing::AssertionFailure() << "the root has a parent";
    // The const_cast only fits PreorderWalk's parameter; the loop reads the tree without changing
    // it.
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        for (uint32_t i = 0; i < node->childCount; ++i) {
            // This reports the first child slot that is null or whose parent link points to some
            // other node.
            if (!node->children[i] || node->children[i]->parent != node)
                return ::testing::AssertionFailure() << "child " << i << " of " << Describe(node);
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<uint32_t> OutstandingBlocks()
{
    // The pools are flushed before counting, so the counts taken in SetUp and in TearDown are
    // taken in the same state.
    FlushNodePools();
    std::vector<uint32_t> counts;
    for (BlockPool& pool : CurrentNodePoolSet()->pools)
        counts.push_back(pool.BlocksOutstanding());
    return counts;
}

void RunOnSmallStack(const std::function<void()>& work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Enough for the sanitizers' frames, far too little for a recursion
    // 100,000 levels deep.
    pthread_attr_setstacksize(&attributes, 512 * 1024);
    pthread_t thread;
    // A captureless lambda converts to the plain function pointer that pthread_create needs.
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // The thread reaches work through its address, and the join below keeps work alive until the
    // thread ends.
    ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// shift_ lifts the count to one past the limit; for example, with a limit of 1000 and a count of
// 400, the shift is 601 and the count becomes 1001.
PoolsExhausted::PoolsExhausted() : shift_(HeapBudgetLimit() - MemoryBudgetCount() + 1.0)
{
    AdjustMemoryBudgetCount(shift_);
    for (BlockPool& pool : CurrentNodePoolSet()->pools) {
        taken_.emplace_back();
        // Each pool is allocated from until Allocate returns null. taken_ holds one vector per
        // pool, in pool order, so the destructor can match the vectors to pools by index.
        while (void* block = pool.Allocate())
            taken_.back().push_back(block);
    }
}

PoolsExhausted::~PoolsExhausted()
{
    // Every block goes back to the pool at the same index, and then the budget shift is undone by
    // exactly the same amount.
    for (size_t i = 0; i < taken_.size(); ++i) {
        for (void* block : taken_[i])
            CurrentNodePoolSet()->pools[i].DeferFree(block);
    }
    AdjustMemoryBudgetCount(-shift_);
    // The abort flag and the failure register are cleared, so failures caused by exhaustion do not
    // carry into later code.
    AbortFlag = 0;
    ResetFailureRegister();
}

void TreeTest::SetUp()
{
    ASSERT_TRUE(InitFormulaEngine());
    before_ = OutstandingBlocks();
}

void TreeTest::TearDown()
{
    // The comparison is per pool, so a leak in one pool cannot hide behind a double free in
    // another.
    EXPECT_EQ(OutstandingBlocks(), before_) << "blocks were lost or freed twice";
}
