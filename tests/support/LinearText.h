// A formula tree's linear text as a string, for expectations in tests.
#pragma once

#include <string>

struct EditorState;
struct FormulaNode;

// The text FormulaToText writes; "<no text>" when it could not be had.
std::string LinearText(const FormulaNode* node, bool bracket = false);

// The formula an editor holds, as its line shows it; "<none>" without one.
std::string EditorText(const EditorState* state, bool bracket = false);
