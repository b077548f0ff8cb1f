// How the equation pane's lines are drawn: each formula where the layout
// put it, its "= value" or slider value on the right, its status under it,
// and its colour swatch on the left.
#include "document/DocState.h"
#include "document/DocumentTask.h"

#include "document/DataTable.h"
#include "document/DefinitionTests.h"
#include "document/DocumentHooks.h"
#include "drawing/ClipRegionSaver.h"
#include "drawing/DrawingPort.h"
#include "editor/UndefinedLetters.h"
#include "editor/COndrelView.h"
#include "editor/COurEdit.h"
#include "editor/CaretGeometry.h"
#include "editor/ColorPalette.h"
#include "editor/EditorStateLife.h"
#include "editor/EquationViewServices.h"
#include "editor/LineStatusText.h"
#include "editor/TableHeadingNote.h"
#include "editor/LineWrapping.h"
#include "editor/ResultTextPlace.h"
#include "editor/TextBlock.h"
#include "editor/TypesetAtoms.h"
#include "editor/TypesetDriver.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "graphmodel/AGraphColor.h"
#include "platform/MessageText.h"
#include "platform/NumberText.h"
#include "platform/PortDC.h"
#include "platform/SystemFont.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kMessageThinking = 26;
constexpr int32_t kMessageGraphing = 27;
constexpr int32_t kHiddenColour = 17;
constexpr int kPictureResource = 253;

WindowHandle PaneWindow()
{
    return GetEquationView();
}

// A font made once per face and size and kept while they stay the same.
class CachedFont {
public:
    FontHandle Get(const char* face, int32_t pixels)
    {
        if (font_ && pixels == pixels_ && std::strcmp(face, face_) == 0)
            return font_;
        if (font_)
            DeleteSystemFont(font_);
        std::snprintf(face_, sizeof face_, "%s", face);
        pixels_ = pixels;
        font_ = CreateSystemFont(FontSpec{face_, -pixels, 0, 400, false});
        return font_;
    }

private:
    FontHandle font_ = nullptr;
    char face_[256] = {};
    int32_t pixels_ = 0;
};

// Text at a baseline in a font and colour; the context's state is put back.
void DrawTextAt(PortDC* dc, int32_t x, int32_t baseline, const char16_t* text, FontHandle font, ColorRef colour)
{
    if (!dc || !text || !font)
        return;
    FontHandle previousFont = dc->SelectFont(font);
    ColorRef previousColour = dc->TextColor();
    uint32_t previousAlign = dc->TextAlign();
    dc->SetTextColor(colour);
    dc->SetTextAlign(kTextAlignBaseline);
    int32_t length = 0;
    while (text[length])
        ++length;
    dc->TextOut(x, baseline, text, length);
    dc->SetTextAlign(previousAlign);
    dc->SetTextColor(previousColour);
    dc->SelectFont(previousFont);
}

int32_t ValueTextSize(const DocState* doc)
{
    return static_cast<int32_t>(doc->MinimumLineHeight());
}

FontHandle ValueFont(const DocState* doc)
{
    static CachedFont font;
    return font.Get(doc->FontName, ValueTextSize(doc));
}

FontHandle StatusFont()
{
    static CachedFont font;
    return font.Get("Times New Roman", 12);
}

bool SwatchShown(const DocState* doc, const DocLine& line)
{
    if (line.kind != DocLineEquation || !line.formula)
        return false;
    if (doc->DrawGraph && (!line.graphs || line.graphs->count == 0))
        return false;
    return !(doc->printing && line.Color == kHiddenColour);
}

// The formula's extent after laying it out as the current state.
void MeasureLine(EditorState* state, int32_t& width, int32_t& height)
{
    MakeEditorStateCurrent(state, PaneWindow());
    RelayoutFormula();
    width = static_cast<int32_t>(GetFormulaWidth());
    height = static_cast<int32_t>(GetFormulaHeight());
}

// Whether anything of the line (formula, value, status, swatch) may reach
// the pane, from the box its last layout left: the margin below covers a
// value put under the formula and the status under that.
bool LineMayShow(const DocState* doc, const EditorState* state)
{
    const int32_t top = state->originV;
    if (top > doc->equationPaneRect.bottom)
        return false;
    // Without a layout its extent is unknown: it may reach down into the pane.
    const int32_t box = GetFormulaBoxHeight(state);
    return box == 0 || top + box + 2 * static_cast<int32_t>(doc->MinimumLineHeight()) + 80 >= doc->equationPaneRect.top;
}

struct LineRange {
    int32_t first;
    int32_t last;
};

// The lines whose tops the last layout put within the pane, and the one
// above them, which may reach into it; every line while no layout for the
// screen holds.
LineRange LinesInSight(const DocState* doc)
{
    const std::vector<int32_t>& tops = doc->paneLineTops;
    if (tops.size() != static_cast<size_t>(doc->Lines.count))
        return {0, doc->Lines.count};
    const int32_t scroll = doc->paneLinesScroll;
    const auto above = std::upper_bound(tops.begin(), tops.end(), doc->equationPaneRect.top + scroll);
    const auto below = std::upper_bound(above, tops.end(), doc->equationPaneRect.bottom + scroll);
    return {std::max(0, static_cast<int32_t>(above - tops.begin()) - 2), static_cast<int32_t>(below - tops.begin())};
}

}  // namespace

void DocState::GetSwatchRect(ShortRect* rect, int32_t index, bool atZero)
{
    *rect = ShortRect{0, 0, 0, 0};
    if (index < 0 || index >= Lines.count || !Lines[index].formula)
        return;
    EditorState* state = Lines[index].formula;
    int32_t centre = (atZero ? 0 : state->originV) + GetFormulaBoxHeight(state) / 2;
    SetShortRect(*rect, centre - 8, equationPaneRect.left + 8, centre + 8, equationPaneRect.left + 24);
}

void DocState::DrawLineSwatch(int32_t index, bool atZero)
{
    ShortRect r;
    GetSwatchRect(&r, index, atZero);
    DrawLineSwatchIn(index, r);
}

void DocState::DrawLineSwatchIn(int32_t index, const ShortRect& r)
{
    if (index < 0 || index >= Lines.count || !SwatchShown(this, Lines[index]))
        return;
    DocLine& line = Lines[index];
    if (line.picture) {
        DrawBitmapResource(r, kPictureResource, false);
        PortFrameRect(r);
    } else {
        AGraphColor colour(nullptr, this);
        colour.SetColorCode(line.Color);
        colour.DrawSwatch(r);
    }
    // A shadow: the default colour outside, grey inside.
    PortSetDefaultColors();
    PortMoveTo(r.left + 2, r.bottom + 1);
    PortLineTo(r.right + 1, r.bottom + 1);
    PortLineTo(r.right + 1, r.top + 2);
    PortSetForeColor(0x808080);
    PortMoveTo(r.left + 2, r.bottom);
    PortLineTo(r.right, r.bottom);
    PortLineTo(r.right, r.top + 2);
    PortSetDefaultColors();
}

void GetResultTextRect(ShortRect* rect, DocLine* line)
{
    DocState* doc = GetDocState();
    EditorState* state = line->formula;
    int32_t left = state->originH + GetFormulaBoxWidth(state) + std::max(doc->FontSizes / 2, 25);
    SetShortRect(*rect, state->originV, left, state->originV + doc->FontSizes, left + 1);
}

int32_t ResultTextGap(const DocState* doc)
{
    return std::max(doc->FontSizes / 2, 25);
}

bool ResultGoesBelow(const DocState* doc, int32_t left, int32_t formulaWidth, int32_t resultWidth, int32_t right)
{
    return resultWidth > 0 && left + formulaWidth + ResultTextGap(doc) + resultWidth > right;
}

int32_t ResultBelowHeight(const DocState* doc)
{
    return static_cast<int32_t>(doc->MinimumLineHeight()) + 10;
}

int32_t ResultTextWidth(DocLine* line)
{
    DocState* doc = GetDocState();
    PortDC* dc = GetPortDC();
    char16_t text[kResultTextUnits];
    if (!dc || !line->formula || !line->HasResult(doc) || !ShownResultText(doc, *line, text))
        return 0;
    FontHandle previous = dc->SelectFont(ValueFont(doc));
    const int32_t width = dc->GetTextExtent(text, static_cast<int32_t>(std::char_traits<char16_t>::length(text)));
    dc->SelectFont(previous);
    return width;
}

namespace {

// The slot of an "a = ?" line, where its value stands while it has one.
const FormulaNode* ValueSlot(DocState* doc, const DocLine& line)
{
    const FormulaNode* root = line.formula ? line.formula->root : nullptr;
    if (!root || root->kind != KindEquation || root->childCount != 2 || root->children[1]->kind != KindPlaceholder)
        return nullptr;
    char16_t text[kResultTextUnits];
    return ShownResultText(doc, line, text) && text[0] ? root->children[1] : nullptr;
}

}  // namespace

void DrawResultText(DocLine* line, int32_t top, int32_t left)
{
    DocState* doc = GetDocState();
    PortDC* dc = GetPortDC();
    if (!dc || !line->formula)
        return;
    char16_t text[kResultTextUnits];
    if (!ShownResultText(doc, *line, text))
        return;
    const int32_t formulaWidth = GetFormulaBoxWidth(line->formula);
    if (ResultGoesBelow(doc, left, formulaWidth, ResultTextWidth(line), EquationPaneRightLimit(doc))) {
        DrawTextAt(dc, left + ResultTextGap(doc), top + GetFormulaBoxHeight(line->formula) + ValueTextSize(doc), text,
                   ValueFont(doc), dc->TextColor());
        return;
    }
    DrawTextAt(dc, left + formulaWidth + ResultTextGap(doc), top + ValueTextSize(doc), text, ValueFont(doc),
               dc->TextColor());
}

void DocState::DrawSliderValue(int32_t index)
{
    DocLine& line = Lines[index];
    EditorState* state = line.formula;
    const FormulaNode* root = state ? state->root : nullptr;
    if (!root || root->childCount < 1)
        return;
    const FormulaNode* variable = root->children[0];
    uint32_t code = variable->kind == KindVariable ? variable->payload.code : 0;
    if (code == GetSliderVariable())
        return;
    char16_t text[80];
    char16_t prefix[8] = {code >= 14 && code <= 254 ? static_cast<char16_t>(code) : u' ', u' ', u'=', u' ', 0};
    FormatNumberWithPrefix(text, 80, prefix, line.UpdateSliderValue());
    int32_t width = 0, height = 0;
    MeasureLine(state, width, height);
    int32_t size = ValueTextSize(this);
    int32_t x = state->originH + width + 40 + (printing ? 0 : 90);
    int32_t y = size / 2 + height / 2 + state->originV;
    DrawTextAt(GetPortDC(), x, y, text, ValueFont(this), GetPortDC() ? GetPortDC()->TextColor() : 0);
}

void DocState::DrawLines()
{
    PortDC* dc = GetPortDC();
    if (!dc)
        return;
    ClipRegionSaver clip(equationPaneRect, true);
    CompileUserFunctions();
    // Paper shows no selection.
    const bool editing = !printing && EditMode == EditFormula && currentLine >= 0 && currentLine < Lines.count;
    EditorState* current = editing ? CurrentFormula() : nullptr;
    const bool demo = GetDocumentHooks().isDemoRunning && GetDocumentHooks().isDemoRunning();
    DataTable* currentTable = !printing && currentLine >= 0 && currentLine < Lines.count &&
            Lines[currentLine].kind == DocLineTable
        ? Lines[currentLine].table
        : nullptr;
    // Selections first, so that the grid and the texts come on top.
    if (currentTable && EditMode == EditTableColumns)
        currentTable->DrawColumnSelection(tableSelection);
    else if (currentTable && EditMode == EditTableRows)
        currentTable->DrawRowSelection(tableSelection);
    // The band under the current table, where the pointer drags its edge.
    CurrentTableRect = ShortRect{0, 0, 0, 0};
    if (currentTable && EditMode >= EditFormula && EditMode <= EditTableRows)
        CurrentTableRect = currentTable->ScrollBarBand();
    const LineRange shown = printing ? LineRange{0, Lines.count} : LinesInSight(this);
    // A slider's value follows its window also while its line is out of sight.
    if (shown.first > 0 || shown.last < Lines.count) {
        for (int32_t i : DefinerLines()) {
            DocLine& line = Lines[i];
            if ((i < shown.first || i >= shown.last) && line.slider && line.formula &&
                IsSliderDefinition(line.formula->root, this))
                line.UpdateSliderValue();
        }
    }
    for (int32_t i = shown.first; i < shown.last; ++i) {
        DocLine& line = Lines[i];
        if (line.kind == DocLineTable && line.table) {
            const bool active = line.table == currentTable && EditMode >= EditFormula && EditMode <= EditTableRows;
            // The cell editor, a child of the pane, repaints over the grid
            // with every paint of the pane beneath it; asking for its paint
            // from here would repaint the pane again, for ever.
            if (active)
                line.table->Draw(currentTableRow, currentTableColumn, EditMode, &tableSelection);
            else
                line.table->Draw(-1, -1, EditNothing, nullptr);
            // Under the table, as a line's status under its formula, clear
            // of the frame round a table being edited.
            if (const std::u16string note = demo ? std::u16string() : TableHeadingNote(line); !note.empty())
                DrawTextAt(dc, line.table->left, line.table->top + line.table->HeightWithScrollBar() + 18, note.c_str(),
                           StatusFont(), RgbToColorRef(0xFF0000));
            continue;
        }
        if (line.kind == DocLineText) {
            if (line.textBox && line.textBox->box)
                line.textBox->box->update();
            continue;
        }
        if (line.kind != DocLineEquation || !line.formula)
            continue;
        EditorState* state = line.formula;
        // A line out of sight is neither laid out nor measured nor drawn: a
        // paint costs what the pane shows, not what the document holds.
        if (!LineMayShow(this, state)) {
            if (line.slider && IsSliderDefinition(state->root, this))
                line.UpdateSliderValue();
            continue;
        }
        int32_t width = 0, height = 0;
        MeasureLine(state, width, height);
        const int32_t top = state->originV;
        const bool result = line.HasResult(this);
        if (equationPaneRect.bottom >= top && top + height >= equationPaneRect.top) {
            // The highlight lies under the ink, so that the selection stays readable.
            if (state == current)
                DrawSelectionHighlight(dc);
            SlotShowingValue = result ? ValueSlot(this, line) : nullptr;
            DrawFormulaState(state, PaneWindow(), dc);
            SlotShowingValue = nullptr;
        }
        // A value under the formula pushes the status below it.
        int32_t statusTop = top + height + 15;
        if (result) {
            DrawResultText(&line, top, state->originH);
            if (ResultGoesBelow(this, state->originH, GetFormulaBoxWidth(state), ResultTextWidth(&line),
                                EquationPaneRightLimit(this)))
                statusTop += ResultBelowHeight(this);
        }
        if (line.slider && IsSliderDefinition(state->root, this))
            DrawSliderValue(i);
        if (!demo && IsLineStatusShown(&line)) {
            int32_t code = line.status;
            if (IsLineInProgress(&line))
                code = kMessageThinking;
            else if (IsFirstIncompleteLine(&line))
                code = kMessageGraphing;
            DrawTextAt(dc, state->originH, statusTop, LineStatusText(line, code, this).c_str(), StatusFont(),
                       RgbToColorRef(0xFF0000));
        } else if (!demo) {
            const std::u16string note = UndefinedLettersNote(this, line);
            if (!note.empty())
                DrawTextAt(dc, state->originH, top + height + 15, note.c_str(), StatusFont(), RgbToColorRef(0xA05000));
        }
    }
    for (int32_t i = shown.first; i < shown.last; ++i) {
        if (Lines[i].kind == DocLineEquation && Lines[i].formula && LineMayShow(this, Lines[i].formula))
            DrawLineSwatch(i, false);
    }
    if (current)
        MakeEditorStateCurrent(current, PaneWindow());
    DrawOpenColorPalette();
    if (FrameRateMeterSwitch)
        DrawFrameRateMeter();
}
