// Tables of the document: their shape and cells, header texts against
// header formulas, reading damaged tables, the geometry and hit tests, the
// sort, and computed columns filled on the document-task thread while the
// interface thread reads the cells.
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/TextBufferStack.h"
#include "document/DataTable.h"
#include "document/DocState.h"
#include "document/DocumentReader.h"
#include "document/DocumentViewSettings.h"
#include "document/DocumentWriter.h"
#include "evaluation/RunControl.h"
#include "formula/EditorState.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "support/TestApp.h"
#include "support/TreeFixture.h"

#include <gtest/gtest.h>


#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

std::u16string U(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

std::string Narrow(const char16_t* text)
{
    std::string s;
    for (; text && *text; ++text)
        s.push_back(static_cast<char>(*text));
    return s;
}

class DataTableTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        TestApp();
        static const bool engine = InitFormulaEngine();
        ASSERT_TRUE(engine);
        RegisterDataTableHooks();
        ResetKeptViewSettings();
        doc.Init(nullptr);
    }
    void TearDown() override
    {
        doc.FreeLines();
        ResetKeptViewSettings();
        TreeTest::TearDown();
    }

    // A table of the columns, each header first.
    DataTable* Make(const std::vector<std::vector<std::string>>& columns)
    {
        DataTable* table = NewDataTable(&doc);
        for (const auto& column : columns) {
            table->AppendColumn();
            for (const std::string& cell : column) {
                const std::u16string text = U(cell);
                table->AppendCellText(text.c_str(), static_cast<int32_t>(text.size()));
            }
        }
        DocLine line;
        InitTableLine(&line);
        line.table = table;
        AppendDocLine(&doc.Lines, line);
        return doc.Lines[doc.Lines.count - 1].table;
    }

    std::vector<std::string> Column(DataTable* table, int32_t column)
    {
        std::vector<std::string> cells;
        for (int32_t row = 1; row < table->RowCount(); ++row)
            cells.push_back(Narrow(table->GetCell(row, column)));
        return cells;
    }

    bool Read(const std::string& statements)
    {
        doc.Reset(nullptr);
        const std::string text = "Vellumor 4;\rWindow 0 0 0 0;\r" + statements;
        return ReadDocumentText(&doc, text.data(), text.size());
    }

    std::string Write()
    {
        int32_t length = 0;
        char* text = WriteDocumentText(&doc, &length);
        std::string written = text ? std::string(text, static_cast<size_t>(length)) : "";
        BudgetFree(text);
        return written;
    }

    DocState doc;
};

TEST_F(DataTableTest, NewTableAndDeletions)
{
    DataTable* table = NewDataTable(&doc);
    ASSERT_TRUE(table->AppendHeaderColumn());
    EXPECT_EQ(table->columns.count, 1);
    EXPECT_EQ(table->RowCount(), 1);
    EXPECT_EQ(table->TotalWidth(), 25);
    EXPECT_EQ(table->rowHeight, 20);
    // The only row and the only column: nothing is left to edit.
    EXPECT_EQ(table->DeleteRow(0), -1);
    EXPECT_TRUE(table->IsEmpty());
    table->Free();
    delete table;

    table = Make({{"a", "1", "2", "3"}, {"b", "4", "5", "6"}, {"c", "7", "8", "9"}});
    EXPECT_EQ(table->DeleteRow(3), 2);  // the last row: the one above is next
    EXPECT_EQ(table->DeleteRow(1), 1);
    EXPECT_EQ(table->DeleteColumn(2), 1);
    EXPECT_EQ(table->DeleteColumn(0), 0);
    EXPECT_EQ(table->DeleteColumn(0), -1);
}

TEST_F(DataTableTest, RowsAndColumnsGrowTogether)
{
    DataTable* table = Make({{"a", "1"}, {"b", "2"}});
    table->EnsureRow(2, false);
    EXPECT_EQ(table->RowCount(), 3);
    table->EnsureRow(2, false);  // a row no column ends at adds nothing
    EXPECT_EQ(table->RowCount(), 3);
    ASSERT_TRUE(table->EnsureColumn(2));
    EXPECT_EQ(table->columns[2]->cells.count, 3);
    // Add Row Before on the header: the header cells become row 1.
    ASSERT_TRUE(table->InsertRow(0));
    EXPECT_EQ(Narrow(table->GetCell(1, 0)), "a");
    EXPECT_TRUE(table->IsRowEmpty(0));
    EXPECT_FALSE(table->IsRowEmpty(1));
}

TEST_F(DataTableTest, NumberTexts)
{
    struct Case {
        const char* text;
        bool number;
    } cases[] = {{"1e5", true}, {" -2.5 ", true}, {".5", true}, {"+3.", true}, {"7E-2", true},
                 {"1e", false},  {"e5", false},   {"+", false},  {"1.2.3", false}, {"", false},
                 {".", false},   {"1 2", false},  {"x", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsNumberText(U(c.text).c_str()), c.number) << c.text;
    EXPECT_FALSE(IsNumberText(nullptr));
}

TEST_F(DataTableTest, HeaderFormulasAgainstHeaderTexts)
{
    ASSERT_TRUE(Read("Table\r\t=a+b\t\r\tspeed\t1\r\ta+b\t\r\t=\t\r\t)(\t\rEndOfTable;\r"));
    ASSERT_EQ(doc.Lines.count, 1);
    DataTable* table = doc.Lines[0].table;
    ASSERT_EQ(table->columns.count, 5);
    const char16_t* text = nullptr;
    EXPECT_NE(table->GetColumnHeader(0, &text), nullptr);
    EXPECT_EQ(text, nullptr);  // a header formula frees the header text
    EXPECT_EQ(table->GetColumnHeader(1, &text), nullptr);
    EXPECT_EQ(Narrow(text), "speed");
    EXPECT_NE(table->GetColumnHeader(2, nullptr), nullptr);
    // Texts that do not parse stay texts.
    EXPECT_EQ(table->GetColumnHeader(3, &text), nullptr);
    EXPECT_EQ(Narrow(text), "=");
    EXPECT_EQ(table->GetColumnHeader(4, &text), nullptr);
    EXPECT_EQ(Narrow(text), ")(");
    EXPECT_TRUE(table->IsComputedColumn(0));
    EXPECT_FALSE(table->IsComputedColumn(1));
    // Written back: header formulas after "=", their data cells as TABs.
    EXPECT_NE(Write().find("Table\r\t=a+b\t\r\tspeed\t1\r\t=a+b\t\r\t=\t\r\t)(\t\rEndOfTable;\r"), std::string::npos)
        << Write();
}

// A heading that is a number stays the text it was typed as, digits and
// all, and is written back so.
TEST_F(DataTableTest, NumericHeadingsKeepTheirText)
{
    const std::string table = "Table\r\t100000000000000001000000\t1\r\t2.50\t\r\t-7e3\t\rEndOfTable;\r";
    ASSERT_TRUE(Read(table));
    ASSERT_EQ(doc.Lines.count, 1);
    const char* headings[] = {"100000000000000001000000", "2.50", "-7e3"};
    for (int32_t column = 0; column < 3; ++column) {
        const char16_t* text = nullptr;
        EXPECT_EQ(doc.Lines[0].table->GetColumnHeader(column, &text), nullptr) << headings[column];
        EXPECT_EQ(Narrow(text), headings[column]);
    }
    EXPECT_NE(Write().find(table), std::string::npos) << Write();
}

// A column that holds data keeps its cells and its heading as written,
// whatever the heading reads as; one without data may still be a formula.
// Wide tables too: the headings of every column are looked at.
TEST_F(DataTableTest, HeadingsOverDataStayHeadingsAndKeepTheirCells)
{
    const std::string table = "Table\r\tx1\t1\t2\r\tcol1\t3\t4\r\tT2\ta\tb\r\ttime(s)\t0.5\t\r\tx_1\t\t6\r"
                              "\t=x1*2\t7\t8\r\tx2\t\t\rEndOfTable;\r";
    ASSERT_TRUE(Read(table));
    ASSERT_EQ(doc.Lines.count, 1);
    const DataTable* read = doc.Lines[0].table;
    const char* headings[] = {"x1", "col1", "T2", "time(s)", "x_1", "=x1*2"};
    for (int32_t column = 0; column < 6; ++column) {
        const char16_t* text = nullptr;
        EXPECT_EQ(read->GetColumnHeader(column, &text), nullptr) << headings[column];
        EXPECT_EQ(Narrow(text), headings[column]);
        EXPECT_FALSE(read->IsComputedColumn(column)) << headings[column];
    }
    EXPECT_EQ(Narrow(read->GetCell(2, 4)), "6");
    EXPECT_TRUE(read->IsComputedColumn(6)) << "no data: a formula";
    EXPECT_NE(Write().find("Table\r\tx1\t1\t2\r\tcol1\t3\t4\r\tT2\ta\tb\r\ttime(s)\t0.5\t\r\tx_1\t\t6\r\t=x1*2\t7\t8\r"),
              std::string::npos)
        << Write();

    doc.FreeLines();
    std::string wide = "Table\r";
    for (int column = 1; column <= 100000; ++column)
        wide += "\tc" + std::to_string(column) + "\t" + std::to_string(column) + "\r";
    wide += "EndOfTable;\r";
    ASSERT_TRUE(Read(wide));
    ASSERT_EQ(doc.Lines.count, 1);
    EXPECT_NE(Write().find(wide), std::string::npos);
}

TEST_F(DataTableTest, DamagedTablesAreNormalised)
{
    ASSERT_TRUE(Read("Table\r\th\t1\t2\t3\r\tk\r\r\t\t\rEndOfTable;\rTable\rEndOfTable;\r"));
    ASSERT_EQ(doc.Lines.count, 2);
    DataTable* ragged = doc.Lines[0].table;
    ASSERT_EQ(ragged->columns.count, 3);
    for (DataTableColumn* column : ragged->columns)
        EXPECT_EQ(column->cells.count, 4);
    DataTable* empty = doc.Lines[1].table;
    EXPECT_EQ(empty->columns.count, 1);
    EXPECT_EQ(empty->RowCount(), 1);
    EXPECT_EQ(empty->GetCell(0, 0), nullptr);
    ragged->SortRows(1, 1);
    EXPECT_EQ(Column(ragged, 0), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(DataTableTest, KindIsKeptOnceKnown)
{
    DataTable* table = Make({{"a", "", "x"}});
    DataTableColumn* column = table->columns[0];
    EXPECT_EQ(column->GetKind(), 0);  // no first data cell yet
    table->SetCellText(u"12", 2, 1, 0);
    EXPECT_EQ(column->GetKind(), 1);
    table->SetCellText(u"word", 4, 1, 0);
    EXPECT_EQ(column->GetKind(), 1);
}

TEST_F(DataTableTest, SortTables)
{
    struct Case {
        std::vector<std::string> cells;
        int32_t direction;
        std::vector<std::string> sorted;
    } cases[] = {
        // The first data cell decides: numbers by value, else texts.
        {{"10", "9", "100"}, 1, {"9", "10", "100"}},
        {{"b", "10", "9", "100"}, 1, {"10", "100", "9", "b"}},
        {{"10", "9", "100"}, -1, {"100", "10", "9"}},
        // Empty cells sort after every text.
        {{"b", "", "a"}, 1, {"a", "b", ""}},
        // Undefined values compare equal to every row; the sort still ends
        // and keeps every row.
        {{"3", "x", "1", "NaN", "2", "", "0"}, 1, {"1", "x", "0", "NaN", "2", "", "3"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> key = {"k"};
        std::vector<std::string> order = {"n"};
        for (size_t i = 0; i < c.cells.size(); ++i) {
            key.push_back(c.cells[i]);
            order.push_back(std::to_string(i));
        }
        DataTable* table = Make({key, order});
        table->SortRows(0, c.direction);
        std::vector<std::string> sorted = Column(table, 0);
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> expected = c.cells;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected) << "rows kept";
        if (c.cells[1] != "x") {
            EXPECT_EQ(Column(table, 0), c.sorted);
        }
        // Rows move whole.
        for (int32_t row = 1; row < table->RowCount(); ++row)
            EXPECT_EQ(Narrow(table->GetCell(row, 0)), c.cells[std::stoi(Narrow(table->GetCell(row, 1)))]);
    }
    // Reverse sort of equal values keeps their order.
    DataTable* table = Make({{"k", "1", "2", "1", "2"}, {"n", "a", "b", "c", "d"}});
    table->SortRows(0, -1);
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"b", "d", "a", "c"}));
}

TEST_F(DataTableTest, NumericSortWithUndefinedCellsStaysBounded)
{
    // Many rows with undefined values among numbers: a comparison that is
    // no strict weak ordering must neither crash nor lose rows.
    std::vector<std::string> key = {"k"};
    for (int i = 0; i < 300; ++i)
        key.push_back(i % 3 == 0 ? "1" : (i % 3 == 1 ? "NaN" : std::to_string(300 - i)));
    DataTable* table = Make({key});
    table->SortRows(0, 1);
    table->SortRows(0, -1);
    EXPECT_EQ(table->RowCount(), 301);
    int nan = 0;
    for (const std::string& cell : Column(table, 0))
        nan += cell == "NaN";
    EXPECT_EQ(nan, 100);
}

TEST_F(DataTableTest, CopiedRowsAndColumns)
{
    DataTable* table = Make({{"a", "1", "2"}, {"b", "3", "4"}});
    IndexList rows;
    rows.Push(2);
    rows.Push(1);
    PushTextBuffer();
    table->WriteRowsText(rows);
    PutTextChar(0);
    char* text = PopTextBuffer();
    EXPECT_STREQ(text, "1\t3\r2\t4\r");
    BudgetFree(text);
    IndexList columns;
    columns.Push(1);
    PushTextBuffer();
    table->WriteColumnsText(columns);
    PutTextChar(0);
    text = PopTextBuffer();
    EXPECT_STREQ(text, "b\r3\r4\r");
    BudgetFree(text);
    rows.Clear();
    columns.Clear();
}

// Tabs and line breaks separate cells in a file: a cell that holds one is
// written with a blank, and the table reads back with its own rows and
// columns.
TEST_F(DataTableTest, CellsWithTabsOrLineBreaksKeepTheirPlaces)
{
    Make({{"a", "1\t2", "x\ry"}, {"b", "3", "4\r\n5"}});
    const std::string written = Write();
    EXPECT_NE(written.find("Table\r\ta\t1 2\tx y\r\tb\t3\t4  5\rEndOfTable;\r"), std::string::npos) << written;
    ASSERT_TRUE(Read(written.substr(written.find("Table"))));
    ASSERT_EQ(doc.Lines.count, 1);
    DataTable* table = doc.Lines[0].table;
    ASSERT_EQ(table->columns.count, 2);
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"1 2", "x y"}));
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"3", "4  5"}));
    EXPECT_EQ(Write(), written);
}

TEST_F(DataTableTest, RowHeightsAndTheRowScrollBar)
{
    DataTable* table = Make({{"a", "1", "2", "3"}});
    table->SetOrigin(100, 50);
    EXPECT_EQ(table->rowHeight, 20);
    EXPECT_EQ(table->HeaderHeight(), 24);
    EXPECT_EQ(table->Height(), 24 + 3 * 20);
    EXPECT_EQ(table->RowTop(2), 100 + 24 + 20 + 4);
    EXPECT_EQ(table->RowAtY(100 + 2 + 24 + 25), 2);

    // One display row shows only the header band, without a bar.
    table->SetDisplayRows(1);
    EXPECT_EQ(table->Height(), 24);
    table->UpdateScrollBars();
    EXPECT_EQ(table->rowScrollBar, nullptr);
    // Dragging the bottom edge below the last row shows all rows again.
    EXPECT_TRUE(table->DragDisplayRows(ShortPoint{static_cast<int16_t>(100 + 24 + 5 * 20), 60}));
    EXPECT_EQ(table->displayRows, 0);
    table->DragDisplayRows(ShortPoint{static_cast<int16_t>(100 + 24 + 25), 60});
    EXPECT_EQ(table->displayRows, 2);
    ASSERT_NE(table->rowScrollBar, nullptr);
    EXPECT_EQ(table->rowScrollBar->maximum, 2);

    // Growing past 1600 pixels: the header and 79 data rows, and a bar.
    DataTable* tall = Make({{"t"}});
    for (int32_t row = 1; row <= 100; ++row)
        tall->EnsureRow(row, true);
    EXPECT_EQ(tall->displayRows, 80);
    ASSERT_NE(tall->rowScrollBar, nullptr);
    EXPECT_EQ(tall->Height(), 24 + 79 * 20);
    EXPECT_EQ(tall->FirstVisibleRow(), 1);
    EXPECT_EQ(tall->LastVisibleRow(), 79);
    EXPECT_FALSE(tall->IsCellVisible(90, 0));
    tall->ScrollCellIntoView(90, 0);
    EXPECT_TRUE(tall->IsCellVisible(90, 0));
    EXPECT_EQ(tall->LastVisibleRow(), 90);
    tall->ScrollCellIntoView(3, 0);
    EXPECT_EQ(tall->FirstVisibleRow(), 3);
}

TEST_F(DataTableTest, HitTests)
{
    // The second column cut short, as a damaged table might be.
    DataTable* table = Make({{"a", "1", "2"}, {"b", "3"}});
    table->SetOrigin(100, 50);
    const int16_t below = static_cast<int16_t>(100 + 24 + 2 * 20 + 5);
    int32_t row = 0, column = 0;
    // A press right of the last column edits the last column, its row
    // clamped to that column's cells.
    table->CellAt(ShortPoint{below, 2000}, &row, &column);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 1);
    table->Normalise();
    table->CellAt(ShortPoint{static_cast<int16_t>(100 + 24 + 10), 60}, &row, &column);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 1);
    EXPECT_TRUE(table->ContainsPoint(ShortPoint{110, 2000}));
    // The 15-pixel strips above and left of the table.
    EXPECT_TRUE(table->InColumnSelectStrip(ShortPoint{90, 60}));
    EXPECT_TRUE(table->InRowSelectStrip(ShortPoint{110, 40}));
    EXPECT_FALSE(table->InRowSelectStrip(ShortPoint{110, 30}));
    IndexList list;
    EXPECT_TRUE(table->SelectColumnsAt(&list, ShortPoint{90, 60}, 2));
    EXPECT_TRUE(table->SelectColumnsAt(&list, ShortPoint{90, 60 + 25}, 0));
    EXPECT_EQ(list.count, 2);
    EXPECT_TRUE(table->SelectColumnsAt(&list, ShortPoint{90, 60}, 1));
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(IndexListMin(list), 1);
    EXPECT_FALSE(table->SelectColumnsAt(&list, ShortPoint{90, 2000}, 2));
    list.Clear();
}

// A table whose second column is x_i = i^2, prepared as the analysis does.
class ComputedColumnTest : public DataTableTest {
protected:
    void SetUp() override
    {
        DataTableTest::SetUp();
        std::vector<std::string> numbers = {"n"};
        for (int i = 1; i <= 400; ++i)
            numbers.push_back(std::to_string(i));
        table = Make({numbers, {"=x_i=i^2"}});
        table->Normalise();
        table->ParseHeaderFormulas(&doc);
        ASSERT_NE(table->columns[1]->headerFormula, nullptr);
        table->PrepareHeaderFormulas(&doc);
        ASSERT_NE(table->columns[1]->computedFormula, nullptr);
    }
    void TearDown() override
    {
        DocumentTaskAbort = 0;
        DataTableTest::TearDown();
    }
    DataTable* table = nullptr;
};

TEST_F(ComputedColumnTest, ACancelledColumnIsFilledFromTheTopNextTime)
{
    DocumentTaskAbort = 1;
    table->ComputeFormulaColumns(&doc);
    EXPECT_EQ(table->GetCell(5, 1), nullptr);
    EXPECT_EQ(table->columns[1]->needsCompute, 1);
    DocumentTaskAbort = 0;
    table->ComputeFormulaColumns(&doc);
    EXPECT_EQ(Narrow(table->GetCell(5, 1)), "25");
    EXPECT_EQ(Narrow(table->GetCell(400, 1)), "160000");
    EXPECT_EQ(table->columns[1]->values[7], 49);
    EXPECT_EQ(table->columns[1]->needsCompute, 0);
}

TEST_F(ComputedColumnTest, TheTaskSwapsCellsWhileTheInterfaceReadsThem)
{
    std::atomic<bool> done{false};
    std::thread task([&] {
        for (int run = 0; run < 20; ++run) {
            table->MarkColumnsForRecompute();
            table->ComputeFormulaColumns(&doc);
        }
        done = true;
    });
    // The interface thread measures and reads cells as drawing does.
    size_t seen = 0;
    while (!done) {
        table->MarkAllColumnsForMeasure();
        table->RemeasureColumns();
        MutexLock hold(table->cellLock);
        for (int32_t row = 1; row < table->RowCount(); ++row)
            seen += Narrow(table->GetCell(row, 1)).size();
    }
    task.join();
    EXPECT_EQ(Narrow(table->GetCell(20, 1)), "400");
    (void)seen;
}

// Formula columns that read each other several times over, in a cycle or a
// deep chain, still fill every cell, and soon: the cell's proof gives up
// on a formula that would grow without end, and the cell then says its value
// could not be proven rather than show the double arithmetic's digits. The
// column where it gives up is pinned below, not the time it takes: a proof
// that went on past it would grow the formula threefold a column, which no
// machine ends in the test's time.
TEST_F(DataTableTest, ColumnsReadingEachOtherManyTimesFillTheirCellsSoon)
{
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> columns;
    } cases[] = {
        {"a cycle", {{"x", "1", "2"}, {"=a=x+b+b+b"}, {"=b=a+a+a"}}},
        {"a chain", {{"x", "0.1", "0.2"}, {"=a=x+x+x"}, {"=b=a+a+a"}, {"=c=b+b+b"}, {"=d=c+c+c"},
                     {"=f=d+d+d"}, {"=g=f+f+f"}, {"=h=g+g+g"}, {"=j=h+h+h"}, {"=k=j+j+j"}, {"=l=k+k+k"},
                     {"=m=l+l+l"}, {"=o=m+m+m"}, {"=p=o+o+o"}, {"=q=p+p+p"}, {"=s=q+q+q"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.FreeLines();
        doc.Init(nullptr);
        DataTable* table = Make(c.columns);
        table->Normalise();
        table->ParseHeaderFormulas(&doc);
        table->PrepareHeaderFormulas(&doc);
        for (DataTableColumn* column : table->columns)
            column->ParseValues();
        doc.ClassifyAllTableColumns();
        doc.RebuildTableFunctions();
        table->ComputeFormulaColumns(&doc);
        for (int32_t column = 1; column < table->columns.count; ++column)
            for (int32_t row = 1; row < table->RowCount(); ++row)
                EXPECT_NE(table->GetCell(row, column), nullptr) << "row " << row << " column " << column;
    }
    // The chain's columns at x = 0.1 are 3^k tenths: column k puts in
    // (3^k - 3)/2 column formulas, which up to column 8 is few enough to
    // prove the value (the cells of x put in count nowhere).
    const DataTable* chain = doc.Lines[doc.Lines.count - 1].table;
    EXPECT_EQ(Narrow(chain->GetCell(1, 8)), "656.1");
    EXPECT_EQ(Narrow(chain->GetCell(1, 9)), "not proven");
    EXPECT_EQ(Narrow(chain->GetCell(1, 15)), "not proven");
}

// A formula column's cells where the formula reads cells without a number
// (a text, an empty cell, a text such as 3x whose start reads as a number)
// or compares a text column with a text: each case is a heading and its
// cells, the truths counted by hand. Such a cell has no value, a comparison
// with it holds false, an aggregate's row that reads it counts nowhere,
// and texts compare as texts (an empty one neither equal nor unequal).
TEST_F(DataTableTest, CellsReadingCellsWithoutANumberShowOnlyWhatTheirProofBacks)
{
    const std::string none = "not a number";
    const struct {
        std::u16string heading;
        std::vector<std::string> cells;
    } cases[] = {
        {u"=N*2", {"8", none, "12", none, none}},
        {u"=N>5", {"0", "0", "1", "0", "0"}},
        {u"=Sum(N)", {"10", "10", "10", "10", "10"}},
        {u"=Count(N)", {"2", "2", "2", "2", "2"}},
        {u"=W+1", {none, none, none, none, none}},
        {u"=Count(1,W=\"fig\")", {"2", "2", "2", "2", "2"}},
        {u"=Count(1,notequal(W,\"fig\"))", {"2", "2", "2", "2", "2"}},
        {u"=Sum(N,W=\"fig\")", {"6", "6", "6", "6", "6"}},
        {u"=(W=\"fig\")*N", {"0", none, "6", none, none}},
        {u"=(N=6)*2", {"0", "0", "2", "0", "0"}},
        {u"=(W=\"fig\")*2", {"0", "0", "2", "2", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.heading.c_str()));
        doc.FreeLines();
        doc.Init(nullptr);
        DataTable* table = Make({{"N", "4", "", "6", "3x", "abc"}, {"W", "pear", "", "fig", "fig", "7"}, {}});
        table->AppendCellText(c.heading.c_str(), static_cast<int32_t>(c.heading.size()));
        table->Normalise();
        table->ParseHeaderFormulas(&doc);
        table->PrepareHeaderFormulas(&doc);
        ASSERT_NE(table->columns[2]->computedFormula, nullptr);
        for (DataTableColumn* column : table->columns)
            column->ParseValues();
        doc.ClassifyAllTableColumns();
        doc.RebuildTableFunctions();
        table->ComputeFormulaColumns(&doc);
        EXPECT_EQ(Column(table, 2), c.cells);
    }
}

}  // namespace
