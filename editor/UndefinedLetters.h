// Letters typed side by side that the document defines nowhere: each
// stands for 1, as an undefined parameter does, and the line says which
// they are rather than multiply them silently.
#pragma once

#include <string>

struct DocLine;
struct DocState;
struct FormulaNode;

// The note under an equation line naming the letters of a run of two or
// more undefined letters (alpha typed before Greek names were known is
// a·l·p·h·a), and each letter of another alphabet that looks like a Latin
// letter with a meaning here (Cyrillic а after a = 2); empty when there is
// none.
std::u16string UndefinedLettersNote(const DocState* doc, const DocLine& line);

// Whatever the document defines, a formula without this has no note: its
// letters in runs are too few and none looks like a Latin letter. Reads the
// laid-out tree only.
bool MayNoteUndefinedLetters(const FormulaNode* root);
