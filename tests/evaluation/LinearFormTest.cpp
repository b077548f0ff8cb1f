/*
 * Tests linear forms, linear half-spaces, differentiability, symbolic derivatives and the
 * splitting of four-component points. Each test reads formula text into a tree and wraps it in a
 * CompiledFormula bound to the fixture's DocState, or hands the bare tree and that state to the
 * free functions. Results are checked against fixed coefficients, numbers computed by hand, or
 * central finite differences of the formula itself.
 */
#include "evaluation/LinearForm.h"

#include "CoreUtilities/MemoryBudget.h"
#include "document/DocState.h"
#include "evaluation/CompiledFormula.h"
#include "formula/CopyTree.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "support/FormulaReader.h"
#include "support/LinearText.h"
#include "support/TreeFixture.h"

#include <cmath>
#include <memory>

namespace {

// Formula hands the tree from ReadFormula to a CompiledFormula bound to doc, so doc must outlive
// every formula a test makes.
class LinearFormTest : public TreeTest {
protected:
    std::unique_ptr<CompiledFormula> Formula(const char* text)
    {
        return std::make_unique<CompiledFormula>(ReadFormula(text), &doc);
    }

    DocState doc;
};

// form holds the coefficients of a*x + b*y + c*z + d and is compared only when linear is true.
struct FormCase {
    const char* input;
    bool linear;
    LinearForm form;
};

TEST_F(LinearFormTest, LinearForms)
{
    // Coefficients follow from expanding the text: "2*(x+1)" gives 2x + 2, so {2, 0, 0, 2};
    // "-(x-y)/4+sin(pi/2)" gives -0.25x + 0.25y + 1.
    const FormCase cases[] = {
        {"2*x+3*y-z+4", true, {2, 3, -1, 4}},
        {"2*(x+1)", true, {2, 0, 0, 2}},
        {"x/2", true, {0.5, 0, 0, 0}},
        {"-(x-y)/4+sin(pi/2)", true, {-0.25, 0.25, 0, 1}},
        {"z", true, {0, 0, 1, 0}},
        {"7", true, {0, 0, 0, 7}},
        // A parameter counts by its value (every name reads 1 here).
        {"a*x", true, {1, 0, 0, 0}},
        {"x*y", false, {}},
        {"1/x", false, {}},
        {"x/0", false, {}},
        {"sin(x)", false, {}},
        {"x^2", false, {}},
        {"t", false, {}},
        {"x+0/0", false, {}},
    };
    for (const FormCase& c : cases) {
        FormulaNode* tree = ReadFormula(c.input);
        LinearForm form{};
        // The extractor and the yes-or-no check must agree on every case.
        EXPECT_EQ(ExtractLinearForm(tree, &doc, &form), c.linear) << c.input;
        EXPECT_EQ(IsLinearInXYZ(tree, &doc), c.linear) << c.input;
        if (c.linear) {
            EXPECT_DOUBLE_EQ(form.a, c.form.a) << c.input;
            EXPECT_DOUBLE_EQ(form.b, c.form.b) << c.input;
            EXPECT_DOUBLE_EQ(form.c, c.form.c) << c.input;
            EXPECT_DOUBLE_EQ(form.d, c.form.d) << c.input;
        }
        // No CompiledFormula holds this tree, so the test frees it itself.
        FreeTree(tree);
    }
}

TEST_F(LinearFormTest, HalfSpaces)
{
    // A half-space is given as form > 0: "x>2" becomes x - 2, and "geq(y,3*x-1)" becomes -3x + y +
    // 1. An equation or a plain expression yields false.
    const FormCase cases[] = {
        // 1 - x - y > 0
        {"x+y<1", true, {-1, -1, 0, 1}},
        {"x>2", true, {1, 0, 0, -2}},
        {"leq(2*z,x)", true, {1, 0, -2, 0}},
        {"geq(y,3*x-1)", true, {-3, 1, 0, 1}},
        {"x=2", false, {}},
        {"#4108(x,y,z)", false, {}},
        {"x*y<1", false, {}},
        {"x+1", false, {}},
    };
    for (const FormCase& c : cases) {
        auto formula = Formula(c.input);
        LinearForm form{};
        EXPECT_EQ(formula->GetLinearHalfSpace(&form), c.linear) << c.input;
        if (c.linear) {
            EXPECT_DOUBLE_EQ(form.a, c.form.a) << c.input;
            EXPECT_DOUBLE_EQ(form.b, c.form.b) << c.input;
            EXPECT_DOUBLE_EQ(form.c, c.form.c) << c.input;
            EXPECT_DOUBLE_EQ(form.d, c.form.d) << c.input;
        }
    }
}

TEST_F(LinearFormTest, Differentiability)
{
    for (const char* text : {"x!", "max(x,0)", "function(f,x)", "product(x,k=1,3)", "mod(x,2)", "arg(x)"})
        EXPECT_FALSE(Formula(text)->IsDifferentiable()) << text;
    for (const char* text : {"sin(x)^2", "sum(x^k,k=1,5)", "abs(x)+floor(y)", "branch(if(x,x<0),2)"})
        EXPECT_TRUE(Formula(text)->IsDifferentiable()) << text;
}

TEST_F(LinearFormTest, DerivativesAgreeWithFiniteDifferences)
{
    const char* texts[] = {"x^2", "sin(x*y)+x^3/(1+y^2)", "e^(x*z)-ln(x+y)", "sum(x^k/k,k=1,5)*y",
        "branch(if(x^2,x<1),2*x)", "sqrt(x^2+y^2+z^2)"};
    const double points[][3] = {{0.7, 1.3, 0.4}, {1.6, 0.9, -0.5}};
    for (const char* text : texts) {
        auto formula = Formula(text);
        // code - 'x' picks the coordinate to move, so the three codes must stay consecutive
        // characters.
        for (uint32_t code : {'x', 'y', 'z'}) {
            std::unique_ptr<CompiledFormula> derivative(formula->MakeDerivative(code));
            ASSERT_NE(derivative, nullptr);
            CompileFormula(derivative.get());
            CompileFormula(formula.get());
            auto at = [&](const double* point) {
                return formula->EvaluateAtUVXYZW(0, 0, point[0], point[1], point[2], 0);
            };
            for (const auto& p : points) {
                // A central difference with h = 1e-5 errs by about h squared times the third
                // derivative, well inside the 1e-6 relative tolerance.
                const double h = 1e-5;
                double above[3] = {p[0], p[1], p[2]};
                double below[3] = {p[0], p[1], p[2]};
                above[code - 'x'] += h;
                below[code - 'x'] -= h;
                double difference = (at(above) - at(below)) / (2 * h);
                double exact = derivative->EvaluateAtUVXYZW(0, 0, p[0], p[1], p[2], 0);
                EXPECT_NEAR(exact, difference, 1e-6 * std::max(1.0, std::fabs(exact)))
                    << text << " by " << static_cast<char>(code) << " at " << p[0] << ", " << p[1] << ", " << p[2];
            }
        }
    }
    // x^2 by x is 2 x.
    std::unique_ptr<CompiledFormula> derivative(Formula("x^2")->MakeDerivative('x'));
    // The derivative's tree is expected in simplified form, not as 2*x^1.
    EXPECT_EQ(LinearText(derivative->tree), "2*x");
}

TEST_F(LinearFormTest, ADerivativeAfterAnAbortIsUndefined)
{
    auto formula = Formula("x^2");
    // The flag is raised only while the derivative is built and is cleared before compiling, so
    // only the derivation sees the abort; its result must still compile and give NaN.
    AbortFlag = 1;
    std::unique_ptr<CompiledFormula> derivative(formula->MakeDerivative('x'));
    AbortFlag = 0;
    CompileFormula(derivative.get());
    EXPECT_TRUE(std::isnan(derivative->EvaluateAtXY(1, 0)));
}

TEST_F(LinearFormTest, ComponentsOfFourComponentPoints)
{
    auto formula = Formula("(vector(x,1,2,3),vector(4,x*2,6,y),vector(1,2))");
    CompiledFormula** components = nullptr;
    int32_t count = 0;
    // The result holds four formulas per point, 4 * count in all; a shorter vector's missing
    // components give NaN.
    formula->MakeComponentFormulas4(&components, &count);
    ASSERT_EQ(count, 3);
    ASSERT_NE(components, nullptr);
    // At x = 5, y = 7 the second point, vector(4,x*2,6,y), gives 4, 10, 6, 7.
    const double expected[] = {5, 1, 2, 3, 4, 10, 6, 7, 1, 2, NAN, NAN};
    for (int32_t i = 0; i < 4 * count; ++i) {
        double value = components[i]->EvaluateAtXY(5, 7);
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(value)) << i;
        } else {
            EXPECT_EQ(value, expected[i]) << i;
        }
        // Each component formula is deleted here; the array that holds them is then released by
        // BudgetFree.
        delete components[i];
    }
    BudgetFree(components);
}

}  // namespace
