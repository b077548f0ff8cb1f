// The equation pane window: paints the document's lines double-buffered,
// scrolls them with its bar and the wheel, hosts the editing caret, and hands
// keys, presses and focus to the document and the editor.
#pragma once

#include "CoreUtilities/ShortRect.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

struct COndrelView_PrintChunk;
struct CPrintInfo;
struct EquationPanePrintState;
class PortDC;
class QPaintDevice;
class QPainter;
class QScrollBar;
class QTimer;

// The pane's scroll steps: a line step of the bar, and the margin kept
// between the caret and the window's edge.
constexpr int kPaneLineStep = 10;
constexpr int kCaretScrollMargin = 15;

class COndrelView : public QWidget {
    Q_OBJECT
public:
    explicit COndrelView(QWidget* parent);
    ~COndrelView() override;

    // The lines are laid out again before the next paint.
    void InvalidateLayout();
    // The lines are painted again; the scroll bar beside them is left to
    // repaint itself when its range or position moves.
    void UpdateLines();
    // Lays the lines out now when they are stale.
    void RelayoutPane();
    // The document's lines reach down to totalHeight and need a pane
    // widestLine wide to show whole: the bar takes that extent. They were
    // laid out moved up by shifted (the scroll position then); they move
    // again only when the new extent clamps the position elsewhere.
    void ApplyScrollToLines(int32_t totalHeight, int32_t widestLine, int32_t shifted);
    // The width the lines last laid out need to show whole.
    int32_t WidestLine() const { return m_widestLine; }
    int32_t ScrollPosition() const { return m_scroll; }
    int32_t ScrollExtent() const { return m_extent; }
    // Scrolls to a position clamped to 0..limit; false when it did not move.
    bool ScrollTo(int32_t position);
    int32_t ScrollLimit() const;
    bool HasVerticalScrollBar() const;
    QScrollBar* VerticalScrollBar() const { return m_vbar; }
    void ScrollCaretIntoView();
    // Undo or Redo changed the document: the lines are laid out and painted
    // now, and the keys go where the edit left the caret.
    void ShowUndoneEdit();

    // Shows, places or hides the caret for the current editor state.
    void UpdateCaret();
    // The caret is shown: this view or the key palette has the focus and a
    // formula is edited.
    bool IsCaretShown() const;
    // The key palette took the keyboard (it hands the keys on to this view),
    // or gave it to next: the caret stays while the keys come here.
    void OnPaletteGotFocus();
    void OnPaletteLostFocus(const QWidget* next);
    QRect CaretRect() const { return m_caretRect; }
    // Hides the caret until shown again, keeping its place.
    void SetCaretHidden(bool hidden)
    {
        m_caretHidden = hidden;
        update(m_caretRect.adjusted(-1, -1, 1, 1));
    }
    // Draws everything the pane shows into the device context.
    void DrawPaneContents(PortDC* dc);
    // The frame-rate meter's text in the pane's bottom-left corner: drawn
    // while the pane paints, else its corner is asked to repaint.
    void DrawFrameRateMeter(const char16_t* text);
    // The hint caption's box as last drawn; empty while there is no hint.
    ShortRect HintCaptionRect() const { return m_hintRect; }

    // A key as the editor knows it: the document's dispatch, then relayout,
    // the caret scrolled into view and a redraw. Enter draws the graphs.
    void HandleEditorKeyPress(uint32_t ch, uint32_t ch2, uint32_t flags);
    // A key palette button's command (or character) on the edited formula,
    // as its key would run it.
    void DoKeypadCommand(int32_t code);

    // The clipboard commands on the edited formula or panel cell; false when
    // nothing was copied or pasted.
    bool Copy();
    bool Cut();
    bool Paste();
    bool CanPaste() const;

    // Before a right-click's menu: what lies under the pointer (a line, a
    // text block, a slider line, a table cell) becomes the selection, so
    // that the menu's commands act on it; a pointer on the selection of the
    // formula being edited keeps that selection.
    void SelectForContextMenu(const QPoint& global);
    // Text > New Text Block: a text block after the current line (before it
    // with before set), or the text block already there is edited.
    void OnNewTextBlock(bool before = false);

    // Printing (EquationPanePrinting.cpp): the lines laid out for the
    // printer's page and cut into pages, one page drawn, the screen layout
    // back.
    void OnBeginPrinting(QPaintDevice& printer, CPrintInfo& info);
    void OnPrint(QPainter& painter, CPrintInfo& info);
    void OnEndPrinting(CPrintInfo& info);
    // The pieces of the document on each page while printing.
    const std::vector<COndrelView_PrintChunk>& PrintChunks() const;
    EquationPanePrintState* PrintState() const { return m_print.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Ctrl++ and Ctrl+- zoom the graphs from here too, before any menu
    // shortcut those keys may also match.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void PressAt(QMouseEvent* event, bool doubleClick);
    void FormulaChanged();
    void PlaceBar();
    void DrawHintCaption(PortDC* dc);
    void DrawDemoBanner(PortDC* dc);
    void BlinkCaret();
    // Where the caret of the current formula stands as the lines are laid
    // out now; false when no caret is shown.
    bool PlaceCaret(QRect* rect);
    // Keys typed now come here: this view or the key palette has the focus.
    bool HoldsKeys() const;
    // The caret comes with the keys and goes with them.
    void TakeCaret();
    void DropCaret();
    // Scrolls so that the rows top..bottom of the window show, with a margin.
    void ScrollRowsIntoView(int top, int bottom);

    QScrollBar* m_vbar = nullptr;
    QTimer* m_blink = nullptr;
    int32_t m_extent = 0;
    int32_t m_widestLine = 0;
    int32_t m_scroll = 0;
    bool m_layoutStale = true;
    bool m_paneCollapsed = true;
    bool m_caretActive = true;
    bool m_caretWanted = false;
    bool m_caretPhase = true;
    bool m_caretHidden = false;
    bool m_paletteFocus = false;
    bool m_painting = false;
    // The paint lays the lines out itself: the layout asks for no repaint.
    bool m_layoutInPaint = false;
    QRect m_caretRect;
    // The pixels under the caret's rectangle (with its margin) at the last
    // full paint: a blink puts them back or covers them, and draws nothing
    // else.
    QImage m_underCaret;
    QRect m_underCaretRect;
    QPoint m_savedCaret{5, 5};
    ShortRect m_hintRect{0, 0, 0, 0};
    std::unique_ptr<EquationPanePrintState> m_print;
};
