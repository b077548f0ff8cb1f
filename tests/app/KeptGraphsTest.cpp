// An edit in the real main window takes out only the graphs of the lines
// it reaches (the edited line and the lines that use what it defines): the
// others keep their graph objects and pixels, and Return builds only the
// lines taken out. Whatever the edits, the graphs shown equal those of the
// same text opened afresh.
#include "support/MainWindowDriver.h"
#include "support/TestFiles.h"

#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"
#include "support/LinearText.h"

#include "app/CGraphView.h"
#include "editor/COndrelView.h"

#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The statements the graph factory was given since the count was cleared.
int Built = 0;
decltype(DocumentHooks::buildEquationGraphs) Build = nullptr;

int32_t CountingBuild(DocState* doc, FormulaNode* statement, bool is3D, bool is4D, const TransformRecord* transform,
                      double color, double grain, double opacity, double plottingMode, double xyType,
                      int32_t* message)
{
    ++Built;
    return Build(doc, statement, is3D, is4D, transform, color, grain, opacity, plottingMode, xyType, message);
}

// Curves in the document's colour, a definition and a curve that uses it,
// and two lines in colours of their own that cross each other and the
// curves above them: where curves cross, the pixels show which was drawn
// last.
struct KeptLine {
    int color;
    const char* text;
};
const KeptLine kLines[] = {
    {0, "a=2"},   {0, "y=a+sin(x)/4"}, {0, "y=-2+x/10"}, {0, "y=4+cos(x)/4"},  {0, "y=-5+x^2/100"},
    {0, "y=6"},   {0, "b=1"},          {0, "y=-8+b*sin(x)/4"}, {3, "y=x"}, {5, "y=-x"},
};

QString WriteKeptGraphsDocument(const QTemporaryDir& dir)
{
    std::string text = "Vellumor 4;DrawGraph 1;";
    for (const KeptLine& line : kLines)
        text += (line.color ? "Color " + std::to_string(line.color) + ";" : std::string()) + "Expr " + line.text + ";";
    return WriteTestFile(dir.path(), "kept.vlf", QByteArray::fromStdString(text));
}

GraphSet* Set(MainWindowDriver& window)
{
    return static_cast<GraphSet*>(window.Doc()->Graphs);
}

// The main graph of the line's first row, or null.
const AGraph* MainGraph(MainWindowDriver& window, int32_t line)
{
    const DocLine& l = window.Doc()->Lines[line];
    GraphSet* set = Set(window);
    if (!l.graphs || l.graphs->count == 0 || (*l.graphs)[0] >= set->equationGraphs.count)
        return nullptr;
    const GraphRef ref = set->equationGraphs[(*l.graphs)[0]].pair[0];
    return ref.view && ref.graph < ref.view->graphs.count ? ref.view->graphs[ref.graph] : nullptr;
}

// What the pane shows: each line's statements and graph count, every graph
// of the view named by exactly one row, and the pane's pixels.
struct Shown {
    std::vector<std::string> lines;
    int32_t viewGraphs = 0;
    int32_t rowGraphs = 0;
    QImage pane;
};

Shown Take(MainWindowDriver& window)
{
    Shown shown;
    DocState* doc = window.Doc();
    for (int32_t i = 0; i < doc->Lines.count; ++i) {
        const DocLine& line = doc->Lines[i];
        std::string text = std::to_string(line.graphs ? line.graphs->count : 0) + ":";
        for (int32_t k = 0; line.statements && k < line.statements->count; ++k)
            text += LinearText((*line.statements)[k]) + ";";
        shown.lines.push_back(text);
        for (int32_t k = 0; line.graphs && k < line.graphs->count; ++k)
            shown.rowGraphs += MainGraph(window, i) ? 1 : 0;
    }
    shown.viewGraphs = window.View2D()->graphs.count;
    shown.pane = window.GraphPane();
    return shown;
}

// Saved over the file it was opened from, opened again, and what a fresh
// open shows.
Shown Reopened(MainWindowDriver& window, const QString& path)
{
    EXPECT_FALSE(window.Save(path).isEmpty());
    window.Stop();
    EXPECT_TRUE(window.Start(path));
    EXPECT_TRUE(window.WaitForGraphs());
    return Take(window);
}

// Down to the line from the first, to its end; then the keys.
void EditLine(MainWindowDriver& window, int32_t line, const QString& keys)
{
    QString path = QStringLiteral("{HOME}");
    for (int32_t i = 0; i < line; ++i)
        path += QStringLiteral("{D}");
    window.TypeEquation(path + QStringLiteral("{END}") + keys);
}

TEST(KeptGraphsTest, AnEditKeepsTheGraphsItDoesNotReachAndRestartsTheOthers)
{
    QTemporaryDir dir;
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(WriteKeptGraphsDocument(dir)));
    ASSERT_TRUE(window.WaitForGraphs());
    ASSERT_TRUE(window.Doc()->DrawGraph);
    const uint32_t restarts = window.View2D()->restarts;
    std::vector<const AGraph*> before;
    for (int32_t i = 0; i < window.Doc()->Lines.count; ++i)
        before.push_back(MainGraph(window, i));

    // a = 2 becomes a = 3: it and its user are built again, every other
    // curve goes on as it was.
    EditLine(window, 0, QStringLiteral("{BS}3"));
    ASSERT_FALSE(window.Doc()->DrawGraph) << "an edit still takes the graphs off the pane";
    DocumentHooks& hooks = GetDocumentHooks();
    Build = hooks.buildEquationGraphs;
    hooks.buildEquationGraphs = &CountingBuild;
    Built = 0;
    window.Type(QStringLiteral("{RET}"));
    const bool finished = window.WaitForGraphs();
    hooks.buildEquationGraphs = Build;
    ASSERT_TRUE(finished);
    ASSERT_TRUE(window.Doc()->DrawGraph);
    EXPECT_EQ(Built, 2) << "the edited line and the line that uses a";
    EXPECT_EQ(window.View2D()->restarts, restarts);
    for (int32_t i : {2, 3, 4, 5, 6, 7, 8, 9})
        EXPECT_EQ(MainGraph(window, i), before[static_cast<size_t>(i)]) << "line " << i << " kept its graph";
    EXPECT_NE(MainGraph(window, 1), nullptr);
    EXPECT_EQ(window.View2D()->graphs.count, 10);
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST(KeptGraphsTest, OnlyAKeyThatTakesGraphsOffRepaintsTheGraphPane)
{
    QTemporaryDir dir;
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(WriteKeptGraphsDocument(dir)));
    ASSERT_TRUE(window.WaitForGraphs());
    EditLine(window, 2, QString());
    window.Pass();
    DocState* doc = window.Doc();
    ASSERT_TRUE(doc->DrawGraph);
    const QImage drawn = window.GraphPane();
    COndrelView* pane = window.EquationWindow();
    PaintCounter counter(window.GraphWindow());
    // The first key takes the graphs off: the pane shows that at once.
    QTest::keyClick(pane, Qt::Key_3);
    EXPECT_GE(counter.paints, 1);
    // What that key asked to be painted later is painted.
    window.Pass();
    EXPECT_FALSE(doc->DrawGraph);
    const QImage stopped = window.GraphPane();
    EXPECT_FALSE(stopped == drawn);
    // Keys after it, caret moves among them, change nothing the graph
    // pane shows: their handling does not paint it.
    counter.paints = 0;
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Left, Qt::Key_Right, Qt::Key_1, Qt::Key_Backspace}) {
        QTest::keyClick(pane, key);
        EXPECT_EQ(counter.paints, 0) << "key " << key;
    }
    ASSERT_TRUE(window.RunUntil([doc] { return doc->analysisFinished; }, 60));
    window.Pass();
    EXPECT_TRUE(window.GraphPane() == stopped);
    // Return brings the graphs back, painted.
    window.Type(QStringLiteral("{RET}"));
    ASSERT_TRUE(window.WaitForGraphs());
    EXPECT_GE(counter.paints, 1);
    EXPECT_TRUE(window.GraphPane() == drawn);
}

TEST(KeptGraphsTest, AfterEditsThePaneShowsWhatAFreshOpenShows)
{
    QTemporaryDir dir;
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(WriteKeptGraphsDocument(dir)));
    ASSERT_TRUE(window.WaitForGraphs());
    struct Edit {
        int32_t line;
        const char* keys;
    };
    // An edit that asks for the 3D view and back, which builds every line;
    // then edits that keep graphs: several keys on several lines before
    // Return, a definition and its user, a line that stops being a curve
    // and one that becomes one, a curve built again under one it crosses.
    const std::vector<std::vector<Edit>> rounds = {
        {{4, "+z"}},
        {{4, "{BS}{BS}"}},
        {{2, "{BS}{BS}20"}},
        {{8, "{BS}x"}},
        {{6, "{BS}3"}, {3, "{BS}{BS}{BS}/2"}},
        {{5, "{BS}{BS}{BS}c=6"}},
        {{5, "{BS}{BS}{BS}y=5"}, {0, "{BS}1"}},
    };
    for (const std::vector<Edit>& round : rounds) {
        for (const Edit& edit : round)
            EditLine(window, edit.line, QString::fromLatin1(edit.keys));
        window.Type(QStringLiteral("{RET}"));
        ASSERT_TRUE(window.WaitForGraphs());
    }
    const Shown edited = Take(window);
    const Shown fresh = Reopened(window, dir.filePath(QStringLiteral("kept.vlf")));
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(edited.lines, fresh.lines);
    EXPECT_EQ(edited.viewGraphs, fresh.viewGraphs);
    EXPECT_EQ(edited.rowGraphs, edited.viewGraphs) << "every graph in the view belongs to a line";
    ASSERT_EQ(edited.pane.size(), fresh.pane.size());
    EXPECT_TRUE(edited.pane == fresh.pane) << "the same pixels";
}

// More curves than one drawing step draws: after an edit the picture is
// finished a part at a time, and the pane shows it whole, as a fresh open
// of the same text does.
TEST(KeptGraphsTest, AnEditAmongMoreCurvesThanADrawingStepShowsTheWholePicture)
{
    QTemporaryDir dir;
    std::string text = "Vellumor 4;DrawGraph 1;";
    for (int k = 0; k < 60; ++k)
        text += "Expr y=sin(x+" + std::to_string(k) + "/100)*x^2-sqrt(x^2+1)/(2+cos(x));";
    const QString path = WriteTestFile(dir.path(), "many.vlf", QByteArray::fromStdString(text));

    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    ASSERT_TRUE(window.WaitForGraphs());
    ASSERT_GT(window.View2D()->graphs.count, window.View2D()->plotsPerDrawStep);
    EditLine(window, 0, QStringLiteral("1"));
    window.Type(QStringLiteral("{RET}"));
    ASSERT_TRUE(window.WaitForGraphs());
    const Shown edited = Take(window);
    const Shown fresh = Reopened(window, path);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(edited.lines, fresh.lines);
    ASSERT_EQ(edited.pane.size(), fresh.pane.size());
    EXPECT_TRUE(edited.pane == fresh.pane) << "the same pixels";
}

}  // namespace
