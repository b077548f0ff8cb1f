// The derivatives of curves made one after another, as a worker prepares a
// long document's curves: a thread's memo hands a subtree's derivative from
// one curve to the next. Every formula must get, node for node and to the
// last bit and typed digit of every number, the derivative it gets alone
// without the memo, and its values must be those of the derivative written
// out by hand.
#include "evaluation/CompiledFormula.h"
#include "formula/CopyTree.h"
#include "formula/DerivativeMemo.h"
#include "formula/DerivativePasses.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NodePoolSet.h"
#include "formula/NumberNodes.h"
#include "formula/TreeWalk.h"
#include "support/FormulaReader.h"
#include "support/SpecialDoubles.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct CurveCase {
    const char* text;
    // The typed text every number of value typedValue gets; null for none.
    const char* typedText;
    double typedValue;
    double (*slope)(double x);
};

// Families of one shape that differ in their numbers: integers, fractions
// that cancel (2/100) or become whole (100/100) or 0, decimals with typed
// texts that differ while their values do not, numbers past 2^53, pi and e,
// exponents on which the derivative's shape turns (2, 1, 0, 1/2, -1, 2.5),
// numbers inside functions and powers.
const CurveCase kCases[] = {
    {"sin(x+0/100)*x^2-sqrt(x^2+1)/(2+cos(x))", nullptr, 0,
        [](double x) {
            return std::cos(x) * x * x + 2 * x * std::sin(x) -
                (x / std::sqrt(x * x + 1) * (2 + std::cos(x)) + std::sin(x) * std::sqrt(x * x + 1)) /
                ((2 + std::cos(x)) * (2 + std::cos(x)));
        }},
    {"sin(x+2/100)*x^2-sqrt(x^2+1)/(2+cos(x))", nullptr, 0,
        [](double x) {
            return std::cos(x + 0.02) * x * x + 2 * x * std::sin(x + 0.02) -
                (x / std::sqrt(x * x + 1) * (2 + std::cos(x)) + std::sin(x) * std::sqrt(x * x + 1)) /
                ((2 + std::cos(x)) * (2 + std::cos(x)));
        }},
    {"sin(x+100/100)*x^2-sqrt(x^2+1)/(2+cos(x))", nullptr, 0,
        [](double x) {
            return std::cos(x + 1) * x * x + 2 * x * std::sin(x + 1) -
                (x / std::sqrt(x * x + 1) * (2 + std::cos(x)) + std::sin(x) * std::sqrt(x * x + 1)) /
                ((2 + std::cos(x)) * (2 + std::cos(x)));
        }},
    {"cos(x+37/100)*x^2-sqrt(x^2+1)/(2+cos(x))", nullptr, 0,
        [](double x) {
            return -std::sin(x + 0.37) * x * x + 2 * x * std::cos(x + 0.37) -
                (x / std::sqrt(x * x + 1) * (2 + std::cos(x)) + std::sin(x) * std::sqrt(x * x + 1)) /
                ((2 + std::cos(x)) * (2 + std::cos(x)));
        }},
    {"x^2*sin(3*x)", nullptr, 0, [](double x) { return 2 * x * std::sin(3 * x) + 3 * x * x * std::cos(3 * x); }},
    {"x^2*sin(4*x)", nullptr, 0, [](double x) { return 2 * x * std::sin(4 * x) + 4 * x * x * std::cos(4 * x); }},
    {"x^1*sin(4*x)", nullptr, 0, [](double x) { return std::sin(4 * x) + 4 * x * std::cos(4 * x); }},
    {"x^0*sin(4*x)", nullptr, 0, [](double x) { return 4 * std::cos(4 * x); }},
    {"x^(1/2)*sin(4*x)", nullptr, 0,
        [](double x) { return 0.5 / std::sqrt(x) * std::sin(4 * x) + 4 * std::sqrt(x) * std::cos(4 * x); }},
    {"x^(~1)*sin(4*x)", nullptr, 0, [](double x) { return -std::sin(4 * x) / (x * x) + 4 * std::cos(4 * x) / x; }},
    {"x^2.5*sin(4*x)", nullptr, 0,
        [](double x) { return 2.5 * std::pow(x, 1.5) * std::sin(4 * x) + 4 * std::pow(x, 2.5) * std::cos(4 * x); }},
    {"(x^2+1)^(1/2)*ln(2*x)", nullptr, 0,
        [](double x) { return x / std::sqrt(x * x + 1) * std::log(2 * x) + std::sqrt(x * x + 1) / x; }},
    {"(x^2+1)^(1/3)*ln(5*x)", nullptr, 0,
        [](double x) {
            return 2 * x / 3 * std::pow(x * x + 1, -2.0 / 3) * std::log(5 * x) + std::cbrt(x * x + 1) / x;
        }},
    {"0.1*x^3+x", "0.10", 0.1, [](double x) { return 0.3 * x * x + 1; }},
    {"0.1*x^3+x", "0.1", 0.1, [](double x) { return 0.3 * x * x + 1; }},
    {"0.1*x^3+x", nullptr, 0, [](double x) { return 0.3 * x * x + 1; }},
    {"0.25*x^3+x", "0.250", 0.25, [](double x) { return 0.75 * x * x + 1; }},
    // The typed number stays in the derivative as typed.
    {"sin(0.1*x)", "0.10", 0.1, [](double x) { return 0.1 * std::cos(0.1 * x); }},
    {"sin(0.1*x)", "0.1", 0.1, [](double x) { return 0.1 * std::cos(0.1 * x); }},
    {"sin(0.1*x)", nullptr, 0, [](double x) { return 0.1 * std::cos(0.1 * x); }},
    {"123456789012345678*x^2+exp(x/7)", "123456789012345678", 123456789012345678.0,
        [](double x) { return 2 * 123456789012345678.0 * x + std::exp(x / 7) / 7; }},
    {"123456789012345679*x^2+exp(x/7)", "123456789012345679", 123456789012345679.0,
        [](double x) { return 2 * 123456789012345679.0 * x + std::exp(x / 7) / 7; }},
    {"sin(pi*x)+e^(2*x)", nullptr, 0, [](double x) { return kPi * std::cos(kPi * x) + 2 * std::exp(2 * x); }},
    {"sin(pi*x)+e^(3*x)", nullptr, 0, [](double x) { return kPi * std::cos(kPi * x) + 3 * std::exp(3 * x); }},
    {"sin(2*pi*x)+e^(3*x)", nullptr, 0,
        [](double x) { return 2 * kPi * std::cos(2 * kPi * x) + 3 * std::exp(3 * x); }},
};

FormulaNode* CaseTree(const CurveCase& c)
{
    FormulaNode* tree = ReadFormula(c.text);
    if (!tree || !c.typedText)
        return tree;
    for (PreorderWalk walk(tree); walk.Node(); walk.Next()) {
        FormulaNode* node = walk.Node();
        if (node->kind == KindNumber && node->payload.number && node->payload.number->value == c.typedValue) {
            EXPECT_TRUE(SetTypedDecimal(node, c.typedText)) << c.text;
        }
    }
    return tree;
}

// The tree's nodes in pre-order, each number with its value's bits, its
// rounding steps and its typed text.
std::string Exactly(FormulaNode* tree)
{
    std::string text;
    for (PreorderWalk walk(tree); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        text += std::to_string(node->kind) + "/" + std::to_string(node->childCount);
        if (node->kind == KindNumber && node->childCount == 0 && node->payload.number) {
            const NumberPayload& number = *node->payload.number;
            text += " " + std::to_string(std::bit_cast<uint64_t>(number.value)) + " " +
                std::to_string(number.roundingSteps) + " '";
            for (char16_t unit : number.TypedText())
                text += static_cast<char>(unit);
            text += "'";
        } else if (node->kind == KindVariable) {
            text += " " + std::to_string(node->payload.code);
        }
        text += ";";
    }
    return text;
}

// The derivative by x the formula's tree gets alone, outside any memo.
std::string AloneDerivative(const CompiledFormula& formula)
{
    FormulaNode* derivative = MakePartialDerivativeNode(CopyTree(formula.tree), MakeVariableNode('x'));
    EvaluateDerivatives(derivative, nullptr);
    const CompiledFormula alone(derivative, nullptr);
    return Exactly(alone.tree);
}

// Each case made three times over, in table order, as one thread's curves:
// its derivative's tree word for word against the one made alone, and the
// values of its program against the closed form. Empty when all agree.
std::string PrepareEveryCase()
{
    std::string failures;
    for (int round = 0; round < 3; ++round) {
        for (const CurveCase& c : kCases) {
            const CompiledFormula formula(CaseTree(c), nullptr);
            const std::string alone = AloneDerivative(formula);
            std::unique_ptr<CompiledFormula> derivative(formula.MakeDerivative('x'));
            if (!derivative || Exactly(derivative->tree) != alone) {
                failures += std::string(c.text) + " (" + (c.typedText ? c.typedText : "untyped") + "): another tree\n";
                continue;
            }
            CompileFormula(derivative.get());
            for (double x : {-2.5, -1.25, 0.3, 0.75, 1.5, 2.9}) {
                const double expected = c.slope(x);
                if (!std::isfinite(expected))
                    continue;
                const double value = derivative->EvaluateAtXY(x, 0);
                if (!(std::fabs(value - expected) <= 1e-9 * std::max(1.0, std::fabs(expected))))
                    failures += std::string(c.text) + " at " + std::to_string(x) + ": " + std::to_string(value) +
                        " for " + std::to_string(expected) + "\n";
            }
        }
    }
    return failures;
}

TEST(DerivedFormulasTest, EveryFormulaOfAShapeGetsTheDerivativeItGetsAlone)
{
    InitFormulaEngine();
    const int64_t given = RememberedDerivativesGiven();
    EXPECT_EQ(PrepareEveryCase(), "");
    // The memo served: the cases went through it, not around it.
    EXPECT_GT(RememberedDerivativesGiven(), given + 20);
}

TEST(DerivedFormulasTest, WorkersPreparingAtOnceEachGetTheirOwnDerivatives)
{
    InitFormulaEngine();
    constexpr int kWorkers = 4;
    std::vector<std::string> failures(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&failures, w] {
            const OwnNodePools pools;
            failures[w] = pools.Ready() ? PrepareEveryCase() : "no pools";
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (int w = 0; w < kWorkers; ++w)
        EXPECT_EQ(failures[w], "") << "worker " << w;
}

// Inside a sum's binder or with the document's names, a subtree's
// derivative depends on more than the subtree: the memo stays out.
TEST(DerivedFormulasTest, ABinderKeepsTheMemoOut)
{
    InitFormulaEngine();
    const char* texts[] = {"sum(k*x^2, k=1, 3)+x^2*sin(3*x)", "sum(x^k, k=0, 2)+x^2*sin(3*x)"};
    for (int round = 0; round < 3; ++round) {
        for (const char* text : texts) {
            const CompiledFormula formula(ReadFormula(text), nullptr);
            const std::string alone = AloneDerivative(formula);
            const int64_t given = RememberedDerivativesGiven();
            std::unique_ptr<CompiledFormula> derivative(formula.MakeDerivative('x'));
            ASSERT_TRUE(derivative);
            EXPECT_EQ(Exactly(derivative->tree), alone) << text;
            EXPECT_EQ(RememberedDerivativesGiven(), given) << text;
        }
    }
}

}  // namespace
