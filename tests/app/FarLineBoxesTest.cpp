// The lines of a long document far from the view give their formulas'
// layout boxes back once the pane is laid out, and are laid out again as a
// scroll shows them: every kind of formula then looks as it did, and
// stands where a layout of the whole document puts it.
#include "support/MainWindowDriver.h"
#include "support/TestFiles.h"

#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "editor/COndrelView.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/TreeWalk.h"

#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// A line of each kind the typesetter lays out its own way; the caret's
// line, whose caret blinks, comes first and is not compared.
std::vector<std::string> KindLines()
{
    std::vector<std::string> lines = {
        "1+1",
        "y=sin(x+1/100)*x^2-sqrt(x^2+1)/(2+cos(x))",
        "sum(k^2,k=1,10)+integral(t,t,0,1)+log(x,2)+sqrt(x,3)+matrix(2,2,1,2,3,4)",
        "vector(x,y)=vector(y,-x)",
        "y=branch(if(-1,x<1.5),2)",
        "function(u,(x,y))=x^3*y^2",
        "integral(integral(e^(-s-t),s,0,inf),t,0,inf)",
        "r=1+cos(theta),geq(cos([pi/2]),0)",
        "And(sin(pi)=0,pi>3)",
        "123456789+987654321/7",
        "y=2x",
    };
    // Too long for the pane: it wraps.
    std::string wrapped = "y=1";
    for (int k = 1; k <= 40; ++k)
        wrapped += "+x^" + std::to_string(k) + "/" + std::to_string(k + 1);
    lines.push_back(wrapped);
    return lines;
}

QString WriteDocument(const QTemporaryDir& dir, const std::vector<std::string>& lines)
{
    std::string text = "Vellumor 4;DrawGraph 1;";
    for (const std::string& line : lines)
        text += "Expr " + line + ";";
    return WriteTestFile(dir.path(), "far.vlf", QByteArray::fromStdString(text));
}

void Settle(MainWindowDriver& window)
{
    DocState* doc = window.Doc();
    ASSERT_TRUE(window.RunUntil([doc] { return doc->analysisFinished && !IsDocumentTaskPending(doc); }, 60));
    window.Pass();
    window.EquationWindow()->RelayoutPane();
}

// The boxes line i's formula holds, and how many of them carry no mark
// that only the box keeps.
std::pair<int, int> BoxesOf(DocState* doc, int32_t i)
{
    std::pair<int, int> boxes{0, 0};
    const EditorState* state = doc->Lines[i].formula;
    for (PreorderWalk walk(state ? state->root : nullptr); walk.Node(); walk.Next()) {
        if (const LayoutBox* box = walk.Node()->Box()) {
            ++boxes.first;
            boxes.second += (box->flags & ~kTableFunctionMark) == 0;
        }
    }
    return boxes;
}

std::vector<std::pair<int32_t, int32_t>> Origins(DocState* doc)
{
    std::vector<std::pair<int32_t, int32_t>> origins;
    for (int32_t i = 0; i < doc->Lines.count; ++i) {
        const EditorState* state = doc->Lines[i].formula;
        origins.emplace_back(state ? state->originV : -1, state ? state->originH : -1);
    }
    return origins;
}

// The pane as it is painted at a position of its scroll bar, as a drag of
// the bar leaves it; at the top, below the caret's line.
QImage PaneAt(MainWindowDriver& window, int position)
{
    COndrelView* pane = window.EquationWindow();
    pane->VerticalScrollBar()->setValue(position);
    Settle(window);
    EXPECT_EQ(pane->ScrollPosition(), position);
    const QImage whole = pane->grab().toImage();
    const int top = std::max(0, window.Doc()->Lines[1].formula->originV - 4);
    return whole.copy(0, top, whole.width(), whole.height() - top);
}

TEST(FarLineBoxesTest, LinesFarFromTheViewGiveTheirBoxesBackAndShowAsBeforeWhenScrolledTo)
{
    std::vector<std::string> lines = KindLines();
    const int32_t kinds = static_cast<int32_t>(lines.size());
    for (int k = 0; k < 400; ++k)
        lines.push_back("y=x/" + std::to_string(k % 7 + 1) + "+" + std::to_string(k) + "/1000");
    QTemporaryDir dir;
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(WriteDocument(dir, lines), 900, 700));
    ASSERT_TRUE(window.WaitForGraphs(300));
    Settle(window);
    DocState* doc = window.Doc();
    COndrelView* pane = window.EquationWindow();
    ASSERT_EQ(doc->currentLine, 0);
    // The lines at the end hold no boxes while the pane shows the top.
    EXPECT_EQ(doc->Lines[doc->Lines.count - 1].formula->layoutValid, kLayoutSizeOnly);
    EXPECT_EQ(BoxesOf(doc, doc->Lines.count - 1).second, 0);
    // Half a pane at a time over every kind, each laid out once at the open.
    std::vector<int> positions;
    for (int p = 0; p < doc->Lines[kinds].formula->originV; p += pane->height() / 2)
        positions.push_back(p);
    std::vector<QImage> before;
    for (int p : positions)
        before.push_back(PaneAt(window, p));

    // To the end of the document, a page at a time.
    for (int n = 0; n < 400 && pane->ScrollPosition() < pane->ScrollLimit(); ++n) {
        window.Type(QStringLiteral("{PGDN}"));
        window.Pass();
    }
    Settle(window);
    ASSERT_EQ(pane->ScrollPosition(), pane->ScrollLimit());
    // The caret's line keeps its own.
    for (int32_t i = 1; i < kinds; ++i) {
        EXPECT_EQ(doc->Lines[i].formula->layoutValid, kLayoutSizeOnly) << lines[static_cast<size_t>(i)];
        EXPECT_EQ(BoxesOf(doc, i).second, 0) << lines[static_cast<size_t>(i)];
    }
    // Only the lines near the view hold theirs.
    int32_t holding = 0;
    for (int32_t i = 0; i < doc->Lines.count; ++i)
        holding += BoxesOf(doc, i).second > 0;
    EXPECT_LT(holding, doc->Lines.count / 4);

    // Back up a page at a time: every line where a whole layout puts it.
    for (int n = 0; n < 400 && pane->ScrollPosition() > 0; ++n) {
        window.Type(QStringLiteral("{PGUP}"));
        window.Pass();
    }
    Settle(window);
    const auto origins = Origins(doc);
    pane->InvalidateLayout();
    pane->RelayoutPane();
    EXPECT_TRUE(origins == Origins(doc));
    // Each kind looks as it did.
    for (size_t k = 0; k < positions.size(); ++k) {
        const QImage after = PaneAt(window, positions[k]);
        EXPECT_TRUE(after == before[k]) << "at " << positions[k];
        if (after != before[k]) {
            MainWindowDriver::Keep(before[k], QStringLiteral("far-line-boxes-before-%1").arg(k));
            MainWindowDriver::Keep(after, QStringLiteral("far-line-boxes-after-%1").arg(k));
        }
    }
}

}  // namespace
