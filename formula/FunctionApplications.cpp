/*
 * Rewrites name-then-bracket factor pairs in products as function applications. ApplyFunctionNames
 * collects every product in pre-order, then walks them in reverse, asks the caller's test about
 * each factor followed by parentheses, and hands matching pairs to ApplyNameToBracket.
 */
#include "formula/FunctionApplications.h"

#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeSplice.h"
#include "formula/TreeWalk.h"

#include <vector>

bool ApplyNameToBracket(FormulaNode* product, uint32_t i)
{
    if (!product || product->kind != KindProduct || i + 1 >= product->childCount)
        return false;
    FormulaNode* head = product->children[i];
    FormulaNode* bracket = product->children[i + 1];
    bool named = head->kind == KindVariable || head->kind == KindSubscript;
    if (!named || bracket->kind != KindParentheses || bracket->childCount != 1)
        return false;
    // With exactly two factors the product record itself becomes the application; the bracket
    // gives way to its content.
    if (product->childCount == 2) {
        CollapseToFirstChild(bracket);
        product->kind = KindApplication;
        return true;
    }
    // The name leaves the product first, so the bracket's content then takes it as operand 0 in
    // the bracket's slot.
    if (!RemoveChildAt(product, i))
        return false;
    CollapseToFirstChild(bracket);
    return WrapInBinary(bracket, head, 0, KindApplication) != nullptr;
}

bool ApplyFunctionNames(FormulaNode* root, const std::function<bool(const FormulaNode*)>& isFunction)
{
    if (!root)
        return false;
    std::vector<FormulaNode*> products;
    for (PreorderWalk walk(root); walk.Node(); walk.Next()) {
        if (walk.Node()->kind == KindProduct)
            products.push_back(walk.Node());
    }
    // From the last in pre-order back: a product's own factors are done
    // before it, and the products still to come lie outside what changed.
    bool applied = false;
    for (auto p = products.rbegin(); p != products.rend(); ++p) {
        FormulaNode* product = *p;
        // Kind and count are reread each round, since a rewrite turns the product into an
        // application or drops a factor.
        for (uint32_t i = 0; product->kind == KindProduct && i + 1 < product->childCount; ++i) {
            if (product->children[i + 1]->kind == KindParentheses && isFunction(product->children[i]))
                applied = ApplyNameToBracket(product, i) || applied;
        }
    }
    return applied;
}
