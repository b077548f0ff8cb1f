/*
 * Tests how keys become editor command codes. KeyToEditorCommand takes a key's two character forms
 * and its modifier flags and returns a code. The tables check that mapping directly, that text
 * mode and the decimal-separator setting change it, and that EditorKeyFromEvent turns Qt key
 * events into the same three inputs. The last two tests check that End and other caret moves clear
 * editedSinceCaretMove and leave an undo snapshot pending. Each test starts from a placeholder
 * formula set up by the fixture.
 */
#include "editor/EditorCommands.h"
#include "editor/EditorKeyEvents.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "platform/NumberText.h"
#include "support/KeyTyping.h"
#include "support/LinearText.h"
#include "support/TypesetFixture.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

class EditorKeysTest : public TypesetTest {
protected:
    void SetUp() override
    {
        TypesetTest::SetUp();
        // KeyToEditorCommand takes no state, yet it returns other codes once the editor is in text
        // mode. The starting formula therefore fixes what every table row expects.
        SetFormula(MakePlaceholderNode());
    }
};

TEST_F(EditorKeysTest, KeysMapToTheirCommands)
{
    // ch and ch2 are two character forms of one key press: Ctrl+J appears as 'J' with 'j', while
    // Ctrl+Shift+J gives 'J' twice. flags holds modifier bits. Rows that expect 0 pair a key with
    // a modifier for which no command is returned.
    struct Case {
        uint32_t ch;
        uint32_t ch2;
        uint32_t flags;
        EditorCommandCode code;
    };
    const Case cases[] = {
        {8, 8, 0, 5641},               // Backspace
        {8, 8, kKeyShift, 5649},       // Shift+Backspace deletes to the right
        {127, 127, 0, 5649},
        {27, 27, 0, 8707},             // Escape clears only unmodified
        {27, 27, kKeyCtrl, 0},
        {'x', 'x', 0, 'x'},
        {'X', 'X', kKeyShift, 'X'},
        {'7', '7', 0, '7'},
        {'\\', '\\', 0, '\\'},
        {'.', '.', 0, '.'},
        {',', ',', 0, 6407},           // list separator under a point locale
        {'J', 'j', kKeyCtrl, 4174},    // Bessel J
        {'J', 'J', kKeyCtrl | kKeyShift, 4174},  // the second form ignores Shift
        {'G', 'g', kKeyCtrl, 4914},    // degree
        {'G', 'G', kKeyCtrl | kKeyShift, 4115},  // transpose
        {',', ',', kKeyCtrl | kKeyShift, 6409},
        {'.', '.', kKeyCtrl | kKeyShift, 6410},
        {'4', '4', kKeyCtrl | kKeyShift, 6339},
        {'4', '4', kKeyCtrl, 6408},
        {'R', 'r', kKeyCtrl, 4145},
        {'I', 'I', kKeyCtrl | kKeyShift, 6336},
        {kKeyLeft, kKeyLeft, 0, 5636},
        {kKeyRight, kKeyRight, kKeyShift, 5644},
        {kKeyUp, kKeyUp, kKeyCtrl, 8454},
        {kKeyRight, kKeyRight, kKeyCtrl | kKeyShift, 8449},
        {kKeyEnd, kKeyEnd, 0, 5650},
        {kKeyEnd, kKeyEnd, kKeyCtrl, 0},
        {'\t', '\t', 0, 5632},
        {'\t', '\t', kKeyShift, 5646},
        {'\t', '\t', kKeyCtrl, 6305},
        {'(', '(', kKeyShift, 4155},
        {')', ')', kKeyShift, 5648},
        {'*', '*', kKeyShift, 4102},
        {'"', '"', kKeyShift, 4099},
        {'\'', '\'', 0, 4172},
        {0x03C0, 0x03C0, 0, 4882},     // π
        {0x03B8, 0x03B8, 0, 4884},     // θ
        {0x03A6, 0x03A6, 0, 4870},     // Φ
        {0x03C6, 0x03C6, 0, 4870},     // φ, as a Greek keyboard types it
        {0x2264, 0x2264, kKeyShift, 6409},
        {0x00E9, 0x00E9, 0, 6412},     // é: inserted as a character
        {0x0127, 0x0127, 0, 6412},     // ħ is no prime, whatever its low byte
        {' ', ' ', 0, kEndNameCommand},  // ends a name: a sin x
        {' ', ' ', kKeyCtrl, 0},
        {0x00B7, 0x00B7, 0, 4102},     // · multiplies
        {0x2032, 0x2032, 0, 4172},     // ′ is the prime
        {'%', '%', 0, 6412},           // a key with no meaning is refused with a word
        {'%', '%', kKeyCtrl, 0},
    };
    // Printing ch and flags names the failing row, since several rows share a character and differ
    // only in their modifiers.
    for (const Case& c : cases)
        EXPECT_EQ(KeyToEditorCommand(c.ch, c.ch2, c.flags), c.code) << c.ch << " " << c.flags;
}

TEST_F(EditorKeysTest, TextModePassesCharactersThrough)
{
    // A double quote opens a text and sets the mode to InText. From then on '+' and ',' come back
    // as themselves, and space gives 0, since a text takes no spaces. The quote and the navigation
    // keys keep the codes they have outside a text.
    TypeKeys(&state_, "\"");
    ASSERT_EQ(state_.mode, InText);
    EXPECT_EQ(KeyToEditorCommand('+', '+', kKeyShift), '+');
    EXPECT_EQ(KeyToEditorCommand(',', ',', 0), ',');
    EXPECT_EQ(KeyToEditorCommand(' ', ' ', 0), 0);
    EXPECT_EQ(KeyToEditorCommand('"', '"', kKeyShift), 4099);
    EXPECT_EQ(KeyToEditorCommand(kKeyLeft, kKeyLeft, 0), 5636);
    EXPECT_EQ(KeyToEditorCommand(kKeyEnd, kKeyEnd, 0), 5650);
    // Closing the quote ends the text with "a+b" as its content and leaves the caret after it.
    TypeKeys(&state_, "a+b\"");
    EXPECT_EQ(std::u16string(state_.current->Text()), u"a+b");
    EXPECT_EQ(state_.mode, CaretAfter);
}

TEST_F(EditorKeysTest, CommaLocaleSwapsTheSeparators)
{
    // DecimalSeparator is a global read by other tests. Row 44 expects 6407 for ',' only under the
    // point separator, so the value is restored at the end. EXPECT rather than ASSERT lets the
    // restore run even when a check fails.
    char16_t saved = DecimalSeparator;
    DecimalSeparator = u',';
    EXPECT_EQ(KeyToEditorCommand(',', ',', 0), ',');
    // With ',' as the decimal point, ';' takes over the list-separator code that ',' has under a
    // point locale.
    EXPECT_EQ(KeyToEditorCommand(';', ';', 0), 6407);
    DecimalSeparator = saved;
}

TEST_F(EditorKeysTest, QtKeysBecomeEditorKeys)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char16_t* text;
        EditorCommandCode code;
    };
    const Case cases[] = {
        {Qt::Key_X, Qt::NoModifier, u"x", 'x'},
        {Qt::Key_X, Qt::ShiftModifier, u"X", 'X'},
        {Qt::Key_Left, Qt::NoModifier, u"", 5636},
        {Qt::Key_Left, Qt::ShiftModifier, u"", 5645},
        {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, u"", 8449},
        {Qt::Key_Backspace, Qt::NoModifier, u"\b", 5641},
        {Qt::Key_Delete, Qt::NoModifier, u"\x7f", 5649},
        {Qt::Key_Tab, Qt::NoModifier, u"\t", 5632},
        {Qt::Key_End, Qt::NoModifier, u"", 5650},
        {Qt::Key_Backtab, Qt::ShiftModifier, u"", 5646},
        {Qt::Key_Tab, Qt::ControlModifier, u"", 6305},
        {Qt::Key_J, Qt::ControlModifier, u"\n", 4174},
        {Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier, u"\n", 4174},
        {Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, u"", 4115},
        {Qt::Key_Dollar, Qt::ControlModifier | Qt::ShiftModifier, u"", 6339},  // Ctrl+Shift+4
        {Qt::Key_Less, Qt::ControlModifier | Qt::ShiftModifier, u"", 6409},
        {Qt::Key_Minus, Qt::ControlModifier, u"", 6400},
        {Qt::Key_Plus, Qt::ShiftModifier, u"+", 4104},
        {Qt::Key_Escape, Qt::NoModifier, u"\x1b", 8707},
        {Qt::Key_unknown, Qt::NoModifier, u"\u03C0", 4882},
        // A styled letter or sign is the plain one: mathematical italic x,
        // fullwidth plus.
        {Qt::Key_unknown, Qt::NoModifier, u"\U0001D465", 'x'},
        {Qt::Key_unknown, Qt::NoModifier, u"\uFF0B", 4104},
        {Qt::Key_unknown, Qt::NoModifier, u"\u00E9", 6412},
    };
    // Each case goes Qt event, then EditorKey, then command code. Expected codes match the first
    // table's, e.g. Left gives 5636 in both. The Key_unknown rows show that the event's text is
    // used when the key code is unknown: π gives 4882 as 0x03C0 did.
    for (const Case& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf16(c.text));
        EditorKey key;
        ASSERT_TRUE(EditorKeyFromEvent(event, key)) << c.key;
        EXPECT_EQ(KeyToEditorCommand(key.ch, key.ch2, key.flags), c.code) << std::hex << c.key;
    }
    EditorKey key;
    // This overload takes key, modifiers and text without an event. Return and a lone Shift press
    // yield no editor key.
    EXPECT_FALSE(EditorKeyFromEvent(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), key));
    EXPECT_FALSE(EditorKeyFromEvent(Qt::Key_Shift, Qt::ShiftModifier, QString(), key));
}

// End is a key of the table like the arrows: typed inside an exponent, a
// fraction or a text it leaves them for the end of the formula, and starts a
// new undo step.
TEST_F(EditorKeysTest, EndMovesToTheEndOfTheFormula)
{
    const struct {
        const char* keys;
        const char* want;
    } cases[] = {
        {"y=x^2<END>+1", "y=x^2+1"},
        {"y=2/3<END>+x", "y=2/3+x"},
        {"y=a+b^2<END>-c", "y=a+b^2-c"},
        {"y=\"ab<END>+1", "y=\"ab\"+1"},
    };
    for (const auto& c : cases) {
        // A fresh formula and a cleared repeat keep one case's last command from affecting the
        // next.
        SetFormula(MakePlaceholderNode());
        ResetCommandRepeat();
        TypeKeys(&state_, c.keys);
        EXPECT_EQ(EditorText(&state_), c.want) << c.keys;
    }
    // End is pressed again on the last case's formula, with no edit since the previous move.
    TypeKeys(&state_, "<END>");
    EXPECT_FALSE(state_.editedSinceCaretMove);
    EXPECT_TRUE(IsUndoSnapshotPending());
}

TEST_F(EditorKeysTest, CaretMovesStartANewUndoStep)
{
    // Clearing undo history first makes the count checked at the end start from zero.
    ResetEditorUndo();
    ClearUndoSnapshots(&state_);
    ResetCommandRepeat();
    TypeKeys(&state_, "ab");
    EXPECT_TRUE(state_.editedSinceCaretMove);
    EXPECT_FALSE(IsUndoSnapshotPending());
    TypeKeys(&state_, "<L>");
    EXPECT_FALSE(state_.editedSinceCaretMove);
    EXPECT_TRUE(IsUndoSnapshotPending());
    EXPECT_EQ(LastEditorCommand(), 0);  // a move forgets the repeat
    TypeKeys(&state_, "c");
    // There are two entries: one for the run "ab" and one for "c", typed after the move began a
    // new step.
    EXPECT_EQ(state_.undo.size(), 2u);
}

}  // namespace
