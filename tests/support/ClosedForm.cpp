/*
 * Checks formula rewrites numerically. AgreesWithClosedForm evaluates a tree at twelve (x, y)
 * points and compares each value with a C++ closed form. ExpectRewritesAgree reads each case, may
 * check its input first, applies the rewrite, then checks the result's text, its consistency and
 * again the closed form, and frees the tree.
 */
#include "support/ClosedForm.h"

#include "formula/CopyTree.h"
#include "support/FormulaReader.h"
#include "support/InterpretedValue.h"
#include "support/LinearText.h"
#include "support/TreeFixture.h"

#include <algorithm>
#include <cmath>

::testing::AssertionResult AgreesWithClosedForm(const FormulaNode* tree, ClosedForm closed)
{
    // Six x values times two y values, with the third argument fixed at 0.
    for (double x : {-2.5, -1.25, -0.5, 0.75, 1.5, 3.0}) {
        for (double y : {-1.5, 0.5}) {
            double value = InterpretAt(tree, x, y, 0);
            double expected = closed(x, y);
            // NaN on both sides agrees. Otherwise the tolerance is relative with a floor of 1:
            // near zero it is 1e-9 absolute, and at 1000 it is 1e-6.
            bool same = (std::isnan(value) && std::isnan(expected)) ||
                std::fabs(value - expected) <= 1e-9 * std::max({1.0, std::fabs(value), std::fabs(expected)});
            if (!same) {
                return ::testing::AssertionFailure() << LinearText(tree) << " = " << value << " but the closed form is "
                                                     << expected << " at x=" << x << " y=" << y;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

void ExpectRewritesAgree(std::initializer_list<ClosedFormCase> cases, void (*operation)(FormulaNode*), bool inputToo)
{
    for (const ClosedFormCase& c : cases) {
        SCOPED_TRACE(c.input);
        FormulaNode* tree = ReadFormula(c.input);
        ASSERT_NE(tree, nullptr);
        // With inputToo the unrewritten tree must already match.
        if (c.closed && inputToo) {
            EXPECT_TRUE(AgreesWithClosedForm(tree, c.closed));
        }
        operation(tree);
        EXPECT_EQ(LinearText(tree), c.expected);
        EXPECT_TRUE(IsConsistent(tree));
        if (c.closed) {
            EXPECT_TRUE(AgreesWithClosedForm(tree, c.closed));
        }
        FreeTree(tree);
    }
}
