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
    };
    const Case cases[] = {
        {"sin(u+0.37)*u^2-sqrt(u^2+1)/(2+cos(u))", true},
        {"1/(u-0.3)", true},  // a pole: infinite there, not a jump between values
        {"tan(u)+ln(abs(u))-exp(-u)", true},
        {"atan(u)+asinh(u)+sqrt(u,3)+log(u,2)", true},
        {"floor(u)", false},
        {"u-floor(u)", false},
        {"acot(u)", false},  // jumps by pi at 0 when taken as atan(1/u)
        {"[u]", true},
        {"u!", false},
    };
    for (const Case& c : cases) {
        FormulaNode* tree = ReadFormula(c.formula);
        ASSERT_TRUE(tree) << c.formula;
        EXPECT_EQ(IsContinuousWhereDefined(tree), c.continuous) << c.formula;
        FreeTree(tree);
    }
}

}  // namespace
