/*
 * Tests the writer that turns formula trees into one-line text, covering numbers, names, quoted
 * text, operators, matrices and big operators, and where it must add parentheses so that the text
 * reads back as the same tree. Trees are built directly with small helpers over Node and written
 * through LinearText, with a flag choosing how parentheses nodes appear. Numbers without text are
 * checked against the C library's shortest round-trip decimal. The grouping table is also tested
 * on its own. Further tests cover a decimal-comma locale, a very deep chain, writing into an
 * already open text buffer, and refusal when memory pools are exhausted.
 */
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/TextBufferStack.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/LinearFormulaText.h"
#include "formula/NameRegistry.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "support/CommaLocale.h"
#include "support/LinearText.h"
#include "support/TreeFixture.h"
#include "platform/NumberText.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

namespace {

using LinearFormulaTextTest = TreeTest;

// Used for both signs of infinity, including as the base of a power.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Each helper makes one node of the named kind over the given children. The tests free only the
// root of the finished tree.
FormulaNode* Sum(std::initializer_list<FormulaNode*> terms) { return Node(KindSum, terms); }
FormulaNode* Prod(std::initializer_list<FormulaNode*> factors) { return Node(KindProduct, factors); }
FormulaNode* Neg(FormulaNode* a) { return Node(KindMinus, {a}); }
FormulaNode* Over(FormulaNode* a, FormulaNode* b) { return Node(KindFraction, {a, b}); }
FormulaNode* Pow(FormulaNode* a, FormulaNode* b) { return Node(KindPower, {a, b}); }
FormulaNode* Paren(FormulaNode* a) { return Node(KindParentheses, {a}); }

// make builds a fresh tree on each call, so each case is written and freed on its own. name labels
// the failure trace.
struct WriterCase {
    const char* name;
    std::function<FormulaNode*()> make;
    const char* text;
};

// bracket goes straight to LinearText. The bracket test shows that it changes how Paren nodes are
// written.
void ExpectTexts(std::initializer_list<WriterCase> cases, bool bracket = false)
{
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        FormulaNode* tree = c.make();
        EXPECT_EQ(LinearText(tree, bracket), c.text);
        FreeTree(tree);
    }
}

// The fewest significant digits that read back as x, and that decimal, by
// the C library's own rounding and reading.
std::string ShortestScientific(double x)
{
    char text[64];
    // Precisions run from 1 to 17 significant digits, stopping at the first %e text that strtod
    // reads back as exactly x. Seventeen digits are always enough for a double, so text ends
    // holding a readable decimal. For example, 0.5 already stops at p = 1 with "5e-01".
    for (int p = 1; p <= 17; ++p) {
        std::snprintf(text, sizeof text, "%.*e", p - 1, x);
        if (std::strtod(text, nullptr) == x)
            break;
    }
    return text;
}

// x's exact integer, from its binary digits: m * 2^k with m whole.
std::string ExactInteger(double x)
{
    int k = 0;
    // frexp gives x = fraction * 2^k with fraction in [0.5, 1). Scaling the fraction by 2^53 gives
    // a whole m with x = m * 2^(k-53), and a left shift or an exact division by 2^(53-k) then
    // yields the integer. For 2^70: fraction 0.5, k 71, m = 2^52, k-53 = 18, and 2^52 << 18 =
    // 2^70.
    const double fraction = std::frexp(x, &k);
    boost::multiprecision::cpp_int m(static_cast<long long>(std::ldexp(fraction, 53)));
    k -= 53;
    if (k >= 0)
        m <<= k;
    else
        m /= boost::multiprecision::cpp_int(1) << -k;
    return m.str();
}

// Significant digits of a decimal ("-1.25e+03" is "125").
std::string Significand(const std::string& text)
{
    std::string digits;
    // Only the digits before any 'e' are kept, and then leading and trailing zeros are stripped.
    // So "1e+21" and "1000000000000000000000" both give "1", which lets texts in different
    // notations be compared.
    for (char c : text.substr(0, text.find('e'))) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits;
}

// A number without text written by each writer that writes all its digits
// (the linear text of copying and of documents, a result or read-out at 17
// digits) is its exact value: a whole number that a number's text holds (24
// characters) as its exact integer where that is its shortest decimal (no
// longer than the shortest with an exponent); else
// the shortest decimal that reads back as the same double, rounded, never
// its first 17 digits cut off (2^70 is 1180591620717411303424, not
// 1.1805916207174112e+21).
TEST_F(LinearFormulaTextTest, NumbersWithoutTextAreWrittenAsTheirExactValue)
{
    const double values[] = {0x1p53, 0x1p53 + 1, 0x1p70, -0x1p70, 3 * 0x1p70, 1e21, 1e22, 1e23, 1e300, 5e-324,
                             -5e-324, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 123456789.0009765625, 1e16, 0x1p79};
    // DisplayDigits is global, so it is set to 17 for the loop and restored afterwards. The loop
    // uses only EXPECTs, so the restore is always reached.
    const int32_t digits = DisplayDigits;
    DisplayDigits = 17;
    for (double x : values) {
        SCOPED_TRACE(ShortestScientific(x));
        const std::string shortest = ShortestScientific(x);
        std::string whole;
        // Only a whole value gets an exact-integer expectation, and it is dropped when it is
        // longer than 24 characters or longer than the shortest %e text. For 1e21, the 22-digit
        // integer is longer than "1e+21", so that value is checked by round-trip and digits
        // instead.
        if (std::trunc(x) == x) {
            whole = ExactInteger(std::fabs(x));
            if (x < 0)
                whole.insert(0, "-");
            if (whole.size() > 24 || whole.size() > shortest.size())
                whole.clear();
        }
        FormulaNode* tree = Num(x);
        char16_t result[128];
        // FormatNumberWithPrefix writes into a char16_t buffer. Its text is copied code unit by
        // code unit into a std::string and must meet the same expectation as LinearText's text.
        FormatNumberWithPrefix(result, std::size(result), nullptr, x);
        for (const std::string& text : {LinearText(tree, false), std::string(result, result + std::char_traits<char16_t>::length(result))}) {
            if (!whole.empty()) {
                EXPECT_EQ(text, whole);
                continue;
            }
            // Without an integer expectation, the text must read back as x and hold the same
            // significant digits as the shortest decimal. This rules out both extra digits and
            // digits cut off rather than rounded.
            EXPECT_EQ(std::strtod(text.c_str(), nullptr), x) << text;
            EXPECT_EQ(Significand(text), Significand(shortest)) << text;
        }
        FreeTree(tree);
    }
    DisplayDigits = digits;
}

TEST_F(LinearFormulaTextTest, OperatorRowsNumbersAndNames)
{
    // The interned name alpha gets a registry code. The expected texts show multi-letter names,
    // and characters such as backslash and #, written in single quotes.
    uint32_t alpha = InternSymbolName(u"alpha");
    ExpectTexts({
        {"x^2 + 1", [] { return Sum({Pow(Var('x'), Num(2)), Num(1)}); }, "x^2+1"},
        {"a - b", [] { return Sum({Var('a'), Neg(Var('b'))}); }, "a-b"},
        {"a - b + c", [] { return Sum({Var('a'), Neg(Var('b')), Var('c')}); }, "a-b+c"},
        {"(a + b)/(c d)", [] { return Over(Sum({Var('a'), Var('b')}), Prod({Var('c'), Var('d')})); },
         "(a+b)/(c*d)"},
        {"a (b/c)", [] { return Prod({Var('a'), Over(Var('b'), Var('c'))}); }, "a*(b/c)"},
        {"(a/b) c", [] { return Prod({Over(Var('a'), Var('b')), Var('c')}); }, "a/b*c"},
        {"-(2x)", [] { return Neg(Prod({Num(2), Var('x')})); }, "-(2*x)"},
        {"x!", [] { return Node(KindFact, {Var('x')}); }, "x!"},
        {"relations", [] { return Node(KindEquation, {Node(KindLess, {Var('a'), Var('b')}), Var('c')}); },
         "(a<b)=c"},
        {"matrix", [] { return Matrix(2, 2, {Num(1), Num(2), Num(3), Num(4)}); }, "matrix(2,2,1,2,3,4)"},
        {"row", [] { return Matrix(1, 3, {Num(1), Num(2), Num(3)}); }, "matrix(1,3,1,2,3)"},
        {"vector", [] { return Matrix(3, 1, {Num(1), Num(2), Num(3)}); }, "vector(1,2,3)"},
        {"1/3", [] { return Num(1.0 / 3.0); }, "0.3333333333333333"},
        {"1e300", [] { return Num(1e300); }, "1e+300"},
        {"1e20", [] { return Num(1e20); }, "1e+20"},
        {"1.5e-7", [] { return Num(1.5e-7); }, "1.5e-07"},
        {"+infinity", [] { return Num(kInfinity); }, "Infinity"},
        {"-infinity keeps its sign", [] { return Num(-kInfinity); }, "-Infinity"},
        {"NaN", [] { return Num(std::nan("")); }, "NaN"},
        {"theta", [] { return Var(3); }, "theta"},
        {"pi", [] { return Var(1); }, "pi"},
        {"alpha", [alpha] { return Var(alpha); }, "'alpha'"},
        {"backslash", [] { return Var('\\'); }, "'\\'"},
        {"x primed", [] { return Var(10); }, "prime(x)"},
        {"spherical radius", [] { return Var(7); }, "r"},
        {"other character", [] { return Var('#'); }, "'#'"},
        {"data row index", [] { return Var(14); }, "'_index_'"},
        {"text", [] { return Txt(u"a b"); }, "\"a b\""},
        {"text with quotes", [] { return Txt(u"say \"hi\" now"); }, "\"say \"\"hi\"\" now\""},
        {"text in UTF-8", [] { return Txt(u"\u00e9\u20ac"); }, "\"\xc3\xa9\xe2\x82\xac\""},
        {"x_1", [] { return MakeSubscript(Var('x'), Num(1)); }, "x_1"},
        {"x_(n + 1)", [] { return MakeSubscript(Var('x'), Sum({Var('n'), Num(1)})); }, "x_(n+1)"},
        {"placeholder", [] { return MakePlaceholderNode(); }, "?"},
        {"sin", [] { return MakeSin(Var('x')); }, "sin(x)"},
        {"notequal", [] { return Node(KindNotEqual, {Var('a'), Var('b')}); }, "notequal(a,b)"},
        {"application", [] { return Node(KindApplication, {Var('f'), Node(KindComma, {Var('x'), Var('y')})}); },
         "function(f,x,y)"},
        {"summation", [] { return BigOperator(KindSigma, Pow(Var('k'), Num(2)), 'k', 1, 10); }, "sum(k^2,k=1,10)"},
        {"internal kind", [] { return Node(KindPartialDerivative, {Var('y'), Var('x')}); }, "?(y,x)"},
    });
}

TEST_F(LinearFormulaTextTest, BracketFlagChoosesHowParenthesesNodesAreWritten)
{
    // The same tree is written with the flag clear and then set. The expected texts differ only in
    // ( ) against [ ].
    auto typed = [] { return Pow(Paren(Sum({Var('x'), Num(1)})), Num(2)); };
    ExpectTexts({{"flag clear", typed, "(x+1)^2"}}, false);
    ExpectTexts({{"flag set", typed, "[x+1]^2"}}, true);
    // A parentheses node groups by itself: nothing is added around it.
    ExpectTexts({{"typed -(a+b)", [] { return Neg(Paren(Sum({Var('a'), Var('b')}))); }, "-[a+b]"}}, true);
}

// Trees read from a file or made by the algebra hold no parentheses nodes;
// the writer adds "(...)" wherever the reader would otherwise group the text
// differently (unary minus binds tighter than * and looser than ^; ^ groups
// to the right; ! and _ bind tightest).
TEST_F(LinearFormulaTextTest, GroupingSurvivesWithoutParenthesesNodes)
{
    // Parentheses appear only where the reader would group the text differently. For example,
    // a^(b^c) is written a^b^c because ^ groups to the right, while (a^b)^c keeps them, and a sum
    // holding the number -2 is written a-2.
    ExpectTexts({
        {"2 (x + 1)", [] { return Prod({Num(2), Sum({Var('x'), Num(1)})}); }, "2*(x+1)"},
        {"(-a)^2", [] { return Pow(Neg(Var('a')), Num(2)); }, "(-a)^2"},
        {"-(a^2)", [] { return Neg(Pow(Var('a'), Num(2))); }, "-a^2"},
        {"(-2)^2", [] { return Pow(Num(-2), Num(2)); }, "(-2)^2"},
        {"(a b)^2", [] { return Pow(Prod({Var('a'), Var('b')}), Num(2)); }, "(a*b)^2"},
        {"(a^b)^c", [] { return Pow(Pow(Var('a'), Var('b')), Var('c')); }, "(a^b)^c"},
        {"a^(b^c)", [] { return Pow(Var('a'), Pow(Var('b'), Var('c'))); }, "a^b^c"},
        {"x^(-1)", [] { return Pow(Var('x'), Neg(Num(1))); }, "x^(-1)"},
        {"x^(a + b)", [] { return Pow(Var('x'), Sum({Var('a'), Var('b')})); }, "x^(a+b)"},
        {"(a^b)!", [] { return Node(KindFact, {Pow(Var('a'), Var('b'))}); }, "(a^b)!"},
        {"(-a)!", [] { return Node(KindFact, {Neg(Var('a'))}); }, "(-a)!"},
        {"a - (b + c)", [] { return Sum({Var('a'), Neg(Sum({Var('b'), Var('c')}))}); }, "a-(b+c)"},
        {"-(a/b)", [] { return Neg(Over(Var('a'), Var('b'))); }, "-(a/b)"},
        {"(-a) b", [] { return Prod({Neg(Var('a')), Var('b')}); }, "-a*b"},
        {"a (-b)", [] { return Prod({Var('a'), Neg(Var('b'))}); }, "a*-b"},
        {"--a", [] { return Neg(Neg(Var('a'))); }, "--a"},
        {"a/(b/c)", [] { return Over(Var('a'), Over(Var('b'), Var('c'))); }, "a/(b/c)"},
        {"(a/b)/c", [] { return Over(Over(Var('a'), Var('b')), Var('c')); }, "a/b/c"},
        {"a/(-b)", [] { return Over(Var('a'), Neg(Var('b'))); }, "a/-b"},
        {"a + -2", [] { return Sum({Var('a'), Num(-2)}); }, "a-2"},
        {"a = (b = c) is one row", [] { return Node(KindEquation, {Var('a'), Node(KindEquation, {Var('b'), Var('c')})}); },
         "a=b=c"},
        {"a = (b < c)", [] { return Node(KindEquation, {Var('a'), Node(KindLess, {Var('b'), Var('c')})}); },
         "a=(b<c)"},
        {"(a, b) = c", [] { return Node(KindEquation, {Node(KindComma, {Var('a'), Var('b')}), Var('c')}); },
         "(a,b)=c"},
        {"(a = b) + c", [] { return Sum({Node(KindEquation, {Var('a'), Var('b')}), Var('c')}); }, "(a=b)+c"},
        {"x_(-1)", [] { return MakeSubscript(Var('x'), Num(-1)); }, "x_(-1)"},
        {"(a^2)_1", [] { return MakeSubscript(Pow(Var('a'), Num(2)), Num(1)); }, "(a^2)_1"},
        {"(x_1)^2", [] { return Pow(MakeSubscript(Var('x'), Num(1)), Num(2)); }, "x_1^2"},
        {"-infinity as a base", [] { return Pow(Num(-kInfinity), Num(2)); }, "(-Infinity)^2"},
    });
}

TEST_F(LinearFormulaTextTest, GroupingTableOfTheOperatorRows)
{
    struct Row {
        int32_t child;
        uint32_t position;
        int32_t parent;
        bool grouped;
    };
    const Row rows[] = {
        {KindSum, 0, KindFraction, true},          {KindSum, 1, KindFraction, true},
        {KindProduct, 1, KindFraction, true},      {KindFraction, 1, KindFraction, true},
        {KindProduct, 0, KindFraction, false},     {KindSum, 1, KindPower, true},
        {KindProduct, 1, KindPower, true},         {KindFraction, 1, KindPower, true},
        {KindMinus, 1, KindPower, true},           {KindComma, 0, KindEquation, true},
        {KindFraction, 1, KindProduct, true},      {KindFraction, 0, KindProduct, false},
        {KindSum, 0, KindSum, false},              {KindProduct, 2, KindProduct, false},
        {KindEquation, 1, KindComma, false},       {KindSin, 0, KindPower, false},
        {KindParentheses, 0, KindMinus, false},    {KindSum, 0, KindSin, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.child << " at " << row.position << " in " << row.parent);
        // Each row asks whether a child of one kind, at a given child index under a parent kind,
        // needs parentheses. Position matters: a product is grouped as a fraction's denominator
        // (index 1) but not as its numerator (index 0).
        EXPECT_EQ(NeedsGroupingParentheses(row.child, row.position, row.parent), row.grouped);
    }
}

TEST_F(LinearFormulaTextTest, NumbersIgnoreTheUsersDecimalComma)
{
    // When no comma locale can be had, the test is skipped rather than passing without checking
    // anything. LC_NUMERIC is reset to "C" at the end, so later tests do not inherit what
    // UseCommaNumericLocale set.
    if (!UseCommaNumericLocale())
        GTEST_SKIP() << "no locale with a decimal comma could be made";
    ExpectTexts({
        {"0.5", [] { return Num(0.5); }, "0.5"},
        {"list of halves", [] { return Node(KindComma, {Num(1.5), Num(-2.25)}); }, "1.5,-2.25"},
        {"matrix counts", [] { return Matrix(1, 2, {Num(0.1), Num(2.5e-10)}); }, "matrix(1,2,0.1,2.5e-10)"},
    });
    setlocale(LC_NUMERIC, "C");
}

TEST_F(LinearFormulaTextTest, DeepTreesAreWrittenWithoutRecursion)
{
    // The chain nests 100000 minus nodes over x, and the write runs inside RunOnSmallStack. The
    // expected text is 100000 minus signs and then x, with no parentheses, since --a needs none.
    FormulaNode* deep = Chain(KindMinus, 100000);
    std::string text;
    RunOnSmallStack([&] { text = LinearText(deep); });
    EXPECT_EQ(text, std::string(100000, '-') + "x");
    FreeTree(deep);
}

TEST_F(LinearFormulaTextTest, SubtreeIsWrittenAloneAndNestsInAnOpenBuffer)
{
    FormulaNode* tree = Prod({Num(2), Sum({Var('x'), Num(1)})});
    // The sum as a root of its own needs no parentheses.
    EXPECT_EQ(LinearText(tree->children[1]), "x+1");
    // WriteFormulaText appends to the buffer that PushTextBuffer opened, after "Expr ". The
    // explicit 0 char ends the C string before PopTextBuffer hands the buffer over, and the buffer
    // is released with BudgetFree. Inside the product, the sum gains its parentheses.
    PushTextBuffer();
    PutTextString("Expr ");
    WriteFormulaText(tree, true);
    PutTextString(";");
    PutTextChar(0);
    char* document = PopTextBuffer();
    ASSERT_NE(document, nullptr);
    EXPECT_STREQ(document, "Expr 2*(x+1);");
    BudgetFree(document);
    FreeTree(tree);
}

TEST_F(LinearFormulaTextTest, TextThatCannotBeHadWholeIsRefused)
{
    // A list long enough to outgrow the first buffer.
    FormulaNode* tree = MakeNode(KindComma, 400);
    // MakeNode leaves the 400 child slots to be filled here, and each child's parent link is set
    // to match.
    for (uint32_t i = 0; i < 400; ++i) {
        tree->children[i] = Num(12345);
        tree->children[i]->parent = tree;
    }
    PoolsExhausted exhausted;
    // With the pools exhausted, FormulaToText is expected to give nullptr and to leave no buffer
    // behind, so the stack's top is back at -1.
    EXPECT_EQ(FormulaToText(tree, false), nullptr);
    EXPECT_EQ(TheTextBufferStack.top, -1);
    FreeTree(tree);
}

}  // namespace
