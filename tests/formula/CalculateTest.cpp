#include "CoreUtilities/MemoryBudget.h"
#include "document/DocState.h"
#include "formula/Calculate.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NodePoolSet.h"
#include "formula/SubtreeValue.h"
#include "support/FormulaReader.h"
#include "support/LinearText.h"
#include "support/TreeFixture.h"

#include <cmath>
#include <string>

namespace {

class CalculateTest : public TreeTest {
protected:
    // The text of the formula after Calculate on the whole of it.
    std::string Calculated(const char* text)
    {
        return TextAfter(text, [this](FormulaNode* tree) {
            EditorState state;
            state.root = state.current = tree;
            state.document = &doc;
            SetCurrentEditorState(&state);
            CalculateSelection();
            SetCurrentEditorState(nullptr);
        });
    }

    DocState doc;
};

struct Case {
    const char* input;
    const char* expected;
};

TEST_F(CalculateTest, ReplacesTheLargestCalculableParts)
{
    const Case cases[] = {
        {"2+3*x", "2+3*x"},
        {"[2+3]*x", "5*x"},
        {"sin(pi/2)", "1"},
        {"sin(pi/2)+x", "1+x"},
        {"pi", "3.141592653589793"},
        // A constant left in an unfinished formula stays its symbol.
        {"e*x", "e*x"},
        {"sin(x*0+pi)", "sin(x*0+pi)"},
        // ... and so does one built on it, unless its value is written
        // exactly: a rounded pi/2 would move an integral's end.
        {"x+pi/2", "x+pi/2"},
        {"x*sqrt(e)", "x*sqrt(e)"},
        // e^x stays e^x when x has no value.
        {"e^x", "e^x"},
        // The double nearest the true value, not the library's exp.
        {"e^2", "7.38905609893065"},
        // An exponent of exact rational value stays a fraction, so that the
        // odd root of a negative base keeps its value; each root of a
        // plus-or-minus is calculated.
        {"x^(1/3)", "x^(1/3)"},
        {"x^(2/6)", "x^(2/6)"},
        {"x^((1/3)*1)", "x^(1/3)"},
        {"x^(1+1/2)", "x^(3/2)"},
        {"[~8]^(1/3)", "-2"},
        {"x=plusorminus(sqrt(4))", "x=plusorminus(2)"},
        // Written exactly, however close to a double (not x+1-1), and a
        // value past every exponent a number is written with stays as typed
        // (not x+0).
        {"x+clamp(1+10^(~20),0,2)-1", "x+1.00000000000000000001-1"},
        {"x+max(1-10^(~20),1/2)", "x+0.99999999999999999999"},
        {"x+1/fact(10^15)", "x+1/(10^15)!"},
        {"sum(k^2,k=1,3)", "14"},
        {"x*sum(k^2,k=1,3)", "x*14"},
        // An index keeps its summation: neither the index equation nor an
        // index in a body without value is replaced.
        {"sum(k^2*x,k=1,3)", "sum(k^2*x,k=1,3)"},
        {"sum(k*x,k=1,n)", "sum(k*x,k=1,n)"},
        {"x*sum(k,k=1+1,n)", "x*sum(k,k=2,n)"},
        // Complex values where the real one is undefined.
        {"sqrt(-4)", "2*i"},
        {"sqrt(-4)+1", "1+2*i"},
        {"sqrt(-4)*x", "2*i*x"},
        {"i^2", "-1"},
        {"(1+i)*(1-i)", "2"},
        {"1/(2*i)", "-(0.5*i)"},
        {"ln(-1)", "3.141592653589793*i"},
        // Intervals, in the order the interval arithmetic gives the ends.
        {"interval(1,2)+1", "interval(2,3)"},
        {"interval(1,2)*interval(~1,3)+x", "interval(-2,6)+x"},
        {"1/interval(2,4)", "interval(0.25,0.5)"},
        // No value: the subtree stays and its operands are tried.
        {"0/0*x", "0/0*x"},
        {"0/0*(1+1)", "0/0*2"},
        {"function(f,2)", "function(f,2)"},
        // The proven value, as the line shows it: no rounding error of
        // doubles, no infinity past their range.
        {"sin(pi)", "0"},
        {"sin(pi)*x", "0*x"},
        {"10^16+1-10^16", "1"},
        {"e^(i*pi)", "-1"},
        {"10^(~400)", "sn(1,-400)"},
        // Whole numbers and fractions exactly, however large: written where
        // a number's text holds them, else kept as typed rather than
        // rounded to 17 digits; binomials are the coefficient, not the
        // doubles' Stirling estimate.
        {"x+choice(10^9,1)", "x+1000000000"},
        {"choice(10^12,2)", "4.999999999995e+23"},
        {"choice(2^53+1,1)-2^53", "1"},
        {"x+2^100", "x+2^100"},
        {"x+2^70", "x+1180591620717411303424"},
        {"x*1.0000000000000001^2", "x*1.0000000000000001^2"},
        {"171!", "171!"},
        {"1/3^40", "1/12157665459056928801"},
        // A sum or product of plain terms over a short range is exact too:
        // a fraction longer than a number's text stays as typed, where its
        // 16 digits lost the 1/9 it cancels.
        {"x+sum(1/10^k,k=1,30)-1/9", "x+sum(1/10^k,k=1,30)-(1/9)"},
        {"x+sum(1/10^k,k=1,3)", "x+0.111"},
        {"sum(1/k^2,k=1,3)", "49/36"},
        {"x*product(1+1/k,k=1,4)", "x*5"},
        {"x+sum(if(k,mod(k,2)=1),k=1,5)", "x+sum(if(k,mod(k,2)=1),k=1,5)"},
        // Decimals and ends of domains exactly: the floor of 435 is 435,
        // a root of exactly 0 is 0; the first operand of besselj is the
        // argument (J0(2.5) from mpmath, rounded to the double).
        {"floor(4.35*100)", "435"},
        {"mod(7.5,0.1)*x", "0*x"},
        {"sqrt(sin(pi))+x", "0+x"},
        {"acos(sqrt(2)^2/2)", "0"},
        {"besselj(2.5,0)", "-0.048383776468198"},
        // An exact value whose decimal does not end is its fraction.
        {"x+1/7", "x+1/7"},
        {"1/3+1/7", "10/21"},
        {"x*[2/6-1/7]", "x*(4/21)"},
        // A pole is refused: the subtree stays whole, also behind an exact
        // 0, whose doubles' quotient is finite.
        {"tan(pi/2)", "tan(pi/2)"},
        {"x*tan(pi/2)+[1+1]", "x*tan(pi/2)+2"},
        {"1/sin(pi)^2", "1/sin(pi)^2"},
        {"[2*sin(pi/6)-1]^(~1)", "(2*sin(pi/6)-1)^(-1)"},
        // An if whose condition fails has no value, which the doubles'
        // guess does not stand for.
        {"if(1,sin(pi)>0)", "if(1,sin(pi)>0)"},
        {"if(2,0.1+0.2>0.3)", "if(2,0.1+0.2>0.3)"},
        {"if(3,tan(pi/4)<1)+x", "if(3,tan(pi/4)<1)+x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Calculated(c.input), c.expected) << c.input;
}

TEST_F(CalculateTest, AnIndexHasNoValueApartFromItsSummation)
{
    FormulaNode* tree = ReadFormula("sum(k^2+(1+2),k=1,3)");
    EditorState state;
    state.root = tree;
    state.current = tree->children[0];
    state.document = &doc;
    SetCurrentEditorState(&state);
    CalculateSelection();
    SetCurrentEditorState(nullptr);
    EXPECT_EQ(LinearText(tree), "sum(k^2+3,k=1,3)");
    FreeTree(tree);
}

TEST_F(CalculateTest, GivesBackEveryBlockOfBudget)
{
    const char* inputs[] = {"sin(pi/2)*x", "0/0*x", "sum(k^2,k=1,3)", "sqrt(-4)+1", "interval(1,2)+1"};
    // The first run makes what the process keeps: the frame, the batch lists.
    Calculated("sin(1)");
    for (const char* input : inputs) {
        FlushNodePools();
        double before = MemoryBudgetCount();
        Calculated(input);
        FlushNodePools();
        EXPECT_EQ(MemoryBudgetCount(), before) << input;
    }
}

TEST_F(CalculateTest, LeavesTheFormulaWhenMemoryIsRefused)
{
    Calculated("sin(1)");
    FlushNodePools();
    double before = MemoryBudgetCount();
    FormulaNode* tree = ReadFormula("sin(pi/2)*x+sqrt(-4)");
    EditorState state;
    state.root = state.current = tree;
    state.document = &doc;
    SetCurrentEditorState(&state);
    {
        PoolsExhausted exhausted;
        CalculateSubtree(tree, &doc);
    }
    SetCurrentEditorState(nullptr);
    EXPECT_TRUE(IsConsistent(tree));
    EXPECT_EQ(LinearText(tree), "sin(pi/2)*x+sqrt(-4)");
    FreeTree(tree);
    FlushNodePools();
    EXPECT_EQ(MemoryBudgetCount(), before);
}

TEST_F(CalculateTest, SubtreeValues)
{
    FormulaNode* tree = ReadFormula("-(2.5)");
    EXPECT_EQ(EvaluateSubtreeReal(tree, &doc), -2.5);
    FreeTree(tree);
    tree = ReadFormula("sqrt(2)*sqrt(2)");
    EXPECT_NEAR(EvaluateSubtreeReal(tree, &doc), 2, 1e-15);
    FreeTree(tree);
    tree = ReadFormula("log(-1)");
    EXPECT_TRUE(std::isnan(EvaluateSubtreeReal(tree, &doc)));
    FreeTree(tree);

    tree = MakeComplexNumberNode(1, -2);
    EXPECT_EQ(LinearText(tree), "1+-2*i");
    FreeTree(tree);
    tree = MakeComplexNumberNode(0, 3);
    EXPECT_EQ(LinearText(tree), "3*i");
    FreeTree(tree);
    tree = MakeComplexNumberNode(4, 0);
    EXPECT_EQ(LinearText(tree), "4");
    FreeTree(tree);
}

}  // namespace
