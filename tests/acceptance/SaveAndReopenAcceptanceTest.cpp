// What a person makes survives saving and opening again in the real window:
// a document of every kind of line saves to the same bytes after a reopen,
// derivatives keep their order, pasted rows fill a table's cells, the window
// comes back where it was, and each pane layout keeps its own divider; and
// the same document opened again and again through File > Open keeps no
// more memory each time.
#include "support/FileDialogAnswer.h"
#include "support/MainWindowDriver.h"
#include "support/StampedPicture.h"
#include "support/TestFiles.h"

#include "CoreUtilities/Mutex.h"
#include "app/Benchmark.h"
#include "app/BenchmarkDriver.h"
#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/CVLSplitterWnd.h"
#include "app/DemoPlayer.h"
#include "document/DataTable.h"
#include "document/DocState.h"
#include "document/DocumentGraphSet.h"
#include "editor/COndrelView.h"
#include "graphs2d/A2DGraphView.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class SaveAndReopen : public testing::Test {
protected:
    QString Write(const char* name, const QByteArray& text) { return WriteTestFile(folder.path(), name, text); }

    QByteArray Save(const QString& path)
    {
        const QByteArray bytes = window.Save(path);
        EXPECT_FALSE(bytes.isEmpty()) << "not saved";
        return bytes;
    }

    static std::u16string Cell(const DataTable* table, int32_t row, int32_t column)
    {
        const char16_t* text = table->GetCell(row, column);
        return text ? std::u16string(text) : std::u16string();
    }

    DataTable* FirstTable()
    {
        for (const DocLine& line : window.Doc()->Lines)
            if (line.kind == DocLineTable)
                return line.table;
        return nullptr;
    }

    std::u16string ResultOf(int32_t line)
    {
        DocState* doc = window.Doc();
        EXPECT_TRUE(window.RunUntil([&] {
            // The value task writes these under the task lock.
            MutexLock hold(doc->TaskLock);
            return doc->Lines[line].resultText && !doc->Lines[line].resultStale;
        }));
        return doc->Lines[line].resultText ? std::u16string(doc->Lines[line].resultText) : u"";
    }

    int PaneExtent() { return window.Frame()->Splitter()->FirstPaneExtent(); }

    QTemporaryDir folder;
    MainWindowDriver window;
};

// A picture as a document saved long ago holds it.
QByteArray PictureText()
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 220));
    image.setPixel(2, 1, qRgb(250, 10, 10));
    PictureHandle picture = ImageToPicture(image);
    const std::string text = OldStampedPictureText(picture);
    FreeGlobalHandle(picture);
    return QByteArray::fromStdString(text);
}

// Opened, saved, opened and saved again: the two saves are the same bytes,
// and the second reopening has the lines and settings of the first.
TEST_F(SaveAndReopen, EveryKindOfLineSavesToTheSameBytes)
{
    const QByteArray picture = PictureText();
    const QByteArray original =
        "Vellumor 4;\rWindow 30 40 480 640;\rPaneDivider 150;\rSignificantDigits 9;\r"
        "FontName \"Liberation Serif\";\rFontSizes 30;\rBackgroundType 0;\rBackgroundColor 1 2 3;\r"
        "Slider -1 2.5;\rSliderSteps 50;\rSliderVariable t;\rUseAntialiasing 0;\rT 0 2;\r"
        "2D.Scale 0.5 0.125 2 5;\r2D.BottomLeft 5 1;\r2D.GraphPaper 0;\rPicture \"" + picture + "\" 1 2;\r"
        "Parameter a = 2.5;\r"
        "Color 3;\rGrain 0.25;\rOpacity 0.5;\rPicture \"" + picture + "\";\rExpr y=sin(x)*[x+1]^2;\r"
        "Expr function(f,x)=function(optotal(x,2),x^4)+function(oppartial(x,2),x^3);\r"
        "Expr function(f,1);\r"
        "MathPaneSlider 40;\rExpr b=slider(0,10);\r"
        "Expr sum(k^2,k=1,10)+integral(t,t,0,1)+log(x,2)+sqrt(x,3)+matrix(2,2,1,2,3,4);\r"
        "Text \"plain <B>bold</B> <<tag> \"\"q\"\"\r<font=Liberation Sans><size=36><I>it<U>u\";\r"
        "TableFontSize 16;\rTableDisplayRows 4;\rTable\r\tx\t1\t2\r\ty\t3.5\t4\rEndOfTable;\r";
    const QString path = Write("every line.vlf", original);
    ASSERT_TRUE(window.Start(path, 600, 450));
    ASSERT_TRUE(window.WaitForGraphs());
    EXPECT_EQ(ResultOf(2), u"= 18") << "second derivatives of x^4 and x^3 at 1";
    const QRect placed = window.Frame()->geometry();
    EXPECT_EQ(placed.topLeft(), QPoint(40, 30));
    const QByteArray first = Save(path);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.contains("Picture \"" + picture + "\" 1 2;")) << "a picture keeps its bytes";
    EXPECT_TRUE(first.contains("Window 30 40 480 640;")) << first.left(80).toStdString();
    EXPECT_TRUE(first.contains("optotal(x,2)")) << first.toStdString();
    window.Stop();

    ASSERT_TRUE(window.Start(path, 600, 450));
    ASSERT_TRUE(window.WaitForGraphs());
    EXPECT_EQ(ResultOf(2), u"= 18") << "after saving and opening again";
    const QByteArray second = Save(path);
    EXPECT_EQ(second.toStdString(), first.toStdString());
    EXPECT_TRUE(window.messages.empty());
}

// A view's own range beside the one every view shares, in either order and
// in a version-3 file: opened in the window, graphed, saved, opened and
// saved again, each save holds both values and the two saves are the same
// bytes. An own statement the shared one overrides is kept and named, and
// so is a shared one that the first 3D view's own overrides (the shared
// statements are written from that view); nothing else is named.
// A saved text without the space views' turned orientations, which their
// spin moves on between two saves.
std::string WithoutTurns(const QByteArray& text)
{
    std::string kept;
    for (const QByteArray& statement : text.split('\r')) {
        if (!statement.startsWith("3D.View") && !statement.startsWith("4D.View"))
            kept += statement.toStdString() + '\r';
    }
    return kept;
}

TEST_F(SaveAndReopen, AViewsOwnRangeAndTheSharedOneAreBothKept)
{
    const struct {
        const char* shared;
        const char* own;
        const char* line;
    } kinds[] = {
        {"T", "2D.T", "vector(x,y)=vector(cos(t),sin(t))"},
        {"R", "2D.R", "theta=r"},
        {"Theta", "2D.Theta", "r=theta"},
        {"T", "3D.T", "vector(x,y,z)=vector(cos(t),sin(t),t)"},
        {"U", "3D.U", "vector(x,y,z)=vector(u,v,u*v)"},
        {"V", "3D.V", "vector(x,y,z)=vector(u,v,u*v)"},
        {"R", "3D.R", "z=r*cos(theta)"},
        {"Theta", "3D.Theta", "z=r*cos(theta)"},
        {"Phi", "3D.Phi", "r=1.5+0.5cos(phi)"},
        {"T", "4D.T", "vector(x,y,z,w)=vector(cos(t),sin(t),t,t)"},
        {"U", "4D.U", "vector(x,y,z,w)=vector(u,v,u*v,u)"},
        {"V", "4D.V", "vector(x,y,z,w)=vector(u,v,u*v,u)"},
    };
    int32_t opened = 0;
    for (const auto& kind : kinds) {
        const QByteArray shared = QByteArray(kind.shared) + " -1 2;";
        const QByteArray own = QByteArray(kind.own) + " 0.25 1.5;";
        // Version 3 for the t range of each view (the reader's own tests take
        // every spelling in both versions).
        const bool bothVersions = std::string(kind.shared) == "T";
        for (const char* version : {"4", "3"}) {
            if (!bothVersions && version[0] == '3')
                continue;
            for (const bool ownLast : {true, false}) {
                const QByteArray settings = ownLast ? shared + "\r" + own : own + "\r" + shared;
                const QByteArray original = QByteArray("Vellumor ") + version + ";\rWindow 30 40 480 640;\r" +
                    settings + "\rExpr " + kind.line + ";\r";
                SCOPED_TRACE(original.toStdString());
                const QString path = Write(QStringLiteral("range %1.vlf").arg(opened++).toUtf8().constData(), original);
                ASSERT_TRUE(window.Start(path, 600, 450));
                ASSERT_TRUE(window.WaitForGraphs());
                const QByteArray first = Save(path);
                EXPECT_TRUE(first.contains(" -1 2;") && first.contains(" 0.25 1.5;")) << first.toStdString();
                const bool copies = std::string(kind.own).rfind("3D.", 0) == 0;
                EXPECT_EQ(window.messages.size(), !ownLast || copies ? 1u : 0u);
                window.Stop();
                ASSERT_TRUE(window.Start(path, 600, 450));
                ASSERT_TRUE(window.WaitForGraphs());
                EXPECT_EQ(WithoutTurns(Save(path)), WithoutTurns(first));
                window.Stop();
            }
        }
    }
}

// The range panel takes a number by the rule every field takes it by, typed
// as a person types: a double click on t's upper bound, a text, Return. A
// name with no value, a number past the doubles and a comma that is no
// decimal separator are refused with the pane's hint and leave the bound
// as it was; 1e1 is ten. The save holds what was taken.
TEST_F(SaveAndReopen, TheRangePanelTakesNumbersByTheFieldsRule)
{
    const QString path = Write("panel.vlf", "Vellumor 4;\rWindow 30 40 480 640;\rExpr vector(x,y)=vector(cos(t),sin(t));\r");
    ASSERT_TRUE(window.Start(path, 600, 450));
    ASSERT_TRUE(window.WaitForGraphs());
    DocState* doc = window.Doc();
    constexpr int32_t kRowT = 10;
    ASSERT_EQ(RangeRowLetter(false, kRowT), u't');
    const PanelBlock::RangeRow& row = doc->panels.rangeRows[kRowT];
    ASSERT_TRUE(window.RunUntil([&] { return row.used && row.cellRect[1].right > row.cellRect[1].left; }));
    const struct {
        const char* typed;
        double taken;  // NaN: refused, the bound stays 1
    } cases[] = {{"q", NAN}, {"1e999", NAN}, {"1,5", NAN}, {"1e1", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const ShortRect& cell = row.cellRect[1];
        QTest::mouseDClick(window.EquationWindow(), Qt::LeftButton, {},
                           QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
        window.Pass();
        ASSERT_EQ(doc->EditMode, EditRangeCell);
        window.Type(QString::fromLatin1(c.typed));
        window.Pass();
        const bool refused = std::isnan(c.taken);
        EXPECT_EQ(doc->EditedCellRefusal(), refused ? DocState::CellNotANumber : DocState::CellTaken);
        // Refused, the bound is the one before the first key, whatever the
        // keys on the way took (1e99 on the way to 1e999), and the graphs
        // are drawn over it.
        EXPECT_EQ(row.value[1], refused ? 1 : c.taken);
        window.Type("{RET}");
        ASSERT_TRUE(window.WaitForGraphs());
        EXPECT_EQ(window.View2D()->tMax, refused ? 1 : c.taken);
    }
    const QByteArray saved = Save(path);
    EXPECT_TRUE(saved.contains("\rT 0 10;\r")) << saved.toStdString();
}

// A defined function differentiated with a written order shows its value
// when opened: the second derivative of x^4 is 12 x^2, 27 at 1.5; the
// second by x of x^3 y^2 is 6 x y^2, 108 at (2, 3).
// A document with no line (the header alone, settings alone, statements
// that cannot be read) saves with Ctrl+S and with Save As, the program goes
// on with the keys back in the equation pane, and a character typed there
// begins a line.
TEST_F(SaveAndReopen, ADocumentWithoutLinesSavesAndTakesKeys)
{
    const QByteArray kinds[] = {
        "Vellumor 4;",
        "Vellumor 4;\rSliderSteps 20;\r",
        "Vellumor 4;\rZzz;\r",
        "Vellumor 4;\rExpr y=7" + QByteArray(399, '3') + "e999;\r",
    };
    int n = 0;
    for (const QByteArray& text : kinds) {
        SCOPED_TRACE(text.left(30).toStdString());
        const QString path = Write(("empty" + std::to_string(++n) + ".vlf").c_str(), text);
        ASSERT_TRUE(window.Start(path));
        ASSERT_EQ(window.Doc()->Lines.count, 0);
        const QImage pane = window.EquationWindow()->grab().toImage();
        EXPECT_EQ(pane.pixel(pane.width() / 2, pane.height() / 2), qRgb(255, 255, 255)) << "the pane is grey";
        QTest::keyClick(window.EquationWindow(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(window.RunUntil([&] { return TestFileBytes(path) != text; })) << "not saved";
        const QByteArray saved = TestFileBytes(path);
        EXPECT_TRUE(saved.contains(text.mid(text.indexOf(';') + 1).trimmed())) << saved.toStdString();
        EXPECT_EQ(QApplication::focusWidget(), window.EquationWindow());

        const QString other = folder.filePath(QStringLiteral("other%1.vlf").arg(n));
        AnswerFileDialog(other);
        ASSERT_TRUE(window.ChooseMenuItem("File", "Save As..."));
        ASSERT_TRUE(window.RunUntil([&] { return QFile::exists(other); })) << "not saved as";
        EXPECT_EQ(TestFileBytes(other), saved);

        window.Type("x+1");
        ASSERT_EQ(window.Doc()->Lines.count, 1) << "no line was begun";
        EXPECT_TRUE(window.Save(other).contains("Expr x+1;"));
        window.Stop();
    }
}

TEST_F(SaveAndReopen, DerivativesOfDefinedFunctionsWithAnOrderShowTheirValues)
{
    const QByteArray original = "Vellumor 4;\rExpr function(f,x)=x^4;\r"
                                "Expr function(g,x)=function(optotal(x,2),function(f,x));\rExpr function(g,1.5);\r"
                                "Expr function(u,(x,y))=x^3*y^2;\r"
                                "Expr function(v,(x,y))=function(oppartial(x,2),function(u,(x,y)));\r"
                                "Expr function(v,(2,3));\r";
    ASSERT_TRUE(window.Start(Write("orders.vlf", original), 600, 450));
    ASSERT_TRUE(window.WaitForGraphs());
    EXPECT_EQ(ResultOf(2), u"= 27");
    EXPECT_EQ(ResultOf(5), u"= 108");
    EXPECT_TRUE(window.messages.empty());
}

// The 2D views' pictures and settings live on while a graph in space or in
// four dimensions is shown: each save writes them in their place, so a
// document saves, opens and saves again to the same bytes.
TEST_F(SaveAndReopen, PicturesAndTheirViewsSurviveWhileAnotherViewIsShown)
{
    const QByteArray picture = PictureText();
    const QByteArray views = "2D.Scale 0.5 0.125 2 5;\r2D.BottomLeft 5 1;\r2D.GraphPaper 0;\r"
                             "Picture \"" + picture + "\" 1 2;\rPicture \"" + picture + "\" -3 0.5;\r";
    const struct {
        const char* formula;
        bool fourD;
    } cases[] = {{"z=x*y", false}, {"w=z^2", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        // A surface that stands still, so that the view saves the same twice.
        const QByteArray original =
            "Vellumor 4;\rWindow 30 40 480 640;\r" + views + "3D.Speed 0;\rExpr " + c.formula + ";\r";
        const QString path = Write(c.fourD ? "four.vlf" : "space.vlf", original);
        ASSERT_TRUE(window.Start(path, 600, 450));
        ASSERT_TRUE(window.WaitForGraphs());
        ASSERT_TRUE(window.Doc()->Graphs->Shows3DOr4DView());
        EXPECT_EQ(window.Doc()->Graphs->Shows4DView(), c.fourD);
        const QByteArray first = Save(path);
        EXPECT_TRUE(first.contains(views)) << first.toStdString();
        window.Stop();

        ASSERT_TRUE(window.Start(path, 600, 450));
        ASSERT_TRUE(window.WaitForGraphs());
        const QByteArray second = Save(path);
        EXPECT_EQ(second.toStdString(), first.toStdString());
        EXPECT_TRUE(window.messages.empty());
        window.Stop();
    }
}

// Rows copied from a spreadsheet and pasted into a cell fill the cells from
// that one on, and the table opens again with the same cells.
TEST_F(SaveAndReopen, PastedRowsFillCellsAndReopenAsTheyWere)
{
    ASSERT_TRUE(window.Start());
    QTest::keyClick(window.EquationWindow(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    window.Pass();
    ASSERT_NE(FirstTable(), nullptr);
    QWidget* cell = QApplication::focusWidget();
    ASSERT_NE(cell, nullptr);
    QTest::keyClicks(cell, "v");
    QTest::keyClick(cell, Qt::Key_Return);
    window.Pass();
    QApplication::clipboard()->setText(QStringLiteral("1\t2\r\n3\t4\n"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    window.Pass();
    const std::vector<std::vector<std::u16string>> expected = {{u"v", u"", }, {u"1", u"2"}, {u"3", u"4"}};
    auto expectCells = [&](const char* when) {
        const DataTable* table = FirstTable();
        ASSERT_NE(table, nullptr) << when;
        EXPECT_EQ(table->columns.count, 2) << when;
        EXPECT_EQ(table->RowCount(), 3) << when;
        for (int32_t row = 1; row < 3; ++row)
            for (int32_t column = 0; column < 2; ++column)
                EXPECT_EQ(Cell(table, row, column), expected[row][column]) << when << " " << row << "," << column;
    };
    expectCells("pasted");
    MainWindowDriver::Keep(window.EquationWindow()->grab().toImage(), QStringLiteral("pasted-table"));
    const QString path = folder.filePath(QStringLiteral("pasted.vlf"));
    const QByteArray saved = Save(path);
    EXPECT_TRUE(saved.contains("Table\r\tv\t1\t3\r\t\t2\t4\rEndOfTable;\r")) << saved.toStdString();
    window.Stop();
    ASSERT_TRUE(window.Start(path));
    expectCells("reopened");
    EXPECT_TRUE(window.messages.empty());
}

// Headings that read as formulas (a digit, brackets, a subscript) over
// columns of data: the file opens and saves to the same bytes, cells and
// headings as they were. The file is the program's own save of a table
// with plain headings, those headings then renamed.
TEST_F(SaveAndReopen, TableHeadingsOverDataSaveToTheSameBytes)
{
    const QString path = Write("headings.vlf", "Vellumor 4;\rTable\r\taa\t1\t2.5\r\tbbbb\t3\t4\r\tcc\ta\tb\r"
                                               "\tdddddd\t0.5\t\r\tee\t\t6\rEndOfTable;\r");
    ASSERT_TRUE(window.Start(path));
    const QByteArray plain = Save(path);
    window.Stop();
    const char* renames[][2] = {{"\taa\t", "\tx1\t"}, {"\tbbbb\t", "\tcol1\t"}, {"\tcc\t", "\tT2\t"},
                                {"\tdddddd\t", "\ttime(s)\t"}, {"\tee\t", "\tx_1\t"}};
    QByteArray renamed = plain;
    for (const auto& rename : renames) {
        ASSERT_TRUE(renamed.contains(rename[0])) << plain.toStdString();
        renamed.replace(rename[0], rename[1]);
    }
    const QString hostile = Write("hostile headings.vlf", renamed);
    ASSERT_TRUE(window.Start(hostile));
    const DataTable* table = FirstTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Cell(table, 1, 0), u"1");
    EXPECT_EQ(Cell(table, 2, 4), u"6");
    for (int32_t column = 0; column < 5; ++column)
        EXPECT_FALSE(table->IsComputedColumn(column)) << column;
    EXPECT_EQ(Save(hostile).toStdString(), renamed.toStdString());
    EXPECT_TRUE(window.messages.empty());
}

// A document dropped on the window from a file manager, as the window takes
// the drop: a changed document is not replaced before "Save changes?" is
// answered (the same file dropped again too), and the window stays where
// the user dropped it.
TEST_F(SaveAndReopen, ADroppedDocumentAsksBeforeItReplacesAChangedOne)
{
    const QString mine = Write("mine.vlf", "Vellumor 4;\rExpr y=x;\r");
    const QString other = Write("other.vlf", "Vellumor 4;\rWindow 300 400 700 900;\rExpr y=2;\rExpr y=3;\r");
    ASSERT_TRUE(window.Start(mine, 600, 450));
    window.TypeEquation("+1");
    ASSERT_TRUE(window.Frame()->isWindowModified());
    const QRect placed = window.Frame()->geometry();
    std::vector<std::u16string> asked;
    MessageBoxAnswer answer = MessageBoxAnswer::Cancel;
    SetMessageChoiceHook([&](const std::u16string& text) {
        asked.push_back(text);
        return answer;
    });
    auto drop = [&](const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QWidget* pane = window.EquationWindow();
        const QPoint at = pane->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pane, &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pane, &dropped);
        window.Run(50);
    };
    for (const QString& path : {other, mine}) {
        asked.clear();
        drop(path);
        ASSERT_EQ(asked.size(), 1u) << path.toStdString();
        EXPECT_EQ(asked[0], u"Save changes to mine.vlf?");
        EXPECT_EQ(window.Doc()->Lines.count, 1);
        EXPECT_TRUE(window.Frame()->isWindowModified()) << "the edit is still there";
    }
    answer = MessageBoxAnswer::No;
    drop(other);
    EXPECT_EQ(window.Doc()->Lines.count, 2);
    EXPECT_FALSE(window.Frame()->isWindowModified());
    EXPECT_EQ(window.Frame()->geometry(), placed);
    // Nothing changed: nothing to ask.
    asked.clear();
    drop(mine);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(window.Doc()->Lines.count, 1);
    SetMessageChoiceHook(nullptr);
    EXPECT_TRUE(window.messages.empty());
}

// A new document saves where its window is.
TEST_F(SaveAndReopen, TheWindowIsSavedWhereItIs)
{
    ASSERT_TRUE(window.Start(QString(), 600, 450));
    window.Frame()->move(70, 20);
    window.Run(50);
    window.TypeEquation(QStringLiteral("y=x"));
    const QRect client = window.Frame()->geometry();
    const QByteArray saved = Save(folder.filePath(QStringLiteral("placed.vlf")));
    const std::string line = "Window " + std::to_string(client.top()) + " " + std::to_string(client.left()) + " " +
                             std::to_string(client.top() + client.height()) + " " +
                             std::to_string(client.left() + client.width()) + ";";
    EXPECT_TRUE(saved.contains(line.c_str())) << line << " in " << saved.left(60).toStdString();
    EXPECT_FALSE(saved.contains("Window 0 0 0 0;"));
}

// The equation pane's width beside the graphs is no height for it above
// them: neither the next start nor the next document opened takes one for
// the other.
TEST_F(SaveAndReopen, EachPaneLayoutKeepsItsOwnDivider)
{
    const QString stacked = Write("stacked.vlf", "Vellumor 4;\rWindow 0 0 0 0;\rExpr y=x^2;\r");
    const QString beside =
        Write("beside.vlf", "Vellumor 4;\rWindow 0 0 0 0;\rStackPanes 1;\rPaneDivider 300;\rExpr y=x;\r");
    ASSERT_TRUE(window.Start(stacked));
    const int height = PaneExtent();
    ASSERT_LT(height, 300);
    window.Stop();

    // A width that leaves the graphs their share in the smallest window.
    ASSERT_TRUE(window.Start(beside));
    EXPECT_EQ(PaneExtent(), 300);
    // Dropped on the window from a file manager, which opens it here.
    window.Frame()->OnDropFiles({stacked});
    ASSERT_TRUE(window.RunUntil([&] { return !window.Frame()->Splitter()->IsSideBySide(); }));
    window.Run(50);
    EXPECT_EQ(PaneExtent(), height) << "opened after a document side by side";
    window.Stop();

    // The last run ended stacked; one more that ends side by side.
    ASSERT_TRUE(window.Start(beside));
    window.Stop();
    ASSERT_TRUE(window.Start(stacked));
    EXPECT_EQ(PaneExtent(), height) << "started after a run side by side";
    EXPECT_TRUE(window.messages.empty());
}

// The benchmark run from the command line grows the equation pane for its
// report; the next run must find the panes as the user left them, or its
// rating would not compare with the last.
TEST_F(SaveAndReopen, TheBenchmarkLeavesTheStoredPanesAsTheyWere)
{
    ASSERT_TRUE(window.Start());
    const int extent = PaneExtent();
    window.Stop();
    auto stored = [] { return QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor")).value("EqnPaneSize"); };
    ASSERT_EQ(stored().toInt(), extent);

    ASSERT_TRUE(window.Start());
    StartBenchmark(window.Frame(), true);
    // Its steps one after another, without waiting for graphs or the clock.
    for (int step = 0; step < 40; ++step)
        if (RunBenchmark(window.Frame()).wait == BenchmarkWait::Finished)
            break;
    ASSERT_FALSE(IsBenchmarkRunning());
    ASSERT_TRUE(window.RunUntil([&] { return PaneExtent() > extent; })) << "the report grows the pane";
    window.Stop();
    EXPECT_EQ(stored().toInt(), extent);
}

// Opened through the dialog time after time, a document keeps no more of
// the heap than what it is: the toolkit's pictures of each dialog, kept
// under keys no later dialog asks for, took some 15 kB an open, and their
// keys' names some 3 to 9 kB for half a minute after the cache was emptied.
TEST_F(SaveAndReopen, OpeningADocumentAgainKeepsNoMoreMemory)
{
    const QString path = Write("again.vlf", "Vellumor 4;\rExpr y=x^2-1;\rText \"A note\";\rExpr a=3+4;\r");
    ASSERT_TRUE(window.Start(path));
    const auto open = [&] {
        QWindow* frame = window.Frame()->windowHandle();
        // Held, the file opens in this window rather than a new copy.
        QTest::keyPress(frame, Qt::Key_Control, Qt::ControlModifier);
        AnswerFileDialog(path);
        EXPECT_TRUE(window.ChooseMenuItem("File", "Open..."));
        QTest::keyRelease(frame, Qt::Key_Control);
        ASSERT_TRUE(window.WaitForGraphs());
        ASSERT_EQ(window.Doc()->Lines.count, 3);
    };
    const auto heap = [] {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<double>(info.uordblks + info.hblkhd);
    };
    // The least of the last readings: a block some task holds for a moment
    // raises one reading, a block kept by each open raises them all.
    const auto settled = [&](int opens) {
        double least = 0;
        for (int i = 0; i < opens; ++i) {
            open();
            if (i == opens - 5 || (i > opens - 5 && heap() < least))
                least = heap();
        }
        return least;
    };
    const double before = settled(10);
    constexpr int kOpens = 30;
    // A hundred opens end within a megabyte of the tenth: 90 opens' share
    // of it an open. Under load a reading varies by some kilobytes an open
    // (2 to 4 kB alone, 8.5 kB once beside a whole loaded run), where each
    // open's own pictures had kept 15 kB.
    constexpr double kKeptByAnOpen = (1 << 20) / 90.0;
    EXPECT_LT((settled(kOpens) - before) / kOpens, kKeptByAnOpen) << "bytes kept by each open";
}

}  // namespace
