#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/Isolate.h"
#include "formula/NodeKindTable.h"
#include "formula/SetDefinitions.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeQuery.h"
#include "formula/TreeWalk.h"
#include "support/EditorFixture.h"
#include "support/FormulaReader.h"
#include "support/InterpretedValue.h"
#include "support/LinearText.h"

#include <cmath>
#include <vector>

namespace {

constexpr int32_t kIsolateCommand = 8214;

class IsolateTest : public EditorTest {};

TEST_F(IsolateTest, SolvesForTheSelectedTerm)
{
    const struct {
        const char* input;
        const char* selected;
        const char* expected;
        const char* selectedAfter;
    } cases[] = {
        {"y=2*x+1", "x", "x=(y-1)/2", "x"},
        {"y=x^3", "x", "x=y^(1/3)", "x"},
        {"y=e^x", "x", "x=ln(y)", "x"},
        {"y=2^x", "x", "x=log(y,2)", "x"},
        {"y=log(x)", "x", "x=10^y", "x"},
        // Where the inverse is no solution the other side is undefined.
        {"y=sqrt(x)", "x", "x=if(y^2,geq(y,0))", "x"},
        {"y=atan(x)", "x", "x=if(tan(y),-(pi/2)<y<pi/2)", "x"},
        {"y=asin(2*x)", "x", "x=if(sin(y)/2,leq(-(pi/2),y,pi/2))", "x"},
        {"y=acos(x)", "x", "x=if(cos(y),leq(0,y,pi))", "x"},
        {"y=sqrt(x)+1", "x", "x=if((y-1)^2,geq(y-1,0))", "x"},
        {"y=ln(sqrt(x))", "x", "x=if(e^(2*y),geq(e^y,0))", "x"},
        {"y=sqrt(x,3)", "x", "x=y^3", "x"},
        // Through an even power or an absolute value both roots are kept.
        {"y=x^2", "x", "x=plusorminus(sqrt(y))", "x"},
        {"x^2-4=0", "x", "x=plusorminus(sqrt(4))", "x"},
        {"y=ln(x^2)", "x", "x=plusorminus(e^(y/2))", "x"},
        {"y=(x+1)^2", "x", "x=plusorminus(sqrt(y))-1", "x"},
        {"y=x^4", "x", "x=plusorminus(y^(1/4))", "x"},
        {"y=abs(x)", "x", "x=if(plusorminus(y),geq(y,0))", "x"},
        {"y=abs(x-1)", "x", "x=if(plusorminus(y)+1,geq(y,0))", "x"},
        // cos and sec also repeat after every 2 pi, counted by a name the
        // equation does not use; cosh of a value never negative needs no sign.
        {"y=cos(x)", "x", "x=plusorminus(acos(y))+2*pi*n", "x"},
        {"y=sec(2*x)", "x", "x=(plusorminus(asec(y))+2*pi*n)/2", "x"},
        {"n=cos(x)", "x", "x=plusorminus(acos(n))+2*pi*k", "x"},
        // sin and csc take each value twice a period, tan and cot once a
        // period of pi.
        {"y=sin(x)", "x", "x=asin(y)*(-1)^n+pi*n", "x"},
        {"y=csc(x)", "x", "x=acsc(y)*(-1)^n+pi*n", "x"},
        {"y=tan(x)+1", "x", "x=atan(y-1)+pi*n", "x"},
        {"y=cot(2*x)", "x", "x=(acot(y)+pi*n)/2", "x"},
        {"y=cosh(x)", "x", "x=plusorminus(acosh(y))", "x"},
        {"y=sech(x)", "x", "x=plusorminus(asech(y))", "x"},
        {"y=cosh(x^2)", "x", "x=plusorminus(sqrt(acosh(y)))", "x"},
        {"4=sqrt(x)", "x", "x=16", "x"},
        {"~4=sqrt(x)", "x", "x=if(16,geq(-4,0))", "x"},
        {"1=atan(x)", "x", "x=tan(1)", "x"},
        {"y=a/x", "x", "x=a/y", "x"},
        {"3=x", "x", "x=3", "x"},
        // A function application blocks the way: it is selected and moved left.
        {"y=function(f,x)", "x", "function(f,x)=y", "function(f,x)"},
        // So does an operation whose value does not hang on the term (every
        // x solves 0 x = 0, none 0 x = 1): no inverse gives x back.
        {"0*x=y", "x", "0*x=y", "0*x"},
        {"y=x^0", "x", "x^0=y", "x^0"},
        {"y=0/x", "x", "0/x=y", "0/x"},
        {"y=1^x", "x", "1^x=y", "1^x"},
        {"log(1,x)=y", "x", "log(1,x)=y", "log(1,x)"},
        {"log(x,1)=y", "x", "log(x,1)=y", "log(x,1)"},
    };
    for (const auto& c : cases) {
        Load(c.input);
        Select(c.selected);
        Run(kIsolateCommand);
        EXPECT_EQ(Text(), c.expected) << c.input;
        EXPECT_EQ(Selected(), c.selectedAfter) << c.input;
        EXPECT_EQ(state_.current, root_->children[0]) << c.input;
    }
}

// A root written as a power takes no negative value where the library's
// power or the even rational root has none: undoing it on the other side
// holds only for y >= 0, as for sqrt. Odd roots and whole powers need no
// condition. Each solution x = g(y) is checked by the interpreter: wherever
// g(y) has a value, the original power gives y back, and every y the power
// takes has a solution.
TEST_F(IsolateTest, RootsWrittenAsPowersKeepTheRangeOfTheRoot)
{
    const struct {
        const char* power;  // of x
        const char* expected;
    } cases[] = {
        {"x^0.5", "x=if(y^(1/0.5),geq(y,0))"},
        {"x^(1/4)", "x=if(y^4,geq(y,0))"},
        {"x^(3/4)", "x=if(y^(4/3),geq(y,0))"},
        {"x^(2/3)", "x=if(plusorminus(y^(3/2)),geq(y,0))"},
        {"x^(~1/2)", "x=if(y^(-2),geq(y,0))"},
        {"x^0.25", "x=if(y^(1/0.25),geq(y,0))"},
        {"x^(1/3)", "x=y^3"},
        {"x^(3/5)", "x=y^(5/3)"},
        {"x^3", "x=y^(1/3)"},
        {"x^2", "x=plusorminus(sqrt(y))"},
        {"x^(~2)", "x=plusorminus(y^(-(1/2)))"},
        {"sqrt(x,4)", "x=if(y^4,geq(y,0))"},
    };
    const double ys[] = {-3, -1, -0.25, 0.5, 2, 7};
    for (const auto& c : cases) {
        std::string equation = std::string("y=") + c.power;
        Load(equation.c_str());
        Select("x");
        Run(kIsolateCommand);
        EXPECT_EQ(Text(), c.expected) << equation;
        // Each sign of a plus-or-minus is a solution of its own.
        FormulaNode* plus = CopyTree(root_->children[1]);
        FormulaNode* minus = CopyTree(root_->children[1]);
        ResolvePlusMinusAsPlus(plus);
        ResolvePlusMinusAsMinus(minus);
        FormulaNode* power = ReadFormula(c.power);
        ASSERT_NE(power, nullptr);
        for (const FormulaNode* solution : {plus, minus}) {
            for (double y : ys) {
                double x = InterpretAt(solution, 0, y, 0);
                if (!std::isnan(x)) {
                    EXPECT_NEAR(InterpretAt(power, x, 0, 0), y, 1e-9) << equation << " at y = " << y;
                }
            }
        }
        // Every x is found again from its y by one of the signs.
        for (double x : {-4.0, -1.0, -0.25, 0.25, 1.0, 4.0}) {
            double y = InterpretAt(power, x, 0, 0);
            if (std::isnan(y))
                continue;
            double a = InterpretAt(plus, 0, y, 0);
            double b = InterpretAt(minus, 0, y, 0);
            EXPECT_TRUE(std::fabs(a - x) < 1e-9 * (1 + std::fabs(x)) || std::fabs(b - x) < 1e-9 * (1 + std::fabs(x)))
                << equation << " loses x = " << x << ": " << a << ", " << b;
        }
        FreeTree(plus);
        FreeTree(minus);
        FreeTree(power);
    }
}

// The roots of f(x) = y in [-range, range], found on a fine grid by a sign
// change of f(x) - y and bisection; a change across a pole is no root.
std::vector<double> RootsByBisection(const FormulaNode* f, double y, double range)
{
    auto g = [&](double x) { return InterpretAt(f, x, 0, 0) - y; };
    std::vector<double> roots;
    constexpr int kSteps = 40000;
    double a = -range;
    double ga = g(a);
    for (int i = 1; i <= kSteps; ++i) {
        double b = -range + 2 * range * i / kSteps;
        double gb = g(b);
        if (std::isfinite(ga) && std::isfinite(gb) && (ga < 0) != (gb < 0)) {
            double lo = a, hi = b, glo = ga;
            for (int k = 0; k < 80; ++k) {
                double mid = (lo + hi) / 2;
                double gm = g(mid);
                if ((gm < 0) == (glo < 0)) {
                    lo = mid;
                    glo = gm;
                } else {
                    hi = mid;
                }
            }
            double root = (lo + hi) / 2;
            if (std::fabs(g(root)) < 1e-6 * (1 + std::fabs(y)))
                roots.push_back(root);
        }
        a = b;
        ga = gb;
    }
    return roots;
}

// Through nested even functions every root is kept: for each y tried, each
// solution printed (each reading of its signs, each whole number of periods)
// satisfies the equation, and every root that a numeric solve of the
// equation finds is among them.
TEST_F(IsolateTest, KeepsEveryRootThroughNestedEvenFunctions)
{
    const struct {
        const char* f;  // of x
        double range;
        std::vector<double> ys;
        size_t rootsAtFirstY;  // in the range
    } cases[] = {
        {"(x^2-1)^2", 3, {0.3, 0.9, 2.5}, 4},
        {"((x-1)^2-4)^2", 5, {1.5, 9, 30}, 4},
        {"abs(x^2-3)", 3, {1, 2.9, 5}, 4},
        {"(abs(x)-2)^2", 5, {0.5, 3, 6}, 4},
        {"(x^2-2)^4", 3, {0.5, 3}, 4},
        {"cos(x)", 10, {-0.7, 0.4, 0.99}, 6},
        {"sec(x)", 10, {1.7, -3}, 6},
        {"cos(x)^2", 10, {0.3, 0.8}, 12},
        {"abs(cos(x))", 10, {0.6, 0.05}, 12},
        {"cos(x^2)", 4, {0.2, -0.5}, 10},
        {"cosh(x^2-2)", 3, {1.5, 4}, 4},
        {"sech(x-1)", 6, {0.5, 0.9}, 2},
        {"cosh(cos(x))", 10, {1.2, 1.5}, 12},
        {"(cosh(x)-2)^2", 3, {0.5, 2}, 4},
    };
    for (const auto& c : cases) {
        std::string equation = std::string(c.f) + "=y";
        Load(equation.c_str());
        Select("x");
        Run(kIsolateCommand);
        ASSERT_EQ(LinearText(root_->children[0]), "x") << equation;
        const FormulaNode* solved = root_->children[1];
        // The whole number of periods is read from z.
        const bool periodic = ContainsSymbol(solved, 'n');
        const int32_t periods = periodic ? 12 : 0;
        std::vector<FormulaNode*> readings;
        for (uint32_t r = 0; r < CountPlusMinusReadings(solved); ++r) {
            FormulaNode* reading = CopyTree(solved);
            ResolvePlusMinusReading(reading, r);
            for (PreorderWalk walk(reading); walk.Node(); walk.Next()) {
                if (IsVariable(walk.Node(), 'n'))
                    walk.Node()->payload.code = CodeZ;
            }
            readings.push_back(reading);
        }
        FormulaNode* f = ReadFormula(c.f);
        ASSERT_NE(f, nullptr);
        for (double y : c.ys) {
            std::vector<double> solutions;
            for (const FormulaNode* reading : readings) {
                for (int32_t n = -periods; n <= periods; ++n) {
                    double x = InterpretAt(reading, 0, y, n);
                    if (std::isnan(x))
                        continue;
                    EXPECT_NEAR(InterpretAt(f, x, 0, 0), y, 1e-8 * (1 + std::fabs(y)))
                        << equation << " at y = " << y << ": x = " << x << " from " << LinearText(reading);
                    solutions.push_back(x);
                }
            }
            const std::vector<double> roots = RootsByBisection(f, y, c.range);
            if (y == c.ys.front()) {
                EXPECT_EQ(roots.size(), c.rootsAtFirstY) << equation << " at y = " << y;
            }
            for (double root : roots) {
                bool found = false;
                for (double x : solutions)
                    found = found || std::fabs(x - root) < 1e-6 * (1 + std::fabs(root));
                EXPECT_TRUE(found) << equation << " = " << LinearText(solved) << " loses x = " << root
                                   << " at y = " << y;
            }
        }
        for (FormulaNode* reading : readings)
            FreeTree(reading);
        FreeTree(f);
    }
}

TEST_F(IsolateTest, RefusesWhatItCannotSolve)
{
    const struct {
        const char* input;
        const char* selected;
    } cases[] = {
        {"x=3", "x"},
        {"x+y=2=z", "x"},
        {"sin(x)+1", "x"},
        // An index or a substitution is no equation to solve.
        {"y=sum(a,k=1,3)", "1"},
        {"y=product(a,k=n+1,3)", "n"},
        {"substitution(y^2,y=x+1)", "x"},
    };
    for (const auto& c : cases) {
        Load(c.input);
        Select(c.selected);
        FormulaNode* before = state_.current;
        EXPECT_FALSE(IsolateCurrentNode()) << c.input;
        EXPECT_EQ(Text(), c.input) << c.input;
        EXPECT_EQ(state_.current, before) << c.input;
        EXPECT_TRUE(IsLiveSelection(state_, root_));
    }
    Load("x=3");
    EXPECT_FALSE(IsolateCurrentNode());
}

TEST_F(IsolateTest, IsolateNodePutsTheCurrentStateBack)
{
    for (const char* text : {"y=2*x+1", "y=function(f,x)", "x=3", "x+1"}) {
        Load(text);
        Select("x");
        // A state of the caller's own stays current; its selection is not
        // touched by the temporary one.
        EditorState other;
        CurrentEditorStateScope scope(&other);
        FormulaNode* result = IsolateNode(state_.current);
        EXPECT_EQ(GetCurrentEditorState(), &other) << text;
        EXPECT_EQ(other.current, nullptr) << text;
        ASSERT_NE(result, nullptr) << text;
        state_.current = result;
        EXPECT_TRUE(IsLiveSelection(state_, root_)) << text;
    }
    Load("y=2*x+1");
    Select("x");
    FormulaNode* result = IsolateNode(state_.current);
    EXPECT_EQ(result, root_->children[0]);
    EXPECT_EQ(LinearText(result), "x");
}

}  // namespace
