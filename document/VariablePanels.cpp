// The variables panel and the range panel: layout, drawing, hit geometry and
// the caret and selection of the edited cell.
#include "document/DocState.h"

#include "CoreUtilities/SmallNumerics.h"
#include "document/DocumentHooks.h"
#include "document/PanelCellText.h"
#include "document/ParameterValues.h"
#include "drawing/ClipRegionSaver.h"
#include "drawing/DrawingPort.h"
#include "drawing/TextFont.h"
#include "formula/NameRegistry.h"
#include "platform/NumberText.h"
#include "platform/PortDC.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

// One font serves every panel measurement and drawing; it is made on the first call and never
// freed, so the reference it returns stays good for the program's life.
TextFont& PanelFont()
{
    static TextFont* font = new TextFont("Times New Roman", 12, false, false);
    return *font;
}

// The width of the first n characters, copied out so that the measuring call gets a terminated
// text; zero or a negative n measures nothing.
float TextWidth(const char16_t* text, int32_t n)
{
    if (n <= 0)
        return 0;
    std::u16string part(text, static_cast<size_t>(n));
    return MeasureTextWidth(part.c_str(), PanelFont());
}

// A single character measured on its own; CaretFrom adds these up, while MeasureFrom measures
// whole prefixes through TextWidth.
float CharWidth(char16_t c)
{
    const char16_t text[2] = {c, 0};
    return MeasureTextWidth(text, PanelFont());
}

int16_t ToX(float x)
{
    return SaturateToShort(static_cast<int32_t>(std::lround(x)));
}

void Redraw()
{
    if (GetDocumentHooks().redrawEquationPane)
        GetDocumentHooks().redrawEquationPane();
}

// The x of character n of a text that starts at column x.
int32_t MeasureFrom(int32_t column, const char16_t* text, int32_t n)
{
    // Clamping means an n past the end gives the x just after the last character, and a negative n
    // gives the column itself.
    n = std::clamp(n, 0, PanelTextLength(text));
    return column + static_cast<int32_t>(std::lround(TextWidth(text, n)));
}

// The text's length when x lies beyond its end less half its last
// character; else the first character whose middle lies right of x.
int32_t CaretFrom(int32_t column, const char16_t* text, int32_t x)
{
    // Example with column 100 and two characters 6 wide each: the end is 112, so any x above 109
    // gives 2; x 104 gives 1, since the first middle, 103, is left of it and the second, 109,
    // right of it; x 102 gives 0.
    const int32_t length = PanelTextLength(text);
    if (length == 0)
        return 0;
    const float end = column + TextWidth(text, length);
    if (x > end - CharWidth(text[length - 1]) / 2)
        return length;
    float left = static_cast<float>(column);
    for (int32_t i = 0; i < length; ++i) {
        const float w = CharWidth(text[i]);
        if (left + w / 2 > x)
            return i;
        left += w;
    }
    return length;
}

// Overwrites the cell's text with the value written out using the panel's unit prefixes; whatever
// was typed in that buffer is lost.
void FormatCellValue(char16_t* text, double value)
{
    FormatNumberWithPrefix(text, kPanelCellUnits, nullptr, value);
}

// The variable's name as the panel shows it.
std::u16string VariableLabel(uint32_t key)
{
    // Keys below 256 show as the one character with that code; any other key takes its name from
    // SymbolName, or shows nothing when it has none.
    if (key < 256)
        return std::u16string(1, static_cast<char16_t>(key));
    const char16_t* name = SymbolName(key);
    return name ? std::u16string(name) : std::u16string();
}

// The pen is moved first; callers then go on with DrawTextAtPen from wherever this leaves the pen,
// without moving it again.
void DrawAt(int32_t x, int32_t y, const char16_t* text)
{
    PortMoveTo(x, y);
    DrawTextAtPen(text, PanelFont(), GetPortDC());
}

// The captions that tell the coordinate ranges from the parameter ranges
// where both groups show the same letter (a 4D view's u and v axes beside a
// surface's u and v parameters).
constexpr char16_t kAxesCaption[] = u"axes";
constexpr char16_t kParametersCaption[] = u"parameters";
// Rows below this index are the coordinate ranges and rows from it on the parameter ranges; among
// the coordinate rows, 4 to 6 carry a prime in their label.
constexpr int32_t kFirstParameterRow = 10;

// The panel's lines from the top: each used row's line, and the captions'
// (-1 for none).
struct RangePanelLines {
    int32_t count = 0;
    // Lines count from the top, starting at 0; an unused row keeps 0, and the layout and drawing
    // skip it.
    int32_t lineOfRow[kRangeRows] = {};
    int32_t axesCaption = -1, parametersCaption = -1;
};

RangePanelLines LayRangePanelLines(const PanelBlock& p, bool view4D)
{
    bool shared = false;
    for (int32_t a = 0; a < kFirstParameterRow; ++a) {
        // Primed rows read apart already.
        if (!p.rangeRows[a].used || (a >= 4 && a <= 6))
            continue;
        for (int32_t b = kFirstParameterRow; b < kRangeRows; ++b)
            shared = shared || (p.rangeRows[b].used && RangeRowLetter(view4D, a) == RangeRowLetter(view4D, b));
    }
    RangePanelLines lines;
    for (int32_t r = 0; r < kRangeRows; ++r) {
        if (!p.rangeRows[r].used)
            continue;
        if (shared && r < kFirstParameterRow && lines.axesCaption < 0)
            lines.axesCaption = lines.count++;
        if (shared && r >= kFirstParameterRow && lines.parametersCaption < 0)
            lines.parametersCaption = lines.count++;
        lines.lineOfRow[r] = lines.count++;
    }
    return lines;
}

// An empty rectangle gives way to the other; otherwise the result is the smallest rectangle
// holding both, built in ShortRect's top, left, bottom, right order.
ShortRect Union(const ShortRect& a, const ShortRect& b)
{
    if (IsShortRectEmpty(a))
        return b;
    if (IsShortRectEmpty(b))
        return a;
    return ShortRect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                     std::max(a.right, b.right)};
}

}  // namespace

// False, with a zero rectangle, when HasNoPanelRows holds or the equation pane has no area;
// otherwise the box around both panels, which share the pane's bottom and meet where the value
// panel's right edge is the range panel's left.
bool DocState::GetPanelsRect(ShortRect* rect) const
{
    if (HasNoPanelRows() || IsShortRectEmpty(equationPaneRect)) {
        *rect = ShortRect{0, 0, 0, 0};
        return false;
    }
    *rect = Union(panels.rangePanelRect, panels.valuePanelRect);
    return true;
}

// The baseline of row i counted up from the bottom, 0 being the lowest, set the descent plus 2
// pixels above the range panel's bottom. Example with bottom 400, row height 15 and descent 3: row
// 0 at 395, row 1 at 380. Value cells use it too, since both panels end at the pane's bottom.
int32_t DocState::PanelRowY(int32_t i) const
{
    return panels.rangePanelRect.bottom - i * panels.rowHeight - panels.descent - 2;
}

// The flag clears first, so a draw runs this again only once something sets it anew. The range
// panel is laid out even with no range rows, because the value panel hangs off its left edge and
// PanelRowY reads its bottom; with no rows a is 1 and b is 0, so it is at most one pixel wide.
void DocState::LayoutVariablePanels()
{
    panelsNeedLayout = false;
    PanelBlock& p = panels;
    const RangePanelLines lines = LayRangePanelLines(panels, Graphs && Graphs->Shows4DView());
    const int32_t rows = lines.count;
    // Only the first kValueCells variables get cells.
    const int32_t variables = Variables ? std::min(Variables->count, kValueCells) : 0;
    if (rows == 0 && variables == 0) {
        p.rangePanelRect = p.valuePanelRect = ShortRect{0, 0, 0, 0};
        return;
    }
    const TextFont& font = PanelFont();
    p.ascent = static_cast<int32_t>(std::lround(font.Ascent()));
    p.descent = static_cast<int32_t>(std::lround(font.Descent()));
    // A row is exactly ascent plus descent tall, each rounded to whole pixels, with no gap between
    // rows.
    p.rowHeight = p.ascent + p.descent;
    // The width of w is the slot each label gets, before the colon on the range side and before
    // the equals sign on the value side.
    const float wW = CharWidth(u'w'), wColon = CharWidth(u':'), wSpace = CharWidth(u' '), wDot = CharWidth(u'.'),
                wEquals = CharWidth(u'=');

    const ShortRect& pane = equationPaneRect;
    const int32_t right = pane.right - 5;
    // The panels start no further left than about the pane's middle. Example with a pane from 0 to
    // 600: right is 595 and leftAtFirst is 300.
    const int32_t leftAtFirst = right - (pane.right - pane.left) / 2 + 5;
    // a becomes the widest label slot, colon, space and lower-bound text; b the widest three dots,
    // two spaces and upper-bound text.
    float a = 1, b = 0;
    for (PanelBlock::RangeRow& row : p.rangeRows) {
        if (!row.used)
            continue;
        // The cell being typed into keeps its text, taken or not.
        const bool typing =
            EditMode == EditRangeCell && &row == &p.rangeRows[std::clamp(currentRangeRow, 0, kRangeRows - 1)];
        for (int32_t side = 0; side < 2; ++side) {
            // Cells marked edited keep their text as well; every other cell is rewritten from its
            // value on each layout.
            if (!row.edited[side] && !(typing && side == (currentRangeSide != 0)))
                FormatCellValue(row.text[side], row.value[side]);
        }
        a = std::max(a, TextWidth(row.text[0], PanelTextLength(row.text[0])) + wW + wColon + wSpace);
        b = std::max(b, TextWidth(row.text[1], PanelTextLength(row.text[1])) + 3 * wDot + 2 * wSpace);
    }
    if (lines.parametersCaption >= 0)
        b = std::max(b, TextWidth(kParametersCaption, PanelTextLength(kParametersCaption)) - a);
    // The panel is a plus b wide from the right edge, but never starts left of leftAtFirst.
    const int32_t left = std::max(leftAtFirst, right - static_cast<int32_t>(std::lround(a + b)));
    // Its height is that of the taller column, range lines or variables, plus 2 pixels, ending at
    // the pane's bottom.
    SetShortRect(p.rangePanelRect, pane.bottom - std::max(rows, variables) * p.rowHeight - 2, left, pane.bottom,
                 right);
    // d is where the dots begin: one space after the widest lower-bound part.
    const float d = left + a + wSpace;
    for (int32_t r = 0; r < kRangeRows; ++r) {
        PanelBlock::RangeRow& row = p.rangeRows[r];
        if (!row.used)
            continue;
        const int32_t y = PanelRowY(rows - 1 - lines.lineOfRow[r]);
        // The two cells meet one and a half dots into the dots, so a click on the first dot goes
        // to the lower bound and one further right to the upper bound.
        const int32_t split = ToX(d + 1.5f * wDot);
        // The lower-bound cell reaches back over the label, so a click on the label also lands in
        // that cell.
        SetShortRect(row.cellRect[0], y - p.ascent, left, y + p.descent, split);
        SetShortRect(row.cellRect[1], y - p.ascent, split, y + p.descent, ToX(d + b));
    }

    if (variables > 0) {
        float widest = 0;
        for (int32_t i = 0; i < variables; ++i) {
            PanelBlock::ValueCell& cell = p.valueCells[i];
            if (!cell.edited && !(EditMode == EditValueCell && i == currentValueCell))
                FormatCellValue(cell.text, cell.value);
            widest = std::max(widest, TextWidth(cell.text, PanelTextLength(cell.text)));
        }
        const int32_t valueRight = p.rangePanelRect.left;
        // Room for two spaces, the label slot, the equals sign, the widest value and 20 pixels
        // more, ending where the range panel starts.
        const int32_t valueLeft = valueRight - static_cast<int32_t>(std::lround(2 * wSpace + wW + wEquals + widest + 20));
        // At least the rows' own height, so that the panel holds its top cell.
        const int32_t pitch = std::max(13, p.rowHeight);
        // The pitch sizes only the panel; the cells below are placed by PanelRowY at the row
        // height.
        SetShortRect(p.valuePanelRect, pane.bottom - pitch * variables - 2, valueLeft, pane.bottom, valueRight);
    } else {
        p.valuePanelRect = ShortRect{0, 0, 0, 0};
    }
    p.valueEqualsX = ToX(p.valuePanelRect.left + wW + wSpace);
    p.valueTextX = ToX(p.valueEqualsX + wEquals + wSpace);
    p.rangeLabelX = p.rangePanelRect.left;
    p.rangeColonX = ToX(p.rangeLabelX + wW);
    p.rangeMinX = ToX(p.rangeColonX + wColon + wSpace);
    p.rangeDotsX = ToX(d);
    // rangeMaxX lies past three dots and a space, the width of the "... " drawn at rangeDotsX.
    p.rangeMaxX = ToX(d + 3 * wDot + wSpace);
    // Cell 0 is the highest: i of 0 maps to PanelRowY(variables - 1).
    for (int32_t i = 0; i < variables; ++i) {
        const int32_t y = PanelRowY(variables - 1 - i);
        SetShortRect(p.valueCells[i].rect, y - p.ascent, p.valuePanelRect.left, y + p.descent,
                     p.valuePanelRect.right);
    }
}

void DocState::DrawVariablePanels()
{
    // A pending layout runs first, so the rectangles and x positions used below match the current
    // rows and values.
    if (panelsNeedLayout)
        LayoutVariablePanels();
    PanelBlock& p = panels;
    const int32_t variables = Variables ? std::min(Variables->count, kValueCells) : 0;
    // The range panel is laid out whenever there is a line or a variable, so an empty one leaves
    // nothing to draw.
    if (IsShortRectEmpty(p.rangePanelRect) || HasNoPanelRows())
        return;
    ClipRegionSaver clip(equationPaneRect);
    PortEraseRect(p.rangePanelRect);
    if (!IsShortRectEmpty(p.valuePanelRect))
        PortEraseRect(p.valuePanelRect);

    // Set again only when a caret bar is drawn; a selection leaves it false.
    p.caretShown = false;
    if (documentReady && (EditMode == EditValueCell || EditMode == EditRangeCell)) {
        const bool value = EditMode == EditValueCell;
        const ShortRect cell = value ? p.valueCells[std::clamp(currentValueCell, 0, kValueCells - 1)].rect
                                     : p.rangeRows[std::clamp(currentRangeRow, 0, kRangeRows - 1)]
                                           .cellRect[currentRangeSide != 0];
        // Positions come from the cell's live text, so the caret and selection follow what has
        // been typed.
        auto xOf = [&](int32_t n) {
            return value ? MeasureValueCell(currentValueCell, n) : MeasureRangeCell(currentRangeRow, currentRangeSide, n);
        };
        const int32_t start = std::min(panelCaret, panelAnchor), end = std::max(panelCaret, panelAnchor);
        ShortRect mark;
        // An empty selection shows a one-pixel caret bar just left of the character's x, shifted
        // one pixel up, by inverting the pixels there.
        if (start == end) {
            const int32_t x = xOf(start);
            SetShortRect(mark, cell.top - 1, x - 1, cell.bottom - 1, x);
            PortInvertRect(mark);
            p.caretShown = true;
        } else if (PortDC* dc = GetPortDC()) {
            SetShortRect(mark, cell.top - 1, xOf(start), cell.bottom - 1, xOf(end));
            dc->FillRect(mark, GetHighlightColor());
        }
    }

    PortSetDefaultColors();
    PortSetTransparentTextBack();
    // Text sits on its baseline, matching PanelRowY, which gives baselines rather than cell tops.
    PortSetBaselineTextAlign();
    const bool view4D = Graphs && Graphs->Shows4DView();
    // Lines are worked out again from the rows and the view the same way the layout did, so
    // captions and rows land on the lines their cells were sized for.
    const RangePanelLines lines = LayRangePanelLines(p, view4D);
    for (const auto& [line, caption] : {std::pair{lines.axesCaption, kAxesCaption},
                                        std::pair{lines.parametersCaption, kParametersCaption}}) {
        if (line >= 0)
            DrawAt(p.rangeLabelX, PanelRowY(lines.count - 1 - line), caption);
    }
    for (int32_t r = 0; r < kRangeRows; ++r) {
        const PanelBlock::RangeRow& row = p.rangeRows[r];
        if (!row.used)
            continue;
        const int32_t y = PanelRowY(lines.count - 1 - lines.lineOfRow[r]);
        // The row's letter, with a prime added for rows 4 to 6; the last slot keeps the text
        // terminated.
        char16_t label[3] = {RangeRowLetter(view4D, r), 0, 0};
        if (r >= 4 && r <= 6)
            label[1] = u'\'';
        DrawAt(p.rangeLabelX, y, label);
        DrawAt(p.rangeColonX, y, u": ");
        // The lower bound continues from the pen after ": ", and the upper bound likewise after
        // "... ".
        DrawTextAtPen(row.text[0], PanelFont(), GetPortDC());
        DrawAt(p.rangeDotsX, y, u"... ");
        DrawTextAtPen(row.text[1], PanelFont(), GetPortDC());
    }
    const float wW = CharWidth(u'w');
    for (int32_t i = 0; i < variables; ++i) {
        const int32_t y = PanelRowY(variables - 1 - i);
        const std::u16string label = VariableLabel(static_cast<uint32_t>((*Variables)[i].key));
        const float w = MeasureTextWidth(label.c_str(), PanelFont());
        // The name is right-aligned in the label slot. Example with w 9 wide and a name 6 wide:
        // drawn 3 pixels in from the panel's left edge.
        DrawAt(p.valuePanelRect.left + static_cast<int32_t>(std::lround(wW - w)), y, label.c_str());
        DrawAt(p.valueEqualsX, y, u"= ");
        DrawTextAtPen(p.valueCells[i].text, PanelFont(), GetPortDC());
    }
}

// The x of character n in a range cell, measured from the lower or the upper bound's column; any
// nonzero side means the upper one.
int32_t DocState::MeasureRangeCell(int32_t row, int32_t side, int32_t n)
{
    row = std::clamp(row, 0, kRangeRows - 1);
    side = side != 0;
    return MeasureFrom(side ? panels.rangeMaxX : panels.rangeMinX, panels.rangeRows[row].text[side], n);
}

int32_t DocState::MeasureValueCell(int32_t cell, int32_t n)
{
    cell = std::clamp(cell, 0, kValueCells - 1);
    return MeasureFrom(panels.valueTextX, panels.valueCells[cell].text, n);
}

int32_t DocState::RangeCellCaretAt(int32_t row, int32_t side, int32_t x)
{
    row = std::clamp(row, 0, kRangeRows - 1);
    side = side != 0;
    return CaretFrom(side ? panels.rangeMaxX : panels.rangeMinX, panels.rangeRows[row].text[side], x);
}

int32_t DocState::ValueCellCaretAt(int32_t cell, int32_t x)
{
    cell = std::clamp(cell, 0, kValueCells - 1);
    return CaretFrom(panels.valueTextX, panels.valueCells[cell].text, x);
}

// Unused rows are skipped, since their rectangles are not laid out; the first matching cell wins.
bool DocState::RangeCellAt(ShortPoint point, int32_t* row, int32_t* side) const
{
    for (int32_t r = 0; r < kRangeRows; ++r) {
        if (!panels.rangeRows[r].used)
            continue;
        for (int32_t s = 0; s < 2; ++s) {
            if (PointInShortRect(point, panels.rangeRows[r].cellRect[s])) {
                *row = r;
                *side = s;
                return true;
            }
        }
    }
    return false;
}

// Only cells of existing variables count; -1 when the point is on none.
int32_t DocState::ValueCellAt(ShortPoint point) const
{
    const int32_t variables = Variables ? std::min(Variables->count, kValueCells) : 0;
    for (int32_t i = 0; i < variables; ++i) {
        if (PointInShortRect(point, panels.valueCells[i].rect))
            return i;
    }
    return -1;
}

// A double click selects the cell's whole text; a click puts the caret, and
// the anchor of a drag, at the character under it.
static void PlaceCellCaret(DocState& doc, const char16_t* text, int32_t column, ShortPoint point, bool doubleClick)
{
    // A double click puts the caret at 0 and the anchor at the end; later drags move only the
    // caret, so the anchor stays where the click put it.
    if (doubleClick) {
        doc.panelCaret = 0;
        doc.panelAnchor = PanelTextLength(text);
    } else {
        doc.panelCaret = doc.panelAnchor = CaretFrom(column, text, point.h);
    }
    Redraw();
}

void DocState::BeginRangeCellEdit(int32_t row, int32_t side, ShortPoint point, bool doubleClick)
{
    currentRangeRow = std::clamp(row, 0, kRangeRows - 1);
    currentRangeSide = side != 0;
    EditMode = EditRangeCell;
    PlaceCellCaret(*this, panels.rangeRows[currentRangeRow].text[currentRangeSide],
                   currentRangeSide ? panels.rangeMaxX : panels.rangeMinX, point, doubleClick);
}

void DocState::BeginValueCellEdit(int32_t cell, ShortPoint point, bool doubleClick)
{
    currentValueCell = std::clamp(cell, 0, kValueCells - 1);
    EditMode = EditValueCell;
    PlaceCellCaret(*this, panels.valueCells[currentValueCell].text, panels.valueTextX, point, doubleClick);
}

bool DocState::DragSelectRangeCell(ShortPoint point)
{
    // True only when the caret moved; the pane redraws either way.
    const int32_t at = RangeCellCaretAt(currentRangeRow, currentRangeSide, point.h);
    const bool changed = at != panelCaret;
    panelCaret = at;
    Redraw();
    return changed;
}

bool DocState::DragSelectValueCell(ShortPoint point)
{
    const int32_t at = ValueCellCaretAt(currentValueCell, point.h);
    const bool changed = at != panelCaret;
    panelCaret = at;
    Redraw();
    return changed;
}

bool DocState::HasCellSelection() const
{
    return (EditMode == EditValueCell || EditMode == EditRangeCell) && panelCaret != panelAnchor;
}

// NaN when no cell is being edited. Range cells are read through EvaluateRangeCellText with this
// document; value cells through ReadTypedNumber, giving NaN unless it stores a value.
double DocState::EditedCellNumber()
{
    switch (EditMode) {
    case EditRangeCell:
        return EvaluateRangeCellText(
            panels.rangeRows[std::clamp(currentRangeRow, 0, kRangeRows - 1)].text[currentRangeSide != 0], this);
    case EditValueCell: {
        double value = NAN;
        ReadTypedNumber(panels.valueCells[std::clamp(currentValueCell, 0, kValueCells - 1)].text, &value);
        return value;
    }
    default: return NAN;
    }
}

// Infinities count as not a number as well as NaN. A range bound must also make a drawable range
// with the other bound, which row.value[currentRangeSide == 0] picks.
DocState::CellRefusal DocState::EditedCellRefusal()
{
    // The parts a range is cut into at the finest (a surface's grid, a
    // curve's samples), each of which must be a step its values can take.
    constexpr double kRangeParts = 1000;
    const double value = EditedCellNumber();
    if (!std::isfinite(value))
        return CellNotANumber;
    if (EditMode == EditRangeCell) {
        const PanelBlock::RangeRow& row = panels.rangeRows[std::clamp(currentRangeRow, 0, kRangeRows - 1)];
        if (!IsDrawableRange(value, row.value[currentRangeSide == 0], kRangeParts))
            return CellNotDrawable;
    }
    return CellTaken;
}

// Only the first call for a cell keeps a record; later calls for the same mode, index and side
// return early, so the record holds the value from before the first change. Other modes leave the
// record untouched. The variable is copied under VariablesLock.
void DocState::NoteCellBeforeEdit()
{
    CellBeforeEdit& before = cellBeforeEdit;
    const int32_t row = std::clamp(currentRangeRow, 0, kRangeRows - 1);
    const int32_t cell = std::clamp(currentValueCell, 0, kValueCells - 1);
    const int32_t side = currentRangeSide != 0;
    const bool range = EditMode == EditRangeCell;
    if ((EditMode != EditRangeCell && EditMode != EditValueCell) ||
        (before.mode == EditMode && before.index == (range ? row : cell) && before.side == (range ? side : 0)))
        return;
    before = CellBeforeEdit{};
    before.mode = EditMode;
    before.index = range ? row : cell;
    before.side = range ? side : 0;
    before.value = range ? panels.rangeRows[row].value[side] : panels.valueCells[cell].value;
    before.edited = range ? panels.rangeRows[row].edited[side] : panels.valueCells[cell].edited;
    if (!range) {
        MutexLock hold(VariablesLock);
        before.hasVariable = Variables && cell < Variables->count;
        if (before.hasVariable)
            before.variable = (*Variables)[cell];
    }
}

// Nothing changes unless the record is for the current mode, cell and side and the value has since
// changed; only then is the layout flagged and graphing stopped.
void DocState::RestoreCellBeforeEdit()
{
    const CellBeforeEdit& before = cellBeforeEdit;
    if (before.mode != EditMode)
        return;
    if (EditMode == EditRangeCell) {
        const int32_t row = std::clamp(currentRangeRow, 0, kRangeRows - 1);
        const int32_t side = currentRangeSide != 0;
        PanelBlock::RangeRow& r = panels.rangeRows[row];
        if (before.index != row || before.side != side || before.value == r.value[side])
            return;
        r.value[side] = before.value;
        r.edited[side] = before.edited;
        if (GetDocumentHooks().setRangeValue)
            GetDocumentHooks().setRangeValue(this, row, side, before.value);
    } else if (EditMode == EditValueCell) {
        const int32_t cell = std::clamp(currentValueCell, 0, kValueCells - 1);
        PanelBlock::ValueCell& valueCell = panels.valueCells[cell];
        if (before.index != cell || before.value == valueCell.value)
            return;
        valueCell.value = before.value;
        valueCell.edited = before.edited;
        MutexLock hold(VariablesLock);
        // The variable goes back only while the same key still sits in that slot; a parameter with
        // that key is restored too.
        if (before.hasVariable && Variables && cell < Variables->count &&
            (*Variables)[cell].key == before.variable.key) {
            (*Variables)[cell] = before.variable;
            const int32_t remembered = Parameters ? FindParameterValue(*Parameters, before.variable.key) : -1;
            if (remembered >= 0)
                (*Parameters)[remembered] = before.variable;
        }
    } else {
        return;
    }
    panelsNeedLayout = true;
    StopGraphing();
}

void DocState::RefuseCellText()
{
    // An accepted number only drops the record; a refused one restores the earlier value and
    // rewrites the cell's text from it, so the typed text is discarded.
    if (EditedCellRefusal() == CellTaken) {
        cellBeforeEdit = CellBeforeEdit{};
        return;
    }
    RestoreCellBeforeEdit();
    cellBeforeEdit = CellBeforeEdit{};
    if (EditMode == EditRangeCell) {
        PanelBlock::RangeRow& row = panels.rangeRows[std::clamp(currentRangeRow, 0, kRangeRows - 1)];
        FormatCellValue(row.text[currentRangeSide != 0], row.value[currentRangeSide != 0]);
    } else if (EditMode == EditValueCell) {
        PanelBlock::ValueCell& cell = panels.valueCells[std::clamp(currentValueCell, 0, kValueCells - 1)];
        FormatCellValue(cell.text, cell.value);
    }
    panelsNeedLayout = true;
}

void DocState::SelectAllInField()
{
    switch (EditMode) {
    // RefreshEditState runs whether or not the hook is set.
    case EditFormula:
        if (GetDocumentHooks().selectEntireFormula && CurrentFormula())
            GetDocumentHooks().selectEntireFormula(CurrentFormula());
        RefreshEditState();
        break;
    case EditValueCell:
        // Caret at 0 and anchor at the end, as a double click does.
        panelCaret = 0;
        panelAnchor = PanelTextLength(panels.valueCells[std::clamp(currentValueCell, 0, kValueCells - 1)].text);
        Redraw();
        break;
    case EditRangeCell:
        panelCaret = 0;
        panelAnchor = PanelTextLength(
            panels.rangeRows[std::clamp(currentRangeRow, 0, kRangeRows - 1)].text[currentRangeSide != 0]);
        Redraw();
        break;
    default:
        // A text block's box selects its own text.
        break;
    }
}
