/*
 * Tests the document's undo record and its history. SaveUndoForEdit records the edited line's
 * formula and the caret's place in it. Undo and Redo swap that record with the document, and
 * whole-document snapshots cover line insertion. The fixture puts a line into formula editing with
 * Edit and swaps the tree with Replace. WaitForAnalysis lets the cooperative analysis thread
 * finish between steps and before TearDown clears the history and frees the lines.
 */
#include "CoreUtilities/CoopThread.h"
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/ThreadStorage.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "document/DocumentServices.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "support/DocumentLines.h"
#include "support/FormulaReader.h"
#include "support/LinearText.h"
#include "support/TestApp.h"
#include "support/TreeFixture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A document of equation lines whose first line is being edited.
class UndoRecordTest : public TreeTest {
protected:
    static void SetUpTestSuite() { TestApp(); }

    void SetUp() override
    {
        TreeTest::SetUp();
        ASSERT_TRUE(EnsureEvalFrame());
        RegisterDocumentServices();
        doc.Init(nullptr);
    }

    void TearDown() override
    {
        WaitForAnalysis();
        doc.ClearUndoHistory();
        doc.FreeLines();
        TreeTest::TearDown();
    }

    void WaitForAnalysis()
    {
        EXPECT_TRUE(WaitUntil([&] {
            // The overrun count is reset on every pass, so each slice starts from zero.
            CoopSliceOverrun = 0;
            RunCoopThreadSlice();
            return doc.AnalysisThread == NoCoopThread;
        }));
    }

    EditorState* Edit(int32_t line)
    {
        // Undo restores these same fields (mode, line and caret), so tests can check them
        // afterwards.
        doc.EditMode = EditFormula;
        doc.currentLine = line;
        EditorState* state = doc.Lines[line].formula;
        SetCurrentEditorState(state);
        return state;
    }

    // The user's edit: the whole formula becomes the text.
    void Replace(EditorState* state, const char* text)
    {
        // The old tree is freed here, so current is moved to the new root rather than left inside
        // freed nodes.
        FreeTree(state->root);
        state->root = ReadFormula(text);
        state->current = state->root;
    }

    // Gives the line's formula as linear text, for example "y=x+1", so tests can compare strings
    // instead of trees.
    std::string Formula(int32_t line) { return LinearText(doc.Lines[line].formula->root); }

    DocState doc;
};

TEST_F(UndoRecordTest, RedoBringsTheEditBackWithTheCaret)
{
    ASSERT_TRUE(AppendEquationLine(doc, "y=x+1"));
    EditorState* state = Edit(0);
    // The caret on the 1: right side, second term.
    state->current = state->root->children[1]->children[1];
    state->mode = 1;
    state->caret = 1;
    doc.SaveUndoForEdit();
    EXPECT_EQ(doc.undo.kind, UndoFormulaEdit);
    // The caret node is reached from the root by child 1, then child 1 again, so the stored path
    // has two steps.
    EXPECT_EQ(doc.undo.caretPathLength, 2);
    Replace(state, "y=x+2");
    state->mode = 0;

    doc.Undo();
    EXPECT_EQ(Formula(0), "y=x+1");
    // The state is read again from the line rather than through the pointer held before Undo.
    state = doc.Lines[0].formula;
    ASSERT_NE(state->current, nullptr);
    EXPECT_EQ(state->current, state->root->children[1]->children[1]);
    EXPECT_EQ(state->mode, 1);
    EXPECT_EQ(state->caret, 1);
    EXPECT_EQ(doc.EditMode, EditFormula);
    EXPECT_EQ(doc.currentLine, 0);
    WaitForAnalysis();

    // Nothing older to undo; Redo does the edit again, and Undo takes it
    // back once more.
    EXPECT_EQ(doc.undo.kind, UndoNone);
    ASSERT_TRUE(doc.CanRedo());
    doc.Redo();
    EXPECT_EQ(Formula(0), "y=x+2");
    // Redo brings back the caret the edit left, and Replace had put it at the root.
    EXPECT_EQ(doc.Lines[0].formula->current, doc.Lines[0].formula->root);
    EXPECT_FALSE(doc.CanRedo());
    WaitForAnalysis();
    doc.Undo();
    EXPECT_EQ(Formula(0), "y=x+1");
}

TEST_F(UndoRecordTest, ACaretAtTheRootSavesNoPath)
{
    ASSERT_TRUE(AppendEquationLine(doc, "a=2"));
    EditorState* state = Edit(0);
    state->current = state->root;
    doc.SaveUndoForEdit();
    // A caret on the root needs no path, so Undo puts it back on the root even though it was later
    // moved to child 1.
    EXPECT_EQ(doc.undo.caretPath, nullptr);
    Replace(state, "a=3");
    state->current = state->root->children[1];
    doc.Undo();
    EXPECT_EQ(Formula(0), "a=2");
    EXPECT_EQ(doc.Lines[0].formula->current, doc.Lines[0].formula->root);
}

TEST_F(UndoRecordTest, ARecordOfALineThatWentIsDropped)
{
    ASSERT_TRUE(AppendEquationLine(doc, "a=2"));
    Edit(0);
    doc.SaveUndoForEdit();
    doc.EditMode = EditNothing;
    doc.FreeLines();
    // The record's line was freed, so Undo drops the record instead of applying it: the kind
    // becomes UndoNone and the formula null.
    doc.Undo();
    EXPECT_EQ(doc.undo.kind, UndoNone);
    EXPECT_EQ(doc.undo.formula, nullptr);
}

TEST_F(UndoRecordTest, ADocumentSnapshotReadsBackAndKeepsTheDividerOfNow)
{
    ASSERT_TRUE(AppendEquationLine(doc, "y=x^2"));
    ASSERT_TRUE(AppendEquationLine(doc, "a=3"));
    doc.PaneDivider = 400;
    ASSERT_TRUE(doc.SaveUndoSnapshot());
    EXPECT_EQ(doc.undo.kind, UndoDocumentText);
    doc.EditMode = EditNothing;
    doc.FreeLines();
    ASSERT_TRUE(AppendEquationLine(doc, "z=1"));
    // The divider is not part of the snapshot: 400 was saved, and the 250 set now survives Undo.
    doc.PaneDivider = 250;

    doc.Undo();
    ASSERT_EQ(doc.Lines.count, 2);
    EXPECT_EQ(Formula(0), "y=x^2");
    EXPECT_EQ(Formula(1), "a=3");
    EXPECT_EQ(doc.PaneDivider, 250);
    EXPECT_EQ(doc.undo.kind, UndoNone);
    EXPECT_EQ(doc.undo.snapshotText, nullptr);
    EXPECT_EQ(doc.currentLine, 0);
}

// A snapshot that no longer reads loses neither the document nor itself.
TEST_F(UndoRecordTest, ASnapshotThatDoesNotReadBackKeepsTheData)
{
    ASSERT_TRUE(AppendEquationLine(doc, "y=x^2"));
    ASSERT_TRUE(AppendEquationLine(doc, "a=3"));
    const char damaged[] = "not a document";
    doc.undo.kind = UndoDocumentText;
    doc.undo.snapshotText = static_cast<char*>(BudgetMalloc(sizeof damaged, false));
    ASSERT_NE(doc.undo.snapshotText, nullptr);
    // Because sizeof includes the terminating zero, the text can be compared later with
    // EXPECT_STREQ.
    std::memcpy(doc.undo.snapshotText, damaged, sizeof damaged);

    doc.Undo();
    ASSERT_EQ(doc.Lines.count, 2);
    EXPECT_EQ(Formula(0), "y=x^2");
    EXPECT_EQ(Formula(1), "a=3");
    // A snapshot that fails to read is kept as it is, and the two lines stay.
    EXPECT_EQ(doc.undo.kind, UndoDocumentText);
    ASSERT_NE(doc.undo.snapshotText, nullptr);
    EXPECT_STREQ(doc.undo.snapshotText, damaged);
}

// A new line is an edit Undo takes back; the records before it stay.
TEST_F(UndoRecordTest, ANewEquationLineIsUndoneAfterTheEditsBeforeIt)
{
    ASSERT_TRUE(AppendEquationLine(doc, "a=2"));
    EditorState* state = Edit(0);
    doc.SaveUndoForEdit();
    Replace(state, "a=3");
    // Inserting a line pushes a document snapshot on top of the edit record, so the first Undo
    // removes the line and the second restores a=2.
    doc.InsertEquationLine();
    EXPECT_EQ(doc.undo.kind, UndoDocumentText);
    EXPECT_EQ(doc.Lines.count, 2);
    WaitForAnalysis();
    doc.Undo();
    ASSERT_EQ(doc.Lines.count, 1);
    EXPECT_EQ(Formula(0), "a=3");
    WaitForAnalysis();
    doc.Undo();
    EXPECT_EQ(Formula(0), "a=2");
    WaitForAnalysis();
    doc.Redo();
    doc.Redo();
    EXPECT_EQ(doc.Lines.count, 2);
    EXPECT_EQ(Formula(0), "a=3");
}

// A new edit after an Undo forgets what Redo could have done again.
TEST_F(UndoRecordTest, ANewEditEndsWhatRedoCanDo)
{
    ASSERT_TRUE(AppendEquationLine(doc, "b=1"));
    EditorState* state = Edit(0);
    doc.SaveUndoForEdit();
    Replace(state, "b=2");
    doc.Undo();
    ASSERT_TRUE(doc.CanRedo());
    WaitForAnalysis();
    state = Edit(0);
    doc.SaveUndoForEdit();
    // Saving a new record empties the redo side, so the Redo below leaves b=5 in place.
    EXPECT_FALSE(doc.CanRedo());
    Replace(state, "b=5");
    doc.Redo();
    EXPECT_EQ(Formula(0), "b=5");
}

// The history keeps its most recent steps, as many as it may hold.
TEST_F(UndoRecordTest, TheHistoryKeepsItsNewestSteps)
{
    ASSERT_TRUE(AppendEquationLine(doc, "c=0"));
    EditorState* state = Edit(0);
    // Twenty more edits than the history holds force the oldest records out.
    const int32_t edits = static_cast<int32_t>(kUndoSteps) + 20;
    for (int32_t i = 1; i <= edits; ++i) {
        doc.SaveUndoForEdit();
        Replace(state, ("c=" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(doc.undoHistory.older.size(), kUndoSteps);
    // With N = kUndoSteps, the N+1 kept records hold c=19 up to c=N+19 (one current, N older).
    // Undoing them all ends at c=19, and the records for c=0 to c=18 are gone.
    for (size_t i = 0; i <= kUndoSteps; ++i) {
        doc.Undo();
        WaitForAnalysis();
    }
    EXPECT_EQ(Formula(0), "c=" + std::to_string(edits - static_cast<int32_t>(kUndoSteps) - 1));
    EXPECT_EQ(doc.undo.kind, UndoNone);
}

}  // namespace
