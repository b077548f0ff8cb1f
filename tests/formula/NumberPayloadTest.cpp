#include "formula/CopyTree.h"
#include "formula/FoldedConstants.h"
#include "formula/FoldedNumber.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/NodePoolSet.h"
#include "formula/NumberNodes.h"
#include "formula/TreeEquality.h"
#include "support/TreeFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace number_payload {

// Every test checks that each block taken, of whichever size, went back.
using NumberPayloadTest = TreeTest;

// Texts of every length a number keeps, each of the forms typed: digits,
// leading zeros, a point, a sign, an exponent.
std::vector<std::u16string> TypedTexts()
{
    std::vector<std::u16string> texts = {u"", u"7", u"-7", u"007", u"0.50", u"12345", u"-0.25", u"1e-05", u"2.5E+300"};
    for (size_t n = 2; n < static_cast<size_t>(kTypedNumberUnits); ++n) {
        std::u16string digits(n, u'0');
        for (size_t i = 0; i < n; ++i)
            digits[i] = static_cast<char16_t>(u'1' + i % 9);
        texts.push_back(digits);
        texts.push_back(u"0." + digits.substr(0, n - 2));
    }
    return texts;
}

double ValueOf(const std::u16string& text)
{
    const std::string narrow(text.begin(), text.end());
    return narrow.empty() ? 2.5 : std::strtod(narrow.c_str(), nullptr);
}

// The room of the smallest block that holds the text: blocks of 16, 24 and
// 64 bytes, 14 of them the value, the rounding and the room's size.
uint16_t SmallestRoomFor(size_t units)
{
    for (uint32_t bytes : {16u, 24u, 64u}) {
        if (units <= (bytes - 14) / 2)
            return static_cast<uint16_t>((bytes - 14) / 2);
    }
    return 0;
}

void ExpectSameNumber(const FormulaNode* copy, const std::u16string& text, double value, int32_t steps)
{
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->kind, KindNumber);
    EXPECT_EQ(copy->payload.number->TypedText(), text);
    EXPECT_EQ(copy->payload.number->value, value);
    EXPECT_EQ(copy->payload.number->roundingSteps, steps);
    EXPECT_GE(copy->payload.number->textRoom, text.size());
}

// Every text a number keeps, set on a number without one, sits in the
// smallest block that holds it, and every way a tree is copied (a copy, the
// kept source of a folded constant, a copy of the folded number) keeps its
// units, its value and its rounding; a text longer than a number keeps is
// refused and leaves the number as it was.
TEST_F(NumberPayloadTest, EveryTextKeptSitsInTheSmallestBlockAndSurvivesEveryCopy)
{
    for (const std::u16string& text : TypedTexts()) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        const double value = ValueOf(text);
        FormulaNode* number = MakeNumberNode(value);
        ASSERT_NE(number, nullptr);
        number->payload.number->roundingSteps = 3;
        ASSERT_TRUE(SetTypedText(number, text));
        ExpectSameNumber(number, text, value, 3);
        EXPECT_EQ(number->payload.number->textRoom, SmallestRoomFor(text.size()));

        FormulaNode* copy = CopyTree(number);
        ExpectSameNumber(copy, text, value, 3);
        EXPECT_TRUE(TreesEqual(number, copy));

        FormulaNode* folded = MakeNumberNode(value);
        MarkFoldedNumber(folded, FoldedSourceOf(number));
        EXPECT_TRUE(IsFoldedNumber(folded));
        EXPECT_TRUE(folded->payload.number->TypedText().empty());
        FormulaNode* foldedCopy = CopyTree(folded);
        for (const FormulaNode* marked : {folded, foldedCopy}) {
            FormulaNode* source = FoldedSourceCopy(marked);
            ExpectSameNumber(source, text, value, 3);
            FreeTree(source);
        }

        const std::u16string tooLong(kTypedNumberUnits, u'9');
        EXPECT_FALSE(SetTypedText(copy, tooLong));
        ExpectSameNumber(copy, text, value, 3);
        for (FormulaNode* tree : {number, copy, folded, foldedCopy})
            FreeTree(tree);
    }
}

// A number's text grown from every length to every other keeps the value
// and rounding, and a shorter one leaves no unit of the longer behind.
TEST_F(NumberPayloadTest, TextsReplacedByLongerAndShorterOnesLeaveNothingBehind)
{
    const std::vector<std::u16string> texts = TypedTexts();
    for (const std::u16string& from : texts) {
        for (const std::u16string& to : texts) {
            FormulaNode* number = MakeNumberNode(-4.5);
            ASSERT_TRUE(SetTypedText(number, from));
            number->payload.number->roundingSteps = -7;
            ASSERT_TRUE(SetTypedText(number, to));
            ExpectSameNumber(number, to, -4.5, -7);
            const NumberPayload* payload = number->payload.number;
            for (uint16_t i = static_cast<uint16_t>(to.size()); i < payload->textRoom; ++i)
                EXPECT_EQ(payload->Text()[i], 0) << std::string(from.begin(), from.end()) << " to "
                                                 << std::string(to.begin(), to.end());
            FreeTree(number);
        }
    }
}

// A sign put before or taken from a typed text, and a new value, which
// leaves no text, in blocks of every size.
TEST_F(NumberPayloadTest, NegationAndNewValuesRewriteTheTextInEveryBlock)
{
    for (const std::u16string& text : TypedTexts()) {
        if (text.empty() || text.size() + 1 >= static_cast<size_t>(kTypedNumberUnits))
            continue;
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        const double value = ValueOf(text);
        FormulaNode* number = MakeNumberNode(value);
        ASSERT_TRUE(SetTypedText(number, text));
        ASSERT_TRUE(NegateNumber(number));
        const std::u16string negated = text[0] == u'-' ? text.substr(1) : u"-" + text;
        ExpectSameNumber(number, value == 0 ? u"" : negated, value == 0 ? 0 : -value, 0);
        SetNumberValue(number, 123.25);
        ExpectSameNumber(number, u"", 123.25, 0);
        FreeTree(number);
    }
}

// A text that needs a larger block than the number has, when none can be
// had: refused, the number as it was, the refusal told.
TEST_F(NumberPayloadTest, ARefusedLargerBlockLeavesTheNumberAsItWas)
{
    FormulaNode* number = MakeNumberNode(12);
    ASSERT_TRUE(SetTypedText(number, u"12"));
    {
        PoolsExhausted exhausted;
        EXPECT_FALSE(SetTypedText(number, u"12.000000"));
        EXPECT_TRUE(AbortFlag);
    }
    ExpectSameNumber(number, u"12", 12, 0);
    FreeTree(number);
}

// A number is whole where its value is and its text, when it has one, says
// no decimal its double does not hold: a run of digits is that integer,
// which a double holds up to 2^53 and, past it, only where it is even enough.
// The decimal beyond the double is that text, and none where the text says
// the double's value or another one.
TEST_F(NumberPayloadTest, AWholeNumberIsOneWhoseTextSaysNoMoreThanItsValue)
{
    const struct {
        const char16_t* text;
        double value;
        bool whole;
        bool beyond;
    } rows[] = {
        {u"", 4, true, false},
        {u"2", 2, true, false},
        {u"100", 100, true, false},
        {u"999999999999999", 999999999999999.0, true, false},  // fifteen digits
        {u"000000000000007", 7, true, false},
        {u"9007199254740992", 0x1p53, true, false},            // 2^53
        {u"9007199254740993", 0x1p53, false, true},            // 2^53 + 1 is no double
        {u"9007199254740994", 0x1p53 + 2, true, false},
        {u"18446744073709551617", 0x1p64, false, true},
        {u"1.0000000000000001", 1, false, true},
        {u"2.5", 2.5, false, false},                           // not whole at all
        {u"2", 3, true, false},                                // a value given since
    };
    for (const auto& row : rows) {
        const std::u16string text(row.text);
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        FormulaNode* number = MakeNumberNode(row.value);
        ASSERT_NE(number, nullptr);
        ASSERT_TRUE(SetTypedText(number, text));
        EXPECT_EQ(IsWholeNumberNode(number), row.whole);
        EXPECT_EQ(DecimalBeyondDouble(number), row.beyond ? std::string(text.begin(), text.end()) : std::string());
        FreeTree(number);
    }
}

}  // namespace number_payload
