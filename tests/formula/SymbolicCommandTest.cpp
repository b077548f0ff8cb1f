#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "formula/ChildSlots.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolicCommand.h"
#include "formula/TreeWalk.h"
#include "modules/ThreadCpuClock.h"
#include "support/ClosedForm.h"
#include "support/DocumentLines.h"
#include "support/EditorFixture.h"
#include "support/LinearText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int32_t kSimplifyCode = 8192;
constexpr int32_t kExpandCode = 8194;
constexpr int32_t kTransformCode = 8219;

class SymbolicCommandTest : public EditorTest {};

TEST_F(SymbolicCommandTest, EquationsSplitAcrossTheOperatorTheyStandIn)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"2*(x=y)", "2*x=2*y"},
        {"(x=y)+1", "x+1=y+1"},
        {"(x=y=z)^2", "x^2=y^2=z^2"},
        // Lists, conditions and logic keep their equations.
        {"(x=1,y=2)", "x=1,y=2"},
        {"if(x=1,2)", "if(x=1,2)"},
        {"And(x=1,y=2)", "And(x=1,y=2)"},
    };
    for (const auto& c : cases) {
        Load(c.input);
        SplitEquationsInSelection();
        EXPECT_EQ(Text(), c.expected) << c.input;
        EXPECT_TRUE(IsLiveSelection(state_, root_)) << c.input;
    }
}

TEST_F(SymbolicCommandTest, SimplifyCarriesOutDerivativesAndSplitsEquations)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"function(optotal(x),x^3)+x^2+x^2", "5*x^2"},
        {"2*(x=y+y)", "2*x=4*y"},
        // A written order, total or partial, differentiates that many times.
        {"function(optotal(x,2),x^4)", "12*x^2"},
        {"function(optotal(x,1+2),x^4)", "24*x"},
        {"function(oppartial(x,2),x^3*y^2)", "6*x*y^2"},
        {"function(oppartial(y),function(oppartial(x,2),x^3*y^2))", "12*x*y"},
        {"[x+x]*3", "6*x"},
        // A derivative, a matrix product and a substitution in one command.
        {"(function(optotal(x),x^2),matrix(2,2,1,2,3,4)*matrix(2,1,1,1),substitution(y^2,y=3))", "2*x,vector(3,7),9"},
    };
    for (const auto& c : cases) {
        Load(c.input);
        Run(kSimplifyCode);
        EXPECT_EQ(Text(), c.expected) << c.input;
    }
}

// The names the document holds at one value, a parameter line's and the
// slider's, are constants for d/dx; other names may depend on x.
TEST_F(SymbolicCommandTest, SimplifyTakesTheDocumentsParametersForConstants)
{
    AppendParameterLine(doc_, 'a', 2);
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"function(optotal(x),a*x^2)", "2*a*x"},
        {"function(optotal(x),x^a)", "a*x^(a-1)"},
        {"function(optotal(x),n*x)", "n"},
        {"function(optotal(x),b*x)", "b+x*function(optotal(x),b)"},
        {"function(optotal(a),a*x)", "a*function(optotal(a),x)+x"},
    };
    for (const auto& c : cases) {
        Load(c.input);
        Run(kSimplifyCode);
        EXPECT_EQ(Text(), c.expected) << c.input;
    }
    doc_.FreeLines();
}

TEST_F(SymbolicCommandTest, EquationsBesideOrInsideEquationsAreNotSplit)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        // One more side, spliced in by the simplifier.
        {"a=(b=c)", "a=b=c"},
        // Two equations side by side have no one split.
        {"(x=y)+(a=b)", "(x=y)+(a=b)"},
        {"2*(x=y)*(a=b)", "2*(a=b)*(x=y)"},
    };
    for (const auto& c : cases) {
        Load(c.input);
        Run(kSimplifyCode);
        EXPECT_EQ(Text(), c.expected) << c.input;
    }
}

// Simplify with its derivative steps, at points of both signs against the
// result written out with <cmath>.
TEST_F(SymbolicCommandTest, SimplifyKeepsValuesAtNegativePoints)
{
    const struct {
        const char* input;
        const char* expected;
        ClosedForm closed;
    } cases[] = {
        {"sqrt(x^2)", "abs(x)", [](double x, double) { return std::fabs(x); }},
        // |x| has no derivative at its kink: the result says where it has one.
        {"function(optotal(x),sqrt(x^2))", "if(sgn(x),notequal(x,0))",
            [](double x, double) { return x > 0 ? 1.0 : -1.0; }},
        {"function(optotal(x),(x^2)^(3/2))", "3*x^2*if(sgn(x),notequal(x,0))",
            [](double x, double) { return 3 * x * std::fabs(x); }},
        {"sqrt(x/(x+1))+0", "sqrt(x/(x+1))", [](double x, double) { return std::sqrt(x / (x + 1)); }},
        {"function(optotal(x),sum(x^k,k=1,3))", "sum(k*x^(k-1),k=1,3)",
            [](double x, double) { return 1 + 2 * x + 3 * x * x; }},
    };
    for (const auto& c : cases) {
        Load(c.input);
        Run(kSimplifyCode);
        EXPECT_EQ(Text(), c.expected) << c.input;
        EXPECT_TRUE(AgreesWithClosedForm(root_, c.closed)) << c.input;
    }
}

TEST_F(SymbolicCommandTest, ABracketOfAnIndefiniteIntegralStaysPending)
{
    Load("integral(x^2,x,0,1)");
    Run(kTransformCode);
    EXPECT_EQ(Text(), "substitution(integral(x^2,x),x=0,1)");
    Run(kSimplifyCode);
    const char* difference = "substitution(integral(x^2,x),x=1)-substitution(integral(x^2,x),x=0)";
    EXPECT_EQ(Text(), difference);
    // Carrying it out would need the antiderivative: nothing else changes.
    Run(kSimplifyCode);
    EXPECT_EQ(Text(), difference);
    Run(kTransformCode);
    EXPECT_EQ(Text(), difference);
}

TEST_F(SymbolicCommandTest, ARunOfOperandsIsGroupedFirst)
{
    Load("a+x+x+b");
    state_.mode = SelectionRun;
    state_.anchor = 1;
    state_.caret = 2;
    Run(kSimplifyCode);
    EXPECT_EQ(Text(), "a+2*x+b");
    EXPECT_EQ(Selected(), "2*x");
    EXPECT_EQ(state_.mode, SelectionNode);
}

TEST_F(SymbolicCommandTest, ABlockOfCellsIsWorkedOnceForEachCell)
{
    auto cells = [] {
        FormulaNode* body = Var('k');
        return Matrix(2, 2, {BigOperator(KindSigma, CopyTree(body), 'k', 1, 3),
                                BigOperator(KindSigma, CopyTree(body), 'k', 1, 3),
                                BigOperator(KindSigma, CopyTree(body), 'k', 1, 3), BigOperator(KindSigma, body, 'k', 1, 3)});
    };
    // The whole block: each cell gives up one term, once.
    SetFormula(cells());
    state_.mode = SelectionCells;
    state_.anchor = 0;
    state_.caret = 3;
    Run(kExpandCode);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(LinearText(root_->children[i]), "sum(k,k=2,3)+1") << i;
    EXPECT_EQ(state_.current, root_);
    EXPECT_EQ(state_.mode, SelectionCells);
    EXPECT_EQ(state_.caret, 3);

    // The right column only.
    SetFormula(cells());
    state_.mode = SelectionCells;
    state_.anchor = 1;
    state_.caret = 3;
    Run(kExpandCode);
    EXPECT_EQ(LinearText(root_->children[0]), "sum(k,k=1,3)");
    EXPECT_EQ(LinearText(root_->children[3]), "sum(k,k=2,3)+1");

    // A caret left of or above the anchor selects no cell; nor does a caret
    // mode select anything.
    for (auto [mode, anchor, caret] : {std::tuple{5, 1, 2}, std::tuple{5, 2, 1}, std::tuple{2, 0, 0}}) {
        SetFormula(cells());
        std::string before = Text();
        state_.mode = mode;
        state_.anchor = anchor;
        state_.caret = caret;
        Run(kExpandCode);
        EXPECT_EQ(Text(), before) << anchor << " " << caret;
    }
}

// One failure must not stop every later command: a flag left raised by an
// earlier shortage is lowered once memory is back, and a command that ran out
// reports 36, keeps the formula, and leaves the next command free to run.
TEST_F(SymbolicCommandTest, AnAbortIsReportedOnceAndLaterCommandsRun)
{
    Load("x+x");
    AbortFlag = 1;
    Run(kSimplifyCode);
    EXPECT_EQ(Text(), "2*x");
    EXPECT_FALSE(AbortFlag);

    Load("x+x");
    ResetFailureRegister();
    size_t undoSteps = state_.undo.size();
    PlanBudgetRefusals(1, true);
    Run(kSimplifyCode);
    EndBudgetRefusals();
    EXPECT_EQ(Text(), "x+x");
    EXPECT_EQ(TakePendingFailure(), 36);
    EXPECT_FALSE(AbortFlag);
    EXPECT_EQ(state_.undo.size(), undoSteps) << "an undo step for a command that did not run";

    // Each failing command is heard of, not only the first.
    PlanBudgetRefusals(1, true);
    Run(kSimplifyCode);
    EndBudgetRefusals();
    EXPECT_EQ(TakePendingFailure(), 36);

    Run(kSimplifyCode);
    EXPECT_EQ(Text(), "2*x");
    EXPECT_EQ(TakePendingFailure(), 0);
}

// a + b^2 + c + ... over seven letters (every term has many like terms), or
// over as many variables as terms (no two alike).
FormulaNode* WideSum(uint32_t terms, uint32_t letters)
{
    FormulaNode* sum = MakeNode(KindSum, terms);
    for (uint32_t i = 0; i < terms; ++i) {
        FormulaNode* letter = Var(300 + i % letters);
        FormulaNode* term = i % 3 ? letter : Node(KindPower, {letter, Num(2)});
        sum->children[i] = term;
        term->parent = sum;
    }
    return sum;
}

// Like terms of a wide sum are gathered (a quadratic pass would run past
// the test's time limit).
TEST_F(SymbolicCommandTest, AWideSumSimplifiesQuickly)
{
    for (uint32_t letters : {7u, 65000u}) {
        SetFormula(WideSum(65535, letters));
        Run(kSimplifyCode);
        EXPECT_FALSE(AbortFlag);
        if (letters == 7) {
            EXPECT_LT(Text().size(), 300u) << "like terms were not gathered";
        }
    }
}

// A product of many binomials would have 2^20 terms: the expansion stops with
// the memory failure and the formula is left as it was.
TEST_F(SymbolicCommandTest, AnExpansionPastTheBudgetStopsAndKeepsTheFormula)
{
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += (i ? "*(#" : "(#") + std::to_string(300 + 2 * i) + "+#" + std::to_string(301 + 2 * i) + ")";
    Load(text.c_str());
    std::string before = Text();
    ResetFailureRegister();
    Run(kExpandCode);
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(TakePendingFailure(), 36);
    EXPECT_FALSE(AbortFlag);

    // A small product still expands in full.
    Load("(a+b)*(c+d)*(e+f)");
    Run(kExpandCode);
    std::string expanded = Text();
    EXPECT_EQ(std::count(expanded.begin(), expanded.end(), '+'), 7) << expanded;
}

}  // namespace

namespace {

// Every command on every node of formulas that reach most rules: the tree
// stays whole and the selection live (checked by Run), and no block is lost
// (checked by the fixture).
TEST_F(SymbolicCommandTest, EveryCommandOnEveryNodeKeepsTheTreeWhole)
{
    uint32_t runs = 0;
    for (const char* text : FormulasReachingMostRules()) {
        SCOPED_TRACE(text);
        Load(text);
        uint32_t count = 0;
        for (PreorderWalk walk(root_); walk.Node(); walk.Next())
            ++count;
        for (int32_t code : SymbolicCommandCodes()) {
            for (uint32_t i = 0; i < count; ++i) {
                Load(text);
                PreorderWalk walk(root_);
                for (uint32_t k = 0; k < i; ++k)
                    walk.Next();
                state_.current = walk.Node();
                Run(code);
                Run(code);
                ++runs;
            }
        }
    }
    EXPECT_GT(runs, 1000u);
}

}  // namespace

namespace {

// depth nodes of the kind around the leaf, one inside the other: 1/(1+...)
// for fractions, x^(...) for powers, (x+i)*(...) for products.
FormulaNode* Nest(int32_t kind, int depth, FormulaNode* leaf)
{
    FormulaNode* tree = leaf;
    for (int i = 0; i < depth; ++i) {
        switch (kind) {
        case KindFraction: tree = Node(KindFraction, {Num(1), Node(KindSum, {Num(1), tree})}); break;
        case KindPower: tree = Node(KindPower, {Var('x'), tree}); break;
        case KindProduct: tree = Node(KindProduct, {Node(KindSum, {Var('x'), Num(i)}), tree}); break;
        default: tree = Node(kind, {tree}); break;
        }
    }
    return tree;
}

// n terms i*x^i.
FormulaNode* LongSum(int n)
{
    FormulaNode* sum = MakeNode(KindSum, n);
    for (int i = 0; i < n; ++i)
        SetChild(sum, i, Node(KindProduct, {Num(i + 1), Node(KindPower, {Var('x'), Num(i + 1)})}));
    return sum;
}

FormulaNode* Eq(FormulaNode* left, FormulaNode* right)
{
    return Node(KindEquation, {left, right});
}

FormulaNode* Hole()
{
    return Node(KindPlaceholder, {});
}

struct HostileCase {
    const char* name;
    std::function<FormulaNode*()> make;
};

const std::vector<HostileCase>& HostileCases()
{
    static const std::vector<HostileCase> cases = {
        {"a placeholder", [] { return Hole(); }},
        {"a sum with a placeholder", [] { return Node(KindSum, {Var('a'), Hole()}); }},
        {"an equation of placeholders", [] { return Eq(Hole(), Hole()); }},
        {"a placeholder exponent", [] { return Eq(Var('y'), Node(KindPower, {Var('x'), Hole()})); }},
        {"a subscript",
         [] {
             FormulaNode* subscript = Node(KindSubscript, {Var('a'), Node(KindSum, {Var('x'), Num(1)})});
             return Eq(Var('y'), Node(KindProduct, {subscript, Var('x')}));
         }},
        {"an equation of three sides", [] { return Node(KindEquation, {Var('y'), Var('x'), Num(2)}); }},
        {"an equation in an equation", [] { return Eq(Var('y'), Eq(Var('x'), Num(2))); }},
        {"200 terms", [] { return Eq(Var('y'), LongSum(200)); }},
        {"100 parentheses",
         [] { return Eq(Nest(KindParentheses, 100, Node(KindSum, {Var('x'), Num(1)})), Var('y')); }},
        {"100 roots", [] { return Eq(Var('y'), Nest(KindSqrt, 100, Var('x'))); }},
        {"100 minus signs", [] { return Eq(Nest(KindMinus, 100, Var('x')), Var('y')); }},
        {"100 absolute values", [] { return Eq(Var('y'), Nest(KindAbs, 100, Var('x'))); }},
        {"100 logarithms", [] { return Eq(Var('y'), Nest(KindLn, 100, Var('x'))); }},
        {"100 nested fractions", [] { return Eq(Var('y'), Nest(KindFraction, 100, Var('x'))); }},
        {"40 nested powers", [] { return Eq(Var('y'), Nest(KindPower, 40, Var('x'))); }},
        {"12 nested products of sums", [] { return Nest(KindProduct, 12, Var('y')); }},
        {"100 sines", [] { return Eq(Var('y'), Nest(KindSin, 100, Var('x'))); }},
        {"a matrix of equations, sums and powers",
         [] {
             FormulaNode* square = Node(KindPower, {Node(KindSum, {Var('x'), Num(1)}), Num(2)});
             FormulaNode* sum = BigOperator(KindSigma, Var('k'), 'k', 1, 3);
             return Eq(Matrix(2, 2, {Eq(Var('x'), Num(1)), Var('y'), square, sum}), Var('z'));
         }},
    };
    return cases;
}

}  // namespace

// Every command on hostile selections (placeholders, a subscript, odd
// equations, wide and deep formulas, runs of operands in either order, a
// block of matrix cells)
// ends, keeps the tree whole, and one Undo gives back the formula and the
// selection exactly. (The slowest command's processor time is printed: a
// bound on it would hold on one processor and not on a slower one.)
TEST_F(SymbolicCommandTest, EveryCommandOnHostileSelectionsEndsAndIsUndoneExactly)
{
    std::vector<std::string> faults;
    double slowest = 0;
    std::string slowestWhat;
    for (const HostileCase& c : HostileCases()) {
        SetFormula(c.make());
        std::vector<FormulaNode*> nodes;
        for (PreorderWalk walk(root_); walk.Node(); walk.Next())
            nodes.push_back(walk.Node());
        // Wide and deep formulas: a node in every ten, the last among them.
        size_t stride = nodes.size() > 60 ? 10 : 1;
        std::vector<size_t> chosen;
        for (size_t at = 0; at < nodes.size(); at += stride)
            chosen.push_back(at);
        chosen.push_back(nodes.size() - 1);
        for (int32_t code : SymbolicCommandCodes()) {
            for (size_t at : chosen) {
                for (int32_t mode : {SelectionNode, SelectionRun, SelectionCells}) {
                    SetFormula(c.make());
                    PreorderWalk walk(root_);
                    for (size_t k = 0; k < at; ++k)
                        walk.Next();
                    FormulaNode* node = walk.Node();
                    if ((mode == SelectionRun && node->childCount < 2) ||
                        (mode == SelectionCells && node->kind != KindMatrix))
                        continue;
                    state_.current = node;
                    state_.mode = mode;
                    // The run from the last operand back to the first; the
                    // block of every cell.
                    state_.anchor = mode == SelectionRun ? static_cast<int32_t>(node->childCount) - 1 : 0;
                    state_.caret = mode == SelectionCells ? static_cast<int32_t>(node->childCount) - 1 : 0;
                    std::string before = Text();
                    std::vector<uint32_t> path = PathFromRoot(node);
                    size_t undoSteps = state_.undo.size();
                    // The command's own processor time: a busy machine's
                    // waits for a processor are not its.
                    auto start = ThreadCpuClock::now();
                    Run(code);
                    const double seconds = std::chrono::duration<double>(ThreadCpuClock::now() - start).count();
                    std::string what = std::string(c.name) + ", command " + std::to_string(code) + " on node " +
                                       std::to_string(at) + " mode " + std::to_string(mode);
                    if (seconds > slowest) {
                        slowest = seconds;
                        slowestWhat = what;
                    }
                    if (state_.undo.size() != undoSteps + 1 || !UndoLastEdit(&state_)) {
                        faults.push_back(what + ": no undo step");
                        continue;
                    }
                    if (Text() != before || PathFromRoot(state_.current) != path || state_.mode != mode)
                        faults.push_back(what + ": undo gave " + Text() + " selecting " + Selected());
                    AbortFlag = 0;
                    ResetFailureRegister();
                }
            }
        }
    }
    std::printf("slowest: %s, %.3f s\n", slowestWhat.c_str(), slowest);
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}
