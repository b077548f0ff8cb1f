// The equation pane as a person reads it: formulas typed with keys are set
// as mathematics is set (an exponent raised above its base, a fraction's
// numerator over its denominator with the bar between, a root sign over
// its radicand), each line's value shown to its right is the value worked
// out here, and each line's swatch shows the colour its curve is drawn in.
#include "support/MainWindowDriver.h"
#include "support/WindowExpectations.h"
#include "support/PaneComparison.h"
#include "support/StoredViewMapping.h"

#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "editor/COndrelView.h"
#include "editor/EditorStateLife.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/ViewMapping.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// A node's layout box: x to the right, y down, top above bottom.
struct Box {
    float left, right, top, bottom;
};

Box BoxOf(const FormulaNode* node)
{
    const LayoutBox& b = *node->Box();
    return {b.absoluteLeft, b.absoluteLeft + b.width, b.absoluteBottom - b.height - b.depth, b.absoluteBottom};
}

// The baseline: the bottom less the part below it.
float Baseline(const FormulaNode* node)
{
    return node->Box()->absoluteBottom - node->Box()->depth;
}

const FormulaNode* Find(const FormulaNode* node, int32_t kind)
{
    if (!node || node->kind == KindText)
        return nullptr;
    if (node->kind == kind)
        return node;
    for (uint32_t i = 0; i < node->childCount; ++i)
        if (const FormulaNode* found = Find(node->children[i], kind))
            return found;
    return nullptr;
}

class EquationPane : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.Start()); }

    // Each line typed after a Ctrl+Return that opens it, the first into
    // the pane's first line; Return then draws.
    void TypeLines(const std::vector<const char*>& lines)
    {
        for (size_t i = 0; i < lines.size(); ++i)
            if (i == 0)
                window.TypeEquation(QString::fromUtf8(lines[i]));
            else
                window.Type(QStringLiteral("{C-RET}") + QString::fromUtf8(lines[i]));
        window.Type("{RET}");
        ASSERT_TRUE(window.WaitForGraphs());
    }

    // The value text a line shows, once it is up to date.
    QString Result(int32_t index) { return ShownLineResult(window, index); }

    const FormulaNode* Root(int32_t index)
    {
        return GetEditorRoot(window.Doc()->Lines[index].formula);
    }

    MainWindowDriver window;
};

// Each construction as it is set, and the value beside it.
TEST_F(EquationPane, FormulasAreSetAsMathematicsAndTheirValuesAreTrue)
{
    struct Case {
        const char* keys;
        double value;
    };
    const Case cases[] = {{"2^10", 1024}, {"3/4", 0.75}, {"sqrt2", std::sqrt(2.0)}, {"-7/3", -7.0 / 3}};
    std::vector<const char*> keys;
    for (const Case& c : cases)
        keys.push_back(c.keys);
    TypeLines(keys);
    for (int32_t i = 0; i < int32_t(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].keys);
        const QString shown = Result(i);
        ASSERT_TRUE(shown.startsWith(QLatin1String("= "))) << shown.toStdString();
        bool ok = false;
        const double value = shown.mid(2).toDouble(&ok);
        ASSERT_TRUE(ok) << shown.toStdString();
        // The true value's own digits: all of them when it has at most six
        // (1024, 0.75), else at least six, the last rounded, whatever the
        // pane chose to show.
        const double truth = cases[i].value;
        int needed = 1;
        while (needed < 6 && std::abs(QString::number(truth, 'g', needed).toDouble() - truth) > 1e-12 * std::abs(truth))
            ++needed;
        QString digitsShown = shown.mid(2).remove(u'-').remove(u'.');
        while (digitsShown.startsWith(u'0'))
            digitsShown.remove(0, 1);
        const int digits = int(digitsShown.size());
        EXPECT_GE(digits, needed) << shown.toStdString();
        const double lastDigit = std::pow(10.0, std::floor(std::log10(std::abs(truth))) - digits + 1);
        EXPECT_LE(std::abs(value - truth), 0.5 * lastDigit * (1 + 1e-9)) << shown.toStdString();
    }
    window.Pass();

    // 2^10: the exponent to the right of its base, its baseline well above
    // the base's, and smaller.
    const FormulaNode* power = Find(Root(0), KindPower);
    ASSERT_NE(power, nullptr);
    ASSERT_EQ(power->childCount, 2);
    const FormulaNode *base = power->children[0], *exponent = power->children[1];
    const Box b = BoxOf(base), e = BoxOf(exponent);
    EXPECT_GE(e.left, b.right - 1);
    EXPECT_LE(Baseline(exponent), Baseline(base) - 0.3f * (b.bottom - b.top)) << "the exponent is not raised";
    EXPECT_LT(e.bottom - e.top, b.bottom - b.top);

    // 3/4: the numerator over the denominator, a gap for the bar between,
    // both over the same columns.
    const FormulaNode* fraction = Find(Root(1), KindFraction);
    ASSERT_NE(fraction, nullptr);
    ASSERT_EQ(fraction->childCount, 2);
    const Box n = BoxOf(fraction->children[0]), d = BoxOf(fraction->children[1]), f = BoxOf(fraction);
    EXPECT_LT(n.bottom, d.top) << "no room for the bar";
    EXPECT_LT(std::max(n.left, d.left), std::min(n.right, d.right));
    EXPECT_LE(f.top, n.top);
    EXPECT_GE(f.bottom, d.bottom);
    // The bar is drawn: a dark row in the pane between the two, over at
    // least half the narrower one's width.
    const QImage pane = window.EquationWindow()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    MainWindowDriver::Keep(pane, QStringLiteral("equation-pane"));
    // Boxes are placed from their line's origin in the pane.
    const EditorState* line1 = window.Doc()->Lines[1].formula;
    const int x1 = line1->originH, y1 = line1->originV;
    const int mid = y1 + int(std::lround((n.bottom + d.top) / 2));
    int barRow = -1;
    for (int y = y1 + int(n.bottom) - 1; y <= y1 + int(d.top) + 1 && barRow < 0; ++y) {
        int dark = 0;
        for (int x = x1 + int(std::min(n.left, d.left)); x < x1 + int(std::max(n.right, d.right)); ++x)
            dark += qGray(pane.pixel(x, y)) < 160;
        if (dark >= 0.5 * std::min(n.right - n.left, d.right - d.left))
            barRow = y;
    }
    EXPECT_NEAR(barRow, mid, 2) << "no bar between numerator and denominator";

    // sqrt 2: the sign's box holds the radicand with room to its left for
    // the hook and above for the overbar.
    const FormulaNode* root = Find(Root(2), KindSqrt);
    ASSERT_NE(root, nullptr);
    const Box r = BoxOf(root), radicand = BoxOf(root->children[root->childCount - 1]);
    EXPECT_LT(r.left + 3, radicand.left) << "no room for the root sign";
    EXPECT_LT(r.top, radicand.top) << "no room for the overbar";
    EXPECT_GE(r.right, radicand.right);
    // The overbar's ink over the radicand.
    const EditorState* line2 = window.Doc()->Lines[2].formula;
    const int x2 = line2->originH, y2 = line2->originV;
    int over = 0;
    for (int x = x2 + int(radicand.left) + 1; x < x2 + int(radicand.right) - 1; ++x)
        for (int y = y2 + int(r.top); y < y2 + int(radicand.top); ++y)
            if (qGray(pane.pixel(x, y)) < 128) {
                ++over;
                break;
            }
    EXPECT_GE(over, int(radicand.right - radicand.left) - 4) << "the root sign does not cover its radicand";
}

TEST_F(EquationPane, EachSwatchShowsItsCurvesColour)
{
    const std::function<double(double)> curves[] = {[](double x) { return std::sin(x); },
                                                    [](double x) { return x * x / 4 - 1; },
                                                    [](double x) { return 1.5 - x / 3; }};
    TypeLines({"y=sinx", "y=x^2{R}/4{R}-1", "y=1.5-x/3"});
    ASSERT_TRUE(window.WaitForGraphs());
    const QImage graph = window.GraphPane();
    const QImage equations = window.EquationWindow()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const ViewMapping m = StoredViewMapping(*window.View2D());
    std::vector<QRgb> seen;
    for (int32_t line = 0; line < 3; ++line) {
        SCOPED_TRACE(line);
        const PixelMask truth = TrueCurve(graph.width(), graph.height(), -m.originX / m.scaleX,
                                          (graph.width() - m.originX) / m.scaleX,
                                          [&](double x) { return ToPane(m, x, curves[line](x)); });
        // The commonest colour on the curve.
        const QRgb curve = CommonestInk(graph, [&](int x, int y) { return truth.DistanceToCurve(x, y) <= 1.5f; });
        ASSERT_NE(curve, 0u) << "no curve drawn";
        ShortRect swatch;
        window.Doc()->GetSwatchRect(&swatch, line, false);
        const QRgb shown = equations.pixel((swatch.left + swatch.right) / 2, (swatch.top + swatch.bottom) / 2) & 0xFFFFFF;
        EXPECT_EQ(shown, curve) << std::hex << "swatch " << shown << ", curve " << curve;
        seen.push_back(curve);
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
}

}  // namespace
