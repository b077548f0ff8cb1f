// Every symbolic command keeps the value of what it rewrites, in the
// arithmetic the program shows it in: random formulas over x, y and two
// parameters (negative bases of whole, rational and root powers, logarithms,
// |x|, trigonometric functions) are rewritten by each command, and the
// program's own interpreters (real, complex and interval) evaluate the
// formula before and after at the same points. Wherever the original has a
// value the result has the same one. Isolate is checked against the
// equation it solves: each sign of its result satisfies the equation, and
// together they find every root. Tables of formulas and equations that
// stress the rules (even roots of squares, negative bases, logarithms of
// products, periodic functions) take every command on every node, and an
// equation's roots in x must stay its roots.
#include "document/DocLine.h"
#include "document/DocState.h"
#include "evaluation/CompiledFormula.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/PrepareTreeForGraphing.h"
#include "formula/SetDefinitions.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeQuery.h"
#include "formula/TreeWalk.h"
#include "numerics/ComplexValue.h"
#include "support/DocumentLines.h"
#include "support/EditorFixture.h"
#include "support/FormulaReader.h"
#include "support/LinearText.h"
#include "support/RandomFormula.h"
#include "support/TreeFixture.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr int32_t kSimplify = 8192;
constexpr int32_t kExpand = 8194;
constexpr int32_t kCalculate = 8199;
constexpr int32_t kIsolate = 8214;
constexpr int32_t kTransform = 8219;

// The parameters' values: a negative a makes odd roots and logarithms of
// negative numbers, which the complex arithmetic of a formula with
// parameters meets.
constexpr double kA = -2;
constexpr double kB = 0.5;

struct Point {
    double x;
    double y;
};

const Point kPoints[] = {{-1.7, 0.6}, {0.8, -2.3}, {-0.45, -1.15}, {2.2, 1.4}};

bool Close(double a, double b)
{
    return a == b || std::fabs(a - b) <= 1e-7 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

bool Defined(ComplexValue z)
{
    return std::isfinite(z.re) && std::isfinite(z.im);
}

// A copy of the tree with what the compiler does not take (substitutions,
// integrals, derivatives) lowered, as for a line.
FormulaNode* Prepared(const FormulaNode* tree, DocState* doc)
{
    FormulaNode* copy = CopyTree(tree);
    PrepareTreeForGraphing(doc, copy);
    return copy;
}

// A formula compiled in the test's document, as a line or graph would be.
class Evaluated {
public:
    Evaluated(const FormulaNode* tree, DocState* doc) : formula_(Prepared(tree, doc), doc) { CompileFormula(&formula_); }

    double Real(Point p) { return formula_.EvaluateAtXY(p.x, p.y); }
    ComplexValue Complex(Point p) { return formula_.EvaluateComplexAtXY(p.x, p.y); }
    Interval Box(Point p) { return formula_.EvaluateOverBoxXY(p.x, p.x, p.y, p.y); }

private:
    CompiledFormula formula_;
};

std::string ComplexText(ComplexValue z)
{
    return std::to_string(z.re) + (z.im < 0 ? "" : "+") + std::to_string(z.im) + "i";
}

// Where the formula has a real value, each arithmetic gives the other
// formula that value: the real and complex interpreters, and the interval
// interpreter's enclosure (where it has one).
std::string Disagreement(double value, Evaluated& other, Point p)
{
    std::string at = " at x=" + std::to_string(p.x) + " y=" + std::to_string(p.y);
    double real = other.Real(p);
    if (!Close(value, real))
        return "real " + std::to_string(value) + " became " + std::to_string(real) + at;
    ComplexValue complex = other.Complex(p);
    if (!Close(value, complex.re) || !Close(0, complex.im))
        return "real " + std::to_string(value) + " became complex " + ComplexText(complex) + at;
    Interval box = other.Box(p);
    double slack = 1e-7 * std::max(1.0, std::fabs(value));
    if (!std::isnan(box.lo) && !std::isnan(box.hi) && !(box.lo - slack <= value && value <= box.hi + slack))
        return "interval [" + std::to_string(box.lo) + ", " + std::to_string(box.hi) + "] misses " +
            std::to_string(value) + at;
    return "";
}

// A real value in the point arithmetics with a finite enclosure: one
// reached through an infinity (exp(-1/0) is 0 in real arithmetic only) is
// not a value.
bool HasValue(Evaluated& formula, Point p, double* value)
{
    *value = formula.Real(p);
    Interval box = formula.Box(p);
    return std::isfinite(*value) && Defined(formula.Complex(p)) && std::isfinite(box.lo) && std::isfinite(box.hi);
}

// Some part of the formula is infinite at the point (0^(-1/3)): real
// arithmetic goes on with the infinity, complex arithmetic does not.
bool PassesThroughInfinity(FormulaNode* tree, DocState* doc, Point p)
{
    for (PreorderWalk walk(tree); walk.Node(); walk.Next()) {
        if (std::isinf(Evaluated(walk.Node(), doc).Real(p)))
            return true;
    }
    return false;
}

// Counts the points where the original has a value in *compared. Where
// narrowing is allowed, a result undefined in every arithmetic (a factor
// moved into a denominator, at a zero of that factor) is no difference.
std::string Difference(const FormulaNode* before, const FormulaNode* after, DocState* doc, int* compared,
                       std::span<const Point> points = kPoints, bool narrowingAllowed = false)
{
    Evaluated one(before, doc);
    Evaluated other(after, doc);
    for (Point p : points) {
        double value = 0;
        if (HasValue(one, p, &value)) {
            double real = other.Real(p);
            if (narrowingAllowed && !Defined(other.Complex(p)) && (std::isnan(real) || Close(real, value)))
                continue;
            ++*compared;
            std::string disagreement = Disagreement(value, other, p);
            if (!disagreement.empty())
                return disagreement;
        }
    }
    return "";
}

// The two statements the analysis makes of a plus-or-minus: every sign
// plus, every sign minus (a sign copied into a condition is the same sign).
std::vector<FormulaNode*> EverySign(const FormulaNode* solution)
{
    FormulaNode* plus = CopyTree(solution);
    FormulaNode* minus = CopyTree(solution);
    ResolvePlusMinusAsPlus(plus);
    ResolvePlusMinusAsMinus(minus);
    return {plus, minus};
}

// A plus-or-minus inside another: its signs combine in more ways than the
// two statements take.
bool HasNestedSigns(const FormulaNode* solution)
{
    for (PreorderWalk walk(const_cast<FormulaNode*>(solution)); walk.Node(); walk.Next()) {
        if (walk.Node()->kind != KindPlusOrMinus)
            continue;
        for (const FormulaNode* up = walk.Node()->parent; up; up = up->parent) {
            if (up->kind == KindPlusOrMinus)
                return true;
        }
    }
    return false;
}

// Exchanging neighbours is algebra among terms and factors only; elsewhere
// (a base and its exponent) it is an edit.
bool IsAlgebraOn(int32_t command, const FormulaNode* node)
{
    const FormulaNode* parent = node->parent;
    return (command != 8456 && command != 8457) ||
        (parent && (parent->kind == KindSum || parent->kind == KindProduct));
}

class CommandsKeepValuesTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        AppendParameterLine(doc_, 'a', kA);
        AppendParameterLine(doc_, 'b', kB);
    }

    // The lines' nodes are given back before the fixture counts blocks.
    void TearDown() override
    {
        doc_.FreeLines();
        doc_.CollectParameterLines();
        EditorTest::TearDown();
    }

    // The nodes of the formula in pre-order.
    std::vector<FormulaNode*> Nodes()
    {
        std::vector<FormulaNode*> nodes;
        for (PreorderWalk walk(root_); walk.Node(); walk.Next())
            nodes.push_back(walk.Node());
        return nodes;
    }

    // Each command on each node of a fresh copy of the original in turn
    // (where the command is algebra on it and the filter lets it), and on
    // the runs of two and more operands a shift-arrow selects in an
    // operator row of three or more; then the check with a text saying what
    // was done.
    void OnEveryNode(const FormulaNode* original, const std::function<bool(int32_t command)>& filter,
                     const std::function<void(const std::string& what)>& check)
    {
        SetFormula(CopyTree(original));
        std::vector<FormulaNode*> nodes = Nodes();
        for (int32_t command : SymbolicCommandCodes()) {
            for (size_t at = 0; at < nodes.size(); ++at) {
                int32_t operands = static_cast<int32_t>(nodes[at]->childCount);
                std::vector<std::pair<int32_t, int32_t>> runs = {{0, 0}};
                if (operands >= 3 && SyntaxClassOf(nodes[at]) == SyntaxClass::Infix)
                    runs.insert(runs.end(), {{0, 1}, {1, operands - 1}});
                for (auto [first, last] : runs) {
                    SetFormula(CopyTree(original));
                    state_.current = Nodes()[at];
                    if (!IsAlgebraOn(command, state_.current) || !filter(command))
                        continue;
                    std::string selected = Selected();
                    if (last > 0) {
                        state_.mode = SelectionRun;
                        state_.caret = first;
                        state_.anchor = last;
                        selected += " operands " + std::to_string(first) + "-" + std::to_string(last);
                    }
                    Run(command);
                    check("command " + std::to_string(command) + " on " + selected + " of " +
                          LinearText(original) + " -> " + Text());
                }
            }
        }
    }
};

// Each command on the whole formula and on a random part of it.
TEST_F(CommandsKeepValuesTest, EveryCommandKeepsTheValueOfRandomFormulas)
{
    const int32_t commands[] = {kSimplify, kExpand, kCalculate, kTransform, 8448, 8449, 8451, 8452, 8454, 8455,
                                8456, 8457};
    RandomFormula formulas(96);
    std::mt19937 random(2026);
    int checked = 0;
    int compared = 0;
    std::vector<std::string> faults;
    for (int n = 0; n < 700; ++n) {
        FormulaNode* original = formulas.Unrestricted(3);
        for (int32_t command : commands) {
            SetFormula(CopyTree(original));
            std::vector<FormulaNode*> nodes = Nodes();
            bool whole = command < 8448 && n % 2 == 0;
            state_.current = whole ? root_ : nodes[random() % nodes.size()];
            if (!IsAlgebraOn(command, state_.current))
                continue;
            Run(command);
            std::string difference = Difference(original, root_, &doc_, &compared);
            ++checked;
            if (!difference.empty() && faults.size() < 20)
                faults.push_back("command " + std::to_string(command) + ": " + LinearText(original) + " -> " +
                                 Text() + ": " + difference);
        }
        FreeTree(original);
    }
    EXPECT_GT(checked, 5000);
    // Most originals have a value at most points.
    EXPECT_GT(compared, 2 * checked);
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

// One rule for every arithmetic: a formula of numbers that has a real value
// has it in complex and interval arithmetic too, and the same formula with
// parameters of those values (which runs in complex arithmetic) has it.
TEST_F(CommandsKeepValuesTest, ALiteralAndAParameterOfOneValueAgree)
{
    RandomFormula formulas(1996);
    std::vector<std::string> faults;
    int checked = 0;
    for (int n = 0; n < 1500 && faults.size() < 20; ++n) {
        FormulaNode* withParameters = formulas.Unrestricted(3);
        if (!ContainsSymbol(withParameters, 'a') && !ContainsSymbol(withParameters, 'b')) {
            FreeTree(withParameters);
            continue;
        }
        FormulaNode* withNumbers = CopyTree(withParameters);
        for (PreorderWalk walk(withNumbers); walk.Node(); walk.Next()) {
            FormulaNode* node = walk.Node();
            if (node->kind == KindVariable && (node->payload.code == 'a' || node->payload.code == 'b')) {
                double value = node->payload.code == 'a' ? kA : kB;
                ReplaceNode(value < 0 ? Node(KindMinus, {Num(-value)}) : Num(value), node);
                walk.SkipSubtree();
            }
        }
        Evaluated numbers(withNumbers, &doc_);
        Evaluated parameters(withParameters, &doc_);
        for (Point p : kPoints) {
            double value = 0;
            if (!HasValue(numbers, p, &value))
                continue;
            ++checked;
            std::string fault = Disagreement(value, numbers, p);
            if (fault.empty()) {
                ComplexValue z = parameters.Complex(p);
                if (!Close(value, z.re) || !Close(0, z.im))
                    fault = "with parameters " + ComplexText(z);
            }
            if (!fault.empty() && !PassesThroughInfinity(withNumbers, &doc_, p)) {
                faults.push_back(LinearText(withNumbers) + " = " + std::to_string(value) + ": " + fault);
                break;
            }
        }
        FreeTree(withParameters);
        FreeTree(withNumbers);
    }
    EXPECT_GT(checked, 500);
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

// y = F(x) for F a chain of invertible steps around x; Isolate on x gives
// x = G(y), maybe with plus-or-minus. Each sign of G is a solution where it
// has a value, and for every x the signs of G at F(x) give x back: no root
// is lost. Periodic steps are checked for the first only.
TEST_F(CommandsKeepValuesTest, IsolateFindsEveryRootAndOnlyRoots)
{
    std::mt19937 random(4242);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const double xs[] = {-2.6, -1.3, -0.4, 0.35, 0.9, 1.7, 3.1};
    std::vector<std::string> faults;
    int solved = 0;
    int nestedResults = 0;
    for (int n = 0; n < 1500 && faults.size() < 20; ++n) {
        FormulaNode* side = Var('x');
        bool periodic = false;
        for (int step = 1 + pick(3); step > 0; --step) {
            switch (pick(10)) {
            case 0: side = Node(KindSum, {side, Num(1 + pick(3))}); break;
            case 1: side = Node(KindProduct, {Node(KindMinus, {Num(2)}), side}); break;
            case 2: side = Node(KindPower, {side, Num(2 + pick(3))}); break;
            case 3:
                side = Node(KindPower, {side, Node(KindFraction, {Num(1 + pick(2)), Num(3)})});
                break;
            case 4: side = Node(KindAbs, {side}); break;
            case 5: side = Node(KindLn, {side}); break;
            case 6: side = Node(KindPower, {Var('e'), side}); break;
            case 7: side = Node(KindSqrt, {side}); break;
            case 8: side = Node(KindPower, {side, Node(KindMinus, {Num(2)})}); break;
            default:
                side = Node(pick(2) ? KindSin : KindAtan, {side});
                periodic = true;
                break;
            }
        }
        FormulaNode* equation = Node(KindEquation, {Var('y'), side});
        std::string text = LinearText(equation);
        SetFormula(CopyTree(equation));
        Select("x");
        Run(kIsolate);
        if (root_->kind != KindEquation || root_->childCount != 2 || LinearText(root_->children[0]) != "x") {
            faults.push_back(text + " was not solved: " + Text());
            FreeTree(equation);
            continue;
        }
        ++solved;
        std::vector<FormulaNode*> solutions = EverySign(root_->children[1]);
        bool nested = HasNestedSigns(root_->children[1]);
        nestedResults += nested ? 1 : 0;
        Evaluated function(side, &doc_);
        std::vector<std::unique_ptr<Evaluated>> inverses;
        for (FormulaNode* solution : solutions)
            inverses.push_back(std::make_unique<Evaluated>(solution, &doc_));
        for (double x : xs) {
            double y = function.Real({x, 0});
            if (!std::isfinite(y))
                continue;
            bool found = false;
            for (auto& inverse : inverses) {
                double root = inverse->Real({0, y});
                if (!std::isfinite(root))
                    continue;
                double back = function.Real({root, 0});
                if (!Close(back, y) && std::fabs(back - y) > 1e-6 * std::max(1.0, std::fabs(y)))
                    faults.push_back(text + ": " + Text() + " gives x=" + std::to_string(root) + " at y=" +
                                     std::to_string(y) + ", where the equation's side is " + std::to_string(back));
                found = found || std::fabs(root - x) <= 1e-6 * std::max(1.0, std::fabs(x));
            }
            if (!found && !periodic && !nested)
                faults.push_back(text + ": " + Text() + " loses the root x=" + std::to_string(x) + " of y=" +
                                 std::to_string(y));
        }
        for (FormulaNode* solution : solutions)
            FreeTree(solution);
        FreeTree(equation);
    }
    EXPECT_GT(solved, 1000);
    // Two even powers over a base of either sign are rare among the chains.
    EXPECT_LT(nestedResults, solved / 10);
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

}  // namespace

namespace {

// Formulas that stress the rules the random ones meet seldom: even roots of
// squares, powers of powers over negative bases, logarithms of products and
// quotients of negative factors, a variable over itself, trigonometric
// identities and their inverses, rational functions and nested fractions.
const char* const kStressFormulas[] = {
    "sqrt(x^2)",
    "sqrt(x^2*y^2)",
    "sqrt(x^4)",
    "sqrt(x^2,4)",
    "sqrt(x^6,3)",
    "(x^2)^(1/2)",
    "(x^4)^(1/4)",
    "(x^2)^(3/2)",
    "(x^3)^(1/3)",
    "(x^2)^(1/3)",
    "(x^(1/3))^3",
    "(x^(1/2))^2",
    "(x^2)^y",
    "(x^y)^2",
    "(x*y)^(1/2)",
    "(x*y)^(1/3)",
    "(x/y)^(1/2)",
    "sqrt(x*y)",
    "sqrt(x/y)",
    "sqrt(x)*sqrt(y)",
    "sqrt(x,3)*sqrt(y,3)",
    "x^(1/2)*y^(1/2)",
    "x^a*x^b",
    "(x*y)^a",
    "ln(x*y)",
    "ln(x/y)",
    "ln(x^2)",
    "ln(x^3)",
    "ln(x^y)",
    "log(x*y)",
    "log(x^2,2)",
    "ln(a*x)",
    "ln(abs(x)*abs(y))",
    "e^(ln(x))",
    "ln(e^x)",
    "e^(2*ln(x))",
    "x/x",
    "(x*y)/(x*y^2)",
    "x^2/x",
    "(x^2-y^2)/(x-y)",
    "(x^2-1)/(x+1)",
    "1/(1/x)",
    "1/(1+1/(1+1/x))",
    "(x/y)/(y/x)",
    "(1/x+1/y)/(x+y)",
    "x^0",
    "0^x",
    "x^(-2)*x^2",
    "sin(x)^2+cos(x)^2",
    "sin(2*x)",
    "cos(x)^2-sin(x)^2",
    "tan(x)*cos(x)",
    "asin(sin(x))",
    "acos(cos(x))",
    "atan(tan(x))",
    "sin(asin(x))",
    "sin(-x)+cos(-x)",
    "abs(x*y)",
    "abs(x)^2",
    "abs(x/y)",
    "sqrt(x^2)/x",
    "(x+y)^3",
    "(x-y)^(-2)",
    "(x+1)^2-(x-1)^2",
    "(x+y)*(x-y)-x^2",
    "(sqrt(x)+sqrt(y))^2",
    "(x^(1/3)+1)^2",
    "a^x*a^y",
    "(a*x)^2",
    "(-x)^(1/3)",
    "(-x)^2",
    "-x^(1/2)",
    "x^(2/4)",
    "(x^(2/3))^(3/2)",
    "x^(1/3)*x^(2/3)",
    "(x^(-1))^(1/2)",
    "sqrt(1/x)",
    "abs(x)/x",
    "log(x^2,x)",
    "x^(log(y,x))",
    "ln(sqrt(x))",
    "ln(1/x)",
    "ln(x^(-2))",
    "sin(x)/cos(x)",
    "tan(x)^2+1",
    "sin(x+y)",
    "cos(x-y)",
    "cos(2*x)",
    "acos(-x)",
    "asin(-x)",
    "atan(1/x)",
    "sqrt(x^2+2*x+1)",
    "sqrt((x-1)^2)",
    "sqrt(-x)*sqrt(-x)",
    "(x^3)^(2/3)",
    "(x^(3/2))^2",
    "1/(x-y)-1/(y-x)",
    "(x^2-4)/(x-2)",
    "(x+y)^2*(x-y)^2",
    "log(x*y,b)",
    "x^y*x^(-y)",
    "(x^a)^b",
    "(x^b)^a",
    "sqrt(x^a)",
    "(x^2*y)^(1/2)",
    "(x^2/y^2)^(1/2)",
    "(x^3*y^3)^(1/3)",
    "e^(ln(x)+ln(y))",
    "ln(e^x*e^y)",
    "(-8)^(1/3)*x",
    "(-1)^(2/6)*x",
    "2^(x+1)/2^x",
    "sin(x)^2",
    "cos(x)^3",
    "x/(x*y)",
    "(x*y+x)/x",
    "x^(1/3)/x",
    "abs(x)^(1/2)*abs(x)^(1/2)",
    "x+y+x^2-y^2",
    "x*y*x^(1/3)*y^(2/3)",
    "sqrt(x)*sqrt(y)*sqrt(x*y)",
    "ln(x)+ln(y)-ln(x*y)",
    "x^2-2*x*y+y^2",
    "sin(x)^2+cos(x)^2+sin(y)",
    "x*sum(k*x^k,k=1,4)",
    "sum(sqrt(x^2)*k,k=1,3)",
    "sum(ln(x*k),k=1,3)",
    "product(x+k,k=1,3)",
    "product(sqrt(x^2),k=1,2)",
    "integral(t*x,t,0,1)+x",
    "integral(sqrt(t^2+1)*x,t,~1,1)",
    "substitution(y^2,y=x+1)",
    "substitution(sqrt(y^2),y=x)",
    "choice(5,2)*x",
    "5!*x",
    "abs(x-y)+abs(y-x)",
    "x^(1+x^(2+x^(3+x)))",
    "x^(y+1)",
    "(x+1)^(2+sqrt(x^2))",
    "sum(k*x,k=1,y)",
    "product(x+k,k=1,y)",
    "sum(k*x,k=y,3)",
    "sinh(x)^2-cosh(x)^2",
    "cosh(2*x)",
    "sinh(x+y)",
    "tanh(x)*cosh(x)",
    "asinh(sinh(x))",
    "acosh(cosh(x))",
    "log(x,y)",
    "log(x^y,2)",
    "log(x*y,x)",
    "sqrt(x)^3",
    "(x^2)^(3/4)",
    "(x^4)^(3/4)",
    "sqrt(x^2,6)^3",
    "sec(x)^2-tan(x)^2",
    "csc(x)*sin(x)",
    "cot(x)*tan(x)",
    "sin(x)^4-cos(x)^4",
    "abs(sin(x))^2",
    "sqrt(sin(x)^2)",
    "e^(x*ln(y))",
    "y^x*y^(-x)",
    "(y^2)^x",
    "(x^y)^(1/y)",
    "x^(2*y)",
    "(x*y)^2/(x^2)",
};

const Point kStressPoints[] = {{-1.7, 0.6},   {0.8, -2.3},   {-0.45, -1.15},   {2.2, 1.4},     {-3.1, -2.9},
                               {1e-4, -2e-4}, {-1e-4, 2.5},  {0.9999, -0.99}, {-0.9999, 0.3}, {-2, -0.5},
                               {0.35, 2.7},   {3.3, 0.05}};

}  // namespace

// Every command on every node of each stress formula keeps its value
// wherever the original and the result have one.
TEST_F(CommandsKeepValuesTest, EveryCommandOnEveryNodeOfStressFormulasKeepsTheValue)
{
    std::vector<std::string> faults;
    int checked = 0;
    int compared = 0;
    for (const char* text : kStressFormulas) {
        FormulaNode* original = ReadFormula(text);
        ASSERT_NE(original, nullptr) << text;
        OnEveryNode(original, [](int32_t) { return true; }, [&](const std::string& what) {
            ++checked;
            std::string difference = Difference(original, root_, &doc_, &compared, kStressPoints, true);
            if (!difference.empty())
                faults.push_back(what + ": " + difference);
        });
        FreeTree(original);
    }
    EXPECT_GT(compared, 4 * checked);
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

// Simplify carries out a derivative in x of each stress function; the result
// has the slope of the function, by central differences of its own values,
// wherever the function is smooth about the point.
TEST_F(CommandsKeepValuesTest, DerivativesOfStressFunctionsHaveTheirSlope)
{
    const char* const functions[] = {
        "sqrt(x^2)",  "abs(x)*x",     "ln(x^2)",       "(x^2)^(1/3)", "x^x",          "sqrt(x,3)",
        "asin(x)",    "atan(1/x)",    "x^(-1)*ln(abs(x))", "(x^3)^(1/3)", "ln(x*y)", "sqrt(x*y)",
        "x^y",        "(x^2)^y",      "abs(x)^(1/2)",  "e^(x*ln(abs(x)))", "sin(x)^2+cos(x)^2", "x/x",
        "1/(1+1/x)",  "(-x)^(1/3)",   "sqrt(x)^2",     "log(x^2,2)",  "acos(x)*tan(x)", "(x+y)^3",
    };
    const Point points[] = {{-1.7, 0.6}, {0.8, -2.3}, {-0.45, -1.15}, {2.2, 1.4}, {-2.9, -0.3}, {0.3, 2.1}};
    constexpr double kStep = 1e-5;
    std::vector<std::string> faults;
    int compared = 0;
    for (const char* text : functions) {
        FormulaNode* function = ReadFormula(text);
        ASSERT_NE(function, nullptr) << text;
        // y depends on x in a total derivative: with y the derivative is partial.
        bool partial = ContainsSymbol(function, 'y');
        Load(("1+function(" + std::string(partial ? "oppartial" : "optotal") + "(x)," + text + ")").c_str());
        Run(kSimplify);
        std::string result = Text();
        if (result.find("optotal") != std::string::npos || result.find("oppartial") != std::string::npos)
            faults.push_back(std::string(text) + ": the derivative is left in " + result);
        Evaluated f(function, &doc_);
        Evaluated slope(root_, &doc_);
        for (Point p : points) {
            double ahead = 0;
            double behind = 0;
            double here = 0;
            // Smooth about the point: a value on both sides and differences
            // of both halves that agree.
            if (!HasValue(f, {p.x + kStep, p.y}, &ahead) || !HasValue(f, {p.x - kStep, p.y}, &behind) ||
                !HasValue(f, p, &here))
                continue;
            double right = (ahead - here) / kStep;
            double left = (here - behind) / kStep;
            if (std::fabs(right - left) > 1e-3 * std::max(1.0, std::fabs(right)))
                continue;
            ++compared;
            double expected = 1 + (ahead - behind) / (2 * kStep);
            double shown = slope.Real(p);
            if (!(std::fabs(shown - expected) <= 1e-5 * std::max(1.0, std::fabs(expected))))
                faults.push_back(std::string(text) + ": " + result + " is " + std::to_string(shown) + " at x=" +
                                 std::to_string(p.x) + " y=" + std::to_string(p.y) + ", the slope plus 1 is " +
                                 std::to_string(expected));
        }
        FreeTree(function);
    }
    EXPECT_GT(compared, 60);
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

namespace {

// Equations that stress the rules in every command, Isolate most: even
// powers and roots with two roots or one, absolute values, logarithms of
// squares, the variable on both sides, periodic functions, fractions.
const char* const kStressEquations[] = {
    "x^2=4",           "x^2=y",         "y=x^2-1",        "x^2=y^2",      "sqrt(x)=y",       "abs(x)=y",
    "abs(x-1)=y+1",    "x^2=x",         "x*y=y^2",        "x^3=y",        "x^4=y+2",         "x^(2/3)=y",
    "x^(1/3)=y",       "sqrt(x,3)=y",   "sqrt(x^2)=y",    "(x^2)^(1/2)=y", "e^x=y",          "ln(x^2)=y",
    "ln(x)+ln(2)=y",   "log(x,2)=y",    "2^x=y+3",        "cos(x)=y/4",   "sin(x)=y/4",      "tan(x)=y",
    "1/x=y",           "(x+1)/(x-1)=y", "y/x=x",          "x^(-2)=y+3",   "2*x+1=3*x-y",     "(x-1)^2=y+1",
    "x^2-2*x=y",       "sqrt(x+2)=x+y", "x+y=sqrt(x^2)",  "1/(1+1/x)=y",  "(x*y)^(1/2)=y+3", "ln(x*y)=1",
    "sum(x*k,k=1,3)=y", "product(x+k,k=1,2)=y+1", "x^2+y^2=4",    "x*y=1",        "sqrt(x^2+1)=y+2", "e^(x^2)=y+2",
    "ln(abs(x))=y",    "x^(1/3)+x=y",   "1/x^2=y+3",      "asin(x)=y/4",  "acos(x)=y/4",     "atan(x)=y/4",
    "cosh(x)=y+3",     "sinh(x)=y",     "tanh(x)=y/4",    "sec(x)=y",     "csc(x)=y",        "cot(x)=y",
    "2^(x^2)=y+3",     "abs(x)+abs(x-1)=y+2", "sin(2*x)+1=y/2", "cos(x)^2=y/4", "tan(x/2)=y",  "sin(x)^2=y/4",
    "(~2)^x=y+3",      "(~8)^(1/x)=y",  "x^(1/3)=y^3",   "(-x)^3=y",      "a^x=y",
};

const double kStressLevels[] = {-2.3, -0.7, 0.4, 1.6, 3.2};

struct Sides {
    Sides(const FormulaNode* equation, DocState* doc)
        : left(equation->children[0], doc), right(equation->children[1], doc)
    {
    }

    // Left minus right, and the larger size of the two.
    double Residual(Point p, double* size)
    {
        double l = left.Real(p);
        double r = right.Real(p);
        *size = std::max({1.0, std::fabs(l), std::fabs(r)});
        return l - r;
    }

    bool Holds(Point p)
    {
        double size = 0;
        double residual = Residual(p, &size);
        return std::isfinite(size) && std::fabs(residual) <= 1e-6 * size;
    }

    Evaluated left;
    Evaluated right;
};

// The roots in x in [-3.95, 3.95] at the level y where the sides change
// sign and meet, not at a pole.
std::vector<double> RootsInX(Sides& sides, double y)
{
    std::vector<double> roots;
    double size = 0;
    double before = sides.Residual({-3.95, y}, &size);
    for (int i = 1; i <= 790; ++i) {
        double x = -3.95 + i * 0.01;
        double now = sides.Residual({x, y}, &size);
        if (std::isfinite(before) && std::isfinite(now) && (before < 0) != (now < 0)) {
            double low = x - 0.01;
            double high = x;
            bool lowNegative = before < 0;
            for (int step = 0; step < 60; ++step) {
                double middle = (low + high) / 2;
                double r = sides.Residual({middle, y}, &size);
                if (!std::isfinite(r))
                    break;
                ((r < 0) == lowNegative ? low : high) = middle;
            }
            double root = (low + high) / 2;
            // A root a hair off a round number is that number (the 0 of a
            // side defined for x >= 0 only).
            double round = std::round(root * 1e6) / 1e6;
            if (std::fabs(root - round) < 1e-10)
                root = round;
            if (sides.Holds({root, y}))
                roots.push_back(root);
        }
        before = now;
    }
    return roots;
}

// The statements a result makes: each reading of its signs, as a line
// reads them, and the period counter n (a name the original does not use)
// from -2 to 2.
std::vector<FormulaNode*> Statements(const FormulaNode* result, const FormulaNode* original)
{
    std::vector<FormulaNode*> signs;
    for (uint32_t reading = 0; reading < CountPlusMinusReadings(result); ++reading) {
        signs.push_back(CopyTree(result));
        ResolvePlusMinusReading(signs.back(), reading);
    }
    if (ContainsSymbol(original, 'n') || !ContainsSymbol(result, 'n'))
        return signs;
    std::vector<FormulaNode*> statements;
    for (FormulaNode* sign : signs) {
        for (int n = -2; n <= 2; ++n) {
            FormulaNode* copy = CopyTree(sign);
            for (PreorderWalk walk(copy); walk.Node();) {
                FormulaNode* node = walk.Node();
                walk.Next();
                if (node->kind == KindVariable && node->payload.code == 'n')
                    ReplaceNode(n < 0 ? Node(KindMinus, {Num(-n)}) : Num(n), node);
            }
            statements.push_back(copy);
        }
        FreeTree(sign);
    }
    return statements;
}

}  // namespace

// Every command on every node of each stress equation keeps its roots in x
// at a few levels of y: each root of the original is a root of the result
// (of one of its signs and periods), and each root of the result is one of
// the original where the original has a value.
TEST_F(CommandsKeepValuesTest, EveryCommandOnEveryNodeOfStressEquationsKeepsTheRoots)
{
    std::vector<std::string> faults;
    int roots = 0;
    for (const char* text : kStressEquations) {
        FormulaNode* original = ReadFormula(text);
        ASSERT_NE(original, nullptr) << text;
        Sides originalSides(original, &doc_);
        std::vector<std::vector<double>> originalRoots;
        for (double y : kStressLevels)
            originalRoots.push_back(RootsInX(originalSides, y));
        // Isolating a constant (the 2 of x^2 = 4) solves for none of the
        // variables.
        auto solvesForAVariable = [this](int32_t command) {
            return command != kIsolate || ContainsSymbol(state_.current, 'x') || ContainsSymbol(state_.current, 'y');
        };
        OnEveryNode(original, solvesForAVariable, [&](const std::string& what) {
            if (root_->kind != KindEquation || root_->childCount != 2) {
                faults.push_back(what + ": no longer an equation");
                return;
            }
            std::vector<FormulaNode*> statements = Statements(root_, original);
            std::vector<std::unique_ptr<Sides>> results;
            for (FormulaNode* statement : statements)
                results.push_back(std::make_unique<Sides>(statement, &doc_));
            for (size_t level = 0; level < std::size(kStressLevels); ++level) {
                double y = kStressLevels[level];
                for (double x : originalRoots[level]) {
                    ++roots;
                    bool kept = std::any_of(results.begin(), results.end(),
                                            [&](auto& sides) { return sides->Holds({x, y}); });
                    if (!kept)
                        faults.push_back(what + ": loses the root x=" + std::to_string(x) + " at y=" +
                                         std::to_string(y));
                }
                for (auto& sides : results) {
                    for (double x : RootsInX(*sides, y)) {
                        double size = 0;
                        double residual = originalSides.Residual({x, y}, &size);
                        if (std::isfinite(residual) && !originalSides.Holds({x, y}))
                            faults.push_back(what + ": gains the root x=" + std::to_string(x) + " at y=" +
                                             std::to_string(y));
                    }
                }
            }
            for (FormulaNode* statement : statements)
                FreeTree(statement);
        });
        FreeTree(original);
    }
    EXPECT_GT(roots, 1000);
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

namespace {

using Rational = boost::multiprecision::cpp_rational;
using Whole = boost::multiprecision::cpp_int;

// A decimal text ("0.1", "-2.5e-3") as the exact fraction it writes.
std::optional<Rational> DecimalFraction(const std::string& text)
{
    size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    at += negative ? 1 : 0;
    Whole digits = 0;
    long scale = 0;
    bool point = false;
    bool any = false;
    for (; at < text.size() && text[at] != 'e'; ++at) {
        if (text[at] == '.' || text[at] == ',') {
            point = true;
        } else if (text[at] >= '0' && text[at] <= '9') {
            digits = digits * 10 + (text[at] - '0');
            scale -= point ? 1 : 0;
            any = true;
        } else {
            return std::nullopt;
        }
    }
    if (!any)
        return std::nullopt;
    if (at < text.size())
        scale += std::stol(text.substr(at + 1));
    const Whole ten = boost::multiprecision::pow(Whole(10), static_cast<unsigned>(std::labs(scale)));
    Rational value = scale >= 0 ? Rational(digits * ten) : Rational(digits, ten);
    return negative ? -value : value;
}

// What a number node stands for: its text where it has one, else the
// shortest decimal that reads as its double.
std::optional<Rational> NumberFraction(const FormulaNode* node)
{
    const NumberPayload* number = node->payload.number;
    std::string text;
    for (char16_t unit : number->TypedText())
        text.push_back(static_cast<char>(unit));
    if (text.empty()) {
        if (!std::isfinite(number->value))
            return std::nullopt;
        char shortest[32];
        text.assign(shortest, std::to_chars(shortest, shortest + sizeof shortest, number->value).ptr);
    }
    return DecimalFraction(text);
}

// The exact value of a formula of numbers, sums, products, quotients and
// whole powers at x (none for any other form, or a division by 0).
std::optional<Rational> ExactAt(const FormulaNode* node, const Rational& x)
{
    auto child = [&](uint32_t i) { return ExactAt(node->children[i], x); };
    switch (node->kind) {
    case KindNumber:
        return NumberFraction(node);
    case KindVariable:
        return node->payload.code == 'x' ? std::optional<Rational>(x) : std::nullopt;
    case KindParentheses:
        return node->childCount == 1 ? child(0) : std::nullopt;
    case KindMinus: {
        std::optional<Rational> a = child(0);
        return a ? std::optional<Rational>(-*a) : std::nullopt;
    }
    case KindSum:
    case KindProduct: {
        Rational total = node->kind == KindSum ? 0 : 1;
        for (uint32_t i = 0; i < node->childCount; ++i) {
            std::optional<Rational> a = child(i);
            if (!a)
                return std::nullopt;
            total = node->kind == KindSum ? Rational(total + *a) : Rational(total * *a);
        }
        return total;
    }
    case KindFraction: {
        std::optional<Rational> a = child(0);
        std::optional<Rational> b = child(1);
        if (!a || !b || *b == 0)
            return std::nullopt;
        return Rational(*a / *b);
    }
    case KindPower: {
        std::optional<Rational> base = child(0);
        std::optional<Rational> exponent = child(1);
        if (!base || !exponent || denominator(*exponent) != 1 || abs(numerator(*exponent)) > 8 ||
            (*base == 0 && *exponent <= 0))
            return std::nullopt;
        const long n = static_cast<long>(numerator(*exponent));
        Rational power = 1;
        for (long k = 0; k < std::labs(n); ++k)
            power *= *base;
        return n < 0 ? Rational(1 / power) : power;
    }
    default:
        return std::nullopt;
    }
}

std::string FractionText(const std::optional<Rational>& value)
{
    return value ? value->str() : "no value";
}

// The value has a decimal that ends and fits the 24 characters a typed
// number holds.
bool HeldByANumber(const Rational& value)
{
    Whole rest = denominator(value);
    unsigned twos = 0;
    unsigned fives = 0;
    for (; rest % 2 == 0; rest /= 2)
        ++twos;
    for (; rest % 5 == 0; rest /= 5)
        ++fives;
    if (rest != 1)
        return false;
    const unsigned places = std::max(twos, fives);
    const Whole scaled = abs(numerator(value)) * boost::multiprecision::pow(Whole(10), places) / denominator(value);
    return scaled.str().size() + (places > 0 ? 1 : 0) + (value < 0 ? 1 : 0) + (scaled.str().size() <= places ? 1 : 0) <= 24;
}

constexpr int32_t kDifferentiate = -1;

// Where double arithmetic on the decimals is not exact, every command
// writes the exact decimal, or leaves what no number holds as it was.
// Each expectation is the exact value worked by hand: 3 * 1/10 = 3/10,
// (11/10)^2 = 121/100, 123456789 * 987654321 = 121932631112635269.
TEST_F(CommandsKeepValuesTest, CommandsFoldDecimalsExactly)
{
    const struct {
        int32_t command;
        const char* input;
        const char* selected;
        const char* expected;
    } cases[] = {
        {kSimplify, "0.1+0.2", nullptr, "0.3"},
        {kSimplify, "0.7+0.1", nullptr, "0.8"},
        {kSimplify, "3*0.1", nullptr, "0.3"},
        {kSimplify, "0.1*0.1*0.1", nullptr, "0.001"},
        {kSimplify, "1/3*3", nullptr, "1"},
        {kSimplify, "1.1^2", nullptr, "1.21"},
        {kSimplify, "1.0000000000000001-1", nullptr, "1e-16"},
        {kSimplify, "2.5-1.0000000000000001", nullptr, "1.4999999999999999"},
        {kSimplify, "-(0.1+0.2)", nullptr, "-0.3"},
        {kSimplify, "123456789*987654321", nullptr, "121932631112635269"},
        {kSimplify, "0.1*x+0.2*x", nullptr, "0.3*x"},
        {kSimplify, "x^0.1*x^0.2", nullptr, "x^0.3"},
        {kSimplify, "1/10+0.2", nullptr, "3/10"},
        // A double 1 that says 1.0000000000000001 is no 1 to drop.
        {kSimplify, "1.0000000000000001*x", nullptr, "1.0000000000000001*x"},
        {kSimplify, "x^1.0000000000000001", nullptr, "x^1.0000000000000001"},
        // No number holds 1.0000000000000001^2 (33 digits): it stays.
        {kSimplify, "1.0000000000000001^2", nullptr, "1.0000000000000001^2"},
        {kExpand, "0.1*(x+0.2)", nullptr, "0.1*x+0.02"},
        {kExpand, "(x+0.1)^2", nullptr, "x^2+0.2*x+0.01"},
        {kDifferentiate, "function(optotal(x),0.1*x^3)", nullptr, "0.3*x^2"},
        {kDifferentiate, "function(optotal(x),x^1.1)", nullptr, "1.1*x^0.1"},
        {kDifferentiate, "function(optotal(x),x^1.0000000000000001)", nullptr, "1.0000000000000001*x^1e-16"},
        {kCalculate, "0.1+0.2", nullptr, "0.3"},
        {kCalculate, "floor(4.35*100)", nullptr, "435"},
        {kCalculate, "mod(7.5,0.1)", nullptr, "0"},
        {kCalculate, "1.0000000000000001-1", nullptr, "1e-16"},
        {kCalculate, "x+(0.1+0.2)", "0.1+0.2", "x+0.3"},
        // Determinants and inverses of plain numbers in fractions.
        {kSimplify, "matrix(2,2,0.1,0.2,0.3,0.4)^(-1)", nullptr, "matrix(2,2,-20,10,15,-5)"},
        {kSimplify, "matrix(2,2,1,2,3,4)^(-1)", nullptr, "matrix(2,2,-2,1,1.5,-0.5)"},
        {kSimplify, "matrix(2,2,1,2,3,3)^(-1)", nullptr, "matrix(2,2,-1,2/3,1,-(1/3))"},
        {kSimplify, "Det(matrix(2,2,0.1,0.2,0.3,0.4))", nullptr, "-0.02"},
        {kSimplify, "Det(matrix(2,2,1.0000000000000001,0.2,0.3,0.4))", nullptr, "0.34000000000000004"},
        {kSimplify, "matrix(2,2,0.1,0.2,0.3,0.4)*vector(0.1,0.2)", nullptr, "vector(0.05,0.11)"},
        {8449, "x*x^0.2", "x", "x^1.2"},
        {8449, "0.1*[y+0.2*x]", "0.1", "0.1*y+0.02*x"},
        {8448, "0.1*x+0.2*x", "x", "(0.1+0.2)*x"},
    };
    for (const auto& c : cases) {
        Load(c.input);
        if (c.selected) {
            ASSERT_TRUE(Select(c.selected)) << c.input;
        }
        Run(c.command == kDifferentiate ? kSimplify : c.command);
        EXPECT_EQ(Text(), c.expected) << "command " << c.command << " on " << c.input;
    }
}

// Commands keep the exact value of formulas of decimals whose double
// arithmetic rounds: the value before and after, at x = 7/10, computed in
// fractions, is the same number. Calculate may round only a value whose
// decimal does not end, to the 17 digits it writes.
TEST_F(CommandsKeepValuesTest, CommandsKeepTheExactValueOfDecimalFormulas)
{
    const char* const leaves[] = {"0.1", "0.2", "0.3", "0.7", "1.1", "2.5", "0.05", "3", "x", "x",
                                  "1.0000000000000001", "123456789", "0.30000000000000001"};
    const int32_t commands[] = {kSimplify, kExpand, kCalculate, 8448, 8449, 8451, 8452, 8454, 8455};
    const Rational x(7, 10);
    std::mt19937 random(119);
    auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    std::function<std::string(int)> formula = [&](int depth) -> std::string {
        if (depth == 0 || pick(4) == 0)
            return leaves[pick(std::size(leaves))];
        switch (pick(5)) {
        case 0: return "(" + formula(depth - 1) + "+" + formula(depth - 1) + ")";
        case 1: return "(" + formula(depth - 1) + "-" + formula(depth - 1) + ")";
        case 2: return formula(depth - 1) + "*" + formula(depth - 1);
        case 3: return "(" + formula(depth - 1) + ")/(" + formula(depth - 1) + ")";
        default: return "(" + formula(depth - 1) + ")^" + std::to_string(2 + pick(2));
        }
    };
    int compared = 0;
    std::vector<std::string> faults;
    for (int n = 0; n < 400 && faults.size() < 20; ++n) {
        const std::string text = formula(3);
        Load(text.c_str());
        const std::optional<Rational> before = ExactAt(root_, x);
        if (!before)
            continue;
        const size_t nodes = Nodes().size();
        for (int32_t command : commands) {
            Load(text.c_str());
            state_.current = command < 8448 && n % 2 == 0 ? root_ : Nodes()[pick(nodes)];
            if (!IsAlgebraOn(command, state_.current))
                continue;
            const std::string selected = Selected();
            Run(command);
            const std::optional<Rational> after = ExactAt(root_, x);
            if (!after)
                continue;
            ++compared;
            bool same = *after == *before;
            if (!same && command == kCalculate && !HeldByANumber(*before))
                same = abs(*after - *before) <= abs(*before) / Rational(Whole(1) << 52);
            if (!same)
                faults.push_back("command " + std::to_string(command) + " on " + selected + " of " + text + " -> " +
                                 Text() + ": " + FractionText(before) + " became " + FractionText(after));
        }
    }
    EXPECT_GT(compared, 1000);
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

}  // namespace
