// Tables and curves in one document, made through the real window: a column
// named like a coordinate is data where a line plots data and the coordinate
// everywhere else, so y = 2x keeps graphing beside a table with a column x;
// a line that reads a column of a name of its own where no data is plotted
// says which column; and every line shows its names as they are read, at
// once and after a reopen.
#include "support/MainWindowDriver.h"
#include "support/PaneComparison.h"
#include "support/StoredViewMapping.h"

#include "document/DocLine.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "editor/LineStatusText.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeWalk.h"
#include "graphs2d/A2DGraphView.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string CurveTableNarrow(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

// The equation lines in document order.
std::vector<DocLine*> EquationLines(DocState* doc)
{
    std::vector<DocLine*> lines;
    for (DocLine& line : doc->Lines)
        if (line.kind == DocLineEquation && line.formula && line.formula->root)
            lines.push_back(&line);
    return lines;
}

// The line's typed text in plain letters, to find it by.
std::string Letters(const DocLine& line)
{
    std::string text;
    for (PreorderWalk walk(line.formula->root); walk.Node(); walk.Next())
        if (walk.Node()->kind == KindVariable && walk.Node()->payload.code < 128)
            text += static_cast<char>(walk.Node()->payload.code);
    return text;
}

// How the line shows the variable: 1 when every occurrence is set as a
// column reference (bold), 0 when none is, -1 for a mixture or none found.
int ShownAsColumn(const DocLine& line, uint32_t name)
{
    int bold = 0, plain = 0;
    for (PreorderWalk walk(line.formula->root); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        if (node->kind != KindVariable || node->payload.code != name)
            continue;
        const bool marked = node->Box() && (node->Box()->flags & kTableFunctionMark);
        (marked ? bold : plain) += 1;
    }
    return bold > 0 && plain == 0 ? 1 : plain > 0 && bold == 0 ? 0 : -1;
}

// y = f(x) across the view, placed with the view's stored numbers alone:
// x = xMin at the left column, y = yMin at the bottom row, 16 pixels per
// unit step of the grid (the test runs at 96 dots an inch).
PixelMask TrueGraph(const A2DGraphView& view, int width, int height, double (*f)(double))
{
    const double perX = 16 / view.unitsX, perY = 16 / view.unitsY;
    const double left = view.rect.left, bottom = view.rect.bottom - 1;
    const double x0 = view.xMin, x1 = view.xMin + (view.rect.right - view.rect.left) / perX;
    return TrueCurve(width, height, x0, x1, [&](double x) {
        return PanePoint{left + (x - view.xMin) * perX, bottom - (f(x) - view.yMin) * perY};
    });
}

class TablesAndCurves : public testing::Test {
protected:
    MainWindowDriver window;
    QTemporaryDir folder;
};

// The help page's own example: a table of columns x and y. Two lines are
// typed before the table, one after it.
TEST_F(TablesAndCurves, CurvesInXKeepGraphingBesideAColumnNamedX)
{
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("y=x^2{R}{C-RET}(x,y){CS-t}x>y\t1\t0.5\t-1\t-0.5|"));
    // The lines typed before the table show how they read its names at
    // once, before anything is drawn.
    window.Pass();
    {
        const std::vector<DocLine*> lines = EquationLines(window.Doc());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(ShownAsColumn(*lines[0], u'x'), 0) << "y = x^2 as soon as the table is made";
        EXPECT_EQ(ShownAsColumn(*lines[1], u'x'), 1) << "(x, y) as soon as the table is made";
    }
    window.Type(QStringLiteral("{C-RET}y=2x"));
    ASSERT_TRUE(window.Draw(3));
    MainWindowDriver::Keep(window.GraphPane(), QStringLiteral("table-and-curves"));
    MainWindowDriver::Keep(window.EquationWindow()->grab().toImage(), QStringLiteral("table-and-curves-equations"));

    auto expectLines = [&](const char* when) {
        const std::vector<DocLine*> lines = EquationLines(window.Doc());
        ASSERT_EQ(lines.size(), 3u) << when;
        for (DocLine* line : lines) {
            const std::string text = Letters(*line);
            EXPECT_EQ(line->status, 0) << when << " " << text << ": "
                                       << CurveTableNarrow(LineStatusText(*line, line->status, window.Doc()));
            EXPECT_TRUE(line->graphs && line->graphs->count > 0) << when << " " << text << " has no graph";
            // Bold exactly where the line plots the table's data.
            const int data = text == "xy" ? 1 : 0;
            EXPECT_EQ(ShownAsColumn(*line, u'x'), data) << when << " " << text;
        }
    };
    expectLines("typed");

    // y = 2x where the view's range numbers put it.
    A2DGraphView* view = window.View2D();
    ASSERT_NE(view, nullptr);
    const QImage pane = window.GraphPane();
    // y = 2x went in after the first line, where the click after the table
    // left the caret.
    int line2x = -1;
    for (int i = 0, seen = 0; i < window.Doc()->Lines.count && line2x < 0; ++i)
        if (window.Doc()->Lines[i].kind == DocLineEquation && ++seen == 2)
            line2x = i;
    ASSERT_GE(line2x, 0);
    const QRgb colour = window.LineColour(line2x);
    const PixelMask truth = InView(StoredViewMapping(*view), TrueGraph(*view, pane.width(), pane.height(),
                                                                  [](double x) { return 2 * x; }));
    auto ink = [colour](QRgb pixel) { return LineColourAmount(pixel, colour) >= 0.25; };
    int onCurve = 0, missing = 0;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x)
            if (truth.At(x, y) && truth.DistanceToCurve(x, y) < 0.5) {
                ++onCurve;
                bool found = false;
                for (int dy = -2; dy <= 2 && !found; ++dy)
                    for (int dx = -2; dx <= 2 && !found; ++dx)
                        found = x + dx >= 0 && y + dy >= 0 && x + dx < pane.width() && y + dy < pane.height() &&
                                ink(pane.pixel(x + dx, y + dy));
                missing += !found;
            }
    EXPECT_GT(onCurve, 100);
    EXPECT_LE(missing, onCurve / 50) << missing << " of " << onCurve << " pixels of y = 2x have none of its ink";
    EXPECT_LE(InkOffset(pane, truth, colour), 0.65);

    // A reopen reads the same names the same way.
    const QString path = folder.filePath(QStringLiteral("table.vlf"));
    ASSERT_FALSE(window.Save(path).isEmpty());
    window.Stop();
    ASSERT_TRUE(window.Start(path));
    ASSERT_TRUE(window.Draw(3));
    expectLines("reopened");
    EXPECT_TRUE(window.messages.empty());
}

// A column of a name of its own read row by row where no data is plotted:
// the line is not graphed and its message names the column.
TEST_F(TablesAndCurves, ALineReadingAColumnAsAVariableNamesTheColumn)
{
    ASSERT_TRUE(window.Start());
    window.TypeEquation(QStringLiteral("y=1{CS-t}speed\t1\t2|{C-RET}y=speed x"));
    ASSERT_TRUE(window.Draw(1));
    const std::vector<DocLine*> lines = EquationLines(window.Doc());
    ASSERT_EQ(lines.size(), 2u);
    const DocLine& reader = *lines[1];
    EXPECT_EQ(reader.graphs ? reader.graphs->count : 0, 0);
    const std::u16string text = LineStatusText(reader, reader.status, window.Doc());
    EXPECT_NE(text.find(u"'speed'"), std::u16string::npos) << CurveTableNarrow(text);
    EXPECT_EQ(ShownAsColumn(reader, InternSymbolName(u"speed")), 1);
}

}  // namespace
