// Every symbolic command keeps the value of what it rewrites, in the
// arithmetic the program shows it in: random formulas over x, y and two
// parameters (negative bases of whole, rational and root powers, logarithms,
// |x|, trigonometric functions) are rewritten by each command, and the
// program's own interpreters (real, complex and interval) evaluate the
// formula before and after at the same points. Wherever the original has a
// value the result has the same one. Isolate is checked against the
// equation it solves: each sign of its result satisfies the equation, and
// together they find every root.
#include "document/DocLine.h"
#include "document/DocState.h"
#include "evaluation/CompiledFormula.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/SetDefinitions.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeQuery.h"
#include "formula/TreeWalk.h"
#include "numerics/ComplexValue.h"
#include "support/DocumentLines.h"
#include "support/EditorFixture.h"
#include "support/LinearText.h"
#include "support/RandomFormula.h"
#include "support/TreeFixture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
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

// A formula compiled in the test's document, as a line or graph would be.
class Evaluated {
public:
    Evaluated(const FormulaNode* tree, DocState* doc) : formula_(CopyTree(tree), doc) { CompileFormula(&formula_); }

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

// Counts the points where the original has a value in *compared.
std::string Difference(const FormulaNode* before, const FormulaNode* after, DocState* doc, int* compared)
{
    Evaluated one(before, doc);
    Evaluated other(after, doc);
    for (Point p : kPoints) {
        double value = 0;
        if (HasValue(one, p, &value)) {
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
            // Exchanging neighbours is algebra among terms and factors only;
            // elsewhere (a base and its exponent) it is an edit.
            const FormulaNode* parent = state_.current->parent;
            if ((command == 8456 || command == 8457) &&
                !(parent && (parent->kind == KindSum || parent->kind == KindProduct)))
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
