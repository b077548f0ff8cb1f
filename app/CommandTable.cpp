/*
 * Defines the program's menu commands as one table: each entry pairs an id with a label, a
 * handler, an enable rule and an optional check rule. The menu bar, the two context menus, the
 * accelerator keys and the help pages all refer to commands by those ids. ReadCommandContext takes
 * one snapshot of the document, editor, clipboard, graph set and focused edit box. The rules are
 * pure functions of that snapshot, so a caller reads it once and then asks IsCommandEnabled and
 * CommandCheckState for each id. Handlers get the main frame, act on the shared DocState and
 * GraphSet, and refresh the panes themselves.
 */
#include "app/CommandTable.h"

#include "CoreUtilities/SaturateToInt.h"

#include "app/C4DControls.h"
#include "app/CAboutDlg.h"
#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/CNewGraphBar.h"
#include "app/ClipboardSummary.h"
#include "app/COndrelApp.h"
#include "app/MovieRecorder.h"
#include "app/HelpPageOpener.h"
#include "app/WebPageExport.h"
#include "app/COndrelDoc.h"
#include "app/DemoPlayer.h"
#include "app/EditRouting.h"
#include "app/VersionCheck.h"
#include "document/DocState.h"
#include "drawing/DDUtils.h"
#include "drawing/TypesetDCScope.h"
#include "editor/COndrelView.h"
#include "editor/EditorCommands.h"
#include "editor/EditorPredicates.h"
#include "editor/EquationViewServices.h"
#include "editor/FormulaChangeCheck.h"
#include "editor/FormulaClipboard.h"
#include "editor/TextBlocks.h"
#include "formula/EditorState.h"
#include "graphmodel/A4DGraphView.h"
#include "graphmodel/EquationFormClassifier.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"
#include "rendering/GLProbe.h"
#include "rendering/ViewRenderContext.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>

namespace {

using Rule = bool (*)(const CommandContext&);

// Rules.
bool Always(const CommandContext&) { return true; }
// The part of the program the command needs is not there yet: the item shows,
// disabled, rather than doing nothing.
bool NotYetAvailable(const CommandContext&) { return false; }
// The composite rules below build on these. Blocking only when a demo runs keeps the user from
// changing what the demonstration is driving.
bool NoDemo(const CommandContext& c) { return !c.demo; }
// A paused demo counts as idle, so commands under this rule come back while a demonstration waits.
bool NoDemoOrPaused(const CommandContext& c) { return !c.demo || c.demoPaused; }
bool Editing(const CommandContext& c) { return c.editMode == EditFormula; }
bool GraphShownUnlessDemo(const CommandContext& c) { return NoDemo(c) && c.graphShown; }
// Reset and zoom, unlike Copy Graph, stay usable in a paused demo.
bool GraphShownUnlessRunning(const CommandContext& c) { return c.graphShown && NoDemoOrPaused(c); }
bool CanChangeResolution(const CommandContext& c) { return c.hasResolution && !c.demo; }
bool CanInsert(const CommandContext& c) { return NoDemo(c) && Editing(c); }
// Transform commands (Calculate, Simplify and the like) need a whole subtree selected, not just
// any selection.
bool CanTransform(const CommandContext& c) { return CanInsert(c) && c.subtreeSelected; }
bool CanCopyAsText(const CommandContext& c) { return CanInsert(c) && c.hasSelection; }
bool CanDrawGraph(const CommandContext& c) { return c.canDrawGraph; }
// canExtendRanges is only filled when the context was read with askGraphData, so this rule is
// false in any other snapshot.
bool CanShowAllData(const CommandContext& c) { return GraphShownUnlessDemo(c) && c.canExtendRanges; }
bool CanCopyOtherRange(const CommandContext& c) { return GraphShownUnlessDemo(c) && c.viewsOfOneKind; }
bool CanAnimate(const CommandContext& c) { return NoDemoOrPaused(c) && c.anyUsesSlider; }
bool CanPlot3D(const CommandContext& c) { return NoDemo(c) && Editing(c) && c.equation3D; }
bool CanTransparency(const CommandContext& c) { return NoDemo(c) && c.canUseTransparency; }
// Antialiasing can't be toggled while a movie is recording, a benchmark runs or a demo plays.
bool CanAntialias(const CommandContext& c) { return !c.movie && !c.benchmark && !c.demo; }
bool GLAvailable(const CommandContext& c) { return c.glAvailable; }
bool Software3D(const CommandContext& c) { return c.software3D; }
bool TextOrCellEdited(const CommandContext& c) { return c.editMode == EditTextOrCell; }
bool TextBlockEdited(const CommandContext& c) { return c.textBlock; }
bool CanNewTextBlock(const CommandContext& c) { return NoDemo(c) && !c.textBlock; }

// The edit commands, by edit mode.
bool CanCutOrCopy(const CommandContext& c, bool cutOrClear)
{
    // With the keys outside the main frame, only the focused edit box's own selection decides.
    if (!c.focusInFrame)
        return c.editBoxHasSelection;
    // Copying from a formula cell below a table header is allowed, but cutting or clearing it is
    // not.
    if (cutOrClear && c.formulaCellBelowHeader)
        return false;
    switch (c.editMode) {
    case EditFormula: return !c.demo && c.hasSelection;
    case EditTextOrCell: return c.editBoxHasSelection;
    // Whole table rows or columns can always be cut or copied.
    case EditTableColumns:
    case EditTableRows: return true;
    case EditValueCell:
    // Value and range cells need a cell selection, and no running demo.
    case EditRangeCell: return !c.demo && c.cellSelection;
    default: return false;
    }
}
// Cut and Clear share the stricter check; Copy skips the header-cell refusal.
bool CanCut(const CommandContext& c) { return CanCutOrCopy(c, true); }
bool CanCopy(const CommandContext& c) { return CanCutOrCopy(c, false); }
// Clear has no meaning outside the frame, unlike Cut, which falls back to the edit box there.
bool CanClear(const CommandContext& c) { return c.focusInFrame && CanCutOrCopy(c, true); }
bool CanPaste(const CommandContext& c)
{
    // Outside the frame, paste follows the focused edit box's own ability to paste.
    if (!c.focusInFrame)
        return c.editBoxCanPaste;
    // Table editing is checked before the edit mode, so a table overrides whatever mode is set.
    if (c.editingTable)
        return !c.formulaCellBelowHeader;
    switch (c.editMode) {
    // An image on the clipboard makes paste available even during a demo.
    case EditFormula: return (!c.demo && c.canPaste) || c.clipboardHasImage;
    case EditTextOrCell: return c.editBoxCanPaste;
    case EditValueCell:
    case EditRangeCell: return !c.demo && c.clipboardHasText;
    default: return false;
    }
}
// Select All only works inside the frame; value and range cells always allow it.
bool CanSelectAll(const CommandContext& c)
{
    if (!c.focusInFrame)
        return false;
    switch (c.editMode) {
    case EditFormula: return !c.demo && c.hasFormula;
    case EditTextOrCell: return c.editBoxHasText;
    case EditValueCell:
    case EditRangeCell: return true;
    default: return false;
    }
}
// Undo is off during a demo, a movie or with focus outside the frame.
bool CanUndo(const CommandContext& c)
{
    if (c.demo || c.movie || !c.focusInFrame)
        return false;
    // When the pending undo belongs to a text-box cell, the box's own undo stack decides, not the
    // document's.
    return c.undoIsTextBlockCell ? c.editBoxCanUndo : c.undoAvailable;
}
// Redo is available when either the document or, for a text-box cell, the edit box has something
// to redo.
bool CanRedo(const CommandContext& c)
{
    if (c.demo || c.movie || !c.focusInFrame)
        return false;
    // Unlike CanUndo, the document's redo counts even when the pending undo is a text-box cell.
    return c.redoAvailable || (c.undoIsTextBlockCell && c.editBoxCanRedo);
}

// Check rules.
int32_t CheckAnimating(const CommandContext& c) { return c.animating; }
// Check rules return an int32_t state; CommandCheckState reports -1 for entries without one.
int32_t CheckKeypad(const CommandContext& c) { return c.keypadShown; }
// This is an enable rule kept among the check rules: it needs a graph set showing a 2D view,
// outside a demo.
bool CanSet2DRange(const CommandContext& c) { return NoDemo(c) && c.hasGraphSet && c.shows2D; }
int32_t CheckAxes(const CommandContext& c) { return c.axesCheck; }
int32_t CheckPaper(const CommandContext& c) { return c.paperCheck; }
int32_t CheckTranslucent(const CommandContext& c) { return c.translucent; }
int32_t CheckAntialiasing(const CommandContext& c) { return c.antialiasing; }
// Render mode 2 checks the OpenGL item and mode 1 the software item, the same numbers
// SetRenderMode is given below.
int32_t CheckOpenGL(const CommandContext& c) { return c.renderMode == 2; }
int32_t CheckSoftware(const CommandContext& c) { return c.renderMode == 1; }
int32_t CheckIgnoreZ(const CommandContext& c) { return c.ignoreZBufferTest; }
// Plain Text is checked only when the selection has all three effects off, bold, italic and
// underline, throughout.
int32_t CheckPlainText(const CommandContext& c) { return c.textEffectsOff == (TextBold | TextItalic | TextUnderline); }
template <int32_t Effect>
int32_t CheckTextEffect(const CommandContext& c)
{
    // An effect is checked when any bit of it is set in textEffectsOn.
    return (c.textEffectsOn & Effect) != 0;
}
template <int32_t Pixels>
int32_t CheckTextSize(const CommandContext& c)
{
    // A size item is checked only when the selection's pixel size matches it exactly, e.g. 12
    // checks "12" and no other.
    return c.textPixels == Pixels;
}
template <int Mode>
int32_t CheckPlotMode(const CommandContext& c)
{
    // A plotting-mode item is checked only while a 3D equation is being edited and the current
    // line's XY type equals the item's mode.
    return Editing(c) && c.equation3D && c.lineXYType == Mode;
}

// Handlers.
DocState* Doc() { return GetDocState(); }
// Returns null when the document's Graphs object isn't a GraphSet, so each caller checks before
// using it.
GraphSet* Graphs() { return dynamic_cast<GraphSet*>(Doc()->Graphs); }

// Either pane may be absent. The equation pane is laid out again before repainting, since an edit
// can change its size.
void RefreshViews(CMainFrame& frame)
{
    if (COndrelView* view = frame.EquationView()) {
        view->RelayoutPane();
        view->update();
    }
    if (CGraphView* view = frame.GraphView())
        view->update();
}

// An editor command from a menu, then the document follows.
template <EditorCommandCode Code>
void InsertTemplate(CMainFrame& frame)
{
    // The snapshot is taken before the command so that Changed can compare against it afterwards.
    const FormulaChangeCheck formula(Doc()->CurrentFormula());
    DoEditorCommand(Code);
    // Only a real change triggers recomputation; both panes are repainted in every case.
    if (formula.Changed())
        Doc()->Recompute();
    RefreshViews(frame);
}

void OnFileNew(CMainFrame&) { GetApp()->OnFileNew(); }
void OnFileOpen(CMainFrame&) { GetApp()->OnFileOpen(); }
// After a file dialog the keys go back where the caret stands: a table's
// cell or a text's box, else the equations.
void ReturnKeysToDocument(CMainFrame& frame)
{
    // Activating the frame first lets setFocus take effect after the file dialog closes.
    frame.activateWindow();
    // A hidden edit window can't take the keys, so the equation pane gets them instead.
    if (QWidget* box = Doc()->CurrentEditWindow(); box && box->isVisible())
        box->setFocus(Qt::OtherFocusReason);
    else
        frame.FocusEquationPane();
}
void OnFileSave(CMainFrame& frame)
{
    // Without a document there is nothing to save, and the focus is left alone.
    if (COndrelDoc* document = GetApp()->Document()) {
        document->OnFileSave();
        ReturnKeysToDocument(frame);
    }
}
void OnFileSaveAs(CMainFrame& frame)
{
    if (COndrelDoc* document = GetApp()->Document()) {
        document->OnFileSaveAs();
        ReturnKeysToDocument(frame);
    }
}
// One document per window: closing it closes the window, after offering to
// save a changed document.
void OnExit(CMainFrame& frame) { frame.close(); }

// The graph view is dereferenced without a check; the enable rule GraphShownUnlessDemo gates this
// command.
void OnCopyGraph(CMainFrame& frame) { frame.GraphView()->CopyToClipboard(frame.ContextView()); }
void OnCopyAsText(CMainFrame&)
{
    // Only a formula can be copied as text; in other edit modes the command does nothing.
    if (Doc()->EditMode == EditFormula)
        CopyFormulaAsText(Doc()->CurrentFormula());
}
void OnNewMathExpression(CMainFrame& frame)
{
    // A new expression is only added when the keys are inside the frame.
    if (!FocusIsInFrame(frame))
        return;
    Doc()->InsertEquationLine();
    RefreshViews(frame);
    // The caret moves to the new line, so the pane scrolls to keep it visible before taking the
    // focus.
    if (COndrelView* view = frame.EquationView())
        view->ScrollCaretIntoView();
    frame.FocusEquationPane();
}

void OnDrawGraph(CMainFrame& frame) { frame.GraphView()->DrawGraph(); }
void OnResetGraph(CMainFrame& frame) { Doc()->ResetGraphView(frame.ContextView()); }
// The addressed view takes the other's range; from the menu bar, the first.
void OnCopyOtherRange(CMainFrame& frame)
{
    // WhichSecond maps to 1; active and both map to 0.
    if (GraphSet* graphs = Graphs())
        graphs->CopyOtherRange(frame.ContextView() == WhichSecond ? 1 : 0);
}
void OnShowAllData(CMainFrame& frame)
{
    // The ranges grow to fit the data, then only the graph pane is repainted.
    if (GraphSet* graphs = Graphs()) {
        graphs->ExtendRangesToData();
        frame.GraphView()->update();
    }
}
void OnZoomIn(CMainFrame& frame) { frame.ZoomByMenu(true); }
void OnZoomOut(CMainFrame& frame) { frame.ZoomByMenu(false); }
void OnAnimateGraph(CMainFrame& frame)
{
    // The modifiers are read when the command runs, so Ctrl and Shift held while choosing the item
    // reach AnimateGraph as two flags.
    Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    Doc()->AnimateGraph(mods & Qt::ControlModifier, mods & Qt::ShiftModifier);
    // The keys go back to the equations after animation starts.
    frame.FocusEquationPane();
}
template <int Mode>
void SetPlottingMode(CMainFrame& frame)
{
    // Sets the current line's XY type to the plotting mode, the value CheckPlotMode compares
    // against.
    Doc()->SetCurrentLineXYType(Mode);
    RefreshViews(frame);
}
// View option 17 toggles the axes.
void OnDrawAxes(CMainFrame& frame)
{
    if (GraphSet* graphs = Graphs()) {
        // The option applies to the view the command addresses: active, second or both.
        graphs->SetViewOption(17, frame.ContextView());
        // The 4D panel's check box shows the 4D view's axes too.
        if (graphs->view4D)
            Set4DPanelChecks(graphs->view4D->showAxes, graphs->view4D->showGrid);
    }
}
void OnDrawGraphPaper(CMainFrame& frame) { Doc()->ToggleGraphPaper(frame.ContextView()); }
void OnUseTransparency(CMainFrame& frame)
{
    // Transparency changes how lines draw in both panes, so both are refreshed.
    Doc()->ToggleTransparency();
    RefreshViews(frame);
}
void OnUseAntialiasing(CMainFrame&) { Doc()->ToggleAntialiasing(); }
// The old renderer's resources are released before the mode switches. A redraw is requested even
// without a graph set.
void SetRenderMode(int32_t mode)
{
    if (GraphSet* graphs = Graphs()) {
        graphs->ReleaseRenderResources();
        graphs->SetRenderMode(mode);
    }
    Doc()->RequestRedraw();
}
void OnRenderOpenGL(CMainFrame&) { SetRenderMode(2); }
void OnRenderSoftware(CMainFrame&) { SetRenderMode(1); }
void OnIgnoreZBufferTest(CMainFrame&)
{
    // The z-buffer flag only toggles when GL extensions are available; otherwise the command has
    // no effect.
    if (AreGLExtensionsAvailable())
        SetIgnoreZBufferTest(!GetIgnoreZBufferTest());
}
void OnToggleSliderThrottle(CMainFrame&) { Doc()->ToggleThrottle(); }

// Text: the edited block's selection; the Font item opens its face list.
void OnFontMenu(CMainFrame&) {}
// Plain Text clears the selection's effects; the handlers below toggle one effect, set a size, or
// step it.
void OnPlainText(CMainFrame&) { SetPlainText(); }
template <int32_t Effect>
void OnTextEffect(CMainFrame&)
{
    ToggleTextEffect(Effect);
}
template <int32_t Pixels>
void OnTextSize(CMainFrame&)
{
    SetTextMenuSize(Pixels);
}
template <int32_t Delta>
void OnTextStep(CMainFrame&)
{
    // Delta -1 is Smaller and +1 is Larger.
    StepTextSize(Delta);
}
void OnNewTextBlock(CMainFrame& frame)
{
    // Shift held while choosing the item is passed on to the new-block command.
    if (COndrelView* view = frame.EquationView())
        view->OnNewTextBlock(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
}

// The Demo menu: each entry starts its demonstration, or stops it.
void OnDemoBasics(CMainFrame& f) { f.OnDemo(1); }
void OnDemoCurves(CMainFrame& f) { f.OnDemo(3); }
void OnDemoSurfaces(CMainFrame& f) { f.OnDemo(4); }
void OnDemoFields(CMainFrame& f) { f.OnDemo(5); }
void OnDemoFourDimensions(CMainFrame& f) { f.OnDemo(7); }
void OnDemoComplexVariables(CMainFrame& f) { f.OnDemo(8); }
void OnDemoExponentialFunction(CMainFrame& f) { f.OnDemo(9); }
// The examples tour's number is counted past ScriptCount.
void OnDemoExamples(CMainFrame& f) { f.OnDemo(ScriptCount + 2); }
// Without examples the full demo takes the examples tour's type.
void OnDemoFull(CMainFrame& f) { f.OnDemo(ScriptCount + (ExampleCount() >= 1 ? 3 : 2)); }
// The Examples demo is only enabled when at least one example exists.
bool HasExamples(const CommandContext&) { return ExampleCount() >= 1; }

// The help pages lie beside the program, or among its installed files.
const struct {
    // The same ids as the Help entries in kCommands; HelpPageFor returns the first page whose id
    // matches.
    int32_t id;
    // A path relative to the help folder.
    const char* page;
} kHelpPages[] = {
    {57670, "index.html"},
    {34014, "pages/Special_Symbols.html"},
    {34015, "pages/Defining_Parameters.html"},
    {34016, "pages/Graphs_2D.html"},
    {34017, "pages/Graphs_3D.html"},
    {34018, "pages/Side-by-Side_Graphs.html"},
    {34028, "pages/Tables.html"},
    {34019, "pages/Keyboard_Shortcuts.html"},
};

// Each Help item binds its id at compile time, so one template serves every page.
template <int32_t Id>
void OnHelpPage(CMainFrame&)
{
    OpenHelpPage(Id);
}

// A pointer template argument needs an object with static storage, so each page name below is a
// namespace-scope array.
template <const char* Page>
void OnWebPage(CMainFrame&) { QDesktopServices::openUrl(QUrl(QStringLiteral("https://www.kestrane.com/") + QLatin1String(Page))); }
// One constant per page, each used only as an OnWebPage argument.
constexpr char kToday[] = "today.vlf";
constexpr char kTodayPage[] = "today.html";
constexpr char kGallery[] = "usersgallery.html";
constexpr char kBooks[] = "Books.html";
constexpr char kHome[] = "";

using Run = void (*)(CMainFrame&);
// Entries with kNone as their handler are always reported disabled by IsCommandEnabled, whatever
// their rule.
constexpr Run kNone = nullptr;

// The Table menu.
bool TableEdited(const CommandContext& c) { return !c.demo && c.editingTable; }
bool CanUseTableCommands(const CommandContext& c) { return !c.demo && c.canUseTableCommands; }
// Binds a DocState member and its argument at compile time; 1 adds after and 0 adds before, and
// for sorting 1 and -1 pick the direction.
template <void (DocState::*Command)(int32_t), int32_t Argument>
void TableCommand(CMainFrame&)
{
    (GetDocState()->*Command)(Argument);
}
template <int32_t After>
void AddFormulaColumn(CMainFrame&)
{
    // The typesetting scope stays open for the whole column addition.
    TypesetDCScope typeset(true);
    GetDocState()->AddTableFormulaColumn(After);
}
template <void (DocState::*Command)()>
void DeleteFromTable(CMainFrame&)
{
    (GetDocState()->*Command)();
    // After a deletion the keys go back to the current editor, since the cell that had them may be
    // gone.
    FocusCurrentEditor();
}

// Each entry holds an id, a label with an & mnemonic and an optional tab-separated shortcut text,
// a handler, an enable rule and a check rule or null. Entries with an empty label have no menu
// text and are reached through their id only. FindCommand scans this array in order.
const CommandEntry kCommands[] = {
    // File
    {57600, "&New\tCtrl+N", OnFileNew, NoDemo, nullptr},
    {57601, "&Open...\tCtrl+O", OnFileOpen, NoDemo, nullptr},
    {57602, "&Close\tCtrl+W", OnExit, NoDemo, nullptr},
    {57603, "&Save\tCtrl+S", OnFileSave, NoDemo, nullptr},
    {57604, "Save &As...", OnFileSaveAs, NoDemo, nullptr},
    {34035, "Save As &Web Page...", [](CMainFrame&) { SaveAsWebPage(); }, NoDemo, nullptr},
    {34040, "&Revert to Saved...", [](CMainFrame&) { GetApp()->OnRevertToSaved(); },
     [](const CommandContext& c) { return c.canRevert; }, nullptr},
    {32784, "&Document Settings...", [](CMainFrame& f) { f.OnDocumentSettings(); }, NoDemo, nullptr},
    {57607, "&Print...\tCtrl+P", [](CMainFrame& f) { f.OnFilePrint(); }, NoDemo, nullptr},
    {57616, "Recent File", kNone, NotYetAvailable, nullptr},
    {57665, "E&xit\tCtrl+Q", OnExit, Always, nullptr},
    // Edit
    {57643, "&Undo\tCtrl+Z", EditUndo, CanUndo, nullptr},
    {57644, "&Redo\tCtrl+Shift+Z", EditRedo, CanRedo, nullptr},
    {57635, "Cu&t\tCtrl+X", EditCut, CanCut, nullptr},
    {57634, "&Copy\tCtrl+C", EditCopy, CanCopy, nullptr},
    {57637, "&Paste\tCtrl+V", EditPaste, CanPaste, nullptr},
    {57632, "Cl&ear", EditClear, CanClear, nullptr},
    {32782, "Select &All\tCtrl+A", EditSelectAll, CanSelectAll, nullptr},
    {32783, "Copy &Graph", OnCopyGraph, GraphShownUnlessDemo, nullptr},
    {32868, "Copy As &Text\tCtrl+Shift+C", OnCopyAsText, CanCopyAsText, nullptr},
    // Math
    {32785, "Show &Keypad", [](CMainFrame& f) { f.OnShowKeypad(); }, Always, CheckKeypad},
    {32772, "E&xponent\t^", InsertTemplate<4159>, CanInsert, nullptr},
    // The equation pane's own keys serve Ctrl+Shift+R: Ctrl+R resets the graph.
    {32771, "S&quare Root\tCtrl+Shift+R", InsertTemplate<4145>, CanInsert, nullptr},
    {32770, "Su&bscript\tCtrl+L", InsertTemplate<6310>, CanInsert, nullptr},
    {32773, "&2-Vector\tCtrl+2", InsertTemplate<6323>, CanInsert, nullptr},
    {32774, "&3-Vector\tCtrl+3", InsertTemplate<6324>, CanInsert, nullptr},
    {32854, "2 x 2 &Matrix\tCtrl+Shift+2", InsertTemplate<6337>, CanInsert, nullptr},
    {32855, "3 x 3 M&atrix\tCtrl+Shift+3", InsertTemplate<6338>, CanInsert, nullptr},
    {34007, "&Function\tCtrl+9", InsertTemplate<4103>, CanInsert, nullptr},
    {32769, "Strin&g\tCtrl+'", InsertTemplate<6340>, CanInsert, nullptr},
    {32856, "&Integral\tCtrl+Shift+I", InsertTemplate<6336>, CanInsert, nullptr},
    {32860, "", InsertTemplate<6336>, CanInsert, nullptr},
    {32857, "&Summation\tCtrl+Shift+S", InsertTemplate<6331>, CanInsert, nullptr},
    {32858, "S&ubstitution\tCtrl+\\", InsertTemplate<6333>, CanInsert, nullptr},
    {32859, "T&otal Derivative\tCtrl+Shift+D", InsertTemplate<6330>, CanInsert, nullptr},
    {32775, "Partial &Derivative\tCtrl+D", InsertTemplate<6322>, CanInsert, nullptr},
    {32776, "&Calculate\tCtrl+=", InsertTemplate<8199>, CanTransform, nullptr},
    {32777, "Simplif&y\tCtrl+Y", InsertTemplate<8192>, CanTransform, nullptr},
    {32778, "&Expand\tCtrl+E", InsertTemplate<8194>, CanTransform, nullptr},
    {32862, "&Transform\tCtrl+F", InsertTemplate<8219>, CanTransform, nullptr},
    {32779, "&Isolate Term\tCtrl+I", InsertTemplate<8214>, CanTransform, nullptr},
    {32780, "&New Math Expression\tCtrl+Enter", OnNewMathExpression, NoDemo, nullptr},
    // Text: the text-block formatting commands.
    {32869, "&Font", OnFontMenu, TextBlockEdited, nullptr},
    {32870, "&Plain Text\tCtrl+Space", OnPlainText, TextBlockEdited, CheckPlainText},
    {32871, "&Bold\tCtrl+B", OnTextEffect<TextBold>, TextBlockEdited, CheckTextEffect<TextBold>},
    {32872, "&Italic\tCtrl+I", OnTextEffect<TextItalic>, TextBlockEdited, CheckTextEffect<TextItalic>},
    {32873, "&Underline\tCtrl+U", OnTextEffect<TextUnderline>, TextBlockEdited, CheckTextEffect<TextUnderline>},
    {32874, "&9", OnTextSize<9>, TextOrCellEdited, CheckTextSize<9>},
    {32875, "&10", OnTextSize<10>, TextOrCellEdited, CheckTextSize<10>},
    {32876, "1&2", OnTextSize<12>, TextOrCellEdited, CheckTextSize<12>},
    {32877, "1&8", OnTextSize<18>, TextOrCellEdited, CheckTextSize<18>},
    {32878, "&24", OnTextSize<24>, TextOrCellEdited, CheckTextSize<24>},
    {32879, "&36", OnTextSize<36>, TextOrCellEdited, CheckTextSize<36>},
    {32880, "&Smaller\tCtrl+-", OnTextStep<-1>, TextOrCellEdited, nullptr},
    {32881, "&Larger\tCtrl+=", OnTextStep<1>, TextOrCellEdited, nullptr},
    {32882, "&New Text Block\tCtrl+T", OnNewTextBlock, CanNewTextBlock, nullptr},
    // Table
    {32900, "Add &Row", TableCommand<&DocState::AddTableRow, 1>, TableEdited, nullptr},
    {32901, "Add &Column", TableCommand<&DocState::AddTableColumn, 1>, TableEdited, nullptr},
    {32906, "Add &Formula", AddFormulaColumn<1>, TableEdited, nullptr},
    {32908, "Add Ro&w Before", TableCommand<&DocState::AddTableRow, 0>, TableEdited, nullptr},
    {32909, "Add Colu&mn Before", TableCommand<&DocState::AddTableColumn, 0>, TableEdited, nullptr},
    {32910, "Add Form&ula Before", AddFormulaColumn<0>, TableEdited, nullptr},
    {32902, "&Delete Row", DeleteFromTable<&DocState::DeleteTableRow>, TableEdited, nullptr},
    {32903, "D&elete Column", DeleteFromTable<&DocState::DeleteTableColumn>, TableEdited, nullptr},
    {32904, "&Sort", TableCommand<&DocState::SortTable, 1>, CanUseTableCommands, nullptr},
    {32907, "Re&verse Sort", TableCommand<&DocState::SortTable, -1>, CanUseTableCommands, nullptr},
    {32905, "&New Table\tCtrl+Shift+T", [](CMainFrame&) { GetDocState()->InsertTableLine(); }, NoDemo, nullptr},
    // Graph
    {32795, "Draw &Graph\tEnter", OnDrawGraph, CanDrawGraph, nullptr},
    {32786, "&Reset Graph\tCtrl+R", OnResetGraph, GraphShownUnlessRunning, nullptr},
    {32865, "S&et 2D Range...", [](CMainFrame& f) { f.RunSet2DRangeDialog(f.ContextView()); }, CanSet2DRange, nullptr},
    {34049, "Sho&w All Data", OnShowAllData, CanShowAllData, nullptr},
    // The view buttons' Copy Other Range, for the keyboard.
    {34061, "Copy &Other Range", OnCopyOtherRange, CanCopyOtherRange, nullptr},
    {32793, "Zoom &In\tCtrl++", OnZoomIn, GraphShownUnlessRunning, nullptr},
    {32794, "Zoom &Out\tCtrl+-", OnZoomOut, GraphShownUnlessRunning, nullptr},
    // The bar's resolution button, for the keyboard.
    {34060, "Change Reso&lution...", [](CMainFrame& f) { f.GraphBar()->OpenGrainSliderForKeys(); },
     CanChangeResolution, nullptr},
    {32787, "Slider &Values...", [](CMainFrame& f) { f.OnSliderValues(); }, NoDemoOrPaused, nullptr},
    {32788, "&Animate Graph", OnAnimateGraph, CanAnimate, CheckAnimating},
    {32789, "&Surface Plot", SetPlottingMode<1>, CanPlot3D, CheckPlotMode<1>},
    {32790, "&Density Plot", SetPlottingMode<2>, CanPlot3D, CheckPlotMode<2>},
    {32791, "&Contour Plot", SetPlottingMode<3>, CanPlot3D, CheckPlotMode<3>},
    {32863, "Draw A&xes", OnDrawAxes, GraphShownUnlessDemo, CheckAxes},
    {32864, "Draw Graph &Paper", OnDrawGraphPaper, GraphShownUnlessDemo, CheckPaper},
    {34002, "&Use Transparency", OnUseTransparency, CanTransparency, CheckTranslucent},
    {34001, "Use An&tialiasing", OnUseAntialiasing, CanAntialias, CheckAntialiasing},
    // Examples and Demo: the example list and the demonstrations.
    {35000, "&About this menu", kNone, NotYetAvailable, nullptr},
    // The demonstrations stay enabled while one runs: choosing it again stops it.
    {32821, "&Basics", OnDemoBasics, Always, nullptr},
    {32822, "&Curves", OnDemoCurves, Always, nullptr},
    {32823, "&Surfaces", OnDemoSurfaces, Always, nullptr},
    {32824, "&Fields", OnDemoFields, Always, nullptr},
    {34004, "F&our dimensions", OnDemoFourDimensions, Always, nullptr},
    {34005, "Complex &variables", OnDemoComplexVariables, Always, nullptr},
    {34006, "E&xponential function", OnDemoExponentialFunction, Always, nullptr},
    {34039, "&Examples", OnDemoExamples, HasExamples, nullptr},
    {32825, "Full &Demo", OnDemoFull, Always, nullptr},
    // Help
    {57664, "&About Vellumor...", [](CMainFrame& f) { CAboutDlg(&f).exec(); }, Always, nullptr},
    {57670, "Vellumor &Help", OnHelpPage<57670>, Always, nullptr},
    {34014, "Graphing &Variables", OnHelpPage<34014>, Always, nullptr},
    {34015, "Defining &Parameters", OnHelpPage<34015>, Always, nullptr},
    {34016, "T&wo-Dimensional Graphs", OnHelpPage<34016>, Always, nullptr},
    {34017, "Th&ree-Dimensional Graphs", OnHelpPage<34017>, Always, nullptr},
    {34018, "Showing Graphs &Side by Side", OnHelpPage<34018>, Always, nullptr},
    {34028, "Using &Tables", OnHelpPage<34028>, Always, nullptr},
    {34019, "&Keyboard Shortcuts", OnHelpPage<34019>, Always, nullptr},
    {34024, "Get Today's &Equations", OnWebPage<kToday>, Always, nullptr},
    {34025, "", OnWebPage<kTodayPage>, Always, nullptr},
    {34026, "Users' &Gallery", OnWebPage<kGallery>, Always, nullptr},
    {34027, "", OnWebPage<kHome>, Always, nullptr},
    {34034, "", OnWebPage<kBooks>, Always, nullptr},
    {34038, "Check for &updates...", [](CMainFrame&) { OnCheckForUpdates(); }, Always, nullptr},
    // Without menu items.
    {32818, "", OnRenderOpenGL, GLAvailable, CheckOpenGL},
    {32819, "", OnRenderSoftware, Software3D, CheckSoftware},
    {32828, "", OnRenderSoftware, Software3D, CheckSoftware},
    {32838, "Ignore results of line/triangle zbuffer test", OnIgnoreZBufferTest, GLAvailable, CheckIgnoreZ},
    {34036, "", OnToggleSliderThrottle, Always, nullptr},
    {34070, "", [](CMainFrame& f) { f.ToggleFullScreen(); }, Always, nullptr},
    {34043, "", [](CMainFrame& f) { f.OnNextPane(); }, Always, nullptr},
    {57680, "", [](CMainFrame& f) { f.ActivateNextPane(); }, Always, nullptr},
    {57681, "", [](CMainFrame& f) { f.ActivateNextPane(); }, Always, nullptr},
};

// Every menu list here ends with -1 and uses 0 between groups of ids.
constexpr int32_t kFile[] = {57600, 57601, 57602, 57603, 57604, 34035, 34040, 0, 32784, 0, 57607, 0, 57616, 0, 57665, -1};
constexpr int32_t kEdit[] = {57643, 57644, 0, 57635, 57634, 57637, 57632, 32782, 0, 32783, 32868, -1};
constexpr int32_t kMath[] = {32785, 0,     32772, 32771, 32770, 32773, 32774, 32854, 32855, 34007, 32769, 0,    32856,
                             32857, 32858, 32859, 32775, 0,     32776, 32777, 32778, 32862, 32779, 0,     32780, -1};
constexpr int32_t kText[] = {32869, 0, 32870, 32871, 32872, 32873, 0, 32874, 32875, 32876,
                             32877, 32878, 32879, 0, 32880, 32881, 0, 32882, -1};
constexpr int32_t kTable[] = {32900, 32901, 32906, 32908, 32909, 32910, 32902, 32903, 0, 32904, 32907, 0, 32905, -1};
constexpr int32_t kGraph[] = {32795, 32786, 32865, 34049, 34061, 32793, 32794, 34060, 0,     32787, 32788,
                              0,     32789, 32790, 32791, 0,     32863, 32864, 0,     34002, 34001, -1};
constexpr int32_t kExamples[] = {35000, -1};
constexpr int32_t kDemo[] = {32821, 0, 32822, 32823, 32824, 0, 34004, 34005, 34006, 0, 34039, 32825, -1};
// The Help menu leaves out 34025, 34027 and 34034; their entries run only by id.
constexpr int32_t kHelp[] = {57664, 0,     57670, 0,     34014, 34015, 34016, 34017, 34018,
                             34028, 34019, 0,     34024, 34026, 0,     34038, -1};

// Menu titles with mnemonics, in menu-bar order, each with its id list.
const MenuSpec kMenus[] = {
    {"&File", kFile},   {"&Edit", kEdit},         {"&Math", kMath}, {"&Text", kText}, {"T&able", kTable},
    {"&Graph", kGraph}, {"E&xamples", kExamples}, {"&Demo", kDemo}, {"&Help", kHelp},
};

// The equation pane's context menu offers the clipboard and transform commands; the graph pane's
// offers graph commands.
constexpr int32_t kEquationContext[] = {57635, 57634, 57637, 0, 32868, 32783, 0, 32776, 32777, 32778, 32862, 32779, -1};
constexpr int32_t kGraphContext[] = {32783, 0, 32786, 32865, 0, 32863, 32864, -1};

struct ContextText {
    int32_t id;
    const char* text;
};
// Short context-menu labels, without mnemonics or shortcut text, for the ids those menus use.
const ContextText kContextTexts[] = {
    {57635, "Cut"},        {57634, "Copy"},          {57637, "Paste"},        {32868, "Copy As Text"},
    {32783, "Copy Graph"}, {32776, "Calculate"},     {32777, "Simplify"},     {32778, "Expand"},
    {32862, "Transform"},  {32779, "Isolate term"},  {32786, "Reset Graph"},  {32865, "Set 2D Range"},
    {32863, "Draw Axes"},  {32864, "Draw Graph Paper"},
};

// Ctrl+VK 61 is the key that types '='. Ctrl with the keypad's + and - is
// no command's: it zooms, from either pane, as the panes' keys do.
const AcceleratorEntry kAccelerators[] = {
    {"Ctrl+N", 57600},         {"Ctrl+O", 57601},          {"Ctrl+S", 57603},        {"Ctrl+P", 57607},
    {"Ctrl+Z", 57643},         {"Ctrl+Shift+Z", 57644},    {"Alt+Backspace", 57643},   {"Ctrl+X", 57635},        {"Shift+Del", 57635},
    {"Ctrl+C", 57634},         {"Ctrl+Ins", 57634},        {"Ctrl+V", 57637},        {"Shift+Ins", 57637},
    {"Ctrl+A", 32782},         {"Ctrl+Shift+C", 32868},    {"Ctrl+L", 32770},        {"Ctrl+=", 32776},
    {"Ctrl+Y", 32777},         {"Ctrl+Return", 32780},     {"Ctrl+Enter", 32780},
    {"Ctrl+B", 32871},         {"Ctrl+Space", 32870},      {"Ctrl+Shift+T", 32905},
    {"Ctrl+2", 32773},         {"Ctrl+3", 32774},          {"Ctrl+Shift+2", 32854},  {"Ctrl+Shift+3", 32855},
    {"Ctrl+9", 34007},         {"Ctrl+'", 32769},          {"Ctrl+Shift+I", 32856},  {"Ctrl+Shift+S", 32857},
    {"Ctrl+\\", 32858},        {"Ctrl+Shift+D", 32859},    {"Ctrl+D", 32775},        {"Ctrl+F", 32862},
    {"Ctrl+E", 32778},         {"Ctrl+R", 32786},          {"Ctrl+U", 32873},        {"Ctrl+T", 32882},
    {"Ctrl+F1", 32818},        {"Ctrl+F2", 32819},         {"Ctrl+F3", 32828},
    {"Ctrl+F4", 32838},        {"Ctrl+Shift+O", 34036},    {"Ctrl+Tab", 34043},      {"F6", 57680},
    {"Shift+F6", 57681},       {"F1", 57670},              {"Ctrl+Q", 57665},        {"Ctrl+W", 57602},
    {"F11", 34070},
};

}  // namespace

// The context menus have empty titles and take their item labels from ContextMenuText.
const MenuSpec EquationPaneContextMenu{"", kEquationContext};
const MenuSpec GraphPaneContextMenu{"", kGraphContext};

// Linear search that returns null for an id with no short label.
const char* ContextMenuText(int32_t id)
{
    for (const ContextText& entry : kContextTexts) {
        if (entry.id == id)
            return entry.text;
    }
    return nullptr;
}

const char* HelpPageFor(int32_t id)
{
    for (const auto& entry : kHelpPages) {
        if (entry.id == id)
            return entry.page;
    }
    return nullptr;
}

// Linear search over kCommands that returns the first entry with the id, or null for an unknown
// id.
const CommandEntry* FindCommand(int32_t id)
{
    for (const CommandEntry& entry : kCommands) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

int32_t CommandCount() { return static_cast<int32_t>(std::size(kCommands)); }
// i must lie in [0, CommandCount()).
const CommandEntry& CommandAt(int32_t i) { return kCommands[i]; }
int32_t MenuCount() { return static_cast<int32_t>(std::size(kMenus)); }
const MenuSpec& MenuAt(int32_t i) { return kMenus[i]; }
int32_t AcceleratorCount() { return static_cast<int32_t>(std::size(kAccelerators)); }
const AcceleratorEntry& AcceleratorAt(int32_t i) { return kAccelerators[i]; }

// Identifies entries by their enable rule's address: exactly those whose rule is GLAvailable.
bool CommandNeedsOpenGL(const CommandEntry& entry)
{
    return entry.enabled == GLAvailable;
}

// Only the entry using CanShowAllData qualifies, the one rule that needs a context read with
// askGraphData.
bool CommandReadsGraphData(const CommandEntry& entry)
{
    return entry.enabled == CanShowAllData;
}

// An unknown id or a missing handler makes a command disabled before its rule is consulted.
bool IsCommandEnabled(int32_t id, const CommandContext& c)
{
    const CommandEntry* entry = FindCommand(id);
    return entry && entry->run && entry->enabled(c);
}

// Returns -1 for an unknown id or an entry with no check rule, else that rule's state.
int32_t CommandCheckState(int32_t id, const CommandContext& c)
{
    const CommandEntry* entry = FindCommand(id);
    return entry && entry->check ? entry->check(c) : -1;
}

// Codes 0 to 2 zoom in and 3 to 5 zoom out; Ctrl adds 1 and Shift adds 2, with Ctrl winning when
// both are held. For example, out with Shift gives 5.
int32_t ZoomCode(bool in, bool ctrl, bool shift)
{
    int32_t base = in ? 0 : 3;
    return ctrl ? base + 1 : shift ? base + 2 : base;
}

// plain drops the modifier, e.g. 4 becomes 3. When a second view is shown and not both views are
// 2D, each view gets its own code: code if 2D, plain if not. With active 3D, second 2D and code 4,
// this gives {true, 3, 4}. Otherwise one plan serves both, keeping the modifier only when some
// view is 2D.
ZoomPlan PlanZoom(int32_t code, bool secondShown, bool activeIs2D, bool secondIs2D, bool any2D)
{
    int32_t plain = code < 3 ? 0 : 3;
    if (secondShown && (!activeIs2D || !secondIs2D))
        return {true, activeIs2D ? code : plain, secondIs2D ? code : plain};
    return {false, any2D ? code : plain, any2D ? code : plain};
}

namespace {

// Which views the axes or graph paper show, as a check state.
int32_t ViewCheck(bool first, bool second, bool hasSecond, int32_t which)
{
    if (which == WhichActive || !hasSecond)
        return first;
    if (which == WhichSecond)
        return second;
    return first && second ? CheckOn : first || second ? CheckPartial : CheckOff;
}

// The edit box's state is read only when it is one of the three Qt text editors; otherwise these
// fields keep the context's defaults.
void ReadEditBox(CommandContext& c)
{
    QWidget* box = FocusedEditBox();
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        c.editBoxHasSelection = line->hasSelectedText();
        c.editBoxHasText = !line->text().isEmpty();
        c.editBoxCanPaste = !line->isReadOnly();
        c.editBoxCanUndo = line->isUndoAvailable();
        c.editBoxCanRedo = line->isRedoAvailable();
    } else if (auto* text = qobject_cast<QTextEdit*>(box)) {
        c.editBoxHasSelection = text->textCursor().hasSelection();
        c.editBoxHasText = !text->document()->isEmpty();
        c.editBoxCanPaste = text->canPaste();
        c.editBoxCanUndo = text->document()->isUndoAvailable();
        c.editBoxCanRedo = text->document()->isRedoAvailable();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
        c.editBoxHasSelection = plain->textCursor().hasSelection();
        c.editBoxHasText = !plain->document()->isEmpty();
        c.editBoxCanPaste = plain->canPaste();
        c.editBoxCanUndo = plain->document()->isUndoAvailable();
        c.editBoxCanRedo = plain->document()->isRedoAvailable();
    }
}

}  // namespace

// Fields set only in a branch below keep CommandContext's defaults when that branch doesn't run.
// Without a frame the keypad reads hidden, focus counts as inside and the addressed view is both.
CommandContext ReadCommandContext(CMainFrame* frame, bool askClipboard, bool askGraphData)
{
    CommandContext c;
    DocState* doc = GetDocState();
    c.demo = IsDemoRunning();
    c.keypadShown = frame && frame->IsKeyPaletteShown();
    c.benchmark = IsBenchmarkRunning();
    c.demoPaused = doc->IsDemoPaused();
    c.editMode = doc->EditMode;
    // With no frame there is no outside to lose focus to, so focus counts as inside.
    c.focusInFrame = !frame || FocusIsInFrame(*frame);
    c.canRevert = GetApp() && GetApp()->CanRevertToSaved();
    c.movie = MovieRecording();
    // The edit box is read first; the rules for keys outside the frame rely only on these fields.
    ReadEditBox(c);
    // Without a document there is no current line.
    bool hasLine = doc->currentLine >= 0 && doc->currentLine < doc->Lines.count;
    // Reading the clipboard only when asked; otherwise the summary is default-constructed and its
    // flags are what the paste rules see.
    const ClipboardSummary clipboard = askClipboard ? CurrentClipboardSummary() : ClipboardSummary{};
    if (hasLine && c.editMode == EditFormula) {
        c.hasSelection = EditorHasSelection();
        c.hasFormula = EditorHasFormula();
        c.subtreeSelected = IsSubtreeSelected();
        // canPaste is only meaningful for formula editing, so it is copied only here; image and
        // text apply to every mode.
        c.canPaste = clipboard.canPaste;
    }
    c.clipboardHasImage = clipboard.hasImage;
    c.clipboardHasText = clipboard.hasText;
    // A cell selection only counts in value or range cell modes.
    c.cellSelection = (c.editMode == EditValueCell || c.editMode == EditRangeCell) && doc->HasCellSelection();
    c.undoAvailable = doc->undo.kind != UndoNone;
    // UndoTextBox marks an undo owned by a text-box cell, so CanUndo defers to the edit box.
    c.undoIsTextBlockCell = doc->undo.kind == UndoTextBox;
    c.redoAvailable = doc->CanRedo();
    c.editingTable = doc->IsEditingTable();
    c.canUseTableCommands = doc->CanUseTableCommands();
    c.graphShown = doc->IsGraphPaneShown();
    c.canDrawGraph = doc->CanDrawGraph();
    // Resolution can only change while the graph pane is shown.
    c.hasResolution = c.graphShown && doc->CurrentLineHasResolution();
    c.animating = doc->IsAnimating();
    c.anyUsesSlider = doc->AnyLineUsesSliderVariable();
    if (hasLine) {
        // XYType is clamped to the int range before the plot-mode checks compare it.
        c.lineXYType = SaturateToInt(doc->CurrentLine()->XYType);
        // Any opacity other than exactly 1 counts as translucent.
        c.translucent = doc->CurrentLine()->Opacity != 1;
    }
    if (hasLine && c.editMode == EditFormula) {
        if (EditorState* state = doc->CurrentFormula()) {
            FormulaNode* tree = state->root;
            // Only the current formula's root is tested, as a single tree, for a 3D equation.
            c.equation3D = tree && AnyEquationIs3D(&tree, 1, doc);
        }
    }
    c.canUseTransparency = doc->CanToggleTransparency();
    c.antialiasing = doc->UsesAntialiasing();
    int32_t which = frame ? frame->ContextView() : WhichBoth;
    if (GraphSet* graphs = Graphs()) {
        c.hasGraphSet = true;
        c.shows2D = graphs->Shows2DView();
        c.secondView = graphs->HasSecondView();
        // A view is 2D when it is one of the graph set's two 2D view slots.
        auto is2D = [graphs](const AGraphView* view) {
            return view == graphs->views2D[0] || view == graphs->views2D[1];
        };
        // True when both views are 2D or both are not, the pair CopyOtherRange can copy between.
        c.viewsOfOneKind = c.secondView && graphs->second && is2D(graphs->active) == is2D(graphs->second);
        // Asking whether ranges can extend touches graph data, so it is only done when the caller
        // requested it.
        c.canExtendRanges = askGraphData && graphs->CanExtendRangesToData();
        c.axesCheck = ViewCheck(graphs->AreAxesShown(WhichActive), graphs->AreAxesShown(WhichSecond),
                                c.secondView, which);
        c.paperCheck = ViewCheck(doc->IsGraphPaperShown(WhichActive), doc->IsGraphPaperShown(WhichSecond),
                                 c.secondView, which);
        c.renderMode = graphs->GetRenderMode();
    }
    // The idle update of the accelerators leaves a deferred probe waiting:
    // a menu being shown and a command being run ask for it first.
    c.glAvailable = IsOpenGLProbePending() || AreGLExtensionsAvailable();
    c.software3D = HasSoftware3DDevice();
    c.ignoreZBufferTest = GetIgnoreZBufferTest();
    if (COurEdit* box = CurrentTextBox()) {
        // Inside a table the text box is a cell, so the text-block commands stay disabled and only
        // the size items apply.
        c.textBlock = !c.editingTable;
        TextSelectionFormat format = GetSelectionFormat(box);
        c.textEffectsOn = format.effectsOn;
        c.textEffectsOff = format.effectsOff;
        c.textPixels = format.pixels;
    }
    return c;
}
