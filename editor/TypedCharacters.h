// Characters a keyboard, a compose key or a character map gives beyond the
// keys of the key table: each is read as what it shows (x² is x^2, ½ a
// fraction, ∞ infinity, é a letter), or refused with a message naming it.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

// A letter a name is made of, of any alphabet, accented or not.
bool IsNameLetter(uint32_t ch);
// The plain letter, digit or sign a styled form of it stands for: the
// mathematical alphabets' 𝑥, 𝐱 and ℝ are x, x and R, 𝟐 is 2, the fullwidth
// ｘ and ＋ are x and +; any other character is itself.
uint32_t PlainCharacterOf(uint32_t ch);
// A character that stands for a structure or a symbol: a superscript or
// subscript, a vulgar fraction, infinity, a double or triple prime.
bool IsSymbolCharacter(uint32_t ch);
// Types a character that stands for a structure or a symbol at the caret of
// the current formula; false, with nothing changed, for any other character.
bool TypeSymbolCharacter(uint32_t ch);
// A digit or decimal point typed right after a superscript that a dead key
// or a compose sequence made goes on in its exponent, as after ^ (a dead ^,
// 1 and 0 is the tenth power); false, with nothing typed, elsewhere.
bool TypeIntoComposedExponent(uint32_t key);
// What a dead key gives alone, when the key after it does not combine with
// it, is the accent it shows: the toolkit hands a dead ¨ over as ", which
// would open a quoted text. Any other character is itself.
uint32_t AccentOfComposedCharacter(uint32_t ch);
// While one lives, the characters typed are what a dead key or a compose
// sequence made.
class ComposedTyping {
public:
    ComposedTyping();
    ~ComposedTyping();
    ComposedTyping(const ComposedTyping&) = delete;
    ComposedTyping& operator=(const ComposedTyping&) = delete;

private:
    bool outer_;
};
// The character and its code, "‰ (U+2030)": a space or a mark that shows
// nothing is still named.
std::u16string CharacterWithCode(uint32_t ch);
// The message naming a character that has no meaning in a formula.
std::u16string RefusedCharacterMessage(uint32_t ch);
// Says that the character was not typed: in a message box that stays while
// typing goes on (it takes none of the keys), or, while a
// RefusedCharacterList lives, into its list.
void ReportRefusedCharacter(uint32_t ch);

// Says that a digit key found its number full: while a RefusedCharacterList
// lives, into the list; else the line's hint says so.
void ReportRefusedDigit();

// Collects the refused characters instead of showing a message for each,
// while it lives (the clipboard reads text key by key this way).
class RefusedCharacterList {
public:
    RefusedCharacterList();
    ~RefusedCharacterList();
    RefusedCharacterList(const RefusedCharacterList&) = delete;
    RefusedCharacterList& operator=(const RefusedCharacterList&) = delete;
    // The refused characters in the order typed, each once.
    const std::u32string& Characters() const { return characters_; }
    void Add(uint32_t ch);
    // A digit was not typed: its number held as much text as a number may.
    bool NumberCut() const { return numberCut_; }
    void CutNumber() { numberCut_ = true; }

private:
    std::u32string characters_;
    bool numberCut_ = false;
    RefusedCharacterList* outer_;
};
