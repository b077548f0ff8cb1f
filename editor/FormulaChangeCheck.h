// Whether an editor command changed the formula it ran on, as the file
// holds it: a command that finds nothing to do (a matrix column outside a
// matrix, a transform with nothing to transform) leaves the document, its
// graph and its mark alone.
#pragma once

struct EditorState;

class FormulaChangeCheck {
public:
    // Keeps the formula's text as it stands; a null state checks nothing.
    explicit FormulaChangeCheck(const EditorState* state);
    ~FormulaChangeCheck();
    FormulaChangeCheck(const FormulaChangeCheck&) = delete;
    FormulaChangeCheck& operator=(const FormulaChangeCheck&) = delete;

    // True unless the formula's text is what it was; true when either text
    // could not be had.
    bool Changed() const;

private:
    const EditorState* state_;
    char* before_ = nullptr;
};
