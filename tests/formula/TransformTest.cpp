#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "numerics/RealLibrary.h"
#include "support/EditorFixture.h"
#include "support/FormulaReader.h"
#include "support/InterpretedValue.h"
#include "support/LinearText.h"

#include <cmath>

namespace {

constexpr int32_t kTransformCommand = 8219;

class TransformTest : public EditorTest {};

TEST_F(TransformTest, AppliesTheIdentityOfTheSelectedKind)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"ln(a*b*c)", "ln(abs(a))+ln(abs(b))+ln(abs(c))"},
        {"log(x^3)", "3*log(x)"},
        {"log(8,2)", "ln(8)/ln(2)"},
        {"5!", "120"},
        {"(~3)!", "(-3)!"},
        {"abs(matrix(2,2,1,2,3,4))", "-2"},
        {"abs(matrix(1,1,x))", "x"},
        {"x^3", "x^3"},
        {"ln(a+b)", "ln(a+b)"},
        {"abs(x)", "abs(x)"},
        {"substitution(y^2,y=3)", "9"},
        // A matrix power becomes a product that the matrix pass multiplies out.
        {"matrix(2,2,1,1,0,1)^2", "matrix(2,2,1,2,0,1)"},
    };
    for (const auto& c : cases) {
        Load(c.input);
        Run(kTransformCommand);
        EXPECT_EQ(Text(), c.expected) << c.input;
    }
}

// Splitting a logarithm moves a power or a factor out of it; a base or
// factor that may be negative goes in as its magnitude, so that the
// rewritten form has the original's value wherever that has one (ln(x^2) is
// 2 ln|x|, not 2 ln x, which has none for x < 0). The interpreter compares
// both over negative and positive x and y.
TEST_F(TransformTest, SplitLogarithmsKeepTheirValueForNegativeOperands)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"ln(x^2)", "2*ln(abs(x))"},
        {"log(x^4)", "4*log(abs(x))"},
        {"ln((x-1)^2)", "2*ln(abs(x-1))"},
        {"ln(x^(2/3))", "2*ln(abs(x))/3"},
        {"ln(x^y)", "y*ln(abs(x))"},
        {"ln(x*y)", "ln(abs(x))+ln(abs(y))"},
        {"ln(2*x*y)", "ln(2)+ln(abs(x))+ln(abs(y))"},
        // An odd power or root keeps the base's sign, a root of even index
        // has no value below 0, a base or factor that cannot be negative
        // is its own magnitude, and one factor of unknown sign is positive
        // wherever the product is.
        {"ln(x^3)", "3*ln(x)"},
        {"ln(x^(1/3))", "ln(x)/3"},
        {"ln(x^0.5)", "0.5*ln(x)"},
        {"ln(abs(x)^2)", "2*ln(abs(x))"},
        {"ln(2^x)", "x*ln(2)"},
        {"ln(2*x)", "ln(2)+ln(x)"},
        {"ln(x^2*y)", "ln(y)+ln(x^2)"},
    };
    const double points[] = {-2.5, -1, -0.3, 0.7, 3};
    for (const auto& c : cases) {
        FormulaNode* original = ReadFormula(c.input);
        ASSERT_NE(original, nullptr);
        Load(c.input);
        Run(kTransformCommand);
        EXPECT_EQ(Text(), c.expected) << c.input;
        for (double x : points) {
            for (double y : points) {
                double before = InterpretAt(original, x, y, 0);
                if (!std::isnan(before)) {
                    EXPECT_NEAR(InterpretAt(root_, x, y, 0), before, 1e-9) << c.input << " at x=" << x << " y=" << y;
                }
            }
        }
        FreeTree(original);
    }
}

TEST_F(TransformTest, FactorialOfAFractionIsTheGammaValue)
{
    Load("0.5!");
    Run(kTransformCommand);
    ASSERT_EQ(root_->kind, KindNumber);
    EXPECT_NEAR(root_->payload.number->value, std::tgamma(1.5), 1e-12);
}

TEST_F(TransformTest, ChoiceBecomesAQuotientOfFactorials)
{
    Load("choice(5,2)");
    Run(kTransformCommand);
    EXPECT_EQ(Text(), "5!/12");
}

TEST_F(TransformTest, DefiniteIntegralBecomesItsBracket)
{
    SetFormula(Node(KindIntegral, {Var('x'), Var('x'), Num(0), Num(1)}));
    Run(kTransformCommand);
    EXPECT_EQ(root_->kind, KindSubstitution);
    EXPECT_EQ(LinearText(root_->children[0]), "integral(x,x)");
    EXPECT_EQ(LinearText(root_->children[1]), "x=0");
    EXPECT_EQ(LinearText(root_->children[2]), "1");
    // The next Transform carries the bracket out.
    Run(kTransformCommand);
    EXPECT_EQ(Text(), "substitution(integral(x,x),x=1)-substitution(integral(x,x),x=0)");
}

}  // namespace
