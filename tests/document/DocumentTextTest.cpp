#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/PictureHandle.h"
#include "document/DocState.h"
#include "document/DocumentFileHooks.h"
#include "document/DocumentReader.h"
#include "document/DocumentViewSettings.h"
#include "document/DocumentWriter.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FoldedConstants.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "formula/TreeEquality.h"
#include "formula/TreeSplice.h"
#include "support/CommaLocale.h"
#include "support/DocumentSections.h"
#include "support/LinearText.h"
#include "support/TreeFixture.h"
#include "support/TreeText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

class DocumentTextTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        ResetKeptViewSettings();
        doc.Init(nullptr);
        doc.DrawGraph = true;
    }
    void TearDown() override
    {
        doc.FreeLines();
        ResetKeptViewSettings();
        TreeTest::TearDown();
    }

    std::string Write()
    {
        int32_t length = 0;
        char* text = WriteDocumentText(&doc, &length);
        EXPECT_NE(text, nullptr);
        std::string written = text ? std::string(text, static_cast<size_t>(length)) : "";
        BudgetFree(text);
        return written;
    }

    // A fresh document read from the text, as opening a file does.
    bool Read(const std::string& text)
    {
        doc.Reset(nullptr);
        ResetKeptViewSettings();
        bool read = ReadDocumentText(&doc, text.data(), text.size());
        // Graphs are drawn after loading when the file says so.
        doc.DrawGraph = doc.drawGraphAsRead;
        return read;
    }

    void AddEquation(const char* formula)
    {
        DocLine line;
        InitEquationLine(&line);
        line.formula = new EditorState;
        line.formula->root = ParseFormulaString(formula);
        ASSERT_NE(line.formula->root, nullptr) << formula;
        AppendDocLine(&doc.Lines, line);
    }

    std::string Formula(int32_t line)
    {
        return LinearText(doc.Lines[line].formula->root, true);
    }

    DocumentViewSettings Views()
    {
        DocumentViewSettings views;
        GetViewSettings(&doc, &views);
        return views;
    }

    DocState doc;
    DocumentSectionStandIns standIns;
};

std::string Header(const std::string& statements)
{
    return "Vellumor 4;\rWindow 0 0 0 0;\r" + statements;
}

std::string ParsedTree(const char* text)
{
    FormulaNode* tree = ParseFormulaString(text);
    std::string shown = tree ? TreeText(tree) : "none";
    FreeTree(tree);
    return shown;
}

TEST_F(DocumentTextTest, DefaultsAreLeftOut)
{
    EXPECT_EQ(Write(), Header(""));
    struct Case {
        const char* what;
        void (*change)(DocState&);
        const char* expected;
    };
    const Case cases[] = {
        {"digits", [](DocState& d) { d.SignificantDigits = 9; }, "SignificantDigits 9;\r"},
        {"graphs off", [](DocState& d) { d.DrawGraph = false; }, "DrawGraph 0;\r"},
        {"font", [](DocState& d) { std::strcpy(d.FontName, "Liberation Serif"); },
         "FontName \"Liberation Serif\";\r"},
        {"colour without type 0", [](DocState& d) { d.BackgroundColor[0] = 9; }, ""},
        {"colour with type 0", [](DocState& d) { d.BackgroundType = 0; d.BackgroundColor[2] = 9; },
         "BackgroundType 0;\rBackgroundColor 0 0 9;\r"},
        {"black with type 0", [](DocState& d) { d.BackgroundType = 0; }, "BackgroundType 0;\r"},
        {"direction while stopped", [](DocState& d) { d.SliderDirection = -1; }, ""},
        {"direction while moving", [](DocState& d) { d.SliderDirection = -1; d.SliderMoving = true; },
         "SliderMoving 1;\rSliderDirection -1;\r"},
        {"slider variable", [](DocState& d) { d.SliderVariable = 't'; }, "SliderVariable t;\r"},
        {"fraction", [](DocState& d) { d.SliderMax = 6.283185307179586; }, "Slider 0 6.283185307179586;\r"},
        {"not a number", [](DocState& d) { d.SliderMin = NAN; }, "Slider nan 10;\r"},
    };
    for (const Case& c : cases) {
        doc.Reset(nullptr);
        doc.DrawGraph = true;
        c.change(doc);
        EXPECT_EQ(Write(), Header(c.expected)) << c.what;
    }
}

TEST_F(DocumentTextTest, ViewStatementsFollowTheShownViews)
{
    DocumentViewSettings views;
    views.view2D[0].xMin = 1;
    views.view2D[0].yMin = 5;
    views.view3D[0].spinSpeed = 0;
    views.view3D[0].spinAxis[0] = 1;
    ApplyViewSettings(&doc, &views);
    // Bottom first, then left.
    EXPECT_EQ(Write(), Header("2D.BottomLeft 5 1;\r"));

    views.active = ActiveFirst3D;
    ApplyViewSettings(&doc, &views);
    // Without spin the axis is not written. The 2D view is written whatever
    // is shown: it holds the placed pictures.
    EXPECT_EQ(Write(), Header("2D.BottomLeft 5 1;\r3D.Speed 0;\r"));

    views.view3D[0].spinSpeed = 0.8;
    views.view3D[0].rotation[0] += 4 * 2.220446049250313e-16;
    ApplyViewSettings(&doc, &views);
    EXPECT_EQ(Write(), Header("2D.BottomLeft 5 1;\r3D.Axis 1 0 1;\r"));
}

TEST_F(DocumentTextTest, PicturesAndTablesHaveTheirShapes)
{
    DocumentViewSettings views;
    views.second = SecondView2DShown;
    GlobalHandle a = BudgetGlobalAlloc(4);
    std::memcpy(LockGlobalHandle(a), "QUJD", 4);
    UnlockGlobalHandle(a);
    views.view2D[0].pictures.Push({DuplicateGlobalHandle(a), 10, 20});
    views.view2D[1].pictures.Push({DuplicateGlobalHandle(a), -1, 2.5});
    ApplyViewSettings(&doc, &views);
    AddEquation("x");
    doc.Lines[0].picture = a;
    DocLine table;
    InitTableLine(&table);
    table.table = NewStandInTable({{"", "1", "2"}, {"=a+b", "", ""}});
    AppendDocLine(&doc.Lines, table);
    EXPECT_EQ(Write(), Header("Picture \"QUJD\" 10 20;\rPicture \"QUJD\" -1 2.5 1;\r"
                              "Picture \"QUJD\";\rExpr x;\r"
                              "Table\r\t\t1\t2\r\t=a+b\t\t\rEndOfTable;\r"));
}

// A picture placed at no number keeps its finite coordinate, takes the
// origin's for the other, and is counted; none is dropped.
TEST_F(DocumentTextTest, PicturesPlacedAtNoNumberAreMovedNotDropped)
{
    DocumentViewSettings shown;
    shown.second = SecondView2DShown;
    ApplyViewSettings(&doc, &shown);
    ASSERT_TRUE(Read(Header("Picture \"QUJD\" NaN 2;\rPicture \"QUJD\" Infinity -Infinity 1;\r"
                            "Picture \"QUJD\" 3 1e400;\rPicture \"QUJD\" 4 5;\r")));
    EXPECT_EQ(LastMovedPictures().count, 3);
    EXPECT_EQ(LastMovedPictures().view, 0);
    const DocumentViewSettings views = Views();
    ASSERT_EQ(views.view2D[0].pictures.count, 3);
    ASSERT_EQ(views.view2D[1].pictures.count, 1);
    const double expected[][2] = {{0, 2}, {3, 0}, {4, 5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(views.view2D[0].pictures[i].x, expected[i][0]) << i;
        EXPECT_EQ(views.view2D[0].pictures[i].y, expected[i][1]) << i;
    }
    EXPECT_EQ(views.view2D[1].pictures[0].x, 0);
    EXPECT_EQ(views.view2D[1].pictures[0].y, 0);
    ASSERT_TRUE(Read(Header("Picture \"QUJD\" 4 5;\r")));
    EXPECT_EQ(LastMovedPictures().count, 0);
}

// Every statement the writer writes, in three documents (one per active
// view), reads back and writes again byte for byte.
TEST_F(DocumentTextTest, RoundTripIsExact)
{
    const std::string settings =
        "Window 10 20 610 820;\rPaneDivider 400;\rSignificantDigits 9;\rDrawGraph 0;\r"
        "FontName \"Liberation Serif\";\rFontSizes 30;\rBackgroundType 0;\rBackgroundColor 1 2 3;\r"
        "StackPanes 1;\rSlider -1 2.5;\rSliderSteps 50;\rSliderControlValue 7;\rSliderMoving 1;\r"
        "SliderThrottle 60;\rSliderOneDirection 1;\rSliderVariable \xC3\xA9;\rSliderDirection -1;\r"
        "UseAntialiasing 0;\rT 0 2;\rU -1 1;\rV 0 3;\rR 1 4;\rTheta 0 3.14;\rPhi 0.5 1;\r";
    const std::string lines =
        "Parameter a = 2.5;\rParameter \xC3\x9F = -3;\rParameter \xD0\xB0 = 4;\rParameter \xE1\xBC\x80 = 5;\r"
        "Color 3;\rGrain 0.25;\rOpacity 0.5;\rPlottingMode 1;\rXYType 2;\rPicture \"QUJD\";\r"
        "MathPaneSlider 40;\rExpr y=sin(x)*[x+1]^2;\r"
        "Expr \"say \"\"hi\"\"\"=a_1;\r"
        "Text \"plain <B>bold</B> <<tag> \"\"q\"\"\r<font=Liberation Sans><size=36><I>it<U>u\";\r"
        "TableFontSize 16;\rTableDisplayRows 4;\rTable\r\tx\t1\t2\r\ty\t\t3.5\rEndOfTable;\r"
        "Expr vector(1,2,3)=-(x+1);\r"
        "PageMargins 1 2.5 3 4;\r";
    int sliderControl = 10;
    static int* control = &sliderControl;
    GetDocumentFileHooks().getAnimationSliderValue = [] { return *control; };
    GetDocumentFileHooks().setAnimationSliderPos = [](int32_t v) { *control = v; };
    const std::string views[] = {
        "2D.Scale 0.5 0.125 2 5;\r2D.BottomLeft 5 1;\r2D.Axes 0;\r2D.GraphPaper 0;\rPicture \"QUJD\" 10 20;\r"
        "2Dp.Scale 1 2 1 1;\r2Dp.BottomLeft -3 -4;\r2Dp.Axes 0;\r2Dp.GraphPaper 0;\rPicture \"QUJE\" 1 2 1;\r",
        "3D.X -1 1;\r3D.Y 3 -3;\r3D.Z 0 1;\r3D.Axes 0;\r3D.Depth 2.5;\r3D.View 1 0 0 0 1 0 0 0 1;\r"
        "3D.Speed 0.25;\r3D.Axis 1 0 0;\r3Dp.X -5 5;\r3Dp.Axes 0;\r3Dp.Speed 0;\r",
        "4D.X -1 1;\r4D.Y -2 3;\r4D.Z 4 -2;\r4D.W -2 5;\r4D.Show4DxyPlane 0;\r4D.Show4Daxes 0;\r"
        "4D.Depth 3;\r4D.View 0 1 0 0 -1 0 0 0 0 0 1 0 0 0 0 1;\r4D.Speed1 0.5;\r4D.Axis1 0 1 0;\r"
        "4D.Axis2 0 0 1;\r",
    };
    const int32_t active[] = {ActiveFirst2D, ActiveFirst3D, Active4D};
    const int32_t second[] = {SecondView2DShown, SecondView3DShown, SecondNone};
    for (int i = 0; i < 3; ++i) {
        // The shown views are the graph set's choice, not the file's.
        ResetKeptViewSettings();
        DocumentViewSettings shown;
        shown.active = active[i];
        shown.second = second[i];
        ApplyViewSettings(&doc, &shown);
        std::string text = "Vellumor 4;\r" + settings + views[i] + lines;
        doc.Reset(nullptr);
        ASSERT_TRUE(ReadDocumentText(&doc, text.data(), text.size())) << i;
        doc.DrawGraph = doc.drawGraphAsRead;
        EXPECT_EQ(Write(), text) << i;
        // A box side from its larger end is read as the range panel takes
        // it, not kept unread.
        EXPECT_EQ(LastSkippedStatements().count, 0) << i;
        DocumentViewSettings read;
        GetViewSettings(&doc, &read);
        const ValueRange side = i == 1 ? read.view3D[0].box[1] : read.view4D.box[2];
        if (i > 0) {
            EXPECT_EQ(side.minimum, i == 1 ? 3 : 4) << i;
            EXPECT_EQ(side.maximum, i == 1 ? -3 : -2) << i;
        }
    }
    // What the statements set.
    EXPECT_EQ(doc.PaneDivider, 400);
    EXPECT_EQ(doc.SliderVariable, 0xE9);
    EXPECT_EQ(sliderControl, 7);
    // Letters beyond ASCII are the names formulas hold: ß, Cyrillic а, Greek ἀ.
    ASSERT_EQ(doc.Parameters->count, 4);
    EXPECT_EQ((*doc.Parameters)[1].key, static_cast<int32_t>(InternSymbolName(u"\u00df")));
    EXPECT_EQ((*doc.Parameters)[2].key, static_cast<int32_t>(InternSymbolName(u"\u0430")));
    EXPECT_EQ((*doc.Parameters)[3].key, static_cast<int32_t>(InternSymbolName(u"\u1f00")));
    ASSERT_EQ(doc.Lines.count, 5);
    EXPECT_EQ(doc.Lines[0].Color, 3);
    EXPECT_EQ(doc.Lines[0].sliderPosition, 40);
    EXPECT_EQ(doc.Lines[1].Color, 1) << "styles belong to the next Expr only";
    EXPECT_EQ(StandInText(doc.Lines[2].textBox), "plain bold <tag> \"q\"\ritu");
    EXPECT_EQ(AsStandInBox(doc.Lines[2].textBox)->formats.back().size, 36);
    EXPECT_EQ(AsStandInTable(doc.Lines[3].table)->fontSize, 16);
    EXPECT_EQ(doc.pageMargins[2], 65536);
    EXPECT_EQ(doc.pageMargins[0], 163840);
    GetDocumentFileHooks().getAnimationSliderValue = nullptr;
    GetDocumentFileHooks().setAnimationSliderPos = nullptr;
}

// A document of one line per kind of the kind table (each with as many
// operands as the kind has), text blocks with every mark, and tables reads
// back to the same trees and writes the same bytes again.
TEST_F(DocumentTextTest, EveryKindAndEveryMarkWritesTheSameBytesAgain)
{
    std::string text = "Vellumor 4;\rWindow 1 2 3 4;\rPaneDivider 250;\rStackPanes 1;\r";
    std::vector<std::string> formulas;
    for (const NodeKindEntry& entry : NodeKindTable) {
        const SyntaxClass syntax = entry.syntaxClass;
        if (syntax == SyntaxClass::Leaf)
            continue;
        uint32_t count = syntax == SyntaxClass::Prefix || syntax == SyntaxClass::Postfix ||
                                 syntax == SyntaxClass::Enclosing
                             ? 1
                             : 2;
        if (entry.kind == KindSigma || entry.kind == KindCapitalPi || entry.kind == KindSubstitution)
            count = 3;
        if (entry.kind == KindIntegral)
            count = 4;
        FormulaNode* node = entry.kind == KindSubscript ? MakeSubscript(Var('a'), Var('b')) : MakeNode(entry.kind, count);
        if (entry.kind != KindSubscript) {
            for (uint32_t i = 0; i < count; ++i) {
                node->children[i] = i == 1 && count <= 2 ? Num(i + 1) : Var('a' + i);
                node->children[i]->parent = node;
            }
        }
        if (entry.kind == KindMatrix)
            node->payload.pair = {2, 1};
        formulas.push_back(TreeText(node));
        text += "Expr " + LinearText(node, true) + ";\r";
        FreeTree(node);
    }
    text += "Text \"<B>b</B><I>i</I><U>u<font=Liberation Mono><size=30></U>f <<x>> \"\"q\"\"\r\";\r"
            "Table\r\tx\t1\t2\r\ty\t\t3.5\rEndOfTable;\r";
    ASSERT_TRUE(Read(text));
    ASSERT_EQ(doc.Lines.count, static_cast<int32_t>(formulas.size()) + 2);
    for (size_t i = 0; i < formulas.size(); ++i)
        EXPECT_EQ(TreeText(doc.Lines[static_cast<int32_t>(i)].formula->root), formulas[i]);
    const std::string written = Write();
    EXPECT_EQ(written, text);
    ASSERT_TRUE(Read(written));
    EXPECT_EQ(Write(), written);
}

TEST_F(DocumentTextTest, NumbersIgnoreTheLocale)
{
    if (!UseCommaNumericLocale())
        GTEST_SKIP() << "no comma locale could be made";
    doc.SliderMax = 2.5;
    AddEquation("x=0.5");
    std::string text = Write();
    EXPECT_EQ(text, Header("Slider 0 2.5;\rExpr x=0.5;\r"));
    ASSERT_TRUE(Read(Header("Slider 0.25 1.5e1;\rExpr y=0.75;\r")));
    EXPECT_EQ(doc.SliderMin, 0.25);
    EXPECT_EQ(doc.SliderMax, 15);
    EXPECT_EQ(Formula(0), "y=0.75");
    std::setlocale(LC_NUMERIC, "C");
}

// Number tokens differ between statements (a sign belongs to the number) and
// formulas (a minus is an operator).
TEST_F(DocumentTextTest, NumberTokens)
{
    struct Case {
        const char* slider;  // the "Slider" statement's numbers
        double minimum;      // NaN: the statement is skipped
        double maximum;
    };
    const Case statements[] = {
        {"-2 .5", -2, 0.5},   {"+1 1e+5", 1, 1e5},  {"1. 2", NAN, 0}, {"1e 2", NAN, 0},
        {"1E-2 3", 0.01, 3},  {"NaN 1", NAN, 0}, {"0 Infinity", NAN, 0}, {"1 2 3", NAN, 0},
        {"5", NAN, 0},        {"1e999 0", NAN, 0},
    };
    for (const Case& c : statements) {
        ASSERT_TRUE(Read(Header(std::string("Slider ") + c.slider + ";\rSliderSteps 7;\r"))) << c.slider;
        EXPECT_EQ(doc.SliderSteps, 7) << "later statements apply after " << c.slider;
        if (std::isnan(c.minimum)) {
            EXPECT_EQ(doc.SliderMin, 0) << c.slider;
            EXPECT_EQ(doc.SliderMax, 10) << c.slider;
        } else {
            EXPECT_EQ(doc.SliderMin, c.minimum) << c.slider;
            EXPECT_EQ(doc.SliderMax, c.maximum) << c.slider;
        }
    }
    const std::pair<const char*, const char*> formulas[] = {
        {".5", "0.5"}, {"1.", "none"}, {"1e", "none"}, {"2e3", "2000"}, {"1e+5", "1e+05"},
        {"-2", "(minus 2)"}, {"NaN", "nan"}, {"x2", "x2"}, {"Pi", "Pi"}, {"pi", "pi"},
        {"vectorx", "vectorx"}, {"'two words'", "two words"},
    };
    for (const auto& [text, tree] : formulas)
        EXPECT_EQ(ParsedTree(text), tree) << text;
}

TEST_F(DocumentTextTest, KeywordsMatchAsPrefixes)
{
    // "Thetax" is Theta and a stray x; "Text" without a quote is T and
    // stray letters; "Picture" without a quote is no keyword at all.
    ASSERT_TRUE(Read(Header("Thetax 1 2;\rText 1 2;\rPicture 1 2;\rT 3 4;\rTheta 5 6;\r")));
    DocumentViewSettings views = Views();
    EXPECT_EQ(views.view3D[0].t.minimum, 3);
    EXPECT_EQ(views.view3D[0].theta.maximum, 6);
    EXPECT_EQ(views.view2D[0].theta.minimum, 5);
}

TEST_F(DocumentTextTest, TextBlockMarkup)
{
    ASSERT_TRUE(Read(Header("Text \"a<<x>b<font=[3]Liberation Mono><size=40>c\r\nd\";\r"
                            "Text \"bad <size=12pt>size\";\rText \"a<x\";\rText \"big<size=40000>\";\r"
                            "FontName \"\";\r")));
    ASSERT_EQ(doc.Lines.count, 1) << "a size with a unit, a lone < and a size past the largest keep their blocks";
    EXPECT_EQ(StandInText(doc.Lines[0].textBox), "a<x>bc\rd");
    const StandInFormat& last = AsStandInBox(doc.Lines[0].textBox)->formats.back();
    EXPECT_EQ(last.face, "Liberation Mono");
    EXPECT_EQ(last.size, 40);
    EXPECT_STREQ(doc.FontName, "Times New Roman") << "an empty font name is skipped";
    const SkippedStatements skipped = LastSkippedStatements();
    EXPECT_EQ(skipped.count, 4);
    EXPECT_EQ(std::string(skipped.text, skipped.length), "Text \"bad <size=12pt>size\";");
    EXPECT_EQ(LiveStandIns(), 1);
}

TEST_F(DocumentTextTest, TableSections)
{
    ASSERT_TRUE(Read(Header("Table\r\th\t1\r\n\tk\r\r\t\t\rEndOfTable;\rTable\rEndOfTable;\r"
                            "Table\rjunk\th\rEndOfTable;\r")));
    ASSERT_EQ(doc.Lines.count, 2) << "bytes before a TAB keep their table as it was";
    const StandInTable* table = AsStandInTable(doc.Lines[0].table);
    ASSERT_EQ(table->columns.size(), 3u);
    EXPECT_EQ(table->columns[0], (std::vector<std::string>{"h", "1"}));
    EXPECT_EQ(table->columns[1], (std::vector<std::string>{"k"}));
    EXPECT_EQ(table->columns[2], (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(AsStandInTable(doc.Lines[1].table)->columns.empty());
    EXPECT_EQ(LastSkippedStatements().count, 1);
}

// A field that cannot hold the number written for it is never held to its
// range in silence: the statement is named and kept as it was.
TEST_F(DocumentTextTest, FieldsPastTheirRangeAreKeptAsWritten)
{
    const std::string face(400, 'F');
    const std::string beyond = "FontName \"" + face + "\";\rSliderSteps 0;\rSignificantDigits 1000;\r"
                               "Window 99999 -99999 -7 5;\rFontSizes -3;\rTableFontSize 1e9;\r"
                               "PageMargins 1e30 -1e30 0 0;\rGrain 7;\rGrain -1e300;\r";
    ASSERT_TRUE(Read(Header(beyond + "SliderDirection -7;\rExpr x;\r")));
    EXPECT_STREQ(doc.FontName, "Times New Roman");
    EXPECT_EQ(doc.SliderSteps, 100);
    EXPECT_EQ(doc.SignificantDigits, 6);
    EXPECT_EQ(doc.windowRect.top, 0);
    EXPECT_EQ(doc.FontSizes, 24);
    EXPECT_EQ(doc.pageMargins, nullptr);
    ASSERT_EQ(doc.Lines.count, 1);
    EXPECT_EQ(doc.Lines[0].Grain, 0.5);
    EXPECT_EQ(doc.SliderDirection, -1) << "the sign alone chooses the direction";
    const SkippedStatements skipped = LastSkippedStatements();
    EXPECT_EQ(skipped.count, 9);
    EXPECT_EQ(std::string(skipped.text, skipped.length), "FontName \"" + face + "\";");
    const std::string written = Write();
    EXPECT_NE(written.find(beyond), std::string::npos) << written;
    ASSERT_TRUE(Read(Header("SliderDirection 0;\rExpr x;\r")));
    EXPECT_EQ(doc.SliderDirection, 1);
}

// Every statement kind with a field of the wrong count, sign or kind: read
// as the same statement without the fault, or named and written back byte
// for byte, and so again once saved and reopened.
TEST_F(DocumentTextTest, EveryStatementIsReadOrKeptWhateverItsFields)
{
    struct Kind {
        const char* keyword;
        int arity;
    };
    // The statements of numbers, with how many each takes.
    const Kind kinds[] = {
        {"TextEncodingUTF8", 0}, {"TextEncodingMacOS", 0}, {"Window", 4}, {"PaneDivider", 1},
        {"SignificantDigits", 1}, {"HideAxes", 1}, {"DrawGraph", 1}, {"FontSizes", 1}, {"BackgroundType", 1},
        {"BackgroundColor", 3}, {"StackPanes", 1}, {"PageMargins", 4}, {"Slider", 2}, {"SliderSteps", 1},
        {"SliderControlValue", 1}, {"SliderMoving", 1}, {"SliderThrottle", 1}, {"SliderOneDirection", 1},
        {"SliderDirection", 1}, {"UseAntialiasing", 1}, {"2D.Scale", 4}, {"2D.BottomLeft", 2}, {"2Dp.Scale", 4},
        {"2Dp.BottomLeft", 2}, {"2D.Axes", 1}, {"2D.GraphPaper", 1}, {"2Dp.Axes", 1}, {"2Dp.GraphPaper", 1},
        {"3D.X", 2}, {"3D.Y", 2}, {"3D.Z", 2}, {"3D.View", 9}, {"3D.Rotation", 9}, {"3D.Axis", 3},
        {"3D.Speed", 1}, {"3D.Depth", 1}, {"3D.Axes", 1}, {"3Dp.Axes", 1}, {"3Dp.X", 2}, {"3Dp.Y", 2},
        {"3Dp.Z", 2}, {"3Dp.View", 9}, {"3Dp.Rotation", 9}, {"3Dp.Axis", 3}, {"3Dp.Speed", 1},
        {"3Dp.Depth", 1}, {"4D.Depth", 1}, {"4D.View", 16}, {"4D.Rotation", 16}, {"4D.Axis1", 3},
        {"4D.Axis2", 3}, {"4D.Speed1", 1}, {"4D.Speed2", 1}, {"4D.X", 2}, {"4D.Y", 2}, {"4D.Z", 2},
        {"4D.W", 2}, {"4D.Show4Daxes", 1}, {"4D.Show4DxyPlane", 1}, {"T", 2}, {"U", 2}, {"V", 2}, {"R", 2},
        {"Theta", 2}, {"Phi", 2}, {"Color", 1}, {"Grain", 1}, {"Opacity", 1}, {"PlottingMode", 1},
        {"XYType", 1}, {"MathPaneSlider", 1}, {"TableFontSize", 1}, {"TableDisplayRows", 1}, {"2D.T", 2},
        {"2D.R", 2}, {"2D.Theta", 2}, {"3D.T", 2}, {"3D.U", 2}, {"3D.V", 2}, {"3D.R", 2}, {"3D.Theta", 2},
        {"3D.Phi", 2}, {"4D.T", 2}, {"4D.U", 2}, {"4D.V", 2},
    };
    static_assert(std::size(kinds) == KwCount - 1, "every keyword but the header");
    const std::string digits400 = "7" + std::string(399, '3');
    // Numbers no double holds, and decimals whose digits say more than their
    // double (a setting's number of more than the 17 digits a double is
    // written with, a formula's longer than a number keeps as typed): each
    // would be read as another number.
    const std::vector<std::string> notFinite = {"NaN", "Infinity", "-Infinity", "+Infinity", "+NaN", "1e999",
                                                "-1e999", "1e-999", digits400, "0." + std::string(400, '0') + "1",
                                                "3.0000000000000000000000000001", "0." + std::string(400, '3'),
                                                "0.10000000000000000001"};
    // A decimal as long whose digits are its double's is that number.
    const std::string longOne = "1." + std::string(40, '0');
    // A statement and the one it must read as; an empty one when it must be kept.
    std::vector<std::pair<std::string, std::string>> cases;
    auto numbers = [](const char* keyword, int count, const std::string& first) {
        // Sizes of fonts begin at 4, and a box side must have a width; one
        // suits every other field.
        const size_t length = std::strlen(keyword);
        const bool boxSide = length > 2 && keyword[length - 2] == '.' && std::strchr("XYZW", keyword[length - 1]);
        const std::string value = std::strstr(keyword, "FontSize") ? "12" : "1";
        std::string text = keyword;
        for (int i = 0; i < count; ++i)
            text += " " + (i == 0 && !first.empty() ? first : boxSide && i == 1 ? std::string("2") : value);
        return text;
    };
    for (const Kind& kind : kinds) {
        const std::string exact = numbers(kind.keyword, kind.arity, "");
        // A table's sizes with no table after them are kept.
        const bool tableStyle = std::strstr(kind.keyword, "Table") != nullptr;
        cases.push_back({exact, tableStyle ? "" : exact});
        cases.push_back({numbers(kind.keyword, kind.arity + 1, ""), ""});
        cases.push_back({std::string(kind.keyword) + " x" + exact.substr(std::strlen(kind.keyword)), ""});
        if (kind.arity == 0)
            continue;
        cases.push_back({numbers(kind.keyword, kind.arity - 1, ""), ""});
        cases.push_back({numbers(kind.keyword, kind.arity, std::strstr(kind.keyword, "FontSize") ? "+12" : "+1"),
                         tableStyle ? "" : exact});
        if (!std::strstr(kind.keyword, "FontSize"))
            cases.push_back({numbers(kind.keyword, kind.arity, longOne), tableStyle ? "" : exact});
        for (const std::string& bad : notFinite)
            cases.push_back({numbers(kind.keyword, kind.arity, bad), ""});
    }
    const std::pair<std::string, std::string> others[] = {
        {"Parameter a = 2", "Parameter a = 2"}, {"Parameter a = +2", "Parameter a = 2"},
        {"Parameter a =", ""}, {"Parameter a = 2 3", ""}, {"Parameter a = x", ""}, {"Parameter = 2", ""},
        {"Parameter ab = 2", ""}, {"Parameter 1a = 2", ""}, {"Parameter a = " + digits400, ""},
        {"Parameter a = NaN", ""}, {"Parameter a = +Infinity", ""}, {"Parameter a = -1e999", ""},
        {"SliderVariable q", "SliderVariable q"}, {"SliderVariable", ""}, {"SliderVariable q r", ""},
        {"SliderVariable +q", ""}, {"SliderVariable 7", ""},
        {"FontName \"Arial\"", "FontName \"Arial\""}, {"FontName \"\"", ""}, {"FontName \"Arial\" 2", ""},
        {"FontName \"" + std::string(300, 'A') + "\"", ""},
        {"Picture \"QUJD\" 1 2", "Picture \"QUJD\" 1 2"}, {"Picture \"QUJD\" +1 2", "Picture \"QUJD\" 1 2"},
        {"Picture \"QUJD\" 1", ""}, {"Picture \"QUJD\" 1 2 3 4", ""}, {"Picture \"QUJD\" x 2", ""},
        {"Expr y=2", "Expr y=2"}, {"Expr y=" + digits400, ""}, {"Expr y=1e999", "Expr y=sn(1,999)"},
        {"Expr y=-2.5E-999", "Expr y=-sn(2.5,-999)"}, {"Expr y=1e99999999999", ""},
        {"Expr b=3.0000000000000000000000000001", ""}, {"Expr b=0." + std::string(400, '3'), ""},
        {"Expr b=" + longOne, "Expr b=1"}, {"Parameter a = 0." + std::string(400, '3'), ""},
        {"Expr b=0.10000000000000000001", "Expr b=0.10000000000000000001"},
        {"Parameter a = 0.10000000000000001", "Parameter a = 0.10000000000000001"},
        {"Expr y=\"a" + std::string(1, '\0') + "b\"", ""},
        {"Text \"a\"", "Text \"a\""}, {"Text \"a" + std::string(1, '\0') + "b\"", ""}, {"Text \"a\xFF\"", ""},
        {"Text \"a\xE2\x80\xA9\"", ""}, {"Text \"<size=0>a\"", ""}, {"Text \"<font=" + std::string(40, 'F') + ">a\"", ""},
        // A face number has no use; a view's scale or zoom it would not draw with.
        {"Text \"<font=[12]>a\"", ""}, {"Text \"<font=>a\"", ""}, {"Text \"a\xEF\xBB\xBF" "b\"", ""},
        {"Text \"\xEF\xBB\xBF" "a\"", ""}, {"Text \"a\xE2\x80\x8B\xC2\xAD\xE2\x81\xA0" "b\"", "Text \"a\xE2\x80\x8B\xC2\xAD\xE2\x81\xA0" "b\""},
        {"Text \"<font=[3]Arial>a\"", "Text \"<font=Arial>a\""},
        {"2Dp.Scale -0 1 1 1", ""}, {"2D.Scale 0 1 1 1", ""}, {"2D.Scale 1 1 1 3", ""}, {"4D.Depth -0", ""},
        {"3D.Depth 0", ""}, {"3Dp.Depth 9", ""}, {"4D.Depth 1.77309", "4D.Depth 1.77309"},
        {"Picture \"\" 1 1", ""}, {"Picture \"\"", ""},
        // A formula that cannot be read is one statement like any other.
        {"Expr y=x\xE2\x80\x8B", ""}, {"Expr y=\xC2\xAD" "x", ""}, {"Expr y=x\xE2\x81\xA0+1", ""},
        {"Expr b=+3", ""}, {"Expr ", ""}, {"Expr x+", ""}, {"Expr a b", ""}, {"Expr (x", ""}, {"Expr x%", ""},
        {"Expr y=\"a\" \"b\"", ""},
    };
    cases.insert(cases.end(), std::begin(others), std::end(others));
    // Without a window of its own, which a second "Window" would override.
    const std::string header = "Vellumor 4;\r";
    for (const auto& [statement, readAs] : cases) {
        const std::string text = header + statement + ";\rExpr x;\r";
        ASSERT_TRUE(Read(text)) << statement;
        const std::string written = Write();
        if (!readAs.empty()) {
            EXPECT_EQ(LastSkippedStatements().count, 0) << statement;
            ASSERT_TRUE(Read(header + readAs + ";\rExpr x;\r")) << readAs;
            EXPECT_EQ(written, Write()) << statement;
            continue;
        }
        const SkippedStatements skipped = LastSkippedStatements();
        EXPECT_EQ(skipped.count, 1) << statement;
        EXPECT_EQ(std::string(skipped.text, skipped.length), statement + ";");
        EXPECT_NE(written.find(statement + ";\rExpr x;\r"), std::string::npos) << statement << "\n" << written;
        ASSERT_TRUE(Read(written)) << statement;
        EXPECT_EQ(LastSkippedStatements().count, 1) << statement;
        EXPECT_EQ(Write(), written) << statement;
    }
}

// A mark left open in a text block ends with the block: the block is named
// and kept as written, and every statement after it is read.
// Statements that set nothing a line or a setting keeps: styles no line
// takes, the earlier of two copies that set different values, a formula
// whose ';' is gone. Each is named and kept where it stood, and the
// document writes back what it read, again once reopened.
TEST_F(DocumentTextTest, StatementsThatSetNothingAreNamedAndKept)
{
    const std::string styles = "Color 3;\rGrain 0.25;\rOpacity 0.5;\rPlottingMode 1;\rXYType 2;\rMathPaneSlider 5;";
    const struct {
        std::string statements;
        int32_t named;
        std::string first;  // the first statement kept, alone, as the file has it
        int32_t lines;
        bool asRead;  // written back byte for byte
    } cases[] = {
        {"Expr x;\r" + styles + "\r", 6, "Color 3;", 1, true},
        {"Expr x;\rPicture \"QUJD\";\r", 1, "Picture \"QUJD\";", 1, true},
        // A box side of no width or of a width past every double is kept,
        // and the view keeps its box.
        {"3Dp.Y 1 1;\rExpr x;\r", 1, "3Dp.Y 1 1;", 1, true},
        {"4D.W -1e308 1e308;\rExpr x;\r", 1, "4D.W -1e308 1e308;", 1, true},
        // A font name that is no UTF-8, of the document or of a mark in a
        // text block, would reach the text as other characters.
        {"FontName \"A\xFF\xFE\";\rText \"a\";\r", 1, "FontName \"A\xFF\xFE\";", 1, true},
        {"Text \"<font=A\xC3>b\";\rExpr x;\r", 1, "Text \"<font=A\xC3>b\";", 1, true},
        {"TableFontSize 20;\rText \"a\";\r", 1, "TableFontSize 20;", 1, true},
        {"TableDisplayRows 3;\rExpr x;\r", 1, "TableDisplayRows 3;", 1, true},
        {"Color 5;\rColor 6;\rExpr x;\r", 1, "Color 5;", 1, false},
        {"Picture \"QUJD\";\rPicture \"QUJE\";\rExpr x;\r", 1, "Picture \"QUJD\";", 1, false},
        {"Color 5;\rColor 6;\rColor 7;\rExpr x;\r", 2, "Color 5;", 1, false},
        {"Slider 0 1;\rExpr x;\rSlider 2 3;\r", 1, "Slider 0 1;", 1, false},
        {"FontName \"Arial\";\rFontName \"Courier\";\r", 1, "FontName \"Arial\";", 0, false},
        {"2D.Axes 0;\r2D.Axes 1;\rExpr x;\r", 1, "2D.Axes 0;", 1, false},
        {"Expr y=x\rExpr y=2;\rExpr z=1;\r", 1, "Expr y=x\rExpr y=2;", 1, true},
        {"Color 4;\rExpr y=x\rExpr y=2;\rExpr z=1;\r", 1, "Expr y=x\rExpr y=2;", 1, true},
        // Statements kept one after another are named by the first alone.
        {"Expr y=x\xE2\x80\x8B^2;\rExpr b=+3;\rExpr y=x+1\rExpr y=2x;\rColor 4;\r", 4, "Expr y=x\xE2\x80\x8B^2;", 0,
         true},
        {"Text \"a;b\":\rText \"c\";\rZzz;\rExpr x;\r", 2, "Text \"a;b\":\rText \"c\";", 1, true},
        // Copies are told apart by what they store, not by their digits.
        {"SliderSteps 3;\rSliderSteps 20.5;\rExpr x;\r", 1, "SliderSteps 3;", 1, false},
        {"PageMargins 1 2 3 4;\rPageMargins 1 .6 3 4;\rExpr x;\r", 1, "PageMargins 1 2 3 4;", 1, false},
        {"Color 2;\rColor 2.0;\rExpr x;\r", 0, "", 1, false},
        // The copies stay before the line they styled when a later line is
        // kept unread with a table's size read before them.
        {"TableFontSize 5;\rColor 6;\rColor 5;\rExpr x;\rColor 0;\rExpr ;\r", 2, "Color 6;", 1, false},
        // HideAxes is a copy of each view's axes and graph paper: it is
        // kept after the copies it overrides, once, and before those that
        // override it.
        {"2D.Axes 0;\r2D.Axes 1;\rHideAxes 0;\rExpr x;\r", 2, "2D.Axes 0;", 1, false},
        {"2D.Axes 1;\r2D.GraphPaper 1;\rHideAxes 0;\r3D.Axes 1;\rExpr x;\r", 2, "2D.Axes 1;", 1, false},
        // A plain repeat of a table's size overridden before a line stays
        // before what overrides it when a later line is kept unread.
        {"TableFontSize 16;\rTableFontSize 16;\rTableFontSize 20;\rExpr x;\rExpr ;\r", 2, "TableFontSize 16;", 1, false},
        // Phi and 3D.Phi set the same range: each is a copy of the other.
        {"Phi 0 4;\rPhi 5 5;\r3D.Phi 0 1;\rExpr x;\r", 2, "Phi 0 4;", 1, false},
        // A second header starts nothing again.
        {"Color 6;\rVellumor 4;\rExpr x;\r", 1, "Vellumor 4;", 1, false},
        // A quote left open ends with its statement, and the line written
        // after it in quotes stays a line.
        {"Expr 'a;\rExpr yx;\r", 1, "Expr 'a;", 1, false},
        // A quoted text may hold a ';', and one left open ends with its
        // line: the quotes of the block after it do not close it.
        {"Expr y=\"a;b\";\rExpr x;\r", 0, "", 2, false},
        {"Expr y=\"open;\rExpr y=2;\rText \"c\";\r", 1, "Expr y=\"open;", 2, false},
    };
    for (const auto& c : cases) {
        const std::string text = Header(c.statements);
        ASSERT_TRUE(Read(text)) << c.statements;
        SkippedStatements skipped = LastSkippedStatements();
        EXPECT_EQ(skipped.count, c.named) << c.statements;
        if (c.named > 0) {
            EXPECT_EQ(std::string(skipped.text, skipped.length), c.first) << c.statements;
            const size_t at = text.find(c.first, Header("").size());
            EXPECT_EQ(skipped.line, 1 + std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(at), '\r'))
                << c.statements;
        }
        EXPECT_EQ(doc.Lines.count, c.lines) << c.statements;
        const std::string written = Write();
        if (c.asRead) {
            EXPECT_EQ(written, text);
        }
        ASSERT_TRUE(Read(written)) << written;
        EXPECT_EQ(LastSkippedStatements().count, c.named) << written;
        EXPECT_EQ(doc.Lines.count, c.lines) << written;
        EXPECT_EQ(Write(), written);
    }
    // The later copy is the one that holds, on every reading, also where
    // it sets the default the writer leaves out.
    ASSERT_TRUE(Read(Header("Slider 0 1;\rSlider 2 3;\rColor 5;\rColor 1;\rExpr x;\r")));
    for (int reading = 0; reading < 3; ++reading) {
        EXPECT_EQ(doc.SliderMin, 2);
        ASSERT_EQ(doc.Lines.count, 1);
        EXPECT_EQ(doc.Lines[0].Color, 1);
        ASSERT_TRUE(Read(Write()));
    }
    // A plain repeat sets nothing new and is one statement.
    ASSERT_TRUE(Read(Header("Slider 0 1;\rSlider 0 1;\rExpr x;\r")));
    EXPECT_EQ(LastSkippedStatements().count, 0);
}

// A document may hold no line: the header alone, settings alone, or only
// statements that cannot be read. It has no current line or formula, and
// writes back what it read.
TEST_F(DocumentTextTest, ADocumentWithoutLinesWritesBackWhatItRead)
{
    for (const std::string& text : {std::string("Vellumor 4;\r"), Header(""), Header("SliderSteps 20;\r"),
                                     Header("Zzz;\r"), Header("Expr y=7" + std::string(399, '3') + "e999;\r")}) {
        ASSERT_TRUE(Read(text)) << text;
        EXPECT_EQ(doc.Lines.count, 0);
        doc.BeginFirstLine();
        EXPECT_EQ(doc.CurrentLine(), nullptr);
        EXPECT_EQ(doc.CurrentEditWindow(), nullptr);
        EXPECT_EQ(doc.CurrentFormula(), nullptr);
        const std::string written = Write();
        EXPECT_EQ(written, text.find("Window") == std::string::npos ? Header("") : text);
        ASSERT_TRUE(Read(written));
        EXPECT_EQ(Write(), written);
    }
}

TEST_F(DocumentTextTest, AnUnclosedMarkEndsWithItsTextBlock)
{
    for (const std::string block : {"Text \"one <font=Arial\";", "Text \"two <size=12\";", "Text \"three <size=\";",
                                    "Text \"four <font=A\"\"B>c\";", "Text \"five <size=1x2>b\";",
                                    "Text \"six <font=[x>b\";"}) {
        ASSERT_TRUE(Read(Header("Expr y=x;\r" + block + "\rExpr y=2*x;\rText \"after\";\r"))) << block;
        EXPECT_EQ(LastDocumentShortfall().block, CutBlock::None) << block;
        ASSERT_EQ(doc.Lines.count, 3) << block;
        EXPECT_EQ(Formula(1), "y=2*x") << block;
        EXPECT_EQ(StandInText(doc.Lines[2].textBox), "after") << block;
        const SkippedStatements skipped = LastSkippedStatements();
        EXPECT_EQ(skipped.count, 1) << block;
        EXPECT_EQ(std::string(skipped.text, skipped.length), block);
        EXPECT_NE(Write().find("Expr y=x;\r" + block + "\rExpr y=2*x;\r"), std::string::npos) << block;
        EXPECT_EQ(LiveStandIns(), 1) << block;
    }
    // A block the text ends inside is still the text's end.
    ASSERT_TRUE(Read(Header("Expr y=x;\rText \"open <size=12")));
    EXPECT_EQ(LastDocumentShortfall().block, CutBlock::Text);
}

// A number of more digits than a number keeps, inside the doubles' range,
// is no double either: read as the nearest one it would be rounded without
// a word. Its statement, a formula's or a setting's, is named and kept as
// written, and written back the same.
TEST_F(DocumentTextTest, LongNumbersAreKeptAsWrittenNotRounded)
{
    const std::string text =
        Header("Expr y=0." + std::string(400, '3') + ";\rSlider 0 1." + std::string(400, '5') + ";\rExpr y=x;\r");
    ASSERT_TRUE(Read(text));
    EXPECT_EQ(LastSkippedStatements().count, 2);
    ASSERT_EQ(doc.Lines.count, 1);
    EXPECT_EQ(Formula(0), "y=x");
    EXPECT_NE(doc.SliderMax, 1.5555555555555556);
    const std::string written = Write();
    EXPECT_NE(written.find("Expr y=0." + std::string(400, '3') + ";\r"), std::string::npos);
    EXPECT_NE(written.find("Slider 0 1." + std::string(400, '5') + ";\r"), std::string::npos);
}

// A number keeps the text the file holds, as a typed one keeps its keys,
// so that its line shows every digit written; its value is the one the
// digits say, and it is written back as it was.
TEST_F(DocumentTextTest, NumbersKeepTheTextTheFileHolds)
{
    const struct {
        const char* written;
        const char16_t* kept;  // empty: shown from its value
        double value;
        bool beyondDouble;
        const char* writtenBack;
    } cases[] = {
        {"3.141592653589793", u"3.141592653589793", 3.141592653589793, false, "3.141592653589793"},
        {"2.50", u"2.50", 2.5, false, "2.5"},
        {"7", u"7", 7, false, "7"},
        {"0.10000000000000000001", u"0.10000000000000000001", 0.1, true, "0.10000000000000000001"},
        // An exponent shows split, as typed; a text longer than a number keeps
        // is shown from its value.
        {"1e-05", u"", 1e-05, false, "1e-05"},
        {"1.00000000000000000000000", u"", 1, false, "1"},
    };
    for (const auto& c : cases) {
        const std::string text = Header(std::string("Expr y=") + c.written + ";\r");
        ASSERT_TRUE(Read(text)) << c.written;
        ASSERT_EQ(doc.Lines.count, 1) << c.written;
        const FormulaNode* root = doc.Lines[0].formula->root;
        ASSERT_EQ(root->kind, KindEquation) << c.written;
        const FormulaNode* number = root->children[1];
        ASSERT_EQ(number->kind, KindNumber) << c.written;
        EXPECT_EQ(number->payload.number->TypedText(), c.kept) << c.written;
        EXPECT_EQ(number->payload.number->value, c.value) << c.written;
        EXPECT_EQ(DecimalBeyondDouble(number).empty(), !c.beyondDouble) << c.written;
        EXPECT_EQ(Write(), Header(std::string("Expr y=") + c.writtenBack + ";\r")) << c.written;
    }
}

// Numbers of every length and form a file may hold, each written back as
// it was read, and as each copy of its line's tree writes it: a plain copy,
// the kept source of a folded constant, the copy of a folded number. A text
// a number keeps (at most 24 characters) is written back to the byte where
// it says more than its double, any other as the double it reads as; a
// longer one that says more than its double is no number of a formula, and
// its line is kept as the file holds it.
TEST_F(DocumentTextTest, NumbersOfEveryLengthWriteBackAsReadOverEveryCopy)
{
    std::string digits400;
    for (int i = 0; i < 400; ++i)
        digits400.push_back(static_cast<char>('1' + i % 9));
    enum Back { AsWritten, AsDouble, LineKept };
    const struct {
        std::string written;
        Back back;
    } cases[] = {
        {"7", AsWritten},
        {"0.125", AsWritten},
        {"00012", AsDouble},
        {"0.50", AsDouble},
        {"1e-05", AsWritten},
        {"2.5e+300", AsWritten},
        {"123456789012345678901234", AsWritten},
        {"0.1000000000000000000001", AsWritten},
        {"9007199254740993", AsWritten},
        {"1.00000000000000000000000", AsDouble},
        {"1" + std::string(29, '0'), AsDouble},
        {"1234567890123456789012345", LineKept},
        {"123456789012345678901234567890", LineKept},
        {digits400.substr(0, 300), LineKept},
        {"0." + digits400, LineKept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.substr(0, 40));
        const double value = std::strtod(c.written.c_str(), nullptr);
        for (const char* sign : {"", "-"}) {
            const std::string text = Header(std::string("Expr y=") + sign + c.written + ";\r");
            ASSERT_TRUE(Read(text));
            if (c.back == LineKept) {
                EXPECT_EQ(doc.Lines.count, 0);
                EXPECT_EQ(Write(), text);
                continue;
            }
            ASSERT_EQ(doc.Lines.count, 1);
            FormulaNode*& root = doc.Lines[0].formula->root;
            const FormulaNode* number = *sign ? root->children[1]->children[0] : root->children[1];
            ASSERT_EQ(number->kind, KindNumber);
            EXPECT_EQ(number->payload.number->value, value);
            const std::string back = Write();
            if (c.back == AsWritten) {
                EXPECT_EQ(back, text);
            } else {
                // The same double.
                const size_t at = back.find("y=") + 2 + std::strlen(sign);
                EXPECT_EQ(std::strtod(back.c_str() + at, nullptr), value);
            }
            const std::string source = FoldedSourceOf(root);
            FormulaNode* folded = MakeNumberNode(0);
            MarkFoldedNumber(folded, source);
            FormulaNode* foldedCopy = CopyTree(folded);
            FormulaNode* copies[] = {CopyTree(root), FoldedSourceCopy(folded), FoldedSourceCopy(foldedCopy)};
            FreeTree(folded);
            FreeTree(foldedCopy);
            for (FormulaNode* copy : copies) {
                ASSERT_NE(copy, nullptr);
                EXPECT_TRUE(TreesEqual(copy, root));
                FreeTree(root);
                root = copy;
                EXPECT_EQ(Write(), back);
            }
        }
    }
}

TEST_F(DocumentTextTest, OperatorPrecedence)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a-b-c", "(+ a (minus b) (minus c))"},
        {"a^b^c", "(power a (power b c))"},
        {"-a^b", "(minus (power a b))"},
        {"-a*b", "(* (minus a) b)"},
        {"a^b!", "(power a (fact b))"},
        {"a_b!", "(fact (indexes a b))"},
        {"a_b^c", "(power (indexes a b) c)"},
        {"a=b<c", "(< (= a b) c)"},
        {"a,b=c", "(, a (= b c))"},
        {"a/b/c", "(over (over a b) c)"},
        {"(a+b)*c", "(* (+ a b) c)"},
        {"[a]", "(id a)"},
        {"|a|", "(abs a)"},
        {"?", "(#4097)"},
        {"a b", "none"},
        {"(a", "none"},
        {"a;", "none"},
        {"", "none"},
    };
    for (const auto& [text, tree] : cases)
        EXPECT_EQ(ParsedTree(text), tree) << text;
}

// Rows are joined and brackets take their kind as the formula is read; what
// only the whole formula decides (groups, lists, named forms) still waits
// for it, and the result is the same either way.
TEST_F(DocumentTextTest, RowsAndBracketsTakeTheirShapeAsRead)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a*b*c-d+e", "(+ (* a b c) (minus d) e)"},
        {"a=b=c<d<e>f", "(> (< (= a b c) d e) f)"},
        {"a,b,c", "(, a b c)"},
        {"log(a,b,c)", "(log (, a b) c)"},
        {"(a+b)+c*(d*e)", "(+ a b (* c d e))"},
        {"[a+b]+[c]*([d])", "(+ (id (+ a b)) (* (id c) (id d)))"},
        {"[[[[[[[[[a]]]]]]]]]+[b]", "(+ (id (id (id (id (id (id (id (id (id a))))))))) (id b))"},
        {"sum(x,i,1,n)+[y]", "(+ (sum x i 1 n) (id y))"},
        {"fn([a],b)", "(function fn (, (id a) b))"},
    };
    for (const auto& [text, tree] : cases)
        EXPECT_EQ(ParsedTree(text), tree) << text;
    // A formula read before the header is dropped unshaped; the next one
    // still has its brackets.
    ASSERT_TRUE(Read("Vellumor;\rExpr [x]+[y];\rVellumor 4;\rExpr [z]*2;\r"));
    ASSERT_EQ(doc.Lines.count, 1);
    EXPECT_EQ(TreeText(doc.Lines[0].formula->root), "(* (id z) 2)");
    // A row past the operand bound stays nested where the bound falls.
    std::string sum = "x";
    for (uint32_t i = 1; i <= kMaxFlattenedOperands; ++i)
        sum += "+x";
    FormulaNode* tree = ParseFormulaString(sum.c_str());
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->kind, KindSum);
    EXPECT_EQ(tree->childCount, 2);
    EXPECT_EQ(tree->children[0]->childCount, kMaxFlattenedOperands);
    FreeTree(tree);
}

// Grouping parentheses go as the formula is read, each where it stood,
// with only the passes the rest of it needs: every formula reads as it does
// wrapped in more groups than the reader notes, whose read strips and joins
// the whole tree.
TEST_F(DocumentTextTest, GroupsGoAsRead)
{
    const std::pair<const char*, const char*> cases[] = {
        {"(a+b)+c", "(+ a b c)"},
        {"a+(b+c)", "(+ a b c)"},
        {"a*((b*c))*d", "(* a b c d)"},
        {"((x))", "x"},
        {"x/(2+cos(x))", "(over x (+ 2 (cos x)))"},
        {"[(a)]*[b]", "(* (id a) (id b))"},
        {"([a])+[b]", "(+ (id a) (id b))"},
        {"sin(x+k/100)*x^2-sqrt(x^2+1)/(2+cos(x))", ""},
        {"-(a-b)", ""},
        {"(a,b),(c)", ""},
        {"log((a,b))", ""},
        {"vector((1,2))", ""},
        {"fn((a),b)", ""},
        {"sum((x),i,1,(n))", ""},
        {"[(a)]+([b]+c)", ""},
        {"[a]+[b]+[c]+[d]+[e]+[f]+[g]+[h]+[i]+(j+k)+l", ""},
        {"(a=b)=(c)", ""},
        {"((((((((((((((((a+b))))))))))))))))+c", ""},
        {"(((((((((((((((((a+b)))))))))))))))))+c", ""},
    };
    const std::string wrap(20, '(');
    const std::string unwrap(20, ')');
    for (const auto& [text, tree] : cases) {
        const std::string read = ParsedTree(text);
        EXPECT_EQ(read, ParsedTree((wrap + text + unwrap).c_str())) << text;
        if (*tree) {
            EXPECT_EQ(read, tree) << text;
        }
    }
    // A formula left unread, and one thrown away past the depth bound, leave
    // no group noted for the next line.
    const std::string deep = std::string(300, '[') + "(x)" + std::string(300, ']');
    ASSERT_TRUE(Read(Header("Expr (a)+(b;\rExpr " + deep + ";\rExpr (c+d)*(e);\r")));
    ASSERT_EQ(doc.Lines.count, 1);
    EXPECT_EQ(TreeText(doc.Lines[0].formula->root), "(* (+ c d) e)");
}

TEST_F(DocumentTextTest, FunctionNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"sin(x)", "(sin x)"},
        {"Sin(x)", "(function Sin x)"},
        {"log(x,2)", "(log x 2)"},
        {"log(x)", "(log x)"},
        {"interval(a)", "(interval a (#4097))"},
        {"choice(a,b)", "(choice a b)"},
        {"vector(1,2,3)", "(matrix 1 2 3)"},
        {"vector(5)", "(matrix 5)"},
        {"fn(x,y)", "(function fn (, x y))"},
        {"f(x)", "none"},
    };
    for (const auto& [text, tree] : cases)
        EXPECT_EQ(ParsedTree(text), tree) << text;
    FormulaNode* vector = ParseFormulaString("vector(1,2,3)");
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector->payload.pair.low, 3);
    EXPECT_EQ(vector->payload.pair.high, 1);
    FreeTree(vector);
    FormulaNode* wide = ParseFormulaWideString(u"\"\u03C0 \"\"q\"\"\"");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide->Text()), u"\u03C0 \"q\"");
    FreeTree(wide);
}

TEST_F(DocumentTextTest, NestingIsBounded)
{
    std::string shallow = std::string(100, '(') + "x" + std::string(100, ')');
    std::string deep = std::string(300, '[') + "x" + std::string(300, ']');
    std::string deeper = std::string(100000, '(') + "x";
    FormulaNode* tree = ParseFormulaString(shallow.c_str());
    EXPECT_NE(tree, nullptr);
    FreeTree(tree);
    EXPECT_EQ(ParseFormulaString(deep.c_str()), nullptr);
    EXPECT_EQ(ParseFormulaString(deeper.c_str()), nullptr);
    // A long sum is one row, not a deep tree.
    std::string sum = "x";
    for (int i = 0; i < 2000; ++i)
        sum += "+x";
    tree = ParseFormulaString(sum.c_str());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->childCount, 2001);
    FreeTree(tree);
}

TEST_F(DocumentTextTest, FormulaLengthIsBounded)
{
    // A sum of n terms has 2n - 1 parts: the longest one the reader takes,
    // and one term more.
    auto sum = [](int terms) {
        std::string text = "x";
        for (int i = 1; i < terms; ++i)
            text += "+x";
        return text;
    };
    const int most = kMaxFormulaParts / 2;
    FormulaNode* tree = ParseFormulaString(sum(most).c_str());
    EXPECT_NE(tree, nullptr);
    FreeTree(tree);
    EXPECT_EQ(ParseFormulaString(sum(most + 1).c_str()), nullptr);
    // Each formula of a document has the whole bound; one beyond it is
    // kept as it stands and named, and the rest is read.
    const std::string line = "Expr y=" + sum(most - 1) + ";\r";
    ASSERT_TRUE(Read(Header(line + line)));
    EXPECT_EQ(doc.Lines.count, 2);
    ASSERT_TRUE(Read(Header(line + "Expr y=" + sum(most + 1) + ";\r")));
    EXPECT_EQ(doc.Lines.count, 1);
    EXPECT_EQ(LastSkippedStatements().count, 1);
}

// A formula too long or too deep for the reader, and a statement that the
// end of the file cuts off (a formula's among them), are kept as they stand
// and named; the statements around them are read. Saved and opened again,
// the document reads the same and writes the same bytes.
TEST_F(DocumentTextTest, AFormulaTooLongOrCutOffIsKeptAndTheRestRead)
{
    auto chain = [](const char* op, int terms) {
        std::string text = "x";
        for (int i = 1; i < terms; ++i)
            text += std::string(op) + "x";
        return text;
    };
    const std::string before = "Expr y=1;\rSlider 0 7;\r";
    const struct {
        std::string statement;
        std::string named;  // the statement named, as it is written back
        int32_t lines;      // after the one before it
    } cases[] = {
        {"Expr y=" + chain("+", kMaxFormulaParts) + ";\rExpr y=3;\r", "Expr y=" + chain("+", kMaxFormulaParts) + ";", 1},
        {"Expr y=" + chain("^", 60000) + ";\rExpr y=3;\r", "Expr y=" + chain("^", 60000) + ";", 1},
        {"Expr y=" + std::string(5000, '[') + "x" + std::string(5000, ']') + ";\r",
         "Expr y=" + std::string(5000, '[') + "x" + std::string(5000, ']') + ";", 0},
        // Cut off, each is written last, cut off again.
        {"Expr y=x+", "Expr y=x+", 0},
        {"Expr y=x\r\n", "Expr y=x", 0},
        {"Color 3;\rExpr y=(x", "Expr y=(x", 0},
        {"Slider 1 2", "Slider 1 2", 0},
        {"Parameter a = ", "Parameter a =", 0},
        {"FontName \"Ari", "FontName \"Ari", 0},
        {"SliderVariable ", "SliderVariable", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named.substr(0, 40));
        const std::string text = Header(before + c.statement);
        ASSERT_TRUE(Read(text));
        EXPECT_EQ(doc.SliderMax, 7) << "a statement before it is read";
        EXPECT_EQ(doc.Lines.count, 1 + c.lines);
        const SkippedStatements skipped = LastSkippedStatements();
        EXPECT_EQ(skipped.count, 1);
        EXPECT_EQ(std::string(skipped.text, skipped.length), c.named);
        EXPECT_EQ(skipped.line, 1 + std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(text.find(c.named)), '\r'));
        const std::string written = Write();
        EXPECT_NE(written.find(c.named), std::string::npos);
        ASSERT_TRUE(Read(written));
        EXPECT_EQ(LastSkippedStatements().count, 1);
        EXPECT_EQ(doc.Lines.count, 1 + c.lines);
        EXPECT_EQ(Write(), written);
    }
    // Written last: the settings written after the lines do not follow it.
    ASSERT_TRUE(Read(Header("PageMargins 1 2 3 4;\rExpr y=x+")));
    const std::string written = Write();
    EXPECT_EQ(written.substr(written.size() - 10), "Expr y=x+\r") << written;
}

// A range every view shares (T, U, V, R, Theta, Phi) and a view's own range
// statement (2D.T, 3D.U, 4D.V, ...), in either order or alone: each view
// has the range the later statement gave it, the same again once saved and
// opened. An own range read before the shared one that overrides it is kept
// and named; read after it, it overrides the shared one in its view alone,
// which the others keep, and nothing is named; a second own range overrides
// the first, named; a shared range after two own ranges overrides them, the
// own copies kept and named (the shared one is what the writer writes after
// them; the first 3D view's copies are the shared range's, each override
// named). The shared statements are written from the first 3D view: its own
// statement and the shared one are copies of each other, the earlier kept
// and named. The second save writes what the first did.
TEST_F(DocumentTextTest, EveryRangeInEitherSpellingComesBack)
{
    const struct {
        const char* own;
        const char* shared;
        ValueRange (*range)(const DocumentViewSettings&);
    } kinds[] = {
        {"2D.T", "T", [](const DocumentViewSettings& v) { return v.view2D[0].t; }},
        {"2D.R", "R", [](const DocumentViewSettings& v) { return v.view2D[0].r; }},
        {"2D.Theta", "Theta", [](const DocumentViewSettings& v) { return v.view2D[0].theta; }},
        {"3D.T", "T", [](const DocumentViewSettings& v) { return v.view3D[0].t; }},
        {"3D.U", "U", [](const DocumentViewSettings& v) { return v.view3D[0].u; }},
        {"3D.V", "V", [](const DocumentViewSettings& v) { return v.view3D[0].v; }},
        {"3D.R", "R", [](const DocumentViewSettings& v) { return v.view3D[0].r; }},
        {"3D.Theta", "Theta", [](const DocumentViewSettings& v) { return v.view3D[0].theta; }},
        {"3D.Phi", "Phi", [](const DocumentViewSettings& v) { return v.view3D[0].phi; }},
        {"4D.T", "T", [](const DocumentViewSettings& v) { return v.view4D.t; }},
        {"4D.U", "U", [](const DocumentViewSettings& v) { return v.view4D.u; }},
        {"4D.V", "V", [](const DocumentViewSettings& v) { return v.view4D.v; }},
    };
    // Every range a statement stores, of the views that have statements.
    auto ranges = [](const DocumentViewSettings& v) {
        std::ostringstream out;
        const ValueRange all[] = {v.view2D[0].t, v.view2D[0].r, v.view2D[0].theta, v.view3D[0].t, v.view3D[0].u,
                                  v.view3D[0].v, v.view3D[0].r, v.view3D[0].theta, v.view3D[0].phi, v.view4D.t,
                                  v.view4D.u, v.view4D.v};
        for (const ValueRange& r : all)
            out << r.minimum << ' ' << r.maximum << ';';
        return out.str();
    };
    for (const auto& kind : kinds) {
        const std::string own = std::string(kind.own) + " 0.5 3;\r";
        const std::string shared = std::string(kind.shared) + " 0.25 5;\r";
        const std::string again = std::string(kind.own) + " 1 2;\r";
        const int32_t copies = std::strncmp(kind.own, "3D.", 3) == 0 ? 1 : 0;
        const struct {
            std::string statements;
            ValueRange range;  // the view's, from the statement read last
            int32_t named;
        } orders[] = {{own, {0.5, 3}, 0},
                      {shared + own, {0.5, 3}, copies},
                      {own + shared, {0.25, 5}, 1},
                      {shared + own + again, {1, 2}, copies + 1},
                      {own + again + shared, {0.25, 5}, 1 + copies}};
        for (const auto& order : orders) {
            for (const char* version : {"Vellumor 4;", "Vellumor 3;"}) {
                SCOPED_TRACE(version + order.statements);
                std::string text = Header(order.statements + "Expr x;\r");
                text.replace(0, std::strlen(version), version);
                ASSERT_TRUE(Read(text));
                EXPECT_EQ(kind.range(Views()).minimum, order.range.minimum);
                EXPECT_EQ(kind.range(Views()).maximum, order.range.maximum);
                EXPECT_EQ(LastSkippedStatements().count, order.named);
                const std::string read = ranges(Views());
                const std::string first = Write();
                ASSERT_TRUE(Read(first));
                EXPECT_EQ(ranges(Views()), read) << first;
                EXPECT_EQ(LastSkippedStatements().count, order.named) << first;
                EXPECT_EQ(Write(), first);
            }
        }
    }
}

// What the reader writes back means what it read: grouping is added where
// the tree needs it, brackets stay brackets.
TEST_F(DocumentTextTest, FormulasReadBackToTheSameTree)
{
    for (const char* text : {"2*(x+1)", "(x+1)^2", "-(x+1)", "a-(b-c)", "(a/b)/c", "a/(b/c)", "(-a)^b",
                             "[x]*(y+z)!", "x_(a+b)", "(a,b)=c", "-2^x", "'\xCE\xB1'+1"}) {
        FormulaNode* first = ParseFormulaString(text);
        ASSERT_NE(first, nullptr) << text;
        std::string written = LinearText(first, true);
        FormulaNode* second = ParseFormulaString(written.c_str());
        ASSERT_NE(second, nullptr) << written;
        EXPECT_EQ(TreeText(first), TreeText(second)) << text << " -> " << written;
        FreeTree(first);
        FreeTree(second);
    }
}

TEST_F(DocumentTextTest, BadStatementsAreSkipped)
{
    ASSERT_TRUE(Read(Header("Slider 1;\rSliderSteps 20;\r%;\rBogus 1 2;\r;\rParameter 1 = 3;\r"
                            "3D.View 1 2;\rColor 5;\rColor 6;\rExpr x;\rColor 7;\r")));
    EXPECT_EQ(doc.SliderMin, 0);
    EXPECT_EQ(doc.SliderSteps, 20);
    ASSERT_EQ(doc.Lines.count, 1);
    EXPECT_EQ(doc.Lines[0].Color, 6) << "the later style wins";
    // Only the header and the window: an empty document.
    ASSERT_TRUE(Read(Header("")));
    EXPECT_EQ(doc.Lines.count, 0);
    EXPECT_TRUE(doc.readSucceeded);
}

// One flipped byte makes statements unreadable: the read goes on past them,
// names them (how many, the first one's line in the file, what it holds)
// and keeps their text, so that the document writes back the bytes it read.
TEST_F(DocumentTextTest, UnreadableStatementsAreNamedAndWrittenBackAsTheyWere)
{
    ASSERT_TRUE(Read(Header("Expr y=x;\rText \"first\";\rText \"second\";\rTable\r\ta\t1\rEndOfTable;\r"
                            "Table\r\tb\t2\rEndOfTable;\rExpr y=2*x;\r")));
    const std::string good = Write();
    const struct {
        const char* from;
        const char* to;
        int32_t statements;
        const char* held;  // the kept text begins so
        int32_t linesLeft;
    } cases[] = {
        {"\"first\";", "\"first\":", 1, "Text \"first\":\rText \"second\";", 4},  // both blocks
        // The damaged table's end is no table's start: the next table is read.
        {"Table\r\ta", "Tabme\r\ta", 1, "Tabme\r\ta\t1\rEndOfTable;", 5},
        // A formula's damage reaches to the next ';'.
        {"Expr y=2*x;", "Expr y=2*x:\rExpr y=3;", 1, "Expr y=2*x:\rExpr y=3;", 5},
    };
    for (const auto& c : cases) {
        std::string flipped = good;
        const size_t at = flipped.find(c.from);
        ASSERT_NE(at, std::string::npos) << good;
        flipped.replace(at, std::strlen(c.from), c.to);
        const bool read = Read(flipped);
        const SkippedStatements skipped = LastSkippedStatements();
        EXPECT_EQ(skipped.count, c.statements) << c.to;
        if (c.statements == 0) {
            EXPECT_FALSE(read) << c.to;
            continue;
        }
        ASSERT_TRUE(read) << c.to;
        int32_t line = 1;
        for (size_t i = 0; i < at; ++i)
            line += flipped[i] == '\r';
        EXPECT_EQ(skipped.line, line) << c.to;
        EXPECT_EQ(std::string(skipped.text, skipped.length), c.held);
        EXPECT_EQ(doc.Lines.count, c.linesLeft) << c.to;
        EXPECT_EQ(Write(), flipped) << c.to;
        // Gone with the lines, as a new document frees them.
        doc.FreeLines();
        EXPECT_EQ(doc.keptStatements.count, 0);
    }
}

// A table begun inside another, with one end or with both: the damaged
// table is kept as it stands and named, the lines around it read, and the
// document writes back the bytes it read.
TEST_F(DocumentTextTest, ATableBegunInsideATableIsKeptAndTheRestRead)
{
    const char* const tables[] = {
        "Table\r\ta\t1\rTable\r\tb\t2\rEndOfTable;\r",
        "Table\r\ta\t1\rTable\r\tb\t2\rEndOfTable;\rEndOfTable;\r",
        "Table\r\ta\t1\r\tTable\r\tb\t2\rEndOfTable;\rEndOfTable;\r",
        "Table\r\ta\tTable\r\tb\t2\rEndOfTable;\rEndOfTable;\r",
    };
    for (const char* table : tables) {
        const std::string text = Header(std::string("Expr y=x;\r") + table + "Expr y=2*x;\r");
        SCOPED_TRACE(text);
        ASSERT_TRUE(Read(text));
        EXPECT_GE(LastSkippedStatements().count, 1);
        ASSERT_GE(doc.Lines.count, 2);
        EXPECT_EQ(Formula(0), "y=x");
        EXPECT_EQ(Formula(doc.Lines.count - 1), "y=2*x");
        EXPECT_EQ(Write(), text);
    }
}

// A line kept unread keeps the styles read for it, and not what was applied
// among them: a picture placed in the view between a line's colour and its
// damaged table, kept with the line too, was placed once more at every
// reading.
TEST_F(DocumentTextTest, ALineKeptUnreadKeepsNothingThatWasApplied)
{
    ASSERT_TRUE(Read(Header("Color 4;\rPicture \"J\" 1 2;\rTablen EndOfTable;\r")));
    EXPECT_EQ(LastSkippedStatements().count, 1);
    EXPECT_EQ(Views().view2D[0].pictures.count, 1);
    const std::string first = Write();
    size_t pictures = 0;
    for (size_t at = first.find("Picture"); at != std::string::npos; at = first.find("Picture", at + 1))
        ++pictures;
    EXPECT_EQ(pictures, 1u) << first;
    EXPECT_NE(first.find("Color 4;"), std::string::npos) << "the line's own style is kept with it";
    ASSERT_TRUE(Read(first));
    EXPECT_EQ(Views().view2D[0].pictures.count, 1);
    EXPECT_EQ(Write(), first);
}

TEST_F(DocumentTextTest, AFailedReadChangesNothing)
{
    const std::string failing[] = {
        "Vellumor;\rExpr x;\r",
        "Vellumo",
        "Window 1 2 3 4;\r",
        "Vellumor 4",
    };
    for (const std::string& text : failing) {
        doc.Reset(nullptr);
        ResetKeptViewSettings();
        AddEquation("q");
        doc.SliderSteps = 3;
        EXPECT_FALSE(ReadDocumentText(&doc, text.data(), text.size())) << text;
        EXPECT_FALSE(doc.readSucceeded);
        ASSERT_EQ(doc.Lines.count, 1) << text;
        EXPECT_EQ(Formula(0), "q");
        EXPECT_EQ(doc.SliderSteps, 3);
        EXPECT_EQ(Views().view3D[0].t.maximum, 1) << "staged views are not applied";
        EXPECT_EQ(LiveStandIns(), 0) << text;
    }
    // The end of the text ends an open section, which is dropped.
    ASSERT_TRUE(Read(Header("Expr x;\rText \"never closed")));
    EXPECT_EQ(doc.Lines.count, 1);
    EXPECT_EQ(LiveStandIns(), 0);
    // The version is forgotten between reads.
    std::string newer = "Vellumor 5;\rExpr x;\r";
    ASSERT_TRUE(Read(newer));
    EXPECT_EQ(LastDocumentFormatVersion(), 5);
    EXPECT_FALSE(Read("Expr x;\r"));
    EXPECT_EQ(LastDocumentFormatVersion(), 0);
}

// Memory refused at any point of a read, once or from then on: the read
// takes the whole document or fails and changes nothing, never a document
// with a part left out; and a refused build is never mistaken for a tree.
TEST_F(DocumentTextTest, ARefusedAllocationFailsTheWholeRead)
{
    const std::string text = Header("Expr vector(x,y)=vector(y,-x);\rExpr vector(x,y)=vector(1,2);\r"
                                    "Expr z=x*y+k;\rExpr |x|+(y-1)^2<4;\rText \"a note\";\r");
    // Reading adds to the lines there are.
    auto readAfterALine = [&](int64_t first, bool everyFromThen) {
        doc.Reset(nullptr);
        ResetKeptViewSettings();
        AddEquation("q");
        PlanBudgetRefusals(first, everyFromThen);
        const bool read = ReadDocumentText(&doc, text.data(), text.size());
        EndBudgetRefusals();
        return read;
    };
    ASSERT_TRUE(readAfterALine(INT64_MAX, false));
    const std::string whole = Write();
    for (bool everyFromThen : {false, true}) {
        for (int64_t first = 1;; ++first) {
            SCOPED_TRACE(std::to_string(first) + (everyFromThen ? " and on" : ""));
            const bool read = readAfterALine(first, everyFromThen);
            RecoverFromAbort();
            if (BudgetRefusalsMet() == 0) {
                EXPECT_TRUE(read);
                break;
            }
            if (read) {
                EXPECT_EQ(Write(), whole);
            } else {
                ASSERT_EQ(doc.Lines.count, 1);
                EXPECT_EQ(Formula(0), "q");
            }
        }
    }
    ResetFailureRegister();
}

TEST_F(DocumentTextTest, OlderVersionsConvertCoordinateMaps)
{
    const std::string body = "Expr vector(x,y)=vector(y,-x);\rExpr vector(x,y,z)=vector(z,y,x),a=1;\r"
                             "Expr vector(x,y)=vector(1,2);\r";
    ASSERT_TRUE(Read("Vellumor 3;\r" + body));
    EXPECT_EQ(Formula(0), "vector(d*x,d*y)=vector(y,-x)");
    EXPECT_EQ(Formula(1), "vector(d*x,d*y,d*z)=vector(z,y,x),a=1");
    EXPECT_EQ(Formula(2), "vector(x,y)=vector(1,2)") << "an image without x or y is no map";
    ASSERT_TRUE(Read("Vellumor 4;\r" + body));
    EXPECT_EQ(Formula(0), "vector(x,y)=vector(y,-x)");
}

TEST_F(DocumentTextTest, LegacyStatements)
{
    ASSERT_TRUE(Read(Header("TextEncodingMacOS;\rText \"caf\x8E\";\rTextEncodingUTF8;\rHideAxes 0;\r"
                            "FontSizes 18 12 10;\rPrintRecord \"0aFF1b\";\r2D.T 1 2;\r3D.Phi 0 1;\r"
                            "3D.Rotation 1 0 0 0 1 0 0 0 1;\r"
                            "4D.Rotation 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;\r")));
    EXPECT_EQ(doc.textEncoding, 0);
    EXPECT_EQ(doc.FontSizes, 18);
    ASSERT_EQ(doc.Lines.count, 1);
    EXPECT_EQ(AsStandInBox(doc.Lines[0].textBox)->characters.back(), "\xC3\xA9") << "0x8E of the code page";
    DocumentViewSettings views = Views();
    EXPECT_EQ(views.view2D[1].showAxes, 0);
    EXPECT_EQ(views.view2D[0].showGraphPaper, 0);
    EXPECT_EQ(views.view3D[1].showAxes, 0);
    EXPECT_EQ(views.view2D[0].t.maximum, 2);
    EXPECT_EQ(views.view2D[1].t.maximum, 1);
    EXPECT_EQ(views.view3D[0].phi.maximum, 1);
    EXPECT_EQ(views.view3D[0].spinSpeed, 0);
    EXPECT_EQ(views.view3D[0].spinAxis[2], -1);
    EXPECT_EQ(views.view4D.spinSpeed[0], 0);
}

// What the code page decides comes back the same at every reading: a
// statement kept unread (a NUL damages it) switches nothing, and a table's
// cells in the Macintosh code page are written as UTF-8.
TEST_F(DocumentTextTest, TheCodePageReadsTheSameAtEveryReading)
{
    static const char kKeptUnread[] = "\0TextEncodingMacOS;\rText \"caf\xC3\xA9\";\r";
    const struct {
        const char* what;
        std::string statements;
    } cases[] = {
        {"a code page kept unread", std::string(kKeptUnread, sizeof kKeptUnread - 1)},
        {"a table in the code page", "TextEncodingMacOS;\rTable\t\xFF\t\x8E\rEndOfTable;\r"},
        {"a text block in the code page", "TextEncodingMacOS;\rText \"caf\x8E\";\r"},
        {"a font mark in the code page", "TextEncodingMacOS;\rText \"<font=Gen\x8Fve>caf\x8E\";\r"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Read(Header(c.statements))) << c.what;
        const std::string first = Write();
        ASSERT_TRUE(Read(first)) << c.what;
        EXPECT_EQ(Write(), first) << c.what;
    }
    ASSERT_TRUE(Read(Header(cases[0].statements)));
    ASSERT_EQ(doc.Lines.count, 1);
    EXPECT_EQ(AsStandInBox(doc.Lines[0].textBox)->characters.back(), "\xC3\xA9") << "UTF-8 after the kept statement";
    ASSERT_TRUE(Read(Header(cases[1].statements)));
    ASSERT_EQ(doc.Lines.count, 1);
    EXPECT_EQ(AsStandInTable(doc.Lines[0].table)->columns[0][0], "\xCB\x87") << "0xFF of the code page";
    ASSERT_TRUE(Read(Header(cases[3].statements)));
    EXPECT_EQ(LastSkippedStatements().count, 0);
    EXPECT_NE(Write().find("<font=Gen\xC3\xA8ve>caf\xC3\xA9"), std::string::npos) << "the face in UTF-8 too";
}

TEST_F(DocumentTextTest, RotationsBecomeSpins)
{
    // A quarter turn about x: axis x, speed ten times the angle.
    const double quarter[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    std::string text = "3D.Rotation";
    for (double v : quarter)
        text += " " + std::to_string(v);
    ASSERT_TRUE(Read(Header(text + ";\r4D.Rotation 0 -1 0 0 1 0 0 0 0 0 1 0 0 0 0 1;\r")));
    DocumentViewSettings views = Views();
    EXPECT_NEAR(views.view3D[0].spinAxis[0], 1, 1e-12);
    EXPECT_NEAR(views.view3D[0].spinSpeed, 10 * M_PI / 2, 1e-9);
    // A turn in one plane is half left and half right isoclinic: both
    // speeds are ten times half the angle, clamped.
    EXPECT_NEAR(std::fabs(views.view4D.spinSpeed[0]), 3.1, 1e-12);
    EXPECT_NEAR(std::fabs(views.view4D.spinSpeed[1]), 3.1, 1e-12);
}

TEST(DocumentSignatureTest, BinaryFormIsRecognised)
{
    unsigned char data[28] = {0, 1, 2, 3, 4, 'O', 'N', 'D', 'R', 'E', 'L', 4, 3, 2, 1, 0, 32, 0, 0, 0, 0, 0, 0, 0, 10};
    EXPECT_EQ(CheckBinaryDocumentSignature(data, sizeof data), 10);
    EXPECT_EQ(CheckBinaryDocumentSignature(data, 27), 0);
    data[16] = 31;
    EXPECT_EQ(CheckBinaryDocumentSignature(data, sizeof data), 0);
    EXPECT_EQ(CheckBinaryDocumentSignature(reinterpret_cast<const unsigned char*>("Vellumor 4;\r12345678901234567"),
                                           28),
              0);
}

}  // namespace
