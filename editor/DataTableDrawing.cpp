// How a table is drawn in the equation pane: its focus frame, computed
// columns shaded, the grid, the headers (texts in bold, formulas typeset)
// and the data cells of the shown rows; its selections; its header
// formulas laid out; and its own scroll bar windows.
#include "document/DataTable.h"
#include "editor/TableEditing.h"

#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "drawing/ClipRegionSaver.h"
#include "drawing/DrawingPort.h"
#include "editor/COndrelView.h"
#include "editor/EditorStateLife.h"
#include "editor/EquationViewServices.h"
#include "editor/LineWrapping.h"
#include "editor/TypesetDriver.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "platform/PortDC.h"
#include "platform/SystemFont.h"

#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

constexpr ColorRef kGridGrey = 0x808080;
constexpr ColorRef kComputedShade = 0xE0E0E0;
// 0x98AACD in the window system's order.
constexpr ColorRef kFocusFrame = 0xCDAA98;
constexpr ColorRef kCellText = 0x000000;

void Line(PortDC* dc, int x0, int y0, int x1, int y1)
{
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
}

void TextAtBaseline(PortDC* dc, int x, int y, const char16_t* text, FontHandle font)
{
    if (!text || !*text)
        return;
    FontHandle old = dc->SelectFont(font);
    const uint32_t align = dc->TextAlign();
    dc->SetTextAlign(kTextAlignBaseline);
    dc->SetBackgroundMode(BackgroundMode::Transparent);
    dc->SetTextColor(kCellText);
    dc->TextOut(x, y, text, static_cast<int32_t>(std::char_traits<char16_t>::length(text)));
    dc->SetTextAlign(align);
    dc->SelectFont(old);
}

ShortRect Rect(int32_t top, int32_t left, int32_t bottom, int32_t right)
{
    ShortRect r;
    SetShortRect(r, top, left, bottom, right);
    return r;
}

void FillClipped(PortDC* dc, ShortRect r, const ShortRect& clip, ColorRef colour)
{
    ShortRect inside;
    if (IntersectShortRects(r, clip, inside))
        dc->FillRect(inside, colour);
}

}  // namespace

// Draws the table from its current measures: RemeasureColumns and UpdateScrollBars run first, so
// the column widths, the shown rows and the bar thicknesses read below are current. Each column is
// then drawn in four passes, and x moves right by that column's width after each one.
void DataTable::Draw(int32_t currentRow, int32_t currentColumn, int32_t editMode, const IndexList* selection)
{
    PortDC* dc = GetPortDC();
    if (!dc)
        return;
    RemeasureColumns();
    UpdateScrollBars();
    const int32_t height = Height();
    const int32_t headerHeight = HeaderHeight();
    const int32_t shownWidth = VisibleWidth();

    // The focus frame around the table and its bars.
    if (owner && owner->documentReady && editMode != 0) {
        PortPen old = dc->SelectPen(PortPen{PenStyle::Solid, 4, kFocusFrame, true});
        // The frame lies 2 pixels outside the table and its bars. With left 10, shownWidth 200 and
        // a row bar 16 thick, right is 10+200+17+2 = 229; with no row bar it is 10+200+1+2 = 213.
        const int32_t right = left + shownWidth + (rowScrollBar ? rowScrollBar->thickness + 1 : 1) + 2;
        const int32_t bottom = top + height + (columnScrollBar ? columnScrollBar->thickness : 1) + 2;
        dc->MoveTo(left - 2, top - 2);
        dc->LineTo(right, top - 2);
        dc->LineTo(right, bottom);
        dc->LineTo(left - 2, bottom);
        dc->LineTo(left - 2, top - 2);
        dc->SelectPen(old);
    }

    const ShortRect clip = VisibleRect();
    ClipRegionSaver saver(clip, true);
    PortPen oldPen = dc->SelectPen(PortPen{PenStyle::Solid, 1, kGridGrey, false});
    const int32_t first = FirstVisibleRow();
    const int32_t last = LastVisibleRow();
    // Off-pane cells are judged against the owner's equation pane, or against the table's own
    // visible rect when it has no owner.
    const ShortRect pane = owner ? owner->equationPaneRect : clip;
    // The cell lock is held until the method returns, so every column's cells are read under it.
    MutexLock hold(cellLock);
    // Columns start at the scroll position's left, so scrolled-off columns lie left of the clip:
    // with left 10 and position 50, the first column starts at -40.
    int32_t x = left - ColumnPosition();
    for (int32_t i = 0; i < columns.count; ++i) {
        DataTableColumn* column = columns[i];
        const int32_t w = column->width;
        // In column editing, a selected column is not shaded, so its highlight is not painted
        // over.
        const bool selectedColumn = editMode == EditTableColumns && selection && IndexListContains(*selection, i);
        // 1. A computed column's data area is shaded, selected rows aside.
        if (IsComputedColumn(i)) {
            // In row editing, each shown row is filled alone so that selected rows can be skipped.
            // k counts shown rows from 0: with headerHeight 20 and rowHeight 18, k = 2 gives y =
            // top+56.
            if (editMode == EditTableRows) {
                for (int32_t row = first, k = 0; row <= last; ++row, ++k) {
                    if (selection && IndexListContains(*selection, row))
                        continue;
                    const int32_t y = top + headerHeight + rowHeight * k;
                    FillClipped(dc, Rect(y, x, y + rowHeight, x + w), clip, kComputedShade);
                }
            } else if (!selectedColumn) {
                FillClipped(dc, Rect(top + headerHeight, x, top + height, x + w), clip, kComputedShade);
            }
        }
        // 2. The grid.
        dc->MoveTo(x + w, top);
        dc->LineTo(x + w, top + height);
        dc->LineTo(x, top + height);
        dc->LineTo(x, top);
        dc->LineTo(x + w, top);
        // Row tops from the measures taken above: asking each row of each
        // column would measure every column again.
        for (int32_t row = first, k = 0; row <= last; ++row, ++k) {
            const int32_t y = top + headerHeight + rowHeight * k;
            Line(dc, x, y, x + w, y);
        }
        // 3. The header.
        const bool editingHeader = editMode == EditTextOrCell && currentRow == 0 && currentColumn == i;
        if (column->headerFormula) {
            DrawFormulaState(column->headerFormula, GetEquationView(), dc);
        } else if (!editingHeader && column->cells.count > 0 && column->cells[0]) {
            const char16_t* text = column->cells[0];
            const int32_t textWidth = TableTextWidth(text, fontSize, true);
            // The header text is centred in the column: with w 100 and textWidth 40 it starts at
            // x+30.
            TextAtBaseline(dc, x + (w - textWidth) / 2, top + headerAscent + 5, text, TableFont(fontSize, true));
        }
        // 4. The data cells of the shown rows.
        for (int32_t row = first, k = 0; row <= last && row < column->cells.count; ++row, ++k) {
            if (editMode == EditTextOrCell && row == currentRow && i == currentColumn)
                continue;
            const int32_t baseline = top + headerHeight + rowHeight * k + fontSize + 2;
            // Rows whose baseline lies more than a row above or below the pane are skipped.
            if (baseline < pane.top - rowHeight || baseline > pane.bottom + rowHeight)
                continue;
            TextAtBaseline(dc, x + 5, baseline, column->cells[row], TableFont(fontSize, false));
        }
        x += w;
    }
    dc->SelectPen(oldPen);
}

// Each listed column is filled over the table's full height, shifted by the scroll position.
// Indices outside the columns are skipped.
void DataTable::DrawColumnSelection(const IndexList& list)
{
    PortDC* dc = GetPortDC();
    if (!dc)
        return;
    const ShortRect clip = VisibleRect();
    const int32_t p = ColumnPosition();
    for (int32_t column : list) {
        if (column < 0 || column >= columns.count)
            continue;
        FillClipped(dc, Rect(top, ColumnLeft(column) - p, top + Height(), ColumnRight(column) - p), clip,
                    HighlightColor());
    }
}

// Row 0 is the header. Rows out of range, or data rows not visible in the first visible column,
// are skipped. The fill spans the visible width and starts 4 pixels above the cell's text rect.
void DataTable::DrawRowSelection(const IndexList& list)
{
    PortDC* dc = GetPortDC();
    if (!dc)
        return;
    const ShortRect clip = VisibleRect();
    const bool headerSelected = IndexListContains(list, 0);
    const int32_t headerBottom = top + HeaderHeight();
    for (int32_t row : list) {
        if (row < 0 || row >= RowCount() || (row > 0 && !IsCellVisible(row, FirstVisibleColumn())))
            continue;
        ShortRect r = CellTextRect(row, 0);
        int32_t rowTop = r.top - 4;
        // Unless the header is selected too, a fill never reaches above the header's bottom, so a
        // row scrolled partly under the header does not cover it.
        if (!headerSelected)
            rowTop = std::max(rowTop, headerBottom);
        FillClipped(dc, Rect(rowTop, left, r.bottom - 4, left + VisibleWidth()), clip, HighlightColor());
    }
}

namespace {

// Measures a header formula by making its state current, relaying it out with no wrap width, and
// then restoring the state that was current before. Height and depth are rounded, so 12.4 gives 12
// and 12.5 gives 13. A state with no root gives 0 above and 0 below.
void LayoutTableHeader(DocState* doc, EditorState* state, int32_t top, int32_t left, int32_t* width, int32_t* above,
                       int32_t* below)
{
    EditorState* saved = GetCurrentEditorState();
    state->originV = SaturateToShort(top);
    state->originH = SaturateToShort(left);
    state->wrapWidth = kNoWrapWidth;
    // Clearing layoutValid makes RelayoutFormula lay the formula out anew at the new origin.
    state->layoutValid = 0;
    state->document = doc;
    MakeEditorStateCurrent(state, GetEquationView());
    RelayoutFormula();
    *width = static_cast<int32_t>(GetFormulaWidth());
    const LayoutBox* box = state->root ? state->root->Box() : nullptr;
    *above = box ? static_cast<int32_t>(box->height + 0.5f) : 0;
    *below = box ? static_cast<int32_t>(box->depth + 0.5f) : 0;
    // The previous state is restored even when it is null, but it is made current with the view
    // again only when one existed.
    SetCurrentEditorState(saved);
    if (saved)
        MakeEditorStateCurrent(saved, GetEquationView());
}

// Returns nullptr when there is no equation view. Each later value of the bar scrolls the table
// and repaints the pane.
WindowHandle CreateTableScrollBar(DataTable* table, bool vertical)
{
    QWidget* pane = GetEquationView();
    if (!pane)
        return nullptr;
    auto* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, pane);
    bar->setPageStep(1);
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [table, vertical](int value) {
        table->SetScrollPosition(vertical, value);
        RedrawEquationPane();
    });
    bar->show();
    return bar;
}

void SetTableScrollRange(WindowHandle bar, int32_t maximum, int32_t position)
{
    auto* b = qobject_cast<QScrollBar*>(bar);
    if (!b)
        return;
    // Signals stay blocked while the range and value are set, so a position the table itself
    // reports is not sent back to it and causes no repaint. A negative maximum becomes 0.
    QSignalBlocker quiet(b);
    b->setRange(0, std::max(maximum, 0));
    b->setValue(position);
}

}  // namespace

void RegisterTableDrawingHooks()
{
    DocumentHooks& hooks = GetDocumentHooks();
    hooks.layoutTableHeader = &LayoutTableHeader;
    hooks.createTableScrollBar = &CreateTableScrollBar;
    hooks.destroyTableScrollBar = [](WindowHandle bar) {
        // Its table is going: no more reports from it.
        bar->disconnect();
        bar->hide();
        // deleteLater leaves the actual delete to the event loop.
        bar->deleteLater();
    };
    hooks.setTableScrollRange = &SetTableScrollRange;
    // Placed without repainting: this runs inside the pane's layout, which
    // may be inside its paint.
    hooks.placeTableScrollBar = [](WindowHandle bar, int32_t x, int32_t y, int32_t length, bool vertical) {
        // The bar's thickness comes from the style's scroll bar extent. It is returned so the
        // caller can reserve room for the bar.
        const int32_t thickness = bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
        if (vertical)
            bar->setGeometry(x, y, thickness, length);
        else
            bar->setGeometry(x, y, length, thickness);
        return thickness;
    };
}
