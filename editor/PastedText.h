// Plain text from another program read as the keys that type it, one key a
// character, into a formula of its own: whatever can be typed can be
// pasted. Where written text and the keys differ on how far an exponent, a
// denominator or a root reaches, the text is read as written: it holds one
// number, name, bracket or symbol (x^2+1 is x²+1, 1/2x is x/2, √x+1 is
// √x + 1), as the keys make it with Right after that operand.
// User-interface thread only.
#pragma once

#include "platform/WindowHandle.h"

#include <string>

struct DocState;
struct FormulaNode;

// What typing the text left out: the characters no key types, each once,
// and whether a digit found its number full.
struct TypedTextRefusals {
    std::u32string characters;
    bool numberCut = false;
};

// The formula the text types, its names read against the document's;
// null when it types nothing or memory ran out. The text is typed without
// what refused notes.
FormulaNode* FormulaOfTypedText(const std::u32string& text, DocState* doc, WindowHandle window,
                                TypedTextRefusals& refused);
