// Where a table's columns, rows and bands lie in the equation pane, which
// cell a point names, how wide each column must be, and the table's own
// scroll bars while it shows only some rows or columns.
#include "document/DataTable.h"

#include "CoreUtilities/WideString.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "formula/EditorState.h"
#include "platform/SystemFont.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

const DocumentHooks& Hooks()
{
    return GetDocumentHooks();
}

}  // namespace

// Keeps one cached font per weight in two static slots. A slot is rebuilt only when the requested
// size differs, and the old handle is deleted then. A returned handle therefore stays usable only
// until the next call for the same weight at another size.
FontHandle TableFont(int32_t size, bool bold)
{
    static FontHandle fonts[2] = {nullptr, nullptr};
    static int32_t sizes[2] = {0, 0};
    const int k = bold ? 1 : 0;
    if (!fonts[k] || sizes[k] != size) {
        if (fonts[k])
            DeleteSystemFont(fonts[k]);
        fonts[k] = CreateSystemFont(FontSpec{"Times New Roman", -size, 0, bold ? 700 : 400, false});
        sizes[k] = size;
    }
    return fonts[k];
}

namespace {

// Sums the per-character advances of the whole string in the table font. Returns 0 for null or
// empty text, or when no font could be made.
int32_t TextWidth(const char16_t* text, int32_t size, bool bold)
{
    if (!text || !*text)
        return 0;
    FontHandle font = TableFont(size, bold);
    if (!font)
        return 0;
    const int32_t n = static_cast<int32_t>(WideLength(text));
    std::vector<int32_t> dx(static_cast<size_t>(n));
    GetSystemFontAdvances(font, text, n, dx.data());
    int32_t width = 0;
    for (int32_t a : dx)
        width += a;
    return width;
}

ShortRect MakeRect(int32_t top, int32_t left, int32_t bottom, int32_t right)
{
    ShortRect r;
    SetShortRect(r, top, left, bottom, right);
    return r;
}

}  // namespace

int32_t TableTextWidth(const char16_t* text, int32_t size, bool bold)
{
    return TextWidth(text, size, bold);
}

// ---- Measures ----

int32_t DataTable::HeaderHeight()
{
    // Returns the header band's height and, as a side effect, stores its ascent in headerAscent.
    // CellEditorRect and LayoutHeaders read that field, so this must run first. The ascent is at
    // least fontSize, and each header formula's ascent plus 3 can raise it. The descent is at
    // least fontSize/2. For example, with fontSize 12 and no header formulas: 12 + 6 + 6 = 24.
    int32_t above = fontSize;
    int32_t below = fontSize / 2;
    for (const DataTableColumn* column : columns) {
        if (!column->headerFormula)
            continue;
        above = std::max(above, column->headerAbove + 3);
        below = std::max(below, column->headerBelow);
    }
    headerAscent = above;
    return above + below + 6;
}

int32_t DataTable::FullHeight()
{
    // RowCount includes header row 0, so only rows - 1 data rows add height. For example, 5 rows
    // of height 16 give the header plus 64.
    const int32_t rows = RowCount();
    return HeaderHeight() + (rows < 2 ? 0 : (rows - 1) * rowHeight);
}

bool DataTable::ShowsAllRows()
{
    // Scroll bars are refreshed first because they are kept in step with displayRows. A
    // displayRows of 0 means every row is shown.
    UpdateScrollBars();
    return displayRows == 0 || displayRows >= RowCount();
}

bool DataTable::ShowsAllColumns()
{
    // A visibleWidth of 0 means no width limit.
    UpdateScrollBars();
    return visibleWidth == 0 || visibleWidth >= TotalWidth();
}

int32_t DataTable::TotalWidth() const
{
    int32_t width = 0;
    for (const DataTableColumn* column : columns)
        width += column->width;
    return width;
}

int32_t DataTable::Height()
{
    if (ShowsAllRows())
        return FullHeight();
    // displayRows counts the header row too, so displayRows - 1 data rows fit below the band.
    return HeaderHeight() + (displayRows - 1) * rowHeight;
}

int32_t DataTable::HeightWithScrollBar()
{
    const int32_t height = Height();
    // Adds the column bar's stored thickness, which PlaceScrollBars sets.
    return height + (columnScrollBar ? columnScrollBar->thickness : 0);
}

int32_t DataTable::ColumnLeft(int32_t i) const
{
    // The left edge is the running sum of widths from left. Any i past the last column yields the
    // table's right edge, and any i of 0 or less yields left.
    int32_t x = left;
    for (int32_t k = 0; k < i && k < columns.count; ++k)
        x += columns[k]->width;
    return x;
}

int32_t DataTable::ColumnRight(int32_t i) const
{
    // Out-of-range columns add no width, so their right edge equals their left.
    return ColumnLeft(i) + (i >= 0 && i < columns.count ? columns[i]->width : 0);
}

int32_t DataTable::RowPosition() const
{
    // Returns 0 with no bar, and clamps negative positions to 0.
    return rowScrollBar ? std::max(rowScrollBar->position, 0) : 0;
}

int32_t DataTable::ColumnPosition() const
{
    return columnScrollBar ? std::max(columnScrollBar->position, 0) : 0;
}

int32_t DataTable::FirstVisibleRow()
{
    // Row 0 is the header, so the first data row is 1 when unscrolled, and bar position p shows
    // row p + 1. A negative position is repaired in place.
    if (ShowsAllRows() || !rowScrollBar)
        return 1;
    if (rowScrollBar->position < 0)
        rowScrollBar->position = 0;
    return rowScrollBar->position + 1;
}

int32_t DataTable::LastVisibleRow()
{
    const int32_t rows = RowCount();
    if (ShowsAllRows())
        return rows - 1;
    // For example, with 20 rows, displayRows 5 and position 15: the first row is 16, and the last
    // is min(16+4, 20) - 1 = 19.
    return std::min(FirstVisibleRow() + displayRows - 1, rows) - 1;
}

int32_t DataTable::FirstVisibleColumn()
{
    const int32_t position = ColumnPosition();
    if (ShowsAllColumns() || position == 0)
        return 0;
    // Returns the column that contains the scroll offset: the one before the first whose relative
    // left edge passes it. For example, with widths 50, 50, 50 and position 60, column 2's left
    // (100) is the first past 60, so the result is 1.
    for (int32_t i = 0; i < columns.count; ++i) {
        if (ColumnLeft(i) - left > position)
            return std::max(i - 1, 0);
    }
    return columns.count - 1;
}

int32_t DataTable::LastVisibleColumn()
{
    if (ShowsAllColumns())
        return columns.count - 1;
    const int32_t position = ColumnPosition();
    const int32_t shown = VisibleWidth();
    // A column that is only partly cut off still counts as visible. For example, with widths 50,
    // 50, 50, position 60 and 80 shown: column 2's right edge is 150 - 60 = 90 > 80, so the result
    // is 2.
    for (int32_t i = 0; i < columns.count; ++i) {
        if (ColumnRight(i) - left - position > shown)
            return i;
    }
    return columns.count - 1;
}

int32_t DataTable::VisibleWidth()
{
    if (!ShowsAllColumns())
        return visibleWidth;
    return TotalWidth();
}

int32_t DataTable::RowTop(int32_t row)
{
    // The header sits 4 below top. Data rows are placed relative to the first visible row, so rows
    // scrolled above it get tops above the band.
    if (row == 0)
        return top + 4;
    return top + HeaderHeight() + (row - FirstVisibleRow()) * rowHeight + 4;
}

int32_t DataTable::RowAtY(int32_t y)
{
    // y is measured from top + 2, and points inside the header band give row 0. For example, with
    // header 24, rowHeight 16 and y = top + 50: (48 - 24) / 16 = 1, giving FirstVisibleRow() + 1.
    // Points below the table give rows past the end; callers clamp or reject them.
    const int32_t offset = y - (top + 2);
    const int32_t header = HeaderHeight();
    if (offset < header)
        return 0;
    return FirstVisibleRow() + (offset - header) / rowHeight;
}

// ---- Rectangles ----

ShortRect DataTable::CellTextRect(int32_t row, int32_t column)
{
    // The rectangle is shifted left by the horizontal scroll. Header text is inset 2 on each side;
    // data text is inset 5 on the left and 3 on the right.
    const int32_t p = ColumnPosition();
    const int32_t rowTop = RowTop(row);
    if (row == 0)
        return MakeRect(rowTop, ColumnLeft(column) - p + 2, rowTop + HeaderHeight(), ColumnRight(column) - p - 2);
    return MakeRect(rowTop, ColumnLeft(column) - p + 5, rowTop + rowHeight, ColumnRight(column) - p - 3);
}

ShortRect DataTable::CellEditorRect(int32_t row, int32_t column)
{
    ShortRect r = CellTextRect(row, column);
    int32_t rectTop = r.top;
    // A plain-text header has no formula baseline, so its editor is dropped to the band's
    // baseline.
    if (row == 0 && !(column >= 0 && column < columns.count && columns[column]->headerFormula))
        rectTop += headerAscent - fontSize + 3;
    // Adds a nudge that grows with size. For example, fontSize 12 gives 8/6 + 1 = 2; fontSize 18
    // gives 14/6 + 1 = 3, plus 1 for the 13–24 range, so 4.
    rectTop += (fontSize - 4) / 6 + 1;
    if (fontSize >= 13 && fontSize <= 24)
        rectTop += 1;
    r.top = static_cast<int16_t>(rectTop);
    return r;
}

ShortRect DataTable::CellFrameRect(int32_t row, int32_t column)
{
    const int32_t p = ColumnPosition();
    const int32_t rowTop = RowTop(row);
    // The frame reaches 2 above the row top and 1 past the column edges on each side. It uses
    // rowHeight even for header row 0.
    return MakeRect(rowTop - 2, ColumnLeft(column) - p + 1, rowTop + rowHeight - 1, ColumnRight(column) - p + 2);
}

ShortRect DataTable::ScrollBarBand()
{
    const int32_t bottom = top + Height();
    // The strip runs under the visible columns: the bar's thickness plus 6 tall, or just 6 with no
    // column bar.
    return MakeRect(bottom, left, bottom + (columnScrollBar ? columnScrollBar->thickness : 0) + 6, left + VisibleWidth());
}

ShortRect DataTable::VisibleRect()
{
    ShortRect r = MakeRect(top, left, top + Height() + 1, left + VisibleWidth() + 1);
    // The rectangle is clipped to the owner's equation pane when that pane is non-empty, and
    // becomes all zeros when they do not overlap.
    if (owner && !IsShortRectEmpty(owner->equationPaneRect)) {
        ShortRect clipped;
        if (!IntersectShortRects(r, owner->equationPaneRect, clipped))
            return MakeRect(0, 0, 0, 0);
        return clipped;
    }
    return r;
}

// ---- Hit tests ----

bool DataTable::ContainsPoint(ShortPoint p)
{
    // There is no right-hand bound, so any point right of left within the height counts.
    return p.v >= top && p.v <= top + Height() && p.h >= left;
}

bool DataTable::InColumnSelectStrip(ShortPoint p)
{
    // This is a 14-pixel strip just above top (exclusive) across the visible width.
    return p.v > top - 15 && p.v < top && p.h >= left && p.h <= left + VisibleWidth();
}

bool DataTable::InRowSelectStrip(ShortPoint p)
{
    // This is the matching 14-pixel strip just left of the table.
    return p.h > left - 15 && p.h < left && p.v >= top && p.v <= top + Height();
}

bool DataTable::InScrollBarBand(ShortPoint p)
{
    return PointInShortRect(p, ScrollBarBand());
}

bool DataTable::IsCellVisible(int32_t row, int32_t column)
{
    // Header row 0 counts as shown whatever the vertical scroll.
    const bool rowShown = row == 0 || (row >= FirstVisibleRow() && row <= LastVisibleRow());
    return rowShown && column >= FirstVisibleColumn() && column <= LastVisibleColumn();
}

void DataTable::CellAt(ShortPoint p, int32_t* row, int32_t* column)
{
    *row = 0;
    *column = 0;
    // With no columns, the outputs stay 0, 0.
    if (columns.count == 0)
        return;
    int32_t x = left - ColumnPosition();
    int32_t found = columns.count - 1;
    for (int32_t i = 0; i < columns.count; ++i) {
        // A shared edge pixel goes to the earlier column. A point outside every column falls to
        // the last column.
        if (p.h >= x && p.h <= x + columns[i]->width) {
            found = i;
            break;
        }
        x += columns[i]->width;
    }
    *column = found;
    *row = std::clamp(RowAtY(p.v), 0, std::max(columns[found]->cells.count - 1, 0));
}

namespace {

// Mode 0 adds the whole range from the list's smallest index to index, or just index when the list
// is empty. For example, {3} with index 6 adds 3 through 6. Mode 1 toggles index; any other mode
// adds it.
void SelectIndex(IndexList* list, int32_t index, int32_t mode)
{
    switch (mode) {
    case 0: {
        const int32_t from = list->count == 0 ? index : IndexListMin(*list);
        for (int32_t i = std::min(from, index); i <= std::max(from, index); ++i)
            IndexListAdd(list, i);
        break;
    }
    case 1:
        if (IndexListContains(*list, index))
            IndexListRemove(list, index);
        else
            IndexListAdd(list, index);
        break;
    default:
        IndexListAdd(list, index);
        break;
    }
}

}  // namespace

bool DataTable::SelectColumnsAt(IndexList* list, ShortPoint p, int32_t mode)
{
    // Walks the same scrolled edges as CellAt, but reports false for a point outside every column
    // instead of choosing one.
    int32_t x = left - ColumnPosition();
    for (int32_t i = 0; i < columns.count; ++i) {
        if (p.h >= x && p.h <= x + columns[i]->width) {
            SelectIndex(list, i, mode);
            return true;
        }
        x += columns[i]->width;
    }
    return false;
}

bool DataTable::SelectRowsAt(IndexList* list, ShortPoint p, int32_t mode)
{
    // RowAtY can run past the last row, so rows outside 0..RowCount() - 1 are rejected. Header row
    // 0 can be selected.
    const int32_t row = RowAtY(p.v);
    if (row < 0 || row >= RowCount())
        return false;
    SelectIndex(list, row, mode);
    return true;
}

// ---- Layout ----

void DataTable::SetOrigin(int32_t newTop, int32_t newLeft)
{
    top = newTop;
    left = newLeft;
    // Bars are updated before headers because LayoutHeaders reads ColumnPosition, which must
    // already be clamped to the new range.
    PlaceScrollBars();
    LayoutHeaders();
}

void DataTable::LayoutHeaders()
{
    // This is a no-op until the header layout hook is registered.
    if (!Hooks().layoutTableHeader)
        return;
    const int32_t p = ColumnPosition();
    // Measure first: the band's ascent depends on every header. Each
    // column's left is the running sum of the widths before it.
    int32_t x = left - p;
    // First pass: each header is laid out at an unknown baseline to learn its size. MeasureColumn
    // may widen the column before x advances by that width.
    for (int32_t i = 0; i < columns.count; ++i) {
        DataTableColumn* column = columns[i];
        if (column->headerFormula) {
            column->headerFormula->tableFontSize = static_cast<int16_t>(fontSize);
            column->headerFormula->layoutValid = 0;
            Hooks().layoutTableHeader(owner, column->headerFormula, top + 7, x, &column->headerWidth,
                                      &column->headerAbove, &column->headerBelow);
            MeasureColumn(i);
        }
        x += column->width;
    }
    // Called only to refresh headerAscent from the new header sizes.
    HeaderHeight();
    // Then every baseline meets the others, each formula centred.
    x = left - p;
    for (int32_t i = 0; i < columns.count; ++i) {
        DataTableColumn* column = columns[i];
        if (column->headerFormula) {
            // Second pass: shifts each formula so that its ascent plus 3 meets the band ascent,
            // and centres it. For example, ascent 20 with headerAbove 12 gives down 5; width 80
            // with headerWidth 40 gives across 20.
            const int32_t down = headerAscent - column->headerAbove - 3;
            const int32_t across = (column->width - column->headerWidth) / 2;
            column->headerFormula->layoutValid = 0;
            Hooks().layoutTableHeader(owner, column->headerFormula, top + 7 + down, x + across,
                                      &column->headerWidth, &column->headerAbove, &column->headerBelow);
        }
        x += column->width;
    }
}

bool DataTable::MeasureColumn(int32_t i)
{
    if (i < 0 || i >= columns.count)
        return false;
    DataTableColumn* column = columns[i];
    // Width is at least kNewColumnWidth, the header formula's width plus 6, and each non-empty
    // cell's text width plus 8. Row 0 is measured bold.
    int32_t width = kNewColumnWidth;
    if (column->headerFormula)
        width = std::max(width, column->headerWidth + 6);
    // The document task may be swapping computed cells in.
    MutexLock hold(cellLock);
    // Above 1000 cells, only a cell with more characters than any before it is measured. A shorter
    // but wider string can then be missed.
    const bool many = column->cells.count > 1000;
    size_t longest = 0;
    for (int32_t row = 0; row < column->cells.count; ++row) {
        const char16_t* text = column->cells[row];
        if (!text || !*text)
            continue;
        if (many) {
            const size_t length = WideLength(text);
            if (length <= longest)
                continue;
            longest = length;
        }
        width = std::max(width, TextWidth(text, fontSize, row == 0) + 8);
    }
    // Clears the mark that RemeasureColumns checks, and reports whether the width changed.
    column->needsMeasure = 0;
    const bool changed = width != column->width;
    column->width = width;
    return changed;
}

bool DataTable::RemeasureColumns()
{
    bool changed = false;
    for (int32_t i = 0; i < columns.count; ++i) {
        bool marked;
        {
            MutexLock hold(cellLock);
            // The flag is read under the lock in its own scope because MeasureColumn takes
            // cellLock itself.
            marked = columns[i]->needsMeasure != 0;
        }
        if (marked && MeasureColumn(i))
            changed = true;
    }
    return changed;
}

namespace {

// The bar exists exactly while wanted; its range follows.
void KeepBar(DataTable* table, TableScrollBar** bar, bool wanted, int32_t maximum, bool vertical)
{
    const DocumentHooks& hooks = GetDocumentHooks();
    if (!wanted) {
        // When unwanted, the bar's window goes through the hook and the bar itself is freed.
        if (*bar && (*bar)->window && hooks.destroyTableScrollBar)
            hooks.destroyTableScrollBar((*bar)->window);
        delete *bar;
        *bar = nullptr;
        return;
    }
    if (!*bar) {
        *bar = new (std::nothrow) TableScrollBar;
        // If allocation fails, the table carries on as if unscrolled.
        if (!*bar)
            return;
        if (hooks.createTableScrollBar)
            (*bar)->window = hooks.createTableScrollBar(table, vertical);
    }
    (*bar)->maximum = maximum;
    (*bar)->position = std::clamp((*bar)->position, 0, maximum);
    // The position is clamped to the new maximum before the window hears of it.
    if ((*bar)->window && hooks.setTableScrollRange)
        hooks.setTableScrollRange((*bar)->window, maximum, (*bar)->position);
}

}  // namespace

void DataTable::UpdateScrollBars()
{
    const int32_t rows = RowCount();
    // The row bar exists only for 1 < displayRows < rows, and its range is in rows. For example,
    // 20 rows showing 5 give a maximum of 15. The column bar's range is in pixels of hidden width.
    KeepBar(this, &rowScrollBar, displayRows > 1 && displayRows < rows, rows - displayRows, true);
    const int32_t total = TotalWidth();
    KeepBar(this, &columnScrollBar, visibleWidth > 0 && visibleWidth < total, total - visibleWidth, false);
}

void DataTable::PlaceScrollBars()
{
    UpdateScrollBars();
    const DocumentHooks& hooks = GetDocumentHooks();
    if (!hooks.placeTableScrollBar)
        return;
    const int32_t height = Height();
    const int32_t width = VisibleWidth();
    // The row bar stands to the right of the visible width and the column bar under the rows. The
    // hook's returned thickness is kept for HeightWithScrollBar and ScrollBarBand.
    if (rowScrollBar && rowScrollBar->window)
        rowScrollBar->thickness =
            hooks.placeTableScrollBar(rowScrollBar->window, left + width + 1, top, height + 1, true);
    if (columnScrollBar && columnScrollBar->window)
        columnScrollBar->thickness =
            hooks.placeTableScrollBar(columnScrollBar->window, left, top + height, width + 1, false);
}

void DataTable::SetScrollPosition(bool rows, int32_t position)
{
    TableScrollBar* bar = rows ? rowScrollBar : columnScrollBar;
    if (!bar)
        return;
    // Positions are clamped to 0..maximum. Only horizontal moves shift headers, so only they
    // re-lay them. The owner's cell editor is told so that it follows the cell.
    bar->position = std::clamp(position, 0, bar->maximum);
    const DocumentHooks& hooks = GetDocumentHooks();
    if (bar->window && hooks.setTableScrollRange)
        hooks.setTableScrollRange(bar->window, bar->maximum, bar->position);
    if (!rows)
        LayoutHeaders();
    if (owner && hooks.updateTableCellEditor)
        hooks.updateTableCellEditor(owner);
}

void DataTable::ScrollBy(int32_t d)
{
    // The table moves up by d with the document, taking its headers and bars along.
    top -= d;
    LayoutHeaders();
    PlaceScrollBars();
}

void ScrollTableBy(DocLine* line, int32_t d)
{
    // Lines that are not tables are ignored.
    if (line && line->kind == DocLineTable && line->table)
        line->table->ScrollBy(d);
}

void DataTable::ScrollCellIntoView(int32_t row, int32_t column)
{
    if (row > 0 && rowScrollBar) {
        // Scrolling up uses position row - 1 so that row is first. Scrolling down uses position
        // row - displayRows + 1, which makes LastVisibleRow come out as exactly row.
        if (row < FirstVisibleRow())
            SetScrollPosition(true, row - 1);
        else if (row > LastVisibleRow())
            SetScrollPosition(true, row - displayRows + 1);
    }
    if (columnScrollBar && column >= 0 && column < columns.count) {
        // The column's left edge is aligned with the table's left, or its right edge with the
        // visible width.
        if (column < FirstVisibleColumn())
            SetScrollPosition(false, ColumnLeft(column) - left);
        else if (column > LastVisibleColumn())
            SetScrollPosition(false, ColumnRight(column) - visibleWidth - left);
    }
}

void DataTable::FitRows()
{
    // A table taller than kTallestTable is capped to as many rows as fit.
    if (Height() > kTallestTable)
        displayRows = kTallestTable / rowHeight;
    {
        // Graph workers may be reading the values through the table functions.
        MutexLock hold(cellLock);
        for (DataTableColumn* column : columns)
            column->ParseValues();
    }
    // After reparsing, formula columns are marked for recompute, bars follow the row count, and
    // the owner recomputes.
    MarkColumnsForRecompute();
    UpdateScrollBars();
    if (owner)
        owner->Recompute();
}

bool DataTable::DragDisplayRows(ShortPoint p)
{
    const int32_t header = HeaderHeight();
    // A point in the header band gives 1. Otherwise the result is the rows above the point plus 1.
    // For example, header 24, rowHeight 16 and p.v = top + 60 give (60 - 24) / 16 + 1 = 3.
    int32_t rows = p.v - top < header ? 1 : (p.v - top - header) / rowHeight + 1;
    // Reaching every row stores 0, meaning show all.
    if (rows >= RowCount())
        rows = 0;
    const bool changed = rows != displayRows;
    displayRows = rows;
    UpdateScrollBars();
    const DocumentHooks& hooks = GetDocumentHooks();
    // The document is marked modified only when the count actually changed.
    if (changed && hooks.setDocModified)
        hooks.setDocModified(true);
    if (owner && hooks.updateTableCellEditor)
        hooks.updateTableCellEditor(owner);
    return changed;
}
