/*
 * Rebuilds the document's definitions on each analysis and substitutes them into formula trees.
 * CollectDefinitions clears the previous results and gathers copies of definition equations from
 * definer lines and table column headers. It then rewrites name·(x) into applications, binds
 * parameters, and finds circular definitions through a transitive closure of which right sides
 * contain which definitions. Circular variable definitions become name = NaN, and circular
 * function definitions move into UserFunctions. Case definitions such as f(0) = 1 are merged into
 * function bodies as leading if-pieces, and derivatives are then evaluated. SubstituteDefinitions
 * is the rule-rewriting loop used here on copies of right sides and on user function bodies.
 */
#include "document/DefinitionsPass.h"

#include "CoreUtilities/MemoryBudget.h"
#include "document/DefinitionTests.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "formula/CopyTree.h"
#include "formula/Derivative.h"
#include "formula/DerivativePasses.h"
#include "formula/EditorState.h"
#include "formula/Definitions.h"
#include "formula/EquationFormPredicates.h"
#include "formula/FormulaNode.h"
#include "formula/FunctionApplications.h"
#include "formula/FunctionDefinitions.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/RewriteRules.h"
#include "formula/TreeEquality.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

// Slack added to the definition count: with 3 definitions, a call makes at most 103 walks with at
// most 103 substitutions in each.
constexpr int32_t kExtraSubstitutions = 100;

FormulaNode* RightSide(FormulaNode* definition)
{
    // The last child, which for a two-sided equation is the right side.
    return definition->children[definition->childCount - 1];
}

// The definition's left side applies a name to arguments: the name, else null.
const FormulaNode* AppliedName(const FormulaNode* definition)
{
    const FormulaNode* left = definition->children[0];
    // Variable definitions and malformed applications yield null here.
    if (left->kind != KindApplication || left->childCount != 2)
        return nullptr;
    return left->children[0];
}

// Copies of the formula's definitions: the formula, or each definition item
// of a definition list.
void CollectDefinitionTrees(const FormulaNode* formula, TreeList* list)
{
    // In a comma list, nothing is collected unless the first item is a definition; after that,
    // each definition item is copied on its own.
    if (!formula || !IsDefinitionLine(formula))
        return;
    if (formula->kind != KindComma) {
        // A null copy is skipped rather than pushed.
        if (FormulaNode* copy = CopyTree(formula))
            list->Push(copy);
        return;
    }
    for (uint32_t i = 0; i < formula->childCount; ++i) {
        if (!IsDefinitionEquation(formula->children[i]))
            continue;
        if (FormulaNode* copy = CopyTree(formula->children[i]))
            list->Push(copy);
    }
}

// The definitions or the user functions define a function of the name.
bool DefinesFunctionNamed(const DocState* doc, const FormulaNode* name)
{
    // User functions are checked first, since circular function definitions have been moved out of
    // Definitions into them.
    if (doc->HasUserFunction(name))
        return true;
    for (const FormulaNode* definition : doc->Definitions) {
        const FormulaNode* defined = AppliedName(definition);
        if (defined && TreesEqual(defined, name))
            return true;
    }
    return false;
}

// Some application in the tree names a function the document defines.
bool AppliesDefinedFunction(const FormulaNode* tree, const DocState* doc)
{
    // The walk only reads the tree, and it returns at the first application found in pre-order.
    for (PreorderWalk walk(const_cast<FormulaNode*>(tree)); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        if (node->kind == KindApplication && node->childCount == 2 && DefinesFunctionNamed(doc, node->children[0]))
            return true;
    }
    return false;
}

bool HasDerivativeOfFunction(const FormulaNode* tree, const DocState* doc)
{
    // A derivative alone is not enough: the tree must also apply a function the document defines.
    return HasDerivativeApplication(tree) && AppliesDefinedFunction(tree, doc);
}

// if(condition, value) for the case arguments of a function of parameters:
// parameter = argument for each argument that is not a bound variable,
// joined by And; the value has the case's bound variables renamed to the
// parameters'. Null when memory runs out.
FormulaNode* MakeCasePiece(const FormulaNode* parameters, const FormulaNode* arguments, const FormulaNode* value)
{
    FormulaNode* condition = nullptr;
    bool list = arguments->kind == KindComma;
    uint32_t count = list ? arguments->childCount : 1;
    for (uint32_t i = 0; i < count; ++i) {
        const FormulaNode* argument = list ? arguments->children[i] : arguments;
        const FormulaNode* parameter = list ? parameters->children[i] : parameters;
        // A bound-variable argument imposes no condition: for f(x, y) with the case f(0, y) = y,
        // only x = 0 enters the condition.
        if (argument->kind == KindBoundVariable)
            continue;
        FormulaNode* equation = MakeBinaryNode(KindEquation, CopyTree(parameter), CopyTree(argument));
        condition = AndConditions(equation, condition);
    }
    FormulaNode* body = CopyTree(value);
    // When every argument is a bound variable the condition stays null and no piece is made, as
    // also happens when a copy fails.
    if (!condition || !body) {
        FreeTree(condition);
        FreeTree(body);
        return nullptr;
    }
    FormulaNode* piece = MakeIfNode(condition, body);
    if (piece)
        RemapBoundVariables(piece, parameters, arguments);
    return piece;
}

// The case (a definition applying the head's name to arguments of the same
// shape, not all bound variables) goes first in the body.
void MergeCase(FormulaNode* function, const FormulaNode* special)
{
    const FormulaNode* head = function->children[0];
    const FormulaNode* name = AppliedName(special);
    // A definition is never merged into itself, and only cases of the same head name are
    // considered.
    if (!name || function == special || !TreesEqual(name, head->children[0]))
        return;
    const FormulaNode* parameters = head->children[1];
    const FormulaNode* arguments = special->children[0]->children[1];
    // Arity must match, and a list made only of bound variables is a general definition rather
    // than a case.
    if (!ListShapesMatch(parameters, arguments) || IsBoundVariableList(arguments))
        return;
    // The piece is prepended so the case is tested before the general body.
    if (FormulaNode* piece = MakeCasePiece(parameters, arguments, RightSide(const_cast<FormulaNode*>(special))))
        PrependBranchPiece(piece, RightSide(function));
}

}  // namespace

void FreeTreeList(TreeList* list)
{
    // Each tree is freed before the list is cleared, so the list never holds dangling pointers.
    for (FormulaNode* tree : *list)
        FreeTree(tree);
    list->Clear();
}

bool SubstituteDefinitions(int32_t skip, const TreeList& definitions, FormulaNode* tree)
{
    // A document without definitions (a long one of curves) has nothing to
    // put in: no walk over each statement, three times a line.
    if (definitions.count == 0)
        return false;
    const int32_t limit = definitions.count + kExtraSubstitutions;
    for (int32_t pass = 0; pass < limit; ++pass) {
        int32_t made = 0;
        PreorderWalk walk(tree);
        while (FormulaNode* node = walk.Node()) {
            bool applied = false;
            // A color statement's node is never rewritten; the walk still moves on with Next.
            if (!IsColorStatement(node)) {
                // The first definition in list order that applies wins at this node.
                for (int32_t j = 0; j < definitions.count && !applied; ++j)
                    applied = j != skip && ApplyEquationAsRule(node, definitions[j]);
            }
            if (!applied) {
                walk.Next();
                continue;
            }
            // Hitting the limit ends only this walk; the next walk carries on from the rewritten
            // tree.
            if (++made >= limit)
                break;
            // The inserted right side is not walked in the same walk, so a definition that feeds
            // itself expands at most once per node per walk.
            walk.SkipSubtree();
        }
        // A quiet first walk means nothing was put in; a quiet later walk means earlier walks did.
        if (made == 0)
            return pass > 0;
    }
    return true;
}

void SubstituteDefinitionsInSets(const TreeList& definitions, FormulaNode* statement)
{
    if (statement->kind != KindComma)
        return;
    // Item 0 is the statement itself; only later items are examined.
    for (uint32_t i = 1; i < statement->childCount; ++i) {
        FormulaNode* item = statement->children[i];
        if ((item->kind != KindEquation && item->kind != KindIn) || item->childCount != 2)
            continue;
        FormulaNode* set = item->children[1];
        // Only the set's elements receive definitions, never the variable on the left.
        if (IsVariableOrIndexed(item->children[0]) && set->kind == KindSet) {
            for (uint32_t k = 0; k < set->childCount; ++k)
                SubstituteDefinitions(-1, definitions, set->children[k]);
        }
    }
}

void ApplyDefinedFunctions(const DocState* doc, FormulaNode* tree)
{
    // A document that defines no function names none: no walk over the
    // tree, a line at a time.
    if (doc->UserFunctions.count == 0 && doc->Definitions.count == 0)
        return;
    // The predicate sees both Definitions and UserFunctions, so a call typed before its
    // definition's line is still rewritten.
    ApplyFunctionNames(tree, [doc](const FormulaNode* name) { return DefinesFunctionNamed(doc, name); });
}

void DocState::FreeDefinitions()
{
    ParameterLines.Clear();
    FreeTreeList(&Definitions);
    UserFunctions.DeleteCompiledFormulas();
}

void DocState::CollectDefinitions()
{
    FreeDefinitions();
    // On abort the pass leaves everything empty, with no parameter lines, definitions or user
    // functions.
    if (AbortFlag)
        return;
    // Parameter lines are gathered first; lines that are parameter or slider definitions are then
    // kept out of Definitions.
    CollectParameterLines();

    const DocumentHooks& hooks = GetDocumentHooks();
    for (int32_t i : DefinerLines()) {
        const DocLine& line = Lines[i];
        if (line.kind == DocLineEquation && line.formula && line.formula->root) {
            const FormulaNode* root = line.formula->root;
            if (!IsParameterDefinition(root) && !IsSliderDefinition(root, this))
                CollectDefinitionTrees(root, &Definitions);
        } else if (line.kind == DocLineTable && line.table && hooks.tableColumnCount && hooks.tableHeaderFormula) {
            int32_t columns = hooks.tableColumnCount(line.table);
            for (int32_t column = 0; column < columns; ++column) {
                EditorState* header = hooks.tableHeaderFormula(line.table, column);
                if (header && header->root)
                    CollectDefinitionTrees(header->root, &Definitions);
            }
        }
    }

    for (FormulaNode* definition : Definitions) {
        // Runs after every definition is collected, so a function defined on a later line is still
        // recognised here.
        ApplyDefinedFunctions(this, RightSide(definition));
        BindFunctionParameters(definition);
    }

    // Which definitions each right side uses, then closed over the uses of
    // those: a definition in its own list is circular.
    const int32_t n = Definitions.count;
    // uses[i] lists each j that ContainsSubtreeEqualTo finds in i's right side; member holds the
    // same set as an n-by-n matrix for constant-time lookup.
    std::vector<std::vector<int32_t>> uses(n);
    std::vector<std::vector<char>> member(n, std::vector<char>(n, 0));
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            if (ContainsSubtreeEqualTo(RightSide(Definitions[i]), Definitions[j])) {
                uses[i].push_back(j);
                member[i][j] = 1;
            }
        }
    }
    FreeSubstitutionTable();
    // A transitive closure by worklist: if a uses b and b uses a, expanding b adds a to uses[a],
    // so member[a][a] is set and a is circular.
    for (int32_t i = 0; i < n; ++i) {
        std::vector<char> expanded(n, 0);
        for (size_t k = 0; k < uses[i].size(); ++k) {
            int32_t j = uses[i][k];
            // expanded ensures each reached definition is expanded only once per row.
            if (expanded[j])
                continue;
            expanded[j] = 1;
            // By index: the list may grow while it is read.
            for (size_t m = 0; m < uses[j].size(); ++m) {
                int32_t used = uses[j][m];
                if (!member[i][used]) {
                    member[i][used] = 1;
                    uses[i].push_back(used);
                }
            }
        }
    }

    // Walking down keeps indices below i unchanged by RemoveAt, so member rows still match
    // Definitions for the entries left to visit.
    for (int32_t i = n - 1; i >= 0; --i) {
        if (!member[i][i])
            continue;
        FormulaNode* definition = Definitions[i];
        const FormulaNode* left = definition->children[0];
        if (IsVariableOrIndexed(left)) {
            // The NaN right side makes a circular variable evaluate as undefined; if allocation
            // fails, the original definition stays.
            FormulaNode* undefined = MakeBinaryNode(KindEquation, CopyTree(left), MakeNumberNode(NAN));
            if (!undefined)
                continue;
            Definitions.RemoveAt(i);
            FreeTree(definition);
            Definitions.Push(undefined);
        } else if (IsUserFunctionHead(definition) && !HasDerivativeOfFunction(definition, this)) {
            // Circular function heads whose trees hold no derivative of a defined function become
            // UserFunctions, which take the definition tree.
            auto* function = new (std::nothrow) UserFunction(definition, this);
            if (!function || UserFunctions.Push(function)) {
                // On failure the function's definition pointer is cleared before delete, and the
                // tree stays in Definitions.
                if (function)
                    function->definition = nullptr;
                delete function;
                continue;
            }
            // Removed without being freed: the tree now belongs to the UserFunction.
            Definitions.RemoveAt(i);
        }
    }

    for (UserFunction* function : UserFunctions) {
        for (const FormulaNode* special : Definitions)
            MergeCase(function->definition, special);
    }
    // Function heads that stayed in Definitions get their cases merged in the same way.
    for (int32_t k = 0; k < Definitions.count; ++k) {
        if (!IsUserFunctionHead(Definitions[k]))
            continue;
        for (int32_t j = 0; j < Definitions.count; ++j)
            MergeCase(Definitions[k], Definitions[j]);
    }

    for (int32_t i = 0; i < Definitions.count; ++i) {
        FormulaNode* right = RightSide(Definitions[i]);
        if (HasDerivativeOfFunction(right, this)) {
            FormulaNode* copy = CopyTree(right);
            if (!copy)
                continue;
            // The copy receives every other definition before differentiation, so derivatives of
            // defined functions can be evaluated.
            SubstituteDefinitions(i, Definitions, copy);
            KeepUnknownDerivatives = 1;
            EvaluateDerivatives(copy, this);
            KeepUnknownDerivatives = 0;
            // The evaluated copy takes the right side's place in the definition tree.
            ReplaceNode(copy, right);
        } else if (IsUserFunctionHead(Definitions[i]) &&
                   (ContainsKind(right, KindOpTotal) || ContainsKind(right, KindOpPartial))) {
            // f(x) = d/dx x^3: the x under d/dx is the parameter, so the
            // derivative is taken before any argument is put in for it.
            EvaluateDerivatives(right, this);
        }
    }

    // User function bodies are no longer in Definitions, so every remaining definition (skip -1)
    // is put into them last.
    for (UserFunction* function : UserFunctions)
        SubstituteDefinitions(-1, Definitions, RightSide(function->definition));
}

int32_t DocState::FindUserFunction(const FormulaNode* name) const
{
    for (int32_t i = 0; i < UserFunctions.count; ++i) {
        if (UserFunctions[i]->MatchesHead(name))
            return i;
    }
    // -1 means no user function has this head.
    return -1;
}

const BytecodeProgram* DocState::GetUserFunction(int32_t index) const
{
    // An out-of-range index, including -1 from FindUserFunction, yields null.
    return index >= 0 && index < UserFunctions.count ? UserFunctions[index]->program : nullptr;
}

void DocState::CompileUserFunctions()
{
    for (UserFunction* function : UserFunctions)
        function->Compile();
}
