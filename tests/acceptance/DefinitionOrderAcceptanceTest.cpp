// A definition changes every line that uses its letter, in whatever order
// the lines were typed into the real window: before the curve that uses it,
// after the curve was drawn (when the variables panel lists the letter with
// 1), after the line whose value uses it, or put in between. The value line
// and the curve, and a table's formula column, take the letter's defined
// value, worked out here: sin(2 pi/4) = 1, sin(2 x pi/4) for x = 1, 2, 3 and
// the curve sin 2x. The Help page's omega example is followed in its page
// order as well.
#include "support/LinearText.h"
#include "support/MainWindowDriver.h"
#include "support/PaneComparison.h"
#include "support/ShownDigits.h"
#include "support/StoredViewMapping.h"
#include "support/TableCells.h"

#include "document/DataTable.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "graphs2d/A2DGraphView.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The defined value of the letter, and what the lines are worth with it.
constexpr int kDefined = 2;
ExactReal ValueLineTruth()
{
    return sin(kDefined * kExactPi / 4);
}

struct Order {
    const char* name;
    // Keys, each run after '|' from a click in the first line.
    const char* keys;
    int32_t valueLine;
    int32_t curveLine;
};

const Order kOrders[] = {
    {"DefinedFirst", "k=2{C-RET}y=sin(k x){RET}{C-RET}sin(k pi/4)", 2, 1},
    // The curve drawn first: the panel lists k with 1 until the next build.
    {"DefinedAfterTheCurve", "y=sin(k x){RET}{C-RET}k=2{C-RET}sin(k pi/4)", 2, 0},
    {"DefinedLast", "y=sin(k x){RET}{C-RET}sin(k pi/4){C-RET}k=2", 1, 0},
    {"DefinedInBetween", "y=sin(k x){C-RET}sin(k pi/4){RET}|{END}{C-RET}k=2", 2, 0},
    // The Help page's example in its own order, then a line that uses omega.
    {"HelpPageOmega", "y=sin(omega x){RET}{C-RET}omega=2{C-RET}sin(omega pi/4)", 2, 0},
};

class DefinitionOrder : public testing::TestWithParam<Order> {
protected:
    void SetUp() override { ASSERT_TRUE(window.Start()); }

    std::string LineText(int32_t line) { return EditorText(window.Doc()->Lines[line].formula); }

    void ExpectValue(int32_t line, const char* when)
    {
        const std::u16string shown = window.ShownValue(line);
        const std::string text(shown.begin(), shown.end());
        std::printf("%s: %s %s\n", when, LineText(line).c_str(), text.c_str());
        ASSERT_EQ(text.rfind("= ", 0), 0u) << when << ": no value shown: '" << text << "'";
        EXPECT_EQ(JudgeDigits(text.substr(2), ValueLineTruth(), 1, 6), "") << when << ": " << text;
    }

    // The curve sin 2x in its line's colour, and nothing else of that colour.
    void ExpectCurve(int32_t line)
    {
        ASSERT_TRUE(window.WaitForGraphs());
        const QImage pane = window.GraphPane();
        const ViewMapping mapping = StoredViewMapping(*window.View2D());
        const double left = -mapping.originX / mapping.scaleX;
        const double right = (pane.width() - mapping.originX) / mapping.scaleX;
        const PixelMask truth = TrueCurve(pane.width(), pane.height(), left, right, [&](double x) {
            return ToPane(mapping, x, std::sin(kDefined * x));
        });
        const QRgb colour = window.LineColour(line);
        const PixelDifference d =
            ComparePane(pane, truth, 2, [colour](QRgb pixel) { return LineColourAmount(pixel, colour) > 0.5; });
        EXPECT_LE(d.missing, d.reference / 100) << d;
        EXPECT_LE(d.spurious, d.drawn / 100) << d;
    }

    MainWindowDriver window;
};

TEST_P(DefinitionOrder, EveryLineTakesTheDefinedValue)
{
    const Order& order = GetParam();
    for (const QString& run : QString::fromUtf8(order.keys).split(u'|')) {
        QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
        // Each Return's graphs are drawn before the next key, as a person
        // looks at them: the build lists the free letters in the panel.
        const QStringList parts = run.split(QStringLiteral("{RET}"));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            window.Type(parts[i]);
            if (i + 1 < parts.size()) {
                ASSERT_TRUE(window.Draw());
            }
        }
    }
    ASSERT_EQ(window.Doc()->Lines.count, 3) << "the keys made another document";
    ExpectValue(order.valueLine, "typed");
    // Return draws again; the values stay right.
    ASSERT_TRUE(window.Draw());
    ExpectCurve(order.curveLine);
    ExpectValue(order.valueLine, "drawn");
    EXPECT_TRUE(window.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Orders, DefinitionOrder, testing::ValuesIn(kOrders),
                         [](const testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

// A table's formula column that uses k, the curve drawn first: k defined on
// a line put in before the table gives each cell sin(2 x pi/4).
TEST(DefinitionOrderTable, AFormulaColumnTakesADefinitionTypedAfterIt)
{
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
    window.Type(QStringLiteral("y=sin(k x)"));
    ASSERT_TRUE(window.Draw());
    window.Type(QStringLiteral("{C-RET}{CS-t}x\n1\n2\n3"));
    for (int i = 1; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    ASSERT_TRUE(window.ChooseMenuItem(QStringLiteral("Table"), QStringLiteral("Add Formula")));
    KeysToFocus(window, "sin(k*x*pi/4){T}");
    // Back to the curve's line, and the definition after it.
    QTest::mouseClick(window.EquationWindow(), Qt::LeftButton, {}, QPoint(70, 25));
    window.Type(QStringLiteral("{END}{C-RET}k=2"));
    DocState* doc = window.Doc();
    const bool filled = window.RunUntil([&] {
        for (const DocLine& line : doc->Lines) {
            if (line.kind != DocLineTable || !line.table || line.table->columns.count != 2)
                continue;
            MutexLock hold(line.table->cellLock);
            if (line.table->columns[1]->needsCompute)
                return false;
            for (int32_t row = 1; row <= 3; ++row)
                if (!GetTableCellText(&line, row, 1))
                    return false;
            return true;
        }
        return false;
    }, 60);
    ASSERT_TRUE(filled);
    ASSERT_EQ(EditorText(doc->Lines[1].formula), "k=2");
    for (int32_t row = 1; row <= 3; ++row) {
        const std::string shown = CellText(doc, row, 1);
        EXPECT_EQ(JudgeShownPart(shown, sin(kDefined * row * kExactPi / 4), 0), "") << "row " << row << ": " << shown;
    }
}

}  // namespace
