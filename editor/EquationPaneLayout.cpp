// Where every line of the equation pane goes: formulas one under another
// from the pane's top, wrapped to the pane's width, text blocks as boxes,
// and the extent the pane scrolls over.
#include "document/DocState.h"

#include "document/DataTable.h"
#include "document/DefinitionTests.h"
#include "document/DocumentHooks.h"
#include "editor/TableHeadingNote.h"
#include "editor/UndefinedLetters.h"
#include "editor/COndrelView.h"
#include "editor/EditorStateLife.h"
#include "editor/EquationViewServices.h"
#include "editor/LineWrapping.h"
#include "editor/PaneLinesPlaced.h"
#include "editor/ResultTextPlace.h"
#include "editor/TypesetDriver.h"
#include "formula/EditorState.h"

#include <algorithm>

namespace {

constexpr int32_t kFormulaLeft = 45;
constexpr int32_t kMinimumWrapWidth = 300;
constexpr int32_t kMinimumTextBoxWidth = 150;
constexpr int32_t kLineGap = 10;
constexpr int32_t kStatusHeight = 25;
// A formula's room to the pane's right edge: the wrap margin and the border.
constexpr int32_t kFormulaRightMargin = 12 + 5;
constexpr int32_t kSliderGap = 20;
constexpr int32_t kMathPaneSliderWidth = 100;
constexpr int32_t kPrefetchAhead = 12;
// Lines further than this many pane heights above or below the view give
// their layout boxes back; a scroll there lays them out again as it shows
// them.
constexpr int32_t kBoxesKeptPanes = 2;
uint64_t LinesPlaced = 0;
constexpr int32_t kTextBoxNeeds = kFormulaLeft - 38 + kMinimumTextBoxWidth + 5;

WindowHandle PaneWindow()
{
    return GetEquationView();
}

// The line's formula measured at the wrap width: laid out and measured again
// only when its layout or the width changed since the last time (counted in
// measured).
PaneLineSize& PaneSizeOf(DocLine& line, float wrap, uint64_t& measured)
{
    EditorState* state = line.formula;
    PaneLineSize& size = line.paneSize;
    if (state->layoutValid && state->layoutStamp != 0 && state->wrapWidth == wrap && state->lastWrapWidth == wrap &&
        size.formula == state && size.layoutStamp == state->layoutStamp && size.wrapWidth == wrap)
        return size;
    ++measured;
    MakeEditorStateCurrent(state, PaneWindow());
    if (state->wrapWidth != wrap) {
        state->wrapWidth = wrap;
        state->layoutValid = 0;
    }
    RelayoutFormula();
    size.formula = state;
    size.layoutStamp = state->layoutStamp;
    size.wrapWidth = wrap;
    size.height = static_cast<int32_t>(GetFormulaHeight());
    size.width = static_cast<int32_t>(GetFormulaWidth());
    size.oneLine = kFormulaLeft + static_cast<int32_t>(GetOneLineFormulaWidth());
    size.mayNoteLetters = MayNoteUndefinedLetters(CurrentFormulaRoot());
    return size;
}

// Lays the equation line out with its top at y (before the scroll, which
// moves it up by shift): its formula, the result beside or under it, its
// slider and its status, noted in its size.
const PaneLineSize& PlaceEquationLine(DocState* doc, DocLine& line, int32_t y, int32_t x0, float wrap, int32_t shift)
{
    ++LinesPlaced;
    EditorState* state = line.formula;
    state->originV = SaturateToShort(y - shift);
    state->originH = SaturateToShort(x0);
    PaneLineSize& size = PaneSizeOf(line, wrap, doc->paneLinesMeasured);
    // A result that has no room right of the formula goes under it.
    const int32_t result = ResultTextWidth(&line);
    const bool resultBelow = ResultGoesBelow(doc, x0, size.width, result, EquationPaneRightLimit(doc));
    size.needed = result > 0 ? size.oneLine + ResultTextGap(doc) + result + kFormulaRightMargin : 0;
    if (line.slider && IsSliderDefinition(state->root, doc) && GetDocumentHooks().mathPaneSliderWindow) {
        PlaceMathPaneSlider(GetDocumentHooks().mathPaneSliderWindow(line.slider), x0 + size.width + kSliderGap,
                               y + size.height / 2 - 8);
        size.needed = std::max(size.needed, size.oneLine + kSliderGap + kMathPaneSliderWidth + 5);
    } else {
        size.needed = std::max(size.needed, size.oneLine + kFormulaRightMargin);
    }
    size.statusShown =
        doc->IsLineStatusShown(&line) || (size.mayNoteLetters && !UndefinedLettersNote(doc, line).empty());
    size.advance = size.height + (resultBelow ? ResultBelowHeight(doc) : 0) + kLineGap +
        (size.statusShown ? kStatusHeight : 0);
    return size;
}

struct PaneGeometry {
    int32_t x0;
    int32_t right;
    int32_t barWidth;
    float wrap;
    int32_t shift;
};

PaneGeometry PaneGeometryOf(const DocState* doc)
{
    PaneGeometry g;
    g.x0 = doc->equationPaneRect.left + kFormulaLeft;
    // The right limit ignores the bar, so that its coming and going does not
    // wrap the formulas differently.
    g.barWidth = GetVScrollBarWidth();
    g.right = doc->equationPaneRect.right - 5 + (EquationViewHasVScrollBar() ? g.barWidth : 0);
    g.wrap = static_cast<float>(std::max(g.right - g.x0 - 12, kMinimumWrapWidth));
    // The lines go where the scroll shows them at once: a second walk over
    // every line to move them would cost as much as the layout.
    g.shift = doc->printing ? 0 : EquationViewScroll();
    return g;
}

// The tops between which the lines keep their layout boxes.
struct KeptTops {
    int32_t low;
    int32_t high;
};

KeptTops KeptTopsOf(const DocState* doc, int32_t shift)
{
    const ShortRect& pane = doc->equationPaneRect;
    const int32_t reach = kBoxesKeptPanes * std::max(0, pane.bottom - pane.top);
    return {pane.top + shift - reach, pane.bottom + shift + reach};
}

void DropBoxesOfLine(DocState* doc, int32_t i)
{
    EditorState* state = doc->Lines[i].formula;
    if (doc->Lines[i].kind == DocLineEquation && state && state->layoutValid == kLayoutValid)
        DropLayoutBoxes(state);
}

// The formulas of the lines far from the view give back their boxes, a
// twelfth of the memory a document of thousands of curves holds; their
// sizes stand.
void GiveBackFarBoxes(DocState* doc, int32_t shift)
{
    const std::vector<int32_t>& tops = doc->paneLineTops;
    const KeptTops kept = KeptTopsOf(doc, shift);
    const auto first = std::lower_bound(tops.begin(), tops.end(), kept.low);
    const auto end = std::upper_bound(first, tops.end(), kept.high);
    // The line above the first kept one may reach down into the kept range.
    const int32_t keptFirst = std::max(0, static_cast<int32_t>(first - tops.begin()) - 1);
    const int32_t keptEnd = static_cast<int32_t>(end - tops.begin());
    // Each segment of boxes emptied goes back to the heap, for the graphs to
    // use.
    for (int32_t i = 0; i < keptFirst; ++i)
        DropBoxesOfLine(doc, i);
    for (int32_t i = keptEnd; i < static_cast<int32_t>(tops.size()); ++i)
        DropBoxesOfLine(doc, i);
}

}  // namespace

uint64_t PaneLinesPlaced()
{
    return LinesPlaced;
}

int32_t LeastPaneWidthForWrapping()
{
    return kFormulaLeft + kMinimumWrapWidth + kFormulaRightMargin;
}

int32_t EquationPaneRightLimit(const DocState* doc)
{
    return doc->equationPaneRect.right - 5;
}

void DocState::LayoutLines()
{
    const ShortRect& pane = equationPaneRect;
    const PaneGeometry g = PaneGeometryOf(this);
    const int32_t x0 = g.x0;
    const int32_t right = g.right;
    const int32_t barWidth = g.barWidth;
    int32_t y = pane.top + 14;
    int32_t bottomOfLast = 0;
    // The pane width that shows every line whole: a formula on one line (and
    // its slider beside it), a text block at its least width.
    int32_t widest = 0;
    bool lastStatus = false;
    EditorState* saved = GetCurrentEditorState();
    // Paper is laid out in pages of its own: the screen's tops wait for
    // the next layout for the screen.
    paneLineTops.assign(printing ? 0 : static_cast<size_t>(Lines.count), 0);
    paneLayout = PaneLayoutHeld{};
    const float wrap = g.wrap;
    const int32_t shift = g.shift;
    const KeptTops kept = KeptTopsOf(this, shift);
    for (int32_t i = 0; i < Lines.count; ++i) {
        DocLine& line = Lines[i];
        // Most lines cost one read and one write of their formula's state:
        // asked for well ahead, the states' cache misses overlap.
        if (i + kPrefetchAhead < Lines.count)
            __builtin_prefetch(Lines[i + kPrefetchAhead].formula, 1);
        lastStatus = false;
        if (!printing) {
            paneLineTops[static_cast<size_t>(i)] = y;
            // A line far from the view gives its boxes back as soon as the
            // line below it is placed, for the next lines to take while they
            // are fresh in the cache: laid out whole, a document of thousands
            // of curves would fault in megabytes of boxes to give them back
            // at the end. The line last made current keeps its own until the
            // pass at the end.
            const auto top = [&](int32_t k) { return paneLineTops[static_cast<size_t>(k)]; };
            if (i >= 2 && (top(i - 1) < kept.low || top(i - 2) > kept.high))
                DropBoxesOfLine(this, i - 2);
        }
        switch (line.kind) {
        case DocLineEquation: {
            if (!line.formula)
                break;
            const PaneLineSize& size = PlaceEquationLine(this, line, y, x0, wrap, shift);
            widest = std::max(widest, size.needed);
            if (!printing)
                ++paneLayout.needed[size.needed];
            bottomOfLast = y + size.advance - kLineGap - (size.statusShown ? kStatusHeight : 0);
            y += size.advance;
            lastStatus = size.statusShown;
            break;
        }
        case DocLineText: {
            // A long document's tops pass the 16-bit range: the box keeps all 32 bits.
            const int32_t left = x0 - 38;
            const RECT box{left, y, std::max(right - barWidth, left + kMinimumTextBoxWidth), y};
            widest = std::max(widest, kTextBoxNeeds);
            if (!printing)
                ++paneLayout.needed[kTextBoxNeeds];
            // Moved with the scroll, the box shows only while in the pane.
            PlaceTextBox(line.textBox, box, shift);
            const int32_t height = GetTextBoxHeight(line.textBox);
            bottomOfLast = y + height;
            y += height + kLineGap;
            break;
        }
        case DocLineTable: {
            DataTable* table = line.table;
            if (!table)
                break;
            table->SetVisibleWidth(right - x0 - 12);
            table->RemeasureColumns();
            table->SetOrigin(y - shift, x0 - 32);
            bottomOfLast = y + table->Height();
            y += table->HeightWithScrollBar() + kLineGap;
            lastStatus = !TableHeadingNote(line).empty();
            if (lastStatus)
                y += kStatusHeight;
            break;
        }
        default:
            break;
        }
    }
    int32_t extent = Lines.count == 0 ? 0 : bottomOfLast + (lastStatus ? 35 : 15);
    paneLayout.held = !printing;
    paneLayout.x0 = x0;
    paneLayout.right = right;
    paneLayout.shift = shift;
    paneLayout.extent = extent;
    if (widest > 0 && EquationViewHasVScrollBar())
        widest += barWidth;
    SetEquationPaneExtent(extent, widest, shift);
    if (EditMode == EditTextOrCell && currentLine >= 0 && currentLine < Lines.count &&
        Lines[currentLine].kind == DocLineTable)
        PlaceTableCellEditor();
    SetCurrentEditorState(saved);
    if (saved)
        MakeEditorStateCurrent(saved, PaneWindow());
    if (!printing)
        GiveBackFarBoxes(this, shift);
    panelsNeedLayout = true;
}

bool DocState::LayoutChangedLines(const std::vector<int32_t>& lines)
{
    const PaneGeometry g = PaneGeometryOf(this);
    if (printing || !paneLayout.held || paneLayout.x0 != g.x0 || paneLayout.right != g.right ||
        paneLayout.shift != g.shift || paneLineTops.size() != static_cast<size_t>(Lines.count))
        return false;
    EditorState* saved = GetCurrentEditorState();
    bool kept = true;
    for (int32_t i : lines) {
        if (i < 0 || i >= Lines.count || Lines[i].kind != DocLineEquation || !Lines[i].formula) {
            kept = false;
            break;
        }
        DocLine& line = Lines[i];
        const PaneLineSize before = line.paneSize;
        const PaneLineSize& after = PlaceEquationLine(this, line, paneLineTops[static_cast<size_t>(i)], g.x0, g.wrap, g.shift);
        // The lines below stay where they are only while the line takes
        // the height it took.
        kept = before.formula == line.formula && after.advance == before.advance &&
            after.statusShown == before.statusShown;
        if (!kept)
            break;
        // The pane's width follows the widest line.
        auto was = paneLayout.needed.find(before.needed);
        if (was == paneLayout.needed.end()) {
            kept = false;
            break;
        }
        if (--was->second == 0)
            paneLayout.needed.erase(was);
        ++paneLayout.needed[after.needed];
    }
    SetCurrentEditorState(saved);
    if (saved)
        MakeEditorStateCurrent(saved, PaneWindow());
    if (!kept) {
        paneLayout = PaneLayoutHeld{};
        return false;
    }
    int32_t widest = paneLayout.needed.empty() ? 0 : paneLayout.needed.rbegin()->first;
    if (widest > 0 && EquationViewHasVScrollBar())
        widest += g.barWidth;
    SetEquationPaneExtent(paneLayout.extent, widest, g.shift);
    panelsNeedLayout = true;
    return true;
}
