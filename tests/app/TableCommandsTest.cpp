// Tables in the equation pane as the user meets them: New Table, typing
// into cells with Enter and Tab, the Table menu's commands, the cell editor
// over the current cell, and how a table looks.
#include "app/COndrelDoc.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/DataTable.h"
#include "document/DocState.h"
#include "document/DocumentReader.h"
#include "drawing/DDUtils.h"
#include "drawing/OffscreenSurface.h"
#include "editor/COndrelView.h"
#include "formula/FormulaEngine.h"
#include "platform/WindowNote.h"
#include "support/PortFixture.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Each UTF-16 unit is cut to its low byte, so the result matches the cell text only for ASCII,
// which is all these tests type; a null pointer gives an empty string.
std::string Narrow(const char16_t* text)
{
    std::string s;
    for (; text && *text; ++text)
        s.push_back(static_cast<char>(*text));
    return s;
}

// Each test gets a fresh one-line document in a 600x400 equation pane, inside a window that is
// shown, active and focused, so key clicks sent to the cell editor reach the document.
class TableCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // Static, so the formula engine is set up once per test program, while each test still
        // checks that it came up.
        static const bool engine = InitFormulaEngine();
        ASSERT_TRUE(engine);
        // The pane draws through the port, which the graph pane's view
        // provides in the program.
        surface_ = MakeSurface(0, 0, 400, 600);
        SetCurrentPort(surface_);
        window_ = new QWidget;
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new COndrelView(window_);
        layout->addWidget(view_, 1);
        // A new document starts with a single line; NewTableIsTypedIntoAndSorted relies on that
        // count.
        ASSERT_TRUE(doc_.OnNewDocument());
        // The pane is fixed before adjustSize so the window takes its size from the pane.
        view_->setFixedSize(600, 400);
        window_->adjustSize();
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
        // Without an active window and focus the cell editor would not get the typed keys.
        QApplication::setActiveWindow(window_);
        view_->setFocus();
        Settle();
    }
    void TearDown() override
    {
        // The steps undo SetUp in reverse: lines freed while the pane still exists, and the port
        // cleared before its surface is disposed.
        Doc()->FreeLines();
        delete window_;
        SetCurrentPort(nullptr);
        DisposeOffscreenSurface(surface_);
    }

    // Pending events first, then a fresh layout and a synchronous repaint, so cell boxes, the
    // editor and the row scroll bar have their places before a test reads them or grabs pixels.
    void Settle()
    {
        QApplication::processEvents();
        view_->InvalidateLayout();
        view_->repaint();
    }
    DocState* Doc() { return GetDocState(); }
    DataTable* Table() { return Doc()->Lines[Doc()->currentLine].table; }
    // Null when there is no cell editor or it is not a line edit, since qobject_cast gives null in
    // both cases.
    QLineEdit* Editor() { return qobject_cast<QLineEdit*>(Doc()->tableCellEditor); }
    // Types the text into the cell editor and ends the cell with the key.
    void Cell(const char* text, Qt::Key end = Qt::Key_Return)
    {
        ASSERT_NE(Editor(), nullptr);
        QTest::keyClicks(Editor(), QString::fromLatin1(text));
        QTest::keyClick(Editor(), end);
        Settle();
    }
    // Data rows only, from row 1, since row 0 is the header; with RowCount 5 this gives rows 1 to
    // 4, the last being the empty row that Enter after the last value opened.
    std::vector<std::string> Column(int32_t column)
    {
        std::vector<std::string> cells;
        for (int32_t row = 1; row < Table()->RowCount(); ++row)
            cells.push_back(Narrow(Table()->GetCell(row, column)));
        return cells;
    }

    COndrelDoc doc_;
    OffscreenSurface* surface_ = nullptr;
    QWidget* window_ = nullptr;
    COndrelView* view_ = nullptr;
};

// Enter ends a cell and goes down the column, opening a new row at the end, so "n", "10", "9",
// "100" leave three values and an empty fourth row.
TEST_F(TableCommandsTest, NewTableIsTypedIntoAndSorted)
{
    ASSERT_EQ(Doc()->Lines.count, 1);
    Doc()->currentLine = 0;
    Doc()->InsertTableLine();
    Settle();
    ASSERT_EQ(Doc()->Lines.count, 2);
    EXPECT_EQ(Doc()->currentLine, 1);
    EXPECT_EQ(Doc()->EditMode, EditTextOrCell);
    EXPECT_EQ(Table()->columns.count, 1);
    EXPECT_EQ(Table()->RowCount(), 1);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_TRUE(Editor()->isVisible());

    Cell("n");
    for (const char* value : {"10", "9", "100"})
        Cell(value);
    EXPECT_EQ(Narrow(Table()->GetCell(0, 0)), "n");
    EXPECT_EQ(Column(0), (std::vector<std::string>{"10", "9", "100", ""}));
    // Add Column goes on to the new column's header.
    Doc()->AddTableColumn(1);
    Cell("t");
    for (const char* value : {"b", "10", "9"})
        Cell(value);
    ASSERT_EQ(Table()->columns.count, 2);
    // A header that is no name is kept as typed, and the box says so.
    Doc()->currentTableRow = 0;
    Doc()->BeginTableCellEdit();
    // The header is stored as it is typed, before the cell is ended, and the note follows each
    // keystroke.
    QTest::keyClicks(Editor(), QString::fromLatin1("+"));
    EXPECT_EQ(Narrow(Table()->GetCell(0, 1)), "+");
    EXPECT_TRUE(ShownWindowNote().contains(QStringLiteral("\"+\" is not a name"))) << ShownWindowNote().toStdString();
    // The backspace takes away the "+", leaving "t", a name.
    QTest::keyClicks(Editor(), QString::fromLatin1("\bt"));
    EXPECT_EQ(Narrow(Table()->GetCell(0, 1)), "t");
    EXPECT_EQ(ShownWindowNote(), QString()) << "a name has no note";

    Doc()->currentTableColumn = 0;
    // Rows move whole: column 0 was 10, 9, 100 beside b, 10, 9, and after the sort the pairs are
    // (9,10), (10,b), (100,9).
    Doc()->SortTable(1);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"9", "10", "100", ""}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"10", "b", "9", ""}));
    EXPECT_EQ(Doc()->undo.kind, UndoDocumentText);
    Doc()->currentTableColumn = 1;
    Doc()->SortTable(1);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"10", "9", "b", ""}));
    Settle();

    // The grid is drawn in grey and the header text in black.
    QImage shot = view_->grab().toImage();
    if (const char* dir = std::getenv("VL_SCREENSHOT_DIR"))
        shot.save(QString::fromUtf8(dir) + "/table.png");
    const int top = Table()->top;
    const int left = Table()->left;
    // The mask drops the alpha byte; a point on the table's top edge, 10 pixels in, is taken as
    // the grid's colour.
    EXPECT_EQ(shot.pixelColor(left + 10, top).rgb() & 0xFFFFFF, 0x808080u);
    int dark = 0;
    // Dark pixels in the header band of the first column show that header text was drawn in black.
    for (int y = top + 2; y < top + 24; ++y)
        for (int x = left + 1; x < left + Table()->columns[0]->width; ++x)
            dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 5);
}

TEST_F(TableCommandsTest, RowsAndColumnsAreAddedAndDeleted)
{
    Doc()->currentLine = 0;
    Doc()->InsertTableLine();
    Cell("a");
    Cell("1");
    Doc()->currentTableRow = 0;
    Doc()->AddTableRow(0);  // before the header: its cells become row 1
    EXPECT_EQ(Doc()->currentTableRow, 0);
    EXPECT_EQ(Narrow(Table()->GetCell(1, 0)), "a");
    Doc()->AddTableColumn(1);
    EXPECT_EQ(Table()->columns.count, 2);
    EXPECT_EQ(Doc()->currentTableColumn, 1);
    // The new column gets a cell for every row, the header included.
    EXPECT_EQ(Table()->columns[1]->cells.count, Table()->RowCount());
    Doc()->AddTableFormulaColumn(1);
    EXPECT_EQ(Doc()->EditMode, EditFormula);
    EXPECT_NE(Table()->columns[2]->headerFormula, nullptr);
    EXPECT_TRUE(Table()->IsComputedColumn(2));

    // A typed header "=x" stays a text; "=i^2" becomes a header formula.
    Doc()->StoreTableCellText(u"=x", 2, 0, 1);
    EXPECT_EQ(Narrow(Table()->GetCell(0, 1)), "=x");
    EXPECT_EQ(Table()->columns[1]->headerFormula, nullptr);
    Doc()->StoreTableCellText(u"=i^2", 4, 0, 1);
    EXPECT_NE(Table()->columns[1]->headerFormula, nullptr);

    // The formula column left the pane in formula editing; the column is deleted from cell
    // editing.
    Doc()->EditMode = EditTextOrCell;
    Doc()->currentTableColumn = 2;
    Doc()->DeleteTableColumn();
    EXPECT_EQ(Table()->columns.count, 2);
    EXPECT_EQ(Doc()->currentTableColumn, 1);
    EXPECT_EQ(Doc()->undo.kind, UndoDocumentText);

    // Deleting every row removes the table line.
    const int32_t lines = Doc()->Lines.count;
    // The loop stops once the line count drops or the current line is no longer a table, so it
    // cannot run on past the table's removal.
    while (Doc()->Lines.count == lines && Doc()->currentLine >= 0 &&
           Doc()->Lines[Doc()->currentLine].kind == DocLineTable)
        Doc()->DeleteTableRow();
    EXPECT_EQ(Doc()->Lines.count, lines - 1);
    for (const DocLine& line : Doc()->Lines)
        EXPECT_NE(line.kind, DocLineTable);
}

// Removing the first line leaves the table as the only line; deleting its only column then leaves
// one equation line rather than none.
TEST_F(TableCommandsTest, TheOnlyLineDeletedLeavesAnEquation)
{
    Doc()->currentLine = 0;
    Doc()->InsertTableLine();
    Doc()->currentLine = 0;
    Doc()->RemoveCurrentLine();
    ASSERT_EQ(Doc()->Lines.count, 1);
    Doc()->currentLine = 0;
    Doc()->BeginEditingCurrentLine();
    ASSERT_EQ(Doc()->Lines[0].kind, DocLineTable);
    Doc()->DeleteTableColumn();
    ASSERT_EQ(Doc()->Lines.count, 1);
    EXPECT_EQ(Doc()->Lines[0].kind, DocLineEquation);
}

TEST_F(TableCommandsTest, ComputedColumnBehindARowScrollBar)
{
    // Each \r-ended line after Table lists one column: its header, then its cells, split by tabs;
    // here n holds 1.5 to 18 and the second column's header is the formula y_i=i^2.
    std::string text = "Vellumor 4;\rWindow 0 0 0 0;\rTableDisplayRows 5;\rTable\r\tn";
    for (int i = 1; i <= 12; ++i)
        text += "\t" + std::to_string(i * 1.5);
    text += "\r\t=y_i=i^2\rEndOfTable;\r";
    Doc()->FreeLines();
    ASSERT_TRUE(ReadDocumentText(Doc(), text.data(), text.size()));
    ASSERT_EQ(Doc()->Lines.count, 1);
    DataTable* table = Doc()->Lines[0].table;
    // Header formulas are prepared, then the computed column is filled from them, so row 12 holds
    // 12^2 = 144.
    table->PrepareHeaderFormulas(Doc());
    table->ComputeFormulaColumns(Doc());
    Doc()->currentLine = 0;
    Doc()->BeginEditingCurrentLine();
    // Row 2 is edited so that scrolling can take it out of view.
    Doc()->currentTableRow = 2;
    Doc()->BeginTableCellEdit();
    Settle();
    EXPECT_EQ(Narrow(table->GetCell(12, 1)), "144");
    ASSERT_NE(table->rowScrollBar, nullptr);
    auto* bar = qobject_cast<QScrollBar*>(table->rowScrollBar->window);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    // 13 rows (header and 12) with 5 shown leave 8 steps to scroll; the 5 shown include the
    // header, so the height holds 4 data rows.
    EXPECT_EQ(bar->maximum(), 13 - 5);
    EXPECT_EQ(table->Height(), table->HeaderHeight() + 4 * table->rowHeight);
    // The bar scrolls the rows; the edited cell's box hides while its row is
    // scrolled away.
    bar->setValue(3);
    Settle();
    EXPECT_EQ(table->FirstVisibleRow(), 4);
    EXPECT_FALSE(Editor()->isVisible());
    bar->setValue(0);
    Settle();
    EXPECT_TRUE(Editor()->isVisible());
    QImage shot = view_->grab().toImage();
    if (const char* dir = std::getenv("VL_SCREENSHOT_DIR"))
        shot.save(QString::fromUtf8(dir) + "/computed-table.png");
    // The computed column is shaded.
    const int x = table->ColumnLeft(1) + 2;
    const int y = table->RowTop(3) + 1;
    EXPECT_EQ(shot.pixelColor(x, y).rgb() & 0xFFFFFF, 0xE0E0E0u);
}

// Typed row by row, Tab after every cell, a table fills as it is read:
// past the last column Tab goes on in the next row, a new one after the
// last; Shift+Tab goes back the same way, from the header's first cell to
// the last cell. Enter goes down the column.
TEST_F(TableCommandsTest, TabTypesRowByRowAndEnterDownTheColumn)
{
    // One column: the header "x" and Tab go to a new row 1; the second column is added at the
    // header.
    Doc()->currentLine = 0;
    Doc()->InsertTableLine();
    Cell("x", Qt::Key_Tab);
    // One column: Tab goes to the first data row, a new one.
    EXPECT_EQ(Table()->RowCount(), 2);
    EXPECT_EQ(Doc()->currentTableRow, 1);
    Doc()->currentTableRow = 0;
    Doc()->AddTableColumn(1);
    ASSERT_EQ(Doc()->currentTableColumn, 1);
    Cell("y", Qt::Key_Tab);
    // After "y" the cells run (1,0) (1,1) (2,0) (2,1) (3,0) (3,1), Tab after each (1,1) and (2,1)
    // opening the next row; Enter after "9" at (3,1) goes down to a new row 4.
    for (const char* text : {"1", "1", "2", "4", "3"})
        Cell(text, Qt::Key_Tab);
    Cell("9", Qt::Key_Return);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", ""}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "4", "9", ""}));
    EXPECT_EQ(Doc()->currentTableRow, 4);
    EXPECT_EQ(Doc()->currentTableColumn, 1);

    const struct {
        int32_t row, column;
        Qt::Key key;
        int32_t wantRow, wantColumn;
    } moves[] = {
        {0, 0, Qt::Key_Backtab, 4, 1},
        {2, 0, Qt::Key_Backtab, 1, 1},
        {2, 1, Qt::Key_Backtab, 2, 0},
        {0, 1, Qt::Key_Tab, 1, 0},
        {2, 0, Qt::Key_Tab, 2, 1},
    };
    for (const auto& m : moves) {
        Doc()->currentTableRow = m.row;
        Doc()->currentTableColumn = m.column;
        Doc()->BeginTableCellEdit();
        QTest::keyClick(Editor(), m.key);
        EXPECT_EQ(Doc()->currentTableRow, m.wantRow) << m.row << "," << m.column;
        EXPECT_EQ(Doc()->currentTableColumn, m.wantColumn) << m.row << "," << m.column;
    }
    EXPECT_EQ(Table()->columns.count, 2);
    EXPECT_EQ(Table()->RowCount(), 5);
}

// A move with the button held, at a point of the pane, as the cell editor
// receives it.
void DragCellEditorTo(QWidget* editor, QPoint panePoint)
{
    // Maps through the editor's parent, so the point must be in the pane's coordinates, as
    // CellFrameRect's are here.
    const QPoint local = editor->mapFromParent(panePoint);
    // No button changes and the left one is held, as in a drag.
    QMouseEvent move(QEvent::MouseMove, local, editor->mapToGlobal(local), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(editor, &move);
}

TEST_F(TableCommandsTest, ADragOutOfACellSelectsRowsSidewaysAndColumnsOtherwise)
{
    for (bool sideways : {true, false}) {
        Doc()->FreeLines();
        ASSERT_TRUE(doc_.OnNewDocument());
        Doc()->currentLine = 0;
        Doc()->InsertTableLine();
        for (const char* text : {"a", "1", "2"})
            Cell(text);
        Doc()->AddTableColumn(1);
        for (const char* text : {"b", "3", "4"})
            Cell(text);
        ASSERT_EQ(Table()->columns.count, 2);
        Doc()->currentTableRow = 1;
        Doc()->currentTableColumn = 0;
        Doc()->BeginTableCellEdit();
        Settle();
        QLineEdit* editor = Editor();
        ASSERT_NE(editor, nullptr);
        const ShortRect cell = Table()->CellFrameRect(1, 0);
        const ShortRect second = Table()->CellFrameRect(2, 1);
        // The vertical middle of row 1, the row being edited.
        const int middle = (cell.top + cell.bottom) / 2;
        // Inside the cell the editor keeps the drag.
        DragCellEditorTo(editor, editor->geometry().center());
        EXPECT_EQ(Doc()->EditMode, EditTextOrCell);
        // Leaving the cell into the next column on the same row selects rows; leaving it down the
        // same column selects columns.
        if (sideways) {
            DragCellEditorTo(editor, QPoint(second.left + 3, middle));
            EXPECT_EQ(Doc()->EditMode, EditTableRows);
            // The drag goes on down to the next row.
            DragCellEditorTo(editor, QPoint(second.left + 3, (second.top + second.bottom) / 2));
        } else {
            DragCellEditorTo(editor, QPoint(cell.left + 3, (second.top + second.bottom) / 2));
            EXPECT_EQ(Doc()->EditMode, EditTableColumns);
            DragCellEditorTo(editor, QPoint(second.left + 3, (second.top + second.bottom) / 2));
        }
        EXPECT_EQ(Doc()->currentLine, 1);
        ASSERT_EQ(Doc()->tableSelection.count, 2);
        const int32_t first = sideways ? 1 : 0;
        // Only the two selected indices are checked, not their order: rows 1 and 2 or columns 0
        // and 1.
        EXPECT_EQ(std::min(Doc()->tableSelection[0], Doc()->tableSelection[1]), first);
        EXPECT_EQ(std::max(Doc()->tableSelection[0], Doc()->tableSelection[1]), first + 1);
        Doc()->tableSelection.Clear();
    }
}

TEST_F(TableCommandsTest, ADocumentOpenedOnATableShowsItsFirstCellInTheEditor)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.vlf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One column X with the value 1 and one column Y with 2; the editor opens on the header cell
    // of the first.
    file.write("Vellumor 4;\rTable\r\tX\t1\r\tY\t2\rEndOfTable;\r");
    file.close();
    ASSERT_TRUE(doc_.OnOpenDocument(path));
    Settle();
    EXPECT_EQ(Doc()->EditMode, EditTextOrCell);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_TRUE(Editor()->isVisible());
    EXPECT_EQ(Editor()->text(), QStringLiteral("X"));
}

TEST_F(TableCommandsTest, CopiedSelection)
{
    Doc()->currentLine = 0;
    Doc()->InsertTableLine();
    Cell("a");
    Cell("1");
    Cell("2");
    // Rows pushed as 2 then 1 come out in table order, each row's text ended by \r.
    Doc()->EditMode = EditTableRows;
    Doc()->tableSelection.Push(2);
    Doc()->tableSelection.Push(1);
    char* text = Doc()->CopyTableSelection();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "1\r2\r");
    // The copied text is the caller's and is freed through the budget allocator.
    BudgetFree(text);
    Doc()->EditMode = EditTableColumns;
    Doc()->tableSelection.Clear();
    Doc()->tableSelection.Push(0);
    text = Doc()->CopyTableSelection();
    // A column copies its header, its cells and the empty last row, each followed by \r.
    EXPECT_STREQ(text, "a\r1\r2\r\r");
    BudgetFree(text);
    Doc()->tableSelection.Clear();
}

}  // namespace
