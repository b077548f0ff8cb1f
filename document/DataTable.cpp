// The table model: columns, rows, cells, headers and column kinds.
#include "document/DataTable.h"

#include "CoreUtilities/TextEncoding.h"
#include "CoreUtilities/WideString.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "document/DocumentReader.h"
#include "document/DocumentTask.h"
#include "evaluation/CompiledFormula.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/TreeRewrite.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

bool IndexListContains(const IndexList& list, int32_t index)
{
    return std::find(list.begin(), list.end(), index) != list.end();
}

void IndexListAdd(IndexList* list, int32_t index)
{
    if (!IndexListContains(*list, index))
        list->Push(index);
}

// Walks backward so that RemoveAt's shift never skips an entry; every copy of the index goes.
void IndexListRemove(IndexList* list, int32_t index)
{
    for (int32_t i = list->count - 1; i >= 0; --i) {
        if ((*list)[i] == index)
            list->RemoveAt(i);
    }
}

int32_t IndexListMin(const IndexList& list)
{
    // An empty list gives 0, the same as a list whose smallest entry is 0.
    return list.count == 0 ? 0 : *std::min_element(list.begin(), list.end());
}

namespace {

bool IsEmptyText(const char16_t* text)
{
    // A null text and an empty one both count as empty.
    return !text || !*text;
}

void FreeCellText(char16_t* text)
{
    std::free(text);
}

// A copy of the first n units; null for n <= 0 or when the heap refuses.
char16_t* CopyText(const char16_t* text, int32_t n)
{
    return text && n > 0 ? WideDuplicateN(text, static_cast<size_t>(n)) : nullptr;
}

void FreeHeaderFormula(EditorState* state)
{
    if (state)
        FreeLineFormula(state);
}

}  // namespace

// ---- Columns ----

void DataTableColumn::Init()
{
    *this = DataTableColumn{};
}

void DataTableColumn::Free()
{
    // Leaves the column empty but usable: values is reset to null, so the next ReserveValues
    // allocates afresh.
    for (char16_t* text : cells)
        FreeCellText(text);
    cells.Clear();
    FreeHeaderFormula(headerFormula);
    headerFormula = nullptr;
    FreeTree(computedFormula);
    computedFormula = nullptr;
    FreeTree(valueSource);
    valueSource = nullptr;
    delete compiled;
    compiled = nullptr;
    delete[] values;
    values = nullptr;
    valueCount = 0;
}

// 0 undecided, 1 numbers, 2 text, judged from row 1, the first row under the heading: cells
// {"time", "3.5"} give 1 and {"name", "abc"} give 2. A header formula answers 1 without storing
// it, and an empty row 1 answers 0 so that the kind is settled once data arrives; a stored kind is
// returned without the cells being read again.
int32_t DataTableColumn::GetKind()
{
    if (kind != 0)
        return kind;
    if (headerFormula)
        return 1;
    if (cells.count < 2 || IsEmptyText(cells[1]))
        return 0;
    kind = IsNumberText(cells[1]) ? 1 : 2;
    return kind;
}

bool DataTableColumn::ReserveValues()
{
    // The array is kept when it already has a slot per cell; otherwise it is replaced by one of
    // max(cells, 1) slots, all NAN, and the old one is freed only after the new allocation
    // succeeds.
    if (values && valueCount >= cells.count)
        return true;
    auto* grown = new (std::nothrow) double[std::max(cells.count, 1)];
    if (!grown)
        return false;
    delete[] values;
    values = grown;
    valueCount = std::max(cells.count, 1);
    std::fill(values, values + valueCount, NAN);
    return true;
}

void DataTableColumn::ParseCellValue(int32_t i)
{
    // Indices outside the array or the cells are ignored; an empty cell reads as NAN.
    if (i >= 0 && i < valueCount && i < cells.count)
        values[i] = cells[i] ? ParseNumberText(cells[i]) : NAN;
}

void DataTableColumn::ParseValues()
{
    if (!ReserveValues())
        return;
    // Row 0, the heading, is parsed along with the data.
    for (int32_t i = 0; i < cells.count; ++i)
        ParseCellValue(i);
}

// ---- Tables ----

DataTable* NewDataTable(DocState* doc)
{
    auto* table = new (std::nothrow) DataTable;
    if (!table)
        return nullptr;
    table->owner = doc;
    table->SetFontSize(kDefaultTableFontSize);
    return table;
}

void DataTable::Free()
{
    for (DataTableColumn* column : columns) {
        column->Free();
        delete column;
    }
    columns.Clear();
    const DocumentHooks& hooks = GetDocumentHooks();
    for (TableScrollBar** bar : {&rowScrollBar, &columnScrollBar}) {
        if (*bar && (*bar)->window && hooks.destroyTableScrollBar)
            hooks.destroyTableScrollBar((*bar)->window);
        delete *bar;
        *bar = nullptr;
    }
}

void FreeDataTable(DocLine* line)
{
    if (!line->table)
        return;
    line->table->Free();
    delete line->table;
    line->table = nullptr;
}

// Column 0's length stands for the table's, and it counts the heading row.
int32_t DataTable::RowCount() const
{
    return columns.count == 0 ? 0 : columns[0]->cells.count;
}

void DataTable::NextCell(int32_t& row, int32_t& column) const
{
    // Row by row: past the last column it wraps to column 0 of the next row, with no bound on the
    // row.
    if (++column < columns.count)
        return;
    column = 0;
    ++row;
}

void DataTable::PreviousCell(int32_t& row, int32_t& column) const
{
    if (--column >= 0)
        return;
    column = std::max(columns.count - 1, 0);
    // From row 0 it wraps to the last row: with 3 columns and 5 rows, (0, 0) becomes (4, 2).
    row = row > 0 ? row - 1 : std::max(RowCount() - 1, 0);
}

void DataTable::SetFontSize(int32_t size)
{
    fontSize = std::clamp(size, 1, 400);
    // One and a half times the size plus 2, in whole units: 12 gives 6 + 12 + 2 = 20, 13 gives 21.
    rowHeight = fontSize / 2 + fontSize + 2;
    for (DataTableColumn* column : columns) {
        if (column->headerFormula) {
            column->headerFormula->tableFontSize = static_cast<int16_t>(fontSize);
            // The header formula lays itself out again at the new size.
            column->headerFormula->layoutValid = 0;
        }
    }
}

bool DataTable::InsertColumn(int32_t index)
{
    auto* column = new (std::nothrow) DataTableColumn;
    if (!column)
        return false;
    // The new column has no cells; EnsureColumn and FillColumnCells give it rows.
    index = std::clamp(index, 0, columns.count);
    if (columns.InsertAt(index, column) != 0) {
        delete column;
        return false;
    }
    return true;
}

bool DataTable::AppendColumn()
{
    return InsertColumn(columns.count);
}

bool DataTable::FillColumnCells(int32_t index)
{
    if (index < 0 || index >= columns.count)
        return false;
    // Its length is copied from column 0, or from column 1 when column 0 is the new one: with
    // column 0 holding 5 cells, a new column 2 gets 5 empty cells. With no neighbour it gets one
    // cell.
    const int32_t from = index == 0 ? 1 : 0;
    const int32_t rows = from < columns.count ? columns[from]->cells.count : 1;
    DataTableColumn* column = columns[index];
    while (column->cells.count < std::max(rows, 1)) {
        if (column->cells.Push(nullptr) != 0)
            return false;
    }
    return true;
}

bool DataTable::EnsureColumn(int32_t index)
{
    // Only an index equal to the column count grows the table, by one column; any other index only
    // says whether that column exists.
    if (index != columns.count)
        return index >= 0 && index < columns.count;
    return AppendColumn() && FillColumnCells(index);
}

bool DataTable::AppendHeaderColumn()
{
    if (!AppendColumn())
        return false;
    // The new column holds only its heading cell.
    return columns[columns.count - 1]->cells.Push(nullptr) == 0;
}

bool DataTable::InsertRow(int32_t index)
{
    bool ok = true;
    for (DataTableColumn* column : columns) {
        // Each column clamps the index to its own length; if one insertion fails the others keep
        // their new row and false is returned.
        int32_t at = std::clamp(index, 0, column->cells.count);
        if (column->cells.InsertAt(at, nullptr) != 0)
            ok = false;
    }
    return ok;
}

void DataTable::EnsureRow(int32_t row, bool fit)
{
    bool added = false;
    for (DataTableColumn* column : columns) {
        // Only columns whose length equals row, that is a row just past their end, gain a cell.
        if (column->cells.count != row)
            continue;
        if (!added && owner)
            CancelDocumentTask(owner);
        if (column->cells.Push(nullptr) == 0)
            added = true;
    }
    if (!added)
        return;
    // A record that reads the whole document back still holds; the row
    // goes with it.
    if (owner && !owner->undo.snapshotText)
        owner->undo.kind = UndoNone;
    // fit asks FitRows to fit the rows after an addition; nothing happens when no column grew.
    if (fit)
        FitRows();
}

int32_t DataTable::DeleteRow(int32_t row)
{
    for (DataTableColumn* column : columns) {
        if (row < 0 || row >= column->cells.count)
            continue;
        FreeCellText(column->cells[row]);
        column->cells.RemoveAt(row);
    }
    const int32_t left = RowCount();
    // The row left to select: with 4 rows, deleting row 3 leaves 3 and gives 2; an empty table
    // gives -1.
    return left == 0 ? -1 : std::min(left - 1, row);
}

int32_t DataTable::DeleteColumn(int32_t column)
{
    // An index out of range still gives one clamped to the columns: with 3 columns, 5 gives 2 and
    // -1 gives 0.
    if (column < 0 || column >= columns.count)
        return columns.count == 0 ? -1 : std::min(columns.count - 1, std::max(column, 0));
    columns[column]->Free();
    delete columns[column];
    columns.RemoveAt(column);
    return columns.count == 0 ? -1 : std::min(columns.count - 1, column);
}

bool DataTable::IsEmpty() const
{
    return columns.count == 0 || columns[0]->cells.count == 0;
}

bool DataTable::IsRowEmpty(int32_t row) const
{
    for (const DataTableColumn* column : columns) {
        // A heading formula makes row 0 count as filled, though SetHeaderFormula leaves its cell
        // empty.
        if (row == 0 && column->headerFormula)
            return false;
        if (row >= 0 && row < column->cells.count && !IsEmptyText(column->cells[row]))
            return false;
    }
    return true;
}

bool DataTable::HasOnlyFirstHeader() const
{
    // True when there are at least two columns, none has a header formula and only column 0 has
    // heading text.
    if (columns.count < 2)
        return false;
    for (int32_t i = 0; i < columns.count; ++i) {
        if (columns[i]->headerFormula)
            return false;
        const bool named = !IsEmptyText(GetCell(0, i));
        if (named != (i == 0))
            return false;
    }
    return true;
}

bool DataTable::IsComputedColumn(int32_t column) const
{
    if (column < 0 || column >= columns.count)
        return false;
    return columns[column]->headerFormula || columns[column]->computedFormula;
}

bool DataTable::IsTextColumn(int32_t column) const
{
    return column >= 0 && column < columns.count && columns[column]->GetKind() == 2;
}

const char16_t* DataTable::GetCell(int32_t row, int32_t column) const
{
    if (column < 0 || column >= columns.count)
        return nullptr;
    const DataTableColumn* c = columns[column];
    return row >= 0 && row < c->cells.count ? c->cells[row] : nullptr;
}

void DataTable::SetCell(char16_t* text, int32_t row, int32_t column)
{
    // The cell takes the text over; out of range, the text is freed at once.
    if (column < 0 || column >= columns.count || row < 0 || row >= columns[column]->cells.count) {
        FreeCellText(text);
        return;
    }
    DataTableColumn* c = columns[column];
    FreeCellText(c->cells[row]);
    c->cells[row] = text;
    c->needsMeasure = 1;
}

void DataTable::SetCellText(const char16_t* text, int32_t n, int32_t row, int32_t column)
{
    // n units are copied; n of 0 or less leaves the cell empty.
    SetCell(CopyText(text, n), row, column);
}

void DataTable::AppendCellText(const char16_t* text, int32_t n)
{
    // Cells go to the last column only, so a table is filled column by column; the first column is
    // made when there is none.
    if (columns.count == 0 && !AppendColumn())
        return;
    char16_t* copy = CopyText(text, n);
    // The copy is freed when the push fails.
    if (columns[columns.count - 1]->cells.Push(copy) != 0)
        FreeCellText(copy);
}

void AppendCellBytes(DataTable* table, const char* bytes, int32_t length, bool newColumn, bool utf8)
{
    if (newColumn && !table->AppendColumn())
        return;
    // A cell keeps its text as a text block does.
    const std::u16string wide = DecodeFileText(bytes, length > 0 ? static_cast<size_t>(length) : 0, utf8);
    // An empty decoding still appends an empty cell, so the column grows by one row for each call.
    if (wide.empty()) {
        table->AppendCellText(nullptr, 0);
        return;
    }
    table->AppendCellText(wide.c_str(), static_cast<int32_t>(wide.size()));
}

void DataTable::SetHeaderFormula(int32_t column, EditorState* state)
{
    if (column < 0 || column >= columns.count) {
        FreeHeaderFormula(state);
        return;
    }
    DataTableColumn* c = columns[column];
    // Passing the state the column already holds does not free it; a null state removes and frees
    // the column's formula.
    if (c->headerFormula != state)
        FreeHeaderFormula(c->headerFormula);
    c->headerFormula = state;
    if (state) {
        state->tableFontSize = static_cast<int16_t>(fontSize);
        state->layoutValid = 0;
        // The formula takes the heading's place, so the heading text in row 0 is freed.
        if (c->cells.count > 0) {
            FreeCellText(c->cells[0]);
            c->cells[0] = nullptr;
        }
    }
    // Marked for measuring and computing, with or without a formula.
    c->needsMeasure = 1;
    c->needsCompute = 1;
}

EditorState* DataTable::GetColumnHeader(int32_t column, const char16_t** headerText) const
{
    // Both the heading text and the formula are reported; either may be null.
    if (headerText)
        *headerText = GetCell(0, column);
    return column >= 0 && column < columns.count ? columns[column]->headerFormula : nullptr;
}

bool DataTable::Normalise()
{
    if (columns.count == 0 && !AppendColumn())
        return false;
    // Every column is padded with empty cells to the longest one, at least one row long: lengths 3
    // and 5 both become 5.
    int32_t longest = 1;
    for (const DataTableColumn* column : columns)
        longest = std::max(longest, column->cells.count);
    for (DataTableColumn* column : columns) {
        while (column->cells.count < longest) {
            if (column->cells.Push(nullptr) != 0)
                return false;
        }
    }
    return true;
}

namespace {

// A header formula holding the parsed tree; null (the tree freed) when no
// editor state can be had.
EditorState* NewHeaderFormula(DocState* doc, FormulaNode* tree)
{
    // Making the line formula may change the current editor state; the saved one is put back so
    // that it is the same after the call.
    EditorState* saved = GetCurrentEditorState();
    EditorState* state = NewLineFormula(doc, doc ? doc->GraphPaneWindow : nullptr);
    SetCurrentEditorState(saved);
    if (!state) {
        FreeTree(tree);
        return nullptr;
    }
    ReplaceNode(tree, state->root);
    state->current = state->root;
    return state;
}

}  // namespace

void DataTable::ParseHeaderFormulas(DocState* doc)
{
    for (int32_t i = 0; i < columns.count; ++i) {
        DataTableColumn* column = columns[i];
        const char16_t* text = GetCell(0, i);
        if (column->headerFormula || IsEmptyText(text))
            continue;
        // A column that holds data keeps it, and its heading as written,
        // whatever the heading reads as (x1, time(s)): as a formula it would
        // be computed over its cells and saved without them.
        bool data = false;
        for (int32_t row = 1; row < column->cells.count && !data; ++row)
            data = !IsEmptyText(column->cells[row]);
        if (data)
            continue;
        FormulaNode* tree = nullptr;
        // A number keeps its text as typed: as a formula it would show and be
        // saved with the display's digits.
        if (text[0] == u'=')
            tree = ParseFormulaWideString(text + 1);
        else if (!IsIdentifierText(text) && !IsNumberText(text))
            tree = ParseFormulaWideString(text);
        // A heading that does not parse stays as text.
        if (!tree)
            continue;
        if (EditorState* state = NewHeaderFormula(doc, tree))
            SetHeaderFormula(i, state);
    }
}

void DataTable::LocalizeDecimalPoints()
{
    const char16_t separator = GetLocaleDecimalSeparator();
    // Nothing changes where the locale's separator is the point.
    if (separator == u'.')
        return;
    for (DataTableColumn* column : columns) {
        // Only number columns, and only their data rows from row 1; the heading is left as
        // written.
        if (column->GetKind() != 1)
            continue;
        for (int32_t row = 1; row < column->cells.count; ++row) {
            char16_t* text = column->cells[row];
            char16_t* point = text ? const_cast<char16_t*>(WideFindChar(text, u'.')) : nullptr;
            // Only the first point in each cell is replaced: "3.5" becomes "3,5" under a comma
            // locale.
            if (point)
                *point = separator;
        }
    }
}

void DataTable::MarkAllColumnsForMeasure()
{
    // Under cellLock, as MarkColumnsForRecompute sets its marks.
    MutexLock hold(cellLock);
    for (DataTableColumn* column : columns)
        column->needsMeasure = 1;
}

void DataTable::MarkColumnsForRecompute()
{
    // The document task reads and clears the marks.
    MutexLock hold(cellLock);
    for (DataTableColumn* column : columns) {
        if (column->headerFormula || column->computedFormula)
            column->needsCompute = 1;
    }
}

void DataTable::CollectHeaderNames(GrowArray<const char16_t*>* list) const
{
    for (int32_t i = 0; i < columns.count; ++i) {
        const char16_t* text = GetCell(0, i);
        // The list holds the cells' own texts, not copies, so they last only until those cells
        // change.
        if (!IsEmptyText(text))
            list->Push(text);
    }
}

// ---- Texts ----

bool IsNumberText(const char16_t* text)
{
    if (!text)
        return false;
    // Spaces or tabs, a sign, digits, one point ('.' or the locale's separator), more digits, an
    // exponent, spaces or tabs: " -.5e3 " passes, while "." and "1e" fail, and "1,5" passes only
    // where the separator is a comma.
    const char16_t separator = GetLocaleDecimalSeparator();
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const char16_t* p = text;
    while (*p == u' ' || *p == u'\t')
        ++p;
    if (*p == u'+' || *p == u'-')
        ++p;
    int32_t digits = 0;
    for (; digit(*p); ++p)
        ++digits;
    if (*p == u'.' || *p == separator)
        ++p;
    for (; digit(*p); ++p)
        ++digits;
    if (*p == u'E' || *p == u'e') {
        ++p;
        if (*p == u'+' || *p == u'-')
            ++p;
        if (!digit(*p))
            return false;
        while (digit(*p))
            ++p;
    }
    while (*p == u' ' || *p == u'\t')
        ++p;
    // At least one digit before the exponent is needed, and nothing may follow the trailing
    // blanks.
    return *p == 0 && digits > 0;
}

bool IsIdentifierText(const char16_t* text)
{
    if (IsEmptyText(text))
        return false;
    for (const char16_t* p = text; *p; ++p) {
        // IsNameChar is told whether the character is the first, so the first may be judged apart
        // from the rest.
        if (!IsNameChar(*p, p == text))
            return false;
    }
    return true;
}

// ---- By table line ----

namespace {

DataTable* TableOf(const DocLine* line)
{
    // Null for any line that is not a table, so each accessor below returns its default: 0, null
    // or kDefaultTableFontSize.
    return line && line->kind == DocLineTable ? line->table : nullptr;
}

}  // namespace

const char16_t* GetTableCellText(const DocLine* line, int32_t row, int32_t column)
{
    DataTable* table = TableOf(line);
    return table ? table->GetCell(row, column) : nullptr;
}

EditorState* GetTableColumnHeader(const DocLine* line, int32_t column, const char16_t** headerText)
{
    DataTable* table = TableOf(line);
    if (!table) {
        // Cleared too, so a caller never reads a text pointer that was left unset.
        if (headerText)
            *headerText = nullptr;
        return nullptr;
    }
    return table->GetColumnHeader(column, headerText);
}

int32_t GetTableColumnCount(const DocLine* line)
{
    DataTable* table = TableOf(line);
    return table ? table->columns.count : 0;
}

int32_t GetTableTop(const DocLine* line)
{
    DataTable* table = TableOf(line);
    return table ? table->top : 0;
}

int32_t GetTableBottom(const DocLine* line)
{
    DataTable* table = TableOf(line);
    // The table's top plus its height; 0 for a line that is not a table.
    return table ? table->top + table->Height() : 0;
}

int32_t GetTableFontSize(const DocLine* line)
{
    DataTable* table = TableOf(line);
    return table ? table->fontSize : kDefaultTableFontSize;
}

int32_t GetTableDisplayRows(const DocLine* line)
{
    DataTable* table = TableOf(line);
    return table ? table->displayRows : 0;
}

void SetTableDisplayRows(DocLine* line, int32_t n)
{
    if (DataTable* table = TableOf(line))
        table->SetDisplayRows(n);
}

int32_t GetTableRowCount(const DocLine* line)
{
    DataTable* table = TableOf(line);
    return table ? table->RowCount() : 0;
}
