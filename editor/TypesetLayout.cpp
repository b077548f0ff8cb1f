/*
 * Provides the box helpers the typeset handlers share. BoxOf gives a node's layout box, or a
 * zeroed scratch box for a node without one. Extents turn a non-atom box's axis-relative height
 * and depth into baseline terms. Prefix and wrap helpers set a node's size around its first child
 * and place that child. Drawing helpers move the wrapping position before each glyph or text. The
 * overlap limits bound how far a script may reach into its base.
 */
#include "editor/TypesetLayout.h"

#include "editor/FormulaDrawingPort.h"
#include "editor/LineWrapping.h"
#include "editor/TypesetMetrics.h"
#include "formula/NodeKindTable.h"

#include <algorithm>

namespace {

// Writes through BoxOf to a node without a box land here and are discarded.
LayoutBox Scratch;

void PrefixBoxWithFloor(FormulaNode* node, float p, float minDepth, float minHeight)
{
    FormulaNode* child = ChildAt(node, 0);
    Extents e = child ? ExtentsOf(child) : Extents{0, 0};
    // Floors raise the box. With a floor of 4 and a child depth of 1, the depth is 4 and the child
    // is placed at y −3, that is 3 above the node's bottom.
    float depth = std::max(minDepth, e.d);
    float height = std::max(minHeight, e.h);
    float width = p;
    if (child) {
        PlaceChild(child, p, -(depth - e.d));
        width += BoxOf(child).width;
    }
    SetBox(node, width, height, depth, 1);
}

}  // namespace

LayoutBox& BoxOf(FormulaNode* node)
{
    if (node && node->Box())
        return *node->Box();
    // It is reset on each call, so a read through a boxless node always sees zeros.
    Scratch = LayoutBox{};
    return Scratch;
}

FormulaNode* ChildAt(const FormulaNode* node, uint32_t i)
{
    return node && i < node->childCount ? node->children[i] : nullptr;
}

Extents ExtentsOf(FormulaNode* node)
{
    const LayoutBox& box = BoxOf(node);
    // A non-atom box is measured from the axis. For height 5, depth 2 and axis 3, the extents are
    // 8 up and −1 down.
    float a = box.atomFlag ? 0 : AxisHeight(Typeset.size);
    return Extents{box.height + a, box.depth - a};
}

float BaselineOf(FormulaNode* node)
{
    const LayoutBox& box = BoxOf(node);
    return box.absoluteBottom - box.depth;
}

void PlaceChild(FormulaNode* child, float x, float y)
{
    LayoutBox& box = BoxOf(child);
    box.relativeX = x;
    box.relativeY = y;
}

void SetBox(FormulaNode* node, float width, float height, float depth, uint8_t atom)
{
    LayoutBox& box = BoxOf(node);
    box.width = width;
    box.height = height;
    box.depth = depth;
    box.atomFlag = atom;
}

void DrawTextAt(const char16_t* text, float x, float y, PortDC* dc)
{
    WrapMoveTo(x, y);
    DrawFormulaText(text, dc);
}

void DrawGlyphAt(uint32_t codePoint, float x, float y, PortDC* dc)
{
    WrapMoveTo(x, y);
    DrawFormulaGlyph(codePoint, dc);
}

float MinFloat(float a, float b)
{
    return a < b ? a : b;
}

float MaxFloat(float a, float b)
{
    return a > b ? a : b;
}

float HalfWidth(FormulaNode* node)
{
    return BoxOf(node).width / 2;
}

void WrapBox(FormulaNode* node, float left, float top, float right, float bottom)
{
    FormulaNode* child = ChildAt(node, 0);
    // The box is copied, not referenced, because SetBox's BoxOf on a boxless node would reset the
    // shared scratch box.
    const LayoutBox inner = BoxOf(child);
    if (child)
        PlaceChild(child, left, -bottom);
    // A wrapped box is never shorter than the font size.
    SetBox(node, left + inner.width + right, std::max(inner.height + top, Typeset.size), inner.depth + bottom, 1);
}

void PrefixBox(FormulaNode* node, float p)
{
    PrefixBoxWithFloor(node, p, 0, 0);
}

void PrefixBoxMinText(FormulaNode* node, float p)
{
    PrefixBoxWithFloor(node, p, Typeset.atomDepth, Typeset.atomHeight);
}

float ScriptOverlapLimit(float baseExtent, float scriptExtent)
{
    // For a base of 10, a script of 4 and size 10, the limit is min(3, 4.5), which is 3.
    return std::min(0.75f * scriptExtent, 0.5f * baseExtent - 0.05f * Typeset.size);
}

float ExponentOverlapLimit(float baseHeight, float exponentExtent)
{
    return std::min(0.85f * exponentExtent, 0.75f * baseHeight - 0.05f * Typeset.size);
}

namespace {

constexpr uint32_t kPartialSign = 0x2202;

// The glyph of the sign, with the italic style set for the d.
uint32_t DerivativeSign(const FormulaNode* op)
{
    if (op->kind == KindOpPartial)
        return kPartialSign;
    SetTypesetItalic();
    return u'd';
}

}  // namespace

float DerivativeSignWidth(const FormulaNode* op)
{
    // The italic setting is saved because DerivativeSign turns italic on for the d, and it is
    // restored so measuring leaves the style as it was.
    bool italic = Typeset.italic;
    float width = MeasureFormulaGlyph(DerivativeSign(op));
    Typeset.italic = italic;
    return width;
}

void DrawDerivativeSign(const FormulaNode* op, PortDC* dc)
{
    bool italic = Typeset.italic;
    DrawFormulaGlyph(DerivativeSign(op), dc);
    Typeset.italic = italic;
}
