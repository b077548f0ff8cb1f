#include "CoreUtilities/MemoryBudget.h"
#include "formula/CopyTree.h"
#include "formula/ExactValue.h"
#include "formula/FoldedNumber.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/Simplifier.h"
#include "formula/SimplifierSwitches.h"
#include "formula/TreeWalk.h"
#include "support/InterpretedValue.h"
#include "support/LinearText.h"
#include "support/RandomFormula.h"
#include "support/FormulaReader.h"
#include "support/TreeEvaluator.h"
#include "support/TreeFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

class SimplifierTest : public TreeTest {};

struct Case {
    const char* input;
    const char* expected;
};

// The text of the input after the operation, which must keep its value.
std::string Rewritten(const char* text, void (*operation)(FormulaNode*))
{
    FormulaNode* tree = ReadFormula(text);
    if (!tree)
        return "unreadable";
    FormulaNode* before = CopyTree(tree);
    operation(tree);
    EXPECT_TRUE(IsConsistent(tree)) << text;
    EXPECT_TRUE(SameValues(before, tree)) << text;
    std::string written = LinearText(tree);
    FreeTree(before);
    FreeTree(tree);
    return written;
}

void ExpectRewrites(const std::initializer_list<Case>& cases, void (*operation)(FormulaNode*))
{
    for (const Case& c : cases)
        EXPECT_EQ(Rewritten(c.input, operation), c.expected) << c.input;
}

TEST_F(SimplifierTest, NormalForms)
{
    ExpectRewrites(
        {
            // Numbers end last in a sum, folded with fractions of numbers.
            {"3+x+2", "x+5"},
            {"1/2+1/3", "5/6"},
            {"1/2+3", "7/2"},
            {"x+0", "x"},
            {"2*3*x", "6*x"},
            {"0*x", "0"},
            {"1*x", "x"},
            {"x*(-y)", "-(x*y)"},
            {"2*(-y)", "-(2*y)"},
            {"(-x)*(-y)", "x*y"},
            {"-(a+b)", "-a-b"},
            {"-(-x)", "x"},
            // Powers and roots.
            {"x^0", "1"},
            {"x^1", "x"},
            {"2^10", "1024"},
            {"2^(-1)", "2^(-1)"},
            {"i^2", "-1"},
            {"i^3", "-i"},
            {"i^(-1)", "-i"},
            {"i^8", "1"},
            {"(x*y)^2", "x^2*y^2"},
            {"(x/y)^2", "x^2/y^2"},
            {"(x^2)^3", "x^6"},
            {"(-x)^2", "x^2"},
            {"(-8)^(1/3)", "(-1)^(1/3)*8^(1/3)"},
            {"1^x", "1"},
            // 0 to a power not yet known may be 1 (x = 0) or no number.
            {"0^x", "0^x"},
            {"0^2.5", "0"},
            {"sqrt(16)", "4"},
            {"sqrt(8)", "sqrt(8)"},
            {"sqrt(27,3)", "3"},
            {"sqrt(64,3)", "64^(1/3)"},
            {"sqrt(x)", "sqrt(x)"},
            // Fractions.
            {"6/4", "3/2"},
            {"(2*x)/4", "x/2"},
            {"-6/4", "-(3/2)"},
            {"0/x", "0"},
            {"x/1", "x"},
            {"0/0", "0/0"},
            {"x/(-y)", "-(x/y)"},
            {"a/b*c/d", "a*c/(b*d)"},
            {"x*(y/z)", "x*y/z"},
            {"(a/b)/(c/d)", "a*d/(b*c)"},
            {"(a/b)/c", "a/(b*c)"},
            {"a/(b/c)", "a*c/b"},
            // Function values.
            {"sin(pi)", "0"},
            {"cos(pi)", "-1"},
            {"cos(3*pi)", "-1"},
            {"sin((3*pi)/2)", "-1"},
            {"cos((3*pi)/2)", "0"},
            {"sin(pi/2)", "1"},
            {"cos(pi/2)", "0"},
            {"3!", "6"},
            {"0!", "1"},
            {"5!", "5!"},
            {"ln(e)", "1"},
            {"ln(1)", "0"},
            {"exp(0)", "1"},
            {"log(1)", "0"},
            {"log(1,2)", "0"},
            {"mod(7,3)", "1"},
            {"mod(-7,3)", "2"},
            {"min(2,5)", "2"},
            {"max(2,5)", "5"},
            {"sn(3,2)", "300"},
            {"a=(b=c)", "a=b=c"},
        },
        SimplifyAndCleanUp);
}

TEST_F(SimplifierTest, NormalFormsBeforeTheSignCleanUp)
{
    ExpectRewrites(
        {
            {"sqrt(8)", "8^(1/2)"},
            {"-6/4", "-3/2"},
            {"2*(-y)", "-2*y"},
            {"x-3", "x-3"},
            {"-(x-3)", "-x+3"},
            {"optotal(x,1)", "optotal(x)"},
        },
        SimplifyTree);
}

TEST_F(SimplifierTest, DivisionsByZeroAreNotFolded)
{
    // 0 to a negative power and a remainder by 0 have no value to fold to.
    ExpectRewrites({{"0^(-1)", "0^(-1)"}, {"mod(7,0)", "mod(7,0)"}, {"x/0", "x/0"}}, SimplifyAndCleanUp);
}

TEST_F(SimplifierTest, ExpandFlagDistributesAndExpands)
{
    SwitchSetting expanding(ExpandFlag, 1);
    ExpectRewrites(
        {
            {"(x+1)^2", "x^2+2*x+1"},
            {"2*(a+b)", "2*a+2*b"},
            {"(a+b)*(c+d)", "a*c+a*d+b*c+b*d"},
            {"(a-b)^3", "a^3-(3*b*a^2)+3*a*b^2-b^3"},
            {"x-2*x", "-x"},
            {"(x+y)^2-(x-y)^2", "4*x*y"},
            {"(x+1)^24", "(x+1)^24"},
            {"(x+1)^(1/2)", "sqrt(x+1)"},
        },
        SimplifyAndCleanUp);
}

TEST_F(SimplifierTest, EachSwitchClearedLeavesItsRewrite)
{
    {
        SwitchSetting unsorted(SortFactorsFlag, 0);
        ExpectRewrites({{"x*2*a", "2*x*a"}, {"b*A", "b*A"}}, SimplifyAndCleanUp);
    }
    {
        SwitchSetting kept(DistributePowersFlag, 0);
        ExpectRewrites({{"(x*y)^2", "(x*y)^2"}, {"(x^2)^3", "(x^2)^3"}, {"(-x)^2", "(-x)^2"}}, SimplifyAndCleanUp);
    }
    {
        SwitchSetting apart(CollectLikeTermsFlag, 0);
        ExpectRewrites({{"x+x", "x+x"}, {"2*x+3*x", "2*x+3*x"}}, SimplifyAndCleanUp);
    }
    // Cleared switches come back.
    EXPECT_EQ(ExpandFlag, 0);
    EXPECT_EQ(DistributePowersFlag, 1);
    EXPECT_EQ(SortFactorsFlag, 1);
    EXPECT_EQ(CollectLikeTermsFlag, 1);
}

TEST_F(SimplifierTest, SwitchesBelongToTheirThread)
{
    // The analysis changes switches on its own thread; the user-interface
    // thread's commands keep seeing the defaults.
    unsigned char seen[4] = {};
    std::thread analysis([&] {
        seen[0] = ExpandFlag;
        seen[1] = DistributePowersFlag;
        seen[2] = SortFactorsFlag;
        seen[3] = CollectLikeTermsFlag;
        SortFactorsFlag = 0;
        DistributePowersFlag = 0;
    });
    analysis.join();
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(seen[2], 1);
    EXPECT_EQ(seen[3], 1);
    EXPECT_EQ(SortFactorsFlag, 1);
    EXPECT_EQ(DistributePowersFlag, 1);
}

// sin, cos and tan at every whole number n of quarter turns, however the
// angle is written: the closed forms by n mod 4, tan's poles left as
// written. Each n is typed as n pi/2, as (n/2) pi and, when even, as
// (n/2) pi whole; negative n and n past the doubles' whole numbers too.
TEST_F(SimplifierTest, SinCosAndTanAtEveryQuarterTurn)
{
    const char* const sine[4] = {"0", "1", "0", "-1"};
    const char* const cosine[4] = {"1", "0", "-1", "0"};
    const char* const tangent[4] = {"0", "", "0", ""};
    auto expect = [](const std::string& call, const char* value) {
        const std::string written = Rewritten(call.c_str(), SimplifyTree);
        // An empty value: a pole, which stays a tangent.
        if (*value)
            EXPECT_EQ(written, value) << call;
        else
            EXPECT_EQ(written.rfind("tan(", 0), 0u) << call << " -> " << written;
    };
    for (int n = -9; n <= 9; ++n) {
        const int quarter = ((n % 4) + 4) % 4;
        const std::string decimal =
            (n < 0 ? "-" : "") + std::to_string(std::abs(n) / 2) + (std::abs(n) % 2 ? ".5" : ".0");
        std::vector<std::string> angles = {std::to_string(n) + "*pi/2", "(" + std::to_string(n) + "/2)*pi",
                                           decimal + "*pi"};
        if (n % 2 == 0)
            angles.push_back(std::to_string(n / 2) + "*pi");
        for (const std::string& angle : angles) {
            expect("sin(" + angle + ")", sine[quarter]);
            expect("cos(" + angle + ")", cosine[quarter]);
            expect("tan(" + angle + ")", tangent[quarter]);
        }
    }
    ExpectRewrites(
        {
            {"sin(-pi)", "0"},
            {"cos(-pi)", "-1"},
            {"sin(-(pi/2))", "-1"},
            {"sin(-pi/2)", "-1"},
            {"cos(pi*3/2)", "0"},
            {"sin(0)", "0"},
            {"tan(0)", "0"},
            {"cos(0)", "1"},
            // No quarter turn: left alone.
            {"sin(pi/3)", "sin(pi/3)"},
            {"cos(pi/4)", "cos(pi/4)"},
            {"sin(1)", "sin(1)"},
            {"sin(pi*x)", "sin(pi*x)"},
            {"sin(pi^2)", "sin(pi^2)"},
            {"cos(pi/0)", "cos(pi/0)"},
        },
        SimplifyTree);
    // Past the doubles' whole numbers, where the doubles' sine is no guide:
    // n = 123456789012345678901 is 1 mod 4 though its double is 0 mod 4;
    // 2 * 10^20 is 0 mod 4.
    for (const Case& c : std::initializer_list<Case>{{"sin(123456789012345678901*pi/2)", "1"},
                                                     {"cos(123456789012345678901*pi/2)", "0"},
                                                     {"cos(100000000000000000000*pi)", "1"}}) {
        FormulaNode* tree = ReadFormula(c.input);
        ASSERT_NE(tree, nullptr) << c.input;
        // The reader keeps doubles alone: each number gets back the digits
        // typed for it, as the editor keeps them.
        const std::string input = c.input;
        for (PreorderWalk walk(tree); FormulaNode* node = walk.Node(); walk.Next()) {
            if (node->kind != KindNumber || std::fabs(node->payload.number->value) < 1e15)
                continue;
            const size_t at = input.find_first_of("123456789", input.find('('));
            const std::string digits = input.substr(at, input.find('*') - at);
            const std::string typed = (node->payload.number->value < 0 ? "-" : "") + digits;
            KeepDecimalText(node, typed.c_str(), typed.size());
        }
        SimplifyTree(tree);
        EXPECT_EQ(LinearText(tree), c.expected) << c.input;
        FreeTree(tree);
    }
    // A caller that normalises one level meets forms the whole pass would
    // not leave: 2 pi/2 and pi*n.
    for (int n = -5; n <= 5; ++n) {
        for (int32_t kind : {KindSin, KindCos}) {
            FormulaNode* half = Node(kind, {Node(KindFraction, {Node(KindProduct, {Num(n), Var(1)}), Num(2)})});
            FormulaNode* whole = Node(kind, {Node(KindProduct, {Var(1), Num(n)})});
            FoldQuarterTurn(half);
            FoldQuarterTurn(whole);
            ASSERT_EQ(half->kind, KindNumber) << n;
            ASSERT_EQ(whole->kind, KindNumber) << n;
            const int q = ((n % 4) + 4) % 4, w = ((2 * n % 4) + 4) % 4;
            EXPECT_EQ(half->payload.number->value, std::stod(kind == KindSin ? sine[q] : cosine[q])) << n;
            EXPECT_EQ(whole->payload.number->value, std::stod(kind == KindSin ? sine[w] : cosine[w])) << n;
            EXPECT_FALSE(std::signbit(half->payload.number->value) && half->payload.number->value == 0);
            FreeTree(half);
            FreeTree(whole);
        }
    }
}

TEST_F(SimplifierTest, NumbersBeyondTheIntegersAreNotWhole)
{
    // No value that int32 cannot hold is ever converted to it.
    ExpectRewrites(
        {
            {"x^1e10", "x^10000000000"},
            {"2^1e10", "2^10000000000"},
            {"2^NaN", "2^NaN"},
            {"i^1e10", "i^10000000000"},
            {"i^Infinity", "i^Infinity"},
            {"sqrt(1e10)", "sqrt(10000000000)"},
            {"sqrt(1e10,2)", "sqrt(10000000000)"},
            {"sqrt(8,1e10)", "8^(1/10000000000)"},
            {"sqrt(NaN)", "sqrt(NaN)"},
            {"sqrt(Infinity,3)", "Infinity^(1/3)"},
            {"sqrt(1,2147483647)", "1"},
            {"6/1e10", "6/10000000000"},
            {"1e10!", "10000000000!"},
            {"mod(1e10,3)", "1"},
            {"mod(Infinity,3)", "mod(Infinity,3)"},
            {"(-3e10)^(1/2)", "sqrt(-1)*sqrt(30000000000)"},
        },
        SimplifyAndCleanUp);
}

TEST_F(SimplifierTest, LongNestedSumsEnd)
{
    // 10,000 terms with a nested sum of one more: the nested sum cannot be
    // taken in, and the rules go on past it.
    FormulaNode* sum = MakeNode(KindSum, 10000);
    for (uint32_t k = 0; k < 9999; ++k) {
        sum->children[k] = Var(256 + k);
        sum->children[k]->parent = sum;
    }
    sum->children[9999] = Node(KindSum, {Var(20000), Num(1)});
    sum->children[9999]->parent = sum;
    SimplifyTree(sum);
    EXPECT_EQ(sum->kind, KindSum);
    EXPECT_EQ(sum->childCount, 10000);
    EXPECT_TRUE(IsConsistent(sum));
    FreeTree(sum);

    // x + (x + (x + ...)) 10,001 deep.
    FormulaNode* deep = Var('x');
    for (int k = 0; k < 10000; ++k)
        deep = Node(KindSum, {Var('x'), deep});
    SimplifyTree(deep);
    EXPECT_EQ(LinearText(deep), "10001*x");
    FreeTree(deep);
}

TEST_F(SimplifierTest, NothingChangesWhenComputationsMustStop)
{
    FormulaNode* tree = ReadFormula("2*3*x+x");
    AbortFlag = 1;
    SimplifyTree(tree);
    AbortFlag = 0;
    EXPECT_EQ(LinearText(tree), "2*3*x+x");
    FreeTree(tree);
}

TEST_F(SimplifierTest, RandomFormulasKeepTheirValues)
{
    RandomFormula formulas(2024);
    for (int expand = 0; expand < 2; ++expand) {
        SwitchSetting expanding(ExpandFlag, static_cast<unsigned char>(expand));
        for (int n = 0; n < 400; ++n) {
            FormulaNode* tree = formulas.Any(3);
            FormulaNode* before = CopyTree(tree);
            SimplifyAndCleanUp(tree);
            ASSERT_TRUE(IsConsistent(tree));
            TestPoint point{{'x', 0.7}, {'y', 1.3}, {'z', 2.1}};
            Complex a = EvaluateTree(before, point);
            if (std::isfinite(a.real()) && std::isfinite(a.imag()) && std::abs(a) < 1e6) {
                EXPECT_TRUE(SameValues(before, tree)) << LinearText(before) << " -> " << LinearText(tree);
                // The same by the interpreter that graphs the formula.
                EXPECT_TRUE(SameInterpretedValues(before, tree));
            }
            FreeTree(before);
            FreeTree(tree);
        }
    }
}

// A number node of an exact value: its double, and its decimal as text where
// the double's shortest decimal is another number; a fraction of two where
// no decimal ends or fits. Small values and values past the machine words
// (2^64 + 1) alike; the expectations are the fractions' decimals worked out
// in exact arithmetic.
TEST_F(SimplifierTest, ExactValuesBecomeTheNumbersThatHoldThem)
{
    auto power = [](unsigned base, unsigned exponent) -> ExactInteger {
        return boost::multiprecision::pow(ExactInteger(base), exponent);
    };
    const auto described = [](const auto& self, const FormulaNode* node) -> std::string {
        if (!node)
            return "null";
        if (IsNumberNode(node)) {
            char value[32];
            std::snprintf(value, sizeof value, "%.17g", node->payload.number->value);
            std::string text;
            for (char16_t t : node->payload.number->TypedText())
                text += static_cast<char>(t);
            return std::string(value) + "|" + text;
        }
        if (node->kind == KindFraction && node->childCount == 2)
            return "(" + self(self, node->children[0]) + ")/(" + self(self, node->children[1]) + ")";
        if (node->kind == KindMinus && node->childCount == 1)
            return "-" + self(self, node->children[0]);
        return "other";
    };
    const struct {
        ExactRational value;
        const char* expected;
    } cases[] = {
        {ExactRational(49, 4), "12.25|"},
        {ExactRational(3, 10), "0.29999999999999999|"},
        {ExactRational(-7, 8), "-0.875|"},
        {ExactRational(0), "0|"},
        {ExactRational(1, 3), "(1|)/(3|)"},
        {ExactRational(1, 1024), "0.0009765625|"},
        {ExactRational(1, power(2, 23)), "1.1920928955078125e-07|"},
        {ExactRational(123456789, 1000), "123456.789|"},
        {ExactRational(power(10, 22)), "1e+22|"},
        {ExactRational(power(10, 23)), "9.9999999999999992e+22|"},
        {ExactRational(power(10, 22) + 1), "1e+22|10000000000000000000001"},
        {ExactRational(power(2, 64) + 1), "1.8446744073709552e+19|18446744073709551617"},
        {ExactRational(power(2, 64) + 1, 2), "9.2233720368547758e+18|9223372036854775808.5"},
        {ExactRational(power(2, 63) + 1, power(5, 20)), "(9.2233720368547758e+18|9223372036854775809)/(95367431640625|)"},
        // 2^70 is its double, but its 22 digits are more than a number
        // without text shows (its first 17): the number keeps them as text.
        {ExactRational(-power(2, 70), 3), "-(1.1805916207174113e+21|1180591620717411303424)/(3|)"},
        {ExactRational(-power(2, 70) - 1, 3), "-(1.1805916207174113e+21|1180591620717411303425)/(3|)"},
    };
    for (const auto& c : cases) {
        FormulaNode* node = MakeExactNode(c.value);
        EXPECT_EQ(described(described, node), c.expected) << c.value;
        FreeTree(node);
    }
}

// A number is the decimal its text says where the text reads as its double,
// and otherwise its double's shortest decimal (a text left behind by a
// changed value says nothing); it holds its value exactly where that decimal
// is the double.
TEST_F(SimplifierTest, ANumberIsItsTextWhereTheTextReadsAsItsDouble)
{
    const struct {
        const char16_t* text;
        double value;
        ExactRational exact;
        bool holds;
    } cases[] = {
        {u"0.5", 0.5, ExactRational(1, 2), true},
        {u"1234.125", 1234.125, ExactRational(9873, 8), true},
        {u"0.1", 0.1, ExactRational(1, 10), false},
        {u"1.0000000000000001", 1.0, ExactRational(ExactInteger("10000000000000001"), ExactInteger("10000000000000000")), false},
        {u"", 0.375, ExactRational(3, 8), true},
        {u"0.5", 0.25, ExactRational(1, 4), true},
        {u"0.1", 0.5, ExactRational(1, 2), true},
        {u"0.3", 0.1, ExactRational(1, 10), false},
        // Whole numbers, typed or not, up to 2^53 and past it.
        {u"42", 42, ExactRational(42), true},
        {u"12", 5, ExactRational(5), true},
        {u"", -7, ExactRational(-7), true},
        {u"", -0.0, ExactRational(0), true},
        {u"9007199254740991", 0x1p53 - 1, ExactRational(ExactInteger("9007199254740991")), true},
        {u"9007199254740992", 0x1p53, ExactRational(ExactInteger("9007199254740992")), true},
        {u"9007199254740993", 0x1p53, ExactRational(ExactInteger("9007199254740993")), false},
        {u"", 0x1p60, ExactRational(ExactInteger("1152921504606846976")), true},
    };
    for (const auto& c : cases) {
        FormulaNode* number = MakeNumberNode(c.value);
        ASSERT_NE(number, nullptr);
        std::u16string text(c.text);
        ASSERT_TRUE(SetTypedText(number, text));
        EXPECT_EQ(ExactValueOf(number), std::optional<ExactRational>(c.exact)) << std::string(text.begin(), text.end());
        EXPECT_EQ(HoldsExactValue(number->payload.number), c.holds) << std::string(text.begin(), text.end());
        FreeTree(number);
    }
}

// Plain numbers have an exact value however they nest; a name anywhere, even
// one that cancels, leaves none.
TEST_F(SimplifierTest, ExactValuesOfPlainNumbersAlone)
{
    const struct {
        const char* text;
        std::optional<ExactRational> exact;
    } cases[] = {
        {"1+2*3", ExactRational(7)},
        {"10^17+1-10^17", ExactRational(1)},
        {"[1/4]^2", ExactRational(1, 16)},
        {"-[0.1+0.2]", ExactRational(-3, 10)},
        {"x+1", std::nullopt},
        {"x-x", std::nullopt},
        {"1.5*sin(x)", std::nullopt},
        {"2^[1+x]", std::nullopt},
    };
    for (const auto& c : cases) {
        FormulaNode* tree = ReadFormula(c.text);
        ASSERT_NE(tree, nullptr) << c.text;
        EXPECT_EQ(ExactValueOf(tree), c.exact) << c.text;
        FreeTree(tree);
    }
}

TEST_F(SimplifierTest, KindPredicates)
{
    EXPECT_TRUE(IsInfixOperatorKind(KindProduct));
    EXPECT_TRUE(IsInfixOperatorKind(KindBranch));
    EXPECT_FALSE(IsInfixOperatorKind(KindPower));
    EXPECT_FALSE(IsInfixOperatorKind(KindPartialDerivative));
    EXPECT_TRUE(IsSumOrProductOperatorKind(KindSigma));
    EXPECT_FALSE(IsSumOrProductOperatorKind(KindSum));
    EXPECT_TRUE(IsAsciiLetter('Z'));
    EXPECT_FALSE(IsAsciiLetter(0x3B1));
    EXPECT_TRUE(IsNamedSymbolCode(6));
    EXPECT_FALSE(IsNamedSymbolCode(7));
}

}  // namespace
