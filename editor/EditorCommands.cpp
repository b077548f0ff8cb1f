/*
 * Turns keys into editor command codes and carries each command out on the current formula,
 * keeping one undo step per command or per run of like commands. HandleEditorKey maps a key
 * through KeyToEditorCommand, which tries fixed cases first and then the first matching KeyTable
 * row. RunEditorCommand then sends the code to InsertUnicodeCharacter or DoEditorCommand.
 * DoEditorCommand routes by code range to caret moves, deletion, the clipboard, symbolic commands
 * or typing; deletion, templates and operator nodes are reached through the function pointers in
 * operations, filled through GetEditorOperations. lastCommand, previousCommand and
 * undoSnapshotPending are shared by every entry point and decide when a new snapshot is taken.
 */
#include "editor/EditorCommands.h"

#include "CoreUtilities/MemoryBudget.h"
#include "document/DocState.h"
#include "editor/CaretMoves.h"
#include "editor/Deletion.h"
#include "editor/DoSymbolicCommand.h"
#include "editor/EditorPredicates.h"
#include "editor/ScientificTyping.h"
#include "editor/TypesetDriver.h"
#include "editor/TypedCharacters.h"
#include "editor/Typing.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/IsCaretMoveCommand.h"
#include "formula/NodeKindTable.h"
#include "formula/SymbolCodes.h"
#include "platform/NumberText.h"

uint8_t KeypadCommandActive = 0;

namespace {

// Modifier masks for KeyTable rows; a row with ANY matches whatever modifiers are held.
constexpr uint8_t N = 0;
constexpr uint8_t C = kKeyCtrl;
constexpr uint8_t S = kKeyShift;
constexpr uint8_t CS = kKeyCtrl | kKeyShift;
constexpr uint8_t ANY = kKeyAnyModifiers;

constexpr int32_t kBackspace = 5641;
constexpr int32_t kDeleteRight = 5649;
constexpr int32_t kMoveTermLeftAcross = 8452;
constexpr int32_t kMoveTermRightAcross = 8449;
constexpr int32_t kClear = 8707;
constexpr int32_t kCopy = 8705;
constexpr int32_t kListSeparator = 6407;
constexpr int32_t kMinusCommand = 4118;
constexpr int32_t kInsertCharacter = kInsertCharacterCommand;

// The two latest commands, read to group repeated Backspaces and term moves into one undo step;
// undoSnapshotPending means the next typing must take a fresh snapshot.
EditorCommandCode lastCommand = 0;
EditorCommandCode previousCommand = 0;
bool undoSnapshotPending = true;

// Run skips null entries, so a command whose operation is not set does nothing.
EditorOperations operations;

bool IsTermMove(EditorCommandCode code)
{
    // Holds both kMoveTermLeftAcross and kMoveTermRightAcross.
    return code >= 8448 && code <= 8457;
}

bool IsSymbolCode(EditorCommandCode code)
{
    return code == 4870 || code == 4882 || code == 4884 || code == 4904 || code == 4914;
}

// The symbol a named-symbol command types.
uint32_t SymbolOfCommand(EditorCommandCode code)
{
    switch (code) {
    case 4870: return CodePhi;
    case 4882: return CodePi;
    case 4884: return CodeTheta;
    case 4904: return CodeLdots;
    // Only reached for codes IsSymbolCode accepts, so the default stands for 4914 alone.
    default: return CodeDegree;
    }
}

bool IsAsciiLetter(EditorCommandCode code)
{
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

bool RowMatches(const KeyTableEntry& row, uint32_t ch, uint32_t ch2, uint32_t flags)
{
    // The first form matches with the exact modifiers, or with any when the row is ANY.
    if (row.character == ch && (row.modifiers == flags || row.modifiers == ANY))
        return true;
    // The second form is compared as a signed byte, and Shift does not count.
    uint32_t second = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(ch2 & 0xFF)));
    // Example: a second form of 0xB0 compares as 0xFFFFFFB0; a second form of 'g' under Ctrl+Shift
    // also matches the Ctrl row for 'g'.
    if (ch2 > 0xFF)
        return false;
    return row.character == second && (row.modifiers == (flags & ~static_cast<uint32_t>(kKeyShift)) || row.modifiers == flags);
}

void Run(void (*operation)(int32_t), int32_t code)
{
    if (operation)
        operation(code);
}

void Run(void (*operation)())
{
    if (operation)
        operation();
}

}  // namespace

// Rows are tried in order and the first match wins, so Ctrl+'<' gives 6409 from its Ctrl row
// before the ANY row for '<' gives 6405; the all-zero row ends the scan.
const KeyTableEntry KeyTable[] = {
    {CS, ',', 6409}, {CS, '.', 6410}, {CS, 'G', 4115}, {C, 'G', 4914}, {C, 'J', 4174}, {C, '-', 6400},
    {CS, kKeyLeft, 8452}, {CS, kKeyRight, 8449}, {CS, kKeyUp, 8454}, {CS, kKeyDown, 8455},
    {C, kKeyLeft, 8451}, {C, kKeyRight, 8448}, {C, kKeyUp, 8454}, {C, kKeyDown, 8455},
    {S, kKeyLeft, 5645}, {S, kKeyRight, 5644}, {S, kKeyUp, 5642}, {S, kKeyDown, 5643}, {S, kKeyEnd, 5652}, {S, kKeyHome, 5653},
    {N, kKeyLeft, 5636}, {N, kKeyRight, 5635}, {N, kKeyUp, 5633}, {N, kKeyDown, 5634}, {N, kKeyEnd, 5650}, {N, kKeyHome, 5651},
    {C, '[', 4162}, {C, ';', 4904}, {C, 'g', 4914}, {C, 'f', 4175}, {C, '.', 4163}, {C, 'j', 4174},
    {CS, '4', 6339}, {C, '4', 6408}, {C, '6', 4173}, {C, 'x', 4164}, {C, 'r', 4145},
    {C, '<', 6409}, {C, '>', 6410}, {CS, '<', 6409}, {CS, '>', 6410},
    {CS, 'E', 4112}, {CS, 'N', 6411}, {CS, 'K', 4161}, {C, '\t', 6305}, {CS, 'A', 6304},
    {CS, 'R', 4145}, {CS, 'S', 6331}, {CS, 'P', 6341}, {CS, 'X', 4164}, {CS, 'G', 4115},
    {CS, 'I', 6336}, {CS, 'F', 4175},
    {ANY, 0x2212, 4118}, {ANY, 0x00B1, 4116}, {ANY, 0x2213, 4117}, {ANY, 0x00D7, 4102},
    {ANY, 0x2215, 4158}, {ANY, 0x2044, 4158}, {ANY, 0x2264, 6409}, {ANY, 0x2265, 6410},
    {ANY, 0x2260, 6411}, {ANY, 0x2208, 4112}, {ANY, 0x221A, 4145}, {ANY, 0x221B, 6319},
    {ANY, 0x220F, 6341}, {ANY, 0x2211, 6331}, {ANY, 0x222B, 6335},
    // Hyphens, the figure and en dashes and the other minus signs are the
    // minus between the terms they stand between, as word processors and
    // web pages write it (2–3 is 2 − 3). The em dash and the longer ones
    // are punctuation, refused by name.
    {ANY, 0x2010, 4118}, {ANY, 0x2011, 4118}, {ANY, 0x2012, 4118}, {ANY, 0x2013, 4118},
    {ANY, 0x02D7, 4118}, {ANY, 0x2796, 4118}, {ANY, 0xFE63, 4118}, {ANY, 0xFF0D, 4118},
    {ANY, 0x03C0, 4882}, {ANY, 0x03B8, 4884}, {ANY, 0x03A6, 4870},
    {ANY, 0x03C6, 4870}, {ANY, 0x00B0, 4914}, {ANY, 0x00B7, 4102}, {ANY, 0x22C5, 4102}, {ANY, 0x2219, 4102},
    {ANY, 0x2217, 4102}, {ANY, 0x2032, 4172}, {ANY, 0x2A7D, 6409}, {ANY, 0x2A7E, 6410}, {N, ']', 5648},
    {ANY, 0x2026, 4904}, {ANY, 127, 5649}, {ANY, 0x00F7, 4158}, {ANY, '{', 4189},
    {ANY, '@', 6314}, {ANY, '#', 6315}, {ANY, '<', 6405}, {ANY, '>', 6406}, {ANY, ';', 6407},
    {ANY, '+', 4104}, {ANY, '*', 4102}, {ANY, '^', 4159}, {ANY, '!', 4114}, {ANY, '|', 4156},
    {ANY, '(', 4155}, {ANY, ')', 5648}, {ANY, '[', 4155}, {ANY, '/', 4158}, {ANY, '=', 6401},
    {ANY, '-', 4118}, {ANY, '"', 4099}, {ANY, '_', 4157}, {N, '\'', 4172}, {S, '\t', 5646},
    {N, '\t', 5632}, {0, 0, 0},
};

EditorOperations& GetEditorOperations()
{
    return operations;
}

EditorCommandCode KeyToEditorCommand(uint32_t ch, uint32_t ch2, uint32_t flags)
{
    // Key code 8 is Backspace, with Shift it deletes to the right; Escape clears only with no
    // modifier held.
    if (ch == 8)
        return flags & kKeyShift ? kDeleteRight : kBackspace;
    if (ch == 27 && flags == 0)
        return kClear;
    // Letters, digits, the point, the decimal separator and backslash typed with at most Shift
    // pass as their own codes before the table is read.
    bool plain = flags == 0 || flags == kKeyShift;
    if (plain && ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' ||
                  ch == DecimalSeparator || ch == '\\'))
        return static_cast<EditorCommandCode>(ch);
    if (ch == ' ' && plain && !IsTextMode())
        return kEndNameCommand;
    // In a quoted text, ASCII keys other than tab, space, the quote and the caret keys go into the
    // text as themselves.
    if (IsTextMode() && ch < 128 && ch != '\t' && ch != ' ' && ch != '"' && !(ch >= kKeyLeft && ch <= kKeyDown) &&
        ch != kKeyEnd && ch != kKeyHome)
        return static_cast<EditorCommandCode>(ch);
    for (const KeyTableEntry* row = KeyTable; row->command != 0; ++row) {
        if (RowMatches(*row, ch, ch2, flags))
            return row->command;
    }
    // Only a comma no row matched gets here; where the comma is the decimal separator a plain
    // comma was taken above, so a modified one gives no command.
    if (ch == ',')
        return DecimalSeparator == u',' ? 0 : kListSeparator;
    // A printable key no command is for is refused with a word, not
    // passed over.
    return ch > 128 || (plain && ch > ' ' && ch < 127) ? kInsertCharacter : 0;
}

bool IsMinusSign(uint32_t ch)
{
    // Non-ASCII characters in the Basic Multilingual Plane are checked against the table, so
    // U+2013 is a minus sign and U+2014, with no row, is not.
    return ch == '-' || (ch > 0x7F && ch < 0x10000 && KeyToEditorCommand(ch, ch, 0) == kMinusCommand);
}

EditorCommandCode LastEditorCommand()
{
    return lastCommand;
}

EditorCommandCode PreviousEditorCommand()
{
    return previousCommand;
}

bool IsUndoSnapshotPending()
{
    return undoSnapshotPending;
}

namespace {

// The formula the document's one record serves Edit Undo for.
bool IsDocumentFormula(const EditorState* state)
{
    DocState* doc = state->document;
    return doc && doc->EditMode == EditFormula && doc->CurrentFormula() == state;
}

void SaveDocumentUndo(EditorState* state)
{
    if (IsDocumentFormula(state))
        state->document->SaveUndoForEdit();
}

bool RepeatsPreviousCommand(EditorCommandCode code)
{
    return (code == kBackspace && previousCommand == kBackspace) || (IsTermMove(code) && IsTermMove(previousCommand));
}

}  // namespace

void TakeUndoSnapshot()
{
    // With no current editor only the pending flag is set.
    if (EditorState* state = GetCurrentEditorState()) {
        PushUndoSnapshot(state);
        SaveDocumentUndo(state);
    }
    // The next typed key then starts a snapshot of its own instead of joining this one.
    undoSnapshotPending = true;
}

void TakeUndoSnapshotIfPending()
{
    // A run of typing shares the record only while the record still holds
    // the formula as it was before the run.
    EditorState* state = GetCurrentEditorState();
    DocState* doc = state ? state->document : nullptr;
    // A formula that is not the document's current edit has no document record to go stale, so its
    // run goes on until a snapshot is pending again.
    const bool runGoesOn = !doc || doc->EditMode != EditFormula || doc->CurrentFormula() != state ||
                           doc->UndoRunContinues(state);
    if (!undoSnapshotPending && runGoesOn)
        return;
    TakeUndoSnapshot();
    // Cleared so the later keys of the same run share this snapshot.
    undoSnapshotPending = false;
}

void TakeUndoSnapshotUnlessRepeated(EditorCommandCode code)
{
    // A second Backspace in a row, or a second term move, keeps the first one's snapshot; pending
    // is set so typing after it still takes its own.
    if (RepeatsPreviousCommand(code)) {
        undoSnapshotPending = true;
        return;
    }
    TakeUndoSnapshot();
}

void ResetCommandRepeat()
{
    // Unlike ResetEditorUndo, this also clears the scientific-key history but keeps selection
    // steps and a name being typed.
    NoteScientificKey(0, 0);
    lastCommand = 0;
    previousCommand = 0;
    undoSnapshotPending = true;
}

void ResetEditorUndo()
{
    ForgetSelectionSteps();
    EndTypedName();
    lastCommand = 0;
    previousCommand = 0;
    undoSnapshotPending = true;
}

namespace {

// An entry a template filled in, still selected as it came, stands for an
// empty one: an operator typed there starts the entry instead of joining
// the filler (-y in a vector's x gives -y, not x - y).
void TypeOverTemplateEntry(EditorState* state, EditorCommandCode code)
{
    const FormulaNode* entry = state->current;
    if (state->mode != SelectionNode || !entry->Box() || !(entry->Box()->flags & kTemplateEntryMark))
        return;
    // Only a command in the node-kind range, or 6400, empties the entry first.
    bool operatorKey = code == 6400 || (code >= KindMatrix && code < kFirstTableKind + kNodeKindCount);
    if (operatorKey)
        DeleteNodeToPlaceholder();
}

}  // namespace

void DoEditorCommand(EditorCommandCode code)
{
    EditorState* state = GetCurrentEditorState();
    if (!state || !state->current)
        return;
    // The scientific-key history is given the code before lastCommand moves on, so it still sees
    // the previous command.
    NoteScientificKey(code, lastCommand);
    previousCommand = lastCommand;
    lastCommand = code;
    // While a slot is being typed into, the caret stands in it.
    HidePlaceholderMark = 1;
    // Letters keep a name being typed open; any other command ends it.
    if (!IsAsciiLetter(code))
        EndTypedName();
    // These are Shift with Right, Left, End and Home, which extend a selection step by step; Shift
    // with Up and Down are not among them.
    if (code != 5644 && code != 5645 && code != 5652 && code != 5653)
        ForgetSelectionSteps();
    if (IsCaretMoveCommand(code)) {
        // A caret move breaks any run, so the next Backspace or typing takes a fresh snapshot.
        ResetCommandRepeat();
        MoveCaret(code);
        return;
    }
    if (code == kBackspace || code == kDeleteRight) {
        TakeUndoSnapshotUnlessRepeated(code);
        Run(code == kBackspace ? operations.deleteLeft : operations.deleteRight);
        InvalidateFormulaLayout();
        return;
    }
    // Codes 8704 to 8707 go to the clipboard operation; only Copy changes nothing, so it alone
    // takes no snapshot.
    if (code >= 8704 && code <= 8707) {
        if (code != kCopy)
            TakeUndoSnapshot();
        Run(operations.clipboardCommand, code);
        InvalidateFormulaLayout();
        return;
    }
    // Past here a command grows the formula: none runs while memory is short.
    if (CheckMemoryBudget())
        return;
    // Ctrl+Shift with an arrow moves a selected term; with only a caret it
    // selects the term beside it, as the keys do in a text.
    if ((code == kMoveTermLeftAcross || code == kMoveTermRightAcross) && !StateHasSelection(state)) {
        // Selecting a term is not an edit, so it breaks any run and takes no snapshot.
        ResetCommandRepeat();
        SelectTermBesideCaret(code == kMoveTermLeftAcross ? -1 : 1);
        return;
    }
    if (code >= 8192 && code <= 8709) {
        // The command keeps the editor's own step itself; Edit Undo reads the
        // document's record, which a run of term moves shares. A command that
        // changes nothing (Calculate of a number) leaves Undo as it was.
        DocState* doc = state->document;
        // Repeated term moves, and formulas that are not the document's current edit, run without
        // a new document record.
        if (!RepeatsPreviousCommand(code) && IsDocumentFormula(state))
            doc->SaveUndoForEditThatChanges(DoSymbolicCommand, code);
        else
            DoSymbolicCommand(code);
        // Typing after a symbolic command starts its own snapshot.
        undoSnapshotPending = true;
        return;
    }
    bool inText = IsTextMode();
    // A digit or decimal point keeps a log base open; only a digit keeps a scientific exponent
    // open.
    if (!inText && !(code >= '0' && code <= '9') && code != '.' && code != DecimalSeparator)
        LeaveLogBase();
    if (!inText && !(code >= '0' && code <= '9'))
        LeaveScientificExponent();
    if (code == kEndNameCommand && !inText) {
        EndNameAtCaret();
        return;
    }
    if (!inText)
        TypeOverTemplateEntry(state, code);
    if (code == '\\' && !inText) {
        TakeUndoSnapshotIfPending();
        BackslashCommand();
    } else if (code > 0 && code < 256 && inText) {
        TakeUndoSnapshotIfPending();
        InsertIntoText(static_cast<uint32_t>(code));
    } else if (code == KindText && inText) {
        // The text command typed inside a text puts the caret after it.
        SetEditorSelection(state->current, CaretAfter);
    } else if (code == '.' || code == DecimalSeparator) {
        TakeUndoSnapshotIfPending();
        // The point goes into a composed exponent when one takes it, else into the number at the
        // caret.
        if (!TypeIntoComposedExponent('.'))
            InsertDecimalPoint();
    } else if (code >= 6153 && code <= 6411) {
        TakeUndoSnapshotIfPending();
        // 6340 starts a typed name instead of inserting a template.
        if (code == 6340)
            StartTypedName();
        else
            Run(operations.insertTemplate, code);
    } else if (IsAsciiLetter(code)) {
        TakeUndoSnapshotIfPending();
        InsertLetter(static_cast<uint32_t>(code));
    } else if (IsSymbolCode(code)) {
        TakeUndoSnapshotIfPending();
        InsertLetter(SymbolOfCommand(code));
    } else if (code == KindText && !operations.insertOperatorNode) {
        TakeUndoSnapshotIfPending();
        OpenTextAtCaret();
    } else if ((code >= KindMatrix && code < kFirstTableKind + kNodeKindCount) || code == KindText) {
        TakeUndoSnapshotIfPending();
        Run(operations.insertOperatorNode, code);
    } else if (code >= '0' && code <= '9') {
        TakeUndoSnapshotIfPending();
        // A digit goes first to a scientific exponent, then to a composed exponent, and only when
        // neither takes it into the number.
        if (!TypeScientificExponentDigit(static_cast<uint32_t>(code)) &&
            !TypeIntoComposedExponent(static_cast<uint32_t>(code)))
            InsertDigit(static_cast<uint32_t>(code));
    } else {
        // A code no branch takes changes nothing, so the layout stays valid.
        return;
    }
    InvalidateFormulaLayout();
}

void InsertUnicodeCharacter(uint32_t ch)
{
    EditorState* state = GetCurrentEditorState();
    if (!state || !state->current)
        return;
    // A quoted text takes any character; a name, only what names are made of.
    if (state->mode != InText && !IsNameLetter(ch) && !IsSymbolCharacter(ch)) {
        ReportRefusedCharacter(ch);
        return;
    }
    // Read before anything runs, so the character's history records the command typed before it.
    const EditorCommandCode previous = lastCommand;
    NoteScientificKey(kInsertCharacter, previous);
    // When memory is short the character is dropped after the scientific key is noted but before
    // the command history moves on.
    if (CheckMemoryBudget())
        return;
    previousCommand = previous;
    lastCommand = kInsertCharacter;
    TakeUndoSnapshotIfPending();
    if (state->mode == InText) {
        InsertIntoText(ch);
    } else if (state->mode == InIdentifier) {
        InsertIntoIdentifier(ch);
    } else {
        LeaveLogBase();
        if (!TypeSymbolCharacter(ch))
            InsertLetter(ch);
    }
    // A superscript typed next goes on in the exponent this one made.
    previousCommand = previous;
    lastCommand = kInsertCharacter;
    InvalidateFormulaLayout();
}

void RunEditorCommand(EditorCommandCode code, uint32_t ch, EditorState* state, WindowHandle window)
{
    if (!state)
        return;
    // The state and typesetting are set up even for code 0, which then does nothing more.
    SetCurrentEditorState(state);
    PrepareTypesetting(window);
    if (code == 0)
        return;
    // Any command other than a caret move marks the formula as edited since the caret last moved.
    state->editedSinceCaretMove = IsCaretMoveCommand(code) ? 0 : 1;
    if (code == kInsertCharacter)
        InsertUnicodeCharacter(ch);
    else
        DoEditorCommand(code);
}

EditorCommandCode HandleEditorKey(uint32_t ch, uint32_t ch2, uint32_t flags, EditorState* state, WindowHandle window)
{
    if (!state)
        return 0;
    SetCurrentEditorState(state);
    PrepareTypesetting(window);
    EditorCommandCode code = KeyToEditorCommand(ch, ch2, flags);
    // The code is returned so the caller sees 0 for a key no command is for.
    RunEditorCommand(code, ch, state, window);
    return code;
}
