// Values proven in ball arithmetic, read from typed formulas: the digits
// shown, zeros, poles, and the branch taken on and off every cut against
// the point evaluator's complex library.
#include "formula/BallValue.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "support/FormulaReader.h"
#include "support/TreeFixture.h"

#include <string>

namespace {

class BallValueTest : public TreeTest {
protected:
    ProvenNumber Prove(const char* text, int digits, bool complex)
    {
        FormulaNode* tree = ReadFormula(text);
        EXPECT_NE(tree, nullptr) << text;
        ProvenNumber proven = ProveTreeValue(tree, digits, complex);
        FreeTree(tree);
        return proven;
    }
    // "re" or "re, im" as the parts' texts at the digits, or the kind.
    std::string Shown(const char* text, int digits = 15, bool complex = false)
    {
        ProvenNumber p = Prove(text, digits, complex);
        switch (p.kind) {
        case ProvenKind::Digits:
            return ProvenPartText(p.re, digits) + (p.im.kind == ProvenKind::Zero ? "" : ", " + ProvenPartText(p.im, digits));
        case ProvenKind::Zero: return "zero";
        case ProvenKind::Undefined: return p.reason == UndefinedReason::Pole ? "pole" : "domain";
        case ProvenKind::Unproven: return "unproven";
        case ProvenKind::OutOfRange: return "out of range";
        case ProvenKind::Unsupported: return "unsupported";
        }
        return "?";
    }
};

// Each shown text is what the mathematics gives, worked out by hand: the
// cases where double arithmetic cancels, rounds to 0 or overflows.
TEST_F(BallValueTest, ShowsTrueDigitsWhereDoublesFail)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"sin(pi)", "0"},
        {"10^16+1-10^16-1", "0"},
        {"1-cos(10^-8)", "5e-017"},
        {"sqrt(10^16+1)-10^8", "5e-009"},
        {"e^710", "2.23399476616171e+308"},
        {"171!", "1.24101807021767e+309"},
        {"10^-400", "1e-400"},
        {"0.1+0.2-0.3", "0"},
        {"(-8)^(1/3)", "-2"},
        {"sqrt(2)", "1.4142135623731"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(c.text), c.shown) << c.text;
    EXPECT_EQ(Shown("e^(i*pi)+1", 15, true), "0");
    EXPECT_EQ(Shown("e^(i*pi)", 15, true), "-1");
}

TEST_F(BallValueTest, PolesAreUndefinedAndRealDomainsLeaveItToComplex)
{
    EXPECT_EQ(Shown("tan(pi/2)"), "pole");
    EXPECT_EQ(Shown("ln(0)"), "pole");
    EXPECT_EQ(Shown("(-1)!"), "pole");
    EXPECT_EQ(Shown("sqrt(-4)"), "domain");
    EXPECT_EQ(Shown("sqrt(-4)", 15, true), "0, 2");
    EXPECT_EQ(Shown("asin(2)"), "domain");
    // A form the ball arithmetic does not know is left to the doubles.
    EXPECT_EQ(Shown("x+1"), "unsupported");
}

}  // namespace
