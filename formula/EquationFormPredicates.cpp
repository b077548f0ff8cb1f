/*
 * Tests whether statement trees have particular shapes, looking only at node kinds, child counts,
 * matrix row and column counts, and which variables stand in which places. Small structural
 * helpers such as IsColumn, IsDifferentialVector and IsVariablePair combine with the dependency
 * tests DependsOnlyOn and AllNodesConstant into equation tests. The equation tests in turn combine
 * into tests of comma lists, where the first item is the statement and later items are options. No
 * state is kept. The document is consulted only through the called tests, and kNoVariable fills
 * any code slot a shape does not use.
 */
#include "formula/EquationFormPredicates.h"

#include "formula/Definitions.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"
#include "formula/TableContext.h"
#include "formula/TreeQuery.h"
#include "formula/TreeWalk.h"

#include <initializer_list>
#include <vector>

// The parent must be a 3-row, 1-column matrix with r first and g and b after it. Without the
// children[0] == node check, an r at any position of the vector would pass.
bool IsColorRedComponent(const FormulaNode* node)
{
    const FormulaNode* vector = node->parent;
    if (!IsVariable(node, 'r') || !vector || vector->kind != KindMatrix || vector->childCount != 3 ||
        vector->payload.pair.low != 3 || vector->payload.pair.high != 1)
        return false;
    return vector->children[0] == node && IsVariable(vector->children[1], 'g') &&
           IsVariable(vector->children[2], 'b') && HasParentKind(vector, KindEquation);
}

namespace {

// names supplies one letter per entry and must hold at least three. Each letter is passed as its
// byte value, the same kind of code as the literal 'r' tests above.
bool IsVariableColumn(const FormulaNode* vector, const char* names)
{
    if (vector->kind != KindMatrix || vector->childCount != 3 || vector->payload.pair.low != 3 ||
        vector->payload.pair.high != 1)
        return false;
    for (uint32_t i = 0; i < 3; ++i) {
        if (!IsVariable(vector->children[i], static_cast<uint8_t>(names[i])))
            return false;
    }
    return true;
}

// (dx, dy) or (dx, dy, dz): items that are the products d x, d y, d z.
bool IsDifferentialVector(const FormulaNode* vector)
{
    // Only the kind and the child count are checked here, not the matrix shape, so
    // IsDifferentialPair and IsDifferentialTriple add IsColumn. 'x' + i gives x, y, z for i = 0,
    // 1, 2, so the second item must be d*y.
    if (vector->kind != KindMatrix || vector->childCount < 2 || vector->childCount > 3)
        return false;
    for (uint32_t i = 0; i < vector->childCount; ++i) {
        const FormulaNode* item = vector->children[i];
        if (item->kind != KindProduct || item->childCount != 2 || !IsVariable(item->children[0], 'd') ||
            !IsVariable(item->children[1], 'x' + i))
            return false;
    }
    return true;
}

// A column vector of count entries.
bool IsColumn(const FormulaNode* node, uint32_t count)
{
    // A 1-by-3 row vector fails where a 3-by-1 column passes. count is cast because the row count
    // is stored as int16_t.
    return node->kind == KindMatrix && node->childCount == count && node->payload.pair.low == int16_t(count) &&
           node->payload.pair.high == 1;
}

// Unused code slots default to kNoVariable. A childless matrix passes, but every caller checks
// IsColumn first.
bool EntriesDependOnlyOn(const FormulaNode* vector, const DocState* doc, uint32_t a, uint32_t b,
                         uint32_t c = kNoVariable, uint32_t d = kNoVariable)
{
    for (uint32_t i = 0; i < vector->childCount; ++i) {
        if (!DependsOnlyOn(vector->children[i], doc, a, b, c, d))
            return false;
    }
    return true;
}

// The total-derivative operator in the variable applied to something.
bool IsTimeOperatorApplication(const FormulaNode* node, uint32_t variable)
{
    // The operator is child 0 and the operand is child 1. For d/dt applied to x, child 0 is a
    // KindOpTotal node whose one child is t.
    if (node->kind != KindApplication || node->childCount != 2)
        return false;
    const FormulaNode* op = node->children[0];
    return op->kind == KindOpTotal && op->childCount == 1 && IsVariable(op->children[0], variable);
}

// The product d*a.
bool IsDifferential(const FormulaNode* node, uint32_t a)
{
    // Exactly two factors are allowed, so d*x*y, with three children, fails.
    return node->kind == KindProduct && node->childCount == 2 && IsVariable(node->children[0], 'd') &&
           IsVariable(node->children[1], a);
}

bool IsDataEquation3(const FormulaNode* eq, const DocState* doc, uint32_t a, uint32_t b, uint32_t c)
{
    return IsTwoSidedEquation(eq) && IsVariableTriple(eq->children[0], a, b, c) &&
           IsDataVector3(eq->children[1], doc);
}

// kNoVariable slots are skipped, so an unused slot never counts as present. An empty list gives
// false.
bool ContainsAny(const FormulaNode* tree, std::initializer_list<uint32_t> codes)
{
    for (uint32_t code : codes) {
        if (code != kNoVariable && ContainsSymbol(tree, code))
            return true;
    }
    return false;
}

}  // namespace

// The node passes as an item of an (r, g, b) or (h, s, v) column. It also passes as a factor, d or
// x, of a product that is an item of a differential vector. A node with no parent fails at once.
bool IsColorStatement(const FormulaNode* node)
{
    const FormulaNode* parent = node->parent;
    if (!parent)
        return false;
    if (IsVariableColumn(parent, "rgb") || IsVariableColumn(parent, "hsv"))
        return true;
    return parent->kind == KindProduct && parent->parent && IsDifferentialVector(parent->parent);
}

bool UsesDefinedParameter(const FormulaNode* root, const DocState* doc)
{
    // Without a document nothing is defined: a curve that asks the document
    // nothing is not walked at each compile to find so.
    if (!doc)
        return false;
    // The walk stops at the first variable the document defines. The const_cast only fits the
    // walker's signature, since the loop body reads nodes only.
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node(); walk.Next()) {
        if (walk.Node()->kind == KindVariable && IsParameterDefined(walk.Node(), doc))
            return true;
    }
    return false;
}

bool IsGraphVariableNode(const FormulaNode* node)
{
    return node->kind == KindVariable && IsBuiltInVariable(node->payload.code);
}

// children[0] is the base name, and the && ensures it is read only after IsIndexedVariable holds.
bool IsSubscriptedGraphVariable(const FormulaNode* node)
{
    return IsIndexedVariable(node) && IsBuiltInVariable(node->children[0]->payload.code);
}

bool IsSubscriptedVariable(const FormulaNode* node, uint32_t code)
{
    return IsIndexedVariable(node) && node->children[0]->payload.code == code;
}

// Null is accepted, so callers may pass a possibly missing child directly. Every two-sided test
// below runs this first, before indexing children[0] and children[1].
bool IsTwoSidedEquation(const FormulaNode* node)
{
    return node && node->kind == KindEquation && node->childCount == 2;
}

bool ExtraItemsAreConstant(const FormulaNode* list, const DocState* doc)
{
    // The loop starts at 1 because item 0 is the statement itself; only the items after it must be
    // constant.
    for (uint32_t i = 1; i < list->childCount; ++i) {
        if (!AllNodesConstant(list->children[i], doc, kExtraStatements))
            return false;
    }
    return true;
}

bool IsWellFormedCondition(const FormulaNode* tree, const DocState* doc)
{
    return AllNodesConstant(tree, doc, kExtraVariablesAndLists);
}

bool HasPlaceholder(const FormulaNode* tree)
{
    // The walk returns at the first placeholder found anywhere in the subtree.
    for (PreorderWalk walk(const_cast<FormulaNode*>(tree)); walk.Node(); walk.Next()) {
        if (walk.Node()->kind == KindPlaceholder)
            return true;
    }
    return false;
}

bool IsExplicitFor(const FormulaNode* eq, const DocState* doc, uint32_t v, uint32_t a, uint32_t b, uint32_t c,
                   uint32_t d)
{
    // The left-hand form is tried first. For x = y with v = x and a = y, the left side x is v and
    // y depends only on y, so it passes. With v = y and a = x, the mirrored form is refused
    // because the left side x is a lone graph variable.
    if (!IsTwoSidedEquation(eq))
        return false;
    const FormulaNode* left = eq->children[0];
    const FormulaNode* right = eq->children[1];
    if ((IsVariable(left, v) || IsSubscriptedVariable(left, v)) && DependsOnlyOn(right, doc, a, b, c, d))
        return true;
    return IsVariable(right, v) && !IsGraphVariableNode(left) && !IsOptionStatement("radius", eq) &&
           DependsOnlyOn(left, doc, a, b, c, d);
}

bool IsComplexPairSum(const FormulaNode* node, uint32_t a, uint32_t b)
{
    // Only the order a + i*b is accepted; a sum with a third term, or b*i in place of i*b, fails.
    if (node->kind != KindSum || node->childCount != 2 || !IsVariable(node->children[0], a))
        return false;
    const FormulaNode* term = node->children[1];
    return term->kind == KindProduct && term->childCount == 2 && IsVariable(term->children[0], CodeI) &&
           IsVariable(term->children[1], b);
}

bool IsComplexPlaneEquation(const FormulaNode* eq, const DocState* doc, uint32_t v)
{
    return IsTwoSidedEquation(eq) && IsComplexPairSum(eq->children[0], CodeX, CodeY) &&
           DependsOnlyOn(eq->children[1], doc, v);
}

bool IsVariablePair(const FormulaNode* node, uint32_t a, uint32_t b)
{
    // The entries must be exactly these variables in this order, so (y, x) is not a pair for a =
    // x, b = y.
    return IsColumn(node, 2) && IsVariable(node->children[0], a) && IsVariable(node->children[1], b);
}

bool IsVariableTriple(const FormulaNode* node, uint32_t a, uint32_t b, uint32_t c)
{
    return IsColumn(node, 3) && IsVariable(node->children[0], a) && IsVariable(node->children[1], b) &&
           IsVariable(node->children[2], c);
}

bool IsVariableQuad(const FormulaNode* node, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return IsColumn(node, 4) && IsVariable(node->children[0], a) && IsVariable(node->children[1], b) &&
           IsVariable(node->children[2], c) && IsVariable(node->children[3], d);
}

bool IsDifferentialPair(const FormulaNode* node)
{
    // IsDifferentialVector does not look at rows and columns, so IsColumn enforces the column
    // shape.
    return IsColumn(node, 2) && IsDifferentialVector(node);
}

bool IsDifferentialTriple(const FormulaNode* node)
{
    return IsColumn(node, 3) && IsDifferentialVector(node);
}

bool IsVectorOf2(const FormulaNode* node, uint32_t a, uint32_t b, const DocState* doc)
{
    // With a and b both kNoVariable, each entry may depend on no graph variable, which is how the
    // constant-vector callers use it.
    return IsColumn(node, 2) && EntriesDependOnlyOn(node, doc, a, b);
}

bool IsVectorOf3(const FormulaNode* node, const DocState* doc, uint32_t a, uint32_t b, uint32_t c)
{
    return IsColumn(node, 3) && EntriesDependOnlyOn(node, doc, a, b, c);
}

bool IsVectorOf4(const FormulaNode* node, uint32_t a, uint32_t b, const DocState* doc)
{
    return IsColumn(node, 4) && EntriesDependOnlyOn(node, doc, a, b);
}

bool IsPlaneVectorOf3(const FormulaNode* node, const DocState* doc)
{
    // Each entry may use x, y, r and theta together.
    return IsColumn(node, 3) && EntriesDependOnlyOn(node, doc, CodeX, CodeY, CodeR, CodeTheta);
}

bool IsColorTriple(const FormulaNode* node, const DocState* doc)
{
    if (!IsColumn(node, 3))
        return false;
    for (uint32_t i = 0; i < 3; ++i) {
        // kExtraVariables lets the entries contain variables, unlike the constant vectors above.
        if (!AllNodesConstant(node->children[i], doc, kExtraVariables))
            return false;
    }
    return true;
}

bool IsInequalityKind(int32_t kind)
{
    // This is a range test: every kind numbered from KindLess through KindGeq counts.
    return kind >= KindLess && kind <= KindGeq;
}

bool IsLogicKind(int32_t kind)
{
    return kind >= KindAnd && kind <= KindNot;
}

bool IsLogicCombination(const FormulaNode* node)
{
    // A loop over pending logic nodes, not recursion: a typed formula may
    // nest them deeper than the stack allows.
    std::vector<const FormulaNode*> pending{node};
    // Each popped node contributes its arguments. A single comma-list child is unwrapped, so And
    // applied to (x < 1, y > 2) checks both relations. A node with no arguments fails. Logic
    // arguments are queued, and anything else must be an inequality, so an "=" inside fails.
    while (!pending.empty()) {
        const FormulaNode* arguments = pending.back();
        pending.pop_back();
        if (arguments->childCount == 1 && arguments->children[0]->kind == KindComma)
            arguments = arguments->children[0];
        if (arguments->childCount == 0)
            return false;
        for (uint32_t i = 0; i < arguments->childCount; ++i) {
            const FormulaNode* argument = arguments->children[i];
            if (IsLogicKind(argument->kind))
                pending.push_back(argument);
            else if (!IsInequalityKind(argument->kind))
                return false;
        }
    }
    return true;
}

bool IsLogicNode(const FormulaNode* node)
{
    // The kind is checked first, so IsLogicCombination only ever sees And, Or or Not nodes.
    return IsLogicKind(node->kind) && IsLogicCombination(node);
}

bool AllChildrenPlane(const DocState* doc, const FormulaNode* node)
{
    // A childless node passes, so callers fix the child count themselves.
    for (uint32_t i = 0; i < node->childCount; ++i) {
        if (!IsPlaneExpression(node->children[i], doc))
            return false;
    }
    return true;
}

bool AllChildrenPlaneWithLists(const DocState* doc, const FormulaNode* node)
{
    for (uint32_t i = 0; i < node->childCount; ++i) {
        if (!IsPlaneExpressionWithLists(node->children[i], doc))
            return false;
    }
    return true;
}

bool ChildrenDependOnlyOn(const FormulaNode* node, uint32_t a, const DocState* doc, uint32_t b)
{
    for (uint32_t i = 0; i < node->childCount; ++i) {
        // Each child is tested on its own, with the codes passed in the order b, a.
        if (!DependsOnlyOnWithLists(node->children[i], doc, b, a))
            return false;
    }
    return true;
}

bool IsImplicitPlaneEquation(const FormulaNode* eq, const DocState* doc)
{
    // Only the child count is checked here, and each of the two children must be a plane
    // expression.
    return eq->childCount == 2 && AllChildrenPlane(doc, eq);
}

bool IsImplicitSpaceEquation(const FormulaNode* eq, const DocState* doc)
{
    return IsTwoSidedEquation(eq) && DependsOnlyOn(eq->children[0], doc, CodeX, CodeY, CodeZ) &&
           DependsOnlyOn(eq->children[1], doc, CodeX, CodeY, CodeZ);
}

bool IsPlaneRelation(const FormulaNode* node, const DocState* doc)
{
    // Inequalities need at least two children, so a chained a < b < c with three children also
    // passes. Logic nodes take the list-allowing plane test for their children.
    if (IsInequalityKind(node->kind))
        return node->childCount >= 2 && AllChildrenPlane(doc, node);
    return IsLogicNode(node) && AllChildrenPlaneWithLists(doc, node);
}

bool IsNonStrictPlaneRelation(const FormulaNode* node, const DocState* doc)
{
    return node->childCount == 2 && (node->kind == KindLeq || node->kind == KindGeq) && AllChildrenPlane(doc, node);
}

bool IsDerivativeOf(const FormulaNode* node, uint32_t a, uint32_t b)
{
    // There are two forms. One is the operator d/db applied to the variable a. The other is a
    // fraction (d*a)/(d*b): for dy/dx the numerator is d*y and the denominator is d*x.
    if (IsTimeOperatorApplication(node, b))
        return IsVariable(node->children[1], a);
    return node->kind == KindFraction && node->childCount == 2 && IsDifferential(node->children[0], a) &&
           IsDifferential(node->children[1], b);
}

bool IsDerivativeLeftSide(const FormulaNode* node)
{
    return IsDerivativeOf(node, CodeY, CodeX) || IsDerivativeOf(node, CodeZ, CodeT);
}

bool IsTimeDerivativeOfXY(const FormulaNode* node)
{
    if (!IsTimeOperatorApplication(node, CodeT))
        return false;
    const FormulaNode* vector = node->children[1];
    // The product rows*columns == 2 accepts both a 2-by-1 column and a 1-by-2 row, unlike the XYZ
    // test, which needs a column.
    return vector->kind == KindMatrix && vector->childCount == 2 &&
           vector->payload.pair.low * vector->payload.pair.high == 2 && IsVariable(vector->children[0], CodeX) &&
           IsVariable(vector->children[1], CodeY);
}

bool IsTimeDerivativeOfXYZ(const FormulaNode* node)
{
    return IsTimeOperatorApplication(node, CodeT) && IsVariableTriple(node->children[1], CodeX, CodeY, CodeZ);
}

bool IsVectorField2D(const FormulaNode* eq, const DocState* doc)
{
    // The left side is the column (dx, dy), and the right side depends only on x and y.
    return IsTwoSidedEquation(eq) && IsDifferentialPair(eq->children[0]) &&
           IsVectorOf2(eq->children[1], CodeX, CodeY, doc);
}

bool IsVectorField3D(const FormulaNode* eq, const DocState* doc)
{
    return IsTwoSidedEquation(eq) &&
           (IsTimeDerivativeOfXYZ(eq->children[0]) || IsDifferentialTriple(eq->children[0])) &&
           IsVectorOf3(eq->children[1], doc, CodeX, CodeY, CodeZ);
}

bool IsFlowEquation3D(const FormulaNode* eq, const DocState* doc)
{
    // Unlike IsVectorField3D, the (dx, dy, dz) left side is not accepted here.
    return IsTwoSidedEquation(eq) && IsTimeDerivativeOfXYZ(eq->children[0]) &&
           IsVectorOf3(eq->children[1], doc, CodeX, CodeY, CodeZ);
}

bool IsStartPoint3D(const FormulaNode* eq, const DocState* doc)
{
    // With both free-variable slots set to kNoVariable, the right side must be constant.
    return IsParametric3D(eq, CodeX, CodeY, doc, CodeZ, kNoVariable, kNoVariable);
}

bool IsStartPoint2D(bool primed, const FormulaNode* eq, const DocState* doc)
{
    return primed ? IsParametric2D(eq, CodeXPrimed, CodeYPrimed, doc, kNoVariable)
                  : IsParametric2D(eq, CodeX, CodeY, doc, kNoVariable);
}

bool IsParametric2D(const FormulaNode* eq, uint32_t a, uint32_t b, const DocState* doc, uint32_t c)
{
    // The right side may depend on c alone; the second slot is kNoVariable.
    return IsTwoSidedEquation(eq) && IsVariablePair(eq->children[0], a, b) &&
           IsVectorOf2(eq->children[1], c, kNoVariable, doc);
}

bool IsParametric3D(const FormulaNode* eq, uint32_t a, uint32_t b, const DocState* doc, uint32_t c, uint32_t d,
                    uint32_t e)
{
    return IsTwoSidedEquation(eq) && IsVariableTriple(eq->children[0], a, b, c) &&
           IsVectorOf3(eq->children[1], doc, d, e, kNoVariable);
}

bool IsParametric4D(const FormulaNode* eq, const DocState* doc, uint32_t a, uint32_t b)
{
    // The left side is fixed to the column (x, y, u, v).
    return IsTwoSidedEquation(eq) && IsVariableQuad(eq->children[0], CodeX, CodeY, CodeU, CodeV) &&
           IsVectorOf4(eq->children[1], a, b, doc);
}

bool IsColorMapEquation(const FormulaNode* eq, uint32_t a, uint32_t b, const DocState* doc, uint32_t c)
{
    return IsTwoSidedEquation(eq) && IsVariableTriple(eq->children[0], a, b, c) &&
           IsPlaneVectorOf3(eq->children[1], doc);
}

bool IsPlaneTransform(const FormulaNode* eq, const DocState* doc, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // ContainsAny rejects constant right sides. For (x, y) = (1, 2) with c = u and d = v,
    // IsVectorOf2 passes but neither u nor v appears, so this is not a transform.
    return IsTwoSidedEquation(eq) && IsVariablePair(eq->children[0], a, b) &&
           IsVectorOf2(eq->children[1], c, d, doc) && ContainsAny(eq->children[1], {c, d});
}

bool IsSpaceTransform(const FormulaNode* eq, const DocState* doc, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                      uint32_t e, uint32_t f)
{
    return IsTwoSidedEquation(eq) && IsVariableTriple(eq->children[0], a, b, c) &&
           IsVectorOf3(eq->children[1], doc, d, e, f) && ContainsAny(eq->children[1], {d, e, f});
}

namespace {

// A table column named x, y or z is data, not the coordinate: the data
// plots read the row's value of such a column in the coordinate's place.
uint32_t ColumnNamed(uint32_t coordinate, const DocState* doc)
{
    // This returns the coordinate's own code only when the document has a table column of that
    // name, and kNoVariable otherwise, so the coordinate is then not an allowed variable.
    return IsTableFunctionName(coordinate, doc) ? coordinate : kNoVariable;
}

// A vector of count entries made of constants, parameters and table
// columns, some of them read row by row.
bool IsDataVector(const FormulaNode* node, uint32_t count, const DocState* doc)
{
    // With a column named x, an entry such as 2x passes the dependency test; without one, x is not
    // allowed. UsesTableColumnPointwise must also hold for the vector to count.
    return IsColumn(node, count) &&
           EntriesDependOnlyOn(node, doc, ColumnNamed(CodeX, doc), ColumnNamed(CodeY, doc), ColumnNamed(CodeZ, doc)) &&
           UsesTableColumnPointwise(node, doc);
}

}  // namespace

bool IsDataVector2(const FormulaNode* node, const DocState* doc)
{
    return IsDataVector(node, 2, doc);
}

bool IsDataVector3(const FormulaNode* node, const DocState* doc)
{
    return IsDataVector(node, 3, doc);
}

bool IsXYData(const FormulaNode* eq, const DocState* doc)
{
    return IsTwoSidedEquation(eq) && IsVariablePair(eq->children[0], CodeX, CodeY) &&
           IsDataVector2(eq->children[1], doc);
}

bool IsPolarData(const FormulaNode* eq, const DocState* doc)
{
    return IsTwoSidedEquation(eq) && IsVariablePair(eq->children[0], CodeR, CodeTheta) &&
           IsDataVector2(eq->children[1], doc);
}

bool IsXYZData(const FormulaNode* eq, const DocState* doc)
{
    return IsDataEquation3(eq, doc, CodeX, CodeY, CodeZ);
}

bool IsCylindricalData(const FormulaNode* eq, const DocState* doc)
{
    return IsDataEquation3(eq, doc, CodeR, CodeTheta, CodeZ);
}

bool IsSphericalData(const FormulaNode* eq, const DocState* doc)
{
    return IsDataEquation3(eq, doc, CodeR, CodeTheta, CodePhi);
}

bool IsDataStatement(const FormulaNode* statement, const DocState* doc)
{
    // For a comma list only the first item is tested. An empty list becomes null and fails.
    if (statement && statement->kind == KindComma)
        statement = statement->childCount > 0 ? statement->children[0] : nullptr;
    if (!statement)
        return false;
    // The shapes are tried in turn and the first match returns true; the order changes only how
    // many tests run.
    for (bool (*shape)(const FormulaNode*, const DocState*) :
         {IsDataVector2, IsDataVector3, IsXYData, IsPolarData, IsXYZData, IsCylindricalData, IsSphericalData}) {
        if (shape(statement, doc))
            return true;
    }
    return false;
}

bool IsConstantVector3(const FormulaNode* node, const DocState* doc)
{
    // All three slots are kNoVariable, so each entry may depend on no graph variable.
    return IsVectorOf3(node, doc, kNoVariable, kNoVariable, kNoVariable);
}

bool IsList4DPoints(const FormulaNode* list, const DocState* doc)
{
    // An empty comma list fails; every item, options included, must be a 4-entry constant vector.
    if (list->kind != KindComma || list->childCount == 0)
        return false;
    for (uint32_t i = 0; i < list->childCount; ++i) {
        if (!IsVectorOf4(list->children[i], kNoVariable, kNoVariable, doc))
            return false;
    }
    return true;
}

bool IsArrow2D(const FormulaNode* list, const DocState* doc)
{
    // Only the first two items are checked; any items after them are not examined here.
    return list->kind == KindComma && list->childCount >= 2 &&
           IsVectorOf2(list->children[0], kNoVariable, kNoVariable, doc) &&
           IsVectorOf2(list->children[1], kNoVariable, kNoVariable, doc);
}

bool IsArrow3D(const FormulaNode* list, const DocState* doc)
{
    return list->kind == KindComma && list->childCount >= 2 && IsConstantVector3(list->children[0], doc) &&
           IsConstantVector3(list->children[1], doc);
}

bool IsFlowFromPoint(const FormulaNode* list, const DocState* doc)
{
    // Item 0 is the d/dt flow and item 1 is the start point (x, y, z) = constant vector.
    return list->kind == KindComma && list->childCount >= 2 && IsFlowEquation3D(list->children[0], doc) &&
           IsStartPoint3D(list->children[1], doc);
}

bool IsFlowFromImplicitSurface(const DocState* doc, const FormulaNode* list)
{
    // The surface item is refused when it is a "radius" option, because such an equation could
    // also have the implicit shape.
    return list->kind == KindComma && list->childCount >= 2 && IsVectorField3D(list->children[0], doc) &&
           IsImplicitSpaceEquation(list->children[1], doc) && !IsOptionStatement("radius", list->children[1]);
}

bool IsFlowFromExplicitSurface(const FormulaNode* list, const DocState* doc, uint32_t v, uint32_t a, uint32_t b)
{
    // c and d of IsExplicitFor stay at kNoVariable, so the surface is v as a function of a and b
    // only.
    return list->kind == KindComma && list->childCount >= 2 && IsVectorField3D(list->children[0], doc) &&
           IsExplicitFor(list->children[1], doc, v, a, b);
}

bool IsFlowFromParametricSurface(const FormulaNode* list, const DocState* doc, uint32_t a, uint32_t b, uint32_t c)
{
    // The surface is (a, b, c) as functions of u and v.
    return list->kind == KindComma && list->childCount >= 2 && IsVectorField3D(list->children[0], doc) &&
           IsParametric3D(list->children[1], a, b, doc, c, CodeU, CodeV);
}

bool IsOptionStatement(const char* name, const FormulaNode* eq)
{
    // On every call the name becomes a symbol code through InternSymbolName8, and the left side
    // must be exactly that variable.
    return IsTwoSidedEquation(eq) && IsVariable(eq->children[0], InternSymbolName8(name));
}

bool IsTextOptionStatement(const FormulaNode* eq, const char* name, const DocState* doc)
{
    if (!IsOptionStatement(name, eq))
        return false;
    const FormulaNode* right = eq->children[1];
    // A variable on the right counts only when the document has a table function of that name.
    return right->kind == KindText || (right->kind == KindVariable && IsTableFunctionName(right->payload.code, doc));
}

bool HasRadiusOption(const FormulaNode* list)
{
    if (list->kind != KindComma)
        return false;
    // Item 0 is the statement, so a "radius" equation there does not count.
    for (uint32_t i = 1; i < list->childCount; ++i) {
        if (IsOptionStatement("radius", list->children[i]))
            return true;
    }
    return false;
}

bool HasSymbolOrLabelOption(int32_t code, const FormulaNode* list, const DocState* doc)
{
    // Only the low byte is compared: code 0x133 gives 0x33, which is 51 and in range, while 0x137
    // gives 55 and fails.
    int32_t form = code & 0xFF;
    if (form < 51 || form > 54 || list->kind != KindComma)
        return false;
    for (uint32_t i = 1; i < list->childCount; ++i) {
        const FormulaNode* item = list->children[i];
        if (IsTextOptionStatement(item, "symbol", doc) || IsTextOptionStatement(item, "label", doc))
            return true;
    }
    return false;
}
