// The document's lines as a whole: a new equation line, freeing them all,
// and the commands that change a line's graph style or picture.
#include "document/DocState.h"

#include "CoreUtilities/PictureHandle.h"
#include "document/DocumentHooks.h"
#include "document/DocumentTask.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/NodePoolSet.h"
#include "formula/TreeQuery.h"

#include <algorithm>
#include <cmath>

namespace {

// Every hook entry may be null, so each call through Hooks() below checks its entry first and
// skips it when null.
const DocumentHooks& Hooks()
{
    return GetDocumentHooks();
}

// ToggleTransparency gives this opacity to a line whose opacity is exactly 1; any other opacity
// goes back to 1.
constexpr double kTransparentOpacity = 0.7;
// At 1/60 s per tick, SetLineGrain waits up to about a sixth of a second for the graphs to finish.
constexpr int32_t kGrainWaitTicks = 10;
// Starting value for the minimum search; if every colour is used by more than this many lines, no
// count matches and LeastUsedColor falls back to 1.
constexpr int32_t kMaxColorCount = 10000;

// The solid colour (1-8) used by the fewest equation lines, the first of
// those; patterns, hidden lines and pictures are not counted.
double LeastUsedColor(const DocLineArray& lines)
{
    // Indexed by the colour code itself, so slot 0 stays unused and codes 1-8 need nine slots.
    int32_t counts[9] = {};
    for (const DocLine& line : lines) {
        // Color is a double: the range test drops codes outside 1-8, and the cast truncates, so
        // 3.5 is counted as 3.
        if (line.kind != DocLineEquation || !(line.Color >= 1 && line.Color < 9))
            continue;
        ++counts[static_cast<int32_t>(line.Color)];
    }
    int32_t least = kMaxColorCount;
    // Example: with counts 2,0,0,1,… for codes 1-4, the least is 0, and the loop below returns 2,
    // the first code with that count. With no equation lines every count is 0, so the result is 1.
    for (int32_t code = 1; code <= 8; ++code)
        least = std::min(least, counts[code]);
    for (int32_t code = 1; code <= 8; ++code) {
        if (counts[code] == least)
            return code;
    }
    return 1;
}

// A line may own several graphs; each graph number in line.graphs gets the same option. Without a
// graph set or a graphs list, nothing is sent.
void SendToGraphs(DocumentGraphSet* graphs, const DocLine& line, int32_t option, double value)
{
    if (!graphs || !line.graphs)
        return;
    for (int32_t graph : *line.graphs)
        graphs->SetEquationOption(graph, option, value);
}

ShortPoint CentreOf(const ShortRect& r)
{
    // The sums are taken in int before halving, so int16 edges cannot overflow; the division
    // truncates, so top 0 and bottom 101 give 50.
    return ShortPoint{static_cast<int16_t>((r.top + r.bottom) / 2), static_cast<int16_t>((r.left + r.right) / 2)};
}

}  // namespace

void DocState::CommitPendingCellEdit()
{
    if (cellEditOpen && Hooks().commitTableCellEdit)
        Hooks().commitTableCellEdit(this);
}

DocLine* DocState::InsertEquationLine()
{
    // The cell edit is committed first, so the undo snapshot below already holds the cell's text.
    CommitPendingCellEdit();
    // Undo takes the new line away again; the first line of a document is
    // no edit.
    if (Lines.count > 0)
        SaveUndoSnapshot();
    // The analysis and the document task are stopped and every graph is cleared before the line
    // list changes; Recompute below starts again from the new list.
    StopAnalysis();
    CancelDocumentTask(this);
    if (Graphs)
        Graphs->ClearAllGraphs();

    DocLine line;
    InitEquationLine(&line);
    // The new line takes the least-used solid colour, so where possible its graph differs from the
    // others.
    line.Color = LeastUsedColor(Lines);
    line.formula = NewLineFormula(this, GraphPaneWindow);
    // No formula: the line list is left unchanged and the result is null.
    if (!line.formula)
        return nullptr;

    // EndEditing forgets the current line; the new one goes right after it.
    int32_t index = currentLine >= 0 && currentLine < Lines.count ? currentLine + 1 : 0;
    EndEditing();
    // A line that was never inserted still holds its new formula, so that formula is freed here.
    if (!InsertDocLine(&Lines, line, index)) {
        FreeLineFormula(line.formula);
        return nullptr;
    }
    EditMode = EditFormula;
    currentLine = index;

    if (Hooks().rebuildTableFunctions)
        Hooks().rebuildTableFunctions(this);
    Recompute();
    // The editor state is read back from the stored line at index.
    EditorState* formula = Lines[index].formula;
    if (Hooks().activateEditorState)
        Hooks().activateEditorState(formula, GraphPaneWindow);
    else
        SetCurrentEditorState(formula);
    if (Hooks().postGraphPaneResize)
        Hooks().postGraphPaneResize(this);
    if (Hooks().scrollEquationCaretIntoView)
        Hooks().scrollEquationCaretIntoView(this);
    if (Hooks().redrawEquationPane)
        Hooks().redrawEquationPane();
    return &Lines[index];
}

// Each kept statement owns its text array, which is freed before the list is emptied.
void DocState::FreeKeptStatements()
{
    for (KeptStatement& kept : keptStatements)
        delete[] kept.text;
    keptStatements.Clear();
}

// keepStorage sets the count to 0 and keeps the array's allocation; otherwise the array is cleared
// and the node pools are flushed.
void DocState::FreeLines(bool keepStorage)
{
    if (Graphs)
        EndEditing();
    StopAnalysis();
    CancelDocumentTask(this);
    FreeDefinitions();
    for (DocLine& line : Lines)
        FreeDocLine(&line);
    FreeKeptStatements();
    if (keepStorage)
        Lines.count = 0;
    else
        Lines.Clear();
    if (Hooks().rebuildTableFunctions)
        Hooks().rebuildTableFunctions(this);
    // Afterwards no line is current and nothing is being edited.
    EditMode = EditNothing;
    currentLine = -1;
    ClearTransformRecord();
    ClearPanelEditedMarks();
    SetCurrentEditorState(nullptr);
    // After a reset the freed nodes wait in the pools for the lines read
    // next, which take them first.
    if (!keepStorage)
        FlushNodePools();
}

// The grain is clamped to 0..1 (1.7 becomes 1, -0.2 becomes 0). The result is true only when the
// graph pane is shown and every graph finished within the wait.
bool DocState::SetLineGrain(double x)
{
    if (!IsEditingEquation())
        return false;
    // NaN too becomes the least grain.
    x = x >= 0 ? std::min(x, 1.0) : 0.0;
    DocLine& line = Lines[currentLine];
    line.Grain = x;
    if (Hooks().refreshAnimationControls)
        Hooks().refreshAnimationControls();
    SendToGraphs(Graphs, line, OptionResolution, x);
    bool complete = false;
    if (Graphs) {
        // Animation idle: no animation runs.
        complete = Graphs->WaitAndUploadMeshes(kGrainWaitTicks, !SliderMoving);
    }
    bool shown = IsGraphPaneShown();
    if (shown && Hooks().redrawGraphPane)
        Hooks().redrawGraphPane(this);
    // Set even after a complete wait, so the graph work is still seen as pending.
    GraphWorkPending = true;
    return shown && complete;
}

void DocState::ToggleTransparency()
{
    if (!IsEditingEquation())
        return;
    bool wasTranslucent = hasTranslucent;
    DocLine& line = Lines[currentLine];
    // A line loaded with opacity 0.5 goes to 1, not to 0.7.
    line.Opacity = line.Opacity == 1 ? kTransparentOpacity : 1;
    UpdateHasTranslucent();
    // Changed only when the document moves between having no translucent line and having some,
    // which makes the render contexts choose their mode again.
    bool changed = hasTranslucent != wasTranslucent;
    if (changed && Graphs)
        Graphs->MarkRenderContextsDirty();
    if (DrawGraph && (recomputeOnStyleChange || changed)) {
        // SliderMoving is read before Recompute, so the animation restarts only if it ran before
        // the rebuild.
        bool animating = SliderMoving;
        Recompute();
        BeginGraphing();
        if (animating && Hooks().startAnimation)
            Hooks().startAnimation(this);
        return;
    }
    // Without a rebuild, the line's graphs only get the new opacity.
    SendToGraphs(Graphs, Lines[currentLine], OptionOpacity, Lines[currentLine].Opacity);
}

void DocState::SetCurrentLineXYType(double type)
{
    // Unlike the style commands above, this needs only a valid current line, not equation editing.
    if (currentLine < 0 || currentLine >= Lines.count)
        return;
    // An undo step is saved only when the value differs, but the graphs are rebuilt every time.
    if (Lines[currentLine].XYType != type)
        SaveUndoSnapshot();
    Lines[currentLine].XYType = type;
    Recompute();
    BeginGraphing();
}

void DocState::MakeAllOpaque()
{
    for (DocLine& line : Lines) {
        if (line.kind != DocLineEquation)
            continue;
        line.Opacity = 1;
        SendToGraphs(Graphs, line, OptionOpacity, 1);
    }
    // Every equation line is now opaque, so hasTranslucent becomes false.
    UpdateHasTranslucent();
}

void ApplyLinePictureToGraphs(DocState* doc, DocLine* line)
{
    if (line->kind != DocLineEquation || !line->graphs || !line->picture || !doc->Graphs)
        return;
    // The picture is current only around the send of colour 999, the code that takes the current
    // picture, so later colour sends cannot pick it up.
    doc->Graphs->SetCurrentPicture(line->picture);
    SendToGraphs(doc->Graphs, *line, OptionColor, 999);
    doc->Graphs->SetCurrentPicture(nullptr);
    if (Hooks().redrawEquationPane)
        Hooks().redrawEquationPane();
}

void DocState::SetCurrentLinePicture(GlobalHandle picture)
{
    if (!IsEditingEquation())
        return;
    DocLine& line = Lines[currentLine];
    // The old picture handle is freed before the line takes the new one.
    FreeGlobalHandle(line.picture);
    line.picture = DuplicateGlobalHandle(picture);
    ApplyLinePictureToGraphs(this, &line);
    if (Hooks().setDocModified)
        Hooks().setDocModified(true);
}

// Tried in order: a point or data line takes the picture; a given point drops it into the shown
// view that contains it; otherwise a second-view line uses the second view's centre, and other
// lines the first view's centre. If nothing was placed, the edited line takes the picture unless
// it belongs to a shown second view.
bool DocState::PastePicture(GlobalHandle picture, const ShortPoint* point)
{
    bool editing = IsEditingEquation();
    bool secondViewLine = editing && Lines[currentLine].secondView;
    ShortRect first{0, 0, 0, 0};
    ShortRect second{0, 0, 0, 0};
    bool firstShown = Graphs && Graphs->IsViewShown(FirstView2D, &first);
    bool secondShown = Graphs && Graphs->IsViewShown(SecondView2D, &second);

    bool placed = false;
    if (editing && Hooks().allPointOrDataForms && Hooks().allPointOrDataForms(&Lines[currentLine], this)) {
        SetCurrentLinePicture(picture);
        placed = true;
    } else if (point) {
        if (firstShown && PointInShortRect(*point, first)) {
            Graphs->DropPicture(FirstView2D, picture, *point);
            placed = true;
        } else if (secondShown && PointInShortRect(*point, second)) {
            Graphs->DropPicture(SecondView2D, picture, *point);
            placed = true;
        }
    } else if (secondShown && secondViewLine) {
        Graphs->DropPicture(SecondView2D, picture, CentreOf(second));
        placed = true;
    } else if (firstShown && !(secondViewLine && viewLayout.secondViewShown && viewLayout.secondView3D)) {
        Graphs->DropPicture(FirstView2D, picture, CentreOf(first));
        placed = true;
    }
    if (!placed && editing && !(secondViewLine && secondShown)) {
        SetCurrentLinePicture(picture);
        placed = true;
    }
    if (documentReady && Hooks().updateGraphPaneCursor)
        Hooks().updateGraphPaneCursor();
    return placed;
}

void DocState::UpdateHasTranslucent()
{
    hasTranslucent = std::any_of(Lines.begin(), Lines.end(), [](const DocLine& line) {
        return line.kind == DocLineEquation && line.Opacity != 1;
    });
}

void DocState::UpdateHasPictures()
{
    hasPictures = std::any_of(Lines.begin(), Lines.end(), [](const DocLine& line) {
        return line.kind == DocLineEquation && line.picture;
    });
}

bool DocState::CanToggleTransparency() const
{
    if (!IsEditingEquation())
        return false;
    bool shows3D = viewLayout.firstView3D || (viewLayout.secondViewShown && viewLayout.secondView3D) ||
        viewLayout.view4D;
    // Without the classifier hook, the answer is false.
    return shows3D && Hooks().anySolidIn3D && Hooks().anySolidIn3D(&Lines[currentLine], const_cast<DocState*>(this));
}

bool DocState::CurrentLineHasResolution() const
{
    if (!IsEditingEquation())
        return false;
    const DocLine& line = Lines[currentLine];
    // Transform kind 2 on this line counts as having resolution, whatever its graphs report.
    if (transform.kind == 2 && transform.line == &line)
        return true;
    return Graphs && line.graphs && Graphs->EquationHasResolution(line.graphs->storage, line.graphs->count);
}

bool DocState::AnyLineUsesSliderVariable() const
{
    // The count is kept between calls and taken again only when the slider variable or the line
    // count differs from the last count.
    if (!sliderUsersKnown_ || sliderUsersVariable_ != SliderVariable || sliderUsersLines_ != Lines.count) {
        sliderUsers_ = static_cast<int32_t>(std::count_if(Lines.begin(), Lines.end(), [this](const DocLine& line) {
            return line.kind == DocLineEquation && line.formula && line.formula->root &&
                ContainsSymbol(line.formula->root, SliderVariable);
        }));
        sliderUsersVariable_ = SliderVariable;
        sliderUsersLines_ = Lines.count;
        sliderUsersKnown_ = true;
    }
    return sliderUsers_ > 0;
}
