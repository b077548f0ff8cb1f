// The range panel's rows: what the graph set reports into them, and what the
// user types into their cells and sends back.
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "document/DocumentReader.h"
#include "document/PanelCellText.h"
#include "formula/CopyTree.h"
#include "formula/DocumentQueries.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/SubtreeValue.h"
#include "formula/TreeWalk.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr char16_t kPi = u'\u03C0';
constexpr size_t kRangeFormulaUnits = 255;

void Redraw()
{
    if (GetDocumentHooks().redrawEquationPane)
        GetDocumentHooks().redrawEquationPane();
}

bool IsCellLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || c == kPi;
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The row used after (step 1) or before (step -1) the row, wrapping or not;
// the row itself when there is none.
int32_t NextUsedRow(const PanelBlock& p, int32_t row, int32_t step, bool wrap)
{
    for (int32_t k = 1; k <= kRangeRows; ++k) {
        int32_t r = row + step * k;
        if (wrap)
            r = (r % kRangeRows + kRangeRows) % kRangeRows;
        else if (r < 0 || r >= kRangeRows)
            break;
        if (p.rangeRows[r].used)
            return r;
    }
    return row;
}

}  // namespace

char16_t RangeRowLetter(bool view4DShown, int32_t row)
{
    static constexpr char16_t kLetters[kRangeRows] = {u'x', u'y', u'z', u'v', u'x', u'y', u'z',
                                                      u'r', u'\u03B8', u'\u03C6', u't', u'u', u'v'};
    if (row < 0 || row >= kRangeRows)
        return u'?';
    if (view4DShown && (row == 2 || row == 6))
        return u'u';
    return kLetters[row];
}

bool IsRangeCellChar(char16_t ch)
{
    // A comma is taken in to be refused as it stands: dropped, 1,5 read as 15.
    return (ch >= u'a' && ch <= u'z') || ch == u'(' || ch == u')' || ch == u'*' || ch == u'+' || ch == u'-' ||
        ch == u'/' || ch == u',' || ch == kPi;
}

double EvaluateRangeCellText(const char16_t* text, DocState* doc)
{
    double number = 0;
    if (ReadTypedNumber(text, &number))
        return number;
    // Else a short formula of numbers, pi and the document's variables: 2pi
    // reads as 2*pi and x2 as x*2, but a number's exponent (1e-3) stays its
    // own, as the number rule reads it.
    std::u16string formula;
    const char16_t separator = GetLocaleDecimalSeparator();
    char16_t previous = 0;
    bool inNumber = false;
    for (const char16_t* c = text; *c && formula.size() < kRangeFormulaUnits; ++c) {
        const bool exponent = inNumber && ExponentLength(c) > 0;
        if (!exponent && ((IsDigit(previous) && IsCellLetter(*c)) || (IsCellLetter(previous) && IsDigit(*c))))
            formula += u'*';
        if (*c == kPi)
            formula += u"pi";
        else if (*c == separator)
            formula += u'.';
        else
            formula += *c;
        inNumber = IsDigit(*c) || *c == u'.' || *c == separator || exponent;
        previous = exponent ? u'0' : *c;
    }
    if (formula.size() > kRangeFormulaUnits)
        formula.resize(kRangeFormulaUnits);
    FormulaNode* tree = ParseFormulaWideString(formula.c_str());
    if (!tree)
        return NAN;
    // A name with no value in the document is no number, where evaluating
    // would take it as 1.
    for (PreorderWalk walk(tree); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        if (node->kind == KindVariable && !IsConstantSymbol(node->payload.code) &&
            !std::isfinite(doc->GetVariableValue(node->payload.code)) &&
            !DocDefinesParameter(doc, node->payload.code)) {
            FreeTree(tree);
            return NAN;
        }
    }
    const double value = EvaluateSubtreeReal(tree, doc);
    FreeTree(tree);
    return std::isfinite(value) ? value : NAN;
}

void DocState::SetRangePanelRow(int32_t row, double minimum, double maximum)
{
    if (row < 0 || row >= kRangeRows)
        return;
    panels.rangeDigits = static_cast<int16_t>(DisplayDigits);
    PanelBlock::RangeRow& r = panels.rangeRows[row];
    r.used = true;
    r.value[0] = minimum;
    r.value[1] = maximum;
    panelsNeedLayout = true;
    Redraw();
}

void DocState::ResetRangePanel()
{
    // The t, u and v ranges keep what was typed into them.
    for (int32_t row = 0; row < 10; ++row)
        panels.rangeRows[row].edited[0] = panels.rangeRows[row].edited[1] = false;
    for (int32_t row = 0; row < kRangeRows; ++row) {
        if (panels.rangeRows[row].used && GetDocumentHooks().reportRange)
            GetDocumentHooks().reportRange(this, row);
    }
    for (PanelBlock::ValueCell& cell : panels.valueCells)
        cell.edited = false;
}

void DocState::ClearPanelEditedMarks()
{
    if (EditMode == EditValueCell || EditMode == EditRangeCell)
        return;
    for (PanelBlock::RangeRow& row : panels.rangeRows)
        row.used = row.edited[0] = row.edited[1] = false;
    for (PanelBlock::ValueCell& cell : panels.valueCells)
        cell.edited = false;
}

int32_t DocState::CountRangePanelRows() const
{
    return static_cast<int32_t>(std::count_if(std::begin(panels.rangeRows), std::end(panels.rangeRows),
                                              [](const PanelBlock::RangeRow& row) { return row.used; }));
}

void DocState::StoreRangeCell()
{
    const int32_t row = std::clamp(currentRangeRow, 0, kRangeRows - 1);
    const int32_t side = currentRangeSide != 0;
    PanelBlock::RangeRow& r = panels.rangeRows[row];
    NoteCellBeforeEdit();
    // A text that is no number, or a range no graph can be drawn over, is
    // refused: the range keeps its bound, and the pane's hint says why.
    if (EditedCellRefusal() != CellTaken) {
        RestoreCellBeforeEdit();
        return;
    }
    const double value = EvaluateRangeCellText(r.text[side], this);
    if (GetDocumentHooks().setRangeValue)
        GetDocumentHooks().setRangeValue(this, row, side, value);
    r.value[side] = value;
    r.edited[side] = true;
    panelsNeedLayout = true;
    Redraw();
    StopGraphing();
}

void DocState::OnRangeCellKey(char16_t ch)
{
    if (!IsPanelKey(ch) && !IsRangeCellChar(ch))
        return;
    const int32_t row = std::clamp(currentRangeRow, 0, kRangeRows - 1);
    const int32_t side = currentRangeSide != 0;
    char16_t* text = panels.rangeRows[row].text[side];
    const int32_t length = PanelTextLength(text);
    // Moving to another cell changes nothing but the caret; a text left
    // that is no number shows the bound again.
    auto select = [&](int32_t nextRow, int32_t nextSide, bool wholeText) {
        RefuseCellText();
        currentRangeRow = nextRow;
        currentRangeSide = nextSide;
        const int32_t end = PanelTextLength(panels.rangeRows[nextRow].text[nextSide]);
        panelCaret = wholeText ? 0 : nextSide == 0 ? end : 0;
        panelAnchor = wholeText ? end : panelCaret;
    };
    const bool caretOnly = panelCaret == panelAnchor;
    switch (ch) {
    case kPanelTab:
        if (side == 0)
            select(row, 1, true);
        else
            select(NextUsedRow(panels, row, 1, true), 0, true);
        break;
    case kPanelBackTab:
        if (side == 1)
            select(row, 0, true);
        else
            select(NextUsedRow(panels, row, -1, true), 1, true);
        break;
    case kPanelUp:
    case kPanelDown:
        select(NextUsedRow(panels, row, ch == kPanelUp ? -1 : 1, false), side, true);
        break;
    case kPanelLeft:
        if (side == 1 && caretOnly && panelCaret == 0)
            select(row, 0, false);
        else
            MovePanelCaret(ch, panelCaret, panelAnchor, length);
        break;
    case kPanelRight:
        if (side == 0 && caretOnly && panelCaret >= length)
            select(row, 1, false);
        else
            MovePanelCaret(ch, panelCaret, panelAnchor, length);
        break;
    default:
        if (EditPanelCellText(text, panelCaret, panelAnchor, ch))
            StoreRangeCell();
        break;
    }
    panelsNeedLayout = true;
    RefreshEditState();
}

bool DocState::RangeCellEndsThePanel(bool forward) const
{
    if (EditMode != EditRangeCell)
        return false;
    const int32_t row = std::clamp(currentRangeRow, 0, kRangeRows - 1);
    return forward ? currentRangeSide != 0 && NextUsedRow(panels, row, 1, false) == row
                   : currentRangeSide == 0 && NextUsedRow(panels, row, -1, false) == row;
}
