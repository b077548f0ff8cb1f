// Matrix values proven in ball arithmetic: determinants, traces and 1 x 1
// results of products, sums, powers, inverses and transposes, each against
// the value worked out by hand; a singular matrix's determinant is 0 and
// its inverse undefined as singular.
#include "formula/BallValue.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "support/FormulaReader.h"
#include "support/ShownDigits.h"
#include "support/TreeFixture.h"

#include <string>

namespace {

class BallMatrixTest : public TreeTest {
protected:
    ProvenNumber Prove(const char* text)
    {
        FormulaNode* tree = ReadFormula(text);
        EXPECT_NE(tree, nullptr) << text;
        ProvenNumber proven = tree ? ProveTreeValue(tree, 15, false) : ProvenNumber{};
        FreeTree(tree);
        return proven;
    }
};

TEST_F(BallMatrixTest, ValuesHaveOnlyTrueDigits)
{
    // A = [[1, 2], [3, 4]], det -2, inverse [[-2, 1], [1.5, -0.5]];
    // B = [[2, 0, 1], [1, 3, 2], [1, 1, 2]], det 2*(6-2) - 0 + (1-3) = 6.
    const struct {
        const char* text;
        ExactReal truth;
    } cases[] = {
        {"Det(matrix(2,2,1,2,3,4))", -2},
        {"abs(matrix(2,2,1,2,3,4))", -2},
        {"Det(matrix(3,3,2,0,1,1,3,2,1,1,2))", 6},
        {"Trace(matrix(2,2,1,2,3,4)^(-1))", ExactReal(-5) / 2},
        {"Det(matrix(2,2,1,2,3,4)^(-1))", ExactReal(-1) / 2},
        {"Det(matrix(2,2,1,2,3,4)*matrix(2,2,0,1,1,0))", 2},
        {"Trace(matrix(2,2,1,2,3,4)^2)", 1 + 6 + 6 + 16},
        {"Det(matrix(2,2,0.1,0.2,0.3,0.7))", ExactReal(1) / 100},
        {"Det(matrix(3,3,1,0,0,0,1,0,0,0,1)*3)", 27},
        {"Det(matrix(1,2,1,2)*matrix(2,1,3,4))", 11},
        {"Trace(matrix(2,2,1,2,3,4)+matrix(2,2,1,0,0,1))", 7},
        {"Det(matrix(2,2,sqrt(2),1,1,sqrt(2)))", 1},
    };
    for (const auto& c : cases) {
        const ProvenNumber p = Prove(c.text);
        ASSERT_EQ(p.kind, ProvenKind::Digits) << c.text << " kind " << int(p.kind);
        const std::string shown = p.re.kind == ProvenKind::Zero ? "0" : ProvenPartText(p.re, 15);
        EXPECT_EQ(JudgeDigits(shown, c.truth, 15, 15), "") << c.text << " shows " << shown;
    }
}

TEST_F(BallMatrixTest, SingularMatricesHaveDeterminantZeroAndNoInverse)
{
    for (const char* matrix : {"matrix(2,2,1,2,2,4)", "matrix(3,3,1,2,3,4,5,6,7,8,9)", "matrix(2,2,0.1,0.2,0.3,0.6)"}) {
        const std::string det = std::string("Det(") + matrix + ")";
        const ProvenNumber d = Prove(det.c_str());
        EXPECT_TRUE(d.kind == ProvenKind::Digits && d.re.kind == ProvenKind::Zero) << det << " kind " << int(d.kind);
        for (const char* form : {"Det(%s^(-1))", "Trace(%s^(-1))"}) {
            char text[200];
            std::snprintf(text, sizeof text, form, matrix);
            const ProvenNumber p = Prove(text);
            EXPECT_EQ(p.kind, ProvenKind::Undefined) << text;
            EXPECT_EQ(p.reason, UndefinedReason::Singular) << text;
        }
    }
}

// A ball around 0 at the highest precision is 0 only where the exact
// arithmetic says so, when it can take the elements or the point asked at:
// a determinant of irrational elements that cancel exactly is 0 and the
// matrix singular, one of 10^-2000 (a ball around 0 far narrower than
// 2^-333 at the precision cap) is not 0 and its matrix not singular; the
// same at a point u = 1 a plot or a trace asks at.
TEST_F(BallMatrixTest, ZeroIsDecidedExactlyWhereTheElementsAreExact)
{
    const struct {
        const char* text;
        bool zero;
    } determinants[] = {
        {"Det(matrix(2,2,sqrt(2),1,2,sqrt(2)))", true},
        {"abs(matrix(2,2,sqrt(3),3,1,sqrt(3)))", true},
        {"Trace(matrix(2,2,sqrt(2)^2,1,1,-2))", true},
        {"Det(matrix(2,2,1,1,1,1+10^(-2000)))", false},
        {"Det(matrix(2,2,pi,1,pi,1+10^(-2000)))", false},
    };
    for (const auto& c : determinants) {
        const ProvenNumber d = Prove(c.text);
        const bool zero = d.kind == ProvenKind::Digits && d.re.kind == ProvenKind::Zero;
        EXPECT_EQ(zero, c.zero) << c.text << " kind " << int(d.kind);
        if (!c.zero) {
            // Not 0 and no digit proven: an interval that holds 10^-2000.
            ASSERT_EQ(d.kind, ProvenKind::Unproven) << c.text;
            EXPECT_TRUE(d.re.enclosed) << c.text;
        }
    }
    for (const char* text :
         {"Det(matrix(2,2,sqrt(2),1,2,sqrt(2))^(-1))", "Det(matrix(2,2,1,1,1,1+10^(-2000))^(-1))"}) {
        const ProvenNumber p = Prove(text);
        const bool singular = p.kind == ProvenKind::Undefined && p.reason == UndefinedReason::Singular;
        EXPECT_EQ(singular, std::string(text).find("sqrt") != std::string::npos) << text << " kind " << int(p.kind);
    }
    const uint32_t codes[1] = {'u'};
    const double one[1] = {1};
    const struct {
        const char* text;
        const char* shown;  // "open": neither 0 nor a digit
    } atPoints[] = {
        {"sqrt(sin(pi*u))", "0"},
        {"sin(pi*u)*10^(-2000)+u-1", "0"},
        {"sin(pi*u)+10^(-2000)", "open"},
        {"Det(matrix(2,2,u,1,1,u+10^(-2000)))", "open"},
        {"cos(pi*u/2)+u", "1"},
    };
    for (const auto& c : atPoints) {
        FormulaNode* tree = ReadFormula(c.text);
        ASSERT_NE(tree, nullptr) << c.text;
        const ProvenNumber p = ProveTreeValueAt(tree, 15, codes, one, 1, nullptr);
        FreeTree(tree);
        std::string shown = "open";
        if (p.kind == ProvenKind::Digits)
            shown = p.re.kind == ProvenKind::Zero ? "0" : ProvenPartText(p.re, 15);
        EXPECT_EQ(shown, c.shown) << c.text << " kind " << int(p.kind);
    }
}

}  // namespace
