// The lines of a document: equations, text blocks and tables, kept as
// records in one growable array.
#pragma once

#include "CoreUtilities/GrowArray.h"
#include "CoreUtilities/MemoryBudget.h"
#include "platform/WindowHandle.h"

#include <cstdint>
#include <map>

class CMathPaneSlider;
struct TextBlock;
struct DataTable;
struct DocState;
struct EditorState;
struct FormulaNode;

enum DocLineKind : int32_t {
    DocLineEquation = 0,
    DocLineText = 1,
    DocLineTable = 2,
};

constexpr int32_t kResultTextUnits = 256;

// What the pane's layout measured of an equation line's formula, valid while
// the formula's layout stamp and wrap width are the ones noted: a key lays out
// again only the lines it changed.
struct PaneLineSize {
    const EditorState* formula = nullptr;
    uint64_t layoutStamp = 0;
    float wrapWidth = 0;
    int32_t height = 0;
    int32_t width = 0;
    int32_t oneLine = 0;
    // Letters in runs that an undefined-letters note may name.
    bool mayNoteLetters = false;
    // As the line was last placed: the status under it, the distance to the
    // next line's top, and the pane width that shows it whole.
    bool statusShown = false;
    int32_t advance = 0;
    int32_t needed = 0;
};

// The equation pane's last layout for the screen, which a layout of a few
// changed lines builds on: where the formulas start and wrap, the scroll it
// placed them at, its extent, and how many lines need each pane width to
// show whole (the widest is the pane's).
struct PaneLayoutHeld {
    bool held = false;
    int32_t x0 = 0;
    int32_t right = 0;
    int32_t shift = 0;
    int32_t extent = 0;
    std::map<int32_t, int32_t> needed;
};

// A record copied as bytes when the array grows: a pointer to a line holds
// only until the next insertion. A field a kind does not use stays zero.
struct DocLine {
    int32_t kind = DocLineEquation;
    EditorState* formula = nullptr;
    // The analysed statements of the equation, owned.
    GrowArray<FormulaNode*>* statements = nullptr;
    // The formula as the analysis started from it (functions applied, no
    // constant folded), owned, made once the line is found to show a value:
    // the source of the value proven in ball arithmetic, which folded
    // doubles would round.
    FormulaNode* valueSource = nullptr;
    // 1-8 solid colours, 10-16 patterns, 17 hidden, 999 the line's picture.
    double Color = 0;
    // Resolution of the line's graphs, 0 to 1.
    double Grain = 0;
    double Opacity = 0;
    double PlottingMode = 0;
    // 1 surface, 2 density plot, 3 contour plot.
    double XYType = 0;
    // The line's graph numbers in the graph set's equation table, owned.
    GrowArray<int32_t>* graphs = nullptr;
    GlobalHandle picture = nullptr;
    // MessageCode shown under the equation; 0 none.
    int16_t status = 0;
    // The statements go to the second view.
    bool secondView = false;
    // The statements must be made again from the formula.
    bool analysisStale = true;
    // What the analysis found in the statements (the AnalysedForm bits).
    uint8_t analysedForm = 0;
    CMathPaneSlider* slider = nullptr;
    double sliderMinimum = 0;
    double sliderMaximum = 0;
    int32_t sliderSteps = 0;
    int32_t sliderPosition = 0;
    double sliderValue = 0;
    bool resultCheckNeeded = false;
    bool resultStale = false;
    bool hasResult = false;
    // kResultTextUnits units (NUL-terminated), owned; made by the value task
    // with the line's first result, so that the record stays small.
    char16_t* resultText = nullptr;
    // Why the value shown is not a number (a MessageCode, 0 none), written
    // with resultText; the user-interface thread shows it as the status.
    int16_t valueReason = 0;
    TextBlock* textBox = nullptr;
    DataTable* table = nullptr;
    PaneLineSize paneSize;

    // The line shows a value right of its equation (cached once checked).
    bool HasResult(DocState* doc);
    // Writes resultText from the first statement; the value task's work.
    void ComputeResultText(DocState* doc);
    // The same with each value's proof given milliseconds of processor time
    // (0: the whole budget), less spentMs a shorter try took before; with
    // milliseconds, false, writing nothing, when a value ran out of them
    // short of its digits.
    bool ComputeResultTextWithin(DocState* doc, double milliseconds, double spentMs = 0);
    // The value at the slider window's position, stored and answered.
    double UpdateSliderValue();
};

// The bits of DocLine::analysedForm.
enum AnalysedForm : uint8_t {
    FormGraphable = 1,
    Form3D = 2,
    Form4D = 4,
    FormPrimed = 8,
    FormPrimed3D = 16,
    FormStyled = 32,
    // A statement maps the plane or space onto itself.
    FormTransform = 64,
};

// The records themselves, in document order.
using DocLineArray = GrowArray<DocLine>;

// A zeroed record of the kind; an equation with its style defaults.
void InitEquationLine(DocLine* line);
void InitTextLine(DocLine* line);
void InitTableLine(DocLine* line);

// Room for one more line; false, the array unchanged, when refused.
bool GrowDocLines(DocLineArray* lines);
// The record goes in at the index (0 to count); false, nothing changed,
// when the array cannot grow.
bool InsertDocLine(DocLineArray* lines, const DocLine& line, int32_t index);
// 0 on success, 1 when the array cannot grow.
int32_t AppendDocLine(DocLineArray* lines, const DocLine& line);
// Closes the gap; the removed record's contents are the caller's to free.
void RemoveDocLine(DocLineArray* lines, int32_t index);

// Inserts into a pointer list, moving the later entries up; false when the
// list cannot grow or the index is outside 0 to count.
bool InsertPointerAt(GrowArray<void*>* list, void* pointer, int32_t index);

// A new editor state with an empty placeholder, made current (through the
// editor when one is registered); null when memory is refused.
EditorState* NewLineFormula(DocState* doc, WindowHandle graphPane);
void FreeLineFormula(EditorState* state);
// Frees every part the line owns and clears its pointers; absent parts
// (no statements, graphs, picture, slider, box or table) are skipped.
void FreeDocLine(DocLine* line);
