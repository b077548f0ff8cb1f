#include "editor/COndrelView.h"

#include "CoreUtilities/Clock.h"
#include "document/DataTable.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "drawing/ClipRegionSaver.h"
#include "drawing/DrawingPort.h"
#include "drawing/TypesetDCScope.h"
#include "editor/COurEdit.h"
#include "editor/CaretGeometry.h"
#include "editor/EditorCommands.h"
#include "editor/EditorKeyEvents.h"
#include "editor/EditorPredicates.h"
#include "editor/EditorStateLife.h"
#include "editor/EquationPanePrinting.h"
#include "editor/EquationViewServices.h"
#include "editor/FormulaClipboard.h"
#include "editor/FormulaDrawingPort.h"
#include "editor/LineWrapping.h"
#include "editor/TextBlock.h"
#include "editor/TextBlocks.h"
#include "editor/TypedCharacters.h"
#include "editor/TypesetDriver.h"
#include "editor/WrappedText.h"
#include "formula/EditorState.h"
#include "platform/MessageBox.h"
#include "platform/PortDC.h"
#include "platform/SystemFont.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QFocusEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr ColorRef kHintColour = 0x333333;
constexpr ColorRef kBannerColour = 0xFF6600;  // 0x0066FF as the window system orders it

bool DemoRunning()
{
    const DocumentHooks& hooks = GetDocumentHooks();
    return hooks.isDemoRunning && hooks.isDemoRunning();
}

// Arial 9 points, made once.
FontHandle CaptionFont()
{
    static FontHandle font = CreateSystemFont(FontSpec{"Arial", -12, 0, 400, false});
    return font;
}

FontHandle MeterFont()
{
    static FontHandle font = CreateSystemFont(FontSpec{"Times New Roman", -12, 0, 400, false});
    return font;
}

uint32_t ModifierBits(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ControlModifier ? 1u : 0u) | (modifiers & Qt::ShiftModifier ? 2u : 0u);
}

}  // namespace

COndrelView::COndrelView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EquationPane"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Dead keys, compose sequences and input methods hand their characters
    // to the pane as committed text.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_vbar->setSingleStep(kPaneLineStep);
    m_vbar->setRange(0, 0);
    m_vbar->hide();
    m_vbar->setFocusPolicy(Qt::NoFocus);
    connect(m_vbar, &QScrollBar::valueChanged, this, [this](int value) { ScrollTo(value); });
    m_blink = new QTimer(this);
    connect(m_blink, &QTimer::timeout, this, &COndrelView::BlinkCaret);
    SetEquationView(this);
}

COndrelView::~COndrelView()
{
    if (GetEquationView() == this)
        SetEquationView(nullptr);
}

void COndrelView::InvalidateLayout()
{
    m_layoutStale = true;
    UpdateLines();
}

void COndrelView::UpdateLines()
{
    update(HasVerticalScrollBar() ? QRect(0, 0, m_vbar->x(), height()) : rect());
}

void COndrelView::RelayoutPane()
{
    m_layoutStale = false;
    LayoutLinesWithDC(nullptr);
}

int32_t COndrelView::ScrollLimit() const
{
    return std::max(0, m_extent - height());
}

bool COndrelView::HasVerticalScrollBar() const
{
    return !m_vbar->isHidden();
}

void COndrelView::PlaceBar()
{
    int limit = ScrollLimit();
    bool shown = limit > 0;
    m_vbar->setPageStep(std::max(1, height()));
    {
        QSignalBlocker quiet(m_vbar);
        m_vbar->setRange(0, limit);
        m_vbar->setValue(m_scroll);
    }
    if (shown != HasVerticalScrollBar()) {
        m_vbar->setVisible(shown);
        // The client area changed: the pane rectangle follows.
        DocState* doc = GetDocState();
        int width = shown ? this->width() - GetVScrollBarWidth() : this->width();
        SetShortRect(doc->equationPaneRect, 0, 0, height(), std::max(0, width));
    }
    // Placed without repainting: this may run inside the pane's paint.
    if (shown)
        m_vbar->setGeometry(width() - GetVScrollBarWidth(), 0, GetVScrollBarWidth(), height());
}

void COndrelView::ApplyScrollToLines(int32_t totalHeight, int32_t widestLine, int32_t shifted)
{
    DocState* doc = GetDocState();
    if (doc->printing) {
        SetViewLayoutValue(totalHeight);
        return;
    }
    m_extent = doc->IsMathPaneShown() ? totalHeight : 0;
    m_widestLine = doc->IsMathPaneShown() ? widestLine : 0;
    // The frame is told what overflows, 0 for what fits.
    const int32_t overHeight = m_extent > height() ? m_extent : 0;
    const int32_t overWidth = m_widestLine > width() ? m_widestLine : 0;
    if ((overHeight || overWidth) && GetDocumentHooks().growEquationPane)
        GetDocumentHooks().growEquationPane(overHeight, overWidth);
    m_scroll = std::clamp(m_scroll, 0, ScrollLimit());
    doc->paneLinesScroll = m_scroll;
    PlaceBar();
    if (!m_layoutInPaint)
        UpdateLines();
    // Only a scroll the new extent clamped moves every line once more.
    const int32_t d = m_scroll - shifted;
    if (d == 0)
        return;
    for (DocLine& line : doc->Lines) {
        if (line.kind == DocLineEquation && line.formula)
            line.formula->originV = SaturateToShort(line.formula->originV - d);
        else if (line.kind == DocLineText && line.textBox)
            MoveTextBoxBy(line.textBox, -d);
        else if (line.kind == DocLineTable)
            ScrollTableBy(&line, d);
    }
}

bool COndrelView::ScrollTo(int32_t position)
{
    position = std::clamp(position, 0, ScrollLimit());
    if (position == m_scroll)
        return false;
    m_scroll = position;
    {
        QSignalBlocker quiet(m_vbar);
        m_vbar->setValue(position);
    }
    SetEquationPaneCursorFor(ShortPoint{0, 0}, false);
    InvalidateLayout();
    return true;
}

void COndrelView::ScrollCaretIntoView()
{
    DocState* doc = GetDocState();
    EditorState* state = GetCurrentEditorState();
    if (COurEdit* box = doc->EditMode == EditTextOrCell ? CurrentTextBox() : nullptr) {
        if (m_layoutStale)
            RelayoutPane();
        QRect caret = box->cursorRect().translated(box->viewport()->mapTo(this, QPoint(0, 0)));
        ScrollRowsIntoView(caret.top(), caret.bottom());
        return;
    }
    if (doc->EditMode == EditTextOrCell && doc->tableCellEditor) {
        // A table's cell: its box, placed by the layout, holds the caret.
        if (m_layoutStale)
            RelayoutPane();
        const QWidget* cell = doc->tableCellEditor;
        if (cell->parentWidget() == this && cell->isVisible())
            ScrollRowsIntoView(cell->y(), cell->y() + cell->height() - 1);
        return;
    }
    if (doc->EditMode != EditFormula || !state)
        return;
    if (m_layoutStale)
        RelayoutPane();
    MakeEditorStateCurrent(state, this);
    ShortRect caret;
    CaretRectToWindow(caret);
    ScrollRowsIntoView(caret.top, caret.bottom);
}

void COndrelView::ScrollRowsIntoView(int windowTop, int windowBottom)
{
    // Window to document pixels.
    int top = windowTop + m_scroll;
    int bottom = windowBottom + m_scroll;
    int h = height();
    if (top < m_scroll) {
        int target = top - kCaretScrollMargin;
        if (bottom <= target + h)
            ScrollTo(target);
    } else if (bottom > m_scroll + h) {
        ScrollTo(bottom + kCaretScrollMargin - h);
    }
    if (m_layoutStale)
        RelayoutPane();
}

bool COndrelView::IsCaretShown() const
{
    return m_caretWanted && !m_caretHidden && HoldsKeys();
}

bool COndrelView::HoldsKeys() const
{
    return hasFocus() || m_paletteFocus;
}

bool COndrelView::PlaceCaret(QRect* rect)
{
    DocState* doc = GetDocState();
    EditorState* state = GetCurrentEditorState();
    if (!state || !doc->IsMathPaneShown() || DemoRunning() || doc->EditMode != EditFormula || !state->active ||
        !m_caretActive || !HoldsKeys())
        return false;
    MakeEditorStateCurrent(state, this);
    float x = 0, top = 0, bottom = 0;
    if (HasVisibleSelection() || !GetCaretPoint(&x, &bottom, &top))
        return false;
    WrappedCaretPoints(x, top, bottom);
    *rect = QRect(static_cast<int>(x) + state->originH, static_cast<int>(top) + state->originV, 1,
                  std::max(1, static_cast<int>(bottom - top)));
    return true;
}

void COndrelView::UpdateCaret()
{
    QRect rect;
    const bool wanted = PlaceCaret(&rect);
    if (wanted) {
        if (rect != m_caretRect)
            update(m_caretRect.adjusted(-1, -1, 1, 1));
        m_caretRect = rect;
    }
    if (wanted != m_caretWanted || wanted)
        update(m_caretRect.adjusted(-1, -1, 1, 1));
    m_caretWanted = wanted;
    int flash = QApplication::cursorFlashTime();
    if (wanted && flash > 0) {
        m_caretPhase = true;
        m_blink->start(flash / 2);
    } else {
        m_blink->stop();
    }
}

void COndrelView::BlinkCaret()
{
    m_caretPhase = !m_caretPhase;
    update(m_caretRect.adjusted(-1, -1, 1, 1));
}

void COndrelView::DrawHintCaption(PortDC* dc)
{
    DocState* doc = GetDocState();
    m_hintRect = ShortRect{0, 0, 0, 0};
    if (!doc->StatusHint[0])
        return;
    ShortRect pane = doc->equationPaneRect;
    ShortRect panels;
    int right = doc->GetPanelsRect(&panels) ? panels.left - 5 : pane.right - 5;
    ShortRect box;
    SetShortRect(box, pane.top, pane.left + 7, pane.bottom, std::max(pane.left + 8, right));
    ClipRegionSaver clip(pane);
    DrawWrappedText(doc->StatusHint, dc, box, kAlignLeft, true, CaptionFont());
    int textHeight = box.bottom - pane.top;
    int textWidth = box.right - (pane.left + 7);
    SetShortRect(box, pane.bottom - textHeight, pane.left + 7, pane.bottom, pane.left + 7 + textWidth);
    PortEraseRect(box);
    ColorRef previous = dc->TextColor();
    dc->SetTextColor(DemoRunning() ? 0 : kHintColour);
    ShortRect drawn = box;
    DrawWrappedText(doc->StatusHint, dc, drawn, kAlignLeft, false, CaptionFont());
    dc->SetTextColor(previous);
    m_hintRect = box;
}

void COndrelView::DrawDemoBanner(PortDC* dc)
{
    DocState* doc = GetDocState();
    const char16_t* text = doc->IsDemoPaused() ? u"Demonstration is paused" : u"Demonstration is running";
    ShortRect pane = doc->equationPaneRect;
    ClipRegionSaver clip(pane);
    ShortRect box;
    SetShortRect(box, pane.top + 2, pane.right - 160, pane.top + 16, pane.right - 20);
    ShortRect measured = box;
    DrawWrappedText(text, dc, measured, kAlignLeft, true, CaptionFont());
    box.bottom = SaturateToShort(box.top + (measured.bottom - box.top));
    int width = measured.right - box.left;
    if (width < ShortRectWidth(box))
        box.left = SaturateToShort(box.right - width - 2);
    PortEraseRect(box);
    ColorRef previous = dc->TextColor();
    dc->SetTextColor(kBannerColour);
    ShortRect drawn = box;
    DrawWrappedText(text, dc, drawn, kAlignLeft, false, CaptionFont());
    dc->SetTextColor(previous);
}

void COndrelView::DrawPaneContents(PortDC* dc)
{
    DocState* doc = GetDocState();
    PortDC* previousPort = GetPortDC();
    SetPortDC(dc);
    {
        TypesetDCScope typeset(dc, false);
        dc->SetTextColor(WindowTextColor());
        PortPen previousPen = dc->SelectPen(PortPen{PenStyle::Solid, 0, WindowTextColor(), false});
        dc->SetBackgroundMode(BackgroundMode::Transparent);
        doc->DrawLines();
        // Paper shows the lines only.
        if (!DemoRunning() && !doc->printing)
            doc->DrawVariablePanels();
        if (!doc->printing)
            DrawHintCaption(dc);
        if (DemoRunning())
            DrawDemoBanner(dc);
        dc->SelectPen(previousPen);
    }
    if (previousPort)
        SetPortDC(previousPort);
    else
        ClearPortDC();
}

void COndrelView::DrawFrameRateMeter(const char16_t* text)
{
    const ShortRect pane = GetDocState()->equationPaneRect;
    PortDC* dc = m_painting ? GetPortDC() : nullptr;
    if (!dc) {
        // Painting happens in the paint handler only; the meter comes back
        // through it, from the lines' drawing.
        update(QRect(pane.left, pane.bottom - 17, ShortRectWidth(pane), 17));
        return;
    }
    int32_t length = 0;
    while (text[length])
        ++length;
    FontHandle previousFont = dc->SelectFont(MeterFont());
    const int32_t width = dc->GetTextExtent(text, length);
    ClipRegionSaver clip(pane, true);
    ShortRect box;
    SetShortRect(box, pane.bottom - 17, pane.left + 2, pane.bottom - 5, SaturateToShort(pane.left + 2 + 2 * width));
    PortEraseRect(box);
    const uint32_t previousAlign = dc->TextAlign();
    dc->SetTextAlign(kTextAlignBaseline);
    dc->TextOut(pane.left + 2, pane.bottom - 5, text, length);
    dc->SetTextAlign(previousAlign);
    dc->SelectFont(previousFont);
}

namespace {

// The device pixels that hold a length of the window's units, as the
// drawing lays its pixels out at that scale.
int DevicePixels(qreal ratio, int logical)
{
    return static_cast<int>(std::floor(logical * ratio));
}

// Every device pixel the window covers, the last one partly covered too.
QSize DevicePixels(qreal ratio, QSize logical)
{
    return QSize(std::max(1, static_cast<int>(std::ceil(logical.width() * ratio))),
                 std::max(1, static_cast<int>(std::ceil(logical.height() * ratio))));
}

// The device pixels of a rectangle of the window's units.
QRect DevicePixels(qreal ratio, const QRect& logical)
{
    return QRect(QPoint(DevicePixels(ratio, logical.left()), DevicePixels(ratio, logical.top())),
                 QPoint(DevicePixels(ratio, logical.right() + 1) - 1, DevicePixels(ratio, logical.bottom() + 1) - 1));
}

}  // namespace

void COndrelView::paintEvent(QPaintEvent* event)
{
    const QRect caretArea = m_caretRect.adjusted(-1, -1, 1, 1);
    if (!m_underCaret.isNull() && m_underCaretRect == caretArea && !m_layoutStale &&
        caretArea.contains(event->region().boundingRect())) {
        // Only the caret changed (a blink, the caret shown or hidden).
        QPainter painter(this);
        painter.drawImage(QPointF(DevicePixels(m_underCaret.devicePixelRatio(), m_underCaretRect).topLeft()) /
                              m_underCaret.devicePixelRatio(),
                          m_underCaret);
        if (IsCaretShown() && m_caretPhase)
            painter.fillRect(m_caretRect, Qt::black);
        return;
    }
    DocState* doc = GetDocState();
    // Drawn at the screen's own pixels: a picture of the window's units
    // stretched to a scaled screen would blur every glyph.
    const qreal ratio = std::max<qreal>(1, devicePixelRatioF());
    QImage image(DevicePixels(ratio, size()), QImage::Format_RGB32);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    // A document of settings alone is a page still to be written on.
    image.fill(doc->IsMathPaneShown() ? QColor(Qt::white) : palette().color(QPalette::Button));
    const bool shown = doc->IsMathPaneShown() && doc->Lines.count > 0;
    if (doc->Lines.count > 0 && m_layoutStale) {
        m_layoutInPaint = true;
        RelayoutPane();
        m_layoutInPaint = false;
        // A command may have placed the caret before this layout put its
        // formula where it now stands (a new table heading stood at 0, 0).
        QRect rect;
        if (m_caretWanted && PlaceCaret(&rect))
            m_caretRect = rect;
    }
    if (shown) {
        PortDC* dc = PortDC::NewForPixels(image.bits(), width(), height(), static_cast<int>(image.bytesPerLine()), ratio);
        if (dc) {
            m_painting = true;
            DrawPaneContents(dc);
            m_painting = false;
            delete dc;
        }
    }
    // The caret may have moved with the layout.
    m_underCaretRect = m_caretRect.adjusted(-1, -1, 1, 1);
    m_underCaret = m_underCaretRect.intersects(rect()) ? image.copy(DevicePixels(ratio, m_underCaretRect)) : QImage();
    m_underCaret.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.drawImage(0, 0, image);
    if (IsCaretShown() && m_caretPhase)
        painter.fillRect(m_caretRect, Qt::black);
}

void COndrelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    DocState* doc = GetDocState();
    int width = HasVerticalScrollBar() ? this->width() - GetVScrollBarWidth() : this->width();
    SetShortRect(doc->equationPaneRect, 0, 0, height(), std::max(0, width));
    m_paneCollapsed = this->width() == 0 || height() == 0;
    m_vbar->setPageStep(std::max(1, height()));
    InvalidateLayout();
    PlaceBar();
}

namespace {

bool TypesCharacter(uint32_t ch, uint32_t flags)
{
    return !(flags & kKeyCtrl) && ch >= 0x20 && ch != 0x7F;
}

}  // namespace

void COndrelView::HandleEditorKeyPress(uint32_t ch, uint32_t ch2, uint32_t flags)
{
    DocState* doc = GetDocState();
    // A document of settings alone has no line: a character typed begins
    // one, as a new document's first line.
    if (doc->Lines.count == 0 && (!TypesCharacter(ch, flags) || !doc->InsertEquationLine()))
        return;
    // A key that edits the formula it stays in lays out again only what it
    // changed, while the layout before it held: the document's length
    // costs it nothing.
    const bool laidOut = !m_layoutStale && doc->EditMode == EditFormula;
    const int32_t line = doc->currentLine;
    const int32_t count = doc->Lines.count;
    ShortRect panels{0, 0, 0, 0};
    const bool panelsShown = doc->GetPanelsRect(&panels);
    doc->BeginNotingChangedLines();
    {
        TypesetDCScope typeset(true);
        doc->OnKeyDown(ch, ch2, flags, this);
    }
    const bool narrow = laidOut && doc->EditMode == EditFormula && doc->currentLine == line &&
        doc->Lines.count == count && !doc->allLinesChanged;
    std::vector<int32_t> changed;
    if (narrow) {
        changed = doc->NotedChangedLines();
        changed.push_back(line);
    }
    doc->allLinesChanged = true;
    if (narrow && LayoutChangedLinesWithDC(changed, panelsShown ? &panels : nullptr))
        m_layoutStale = false;
    else
        RelayoutPane();
    ScrollCaretIntoView();
    UpdateCaret();
    update();
}

void COndrelView::DoKeypadCommand(int32_t code)
{
    DocState* doc = GetDocState();
    if (doc->EditMode != EditFormula || doc->currentLine < 0 || doc->currentLine >= doc->Lines.count)
        return;
    EditorState* state = doc->CurrentFormula();
    if (!state)
        return;
    if (!doc->IsMathPaneShown() && !DemoRunning() && GetDocumentHooks().requestPaneRefresh)
        GetDocumentHooks().requestPaneRefresh();
    {
        TypesetDCScope typeset(true);
        KeypadCommandActive = 1;
        RunEditorCommand(code, static_cast<uint32_t>(code), state, this);
        KeypadCommandActive = 0;
    }
    FormulaChanged();
}

namespace {

bool IsZoomKey(const QKeyEvent* key)
{
    // Ctrl+= is Calculate here.
    return key->key() != Qt::Key_Equal && ZoomKeyDirection(*key) != 0;
}

}  // namespace

bool COndrelView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && IsZoomKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void COndrelView::keyPressEvent(QKeyEvent* event)
{
    // The zoom keys never edit a formula: the graph pane zooms as it does
    // when it has the keyboard.
    if (IsZoomKey(event)) {
        if (QWidget* graphs = GetDocState()->GraphPaneWindow) {
            const std::unique_ptr<QKeyEvent> copy(event->clone());
            QCoreApplication::sendEvent(graphs, copy.get());
        }
        return;
    }
    // Alt with a key is a menu's letter; one that opens no menu types
    // nothing.
    if ((event->modifiers() & Qt::AltModifier) && !(event->modifiers() & Qt::ControlModifier) &&
        event->key() >= 0x20 && event->key() < 0x7F)
        return;
    // The user's keys steer a running demonstration; its own keys never
    // come as key events.
    if (DemoRunning()) {
        if (!event->isAutoRepeat())
            HandleDemoKey(event->key());
        return;
    }
    DocState* doc = GetDocState();
    // While the colour palette is open the pointer alone decides.
    if (doc->paletteLine != 0)
        return;
    int key = event->key();
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        ScrollTo(m_scroll + (key == Qt::Key_PageUp ? -height() : height()));
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(event->modifiers() & Qt::ControlModifier)) {
        // Enter draws the graphs of what was typed. The pane is drawn, where
        // it does not show the views already, when the graph set is
        // prepared; drawn here as well, a frame of the whole pane would come
        // before the graphs for nothing.
        if (!doc->DrawGraph) {
            TypesetDCScope typeset(true);
            doc->BeginGraphing();
            doc->SetGraphWorkPending();
        }
        ScrollCaretIntoView();
        update();
        return;
    }
    using ClipboardCommand = bool (COndrelView::*)();
    static constexpr struct {
        QKeySequence::StandardKey key;
        ClipboardCommand command;
    } kClipboardKeys[] = {
        {QKeySequence::Copy, &COndrelView::Copy},
        {QKeySequence::Cut, &COndrelView::Cut},
        {QKeySequence::Paste, &COndrelView::Paste},
    };
    for (const auto& entry : kClipboardKeys) {
        if (event->matches(entry.key)) {
            (this->*entry.command)();
            return;
        }
    }
    // A key that types, come back from another part of the window while a
    // text block or cell is the current line, goes on in its box, which
    // takes the keyboard again: the document's keys would drop it.
    if (COurEdit* box = doc->EditMode != EditFormula ? CurrentTextBox() : nullptr;
        box && !event->text().isEmpty() && event->text().at(0).isPrint() &&
        !(event->modifiers() & Qt::ControlModifier)) {
        box->setFocus(Qt::OtherFocusReason);
        const std::unique_ptr<QKeyEvent> copy(event->clone());
        QCoreApplication::sendEvent(box, copy.get());
        return;
    }
    EditorKey editorKey;
    if (!EditorKeyFromEvent(*event, editorKey)) {
        QWidget::keyPressEvent(event);
        return;
    }
    HandleEditorKeyPress(editorKey.ch, editorKey.ch2, editorKey.flags);
}

void COndrelView::inputMethodEvent(QInputMethodEvent* event)
{
    event->accept();
    if (DemoRunning() || GetDocState()->paletteLine != 0)
        return;
    // What a dead key or a compose sequence makes is typed as the key that
    // types that character would type it: a dead ^ and 2 give the square.
    const QString text = event->commitString();
    const ComposedTyping composed;
    for (char32_t c : text.toUcs4()) {
        c = static_cast<char32_t>(AccentOfComposedCharacter(c));
        EditorKey editorKey;
        if (EditorKeyFromEvent(0, Qt::NoModifier, QString::fromUcs4(&c, 1), editorKey))
            HandleEditorKeyPress(editorKey.ch, editorKey.ch2, editorKey.flags);
    }
}

QVariant COndrelView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return m_caretRect;
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

namespace {

constexpr EditorCommandCode kCutCommand = 8704;

EditorState* EditedFormula(DocState* doc)
{
    return doc->EditMode == EditFormula && doc->currentLine >= 0 && doc->currentLine < doc->Lines.count
        ? doc->CurrentFormula()
        : nullptr;
}

bool CopyPanelCell(DocState* doc)
{
    char text[kPanelCopyBytes];
    text[0] = 0;
    if (doc->EditMode == EditValueCell)
        doc->CopyVariableFieldSelection(text, sizeof text);
    else
        doc->CopyRangeFieldSelection(text, sizeof text);
    if (!text[0])
        return false;
    PutTextOnClipboard(QByteArray(text));
    return true;
}

bool IsPanelCellEdited(const DocState* doc)
{
    return doc->EditMode == EditValueCell || doc->EditMode == EditRangeCell;
}

}  // namespace

void COndrelView::ShowUndoneEdit()
{
    InvalidateLayout();
    RelayoutPane();
    update();
    // A table cell's box keeps the keys it had.
    if (GetDocState()->EditMode != EditTextOrCell)
        setFocus();
    ScrollCaretIntoView();
    UpdateCaret();
}

// A cut or paste changed the formula: recomputed, and Undo takes it back.
void COndrelView::FormulaChanged()
{
    DocState* doc = GetDocState();
    doc->Recompute();
    InvalidateLayout();
    RelayoutPane();
    ScrollCaretIntoView();
    UpdateCaret();
    update();
}

bool COndrelView::Copy()
{
    DocState* doc = GetDocState();
    if (IsPanelCellEdited(doc))
        return CopyPanelCell(doc);
    EditorState* state = EditedFormula(doc);
    TypesetDCScope typeset(true);
    return state && CopyFormulaToClipboard(state);
}

bool COndrelView::Cut()
{
    DocState* doc = GetDocState();
    if (IsPanelCellEdited(doc)) {
        if (!CopyPanelCell(doc))
            return false;
        if (doc->EditMode == EditValueCell)
            doc->DeleteValueCellSelection();
        else
            doc->DeleteRangeCellSelection();
        update();
        return true;
    }
    EditorState* state = EditedFormula(doc);
    {
        TypesetDCScope typeset(true);
        if (!state || !CopyFormulaToClipboard(state))
            return false;
        RunEditorCommand(kCutCommand, 0, state, this);
    }
    FormulaChanged();
    return true;
}

bool COndrelView::Paste()
{
    DocState* doc = GetDocState();
    if (IsPanelCellEdited(doc)) {
        const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
        if (text.isEmpty())
            return false;
        if (doc->EditMode == EditValueCell)
            doc->InsertIntoValueCell(text.constData());
        else
            doc->InsertIntoRangeCell(text.constData());
        update();
        return true;
    }
    EditorState* state = EditedFormula(doc);
    {
        TypesetDCScope typeset(true);
        if (!state || !PasteFormulaFromClipboard(state))
            return false;
    }
    FormulaChanged();
    return true;
}

bool COndrelView::CanPaste() const
{
    const DocState* doc = GetDocState();
    if (IsPanelCellEdited(doc))
        return QGuiApplication::clipboard()->mimeData() && QGuiApplication::clipboard()->mimeData()->hasText();
    return doc->EditMode == EditFormula && ClipboardCanPaste();
}

void COndrelView::PressAt(QMouseEvent* event, bool doubleClick)
{
    if (DemoRunning() && !DemoMouseMessage)
        return;
    DocState* doc = GetDocState();
    QPoint p = event->position().toPoint();
    PanePress press;
    press.point = ShortPoint{SaturateToShort(p.y()), SaturateToShort(p.x())};
    press.modifiers = ModifierBits(event->modifiers());
    press.time = ClockMilliseconds();
    press.doubleClick = doubleClick;
    {
        TypesetDCScope typeset(true);
        doc->OnMouseDown(press);
    }
    setFocus(Qt::MouseFocusReason);
    RelayoutPane();
    UpdateCaret();
    update();
    SetEquationPaneCursorFor(press.point, true);
}

void COndrelView::SelectForContextMenu(const QPoint& global)
{
    DocState* doc = GetDocState();
    QWidget* under = QApplication::widgetAt(global);
    const QPoint p = mapFromGlobal(global);
    PanePress press;
    press.point = ShortPoint{SaturateToShort(p.y()), SaturateToShort(p.x())};
    press.time = ClockMilliseconds();
    // The line whose own window (a text block's box, a slider) is under it.
    int32_t ownLine = -1;
    const auto sliderWindow = GetDocumentHooks().mathPaneSliderWindow;
    for (int32_t i = 0; i < doc->Lines.count && ownLine < 0 && under; ++i) {
        const DocLine& line = doc->Lines[i];
        QWidget* own = line.slider && sliderWindow ? sliderWindow(line.slider)
                       : line.textBox                ? static_cast<QWidget*>(line.textBox->box)
                                                     : nullptr;
        if (own && (under == own || own->isAncestorOf(under)))
            ownLine = i;
    }
    // In a text block the menu acts on what the box shows: a selection the
    // pointer is on stays; elsewhere the caret goes under the pointer, as a
    // click puts it, with nothing selected.
    COurEdit* box = ownLine >= 0 && doc->Lines[ownLine].textBox ? doc->Lines[ownLine].textBox->box : nullptr;
    QTextCursor place;
    if (box) {
        place = box->cursorForPosition(box->viewport()->mapFromGlobal(global));
        const QTextCursor shown = box->textCursor();
        const bool current = doc->currentLine == ownLine && doc->EditMode == EditTextOrCell;
        if (current && shown.hasSelection() && place.position() >= shown.selectionStart() &&
            place.position() <= shown.selectionEnd())
            place = shown;
    }
    {
        TypesetDCScope typeset(true);
        doc->OnContextPress(press, ownLine);
    }
    if (box && doc->Lines[ownLine].textBox && doc->Lines[ownLine].textBox->box == box)
        box->setTextCursor(place);
    FocusCurrentEditor();
    // A table cell is chosen whole, as a formula is.
    if (auto* cell = doc->IsEditingTable() ? qobject_cast<QLineEdit*>(doc->tableCellEditor) : nullptr) {
        cell->setFocus(Qt::PopupFocusReason);
        cell->selectAll();
    }
    RelayoutPane();
    UpdateCaret();
    update();
}

void COndrelView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        PressAt(event, false);
}

void COndrelView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        PressAt(event, true);
}

void COndrelView::mouseMoveEvent(QMouseEvent* event)
{
    QPoint p = event->position().toPoint();
    ShortPoint point{SaturateToShort(p.y()), SaturateToShort(p.x())};
    bool held = event->buttons() & Qt::LeftButton;
    SetEquationPaneCursorFor(point, held);
    DocState* doc = GetDocState();
    if (!held || (doc->EditMode == EditNothing && doc->paletteLine == 0))
        return;
    TypesetDCScope typeset(true);
    if (doc->OnMouseMove(point, this))
        update();
}

void COndrelView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QPoint p = event->position().toPoint();
    ShortPoint point{SaturateToShort(p.y()), SaturateToShort(p.x())};
    {
        TypesetDCScope typeset(true);
        GetDocState()->OnMouseUp(point);
    }
    update();
    SetEquationPaneCursorFor(point, false);
    UpdateCaret();
}

void COndrelView::wheelEvent(QWheelEvent* event)
{
    int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    int lines = QApplication::wheelScrollLines();
    int step;
    if (lines < 0) {
        // One page per notch, in the wheel's direction.
        step = delta > 0 ? -height() : height();
    } else {
        step = -delta * lines / 120 * kPaneLineStep;
        step = std::min(step, height());
    }
    ScrollTo(m_scroll + step);
    event->accept();
}

void COndrelView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    TakeCaret();
}

void COndrelView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    DropCaret();
}

void COndrelView::OnPaletteGotFocus()
{
    m_paletteFocus = true;
    TakeCaret();
}

void COndrelView::OnPaletteLostFocus(const QWidget* next)
{
    m_paletteFocus = false;
    if (next != this)
        DropCaret();
}

void COndrelView::TakeCaret()
{
    EditorState* state = GetCurrentEditorState();
    if (state && !m_caretActive) {
        TypesetDCScope typeset(true);
        ActivateEditorState(state, this);
        m_caretActive = true;
    }
    UpdateCaret();
    update();
}

void COndrelView::DropCaret()
{
    // The caret goes with the keys; the pane repaints without it.
    if (HoldsKeys())
        return;
    if (m_caretWanted)
        m_savedCaret = m_caretRect.topLeft();
    m_caretActive = false;
    m_caretWanted = false;
    m_blink->stop();
    update();
}

bool COndrelView::focusNextPrevChild(bool next)
{
    // Tab belongs to the formula being edited and to a table's cells; from a
    // text block or a slider of the pane it moves the keyboard on, as in the
    // rest of the window.
    // Tab leaves the range panel at its last cell, Shift+Tab at its first.
    QWidget* focus = QApplication::focusWidget();
    DocState* doc = GetDocState();
    if (focus && focus != this && isAncestorOf(focus) && focus != doc->tableCellEditor)
        return QWidget::focusNextPrevChild(next);
    if (focus == this && doc->RangeCellEndsThePanel(next))
        return QWidget::focusNextPrevChild(next);
    return false;
}
