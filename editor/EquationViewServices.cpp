#include "editor/EquationViewServices.h"

#include "document/DocState.h"
#include "document/DocumentFileHooks.h"
#include "document/DocumentHooks.h"
#include "drawing/TypesetDCScope.h"
#include "editor/COndrelView.h"
#include "editor/CaretGeometry.h"
#include "editor/COurEdit.h"
#include "editor/ColorPalette.h"
#include "editor/FormulaClipboard.h"
#include "editor/FormulaMouse.h"
#include "editor/TextBlock.h"
#include "editor/TextBlocks.h"
#include "editor/TypesetDriver.h"
#include "formula/EditorState.h"
#include "formula/TermMoves.h"
#include "platform/PortDC.h"

#include <QAbstractSlider>
#include <QMetaObject>
#include <QRegion>
#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

COndrelView* EquationView = nullptr;
CMainFrame* MainFrame = nullptr;
CGraphView* GraphView = nullptr;
PortDC* PrinterDC = nullptr;
EquationPaneCursorSetter CursorSetter = nullptr;

PortDC* PrinterDCOfView()
{
    return EquationView ? PrinterDC : nullptr;
}

PortDC* MeasuringDCOfView()
{
    return EquationView ? PortDC::NewForMeasuring() : nullptr;
}

void DeleteViewDC(PortDC* dc)
{
    delete dc;
}

}  // namespace

COndrelView* GetEquationView()
{
    return EquationView;
}

void SetEquationView(COndrelView* view)
{
    EquationView = view;
}

CMainFrame* GetMainFrame()
{
    return MainFrame;
}

void SetMainFrame(CMainFrame* frame)
{
    MainFrame = frame;
}

CGraphView* GetGraphView()
{
    return GraphView;
}

void SetGraphView(CGraphView* view)
{
    GraphView = view;
}

// The selected term's rectangle in the pane, empty when no term can be dragged.
ShortRect GetSelectionRect()
{
    ShortRect rect{0, 0, 0, 0};
    if (CanDragSelectedTerm())
        CaretRectToWindow(rect);
    return rect;
}

bool CanDragSelectedTerm()
{
    const EditorState* state = GetCurrentEditorState();
    return state && state->current && state->mode == SelectionNode && CanMoveSelectedTerm();
}

void SetEquationViewPrinterDC(PortDC* dc)
{
    PrinterDC = dc;
}

void SetEquationPaneCursorSetter(EquationPaneCursorSetter setter)
{
    CursorSetter = setter;
}

void SetEquationPaneCursorFor(ShortPoint p, bool dragging)
{
    if (CursorSetter)
        CursorSetter(p, dragging);
}

void RegisterEquationPaneHooks()
{
    EquationPaneHooks hooks;
    hooks.hasView = [] { return EquationView != nullptr; };
    hooks.printerDC = &PrinterDCOfView;
    hooks.viewDC = &MeasuringDCOfView;
    hooks.releaseViewDC = &DeleteViewDC;
    SetEquationPaneHooks(hooks);
}

namespace {

int32_t ViewLayoutValue = 0;

const DocumentHooks& Hooks()
{
    return GetDocumentHooks();
}

}  // namespace

void InvalidateEquationLayout()
{
    if (EquationView)
        EquationView->InvalidateLayout();
}

void InvalidateEquationPane()
{
    if (EquationView)
        EquationView->UpdateLines();
}

void RedrawEquationPane()
{
    InvalidateEquationPane();
}

void FocusEquationView()
{
    if (!EquationView)
        return;
    // A box keeps the keys, but not from a formula made current: they
    // would go on replacing the block's text unseen.
    QWidget* child = EquationView->focusWidget();
    if (child && child != EquationView && EquationView->isAncestorOf(child) &&
        GetDocState()->EditMode != EditFormula)
        child->setFocus();
    else
        EquationView->setFocus();
}

namespace {

// The text block being edited, if any.
TextBlock* EditedTextBlock()
{
    DocState* doc = GetDocState();
    if (doc->EditMode != EditTextOrCell || doc->currentLine < 0 || doc->currentLine >= doc->Lines.count)
        return nullptr;
    return doc->Lines[doc->currentLine].textBox;
}

}  // namespace

void FocusCurrentEditor()
{
    if (!EquationView)
        return;
    DocState* doc = GetDocState();
    if (TextBlock* edited = EditedTextBlock()) {
        if (QWidget* box = TextBoxWindow(edited))
            box->setFocus();
    } else if (doc->EditMode != EditTableColumns && doc->EditMode != EditTableRows) {
        EquationView->setFocus();
    }
    EquationView->UpdateCaret();
}

void UpdateEquationCaret()
{
    if (EquationView)
        EquationView->UpdateCaret();
}

void ScrollEquationCaretIntoView()
{
    if (EquationView)
        EquationView->ScrollCaretIntoView();
}

void ApplyScrollToLines(int32_t totalHeight, int32_t widestLine, int32_t shifted)
{
    if (EquationView)
        EquationView->ApplyScrollToLines(totalHeight, widestLine, shifted);
}

int32_t EquationViewScroll()
{
    return EquationView ? EquationView->ScrollPosition() : 0;
}

bool HasVerticalScrollBar()
{
    return EquationView && EquationView->HasVerticalScrollBar();
}

int32_t GetVScrollBarWidth()
{
    return QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
}

int32_t GetHScrollBarHeight()
{
    return GetVScrollBarWidth();
}

int32_t GetAnimationSliderValue()
{
    const DocumentFileHooks& hooks = GetDocumentFileHooks();
    return MainFrame && hooks.getAnimationSliderValue ? hooks.getAnimationSliderValue() : 0;
}

void LayoutLinesWithDC(PortDC* dc)
{
    DocState* doc = GetDocState();
    PortDC* own = dc ? nullptr : PortDC::NewForMeasuring();
    TypesetDCScope scope(dc ? dc : own, true);
    if (!doc->HasNoPanelRows())
        doc->LayoutVariablePanels();
    doc->LayoutLines();
    delete own;
}

void MarkLinesForLayout(DocState* doc)
{
    for (DocLine& line : doc->Lines)
        if (line.kind == DocLineEquation && line.formula)
            line.formula->layoutValid = 0;
}

bool LayoutChangedLinesWithDC(const std::vector<int32_t>& lines, const ShortRect* panels)
{
    DocState* doc = GetDocState();
    PortDC* own = PortDC::NewForMeasuring();
    TypesetDCScope scope(own, true);
    if (!doc->HasNoPanelRows())
        doc->LayoutVariablePanels();
    // Panels that came, went or changed their size cover other lines.
    ShortRect now{0, 0, 0, 0};
    const bool shown = doc->GetPanelsRect(&now);
    const bool done = shown == (panels != nullptr) && (!panels || EqualShortRects(*panels, now)) &&
        doc->LayoutChangedLines(lines);
    delete own;
    return done;
}

void PositionMathPaneSlider(QWidget* slider, int32_t x, int32_t y)
{
    if (slider)
        slider->move(x, y - (EquationView ? EquationView->ScrollPosition() : 0));
}

void DeleteWindowObject(QWidget* window)
{
    delete window;
}

void DestroyAndDeleteWindow(QWidget* window)
{
    if (window)
        window->hide();
    delete window;
}

void SelectAllByEditMode()
{
    DocState* doc = GetDocState();
    switch (doc->EditMode) {
    case EditFormula:
        if (!GetCurrentEditorState())
            return;
        SelectEntireFormula();
        InvalidateEquationPane();
        break;
    case EditValueCell:
    case EditRangeCell:
        doc->SelectAllInField();
        break;
    case EditTextOrCell:
        // Line edits and text edits alike offer selectAll as a slot.
        if (QWidget* box = QApplication::focusWidget(); box && box != EquationView)
            QMetaObject::invokeMethod(box, "selectAll");
        break;
    default:
        break;
    }
}

void RecomputeDocument()
{
    GetDocState()->Recompute();
}

void SetViewLayoutValue(int32_t value)
{
    ViewLayoutValue = value;
}

int32_t GetViewLayoutValue()
{
    return ViewLayoutValue;
}

QWidget* TextBoxWindow(TextBlock* block)
{
    return block && Hooks().textBoxWindow ? Hooks().textBoxWindow(block) : nullptr;
}

namespace {

// The part of a box under the range and value panels is cut away where the
// box stands now, scrolled: the panels stay put while the lines move.
void ClipTextBoxFromPanels(QWidget* w)
{
    ShortRect panels;
    if (!GetDocState()->GetPanelsRect(&panels)) {
        w->clearMask();
        return;
    }
    QRegion visible(0, 0, w->width(), w->height());
    visible -= QRect(panels.left - w->x(), panels.top - w->y(), ShortRectWidth(panels), ShortRectHeight(panels));
    if (visible == QRegion(0, 0, w->width(), w->height()))
        w->clearMask();
    else
        w->setMask(visible);
}

bool InSight(const TextBlock* block, const QWidget* pane)
{
    return !pane || block->place.intersects(pane->rect());
}

// Only the blocks in sight have boxes shown (and the one being edited,
// wherever it is): the toolkit's painting looks through every shown sibling
// of a box it paints, which made a document of many text blocks cost the
// square of their number to open. A box more than a pane's height out of
// sight goes; its block keeps the text, the formats and the undo steps, and
// a text as it was read goes too, to be made again from the read's steps:
// a long document holds the toolkit's documents only near the view.
void ShowIfInSight(TextBlock* block)
{
    const QWidget* pane = GetEquationView();
    COurEdit* w = block->box;
    if (InSight(block, pane) || (w && w->hasFocus())) {
        w = qobject_cast<COurEdit*>(TextBoxWindow(block));
        if (!w)
            return;
        PlaceBox(block);
        w->show();
        return;
    }
    if (w)
        w->hide();
    const int32_t reach = pane->height();
    // The box of the block being edited stays, wherever it is.
    if (block == EditedTextBlock() || block->place.intersects(pane->rect().adjusted(0, -reach, 0, reach)))
        return;
    ReleaseTextBlockBox(block);
    LetBlockTextGo(block);
}

}  // namespace

void PlaceBox(TextBlock* block)
{
    COurEdit* w = block->box;
    if (!w)
        return;
    w->setGeometry(block->place);
    ClipTextBoxFromPanels(w);
}

void MoveTextBoxBy(TextBlock* block, int32_t dy)
{
    if (!block)
        return;
    block->place.translate(0, dy);
    ShowIfInSight(block);
}

void PlaceTextBox(TextBlock* block, const RECT& rect, int32_t shift)
{
    if (!block)
        return;
    // A block that may show, at the height it had, takes its box first: the
    // box lays the text out, once, rather than the block and then the box.
    block->place = QRect(rect.left, rect.top - shift, rect.right - rect.left, std::max(1, block->requestedHeight));
    if (InSight(block, GetEquationView()))
        TextBlockBox(block);
    // The width first: the height the text needs follows from it.
    block->place.setHeight(std::max(1, RequestHeight(block)));
    ShowIfInSight(block);
}

int32_t GetTextBoxHeight(TextBlock* block)
{
    return block ? std::max(1, block->place.height()) : 1;
}

void GetMathPaneRectOf(ShortRect* rect, QWidget*)
{
    GetDocState()->GetMathPaneRect(rect);
}

void HideSystemCaret()
{
    if (EquationView)
        EquationView->SetCaretHidden(true);
}

void ShowSystemCaret()
{
    if (EquationView)
        EquationView->SetCaretHidden(false);
}

void InvalidateWindow(QWidget* window)
{
    if (window)
        window->update();
}

void ShowAndFocusWindow(QWidget* window)
{
    if (!window)
        return;
    window->show();
    window->setFocus();
    UpdateEquationCaret();
}

bool IsControlVisible(QWidget* window)
{
    return window && window->isVisible();
}

int32_t GetSliderPos(QWidget* slider)
{
    auto* s = qobject_cast<QAbstractSlider*>(slider);
    return s ? s->value() : 0;
}

void SetSliderPos(int32_t position, QWidget* slider)
{
    if (auto* s = qobject_cast<QAbstractSlider*>(slider)) {
        s->setValue(position);
        s->update();
    }
}

QWidget* CreatePaneScrollBar(bool vertical)
{
    if (!EquationView)
        return nullptr;
    auto* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, EquationView);
    int thickness = GetVScrollBarWidth();
    bar->resize(vertical ? thickness : 100, vertical ? 100 : thickness);
    return bar;
}

void SetScrollBarRange(QWidget* bar, int32_t max)
{
    if (auto* b = qobject_cast<QScrollBar*>(bar)) {
        b->setRange(0, std::max(0, max));
        b->setPageStep(1);
        b->update();
    }
}

int32_t GetVerticalScrollPos(QWidget* bar)
{
    auto* b = qobject_cast<QScrollBar*>(bar);
    return b ? b->value() : 0;
}

void SetVerticalScrollPos(int32_t position, QWidget* bar)
{
    if (auto* b = qobject_cast<QScrollBar*>(bar))
        b->setValue(position);
    GetDocState()->UpdateTableCellEditor();
}

void TypeDemoKey(uint32_t ch)
{
    if (EquationView)
        EquationView->HandleEditorKeyPress(ch, ch, 0);
}

namespace {
DemoKeyHandler DemoKeys = nullptr;
}  // namespace

void SetDemoKeyHandler(DemoKeyHandler handler)
{
    DemoKeys = handler;
}

void HandleDemoKey(int key)
{
    if (DemoKeys)
        DemoKeys(key);
}

void RegisterEquationViewServices()
{
    DocumentHooks& hooks = GetDocumentHooks();
    hooks.redrawEquationPane = &RedrawEquationPane;
    hooks.drawFrameRate = [](DocState*, const char16_t* text) {
        if (EquationView)
            EquationView->DrawFrameRateMeter(text);
    };
    hooks.scrollEquationCaretIntoView = [](DocState*) { ScrollEquationCaretIntoView(); };
    hooks.isEquationPaneShown = [] { return GetDocState()->IsMathPaneShown(); };
    hooks.layoutEquationPane = &InvalidateEquationLayout;
    hooks.invalidateEquationLayout = &InvalidateEquationLayout;
    hooks.focusEquationView = &FocusEquationView;
    hooks.selectEntireFormula = [](EditorState* state) {
        CurrentEditorStateScope scope(state);
        SelectEntireFormula();
    };
    hooks.formulaMouseUp = &FormulaMouseUp;
    hooks.applyColorPaletteChoice = &ApplyColorPaletteChoice;
}
