#include "formula/IsContinuousWhereDefined.h"

#include "formula/CopyTree.h"
#include "formula/FormulaEngine.h"
#include "support/FormulaReader.h"

#include <gtest/gtest.h>

namespace {

TEST(IsContinuousWhereDefined, OnlyOperationsThatCannotJumpPass)
{
    ASSERT_TRUE(InitFormulaEngine());
    struct Case {
        const char* formula;
        bool continuous;
        // Continuous wherever its floors, ceilings, signs and moduli take
        // one value.
        bool apartFromSteps;
    };
    const Case cases[] = {
        {"sin(u+0.37)*u^2-sqrt(u^2+1)/(2+cos(u))", true, true},
        {"1/(u-0.3)", true, true},  // a pole: infinite there, not a jump between values
        {"tan(u)+ln(abs(u))-exp(-u)", true, true},
        {"atan(u)+asinh(u)+sqrt(u,3)+log(u,2)", true, true},
        {"floor(u)", false, true},
        {"u-floor(u)", false, true},
        {"sgn(u)*ceil(u)", false, true},
        {"acot(u)", false, false},  // jumps by pi at 0 when taken as atan(1/u)
        {"[u]", true, true},
        {"u!", false, false},
        {"floor(u)+u!", false, false},
    };
    for (const Case& c : cases) {
        FormulaNode* tree = ReadFormula(c.formula);
        ASSERT_TRUE(tree) << c.formula;
        EXPECT_EQ(IsContinuousWhereDefined(tree), c.continuous) << c.formula;
        EXPECT_EQ(IsContinuousApartFromSteps(tree), c.apartFromSteps) << c.formula;
        FreeTree(tree);
    }
}

}  // namespace
