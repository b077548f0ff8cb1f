// The equation pane driven as a user drives it: clicks, typed keys, the
// wheel and the bar, focus moving away and back, and the layout and scroll
// extent the document gives it.
#include "app/COndrelDoc.h"
#include "support/LinearText.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "document/DocumentTask.h"
#include "editor/COndrelView.h"
#include "editor/COurEdit.h"
#include "editor/TextBlock.h"
#include "editor/EditorStateLife.h"
#include "editor/EquationPaneInput.h"
#include "editor/EquationViewServices.h"
#include "formula/EditorState.h"
#include "formula/CopyTree.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeWalk.h"
#include "editor/CaretGeometry.h"
#include "formula/LinearFormulaText.h"
#include "platform/MessageText.h"
#include "support/FormulaReader.h"
#include "support/TestApp.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Tests compare formulas by their linear text, in which implied products show as '*'; for example
// "2x" typed reads back as "2*x".
std::string FormulaText(const EditorState* state)
{
    return EditorText(state);
}

class EquationPaneTest : public testing::Test {
protected:
    // Every test starts from a new document with one equation line, shown in a view that sits
    // above a line edit so that the focus has somewhere else to go.
    void SetUp() override
    {
        TestApp();
        // The static local runs InitFormulaEngine once per process; each later SetUp only
        // re-checks the stored result.
        static const bool engine = InitFormulaEngine();
        ASSERT_TRUE(engine);
        window_ = new QWidget;
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        view_ = new COndrelView(window_);
        other_ = new QLineEdit(window_);
        layout->addWidget(view_, 1);
        layout->addWidget(other_);
        // The new document holds exactly one line; the Backspace test counts two lines after one
        // AddLines(1).
        ASSERT_TRUE(doc_.OnNewDocument());
        Resize(600, 300);
        window_->show();
        // Clicks and typed keys reach the view only once the window is exposed and active and the
        // view holds the focus, which CaretShowsOnlyWhileThePaneHasTheFocus asserts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
        window_->activateWindow();
        QApplication::setActiveWindow(window_);
        view_->setFocus();
        QApplication::processEvents();
        // This paint lays out the lines, setting each formula's originH and originV, which the
        // first click needs.
        view_->repaint();
    }
    void TearDown() override
    {
        // The lines are freed before the window, and with it the view, is deleted.
        GetDocState()->FreeLines();
        delete window_;
    }

    void Resize(int width, int height)
    {
        // The view gets a fixed size and adjustSize shrinks the window around it, so the pane is
        // exactly width by height. The wrap and scroll numbers below rest on that size.
        view_->setFixedSize(width, height);
        window_->adjustSize();
        QApplication::processEvents();
    }
    DocState* Doc() { return GetDocState(); }
    // The editor state of line i's formula, read through the document state, not through doc_.
    EditorState* Line(int i) { return Doc()->Lines[i].formula; }
    // A click in the middle of the line's formula.
    void ClickLine(int i, Qt::KeyboardModifiers modifiers = {})
    {
        // Repainting first makes originH and originV match the current scroll and layout. The
        // click lands 4 pixels right of and below the formula's origin.
        view_->repaint();
        const EditorState* s = Line(i);
        QTest::mouseClick(view_, Qt::LeftButton, modifiers, QPoint(s->originH + 4, s->originV + 4));
    }
    void Type(const char* keys)
    {
        // The keys are read as Latin-1, so only plain ASCII key strings are meant here.
        QTest::keyClicks(view_, QString::fromLatin1(keys));
        view_->repaint();
    }
    // A text line put in as an edit puts it: the value task, which may be
    // reading the shared document's lines, is stopped before they move.
    bool InsertTextLine(TextBlock* block, int index)
    {
        // Returns whatever InsertDocLine returns. The block stays owned by the caller, so each
        // test that inserts one sets the line's textBox back to null before the block is freed.
        DocLine line;
        InitTextLine(&line);
        line.textBox = block;
        CancelDocumentTask(Doc());
        return InsertDocLine(&Doc()->Lines, line, index);
    }
    void AddLines(int n)
    {
        // Each new equation line becomes the current line; after AddLines(2) on a new document
        // currentLine is 2.
        for (int i = 0; i < n; ++i)
            Doc()->InsertEquationLine();
        // Without this the new lines would have no layout, and so no origins to click, until
        // something else invalidated it.
        view_->InvalidateLayout();
        view_->repaint();
    }

    COndrelDoc doc_;
    QWidget* window_ = nullptr;
    COndrelView* view_ = nullptr;
    QLineEdit* other_ = nullptr;
};

TEST_F(EquationPaneTest, KeysTypedReachTheCurrentLinesFormula)
{
    ClickLine(0);
    Type("2x");
    // The '*' comes from the implied product.
    EXPECT_EQ(FormulaText(Line(0)), "2*x");
    // Arrows and more typing keep going to the same formula.
    QTest::keyClick(view_, Qt::Key_Left);
    Type("3");
    // Left moves the caret back before the x, so the "3" joins the "2".
    EXPECT_EQ(FormulaText(Line(0)), "23*x");
    // The typed formula is painted: ink right of the swatch, in the line's band.
    QImage shot = view_->grab().toImage();
    int ink = 0;
    // The test counts dark pixels (gray below 128) in columns 45 to 299 over the 30 rows below the
    // line's origin; it requires more than 20.
    for (int x = 45; x < 300; ++x)
        for (int y = Line(0)->originV; y < Line(0)->originV + 30; ++y)
            ink += qGray(shot.pixel(x, y)) < 128;
    EXPECT_GT(ink, 20);
}

// What a new user types first is drawn as meant: bars around x, a point as a
// column of two entries, a vector of three.
TEST_F(EquationPaneTest, BarsPointsAndVectorsAreDrawnAsTyped)
{
    // The taller pane keeps all three lines in sight for the clicks.
    Resize(600, 400);
    AddLines(2);
    const char* typed[] = {"y=|x|", "(1,2)", "(x,y,z)=(1,2,3)"};
    for (int i = 0; i < 3; ++i) {
        ClickLine(i);
        Type(typed[i]);
    }
    EXPECT_EQ(FormulaText(Line(0)), "y=abs(x)");
    EXPECT_EQ(FormulaText(Line(1)), "vector(1,2)");
    EXPECT_EQ(FormulaText(Line(2)), "vector(x,y,z)=vector(1,2,3)");
    // The point stands two entries tall, the vectors three.
    const int bars = Line(1)->originV - Line(0)->originV;
    const int point = Line(2)->originV - Line(1)->originV;
    EXPECT_GT(point, bars * 3 / 2);
}

TEST_F(EquationPaneTest, CaretShowsOnlyWhileThePaneHasTheFocus)
{
    ClickLine(0);
    Type("ab");
    ASSERT_TRUE(view_->hasFocus());
    EXPECT_TRUE(view_->IsCaretShown());
    QRect caret = view_->CaretRect();
    // The caret is drawn as a one-pixel-wide bar taller than 5 pixels.
    EXPECT_EQ(caret.width(), 1);
    EXPECT_GT(caret.height(), 5);
    other_->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(view_->IsCaretShown());
    view_->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(view_->IsCaretShown());
    // A selection drawn as a highlight has no caret.
    Doc()->BeginEditingCurrentLine();
    // The caret is recomputed so that the check below sees the new selection.
    UpdateEquationCaret();
    EXPECT_FALSE(view_->IsCaretShown());
}

// End leaves whatever the caret stands in for the end of the line: what is
// typed next follows the whole formula. An empty line keeps its place.
TEST_F(EquationPaneTest, EndGoesToTheEndOfTheLine)
{
    // Each case gives what is typed, then what is typed after End, then the text that must result.
    // The unclosed "(x^2" case shows that End also leaves the bracket and closes it.
    const struct {
        const char* before;
        const char* after;
        const char* want;
    } cases[] = {
        {"y=x^2", "+1", "y=x^2+1"},
        {"y=2/3", "+x", "y=2/3+x"},
        {"y=a+b^2", "-c", "y=a+b^2-c"},
        {"y=(x^2", "+1", "y=(x^2)+1"},
        {"", "x", "x"},
    };
    Resize(600, 400);
    // The new document already holds one line, so one fewer is added than there are cases.
    AddLines(static_cast<int>(std::size(cases)) - 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        ClickLine(static_cast<int>(i));
        Type(c.before);
        QTest::keyClick(view_, Qt::Key_End);
        // The empty case checks only the final text, not the caret.
        if (*c.before) {
            EXPECT_TRUE(view_->IsCaretShown()) << c.before;
        }
        Type(c.after);
        EXPECT_EQ(FormulaText(Line(static_cast<int>(i))), c.want) << c.before;
    }
}

TEST_F(EquationPaneTest, WheelAndBarScrollByTheirSteps)
{
    AddLines(30);
    const int page = view_->height();
    // With more than two pages of room to scroll, none of the steps below is cut short by the
    // limit.
    ASSERT_GT(view_->ScrollLimit(), 2 * page);
    ASSERT_TRUE(view_->HasVerticalScrollBar());
    QScrollBar* bar = view_->VerticalScrollBar();
    view_->ScrollTo(0);
    // A single step is 10 pixels and a page step is the pane height, so the trace runs 0, 10, 10 +
    // page, page, then the limit.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view_->ScrollPosition(), 10);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(view_->ScrollPosition(), 10 + page);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(view_->ScrollPosition(), page);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(view_->ScrollPosition(), view_->ScrollLimit());

    struct Case {
        int lines;
        int start;
        int delta;
        int expected;
    };
    // A negative delta is a wheel notch downwards; each notch moves the wheel-lines setting times
    // 10 pixels. For example 3 lines give 30, and 1000 lines are capped at one page.
    const Case cases[] = {
        {3, 0, -120, 30},         // one notch down: three lines of 10 pixels
        {3, 100, 120, 70},        // and up
        {3, 0, 120, 0},           // never above the top
        {1000, 0, -120, page},    // at most a page downwards per notch
    };
    for (const Case& c : cases) {
        QApplication::setWheelScrollLines(c.lines);
        view_->ScrollTo(c.start);
        QPoint centre(view_->width() / 2, view_->height() / 2);
        QWheelEvent wheel(centre, view_->mapToGlobal(centre), QPoint(), QPoint(0, c.delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view_, &wheel);
        EXPECT_EQ(view_->ScrollPosition(), c.expected) << c.lines << " lines, delta " << c.delta;
    }
    // The wheel-lines setting belongs to the whole application, so it is put back for the tests
    // that follow.
    QApplication::setWheelScrollLines(3);
    // Lines move up with the scroll.
    view_->ScrollTo(0);
    view_->repaint();
    int top = Line(0)->originV;
    view_->ScrollTo(40);
    view_->repaint();
    // Origins are pane coordinates: scrolling by 40 moves the line's origin up by exactly 40.
    EXPECT_EQ(Line(0)->originV, top - 40);
}

// dy/dx typed letter by letter is a product and a fraction; the hint says
// how a derivative is typed, and goes with the letters.
TEST_F(EquationPaneTest, LettersTypedForADerivativeBringTheirHint)
{
    ClickLine(0);
    Type("dy/dx");
    // Inside the denominator the hint to leave it comes first.
    QTest::keyClick(view_, Qt::Key_Right);
    Doc()->UpdateEditHint();
    EXPECT_EQ(std::u16string(Doc()->StatusHint), std::u16string(GetMessageText(61)));
    // Ctrl+Backspace clears the document back to one empty line, as
    // HiddenKeysAndClearingTheDocument checks, before y/x is typed.
    QTest::keyClick(view_, Qt::Key_Backspace, Qt::ControlModifier);
    ClickLine(0);
    Type("y/x");
    QTest::keyClick(view_, Qt::Key_Right);
    Doc()->UpdateEditHint();
    // A zero first character means no hint at all for a plain fraction.
    EXPECT_EQ(Doc()->StatusHint[0], 0);
}

TEST_F(EquationPaneTest, HintCaptionAppearsAtTheEndOfAnExponentAndGoes)
{
    // The exponent is typed with the operator keys once they are installed;
    // here the formula is read in with the caret after its exponent.
    EditorState* s = Line(0);
    // The old tree is freed before the root is replaced. The caret is then put after the exponent,
    // children[1] of the power, and the document is recomputed and laid out so that the hint
    // appears.
    FreeTree(s->root);
    s->root = ReadFormula("x^2");
    s->current = s->root->children[1];
    s->mode = CaretAfter;
    Doc()->Recompute();
    view_->InvalidateLayout();
    view_->repaint();
    EXPECT_EQ(std::u16string(Doc()->StatusHint), std::u16string(GetMessageText(28)));
    ShortRect hint = view_->HintCaptionRect();
    EXPECT_FALSE(IsShortRectEmpty(hint));
    // The caption sits on the bottom edge of the pane, 7 pixels from its left.
    EXPECT_EQ(hint.bottom, view_->height());
    EXPECT_EQ(hint.left, 7);
    QTest::keyClick(view_, Qt::Key_Right);
    view_->repaint();
    // Right leaves the exponent, and the hint and its caption both go.
    EXPECT_EQ(Doc()->StatusHint[0], 0);
    EXPECT_TRUE(IsShortRectEmpty(view_->HintCaptionRect()));
}

TEST_F(EquationPaneTest, WrapWidthHasAFloorOf300)
{
    struct Case {
        int width;
        float wrap;
    };
    // The wrap width is the pane width less 62, but never under 300: 362 gives 300, 363 gives 301
    // and 600 gives 538, while 300 and 200 stay at 300.
    for (Case c : {Case{362, 300}, Case{300, 300}, Case{200, 300}, Case{363, 301}, Case{600, 538}}) {
        Resize(c.width, 300);
        view_->repaint();
        EXPECT_EQ(Line(0)->wrapWidth, c.wrap) << "pane " << c.width;
    }
}

TEST_F(EquationPaneTest, TextBoxIsNeverNarrowerThan150)
{
    auto block = std::make_unique<TextBlock>();
    ASSERT_TRUE(InsertTextLine(block.get(), 1));
    for (int width : {600, 200, 100}) {
        Resize(width, 300);
        view_->InvalidateLayout();
        view_->repaint();
        // The box exists only after a paint that has laid out the block.
        ASSERT_NE(block->box, nullptr) << "pane " << width;
        EXPECT_GE(block->box->width(), 150) << "pane " << width;
        // Whatever the pane width, the box starts 7 pixels from the left.
        EXPECT_EQ(block->box->x(), 7);
    }
    Resize(600, 300);
    view_->InvalidateLayout();
    view_->repaint();
    EXPECT_GT(block->box->width(), 150);
    // The line is detached so that it no longer points at the block when the unique_ptr destroys
    // it.
    Doc()->Lines[1].textBox = nullptr;
}

// Blocks past 65,536 pixels down stand one under another, at the scroll
// and after a fresh layout there: tops kept in 16 bits drew far blocks over
// near ones. Only the blocks in sight, or near it, have boxes: each in sight
// shows its box at its place, and a box far out of sight has gone.
TEST_F(EquationPaneTest, TextBoxesOfALongDocumentStandInOrder)
{
    // With 2500 blocks, the tops run well past 65,536, as asserted below.
    constexpr int kBlocks = 2500;
    std::vector<std::unique_ptr<TextBlock>> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(std::make_unique<TextBlock>());
        ASSERT_TRUE(InsertTextLine(blocks.back().get(), Doc()->Lines.count));
    }
    // Reads every block's current top, in pane coordinates.
    const auto tops = [&] {
        std::vector<int> y;
        for (const auto& block : blocks)
            y.push_back(block->place.y());
        return y;
    };
    const auto boxesFollowTheScroll = [&] {
        const QRect pane = view_->rect();
        // "Near" is the pane widened by one pane height above and below. Blocks inside it but out
        // of sight may or may not keep a box, so the test checks only the blocks in sight and
        // those beyond near.
        const QRect near = pane.adjusted(0, -pane.height(), 0, pane.height());
        int boxes = 0;
        for (int i = 0; i < kBlocks; ++i) {
            const TextBlock& block = *blocks[static_cast<size_t>(i)];
            boxes += block.box != nullptr;
            if (block.place.intersects(pane)) {
                ASSERT_NE(block.box, nullptr) << "block " << i << " in sight";
                EXPECT_TRUE(block.box->isVisible()) << "block " << i;
                EXPECT_EQ(block.box->geometry(), block.place) << "block " << i;
            } else if (!block.place.intersects(near)) {
                EXPECT_EQ(block.box, nullptr) << "block " << i << " far out of sight";
            }
        }
        EXPECT_GT(boxes, 0);
        // Every box counted is a COurEdit child of the view and there are no others, so no box is
        // left behind for a block whose box has gone.
        EXPECT_EQ(view_->findChildren<COurEdit*>().size(), static_cast<qsizetype>(boxes));
    };
    view_->ScrollTo(0);
    view_->InvalidateLayout();
    view_->repaint();
    const std::vector<int> atTop = tops();
    for (int i = 1; i < kBlocks; ++i)
        ASSERT_GT(atTop[i], atTop[i - 1]) << "block " << i;
    ASSERT_GT(atTop.back(), 65536);
    ASSERT_GT(view_->ScrollExtent(), atTop.back());
    boxesFollowTheScroll();
    for (int scroll : {40000, 70000, view_->ScrollExtent()}) {
        SCOPED_TRACE(scroll);
        view_->ScrollTo(scroll);
        view_->repaint();
        // Tops must equal the tops at scroll 0 less paneLinesScroll, both after the scroll alone
        // and after a fresh layout at that scroll.
        const int shift = Doc()->paneLinesScroll;
        const std::vector<int> scrolled = tops();
        view_->InvalidateLayout();
        view_->repaint();
        EXPECT_EQ(tops(), scrolled);
        for (int i = 0; i < kBlocks; ++i)
            ASSERT_EQ(scrolled[i], atTop[i] - shift) << "block " << i;
        boxesFollowTheScroll();
    }
    // The blocks were appended, so they are the last kBlocks lines; each is detached before the
    // vector frees it.
    for (int i = 0; i < kBlocks; ++i)
        Doc()->Lines[Doc()->Lines.count - kBlocks + i].textBox = nullptr;
}

TEST_F(EquationPaneTest, ScrollExtentFollowsTheLastLineAndItsStatus)
{
    view_->ScrollTo(0);
    view_->InvalidateLayout();
    view_->repaint();
    int plain = view_->ScrollExtent();
    // With no status the extent is the formula's bottom plus a 15-pixel margin.
    EXPECT_EQ(plain, FormulaRectOf(Line(0)).rect.bottom + 15);
    Doc()->Lines[0].status = 5;
    view_->InvalidateLayout();
    view_->repaint();
    // A status on the last line adds 20 pixels.
    EXPECT_EQ(view_->ScrollExtent(), plain + 20);
    // A hidden line shows no status and takes no room for it.
    Doc()->Lines[0].Color = 17;
    view_->InvalidateLayout();
    view_->repaint();
    EXPECT_EQ(view_->ScrollExtent(), plain);
    Doc()->FreeLines();
    // After the lines are freed, a layout is needed before the extent drops to 0.
    Doc()->LayoutLines();
    EXPECT_EQ(view_->ScrollExtent(), 0);
}

TEST_F(EquationPaneTest, SwatchTakesThePressBeforeTheFormula)
{
    ClickLine(0);
    Type("yx");
    AddLines(1);
    // AddLines made the new line current.
    ASSERT_EQ(Doc()->currentLine, 1);
    view_->repaint();
    ShortRect swatch;
    Doc()->GetSwatchRect(&swatch, 0, false);
    ASSERT_FALSE(IsShortRectEmpty(swatch));
    QTest::mouseClick(view_, Qt::LeftButton, {}, QPoint(swatch.left + 8, swatch.top + 8));
    EXPECT_EQ(Doc()->currentLine, 1);
    ClickLine(0);
    EXPECT_EQ(Doc()->currentLine, 0);
    EXPECT_EQ(Doc()->EditMode, EditFormula);
    EXPECT_EQ(GetCurrentEditorState(), Line(0));
}

TEST_F(EquationPaneTest, BackspaceOnAnEmptyEquationRemovesItUnlessItIsTheLast)
{
    ClickLine(0);
    Type("y1");
    AddLines(1);
    ASSERT_EQ(Doc()->Lines.count, 2);
    QTest::keyClick(view_, Qt::Key_Backspace);
    ASSERT_EQ(Doc()->Lines.count, 1);
    EXPECT_EQ(Doc()->currentLine, 0);
    EXPECT_EQ(FormulaText(Line(0)), "y*1");
    // Emptied, the only line stays.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(view_, Qt::Key_Backspace);
    EXPECT_EQ(Doc()->Lines.count, 1);
}

TEST_F(EquationPaneTest, CtrlArrowsWalkTheLines)
{
    AddLines(2);
    ASSERT_EQ(Doc()->currentLine, 2);
    QTest::keyClick(view_, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Doc()->currentLine, 1);
    QTest::keyClick(view_, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(view_, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Doc()->currentLine, 0);
    QTest::keyClick(view_, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Doc()->currentLine, 1);
}

TEST_F(EquationPaneTest, HiddenKeysAndClearingTheDocument)
{
    ClickLine(0);
    const uint8_t meter = FrameRateMeterSwitch;
    // Ctrl+Shift+F toggles the frame-rate meter switch, so pressing it twice restores its value.
    QTest::keyClick(view_, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(FrameRateMeterSwitch, meter);
    QTest::keyClick(view_, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(FrameRateMeterSwitch, meter);
    QTest::keyClick(view_, Qt::Key_Ampersand, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Doc()->Lines[0].PlottingMode, 1);
    // '9' runs the graph workers on one processor, '0' on all of them again.
    const int32_t processors = GetProcessorCount();
    QTest::keyClick(view_, Qt::Key_ParenLeft, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(GetProcessorCount(), 1);
    QTest::keyClick(view_, Qt::Key_ParenRight, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(GetProcessorCount(), processors);
    // Without Shift the same key is no hidden key.
    QTest::keyClick(view_, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(FrameRateMeterSwitch, meter);

    Type("ab");
    AddLines(1);
    // Ctrl+Backspace clears the document to one placeholder line. The clear is undoable from a
    // snapshot of the document text.
    QTest::keyClick(view_, Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_EQ(Doc()->Lines.count, 1);
    EXPECT_EQ(GetEditorRoot(Line(0))->kind, KindPlaceholder);
    EXPECT_EQ(Doc()->undo.kind, UndoDocumentText);
    EXPECT_NE(Doc()->undo.snapshotText, nullptr);
}

TEST_F(EquationPaneTest, HiddenKeysLeaveTheSquareRootAndMakeTheEquationItsFirstStatement)
{
    ClickLine(0);
    Type("2x");

    // The test waits for the document's analysis to finish before it replaces the line's statement
    // list by hand.
    ASSERT_TRUE(WaitUntil([this] { return Doc()->analysisFinished; }));
    DocLine& line = Doc()->Lines[0];
    // A list is made if the line has none; any trees it holds are freed and the count reset, so
    // y=3 is pushed at index 0.
    if (!line.statements)
        line.statements = new GrowArray<FormulaNode*>{};
    for (FormulaNode* tree : *line.statements)
        FreeTree(tree);
    line.statements->count = 0;
    ASSERT_EQ(line.statements->Push(ReadFormula("y=3")), 0);
    // Ctrl+Shift+V puts the line's first statement in place of its formula, as an undoable formula
    // edit; Undo brings back "2*x".
    QTest::keyClick(view_, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(FormulaText(Line(0)), "y=3");
    EXPECT_EQ(Doc()->undo.kind, UndoFormulaEdit);
    Doc()->Undo();
    EXPECT_EQ(FormulaText(Line(0)), "2*x");

    // In a formula Ctrl+Shift+R is the square root the Math menu shows, not
    // the paper switch.
    const int16_t background = Doc()->BackgroundType;
    QTest::keyClick(view_, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Doc()->BackgroundType, background);
    EXPECT_NE(EditorText(Line(0)).find("sqrt"), std::string::npos) << EditorText(Line(0));
}

// The pane point at a fraction across the box of the line's variable.
QPoint PointOnVariable(EditorState* s, char letter, float across)
{
    // The walk takes the first variable with that letter in preorder. Its box rect is relative to
    // the formula's origin, so the origin is added; y is the box's middle. If no node matches, the
    // test is failed but goes on, with the point (0, 0).
    for (FormulaNode* n = GetEditorRoot(s); n; n = NextInPreorder(n)) {
        if (!IsVariable(n, static_cast<uint8_t>(letter)))
            continue;
        FloatRect r{0, 0, 0, 0};
        GetNodeBoxRect(n, r);
        return QPoint(s->originH + static_cast<int>(r.left + (r.right - r.left) * across),
                      s->originV + static_cast<int>((r.top + r.bottom) / 2));
    }
    ADD_FAILURE() << "no " << letter;
    return {};
}

void DragWithButtonHeld(QWidget* view, QPoint to)
{
    // The move carries no button of its own but reports the left button as held, so the view takes
    // it as a drag.
    QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(view, &move);
}

TEST_F(EquationPaneTest, PressInARangeCellStartsItsEditBeforeTheLines)
{
    ClickLine(0);
    // Row 0 of the range panel is given the bounds -2 and 2, so each of its two cells has text and
    // a rect after the repaint.
    Doc()->SetRangePanelRow(0, -2, 2);
    view_->repaint();
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        const ShortRect cell = Doc()->panels.rangeRows[0].cellRect[side];
        ASSERT_FALSE(IsShortRectEmpty(cell));
        QTest::mouseClick(view_, Qt::LeftButton, {}, QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
        EXPECT_EQ(Doc()->EditMode, EditRangeCell);
        EXPECT_EQ(Doc()->currentRangeRow, 0);
        EXPECT_EQ(Doc()->currentRangeSide, side);
        // While a range cell is edited there is no current formula editor.
        EXPECT_EQ(GetCurrentEditorState(), nullptr);
    }
    // Select All takes the cell's whole text, which Ctrl+X cuts.
    SelectAllByEditMode();
    QTest::keyClick(view_, Qt::Key_X, Qt::ControlModifier);
    // The last cell clicked was side 1, holding "2"; cutting its whole text leaves it empty and
    // puts "2" on the clipboard.
    EXPECT_EQ(Doc()->panels.rangeRows[0].text[1][0], u'\0');
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "2");
    ClickLine(0);
    EXPECT_EQ(Doc()->EditMode, EditFormula);
}

TEST_F(EquationPaneTest, DraggingAcrossTermsSelectsThem)
{
    ClickLine(0);
    Type("a+b+c");
    view_->repaint();
    QTest::mousePress(view_, Qt::LeftButton, {}, PointOnVariable(Line(0), 'a', 0.5f));
    DragWithButtonHeld(view_, PointOnVariable(Line(0), 'b', 0.5f));
    QTest::mouseRelease(view_, Qt::LeftButton, {}, PointOnVariable(Line(0), 'b', 0.5f));
    // A drag across terms selects a run, and a run is not a single term that can be dragged.
    EXPECT_EQ(Line(0)->mode, SelectionRun);
    EXPECT_FALSE(CanDragSelectedTerm());
    // A click puts a caret back.
    QTest::mouseClick(view_, Qt::LeftButton, {}, PointOnVariable(Line(0), 'c', 0.9f));
    // A click at 90% across c puts the caret after c.
    EXPECT_EQ(Line(0)->mode, CaretAfter);
}

TEST_F(EquationPaneTest, SelectedTermDraggedAcrossEqualsMovesToTheOtherSide)
{
    ClickLine(0);
    Type("a+b=c");
    view_->repaint();
    // A double-click selects the single node b, which can then be dragged.
    QTest::mouseDClick(view_, Qt::LeftButton, {}, PointOnVariable(Line(0), 'b', 0.5f));
    ASSERT_EQ(Line(0)->mode, SelectionNode);
    ASSERT_TRUE(CanDragSelectedTerm());
    EXPECT_FALSE(IsShortRectEmpty(GetSelectionRect()));
    const QPoint press = PointOnVariable(Line(0), 'b', 0.5f);
    const QPoint past = PointOnVariable(Line(0), 'c', 1.0f) + QPoint(20, 0);
    QTest::mousePress(view_, Qt::LeftButton, {}, press);
    // The drag moves in 4-pixel steps to 20 pixels past c, across the '='. The test only requires
    // that b has left the left side and that the move is undoable.
    for (int x = press.x(); x <= past.x(); x += 4)
        DragWithButtonHeld(view_, QPoint(x, press.y()));
    QTest::mouseRelease(view_, Qt::LeftButton, {}, past);
    const std::string now = FormulaText(Line(0));
    EXPECT_NE(now, "a+b=c");
    const size_t equals = now.find('=');
    ASSERT_NE(equals, std::string::npos) << now;
    EXPECT_EQ(now.substr(0, equals).find('b'), std::string::npos) << now;
    EXPECT_EQ(Doc()->undo.kind, UndoFormulaEdit);
}

TEST_F(EquationPaneTest, CopyAndPasteKeysCarryAFormulaBetweenLines)
{
    ClickLine(0);
    Type("2x+1");
    SelectAllByEditMode();
    QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
    // Copying leaves the source formula unchanged.
    EXPECT_EQ(FormulaText(Line(0)), "2*x+1");
    AddLines(1);
    ASSERT_EQ(Doc()->currentLine, 1);
    ASSERT_TRUE(view_->CanPaste());
    QTest::keyClick(view_, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(FormulaText(Line(1)), "2*x+1");
    // Cut takes the formula away and Undo brings it back.
    SelectAllByEditMode();
    QTest::keyClick(view_, Qt::Key_X, Qt::ControlModifier);
    // Cut leaves a placeholder where the formula was.
    EXPECT_EQ(GetEditorRoot(Line(1))->kind, KindPlaceholder);
    Doc()->Undo();
    EXPECT_EQ(FormulaText(Line(1)), "2*x+1");
}

TEST(EquationPaneStateTest, RemovingTheOnlyLineLeavesNoCurrentLine)
{
    DocState doc;
    // This document state has no view, so it tests the removal rules alone.
    doc.Init(nullptr);
    ASSERT_NE(doc.InsertEquationLine(), nullptr);
    doc.EditMode = EditFormula;
    doc.currentLine = 0;
    doc.RemoveCurrentLine();
    EXPECT_EQ(doc.Lines.count, 0);
    // With no lines left there is no current line (-1) and nothing is being edited.
    EXPECT_EQ(doc.currentLine, -1);
    EXPECT_EQ(doc.EditMode, EditNothing);
}

}  // namespace
