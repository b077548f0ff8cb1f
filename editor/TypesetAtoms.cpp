/*
 * Measures and draws a formula's leaves: numbers, placeholders, variables and quoted texts. Each
 * Typeset function builds an AtomLook, one glyph or one text. In the measure phase TypesetLook
 * sets the node's box to the look's width with the shared atom height and depth; in the draw phase
 * it draws at the box's left on the baseline; any other phase does nothing. Bold or italic is set
 * before either phase, so measuring and drawing use the same face.
 */
#include "editor/TypesetAtoms.h"

#include "CoreUtilities/WideString.h"
#include "editor/FormulaDrawingPort.h"
#include "editor/TypesetHandlers.h"
#include "editor/TypesetLayout.h"
#include "editor/TypesetMetrics.h"
#include "formula/EditorState.h"
#include "formula/NameRegistry.h"
#include "formula/NamedSymbolTable.h"

namespace {

// What an atom shows: one glyph, or a text.
struct AtomLook {
    uint32_t glyph = 0;
    bool isText = false;
    std::u16string text;
};

void SetAtomBox(FormulaNode* node, float width)
{
    SetBox(node, width, Typeset.atomHeight, Typeset.atomDepth, 1);
}

float MeasureLook(const AtomLook& look)
{
    return look.isText ? MeasureFormulaText(look.text.c_str()) : MeasureFormulaGlyph(look.glyph);
}

void DrawLook(FormulaNode* node, const AtomLook& look, PortDC* dc)
{
    float x = BoxOf(node).absoluteLeft, y = BaselineOf(node);
    if (look.isText)
        DrawTextAt(look.text.c_str(), x, y, dc);
    else
        DrawGlyphAt(look.glyph, x, y, dc);
}

// Measures or draws the look with the style already set.
void TypesetLook(FormulaNode* node, int32_t phase, PortDC* dc, const AtomLook& look)
{
    if (phase == kMeasurePhase)
        SetAtomBox(node, MeasureLook(look));
    else if (phase == kDrawPhase)
        DrawLook(node, look, dc);
}

// Single characters are glyphs (in italic), names texts (upright); a name a
// table defines as a function is bold and upright.
AtomLook VariableLook(FormulaNode* node)
{
    AtomLook look;
    // Only the low 16 bits name the symbol.
    uint32_t code = node->payload.code & 0xFFFF;
    look.glyph = VariableGlyph(node);
    // Letters are italic, named symbols upright.
    bool italic = look.glyph && !NamedSymbolGlyph(code);
    if (!look.glyph) {
        look.isText = true;
        if (const char16_t* name = SymbolName(code))
            look.text = name;
    }
    // A table function's mark wins over italic.
    if (BoxOf(node).flags & kTableFunctionMark)
        SetTypesetBold();
    else if (italic)
        SetTypesetItalic();
    return look;
}

bool StandsForCaret(const FormulaNode* node)
{
    // The mark comes back once the line's status says the empty slot keeps
    // it from being graphed.
    const EditorState* state = GetCurrentEditorState();
    return HidePlaceholderMark && state && state->current == node && state->editedSinceCaretMove;
}

}  // namespace

// A placeholder that is this node is measured but not drawn.
const FormulaNode* SlotShowingValue = nullptr;

std::u16string QuoteText(const char16_t* text)
{
    std::u16string quoted(1, u'\u201C');
    // With null text only the two quote marks show.
    if (text)
        quoted += text;
    quoted += u'\u201D';
    return quoted;
}

uint32_t NamedSymbolGlyph(uint32_t code)
{
    int index = NamedSymbolIndex(code);
    // A code with no named symbol gives 0, which VariableGlyph reads as none.
    return index < 0 ? 0 : NamedSymbolTable[index].displayChar;
}

std::u16string NumberText(const FormulaNode* node)
{
    const NumberPayload* number = node->payload.number;
    // No payload gives an empty text, which is still measured and drawn.
    if (!number)
        return std::u16string();
    return std::u16string(number->TypedText());
}

void TypesetNumber(FormulaNode* node, int32_t phase, PortDC* dc)
{
    AtomLook look;
    look.isText = true;
    look.text = NumberText(node);
    TypesetLook(node, phase, dc, look);
}

void TypesetPlaceholder(FormulaNode* node, int32_t phase, PortDC* dc)
{
    SetTypesetBold();
    // Skipped only when drawing, so the '?' keeps its width in the layout while hidden, and
    // nothing moves when it returns.
    if (phase == kDrawPhase && (StandsForCaret(node) || node == SlotShowingValue))
        return;
    AtomLook look;
    look.glyph = u'?';
    TypesetLook(node, phase, dc, look);
}

void TypesetVariable(FormulaNode* node, int32_t phase, PortDC* dc)
{
    TypesetLook(node, phase, dc, VariableLook(node));
}

void TypesetText(FormulaNode* node, int32_t phase, PortDC* dc)
{
    AtomLook look;
    look.isText = true;
    look.text = QuoteText(node->Text());
    TypesetLook(node, phase, dc, look);
}

uint32_t VariableGlyph(const FormulaNode* node)
{
    uint32_t code = node->payload.code & 0xFFFF;
    // Named symbols come first, then codes below 256 as their own glyph, then a one-character
    // name; a longer name gives 0, and VariableLook draws it as text.
    if (uint32_t symbol = NamedSymbolGlyph(code))
        return symbol;
    if (code < 256)
        return code;
    const char16_t* name = SymbolName(code);
    return name && WideLength(name) == 1 ? name[0] : 0;
}
