// A long document's curves, opened in the real main window, are the curves
// its lines make alone: each checked line's columns hold the same states
// and the same values, bit for bit, as in a short document of those lines,
// and the values are the formula's own (a closed form) as a float holds it.
#include "support/MainWindowDriver.h"
#include "support/TestFiles.h"

#include "document/DocState.h"
#include "graphs2d/AFunctionOf_XorY.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/ColumnStore.h"
#include "graphs2d/GraphSet.h"
#include "graphs2d/ViewMapping.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace long_document_graphs {

// The curves of the large-document benchmark: y = sin(x + k/100) x^2 -
// sqrt(x^2 + 1)/(2 + cos x), a cosine every tenth line.
std::string Curve(int k)
{
    return std::string("y=") + (k % 10 ? "sin" : "cos") + "(x+" + std::to_string(k) + "/100)*x^2-sqrt(x^2+1)/(2+cos(x))";
}

double CurveAt(int k, double x)
{
    const double shifted = x + k / 100.0;
    return (k % 10 ? std::sin(shifted) : std::cos(shifted)) * x * x - std::sqrt(x * x + 1) / (2 + std::cos(x));
}

QString WriteCurvesDocument(const QTemporaryDir& dir, const char* name, const std::vector<int>& ks)
{
    std::string text = "Vellumor 4;DrawGraph 1;";
    for (int k : ks)
        text += "Expr " + Curve(k) + ";";
    return WriteTestFile(dir.path(), name, QByteArray::fromStdString(text));
}

struct Columns {
    ViewMapping mapping;
    std::vector<int32_t> states;
    std::vector<double> near, far;
};

// The columns of the line's curve, once every graph is complete.
Columns ColumnsOf(MainWindowDriver& window, int32_t line)
{
    Columns columns;
    const DocLine& l = window.Doc()->Lines[line];
    auto* set = static_cast<GraphSet*>(window.Doc()->Graphs);
    if (!l.graphs || l.graphs->count != 1)
        return columns;
    const GraphRef ref = set->equationGraphs[(*l.graphs)[0]].pair[0];
    const auto* curve = ref.view ? dynamic_cast<const AFunctionOf_XorY*>(ref.view->graphs[ref.graph]) : nullptr;
    if (!curve)
        return columns;
    columns.mapping = window.View2D()->drawMapping;
    const ColumnStore& store = curve->Columns();
    for (int32_t c = 0; c < store.Count(); ++c) {
        double near = NAN, far = NAN;
        store.EdgeValues(c, near, far);
        columns.states.push_back(store.StateOf(c));
        columns.near.push_back(near);
        columns.far.push_back(far);
    }
    return columns;
}

TEST(LongDocumentGraphsTest, ALongDocumentsCurvesAreThoseItsLinesMakeAlone)
{
    constexpr int kLines = 400;
    std::vector<int> all;
    for (int k = 0; k < kLines; ++k)
        all.push_back(k);
    // First and last, a cosine line and its neighbours, one from the middle.
    const std::vector<int> checked = {0, 1, 9, 10, 11, 203, kLines - 1};
    QTemporaryDir dir;
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(WriteCurvesDocument(dir, "long.vlf", all)));
    ASSERT_TRUE(window.WaitForGraphs(120));
    std::vector<Columns> long_;
    for (int k : checked)
        long_.push_back(ColumnsOf(window, k));
    window.Stop();
    ASSERT_TRUE(window.Start(WriteCurvesDocument(dir, "short.vlf", checked)));
    ASSERT_TRUE(window.WaitForGraphs(120));
    for (size_t i = 0; i < checked.size(); ++i) {
        const int k = checked[i];
        const Columns alone = ColumnsOf(window, static_cast<int32_t>(i));
        const Columns& inLong = long_[i];
        ASSERT_GT(alone.states.size(), 100u) << "line " << k;
        ASSERT_EQ(inLong.states.size(), alone.states.size()) << "line " << k;
        const ViewMapping& m = alone.mapping;
        ASSERT_EQ(inLong.mapping.originX, m.originX);
        ASSERT_EQ(inLong.mapping.unitsPerPixelX, m.unitsPerPixelX);
        int sampled = 0;
        for (size_t c = 0; c < alone.states.size(); ++c) {
            ASSERT_EQ(inLong.states[c], alone.states[c]) << "line " << k << " column " << c;
            ASSERT_EQ(std::bit_cast<uint64_t>(inLong.near[c]), std::bit_cast<uint64_t>(alone.near[c]))
                << "line " << k << " column " << c;
            ASSERT_EQ(std::bit_cast<uint64_t>(inLong.far[c]), std::bit_cast<uint64_t>(alone.far[c]))
                << "line " << k << " column " << c;
            if (alone.states[c] == NotComputed || !std::isfinite(alone.near[c]))
                continue;
            // Column c's near edge lies half a pixel left of its centre; the
            // value is kept as a float in its own pixel.
            const double x = (m.rect.left + static_cast<double>(c) - m.originX - 0.5) * m.unitsPerPixelX;
            const double exact = CurveAt(k, x);
            EXPECT_NEAR(alone.near[c], exact, std::fabs(exact) * 0x1p-23 + 1e-12 * (1 + x * x))
                << "line " << k << " x " << x;
            ++sampled;
        }
        EXPECT_GT(sampled, 100) << "line " << k;
    }
}

// The curves' formulas are prepared on the workers after the window has
// built them: a line typed and entered while they are still being prepared,
// and the document closed while a fresh open's are, leave every curve as
// its line makes it.
TEST(LongDocumentGraphsTest, ALineEnteredAndTheDocumentClosedWhileCurvesArePreparedKeepEveryCurve)
{
    constexpr int kLines = 400;
    std::vector<int> all;
    for (int k = 0; k < kLines; ++k)
        all.push_back(k);
    QTemporaryDir dir;
    const QString path = WriteCurvesDocument(dir, "long.vlf", all);
    MainWindowDriver window;
    const auto someBuilt = [&] {
        const auto* set = static_cast<const GraphSet*>(window.Doc()->Graphs);
        return set && set->views2D[0]->graphs.count > 0;
    };
    // Closed as soon as its first curves are built, with most of them still
    // to be prepared.
    ASSERT_TRUE(window.Start(path));
    ASSERT_TRUE(window.RunUntil(someBuilt, 120));
    window.Stop();
    ASSERT_TRUE(window.Start(path));
    ASSERT_TRUE(window.RunUntil(someBuilt, 120));
    // A new second line, typed and entered while the curves are prepared.
    window.TypeEquation("{END}{C-RET}y=x^2{R}/4{RET}");
    ASSERT_TRUE(window.WaitForGraphs(120));
    ASSERT_EQ(window.Doc()->Lines.count, kLines + 1);
    const Columns added = ColumnsOf(window, 1);
    ASSERT_GT(added.states.size(), 100u);
    const ViewMapping& m = added.mapping;
    int sampled = 0;
    for (size_t c = 0; c < added.states.size(); ++c) {
        if (added.states[c] == NotComputed || !std::isfinite(added.near[c]))
            continue;
        const double x = (m.rect.left + static_cast<double>(c) - m.originX - 0.5) * m.unitsPerPixelX;
        EXPECT_NEAR(added.near[c], x * x / 4, x * x / 4 * 0x1p-23 + 1e-12) << "x " << x;
        ++sampled;
    }
    EXPECT_GT(sampled, 100);
    // The document's own curves, those after it a line down, each still
    // its own.
    for (int k : {0, 1, 10, kLines - 1}) {
        const Columns moved = ColumnsOf(window, k == 0 ? 0 : k + 1);
        ASSERT_GT(moved.states.size(), 100u) << "line " << k;
        for (size_t c = 0; c < moved.states.size(); c += 7) {
            if (moved.states[c] == NotComputed || !std::isfinite(moved.near[c]))
                continue;
            const double x = (m.rect.left + static_cast<double>(c) - m.originX - 0.5) * m.unitsPerPixelX;
            const double exact = CurveAt(k, x);
            EXPECT_NEAR(moved.near[c], exact, std::fabs(exact) * 0x1p-23 + 1e-12 * (1 + x * x)) << "line " << k;
        }
    }
}

}  // namespace long_document_graphs
