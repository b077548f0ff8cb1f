// Colour formulas screened and rewritten for the GPU.
#include "rendering/ColorProgramPreparation.h"

#include "CoreUtilities/GrowArray.h"
#include "document/DocState.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/SubtreeValue.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeConstness.h"
#include "formula/TreeRewrite.h"
#include "support/FormulaReader.h"
#include "support/TreeEvaluator.h"
#include "support/TreeFixture.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>

namespace {

// The program's angle of a point lies in (-pi, pi]; the processor's internal
// one in [0, 2 pi). For a value as the program computes it, angles become
// the principal argument of a + b i.
void UsePrincipalAngles(FormulaNode* node)
{
    // Operands are rewritten before their parent, so a point-angle node nested inside another's
    // operands is already replaced when the outer node copies them. For an angle of (0, -1) the
    // principal argument gives -pi/2 where the processor's angle would give 3 pi/2.
    for (uint32_t k = 0; k < node->childCount; ++k)
        UsePrincipalAngles(node->children[k]);
    if (node->kind == KindPointAngle)
        ReplaceNode(MakeUnaryNode(KindArg, MakeSum(CopyTree(node->children[0]),
                                                   MakeProduct(CopyTree(node->children[1]), Var('i')))),
                    node);
}

// Each test gets one document state and one list of constant trees that program preparation may
// fill. TearDown frees every collected tree before the base fixture's own teardown runs.
class PreparationTest : public TreeTest {
protected:
    void TearDown() override
    {
        for (FormulaNode* tree : parameters)
            FreeTree(tree);
        // Emptied after freeing, so no freed pointer is left in the list.
        parameters.Clear();
        TreeTest::TearDown();
    }
    // Green is fixed to y and blue to z, so a test varies only red and the optional condition.
    // Text owns red and condition and frees them after the call, so callers pass fresh trees such
    // as ReadFormula results and never use them again. An empty result means no program was
    // produced.
    std::string Text(FormulaNode* red, FormulaNode* condition = nullptr, bool hsv = false, bool hsvOut = false)
    {
        FormulaNode* green = ReadFormula("y");
        FormulaNode* blue = ReadFormula("z");
        const FormulaNode* colour[3] = {red, green, blue};
        // The colour trees are passed as const pointers. Any constant subtrees the call appends to
        // parameters are freed by TearDown.
        std::string text = PrepareColorProgramText(colour, condition, hsv, &parameters, hsvOut, &doc);
        FreeTree(red);
        FreeTree(green);
        FreeTree(blue);
        FreeTree(condition);
        return text;
    }

    DocState doc;
    ProgramConstantTrees parameters;
};

TEST_F(PreparationTest, UnsupportedKindsAndVariablesGiveNoProgram)
{
    // Each kind is tried twice: below the root of the red formula, and as the whole condition. A
    // kind missed by either screen fails with its number printed.
    for (int32_t kind : {KindApplication, KindFact, KindOpPartial, KindSigma, KindCapitalPi, KindLeftParen, KindChoice,
                         KindBesselJ, KindIf, KindBranch, KindAnd, KindOr, KindInf, KindSup, KindSumLoop,
                         KindProductLoop, KindBranchPiece}) {
        // In x + node(x, y) the unsupported kind sits below the root, so the screen must search
        // subtrees, not only the top node.
        FormulaNode* tree = MakeSum(Var('x'), Node(kind, {Var('x'), Var('y')}));
        EXPECT_TRUE(HasGPUUnsupportedNode(tree)) << kind;
        EXPECT_EQ(Text(tree), "") << kind;
        // Red is plain x here, so an empty text comes from the condition alone.
        EXPECT_EQ(Text(ReadFormula("x"), Node(kind, {Var('x'), Var('y')})), "") << "in the condition: " << kind;
    }
    // The primed codes and the variables t, u and v have no place in a colour program, so each
    // alone in a product empties the text.
    for (uint32_t code : {uint32_t(CodeThetaPrimed), uint32_t(CodeRPrimed), uint32_t(CodeXPrimed), uint32_t('t'),
                          uint32_t('u'), uint32_t('v')}) {
        EXPECT_EQ(Text(MakeProduct(Var('x'), Var(code))), "") << code;
    }
    // This control case shows that supported functions of x and y still give a program, so the
    // empty results above come from the screened parts alone.
    EXPECT_NE(Text(ReadFormula("sin(x)*cos(y)")), "");
}

TEST_F(PreparationTest, LoweringKeepsEveryValue)
{
    const char* formulas[] = {"tan(x)",   "cot(x)",   "csc(x)",   "sec(x)",   "acos(x/3)", "acsc(x+1)",
                              "asec(x+1)", "sinh(x)", "cosh(x)",  "tanh(x)",  "coth(x)",   "csch(x)",
                              "sech(x)",  "asinh(x)", "acosh(x+1)", "atanh(x/3)", "acoth(x+1)", "acsch(x)",
                              "asech(x/3)", "log(x,2)", "sqrt(x,3)"};
    // A lowered tree must give the same values as the original, contain no unsupported node, and
    // have a different root kind. A formula left untouched therefore fails the last check even
    // though its values agree.
    for (const char* text : formulas) {
        FormulaNode* before = ReadFormula(text);
        FormulaNode* after = CopyTree(before);
        LowerTreeForGPU(after);
        EXPECT_TRUE(SameValues(before, after, 0.2, 2.5)) << text;
        EXPECT_FALSE(HasGPUUnsupportedNode(after));
        EXPECT_EQ(after->kind == before->kind, false) << text << " is rewritten";
        FreeTree(before);
        FreeTree(after);
    }
    // Worked expectations: ceil(-1.5) is -1 and ceil(1.25) is 2. A clamp to [0, 1] sends 1.5 to 1
    // and -3 to 0, and leaves 0.25 alone. 180 times the degree symbol is pi.
    const struct {
        FormulaNode* tree;
        double x, expected;
    } cases[] = {
        {Node(KindCeil, {Var('x')}), -1.5, -1},
        {Node(KindCeil, {Var('x')}), 1.25, 2},
        {Node(KindClamp, {Var('x'), Num(0), Num(1)}), 1.5, 1},
        {Node(KindClamp, {Var('x'), Num(0), Num(1)}), -3, 0},
        {Node(KindClamp, {Var('x'), Num(0), Num(1)}), 0.25, 0.25},
        {Node(KindSn, {Var('x'), Num(3)}), 1.5, 1500},
        {MakeProduct(Var('x'), Var(CodeDegree)), 180, 3.141592653589793},
    };
    for (const auto& c : cases) {
        // Lowering rewrites the case's tree in place, and the tree is freed right after, so each
        // entry of cases is used once.
        LowerTreeForGPU(c.tree);
        // The evaluator knows min, max and floor but not the lowered kinds.
        EXPECT_NEAR(EvaluateTree(c.tree, {{'x', c.x}}).real(), c.expected, 1e-12) << Describe(c.tree);
        FreeTree(c.tree);
    }
    // Base-10 log keeps KindLog after lowering, while log(x,2) in the list above is rewritten.
    FormulaNode* log10 = ReadFormula("log(x)");
    LowerTreeForGPU(log10);
    EXPECT_EQ(log10->kind, KindLog) << "base 10 is compiled directly";
    FreeTree(log10);
}

TEST_F(PreparationTest, ComplexFormulasKeepTheirRealPart)
{
    using C = std::complex<double>;
    // The reader writes a minus sign as ~, so ~0.4+0.2*i in the cases is w = -0.4 + 0.2 i, paired
    // with z = 0.3 + 0.7 i.
    const C z(0.3, 0.7), w(-0.4, 0.2);
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"sin(0.3+0.7*i)", std::sin(z).real()},
        {"cos(0.3+0.7*i)", std::cos(z).real()},
        {"exp(0.3+0.7*i)", std::exp(z).real()},
        {"ln(0.3+0.7*i)", std::log(z).real()},
        {"sqrt(0.3+0.7*i)", std::sqrt(z).real()},
        {"sqrt(~0.4+0.2*i)", std::sqrt(w).real()},
        {"(0.3+0.7*i)/(~0.4+0.2*i)", (z / w).real()},
        {"(0.3+0.7*i)^2", (z * z).real()},
        {"(0.3+0.7*i)^(~0.4+0.2*i)", std::pow(z, w).real()},
        {"asin(0.3+0.7*i)", std::asin(z).real()},
        {"atan(0.3+0.7*i)", std::atan(z).real()},
        {"i*i", -1},
        {"abs(0.3+0.7*i)", std::abs(z)},
    };
    for (const auto& c : cases) {
        FormulaNode* tree = ReadFormula(c.text);
        // The formula must reduce to a real tree that evaluates to the real part std::complex
        // gives for the same input; abs keeps its modulus and i*i gives -1.
        ReplaceByRealPart(&doc, tree);
        // The check runs before UsePrincipalAngles because that rewrite builds a + b·i with the
        // variable i again.
        EXPECT_FALSE(UsesComplexNumbers(tree, &doc)) << c.text << ": " << Describe(tree);
        UsePrincipalAngles(tree);
        EXPECT_NEAR(EvaluateSubtreeReal(tree, &doc), c.expected, 1e-9) << c.text << ": " << Describe(tree);
        FreeTree(tree);
    }
    // Through Text, this checks that a complex part multiplied by a real variable still yields a
    // program.
    EXPECT_NE(Text(ReadFormula("x*cos(y*i)")), "") << "a variable times a complex part compiles";
}

// Every complex factor doubles the expansion of a product: a short formula
// of many factors stays on the processor instead of growing without end.
TEST_F(PreparationTest, ComplexExpansionStopsAtItsSizeBound)
{
    std::string many = "(x+i*y)";
    // The string starts with one (x+i*y) and adds 23 factors, (y+i) for even k and (x+i*y) for odd
    // k. That makes 24 complex factors, and at one doubling each the expansion would reach 2^24
    // terms.
    for (int k = 0; k < 23; ++k)
        many += k % 2 ? "*(x+i*y)" : "*(y+i)";
    const struct {
        std::string text;
        bool program;
    } cases[] = {
        {"(x+i*y)*(y+i)", true},
        {many, false},
        {"(x+i*y)^(y+i)*(x+i*y)^(y+i)*(x+i*y)^(y+i)*(x+i*y)^(y+i)*(x+i*y)^(y+i)", false},
        {"x*" + many, false},
    };
    // A program exists exactly when the real-part rewrite leaves no complex numbers, so hitting
    // the bound both refuses the program and keeps the complex form. A real factor in front, as in
    // x*many, does not hide the size, and five complex powers also exceed it.
    for (const auto& c : cases) {
        EXPECT_EQ(Text(ReadFormula(c.text.c_str())) != "", c.program) << c.text;
        FormulaNode* tree = ReadFormula(c.text.c_str());
        ReplaceByRealPart(&doc, tree);
        EXPECT_EQ(UsesComplexNumbers(tree, &doc), !c.program) << c.text;
        FreeTree(tree);
    }
}

// Red x is read as hue. When the program converts HSV itself, the hue is scaled by the constant
// 360. When hsvOut leaves HSV in the result, no 360 appears and the hue is written as the
// fractional part of texcoord x.
TEST_F(PreparationTest, HueIsScaledToDegreesOnlyWhenTheProgramConverts)
{
    const std::string converts = Text(ReadFormula("x"), nullptr, true, false);
    const std::string leavesHsv = Text(ReadFormula("x"), nullptr, true, true);
    EXPECT_NE(converts.find("     360.000"), std::string::npos) << converts;
    EXPECT_EQ(leavesHsv.find("     360.000"), std::string::npos) << leavesHsv;
    EXPECT_NE(leavesHsv.find("FRC      result.color.x,  fragment.texcoord[0].x;"), std::string::npos) << leavesHsv;
}

// With a condition and texturing on, texture 0 is sampled at texcoord 1 into TX. Fragments are
// discarded with KIL, and the sample multiplies the primary colour. Without texturing there is no
// TX but the discard stays, and with no condition there is no program at all.
TEST_F(PreparationTest, TexturedColourWithAConditionSamplesTheTexture)
{
    FormulaNode* condition = ReadFormula("x<y");
    const std::string textured = PrepareConstantColorProgramText(condition, &parameters, true, &doc);
    EXPECT_NE(textured.find("TEMP TX;\n"), std::string::npos) << textured;
    EXPECT_NE(textured.find("TEX      TX, fragment.texcoord[1].xyzw, texture[0], 2D;\n"), std::string::npos);
    EXPECT_NE(textured.find("KIL"), std::string::npos);
    EXPECT_NE(textured.find("MUL      result.color.x,  fragment.color.primary.x,  TX.x;"), std::string::npos);

    const std::string lit = PrepareConstantColorProgramText(condition, &parameters, false, &doc);
    EXPECT_EQ(lit.find("TX"), std::string::npos) << lit;
    EXPECT_NE(lit.find("KIL"), std::string::npos) << lit;
    EXPECT_EQ(PrepareConstantColorProgramText(nullptr, &parameters, true, &doc), "") << "neither colours nor condition";
    FreeTree(condition);
}

}  // namespace
