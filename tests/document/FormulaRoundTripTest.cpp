// A formula written as document text and read back is the same tree: every
// kind of the kind table with each number of operands it takes, each operand
// slot holding each shape an operand can have, and random trees over the
// whole table.
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocumentReader.h"
#include "formula/CopyTree.h"
#include "formula/ExactValue.h"
#include "formula/FoldedNumber.h"
#include "formula/FormulaNode.h"
#include "formula/LinearFormulaText.h"
#include "formula/NameRegistry.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/TreeEquality.h"
#include "formula/TreeWalk.h"
#include "support/LinearText.h"
#include "support/TreeFixture.h"
#include "support/TreeText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using FormulaRoundTripTest = TreeTest;

FormulaNode* Letter(char c) { return Var(static_cast<uint32_t>(c)); }
FormulaNode* Pair(int32_t kind, FormulaNode* a, FormulaNode* b) { return Node(kind, {a, b}); }

// One shape of operand: a leaf of each kind, and a node of each way the
// writer groups or spells one.
struct Shape {
    const char* name;
    FormulaNode* (*make)();
};

const Shape kShapes[] = {
    {"letter", [] { return Letter('a'); }},
    {"named symbol", [] { return Var(1); }},
    {"registry name", [] { return Var(InternSymbolName(u"alpha")); }},
    {"number", [] { return Num(2.5); }},
    {"placeholder", [] { return MakePlaceholderNode(); }},
    {"text", [] { return Txt(u"say \"hi\""); }},
    {"sum", [] { return Pair(KindSum, Letter('a'), Node(KindMinus, {Letter('b')})); }},
    {"product", [] { return Pair(KindProduct, Num(2), Letter('b')); }},
    {"fraction", [] { return Pair(KindFraction, Letter('a'), Letter('b')); }},
    {"minus", [] { return Node(KindMinus, {Letter('a')}); }},
    {"power", [] { return Pair(KindPower, Letter('a'), Num(2)); }},
    {"factorial", [] { return Node(KindFact, {Letter('a')}); }},
    {"subscript", [] { return MakeSubscript(Letter('a'), Num(1)); }},
    {"equation", [] { return Pair(KindEquation, Letter('a'), Num(1)); }},
    {"relation", [] { return Pair(KindLess, Letter('a'), Letter('b')); }},
    {"list", [] { return Pair(KindComma, Letter('a'), Letter('b')); }},
    {"parentheses", [] { return Node(KindParentheses, {Pair(KindSum, Letter('a'), Letter('b'))}); }},
    {"named function", [] { return Node(KindSin, {Letter('a')}); }},
    {"two-place", [] { return Pair(KindChoice, Letter('a'), Letter('b')); }},
    {"application", [] { return Pair(KindApplication, Letter('f'), Letter('a')); }},
    {"derivative", [] { return Pair(KindApplication, Node(KindOpTotal, {Letter('x'), Num(2)}), Letter('a')); }},
    {"vector", [] { return Matrix(2, 1, {Letter('a'), Letter('b')}); }},
};

// The numbers of operands a node of the kind has, as the editor and the
// algebra make them.
std::vector<uint32_t> OperandCounts(int32_t kind)
{
    switch (kind) {
    case KindSum: case KindProduct: case KindEquation: case KindComma: case KindLess: case KindGreater:
    case KindBranch:
        return {2, 3};
    case KindLog: case KindSqrt: case KindGrad: case KindOpTotal: case KindOpPartial:
        return {1, 2};
    case KindSubstitution:
        return {2, 3};
    case KindSigma: case KindCapitalPi:
        return {3};
    case KindIntegral:
        return {2, 4};
    default:
        break;
    }
    switch (NodeKindEntryOf(kind)->syntaxClass) {
    case SyntaxClass::Leaf: return {0};
    case SyntaxClass::Structure: case SyntaxClass::TwoPlace: case SyntaxClass::Infix: return {2};
    default: return {1};
    }
}

// The kinds whose operands are read as the items of a list take no list as
// an operand: a list there is more items. Nor does a function's name.
bool TakesListItems(int32_t kind, uint32_t slot)
{
    switch (kind) {
    case KindSigma: case KindCapitalPi: case KindBranch: case KindLeq: case KindGeq: case KindIntegral:
    case KindSubstitution: case KindMatrix:
        return true;
    case KindApplication:
        return slot == 0;
    default:
        return false;
    }
}

// A node of the kind with count operands, the one at slot made by the
// shape and the others distinct letters.
FormulaNode* Build(int32_t kind, uint32_t count, uint32_t slot, const Shape& shape)
{
    if (kind == KindSubscript)
        return MakeSubscript(slot == 0 ? shape.make() : Letter('b'), slot == 1 ? shape.make() : Letter('c'));
    FormulaNode* node = MakeNode(kind, count);
    for (uint32_t i = 0; i < count; ++i) {
        FormulaNode* operand = i == slot ? shape.make() : Letter(static_cast<char>('b' + i));
        node->children[i] = operand;
        operand->parent = node;
    }
    if (kind == KindMatrix)
        node->payload.pair = {1, 2};
    return node;
}

bool HoldsNaN(const FormulaNode* root)
{
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        if (node->kind == KindNumber && std::isnan(node->payload.number->value))
            return true;
    }
    return false;
}

// Writes the tree as a document does and reads it back; an empty string
// when the tree came back the same, else what came back.
std::string RoundTripFault(const FormulaNode* tree)
{
    std::string written = LinearText(tree, true);
    FormulaNode* read = ParseFormulaString(written.c_str());
    std::string fault;
    if (!read)
        fault = written + " is not read";
    else if (TreeText(read) != TreeText(tree) || (!HoldsNaN(tree) && !TreesEqual(read, tree)))
        fault = written + " reads as " + TreeText(read);
    FreeTree(read);
    return fault;
}

TEST_F(FormulaRoundTripTest, EveryKindWithOperandsOfEveryShape)
{
    int checked = 0;
    for (const NodeKindEntry& entry : NodeKindTable) {
        const int32_t kind = entry.kind;
        for (uint32_t count : OperandCounts(kind)) {
            for (uint32_t slot = 0; slot < count; ++slot) {
                for (const Shape& shape : kShapes) {
                    // Rows of one operator are one row, and a list among
                    // list items is more items: the tree never holds them.
                    FormulaNode* tree = Build(kind, count, slot, shape);
                    const int32_t shapeKind = tree->children[slot]->kind;
                    const bool sameRow = shapeKind == kind && entry.syntaxClass == SyntaxClass::Infix;
                    const bool listInList = shapeKind == KindComma && TakesListItems(kind, slot);
                    if (!sameRow && !listInList) {
                        SCOPED_TRACE(testing::Message() << TreeText(tree) << " (" << shape.name << " in slot " << slot
                                                        << " of " << count << ")");
                        EXPECT_EQ(RoundTripFault(tree), "");
                        ++checked;
                    }
                    FreeTree(tree);
                }
            }
        }
    }
    // The table's kinds, their operand counts and slots, times the shapes.
    EXPECT_GT(checked, 3500);
}

TEST_F(FormulaRoundTripTest, LeavesKeepTheirValues)
{
    const double kInfinity = std::numeric_limits<double>::infinity();
    const std::vector<std::function<FormulaNode*()>> leaves = {
        [] { return Num(0); },
        [] { return Num(1.0 / 3.0); },
        [] { return Num(0.1 + 0.2); },
        [] { return Num(1e300); },
        [] { return Num(2.5e-300); },
        [] { return Num(5e-324); },
        [] { return Num(std::numeric_limits<double>::max()); },
        [=] { return Num(kInfinity); },
        [] { return Num(std::nan("")); },
        [] { return MakePlaceholderNode(); },
        [] { return Letter('Z'); },
        [] { return Var(3); },
        [] { return Var('\\'); },
        [] { return Var('#'); },
        [] { return Var(InternSymbolName(u"x\u00b2")); },
        [] { return Txt(u""); },
        [] { return Txt(u"\u03c0 \"\" ;"); },
    };
    for (const auto& make : leaves) {
        FormulaNode* leaf = make();
        SCOPED_TRACE(TreeText(leaf));
        EXPECT_EQ(RoundTripFault(leaf), "");
        FreeTree(leaf);
    }
    // What the analysis alone makes is written as what a person types for
    // it, and read as that: a negative number as the negation of its size,
    // the primed and spherical codes as the prime of the variable and r.
    const std::pair<std::function<FormulaNode*()>, const char*> typed[] = {
        {[] { return Num(-3); }, "(minus 3)"},
        {[] { return Num(-std::numeric_limits<double>::infinity()); }, "(minus inf)"},
        {[] { return Var(10); }, "(prime x)"},
        {[] { return Var(7); }, "r"},
    };
    for (const auto& [make, read] : typed) {
        FormulaNode* leaf = make();
        FormulaNode* back = ParseFormulaString(LinearText(leaf, true).c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(TreeText(back), read);
        FreeTree(back);
        FreeTree(leaf);
    }
    // Matrices of every outline keep their rows and columns.
    const std::pair<int16_t, int16_t> outlines[] = {{1, 1}, {3, 1}, {1, 3}, {2, 2}};
    for (auto [rows, columns] : outlines) {
        FormulaNode* matrix = MakeNode(KindMatrix, static_cast<uint32_t>(rows * columns));
        matrix->payload.pair = {rows, columns};
        for (int i = 0; i < rows * columns; ++i) {
            matrix->children[i] = Num(i + 1);
            matrix->children[i]->parent = matrix;
        }
        SCOPED_TRACE(testing::Message() << rows << " x " << columns);
        EXPECT_EQ(RoundTripFault(matrix), "");
        FreeTree(matrix);
    }
}

// Random trees over the whole kind table, a few levels deep.
class RandomTree {
public:
    explicit RandomTree(uint32_t seed) : random_(seed) {}

    FormulaNode* Any(int depth, int32_t parent, bool inList)
    {
        if (depth == 0 || Pick(5) == 0)
            return kShapes[Pick(6)].make();
        int32_t kind = 0;
        do {
            kind = NodeKindTable[Pick(kNodeKindCount)].kind;
        } while (NodeKindEntryOf(kind)->syntaxClass == SyntaxClass::Leaf || kind == KindMatrix ||
                 (kind == parent && NodeKindEntryOf(kind)->syntaxClass == SyntaxClass::Infix) ||
                 (kind == KindComma && inList));
        const std::vector<uint32_t> counts = OperandCounts(kind);
        const uint32_t count = counts[static_cast<size_t>(Pick(static_cast<int>(counts.size())))];
        if (kind == KindSubscript)
            return MakeSubscript(Any(depth - 1, kind, false), Any(depth - 1, kind, false));
        FormulaNode* node = MakeNode(kind, count);
        for (uint32_t i = 0; i < count; ++i) {
            node->children[i] = Any(depth - 1, kind, TakesListItems(kind, i) || kind == KindComma);
            node->children[i]->parent = node;
        }
        return node;
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    std::mt19937 random_;
};

// A decimal typed longer than a double holds is written as typed and read
// back as that decimal, so that its value is still the decimal; one its
// double writes alike is written as before and keeps no text.
TEST_F(FormulaRoundTripTest, DecimalsLongerThanADoubleKeepTheirDigits)
{
    const struct {
        const char* typed;
        double value;
        const char* written;
    } cases[] = {
        {"1.0000000000000001", 1.0, "1.0000000000000001"},
        {"9007199254740993", 9007199254740992.0, "9007199254740993"},
        {"0.1000000000000001", 0.1000000000000001, "0.1000000000000001"},
        {"0.1", 0.1, "0.1"},
        {"2.50", 2.5, "2.5"},
        // A text that does not read as the value is not kept.
        {"1.5", 1.0, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FormulaNode* number = Num(c.value);
        KeepDecimalText(number, c.typed, std::strlen(c.typed));
        const std::string written = LinearText(number, true);
        EXPECT_EQ(written, c.written);
        FormulaNode* read = ParseFormulaString(written.c_str());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->payload.number->value, c.value);
        EXPECT_EQ(DecimalBeyondDouble(read), DecimalBeyondDouble(number));
        FreeTree(read);
        FreeTree(number);
    }
}

// Numbers read from a document as typed, hostile ones among them: each keeps
// its double, its exact value (the decimal itself, where a double cannot
// hold it) and whether the double holds it exactly, around 2^53, 2^63 and
// 2^64, past the double's range both ways and beyond a machine word's
// digits; written back, each is the text that was read. The expectations
// are the decimals' fractions worked once in exact arithmetic: the value is
// digits x 10^scale, and exact where that fraction is the double's.
TEST_F(FormulaRoundTripTest, NumbersReadFromADocumentKeepTheirExactValues)
{
    const struct {
        const char* text;
        const char* digits;
        int scale;
        double value;
        bool holdsExactly;
    } rows[] = {
        {"0.1", "1", -1, 0x1.999999999999ap-4, false},
        {"1.125", "1125", -3, 0x1.2000000000000p+0, true},
        {"0.25", "25", -2, 0x1.0000000000000p-2, true},
        {"1e+300", "1", 300, 0x1.7e43c8800759cp+996, false},
        {"1e-300", "1", -300, 0x1.56e1fc2f8f359p-997, false},
        {"1e+22", "1", 22, 0x1.0f0cf064dd592p+73, true},
        {"1e+23", "1", 23, 0x1.52d02c7e14af6p+76, false},
        {"0.30000000000000004", "30000000000000004", -17, 0x1.3333333333334p-2, false},
        {"9007199254740991", "9007199254740991", 0, 0x1.fffffffffffffp+52, true},
        {"9007199254740992", "9007199254740992", 0, 0x1.0000000000000p+53, true},
        {"9007199254740993", "9007199254740993", 0, 0x1.0000000000000p+53, false},
        {"9007199254740994", "9007199254740994", 0, 0x1.0000000000001p+53, true},
        {"9007199254740995", "9007199254740995", 0, 0x1.0000000000002p+53, false},
        {"9223372036854775807", "9223372036854775807", 0, 0x1.0000000000000p+63, false},
        {"9223372036854775808", "9223372036854775808", 0, 0x1.0000000000000p+63, true},
        {"9223372036854775809", "9223372036854775809", 0, 0x1.0000000000000p+63, false},
        {"18446744073709551615", "18446744073709551615", 0, 0x1.0000000000000p+64, false},
        {"18446744073709551616", "18446744073709551616", 0, 0x1.0000000000000p+64, true},
        {"18446744073709551617", "18446744073709551617", 0, 0x1.0000000000000p+64, false},
        {"1.0000000000000001", "10000000000000001", -16, 0x1.0000000000000p+0, false},
        {"3.0517578125e-05", "30517578125", -15, 0x1.0000000000000p-15, true},
        {"12345678901234567890.125", "12345678901234567890125", -3, 0x1.56a95319d63e1p+63, false},
        {"4.9e-324", "49", -325, 0x0.0000000000001p-1022, false},
        {"1e-320", "1", -320, 0x0.00000000007e8p-1022, false},
        {"2.2250738585072014e-308", "22250738585072014", -324, 0x1.0000000000000p-1022, false},
        {"1.7976931348623157e+308", "17976931348623157", 292, 0x1.fffffffffffffp+1023, false},
        {"5.42101086242752217e-20", "542101086242752217", -37, 0x1.0000000000000p-64, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const ExactInteger power = boost::multiprecision::pow(ExactInteger(10), static_cast<unsigned>(std::abs(row.scale)));
        const ExactInteger digits(row.digits);
        const ExactRational exact = row.scale >= 0 ? ExactRational(digits * power) : ExactRational(digits, power);
        FormulaNode* read = ParseFormulaString(row.text);
        ASSERT_TRUE(IsNumberNode(read));
        EXPECT_EQ(read->payload.number->value, row.value);
        EXPECT_EQ(ExactValueOf(read), std::optional<ExactRational>(exact));
        EXPECT_EQ(HoldsExactValue(read->payload.number), row.holdsExactly);
        EXPECT_EQ(LinearText(read, true), row.text);
        // The exact value made a number again, as the algebra folds one,
        // holds the same value and is written as it reads; 4.9e-324 needs
        // more digits than a number keeps and 10^325 under it, so the
        // algebra leaves it as written.
        FormulaNode* folded = MakeExactNode(exact);
        EXPECT_EQ(folded == nullptr, std::string(row.text) == "4.9e-324");
        if (folded) {
            EXPECT_EQ(ExactValueOf(folded), std::optional<ExactRational>(exact));
            const std::string written = LinearText(folded, true);
            FormulaNode* back = ParseFormulaString(written.c_str());
            EXPECT_EQ(ExactValueOf(back), std::optional<ExactRational>(exact)) << written;
            EXPECT_EQ(LinearText(back, true), written);
            FreeTree(back);
            FreeTree(folded);
        }
        FreeTree(read);
    }
}

// Formula text holding a number longer than a number's text keeps (24
// characters): read exactly where its digits say no more than its double,
// else no formula of this text at all (the paste names it), never another
// number rounded without a word. Up to 24 characters every digit counts.
TEST_F(FormulaRoundTripTest, LongNumbersAreReadExactlyOrNotAtAll)
{
    const struct {
        std::string text;
        std::optional<ExactRational> value;  // none: not read
    } rows[] = {
        {"123456789012345678901234-123456789012345678901230", ExactRational(4)},
        {"1.0000000000000000000001-1", ExactRational(1, ExactInteger("10000000000000000000000"))},
        {"1." + std::string(40, '0'), ExactRational(1)},
        {"1" + std::string(30, '0'), ExactRational(ExactInteger("1" + std::string(30, '0')))},
        {"1234567890123456789012345-1234567890123456789012340", std::nullopt},
        {"3.0000000000000000000000000001-3", std::nullopt},
        {"30!-265252859812191058636308480000000", std::nullopt},
        {"mod(123456789012345678901234567890,97)", std::nullopt},
        {"x+0." + std::string(30, '3'), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        FormulaNode* read = ParseFormulaString(row.text.c_str());
        EXPECT_EQ(read != nullptr, row.value.has_value());
        if (row.value && read) {
            EXPECT_EQ(ExactValueOf(read), row.value);
        }
        FreeTree(read);
    }
}

TEST_F(FormulaRoundTripTest, RandomTreesOverTheKindTable)
{
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        RandomTree random(seed);
        FormulaNode* tree = random.Any(4, 0, false);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << TreeText(tree));
        EXPECT_EQ(RoundTripFault(tree), "");
        FreeTree(tree);
    }
}

}  // namespace
