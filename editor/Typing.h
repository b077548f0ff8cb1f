// Typing into the current formula: letters become variables side by side in
// a product, and the letters just typed that spell a function, a named
// symbol or a name in use become it on the spot; digits and the decimal
// separator extend a number's typed text; backslash names; text.
#pragma once

#include <cstdint>

struct EditorState;
struct FormulaNode;

// A letter, a named-symbol code (1-6) or another character as a variable at
// the caret.
void InsertLetter(uint32_t ch);
// The current placeholder becomes a variable for ch; the caret goes after it
// and the name typed so far is recognised.
void InsertVariableAtCaret(uint32_t ch);
void RecogniseTypedName(FormulaNode* node);
// '0'-'9' (':' makes the number 10).
void InsertDigit(uint32_t ch);
// A digit typed at the caret now would make the number's text longer than
// a number's text may grow, and is refused.
bool NumberRefusesDigits(const EditorState* state);
void ReplaceWithDigit(uint32_t ch);
// A number whose text is its value as the digit keys type it.
FormulaNode* MakeTypedNumber(int32_t value);
// A finished atom (a number, a fraction) typed at the caret as a digit is:
// into the selection's place or a new factor; the caret goes after it.
// False, with the atom freed, where nothing can be typed.
bool TypeAtomAtCaret(FormulaNode* atom);
// The space key: a variable before the caret ends the letters a name is
// read from, so that a sin x is a times sin x.
void EndNameAtCaret();
// A digit typed right after the name log, into its empty argument, starts
// the base (log10 is the logarithm to base 10). True when it did.
bool TypeLogBase(uint32_t ch);
// Any other key after the base, with the argument still empty, goes into
// the argument.
void LeaveLogBase();
void InsertDecimalPoint();
// Starts a command name at the caret, or finishes the one being typed.
void BackslashCommand();
void InsertIntoText(uint32_t ch);
void InsertIntoIdentifier(uint32_t ch);
// The quotation mark outside a text: an empty text at the caret, with the
// caret inside it.
void OpenTextAtCaret();
// The run of letters that ends at the caret, or the selected product of
// variables, becomes one multi-letter variable.
void MakeNameFromLetters();
// The String command: the letters before the caret, when there are some,
// become one name, and the letters typed next join the name (hi is one
// variable, not h·i) until any other command ends it.
void StartTypedName();
void EndTypedName();

// Where the letters of a name typed one by one are found: the factors of a
// product, backwards from the node. The index of the name's first letter in
// the product, or -1 when the letters do not spell the name (a letter typed
// right after the multiplication key ends the run).
int32_t MatchTrailingLetters(const FormulaNode* node, const char16_t* name);
// Typing the kind's name makes the function (sin, sqrt, mod, ...).
bool IsFunctionTypedByName(int32_t kind);
