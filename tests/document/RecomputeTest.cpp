#include "CoreUtilities/CoopThread.h"
#include "CoreUtilities/ThreadLocks.h"
#include "CoreUtilities/ThreadStorage.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "document/DocumentServices.h"
#include "document/DocumentTask.h"
#include "document/ParameterValues.h"
#include "evaluation/ParameterValue.h"
#include "formula/BallValue.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/FunctionProofs.h"
#include "formula/NodeKindTable.h"
#include "formula/SubtreeValue.h"
#include "graphmodel/GraphModelHooks.h"
#include "numerics/ProvenNumber.h"
#include "platform/MessageText.h"
#include "support/DocumentLines.h"
#include "support/FormulaReader.h"
#include "support/LinearText.h"
#include "support/ShownDigits.h"
#include "support/TreeFixture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What a slider window was told, kept by the fake windows below.
struct FakeSlider {
    int32_t position = -1;
    uint32_t key = 0;
    int32_t steps = 0;
};

// A line's result text; empty for a line that has had none.
std::u16string ResultText(const char16_t* text)
{
    return text ? std::u16string(text) : std::u16string();
}

// A document of equation lines read from formula text, analysed as the
// user-interface thread would: Recompute, then slices until the pass ends.
class RecomputeTest : public TreeTest {
protected:
    static void SetUpTestSuite()
    {
        RegisterDocumentServices();
        StartWorkerThreads();
    }

    void SetUp() override
    {
        TreeTest::SetUp();
        ASSERT_TRUE(EnsureEvalFrame());
        saved_ = GetDocumentHooks();
        RegisterGraphModelHooks();
        DocumentHooks& hooks = GetDocumentHooks();
        hooks.createMathPaneSlider = [](DocState*) { return reinterpret_cast<CMathPaneSlider*>(new FakeSlider); };
        hooks.destroyMathPaneSlider = [](CMathPaneSlider* slider) { delete reinterpret_cast<FakeSlider*>(slider); };
        hooks.setMathPaneSliderPosition = [](CMathPaneSlider* slider, int32_t position) {
            reinterpret_cast<FakeSlider*>(slider)->position = position;
        };
        hooks.mathPaneSliderPosition = [](const CMathPaneSlider* slider) {
            return reinterpret_cast<const FakeSlider*>(slider)->position;
        };
        hooks.setMathPaneSliderRange = [](CMathPaneSlider* slider, uint32_t key, int32_t steps) {
            reinterpret_cast<FakeSlider*>(slider)->key = key;
            reinterpret_cast<FakeSlider*>(slider)->steps = steps;
        };
        doc.Variables = new ParameterValueList;
        doc.Parameters = new ParameterValueList;
    }

    void TearDown() override
    {
        doc.FreeLines();
        FreeValueLists();
        GetDocumentHooks() = saved_;
        TreeTest::TearDown();
    }

    void FreeValueLists()
    {
        for (ParameterValueList** list : {&doc.Variables, &doc.Parameters}) {
            if (*list)
                (*list)->Clear();
            delete *list;
            *list = nullptr;
        }
    }

    void AddLine(const char* text)
    {
        AddTree(ReadFormula(text));
    }
    void AddTree(FormulaNode* tree)
    {
        // The value task reads the lines: it stops before they move, as it
        // does for every edit of the program's own.
        CancelDocumentTask(&doc);
        DocLine line;
        InitEquationLine(&line);
        line.formula = new EditorState;
        line.formula->root = tree;
        ASSERT_EQ(AppendDocLine(&doc.Lines, line), 0);
    }

    void Analyse()
    {
        doc.Recompute();
        EXPECT_TRUE(WaitUntil([&] {
            CoopSliceOverrun = 0;
            RunCoopThreadSlice();
            return doc.AnalysisThread == NoCoopThread;
        }));
        EXPECT_TRUE(doc.analysisFinished);
    }

    // The linear texts of the line's statements.
    std::vector<std::string> Statements(int32_t line)
    {
        std::vector<std::string> texts;
        if (const GrowArray<FormulaNode*>* list = doc.Lines[line].statements) {
            for (const FormulaNode* statement : *list)
                texts.push_back(LinearText(statement));
        }
        return texts;
    }

    // What the graph factory does for the variables panel at a build.
    void BuildVariables() { CollectFreeVariables(doc); }

    // A loaded machine may take the values' whole time budget on each line.
    bool ResultsFresh(double seconds = 5.0)
    {
        return WaitUntil([&] {
            MutexLock hold(doc.TaskLock);
            if (doc.TaskState.load() == DocumentTaskRunning)
                return false;
            for (DocLine& line : doc.Lines) {
                if (line.HasResult(&doc) && line.resultStale)
                    return false;
            }
            return true;
        }, seconds);
    }

    DocState doc;

private:
    DocumentHooks saved_;
};

TEST_F(RecomputeTest, PlusMinusAndSetsExpandInOrder)
{
    AddLine("y=plusorminus(x)");
    AddLine("y=a*x,a=set(1,2,3)");
    AddLine("y=plusorminus(a)*x,a=set(1,2)");
    // Signs side by side are read together; a sign inside another's operand
    // apart from it, so the four roots of (x^2-1)^2 = y all stay.
    AddLine("y=plusorminus(x)+plusorminus(1)");
    AddLine("x=plusorminus(sqrt(plusorminus(sqrt(y))+1))");
    AddLine("x=plusorminus(y+minusorplus(1))+plusorminus(2)");
    Analyse();
    EXPECT_EQ(Statements(0), (std::vector<std::string>{"y=x", "y=-x"}));
    EXPECT_EQ(Statements(1), (std::vector<std::string>{"y=1*x", "y=2*x", "y=3*x"}));
    // The set first, then each element's plus and minus reading.
    EXPECT_EQ(Statements(2), (std::vector<std::string>{"y=1*x", "y=-1*x", "y=2*x", "y=-2*x"}));
    EXPECT_EQ(Statements(3), (std::vector<std::string>{"y=x+1", "y=-x-1"}));
    EXPECT_EQ(Statements(4), (std::vector<std::string>{"x=sqrt(sqrt(y)+1)", "x=sqrt(-sqrt(y)+1)",
                                                       "x=-sqrt(sqrt(y)+1)", "x=-sqrt(-sqrt(y)+1)"}));
    // Signs are grouped by how many levels of signs their operand holds:
    // -+1 and +-2 hold none and are read together, the outer sign apart.
    EXPECT_EQ(Statements(5), (std::vector<std::string>{"x=y-1+2", "x=y+1-2", "x=-(y-1)+2", "x=-(y+1)-2"}));
    EXPECT_TRUE(doc.someGraphable);
    EXPECT_FALSE(doc.viewLayout.firstView3D);
}

// Each line of a document of every kind (parameters, definitions of
// values and functions, a slider, derivatives, long numbers, exact powers,
// a map of the plane) analysed to the statements and the form its
// mathematics gives.
TEST_F(RecomputeTest, EveryKindOfLineIsAnalysedToItsOwnStatements)
{
    struct Case {
        const char* line;
        std::vector<std::string> statements;
        uint8_t form;
    };
    const Case cases[] = {
        {"a=2", {"a=2"}, FormGraphable},
        // A parameter keeps its name: its value is read where the curve is.
        {"y=a*x^2", {"y=a*x^2"}, FormGraphable},
        {"function(f,x)=x^2+1", {"function(f,x)=x^2+1"}, 0},
        {"y=function(f,x-1)", {"y=(x-1)^2+1"}, FormGraphable},
        {"n=slider(1,10)", {"n=slider(1,10)"}, 0},
        {"y=n*x", {"y=n*x"}, FormGraphable},
        {"y=function(optotal(x),x^3)", {"y=3*x^2"}, FormGraphable},
        {"y=function(optotal(x,2),sin(x))", {"y=-sin(x)"}, FormGraphable},
        {"y=x^(1/3)", {"y=x^(1/3)"}, FormGraphable},
        {"y=1234567890123456*x", {"y=1234567890123456*x"}, FormGraphable},
        {"y=12345678901234567890*x", {"y=12345678901234567890*x"}, FormGraphable},
        {"y=0.10000000000000000001*x", {"y=0.10000000000000000001*x"}, FormGraphable},
        {"z=x*y", {"z=x*y"}, FormGraphable | Form3D},
        {"vector(x',y')=vector(x+y,x-y)", {"vector(prime(x),prime(y))=vector(x+y,x-y)"}, FormTransform},
    };
    for (const Case& c : cases)
        AddLine(c.line);
    // Analysed again, each line is as before.
    for (int pass = 0; pass < 2; ++pass) {
        Analyse();
        for (size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(Statements(static_cast<int32_t>(i)), cases[i].statements) << cases[i].line;
            EXPECT_EQ(doc.Lines[i].analysedForm & ~FormPrimed, cases[i].form) << cases[i].line;
        }
        EXPECT_TRUE(doc.someGraphable);
        EXPECT_FALSE(doc.viewLayout.view4D);
    }
}

TEST_F(RecomputeTest, SlidersTakeTheirRangeAndSteps)
{
    struct Case {
        const char* text;
        double minimum, maximum;
        int32_t steps;
    };
    const Case cases[] = {
        {"n=slider(1,10)", 1, 10, 200},
        {"n=slider(5,5,0)", 5, 6, 1},
        {"n=slider(0,1,500)", 0, 1, 200},
        {"n=slider(0,1,7.9)", 0, 1, 7},
        {"n=slider(1/0,2)", 0, 2, 200},       // infinite minimum
        {"n=slider(0,~1/0)", 0, 1, 200},      // infinite maximum
        {"n=slider(0/0,0/0)", 0, 1, 200},     // undefined bounds
        {"n=slider(0,1,0/0)", 0, 1, 200},     // undefined steps: as if none
        {"n=slider(0,1,1e300)", 0, 1, 200},   // infinite in single precision
        {"n=slider(0,1,~1e300)", 0, 1, 1},
    };
    for (const Case& c : cases)
        AddLine(c.text);
    AddLine("y=x");
    doc.Lines[0].sliderPosition = 50;
    Analyse();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const DocLine& line = doc.Lines[static_cast<int32_t>(i)];
        EXPECT_EQ(line.sliderMinimum, cases[i].minimum) << cases[i].text;
        EXPECT_EQ(line.sliderMaximum, cases[i].maximum) << cases[i].text;
        EXPECT_EQ(line.sliderSteps, cases[i].steps) << cases[i].text;
        ASSERT_NE(line.slider, nullptr) << cases[i].text;
        const auto* window = reinterpret_cast<const FakeSlider*>(line.slider);
        EXPECT_EQ(window->key, static_cast<uint32_t>('n')) << cases[i].text;
        EXPECT_EQ(window->steps, cases[i].steps) << cases[i].text;
    }
    EXPECT_EQ(doc.Lines[static_cast<int32_t>(std::size(cases))].slider, nullptr);
    // The window starts at the stored position, and the value follows it.
    EXPECT_EQ(reinterpret_cast<const FakeSlider*>(doc.Lines[0].slider)->position, 50);
    EXPECT_DOUBLE_EQ(doc.Lines[0].sliderValue, 1 + 9 * 50 / 200.0);
    EXPECT_EQ(GetParameterValue('n', -1, &doc).re, doc.Lines[0].sliderValue);

    // A line that stops being a slider definition loses its window.
    FreeTree(doc.Lines[0].formula->root);
    doc.Lines[0].formula->root = ReadFormula("n=x");
    Analyse();
    EXPECT_EQ(doc.Lines[0].slider, nullptr);
}

TEST_F(RecomputeTest, TheFirstMapOfThePlaneFillsTheTransform)
{
    // A plain definition alone: nothing to graph.
    AddLine("c=b+1");
    Analyse();
    EXPECT_FALSE(doc.someGraphable);
    EXPECT_EQ(doc.transform.kind, 0u);

    AddLine("vector(x',y')=vector(x+y,x-y)");
    doc.Lines[1].Grain = 0.25;
    Analyse();
    EXPECT_TRUE(doc.someGraphable);
    ASSERT_EQ(doc.transform.kind, 2u);
    EXPECT_EQ(doc.transform.line, &doc.Lines[1]);
    EXPECT_EQ(LinearText(doc.transform.components[0]), "x+y");
    EXPECT_EQ(LinearText(doc.transform.components[1]), "x-y");
    EXPECT_EQ(doc.transform.Grain, 0.25);

    // A recompute clears it before the next pass looks again.
    FreeTree(doc.Lines[1].formula->root);
    doc.Lines[1].formula->root = ReadFormula("y=x");
    Analyse();
    EXPECT_EQ(doc.transform.kind, 0u);
}

// A recompute that meets a pass half-way stops it before starting another;
// the lists end as one whole pass leaves them.
TEST_F(RecomputeTest, ARecomputeStopsTheRunningPassFirst)
{
    constexpr int kLines = 60;
    for (int i = 0; i < kLines; ++i)
        AddLine("y=plusorminus(sin(x)^2+cos(x)^2*x),a=set(1,2,3,4,5,6,7,8)");
    for (int round = 0; round < 5; ++round) {
        doc.Recompute();
        EXPECT_FALSE(doc.analysisFinished && doc.AnalysisThread != NoCoopThread);
    }
    Analyse();
    for (int i = 0; i < kLines; ++i)
        EXPECT_EQ(Statements(i).size(), 16u) << i;
}

TEST_F(RecomputeTest, APassWithoutAThreadRunsInTheStartCall)
{
    AddLine("y=plusorminus(x)");
    size_t stack = CoopThreadStackBytes;
    // No thread can have this stack.
    CoopThreadStackBytes = static_cast<size_t>(1) << 62;
    doc.Recompute();
    CoopThreadStackBytes = stack;
    EXPECT_EQ(doc.AnalysisThread, NoCoopThread);
    EXPECT_TRUE(doc.analysisFinished);
    EXPECT_EQ(Statements(0).size(), 2u);
}

TEST_F(RecomputeTest, ResultTexts)
{
    struct Case {
        const char* text;
        std::u16string expected;
    };
    const Case cases[] = {
        {"2+3", u"= 5"},
        {"3=3", u"true"},
        {"3=4", u""},
        {"2<1", u"false"},
        {"sqrt(~4)", u"=  2i"},
        {"1/0", u"= infinity"},
        {"b=3", u""},  // a definition shows nothing
        {"y=x", u""},  // not constant
    };
    for (const Case& c : cases)
        AddLine(c.text);
    // b^2 = ?: the value alone.
    FormulaNode* question = ReadFormula("b^2=x");
    FreeTree(question->children[1]);
    question->children[1] = MakePlaceholderNode();
    question->children[1]->parent = question;
    AddTree(question);
    Analyse();
    ASSERT_TRUE(ResultsFresh());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ResultText(doc.Lines[static_cast<int32_t>(i)].resultText), cases[i].expected) << cases[i].text;
    EXPECT_EQ(ResultText(doc.Lines[static_cast<int32_t>(std::size(cases))].resultText), u"9");
    EXPECT_TRUE(doc.AnyResultShown());
}

TEST_F(RecomputeTest, ACancelledTaskLeavesItsTextsStale)
{
    AddLine("2+3");
    Analyse();
    ASSERT_TRUE(ResultsFresh());
    doc.QueueResultRefresh();
    ASSERT_TRUE(ResultsFresh());
    CancelDocumentTask(&doc);

    // The interpreters stop at the flag: what they gave is not shown.
    FreeTree(doc.Lines[0].statements->storage[0]);
    doc.Lines[0].statements->storage[0] = ReadFormula("2+4");
    FreeTree(doc.Lines[0].valueSource);
    doc.Lines[0].valueSource = ReadFormula("2+4");
    doc.Lines[0].resultStale = true;
    DocumentTaskAbort.store(1);
    doc.RefreshResults();
    DocumentTaskAbort.store(0);
    EXPECT_EQ(ResultText(doc.Lines[0].resultText), u"= 5");
    EXPECT_TRUE(doc.Lines[0].resultStale);
    doc.RefreshResults();
    EXPECT_EQ(ResultText(doc.Lines[0].resultText), u"= 6");
    EXPECT_FALSE(doc.Lines[0].resultStale);
}

// The pane is laid out again after the value task only when it computed a
// text: a document without values is not repainted for nothing.
TEST_F(RecomputeTest, OnlyAComputedTextAsksForTheLinesToBeLaidOutAgain)
{
    AddLine("y=x");
    Analyse();
    (void)doc.TakeResultsRefresh();
    doc.RefreshResults();
    EXPECT_FALSE(doc.TakeResultsRefresh());

    AddLine("2+3");
    Analyse();
    ASSERT_TRUE(ResultsFresh());
    (void)doc.TakeResultsRefresh();
    doc.Lines[1].resultStale = true;
    doc.RefreshResults();
    EXPECT_TRUE(doc.TakeResultsRefresh());
    EXPECT_EQ(ResultText(doc.Lines[1].resultText), u"= 5");
    // Everything fresh: nothing to compute, nothing to lay out.
    doc.RefreshResults();
    EXPECT_FALSE(doc.TakeResultsRefresh());
}

TEST_F(RecomputeTest, AFreeLetterIsListedWithOneAndKeepsItsTypedValue)
{
    AddLine("y=a*x");
    Analyse();
    BuildVariables();
    ASSERT_EQ(doc.Variables->count, 1);
    EXPECT_EQ((*doc.Variables)[0].key, 'a');
    EXPECT_EQ((*doc.Variables)[0].value, 1);
    EXPECT_EQ(doc.GetVariableValue('a'), 1);
    EXPECT_TRUE(std::isnan(doc.GetVariableValue('x')));

    // 2 typed over the cell's whole text.
    doc.EditMode = EditValueCell;
    doc.currentValueCell = 0;
    std::u16string one = u"1";
    std::copy(one.begin(), one.end(), doc.panels.valueCells[0].text);
    doc.panelCaret = 0;
    doc.panelAnchor = 1;
    doc.OnPanelKey(u'2');
    EXPECT_EQ(ResultText(doc.panels.valueCells[0].text), u"2");
    EXPECT_EQ(doc.GetVariableValue('a'), 2);
    // The key recomputed the document; the next build lists a with 2.
    EXPECT_TRUE(WaitUntil([&] {
        CoopSliceOverrun = 0;
        RunCoopThreadSlice();
        return doc.AnalysisThread == NoCoopThread;
    }));
    BuildVariables();
    ASSERT_EQ(doc.Variables->count, 1);
    EXPECT_EQ((*doc.Variables)[0].value, 2);

    // A parameter line takes a out of the panel and gives the interpreters 3.
    AddLine("a=3");
    Analyse();
    BuildVariables();
    EXPECT_EQ(doc.Variables->count, 0);
    EXPECT_EQ(GetParameterValue('a', 0, &doc).re, 3);
    EXPECT_EQ(GetParameterValue('q', 0, &doc).re, 1);
}

// The panel lists a letter from the last graph build until the next: a
// line that defines it since gives every value its definition's value, not
// the panel's, whether it defines a constant, a slider or a formula.
TEST_F(RecomputeTest, ALetterDefinedSinceTheGraphsWereBuiltTakesItsDefinition)
{
    const struct {
        const char* definition;
        const char16_t* shown;  // sin(k pi/4)
    } cases[] = {
        {"k=2", u"= 1"},
        {"k=slider(2,3)", u"= 1"},
        {"k=6/3", u"= 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition);
        doc.FreeLines();
        doc.ClearVariables();
        AddLine("y=sin(k*x)+c");
        AddLine("sin(k*pi/4)");
        AddLine("k+c");
        Analyse();
        BuildVariables();
        ASSERT_EQ(doc.GetVariableValue('k'), 1);
        // c typed as 5 into the panel, under the lock the panel takes: the
        // values of the last analysis may still be computed.
        {
            MutexLock hold(doc.VariablesLock);
            (*doc.Variables)[FindParameterValue(*doc.Variables, 'c')].value = 5;
        }
        AddLine(c.definition);
        Analyse();
        ASSERT_TRUE(ResultsFresh());
        EXPECT_EQ(ResultText(doc.Lines[1].resultText), c.shown);
        // The free letter c keeps the panel's value beside it.
        EXPECT_EQ(ResultText(doc.Lines[2].resultText), u"= 7");
    }
}

TEST_F(RecomputeTest, TypingIntoAFullValueCellKeepsThirtyTwoCharacters)
{
    AddLine("y=a*x");
    Analyse();
    BuildVariables();
    doc.EditMode = EditValueCell;
    doc.currentValueCell = 0;
    for (int i = 0; i < 40; ++i)
        doc.OnPanelKey(u'7');
    EXPECT_EQ(ResultText(doc.panels.valueCells[0].text), std::u16string(32, u'7'));
    EXPECT_LE(doc.panelCaret, 32);
    EXPECT_EQ(doc.panelCaret, doc.panelAnchor);
    // Letters are not taken.
    doc.OnPanelKey(u'x');
    EXPECT_EQ(ResultText(doc.panels.valueCells[0].text), std::u16string(32, u'7'));
}

// The interpreters' parameters come from what the analysis found: an edit
// of the formula in place, not yet recomputed, changes nothing they read.
TEST_F(RecomputeTest, ParametersComeFromTheAnalysedLines)
{
    AddLine("a=2");
    Analyse();
    EXPECT_EQ(GetParameterValue('a', 0, &doc).re, 2);
    doc.Lines[0].formula->root->children[1]->payload.number->value = 5;
    EXPECT_EQ(GetParameterValue('a', 0, &doc).re, 2);
    Analyse();
    EXPECT_EQ(GetParameterValue('a', 0, &doc).re, 5);
}

// The value task reads the variables list while graph building empties and
// fills it, and is queued and cancelled meanwhile; the sanitizers watch.
TEST_F(RecomputeTest, ResultsAreRefreshedWhileTheVariablesAreRebuilt)
{
    AddLine("a+1");
    AddLine("y=a*x");
    Analyse();
    ASSERT_TRUE(ResultsFresh());
    for (int round = 0; round < 200; ++round) {
        doc.QueueResultRefresh();
        BuildVariables();
        if (round % 7 == 0)
            CancelDocumentTask(&doc);
    }
    doc.QueueResultRefresh();
    ASSERT_TRUE(ResultsFresh());
    EXPECT_EQ(ResultText(doc.Lines[0].resultText), u"= 2");
    EXPECT_EQ(DocumentTaskAbort.load(), 0);
}

}  // namespace

// Values of constant lines, read from the analysed statement (a number) so
// that every digit counts; references are 30-digit values.
struct ValueCase {
    const char* text;
    double expected;  // NaN: a line of definitions, no value
    double tolerance;  // relative
};

class LineValueTest : public RecomputeTest {
protected:
    void ExpectValues(const std::vector<ValueCase>& cases)
    {
        for (const ValueCase& c : cases)
            AddLine(c.text);
        Analyse();
        for (size_t i = 0; i < cases.size(); ++i) {
            const ValueCase& c = cases[i];
            const GrowArray<FormulaNode*>* statements = doc.Lines[static_cast<int32_t>(i)].statements;
            if (std::isnan(c.expected))
                continue;
            ASSERT_TRUE(statements && statements->count == 1) << c.text;
            double value = EvaluateSubtreeReal((*statements)[0], &doc);
            EXPECT_NEAR(value, c.expected, std::fabs(c.expected) * c.tolerance + 1e-300)
                << c.text << " gives " << LinearText((*statements)[0]);
        }
    }
};

// The x of d/dx in a function's definition is its parameter: the derivative
// is taken before an argument is put in.
TEST_F(LineValueTest, FunctionsDefinedAsDerivatives)
{
    ExpectValues({
        {"function(f,x)=function(optotal(x),x^3)", NAN, 0},
        {"function(f,2)", 12, 1e-15},
        {"function(g,x)=function(optotal(x),x^2)", NAN, 0},
        {"function(g,3)", 6, 1e-15},
        {"function(h,x)=function(optotal(x),x*x)", NAN, 0},
        {"function(h,3)", 6, 1e-15},
        {"function(p,x)=function(optotal(x),e^x)", NAN, 0},
        {"function(p,1)", 2.71828182845904523536, 1e-15},
        {"function(q,x)=function(optotal(x),3*x)", NAN, 0},
        {"function(q,5)", 3, 1e-15},
        {"function(r,x)=function(optotal(x),sqrt(x))", NAN, 0},
        {"function(r,4)", 0.25, 1e-15},
        {"function(s,x)=function(optotal(x,2),x^4)", NAN, 0},
        {"function(s,1)", 12, 1e-15},
        {"function(u,x)=function(optotal(x),sin(2*x))", NAN, 0},
        {"function(u,0)", 2, 1e-15},
    });
    ASSERT_TRUE(ResultsFresh());
    EXPECT_EQ(ResultText(doc.Lines[1].resultText), u"= 12");
}

// One rule for odd roots of negative numbers, the real root, whether the
// base is typed, a parameter or a power of one: the cube root of -8 is -2,
// (-8)^(2/3) is 4; an exponent of exact rational value written otherwise
// is read the same.
TEST_F(LineValueTest, OddRootsOfNegativeNumbersAreReal)
{
    ExpectValues({
        {"a=~2", NAN, 0},
        {"b=~8", NAN, 0},
        {"(~8)^(1/3)", -2, 1e-15},
        {"b^(1/3)", -2, 1e-15},
        {"(a^3)^(1/3)", -2, 1e-15},
        {"b^(2/3)", 4, 1e-15},
        {"b^((1/3)*1)", -2, 1e-15},
        {"sqrt(b,3)", -2, 1e-15},
    });
}

// A defined function differentiated with a written order, total or
// partial, is differentiated that many times, alone or inside another
// function's definition. For f = x^4 the second derivative is 12 x^2, the
// third 24 x, the fourth 24, the fifth 0; for u = x^3 y^2 the second by x
// is 6 x y^2, that by y 12 x y, the second by y 2 x^3.
TEST_F(LineValueTest, DefinedFunctionsDifferentiatedWithAnOrder)
{
    ExpectValues({
        {"function(f,x)=x^4", NAN, 0},
        {"function(g,x)=function(optotal(x,2),function(f,x))", NAN, 0},
        {"function(g,1.5)", 27, 1e-15},
        {"function(h,x)=function(optotal(x,3),function(f,x))", NAN, 0},
        {"function(h,1.5)", 36, 1e-15},
        {"function(k,x)=function(optotal(x,4),function(f,x))", NAN, 0},
        {"function(k,7)", 24, 1e-15},
        {"function(m,x)=function(optotal(x,5),function(f,x))", NAN, 0},
        {"function(m,2)+1", 1, 1e-15},
        {"function(n,x)=function(optotal(x,1+1),function(f,x))", NAN, 0},
        {"function(n,~2)", 48, 1e-15},
        {"substitution(function(optotal(x,2),function(f,x)),x=1.5)", 27, 1e-15},
        {"function(u,(x,y))=x^3*y^2", NAN, 0},
        {"function(v,(x,y))=function(oppartial(x,2),function(u,(x,y)))", NAN, 0},
        {"function(u,(2,3))", 72, 1e-15},
        {"function(v,(2,3))", 108, 1e-15},
        {"function(w,(x,y))=function(oppartial(y),function(oppartial(x,2),function(u,(x,y))))", NAN, 0},
        {"function(w,(2,3))", 72, 1e-15},
        {"function(s,(x,y))=function(oppartial(y,2),function(u,(x,y)))", NAN, 0},
        {"function(s,(2,3))", 16, 1e-15},
    });
}

// A substitution into a derivative by the same name waits for the
// derivative; integrals differentiate by their bounds (and integrand).
TEST_F(LineValueTest, SubstitutionsAfterDerivatives)
{
    ExpectValues({
        {"substitution(function(optotal(x),integral(sin(t),t,0,x)),x=1.3)", 0.963558185417192976580682974011, 1e-14},
        {"substitution(function(optotal(x),integral(t^2,t,x,x^2)),x=2)", 60, 1e-14},
        {"substitution(function(optotal(x),integral(e^(x*t),t,0,1)),x=0.7)", 0.807906505630320471718743704855, 1e-13},
    });
}

// A bound index is a constant for d/dx; products over an index are
// differentiated factor by factor, zero factors included.
TEST_F(LineValueTest, DerivativesOfSumsAndProductsOverAnIndex)
{
    ExpectValues({
        {"substitution(function(optotal(x),sum(x^k/k!,k=0,5)),x=0.5)", 1.6484375, 1e-15},
        {"substitution(function(optotal(x),sum(x^k/k!,k=0,5)),x=2)", 7, 1e-15},
        {"substitution(function(optotal(x),sum(x^k/k!,k=0,5)),x=0)", 1, 1e-15},
        {"substitution(function(optotal(x),product(x+k,k=1,3)),x=1)", 26, 1e-15},
        {"substitution(function(optotal(x),product(x+k,k=1,3)),x=~1)", 2, 1e-15},
        {"substitution(function(optotal(x),product(x+k,k=1,4)),x=~2)", -2, 1e-15},
    });
}

// A name a parameter or slider line defines, and the slider's own
// variable, are held at one value while formulas are evaluated: d/dx takes
// them for constants, while y keeps its meaning of a function of x.
TEST_F(LineValueTest, DerivativesHoldParametersAndSlidersFixed)
{
    ExpectValues({
        {"a=2", NAN, 0},
        {"c_1=3", NAN, 0},
        {"b=slider(1,10)", NAN, 0},
        {"substitution(function(optotal(x),a*x),x=1)", 2, 1e-15},
        // 2 x + 2^x ln 2 at 3
        {"substitution(function(optotal(x),x^a+a^x),x=3)", 11.5451774444795624753378569716, 1e-15},
        {"substitution(function(optotal(x),c_1*x^2),x=1)", 6, 1e-15},
        // (x+4)(x+6) + (x+2)(x+6) + (x+2)(x+4) at 1
        {"function(h,x)=function(optotal(x),product(x+k*a,k=1,3))", NAN, 0},
        {"function(h,1)", 71, 1e-15},
        {"b", NAN, 0},
        {"substitution(function(optotal(x),b*x),x=1)", NAN, 0},
        {"substitution(function(optotal(x),n*x^2),x=1)", NAN, 0},
        {"y=function(optotal(x),a*x^2)", NAN, 0},
        {"y=function(optotal(x),x*y)", NAN, 0},
    });
    auto value = [&](int32_t line) { return EvaluateSubtreeReal((*doc.Lines[line].statements)[0], &doc); };
    EXPECT_EQ(value(9), value(8));
    EXPECT_EQ(value(10), 2 * doc.GetSliderValue());
    EXPECT_FALSE(std::isnan(value(9)) || std::isnan(value(10)));
    EXPECT_EQ(Statements(11), std::vector<std::string>{"y=2*a*x"});
    EXPECT_EQ(Statements(12), std::vector<std::string>{"y=x*function(optotal(x),y)+y"});
}

// Integrals with constant bounds are exact to the last digit shown.
TEST_F(LineValueTest, IntegralsToFullPrecision)
{
    ExpectValues({
        {"integral(sqrt(x),x,0,2)", 1.88561808316412673173558496561, 1e-14},
        {"integral(sin(x),x,0,pi)", 2, 1e-14},
        {"integral(e^(-(t^2)),t,0,Infinity)", 0.886226925452758013649083741671, 1e-13},
        {"integral(1/sqrt(t),t,0,1)", 2, 1e-12},
        {"integral(ln(t),t,0,1)", -1, 1e-12},
        {"integral(sin(t)/t,t,1,10)", 0.712264523851691034389618565566, 1e-14},
    });
    ASSERT_TRUE(ResultsFresh());
    EXPECT_EQ(ResultText(doc.Lines[0].resultText), u"= 1.88562");
}

// A line shows only the digits its ball proves, never a quadrature's:
// infinite and huge ranges, an end where the integrand is infinite, steps,
// and integrands no method masters. The texts are the closed forms rounded:
// sqrt(pi)/2, sqrt(pi), pi, 4.5 and sin 1 - Ci(1) = 0.5040670619...; 1/t
// has no value (it diverges), and tails that oscillate or decay too slowly
// to bound (sin(t)/t, whose -3 was shown, 1/t^1.01, cos(t)/(1+t^2)) say that
// they could not be proven.
TEST_F(LineValueTest, IntegralsShowTheDigitsTheirBallBacks)
{
    struct Shown {
        const char* text;
        const char16_t* six;
        const char16_t* fourteen;
    };
    const Shown cases[] = {
        {"integral(e^(-(t^2)),t,0,inf)", u"= 0.886227", u"= 0.88622692545276"},
        {"integral(e^(-(t^2)),t,-inf,inf)", u"= 1.77245", u"= 1.7724538509055"},
        {"integral(e^(-(t^2)),t,-inf,0)", u"= 0.886227", u"= 0.88622692545276"},
        {"integral(e^(-(t^2)),t,0-inf,inf)", u"= 1.77245", u"= 1.7724538509055"},
        {"integral(e^(-(t^2)),t,0,10^300)", u"= 0.886227", u"= 0.88622692545276"},
        {"integral(1/sqrt(1-t^2),t,-1,1)", u"= 3.14159", u"= 3.1415926535898"},
        {"integral(floor(t),t,0,3.5)", u"= 4.5", u"= 4.5"},
        {"integral(sin(1/t),t,0,1)", u"= 0.5041", u"= 0.5041"},
        {"integral(1/t,t,0,1)", u"= not a number", u"= not a number"},
        {"integral(sin(t)/t,t,0,inf)", u"= not proven", u"= not proven"},
        {"integral(1/t^1.01,t,1,inf)", u"= not proven", u"= not proven"},
        {"integral(1/t,t,1,inf)", u"= not a number", u"= not a number"},
        // The tail past N bounded by 1/N leaves fewer digits, all true
        // (pi / (2 e) = 0.57786...): how many the time allows, at least
        // three (four as a rule; two busy loops beside the test on its two
        // processors left three, a sanitizer build's longer time a fifth).
        {"integral(cos(t)/(1+t^2),t,0,inf)", nullptr, nullptr},
    };
    const ExactReal heldTruth = kExactPi / (2 * exp(ExactReal(1)));
    auto expectShown = [&](size_t i, const char16_t* text) {
        const std::u16string shown = ResultText(doc.Lines[static_cast<int32_t>(i)].resultText);
        if (text) {
            EXPECT_EQ(shown, text) << cases[i].text;
            return;
        }
        const std::string number(shown.begin() + std::min<size_t>(2, shown.size()), shown.end());
        const std::optional<Decimal> read = ReadDecimal(number);
        ASSERT_TRUE(read.has_value()) << cases[i].text << " shows " << number;
        EXPECT_GE(read->digits.size(), 3u) << cases[i].text << " shows " << number;
        EXPECT_EQ(JudgeShownPart(number, heldTruth, 0), "") << cases[i].text;
    };
    for (const Shown& c : cases)
        AddLine(c.text);
    Analyse();
    ASSERT_TRUE(ResultsFresh(60));
    for (size_t i = 0; i < std::size(cases); ++i)
        expectShown(i, cases[i].six);
    doc.SignificantDigits = 14;
    for (DocLine& line : doc.Lines)
        line.ComputeResultText(&doc);
    for (size_t i = 0; i < std::size(cases); ++i)
        expectShown(i, cases[i].fourteen);
    // 1/t diverges at 0 and towards infinity, and the line says why.
    EXPECT_EQ(doc.Lines[8].valueReason, 67);
    EXPECT_EQ(doc.Lines[11].valueReason, 67);
    // The note under a value not proven says what stands in its place: the
    // word says no digit was proven, an interval that it holds the value.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const DocLine& line = doc.Lines[static_cast<int32_t>(i)];
        const std::u16string shown = ResultText(line.resultText);
        if (shown == u"= not proven") {
            EXPECT_EQ(line.valueReason, 72) << cases[i].text;
        } else if (shown.rfind(u"= [", 0) == 0) {
            EXPECT_EQ(line.valueReason, 70) << cases[i].text;
        }
    }
}

// A loaded machine while it lives: every thread of the process, and every
// thread started meanwhile, shares one processor with a thread that spins,
// so that each runs at most half the time, where beside a spinner on each
// processor it ran two thirds of it on a machine of two. A spinner on each
// processor took the processor time of all of them for the test's whole
// run, three times the work of the lines it watched; the one spinner takes
// about as much as they do.
class BusyProcessors {
public:
    BusyProcessors()
    {
        sched_getaffinity(0, sizeof original_, &original_);
        cpu_set_t one;
        CPU_ZERO(&one);
        const int here = sched_getcpu();
        CPU_SET(here >= 0 && CPU_ISSET(here, &original_) ? here : FirstOf(original_), &one);
        SetEveryThread(one);
        spinner_ = std::thread([this] {
            volatile double x = 1;
            while (busy_.load(std::memory_order_relaxed))
                x = x * 1.0000001 + 1e-9;
        });
    }
    ~BusyProcessors()
    {
        busy_ = false;
        spinner_.join();
        SetEveryThread(original_);
    }
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

private:
    static int FirstOf(const cpu_set_t& set)
    {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                return cpu;
        return 0;
    }
    // The threads the process has now: a thread the kernel lists has its
    // processors set, one that has ended meanwhile is passed over.
    static void SetEveryThread(const cpu_set_t& set)
    {
        for (const std::filesystem::directory_entry& task : std::filesystem::directory_iterator("/proc/self/task"))
            sched_setaffinity(static_cast<pid_t>(std::stol(task.path().filename().string())), sizeof set, &set);
    }

    cpu_set_t original_{};
    std::atomic<bool> busy_{true};
    std::thread spinner_;
};

// A line shows the same text every time its value is worked out, however
// its proof went: first within a short time, then, put back behind the
// other lines, within the whole budget, on a loaded machine. A try at
// more bits that its time cut short takes nothing from what the one
// before proved (a ball around 0 that showed "= 0" showed an interval of
// the integral's direct bound).
TEST_F(LineValueTest, EachLineShowsTheSameTextEveryTime)
{
    const BusyProcessors load;
    // Integrals whose ball holds 0 are tried at every precision up to the
    // highest, the longest of them near the short first try's time.
    const char* const lines[] = {
        "integral(sin(t),t,-1,1)", "integral(t^3,t,-2,2)", "integral(sin(t)*cos(t),t,-1,1)",
        "integral(sin(t),t,-pi,pi)", "integral(t*e^(-(t^2)),t,-3,3)",
        "integral(i*t,t,0,1)", "integral(e^(i*t),t,0,pi)",
        "integral(t/sinh(t),t,0,inf)", "integral(ln(sin(t)),t,0,pi/2)", "integral(sin(t)/t,t,-1,1)",
        "integral(1/(1+t^4)+t^2/(1+t^4),t,0,inf)", "integral(t*sin(t),t,-1,1)",
    };
    for (const char* text : lines)
        AddLine(text);
    doc.SignificantDigits = 14;
    Analyse();
    ASSERT_TRUE(ResultsFresh(60));
    std::vector<std::u16string> first;
    for (size_t i = 0; i < std::size(lines); ++i)
        first.push_back(ResultText(doc.Lines[static_cast<int32_t>(i)].resultText));
    for (int round = 1; round < 20; ++round) {
        doc.QueueResultRefresh();
        ASSERT_TRUE(ResultsFresh(60));
        for (size_t i = 0; i < std::size(lines); ++i)
            EXPECT_EQ(ResultText(doc.Lines[static_cast<int32_t>(i)].resultText), first[i])
                << lines[i] << " in round " << round;
    }
}

// The line's proof slowed, as a slower processor would slow it, by cutting
// its processor time: whatever the later tries reach in what is left, the
// value shows at least the digits its first try proved under the same time,
// never a wider result of a later try in their place, and only true digits;
// proven on this thread, and shown by the line.
TEST_F(LineValueTest, ASlowedProofShowsTheNarrowestValueItReached)
{
    const char* const text = "integral(sin(1000*t),t,0,100)";
    const ExactReal truth = (1 - cos(ExactReal(100000))) / 1000;
    FormulaNode* tree = ReadFormula(text);
    // The value under a budget of the line's times part, its first try
    // alone or all its tries.
    auto prove = [&](double part, bool firstOnly) {
        const BallPrecisionCap cap(firstOnly ? kFirstBallBits : kBallBitsCap);
        const BallTimeBudget budget(kBallTimeBudgetMs * part);
        return ProveTreeValue(tree, 14, false);
    };
    int judged = 0;
    // Halved every fourth step, down to where the first try itself runs out
    // of time: between, later tries begin and cannot end. A run whose proofs
    // are all slowed starts lower.
    const double base = ProofTimeScale();
    for (double scale = 1; scale > 0.02; scale *= 0.84) {
        SCOPED_TRACE(scale);
        SetProofTimeScale(base * scale);
        // Where the first try ran out of its time, what a try reaches is
        // the processor's, not the proof's: only the truth is judged. A
        // first try that ended in half the time ends in the whole on any
        // run; the line spends some of its time on the value in doubles,
        // and is held to what the first try proved in a quarter.
        const ProvenNumber whole = prove(1, false);
        const ProvenNumber firstInHalf = prove(0.5, true);
        const ProvenNumber firstInQuarter = prove(0.25, true);
        doc.FreeLines();
        AddLine(text);
        doc.SignificantDigits = 14;
        Analyse();
        ASSERT_TRUE(ResultsFresh(60));
        const std::u16string shown = ResultText(doc.Lines[0].resultText);
        const std::string value(shown.begin() + std::min<size_t>(2, shown.size()), shown.end());
        const std::string wholeText =
            whole.kind == ProvenKind::Digits ? ProvenPartText(whole.re, 14) : "kind " + std::to_string(int(whole.kind));
        auto ended = [](const ProvenNumber& p) { return p.kind == ProvenKind::Digits && !p.ranOutOfTime; };
        std::printf("budget x%.3f: first try in half the time %d digits%s, all tries %s, the line %s\n", scale,
                    firstInHalf.re.digits, ended(firstInHalf) ? "" : " (out of time)", wholeText.c_str(),
                    value.c_str());
        if (shown != u"= " + std::u16string(GetMessageText(71))) {
            EXPECT_EQ(JudgeShownPart(value, truth, 0), "") << value;
        }
        if (whole.kind == ProvenKind::Digits) {
            EXPECT_EQ(JudgeShownPart(wholeText, truth, 0), "");
        }
        if (ended(firstInHalf)) {
            ++judged;
            EXPECT_EQ(whole.kind, ProvenKind::Digits);
            EXPECT_GE(whole.re.digits, firstInHalf.re.digits) << "all tries show " << wholeText;
        }
        if (ended(firstInQuarter)) {
            EXPECT_EQ(JudgeShownPart(value, truth, firstInQuarter.re.digits), "")
                << "the first try proved " << firstInQuarter.re.digits;
        }
    }
    SetProofTimeScale(base);
    FreeTree(tree);
    // The whole time lets the first try end on any processor the program
    // runs on.
    EXPECT_GT(judged, 0);
}

// A parameter line's decimal is that decimal, and a user function's call is
// its body with the argument in place, proven as a line typed out would be:
// texts worked out by hand from the closed forms, at six digits.
TEST_F(RecomputeTest, ParametersAndUserFunctionsKeepTheirDigits)
{
    const struct {
        const char* text;
        std::u16string shown;
    } cases[] = {
        {"a=0.1", u""},
        {"function(f,x)=sqrt(x^2+1)-x", u""},
        {"function(g,(x,y))=x-y", u""},
        // (0.1^2 - 0.01) 10^20 is 0; the double 0.1 would give 173.
        {"(a^2-0.01)*10^20", u"= 0"},
        // sqrt(10^16 + 1) - 10^8 = 1 / (sqrt(10^16 + 1) + 10^8), 5e-9 less 1.25e-25.
        {"function(f,10^8)", u"= 5e-09"},
        {"function(f,a)*10^20-function(f,0.1)*10^20", u"= 0"},
        {"function(g,(10^16+1,10^16))", u"= 1"},
        {"function(g,(a,0.1))", u"= 0"},
    };
    for (const auto& c : cases)
        AddLine(c.text);
    Analyse();
    ASSERT_TRUE(ResultsFresh());
    for (size_t i = 3; i < std::size(cases); ++i)
        EXPECT_EQ(ResultText(doc.Lines[static_cast<int32_t>(i)].resultText), cases[i].shown) << cases[i].text;
}

// A line shows only the digits that its enclosure backs, and the exact
// value of plain numbers where doubles would round it or leave their range:
// texts worked out by hand from the closed forms, at the document's six
// digits. A sum that cannot be computed says why.
TEST_F(RecomputeTest, LineValuesShowOnlyTrueDigits)
{
    struct Case {
        const char* text;
        std::u16string shown;
        int16_t reason;
    };
    const Case cases[] = {
        {"sin(pi)", u"= 0", 0},
        {"cos(pi/2)", u"= 0", 0},
        {"2^0.5*2^0.5-2", u"= 0", 0},
        {"e^(i*pi)", u"= -1", 0},
        {"tan(pi/2)", u"= not a number", 66},
        {"1/sin(pi)", u"= not a number", 66},
        {"1+10^(~15)-1", u"= 1e-15", 0},
        {"10^16+1-10^16", u"= 1", 0},
        {"171!", u"= 1.24102e+309", 0},
        {"10^300*10^10", u"= 1e+310", 0},
        {"10^(~300)*10^(~30)", u"= 1e-330", 0},
        {"e^(~800)", u"= 3.66787e-348", 0},
        {"e^800", u"= 2.72637e+347", 0},
        {"mod(10^17+1,3)", u"= 2", 0},
        {"floor(10^17+1/2)", u"= 1e+17", 0},
        {"sqrt(2)", u"= 1.41421", 0},
        // Past the count of terms a sum is computed over, its value exists:
        // not proven, with the reason, never "not a number".
        {"sum(1/k^2,k=1,Infinity)", u"= not proven", 65},
        {"sum(1/k^2,k=1,200000)", u"= not proven", 64},
        {"sum(1/k^2,k=1,3)", u"= 1.36111", 0},
    };
    for (const Case& c : cases)
        AddLine(c.text);
    Analyse();
    ASSERT_TRUE(ResultsFresh());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const DocLine& line = doc.Lines[static_cast<int32_t>(i)];
        EXPECT_EQ(ResultText(line.resultText), cases[i].shown) << cases[i].text << ": " << LinearText((*line.statements)[0]);
        EXPECT_EQ(line.valueReason, cases[i].reason) << cases[i].text;
    }
    // The reasons become the lines' status on the interface thread.
    EXPECT_TRUE(ShowValueReasons(&doc));
    EXPECT_EQ(doc.Lines[16].status, 65);
    EXPECT_EQ(doc.Lines[0].status, 0);
    // A value that comes takes the reason away; a graph's status stays.
    doc.Lines[16].valueReason = 0;
    doc.Lines[17].status = 14;
    EXPECT_TRUE(ShowValueReasons(&doc));
    EXPECT_EQ(doc.Lines[16].status, 0);
    EXPECT_EQ(doc.Lines[17].status, 14);
    EXPECT_FALSE(ShowValueReasons(&doc));
}

namespace {

// A file of formulas and their references, a tab between, # before a
// comment; empty (and a test failure) when it cannot be read.
struct ReferenceRow {
    std::string formula, reference;
};

std::vector<ReferenceRow> ReadReferenceRows(const char* path)
{
    std::ifstream file(path);
    EXPECT_TRUE(file.is_open()) << path;
    std::vector<ReferenceRow> rows;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        EXPECT_NE(tab, std::string::npos) << line;
        if (tab != std::string::npos)
            rows.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return rows;
}

// A function of the formula table: written by its name, as a radical, in
// bars or brackets, or as x! and choose.
bool IsTableFunction(const NodeKindEntry& entry)
{
    return entry.routine == TypesetRoutine::FunctionName || entry.routine == TypesetRoutine::Logarithm ||
        entry.routine == TypesetRoutine::Radical || entry.routine == TypesetRoutine::AbsoluteBars ||
        entry.routine == TypesetRoutine::FloorBrackets || entry.routine == TypesetRoutine::CeilingBrackets ||
        entry.routine == TypesetRoutine::Bessel || entry.kind == KindFact || entry.kind == KindChoice;
}

}  // namespace

// Lines with integrals (kinks, jumps, branch points at the ends, infinite
// ranges, zero and divergent) and matrices (singular and not),
// against references computed outside the program: mpmath at 50 digits,
// kept in tests/data/integral-matrix-lines.txt by
// tools/make-line-references.py. At 15 digits every digit shown is true;
// a zero shows 0; a value that does not exist shows none and says why.
TEST_F(LineValueTest, IntegralAndMatrixLinesAgainstReferences)
{
    const std::vector<ReferenceRow> rows = ReadReferenceRows(VL_TEST_DATA_DIR "/integral-matrix-lines.txt");
    ASSERT_GE(rows.size(), 40u);
    for (const ReferenceRow& row : rows)
        AddLine(row.formula.c_str());
    doc.SignificantDigits = 15;
    Analyse();
    ASSERT_TRUE(ResultsFresh(120));
    for (size_t i = 0; i < rows.size(); ++i) {
        const ReferenceRow& row = rows[i];
        const DocLine& line = doc.Lines[static_cast<int32_t>(i)];
        const std::u16string wide = ResultText(line.resultText);
        const std::string shown(wide.begin(), wide.end());
        if (row.reference.rfind("undefined", 0) == 0) {
            EXPECT_EQ(shown, "= not a number") << row.formula;
            EXPECT_EQ(line.valueReason, row.reference == "undefined divergent" ? 67 : 68) << row.formula;
            continue;
        }
        EXPECT_EQ(line.valueReason, 0) << row.formula;
        if (row.reference == "0") {
            EXPECT_EQ(shown, "= 0") << row.formula;
            continue;
        }
        ASSERT_EQ(shown.substr(0, 2), "= ") << row.formula;
        EXPECT_EQ(JudgeDigits(shown.substr(2), ExactReal(row.reference), 15, 15), "")
            << row.formula << " shows " << shown;
    }
}

// Every function of the formula table at arguments the ball arithmetic
// takes least readily (huge, tiny, negative, not whole; binomials and
// factorials past any double), against references computed outside the
// program: mpmath at 50 digits, kept in tests/data/function-edge-lines.txt
// by tools/make-function-references.py. No line shows a digit its true
// value lacks: its digits are true, or the interval shown holds the value,
// or it says that none was proven; a pole shows no number and says why.
// Each function the table names has rows, or a reason it has none here.
TEST_F(LineValueTest, EveryFunctionAtAwkwardArgumentsShowsOnlyTrueDigits)
{
    const std::vector<ReferenceRow> rows = ReadReferenceRows(VL_TEST_DATA_DIR "/function-edge-lines.txt");
    ASSERT_FALSE(rows.empty());
    // Functions whose value is no number of plain numbers: of a table's
    // columns, of matrices, of sets, a truth, or a slider's position.
    const std::vector<int32_t> noNumber = {KindAggregateSum, KindCount, KindMean,   KindStdDev, KindSlider,
                                           KindTranspose,    KindTrace, KindDet,    KindRotate, KindInterpolate,
                                           KindAnd,          KindOr,    KindNot,    KindInf,    KindSup};
    for (const NodeKindEntry& entry : NodeKindTable) {
        if (!IsTableFunction(entry) || std::find(noNumber.begin(), noNumber.end(), entry.kind) != noNumber.end())
            continue;
        const std::u16string wide(entry.name);
        const std::string call = entry.kind == KindFact ? "!" : std::string(wide.begin(), wide.end()) + "(";
        const bool covered = std::any_of(rows.begin(), rows.end(), [&](const ReferenceRow& row) {
            return row.formula.find(call) == 0 || (entry.kind == KindFact && row.formula.find(call) != std::string::npos);
        });
        EXPECT_TRUE(covered) << "no row calls " << call;
    }
    for (const ReferenceRow& row : rows)
        AddLine(row.formula.c_str());
    doc.SignificantDigits = 15;
    Analyse();
    ASSERT_TRUE(ResultsFresh(120));
    auto narrow = [](const std::u16string& text) { return std::string(text.begin(), text.end()); };
    const std::string notProven = "= " + narrow(GetMessageText(71));
    for (size_t i = 0; i < rows.size(); ++i) {
        const ReferenceRow& row = rows[i];
        const DocLine& line = doc.Lines[static_cast<int32_t>(i)];
        const std::string shown = narrow(ResultText(line.resultText));
        if (row.reference == "pole") {
            EXPECT_EQ(shown, "= not a number") << row.formula;
            EXPECT_EQ(line.valueReason, 66) << row.formula;
            continue;
        }
        if (shown == notProven)
            continue;
        ASSERT_EQ(shown.substr(0, 2), "= ") << row.formula;
        if (row.reference == "0") {
            EXPECT_EQ(shown, "= 0") << row.formula;
            continue;
        }
        EXPECT_EQ(JudgeShownPart(shown.substr(2), ExactReal(row.reference), 0), "")
            << row.formula << " shows " << shown;
    }
}

namespace {

// 10^-20: an argument moved by it is the same double, so a function decided
// in doubles shows 0 for each difference below, or the wrong side of a jump.
const ExactReal kNudge("1e-20");

// J_n(x) by its power series, to the digits of ExactReal.
ExactReal BesselSeries(int n, const ExactReal& x)
{
    ExactReal term = pow(x / 2, n) / ExactFactorial(n);
    ExactReal sum = term;
    for (int k = 1; k < 60; ++k) {
        term *= -(x * x / 4) / (ExactReal(k) * (k + n));
        sum += term;
    }
    return sum;
}

// Euler's constant, 50 digits.
const ExactReal kEuler("0.57721566490153286060651209008240243104215933593992");

// psi(n + 1/2) = -gamma - 2 ln 2 + sum of 2 / (2k - 1), k = 1 .. n; and
// Gamma(n + 1/2) = (2n)! sqrt(pi) / (4^n n!).
ExactReal DigammaHalf(int n)
{
    ExactReal sum = -kEuler - 2 * log(ExactReal(2));
    for (int k = 1; k <= n; ++k)
        sum += ExactReal(2) / (2 * k - 1);
    return sum;
}
ExactReal GammaHalf(int n)
{
    return ExactFactorial(2 * n) * sqrt(kExactPi) / (pow(ExactReal(4), n) * ExactFactorial(n));
}

ExactReal Asinh(const ExactReal& x) { return log(x + sqrt(x * x + 1)); }
ExactReal Acosh(const ExactReal& x) { return log(x + sqrt(x * x - 1)); }
ExactReal Atanh(const ExactReal& x) { return log((1 + x) / (1 - x)) / 2; }

struct CloseCall {
    int32_t kind;
    const char* line;
    ExactReal truth;
};

// Each function of the ball path once, where the doubles cannot tell the
// value: its argument moved by 10^-20.
std::vector<CloseCall> CloseCalls()
{
    const ExactReal h("0.5");
    const ExactReal two(2);
    const ExactReal e = kNudge;
    // Not a plain number, so that no exact arithmetic of fractions decides
    // it before the balls: e^(10^-20).
    const ExactReal u = exp(e);
    auto moved = [&](const ExactReal& a, ExactReal (*f)(const ExactReal&)) { return f(a + e) - f(a); };
    return {
        {KindSin, "sin(0.5+10^(~20))-sin(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return sin(x); })},
        {KindCos, "cos(0.5+10^(~20))-cos(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return cos(x); })},
        {KindTan, "tan(0.5+10^(~20))-tan(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return tan(x); })},
        {KindCot, "cot(0.5+10^(~20))-cot(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return 1 / tan(x); })},
        {KindCsc, "csc(0.5+10^(~20))-csc(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return 1 / sin(x); })},
        {KindSec, "sec(0.5+10^(~20))-sec(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return 1 / cos(x); })},
        {KindAsin, "asin(0.5+10^(~20))-asin(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return asin(x); })},
        {KindAcos, "acos(0.5+10^(~20))-acos(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return acos(x); })},
        {KindAtan, "atan(0.5+10^(~20))-atan(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return atan(x); })},
        {KindAcot, "acot(2+10^(~20))-acot(2)", moved(two, [](const ExactReal& x) -> ExactReal { return atan(1 / x); })},
        {KindAcsc, "acsc(2+10^(~20))-acsc(2)", moved(two, [](const ExactReal& x) -> ExactReal { return asin(1 / x); })},
        {KindAsec, "asec(2+10^(~20))-asec(2)", moved(two, [](const ExactReal& x) -> ExactReal { return acos(1 / x); })},
        {KindSinh, "sinh(0.5+10^(~20))-sinh(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return sinh(x); })},
        {KindCosh, "cosh(0.5+10^(~20))-cosh(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return cosh(x); })},
        {KindTanh, "tanh(0.5+10^(~20))-tanh(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return tanh(x); })},
        {KindCoth, "coth(0.5+10^(~20))-coth(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return 1 / tanh(x); })},
        {KindCsch, "csch(0.5+10^(~20))-csch(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return 1 / sinh(x); })},
        {KindSech, "sech(0.5+10^(~20))-sech(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return 1 / cosh(x); })},
        {KindAsinh, "asinh(0.5+10^(~20))-asinh(0.5)", moved(h, Asinh)},
        {KindAcosh, "acosh(2+10^(~20))-acosh(2)", moved(two, Acosh)},
        {KindAtanh, "atanh(0.5+10^(~20))-atanh(0.5)", moved(h, Atanh)},
        {KindAcoth, "acoth(2+10^(~20))-acoth(2)", moved(two, [](const ExactReal& x) { return Atanh(1 / x); })},
        {KindAcsch, "acsch(2+10^(~20))-acsch(2)", moved(two, [](const ExactReal& x) { return Asinh(1 / x); })},
        {KindAsech, "asech(0.5+10^(~20))-asech(0.5)", moved(h, [](const ExactReal& x) { return Acosh(1 / x); })},
        {KindSqrt, "sqrt(2+10^(~20))-sqrt(2)", moved(two, [](const ExactReal& x) -> ExactReal { return sqrt(x); })},
        {KindLn, "ln(2+10^(~20))-ln(2)", moved(two, [](const ExactReal& x) -> ExactReal { return log(x); })},
        {KindLog, "log(2+10^(~20))-log(2)", moved(two, [](const ExactReal& x) -> ExactReal { return log10(x); })},
        {KindExp, "exp(0.5+10^(~20))-exp(0.5)", moved(h, [](const ExactReal& x) -> ExactReal { return exp(x); })},
        {KindSgn, "sgn(exp(10^(~20))-1)", 1},
        {KindAbs, "abs(1-exp(10^(~20)))", u - 1},
        {KindFloor, "floor(4-exp(10^(~20)))", 2},
        {KindCeil, "ceil(2+exp(10^(~20)))", 4},
        {KindArg, "arg(1-exp(10^(~20)))", kExactPi},
        {KindReal, "real(exp(10^(~20)))-1", u - 1},
        {KindRe, "Re(exp(10^(~20)))-1", u - 1},
        {KindImag, "imag(exp(10^(~20))*i)-1", u - 1},
        {KindIm, "Im(exp(10^(~20))*i)-1", u - 1},
        // J0' = -J1; the square of the nudge is past the digits shown.
        {KindBesselJ, "besselj(1+10^(~20),0)-besselj(1,0)", -BesselSeries(1, 1) * e},
        {KindMod, "mod(exp(10^(~20)),1)", u - 1},
        {KindMin, "min(2-exp(10^(~20)),1)-1", 1 - u},
        {KindMax, "max(exp(10^(~20)),1)-1", u - 1},
        {KindClamp, "clamp(exp(10^(~20)),0,2)-1", u - 1},
        // (x!)' = Gamma(x + 1) psi(x + 1).
        {KindFact, "fact(2.5+10^(~20))-fact(2.5)", GammaHalf(3) * DigammaHalf(3) * e},
        // x choose 2 = x (x - 1) / 2 for every x.
        {KindChoice, "choice(5.5+10^(~20),2)-choice(5.5,2)", ((2 * ExactReal("5.5") - 1) * e + e * e) / 2},
        {KindTrace, "Trace(matrix(2,2,exp(10^(~20)),0,0,~1))", u - 1},
        {KindDet, "Det(matrix(2,2,exp(10^(~20)),1,1,1))", u - 1},
        {KindInf, "Inf(exp(10^(~20)))-1", u - 1},
        {KindSup, "Sup(exp(10^(~20)))-1", u - 1},
        // Truths: 1 for true.
        {KindAnd, "And(exp(10^(~20))>1,2>1)", 1},
        {KindOr, "Or(exp(10^(~20))>1,2<1)", 1},
        {KindNot, "Not(exp(10^(~20))=1)", 1},
    };
}

}  // namespace

// Every function of the formula table has its proof path named, and each on
// the ball path is proven there: one moved by 10^-20, which the doubles read
// as unmoved, shows the true digits of the difference (a function decided in
// doubles shows 0, or its jump on the wrong side); a truth is true.
TEST_F(LineValueTest, EveryFunctionOnTheBallPathBeatsTheDoubles)
{
    const std::vector<CloseCall> calls = CloseCalls();
    for (const NodeKindEntry& entry : NodeKindTable) {
        if (!IsTableFunction(entry))
            continue;
        const std::u16string wide(entry.name);
        const FunctionProof* proof = FunctionProofOf(entry.kind);
        ASSERT_NE(proof, nullptr) << "no proof path for " << std::string(wide.begin(), wide.end());
        const bool called = std::any_of(calls.begin(), calls.end(),
                                        [&](const CloseCall& call) { return call.kind == entry.kind; });
        EXPECT_EQ(called, proof->path == ProofPath::Ball) << std::string(wide.begin(), wide.end());
    }
    for (const CloseCall& call : calls)
        AddLine(call.line);
    doc.SignificantDigits = 15;
    Analyse();
    ASSERT_TRUE(ResultsFresh(120));
    for (size_t i = 0; i < calls.size(); ++i) {
        const CloseCall& call = calls[i];
        const std::u16string wide = ResultText(doc.Lines[static_cast<int32_t>(i)].resultText);
        const std::string shown(wide.begin(), wide.end());
        if (IsBooleanKind(call.kind)) {
            EXPECT_EQ(shown, "true") << call.line;
            continue;
        }
        ASSERT_EQ(shown.substr(0, 2), "= ") << call.line << " shows " << shown;
        EXPECT_EQ(JudgeDigits(shown.substr(2), call.truth, 15, 15), "") << call.line << " shows " << shown;
    }
}

namespace {

struct DerivativeRow {
    int32_t kind;
    const char* expression;  // of x
    const char* at;          // a point where the function is smooth
    ExactReal truth;         // the derivative there
    const char* kinked;      // the same or another expression, with...
    const char* kink;        // ... a point where it has no derivative; null for none
};

// The derivative of every function of the ball path, worked out here from
// closed forms, and where the function has kinks or jumps one of them.
std::vector<DerivativeRow> DerivativeRows()
{
    const ExactReal h("0.5");
    const ExactReal two(2);
    return {
        {KindSin, "sin(x)", "0.5", cos(h), nullptr, nullptr},
        {KindCos, "cos(x)", "0.5", -sin(h), nullptr, nullptr},
        {KindTan, "tan(x)", "0.5", 1 / (cos(h) * cos(h)), nullptr, nullptr},
        {KindCot, "cot(x)", "0.5", -1 / (sin(h) * sin(h)), nullptr, nullptr},
        {KindCsc, "csc(x)", "0.5", -cos(h) / (sin(h) * sin(h)), nullptr, nullptr},
        {KindSec, "sec(x)", "0.5", sin(h) / (cos(h) * cos(h)), nullptr, nullptr},
        {KindAsin, "asin(x)", "0.5", 1 / sqrt(1 - h * h), nullptr, nullptr},
        {KindAcos, "acos(x)", "0.5", -1 / sqrt(1 - h * h), nullptr, nullptr},
        {KindAtan, "atan(x)", "0.5", 1 / (1 + h * h), nullptr, nullptr},
        {KindAcot, "acot(x)", "0.5", -1 / (1 + h * h), nullptr, nullptr},
        {KindAcsc, "acsc(x)", "2", -1 / (two * sqrt(two * two - 1)), nullptr, nullptr},
        {KindAsec, "asec(x)", "2", 1 / (two * sqrt(two * two - 1)), nullptr, nullptr},
        {KindSinh, "sinh(x)", "0.5", cosh(h), nullptr, nullptr},
        {KindCosh, "cosh(x)", "0.5", sinh(h), nullptr, nullptr},
        {KindTanh, "tanh(x)", "0.5", 1 / (cosh(h) * cosh(h)), nullptr, nullptr},
        {KindCoth, "coth(x)", "0.5", -1 / (sinh(h) * sinh(h)), nullptr, nullptr},
        {KindCsch, "csch(x)", "0.5", -cosh(h) / (sinh(h) * sinh(h)), nullptr, nullptr},
        {KindSech, "sech(x)", "0.5", -sinh(h) / (cosh(h) * cosh(h)), nullptr, nullptr},
        {KindAsinh, "asinh(x)", "0.5", 1 / sqrt(h * h + 1), nullptr, nullptr},
        {KindAcosh, "acosh(x)", "2", 1 / sqrt(two * two - 1), nullptr, nullptr},
        {KindAtanh, "atanh(x)", "0.5", 1 / (1 - h * h), nullptr, nullptr},
        {KindAcoth, "acoth(x)", "2", 1 / (1 - two * two), nullptr, nullptr},
        {KindAcsch, "acsch(x)", "2", -1 / (two * sqrt(1 + two * two)), nullptr, nullptr},
        {KindAsech, "asech(x)", "0.5", -1 / (h * sqrt(1 - h * h)), nullptr, nullptr},
        {KindSqrt, "sqrt(x)", "2", 1 / (2 * sqrt(two)), nullptr, nullptr},
        {KindLn, "ln(x)", "2", h, nullptr, nullptr},
        {KindLog, "log(x)", "2", 1 / (two * log(ExactReal(10))), nullptr, nullptr},
        {KindExp, "exp(x)", "0.5", exp(h), nullptr, nullptr},
        {KindSgn, "sgn(x)", "0.5", 0, "sgn(x)", "0"},
        {KindAbs, "abs(x)", "~0.5", -1, "abs(sin(x))", "pi"},
        {KindFloor, "floor(x)", "2.5", 0, "floor(x)", "2"},
        {KindCeil, "ceil(x)", "2.5", 0, "ceil(x)", "2"},
        {KindArg, "arg(e^(i*x))", "1", 1, "arg(x)", "0"},
        {KindReal, "real(x^2)", "0.5", 1, nullptr, nullptr},
        {KindRe, "Re(x^2)", "0.5", 1, nullptr, nullptr},
        {KindImag, "imag(i*x^2)", "0.5", 1, nullptr, nullptr},
        {KindIm, "Im(i*x^2)", "0.5", 1, nullptr, nullptr},
        {KindBesselJ, "besselj(x,0)", "1", -BesselSeries(1, 1), nullptr, nullptr},
        {KindMod, "mod(x,1)", "1.5", 1, "mod(x,1)", "1"},
        {KindMin, "min(x^2,1)", "0.5", 1, "min(x^2,1)", "1"},
        {KindMax, "max(x^2,1)", "2", 4, "max(x,0)", "0"},
        {KindMax, "max(x,2*x)", "1", 2, "max(x,2*x)", "0"},
        {KindClamp, "clamp(x,0,2)", "1", 1, "clamp(x,0,2)", "2"},
        // (x!)' = Gamma(x + 1) psi(x + 1): 1 - gamma at 1, and below -1 by
        // the reflection formula.
        {KindFact, "fact(x)", "1", 1 - kEuler, nullptr, nullptr},
        {KindFact, "fact(x)", "~1.5", GammaHalf(0) * -2 * (DigammaHalf(0) + 2), nullptr, nullptr},
        // (x choose 2)' = x - 1/2, at 1 too, where (x - 2)! has a pole; by
        // the lower operand, (5 choose k)(psi(6 - k) - psi(k + 1)).
        {KindChoice, "choice(x,2)", "3", ExactReal("2.5"), nullptr, nullptr},
        {KindChoice, "choice(x,2)", "1", ExactReal("0.5"), nullptr, nullptr},
        {KindChoice, "choice(5,x)", "2", ExactReal(10) / 3, nullptr, nullptr},
        {KindTrace, "Trace(matrix(2,2,x,1,1,x^2))", "1", 3, nullptr, nullptr},
        {KindDet, "Det(matrix(2,2,x,1,1,x))", "1", 2, nullptr, nullptr},
        {KindInf, "Inf(x^2)", "1", 2, nullptr, nullptr},
        {KindSup, "Sup(x^2)", "1", 2, nullptr, nullptr},
        // A truth as a value is flat but where it changes.
        {KindAnd, "And(x>1,x<3)", "2", 0, "And(x>1,x<3)", "1"},
        {KindOr, "Or(x<1,x>3)", "2", 0, "Or(x<1,x>3)", "3"},
        {KindNot, "Not(x>1)", "0", 0, "Not(x>1)", "1"},
        // Seams of pieces, a kink inside an integral's bound and a sum; where
        // a factor vanishes at the kink, or the pieces meet smoothly, the
        // derivative exists.
        {KindBranch, "branch(if(x^2,x<1),2*x-1)", "1", 2, "branch(if(x,x<1),2*x-1)", "1"},
        {KindBranch, "branch(if(0,x<1),1)", "0.5", 0, "branch(if(0,x<1),1)", "1"},
        {KindIntegral, "integral(floor(t),t,0,x)", "1.5", 1, "integral(floor(t),t,0,x)", "1"},
        {KindSigma, "sum(abs(x-k),k=1,3)", "1.5", -1, "sum(abs(x-k),k=1,3)", "2"},
        {KindAbs, "x*abs(x)", "0", 0, "abs(x)^3-abs(x)", "0"},
    };
}

}  // namespace

// The derivative of every function, by each spelling that holds one: a
// substitution into d/dx, a function defined as d/dx called at the point,
// and the double arithmetic a curve draws with. Where the function is smooth
// each shows the true value (the doubles may have none); at a kink or a jump
// none shows a number, and the line says why.
TEST_F(LineValueTest, EveryFunctionsDerivativeWhereItExistsAndNoneWhereNot)
{
    const std::vector<DerivativeRow> rows = DerivativeRows();
    for (const FunctionProof& proof : kFunctionProofs) {
        if (proof.path != ProofPath::Ball)
            continue;
        const bool smooth = std::any_of(rows.begin(), rows.end(), [&](const DerivativeRow& row) {
            return row.kind == proof.kind;
        });
        const bool kinked = std::any_of(rows.begin(), rows.end(), [&](const DerivativeRow& row) {
            return row.kind == proof.kind && row.kink;
        });
        EXPECT_TRUE(smooth) << "no derivative row for kind " << proof.kind;
        EXPECT_EQ(kinked, proof.smoothness != Smoothness::Smooth) << "kink rows for kind " << proof.kind;
    }
    doc.SignificantDigits = 15;
    for (const DerivativeRow& row : rows) {
        SCOPED_TRACE(row.expression);
        doc.FreeLines();
        const std::string derivative = std::string("function(optotal(x),") + row.expression + ")";
        const std::string substituted = "substitution(" + derivative + ",x=" + row.at + ")";
        AddLine(substituted.c_str());
        AddLine(("function(k,x)=" + derivative).c_str());
        AddLine((std::string("function(k,") + row.at + ")").c_str());
        std::string kinked;
        if (row.kink) {
            const std::string kept = std::string("function(optotal(x),") + row.kinked + ")";
            kinked = "substitution(" + kept + ",x=" + row.kink + ")";
            AddLine(kinked.c_str());
            AddLine(("function(q,x)=" + kept).c_str());
            AddLine((std::string("function(q,") + row.kink + ")").c_str());
        }
        Analyse();
        ASSERT_TRUE(ResultsFresh(120));
        for (int32_t line : {0, 2}) {
            const std::u16string wide = ResultText(doc.Lines[line].resultText);
            const std::string shown(wide.begin(), wide.end());
            ASSERT_EQ(shown.substr(0, 2), "= ") << "line " << line << " shows " << shown;
            EXPECT_EQ(JudgeDigits(shown.substr(2), row.truth, 15, 15), "") << "line " << line << " shows " << shown;
            // A curve's doubles: the value, or none.
            const GrowArray<FormulaNode*>* statements = doc.Lines[line].statements;
            ASSERT_TRUE(statements && statements->count == 1);
            const double value = EvaluateSubtreeReal((*statements)[0], &doc);
            if (!std::isnan(value))
                EXPECT_NEAR(value, row.truth.convert_to<double>(), 1e-9 * (1 + std::fabs(value))) << "line " << line;
        }
        if (!row.kink)
            continue;
        SCOPED_TRACE(kinked);
        for (int32_t line : {3, 5}) {
            const std::u16string wide = ResultText(doc.Lines[line].resultText);
            EXPECT_EQ(std::string(wide.begin(), wide.end()), "= not a number") << "line " << line;
            EXPECT_EQ(doc.Lines[line].valueReason, kMessageNoDerivative) << "line " << line;
            const GrowArray<FormulaNode*>* statements = doc.Lines[line].statements;
            ASSERT_TRUE(statements && statements->count == 1);
            EXPECT_TRUE(std::isnan(EvaluateSubtreeReal((*statements)[0], &doc))) << "line " << line;
        }
    }
}

// x! to full double precision.
TEST_F(LineValueTest, FactorialsToFullPrecision)
{
    ExpectValues({
        {"100!", 9.3326215443944152682e+157, 1e-15},
        {"2.5!", 3.3233509704478425512, 1e-15},
        {"30.5!", 1.4709225647147271233e+33, 1e-15},
    });
}

// An edit analyses its own line and the lines that depend on what it
// defined or defines; the document then holds what a whole pass over the
// edited document makes: the statements and values of every line, the
// sliders, the views and the transform.
class LineEditTest : public RecomputeTest {
protected:
    struct Snapshot {
        std::vector<std::vector<std::string>> statements;
        std::vector<std::u16string> results;
        std::vector<double> sliderMaximum;
        bool someGraphable = false;
        bool firstView3D = false;
        uint32_t transformKind = 0;
        bool operator==(const Snapshot&) const = default;
    };

    Snapshot Take()
    {
        EXPECT_TRUE(ResultsFresh());
        Snapshot shot;
        for (int32_t i = 0; i < doc.Lines.count; ++i) {
            shot.statements.push_back(Statements(i));
            shot.results.push_back(ResultText(doc.Lines[i].resultText));
            shot.sliderMaximum.push_back(doc.Lines[i].slider ? doc.Lines[i].sliderMaximum : -1);
        }
        shot.someGraphable = doc.someGraphable;
        shot.firstView3D = doc.viewLayout.firstView3D;
        shot.transformKind = doc.transform.kind;
        return shot;
    }

    void Edit(int32_t line, const char* text)
    {
        FreeTree(doc.Lines[line].formula->root);
        doc.Lines[line].formula->root = ReadFormula(text);
        doc.RecomputeLine(line);
        EXPECT_TRUE(WaitUntil([&] {
            CoopSliceOverrun = 0;
            RunCoopThreadSlice();
            return doc.AnalysisThread == NoCoopThread;
        }));
    }
};

TEST_F(LineEditTest, AnEditMakesWhatAWholePassMakes)
{
    struct Case {
        const char* kind;
        std::vector<const char*> lines;
        int32_t edited;
        const char* text;
    };
    const Case cases[] = {
        {"function definition",
         {"function(f,x)=x^2", "y=function(f,x)", "function(g,x)=function(f,x)+1", "y=function(g,x)",
          "function(f,3)", "y=2*x"},
         0,
         "function(f,x)=x^3"},
        {"slider", {"a=slider(0,5)", "y=a*x", "b=slider(0,a+1)", "y=x"}, 0, "a=slider(1,6)"},
        {"variable, through another", {"a=2", "b=a+1", "y=b*x", "b+1", "a*10"}, 0, "a=3"},
        {"redefinition", {"a=2", "y=a*x", "a=5", "a+1"}, 2, "a=7"},
        {"definer no longer defines", {"a=2", "y=a*x", "a+1", "y=x^2"}, 0, "y=x"},
        {"rename", {"a=2", "y=a*x", "b*3", "a+1"}, 0, "b=2"},
        {"function typed before its definition", {"f*(2)", "y=f*(x+1)", "function(g,x)=x+1"}, 2, "function(f,x)=x+1"},
        {"case typed before its function",
         {"f*(0)=5", "function(f,3)", "function(f,0)", "function(g,x)=x"},
         3,
         "function(f,x)=x^2"},
        {"definition becomes a plain line", {"c=4", "c*c", "y=c*x"}, 0, "c^2=x"},
        {"a map of the plane appears", {"y=x", "y=x^2"}, 1, "vector(x',y')=vector(x+y,x-y)"},
        {"a 3D surface appears", {"y=x", "y=x^2"}, 1, "z=x*y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        doc.FreeLines();
        for (const char* text : c.lines)
            AddLine(text);
        Analyse();
        Take();
        Edit(c.edited, c.text);
        const Snapshot edited = Take();
        Analyse();
        EXPECT_TRUE(edited == Take());
    }
}

// In a long document an edited definition reaches lines thousands of
// lines away: a value through a function that uses the parameter, and a
// curve through a definition it uses; the lines between keep their
// statements.
TEST_F(LineEditTest, AnEditReachesAFarLineThroughTheIndex)
{
    constexpr int32_t kFiller = 3000;
    AddLine("a=2");
    AddLine("c=x^2");
    for (int32_t k = 0; k < kFiller; ++k)
        AddLine("y=x+1");
    AddLine("function(f,x)=a*x");
    AddLine("function(f,3)");
    AddLine("y=c+1");
    Analyse();
    const int32_t value = doc.Lines.count - 2, curve = doc.Lines.count - 1;
    const FormulaNode* between = doc.Lines[kFiller / 2].statements->storage[0];
    ASSERT_TRUE(ResultsFresh());
    EXPECT_EQ(ResultText(doc.Lines[value].resultText), u"= 6");
    EXPECT_EQ(Statements(curve), std::vector<std::string>{"y=x^2+1"});
    Edit(0, "a=5");
    ASSERT_TRUE(ResultsFresh());
    EXPECT_EQ(ResultText(doc.Lines[value].resultText), u"= 15");
    Edit(1, "c=x^3");
    EXPECT_EQ(Statements(curve), std::vector<std::string>{"y=x^3+1"});
    EXPECT_EQ(doc.Lines[kFiller / 2].statements->storage[0], between);
}

// A line that uses nothing the edit touched keeps its statements: the
// analysis does not make them again.
TEST_F(LineEditTest, LinesTheEditDoesNotReachKeepTheirStatements)
{
    for (const char* text : {"c=x^2", "y=c+1", "y=x+1", "b=3", "y=b*x"})
        AddLine(text);
    Analyse();
    auto first = [&](int32_t i) { return doc.Lines[i].statements->storage[0]; };
    const FormulaNode* unrelated[] = {first(2), first(3), first(4)};
    Edit(0, "c=x^3");
    EXPECT_EQ(first(2), unrelated[0]);
    EXPECT_EQ(first(3), unrelated[1]);
    EXPECT_EQ(first(4), unrelated[2]);
    EXPECT_EQ(Statements(1), std::vector<std::string>{"y=x^3+1"});
}

// A line without a value keeps no typed source (a document of curves would
// hold megabytes of them); a line with one keeps it, also when an edit
// elsewhere reaches it, and an edit that gives a line a value brings its
// source back. Each value is exact: c + 10^-15 - 1 at c = 1 is 1e-15, where
// the doubles' sum is 1.11022e-15.
TEST_F(LineEditTest, ALineKeepsItsTypedSourceOnlyWhileItShowsAValue)
{
    for (const char* text : {"y=sin(x+1/100)*x^2", "x+10^(~15)-1", "c+10^(~15)-1", "c=2"})
        AddLine(text);
    Analyse();
    ASSERT_TRUE(ResultsFresh());
    EXPECT_EQ(doc.Lines[0].valueSource, nullptr);
    EXPECT_EQ(doc.Lines[1].valueSource, nullptr);
    EXPECT_NE(doc.Lines[2].valueSource, nullptr);
    EXPECT_EQ(ResultText(doc.Lines[1].resultText), u"");
    EXPECT_EQ(ResultText(doc.Lines[2].resultText), u"= 1");
    Edit(3, "c=1");
    ASSERT_TRUE(ResultsFresh());
    EXPECT_EQ(ResultText(doc.Lines[2].resultText), u"= 1e-15");
    Edit(0, "1+10^(~15)-1");
    ASSERT_TRUE(ResultsFresh());
    EXPECT_NE(doc.Lines[0].valueSource, nullptr);
    EXPECT_EQ(ResultText(doc.Lines[0].resultText), u"= 1e-15");
}



