// Formulas typed key by key into the equation pane mean what a person means
// by them: a function the document defines is applied wherever its name is
// typed before a bracket, the derivative templates take what is typed after
// them as their operand, and a closing bracket ends a function's argument.
// Each is checked by the value shown beside its line and by the graph
// against the true curve computed here.
#include "support/MainWindowDriver.h"
#include "support/LinearText.h"
#include "support/PaneComparison.h"
#include "support/StoredViewMapping.h"

#include "CoreUtilities/Mutex.h"
#include "CoreUtilities/MemoryBudget.h"
#include "app/CGraphView.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "document/ParameterValues.h"
#include "editor/COndrelView.h"
#include "editor/EditorStateLife.h"
#include "formula/EditorState.h"
#include "formula/LinearFormulaText.h"
#include "graphs2d/A2DGraphView.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Curve = std::function<double(double)>;

class TypedFormulas : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.Start()); }

    // Each line typed after a Ctrl+Return that opens it, the first into
    // the pane's first line; Return then draws.
    void TypeLines(const std::vector<const char*>& lines)
    {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i == 0)
                window.TypeEquation(QString::fromUtf8(lines[i]));
            else
                window.Type(QStringLiteral("{C-RET}") + QString::fromUtf8(lines[i]));
        }
        Draw();
    }

    void Draw()
    {
        window.Type("{RET}");
        ASSERT_TRUE(window.WaitForGraphs());
    }

    // The text shown right of a line once the values are settled; empty
    // when the line shows none.
    std::u16string Result(int32_t index)
    {
        DocState* doc = window.Doc();
        EXPECT_TRUE(window.RunUntil([&] {
            // The value task writes these under the task lock.
            MutexLock hold(doc->TaskLock);
            const DocLine& line = doc->Lines[index];
            return !line.resultCheckNeeded && (!line.hasResult || !line.resultStale);
        }));
        char16_t text[kResultTextUnits] = {};
        return ShownResultText(doc, doc->Lines[index], text) ? std::u16string(text) : std::u16string();
    }

    // The line's formula as the document file writes it.
    std::string LineText(int32_t index) { return EditorText(window.Doc()->Lines[index].formula, true); }

    bool PanelLists(char name)
    {
        DocState* doc = window.Doc();
        return doc->Variables && FindParameterValue(*doc->Variables, static_cast<uint32_t>(name)) >= 0;
    }

    // The pane against the curves y = f(x) together: every true pixel
    // inked, no ink away from them.
    void Compare(const char* step, const std::vector<Curve>& curves)
    {
        ASSERT_TRUE(window.WaitForGraphs()) << step;
        const QImage pane = window.GraphPane();
        MainWindowDriver::Keep(pane, QStringLiteral("typed-%1").arg(step));
        const ViewMapping m = StoredViewMapping(*window.View2D());
        const double x0 = -m.originX / m.scaleX, x1 = (pane.width() - m.originX) / m.scaleX;
        PixelMask truth(pane.width(), pane.height());
        for (const Curve& f : curves) {
            const PixelMask one =
                TrueCurve(pane.width(), pane.height(), x0, x1, [&](double x) { return ToPane(m, x, f(x)); });
            for (int y = 0; y < one.Height(); ++y)
                for (int x = 0; x < one.Width(); ++x)
                    if (one.At(x, y))
                        truth.Set(x, y);
        }
        const PixelDifference d = ComparePane(pane, truth, 2);
        EXPECT_GT(d.reference, 0) << step;
        EXPECT_LE(d.missing, d.reference / 200) << step << ": " << d;
        EXPECT_LE(d.spurious, d.drawn / 200) << step << ": " << d;
    }

    MainWindowDriver window;
};

double Cube(double x) { return x * x * x; }

TEST_F(TypedFormulas, AFunctionTheDocumentDefinesIsAppliedWhereItsNameIsTyped)
{
    // Line 6: the name typed between the 2 and the bracket; line 8: a
    // longer name spelt letter by letter. The curves keep off the x axis,
    // which is drawn over them.
    TypeLines({"f(x)=x^3", "f(2)", "g(x,y)=xy", "g(3,2)", "y=f(x-1)+1", "y=f(f(x))-1", "2(3){L}{L}{L}f",
               "\\area\\{R}(r)=r^2", "area(3)"});
    EXPECT_EQ(Result(1), u"= 8") << LineText(1);
    EXPECT_EQ(Result(3), u"= 6") << LineText(3);
    EXPECT_EQ(Result(6), u"= 54") << LineText(6);
    EXPECT_EQ(Result(8), u"= 9") << LineText(8);
    EXPECT_EQ(LineText(1), "function(f,2)");
    EXPECT_EQ(LineText(6), "2*function(f,3)");
    EXPECT_EQ(LineText(8), "function('area',3)");
    EXPECT_EQ(LineText(4), "y=function(f,x-1)+1");
    EXPECT_EQ(LineText(5), "y=function(f,function(f,x))-1");
    EXPECT_FALSE(PanelLists('f'));
    EXPECT_FALSE(PanelLists('g'));
    Compare("applied", {[](double x) { return Cube(x - 1) + 1; }, [](double x) { return Cube(Cube(x)) - 1; }});
}

// Calls typed before the line that defines the function, then the
// definition changed: the values and graph follow it each time.
TEST_F(TypedFormulas, CallsTypedBeforeTheDefinitionFollowItAndItsEdits)
{
    TypeLines({"f(2)", "y=f(x-1)+1", "f(x)=x^2"});
    EXPECT_EQ(Result(0), u"= 4") << LineText(0);
    EXPECT_EQ(LineText(0), "function(f,2)");
    EXPECT_FALSE(PanelLists('f'));
    Compare("before", {[](double x) { return (x - 1) * (x - 1) + 1; }});

    window.Type("{BS}3");
    Draw();
    EXPECT_EQ(Result(0), u"= 8");
    EXPECT_FALSE(PanelLists('f'));
    Compare("edited", {[](double x) { return Cube(x - 1) + 1; }});
}

TEST_F(TypedFormulas, DerivativeTemplatesTakeWhatIsTypedAsTheirOperand)
{
    TypeLines({"y={CS-d}x^3", "y={C-d}x^2", "{CS-d}"});
    EXPECT_EQ(LineText(0), "y=function(optotal(x),x^3)");
    EXPECT_EQ(LineText(1), "y=function(oppartial(x),x^2)");
    Compare("derivatives", {[](double x) { return 3 * x * x; }, [](double x) { return 2 * x; }});
    // An empty operand has no value, and simplifying keeps it empty.
    EXPECT_EQ(Result(2), u"");
    window.Type("{C-a}{C-y}");
    EXPECT_EQ(LineText(2), "function(optotal(x),?)");
}

TEST_F(TypedFormulas, AClosingBracketEndsAFunctionsArgument)
{
    TypeLines({"sin(2)^2", "sqrt(4)sqrt(9)", "sin(3)/3", "y=sin(x)^2", "y=sin(x)/x"});
    EXPECT_EQ(Result(0), u"= 0.826822") << LineText(0);
    EXPECT_EQ(Result(1), u"= 6") << LineText(1);
    EXPECT_EQ(Result(2), u"= 0.04704") << LineText(2);
    Compare("closed", {[](double x) { return std::sin(x) * std::sin(x); },
                       [](double x) { return std::sin(x) / x; }});
}

}  // namespace
