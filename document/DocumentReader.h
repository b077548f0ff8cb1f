// Reading document text and formula text. A document's settings are
// collected while the text is parsed and applied together once the whole
// text has been read, and the lines it appended are taken out again when it
// fails, so that a read that fails changes nothing; a statement that cannot
// be read (a bad formula, one beyond the reader's limits, one the end of the
// text cuts off) is kept as it stands and named.
#pragma once

#include "CoreUtilities/GrowArray.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "document/DocumentFileHooks.h"
#include "document/DocumentKeywords.h"
#include "document/DocumentParseContext.h"
#include "document/DocumentViewSettings.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

struct FormulaNode;

// Texts above this size are refused before anything is read.
constexpr size_t kMaxDocumentTextBytes = size_t{1} << 28;
// Formulas nested deeper than this are not read: each is kept as it stands.
constexpr int32_t kMaxFormulaDepth = 200;
// Nor formulas of more parts (numbers, names, operators) than this: layout,
// drawing, analysis and graphing each cost at least as much per part, and a
// longer formula would keep the window from showing for seconds.
constexpr int32_t kMaxFormulaParts = int32_t{1} << 15;

// Reads a document into doc. True, with doc->readSucceeded set, when the
// text was read to its end; on failure doc is left as it was. A text that
// ends inside a block is read up to that block (LastDocumentShortfall).
bool ReadDocumentText(DocState* doc, const char* text, size_t length);
// The format version of the last read's header; 0 when it had none.
int32_t LastDocumentFormatVersion();
// What the last read that succeeded had to leave out: the block the text
// ended inside and the line where that block began, or CutBlock::None.
struct DocumentShortfall {
    CutBlock block;
    int32_t line;
};
DocumentShortfall LastDocumentShortfall();
// The pictures the last read that succeeded kept without showing them: how
// many, and the first one's trouble and place (an equation line's number
// from 1, or 0 and the 2D view, 0 or 1, with the corner it is placed at).
struct UnshownPictures {
    int32_t count = 0;
    PictureOutcome first;
    int32_t line = 0;
    int32_t view = 0;
    double x = 0;
    double y = 0;
};
UnshownPictures LastUnshownPictures();
// The statements the last read that succeeded could not read and kept as
// they stood: how many, the first one's line in the file (from 1) and its
// text alone, without the statements kept after it (the document's own
// copy, valid until its lines are freed).
struct SkippedStatements {
    int32_t count = 0;
    int32_t line = 0;
    const char* text = nullptr;
    size_t length = 0;
};
SkippedStatements LastSkippedStatements();
// The pictures the last read that succeeded found placed at no number
// (NaN, an infinity): each is placed at the origin's coordinate instead.
// How many, and the 2D view (0 or 1) of the first.
struct MovedPictures {
    int32_t count = 0;
    int32_t view = 0;
};
MovedPictures LastMovedPictures();

// The tree of a formula text, or null when the text is not one formula. The
// caller owns the tree.
FormulaNode* ParseFormulaBuffer(const char* text, size_t length);
FormulaNode* ParseFormulaString(const char* text);
FormulaNode* ParseFormulaWideString(const char16_t* text);

// The format number of the older binary document form, or 0.
int32_t CheckBinaryDocumentSignature(const unsigned char* data, size_t length);

void PrepareTablesAfterRead(DocState* doc);
// Version 3 wrote coordinate maps as (x, y) = ...; they now read (d x, d y).
void ConvertPreVersion4Equations(DocState* doc);

// The document settings a file sets, staged until the read completes.
struct DocumentFileSettings {
    ShortRect windowRect;
    int32_t PaneDivider;
    int16_t SignificantDigits;
    bool drawGraphAsRead;
    char FontName[kFontNameBytes];
    int16_t FontSizes;
    uint8_t BackgroundType;
    uint8_t BackgroundColor[3];
    bool StackPanes;
    double SliderMin, SliderMax;
    int16_t SliderSteps;
    int32_t sliderControlValue;
    bool SliderMoving;
    int32_t SliderThrottle;
    bool SliderOneDirection;
    uint8_t SliderVariable;
    int32_t SliderDirection;
    bool UseAntialiasing;
    int32_t textEncoding;
    bool hasPageMargins;
    int32_t pageMargins[4];
};

// One parse: what the scanner and the grammar's reductions work on.
class DocumentReader {
public:
    DocumentReader(DocState* doc, DocInputKind kind, const char* text, size_t length);
    ~DocumentReader();
    DocumentReader(const DocumentReader&) = delete;
    DocumentReader& operator=(const DocumentReader&) = delete;

    // Parses the whole text; true when it was read to its end.
    bool Run();
    // Document input: applies what was read to the document.
    void Commit();
    // Formula input: the tree, now the caller's.
    FormulaNode* TakeFormula();
    int32_t Version() const { return headerRead_ ? version_ : 0; }
    int32_t Errors() const { return errors_; }
    const UnshownPictures& Unshown() const { return unshown_; }
    const MovedPictures& Moved() const { return moved_; }
    // No line of the document, before or from this read, holds a variable
    // with a registry name.
    bool LinesHoldNoNames() const { return firstLine_ == 0 && !namesRead_; }
    // The typeface and size the text has set so far, for new text boxes.
    const char* FontName() const { return settings_.FontName; }
    int32_t FontSize() const { return settings_.FontSizes; }

    // The grammar's reductions.
    bool EndDocument();
    void FormulaResult(FormulaNode* tree);
    void BeginNumbers();
    void BeginNumbers(double first);
    void AddNumber(double x);
    void KeywordStatement(int32_t keyword);
    void FontNameStatement(const char* name);
    void SliderVariableStatement(int32_t code);
    void ParameterStatement(int32_t code, double value);
    void ExprStatement(FormulaNode* tree);
    void TextBlockStatement(TextBlock* box);
    void TableStatement(DataTable* table);
    void PictureStatement(ByteRun text);
    void DiscardTextBox(TextBlock* box);
    void DiscardTable(DataTable* table);
    void CountError() { ++errors_; }
    // A statement reduced, read or skipped: the next one starts here.
    void StatementEnded()
    {
        statementStart_ = scan.semicolonEnd;
        scan.statementDamaged = false;
    }
    // The statement the grammar skipped, kept as the text it was.
    void KeepSkippedStatement();
    // A statement read whole but not takeable as it stands (a field of the
    // wrong count or range, a character the program would drop): counted
    // and kept as its text, as a statement that could not be read is.
    void KeepUntakenStatement();
    // An "Expr" statement whose formula could not be read, skipped up to its
    // ';': kept with the styles read for its line, as a damaged line is.
    void KeepBadFormula();
    int32_t SkippedCount() const { return skippedCount_; }
    int32_t SkippedRuns() const { return skipped_.count; }
    // Skipped runs are kept in the file's order.
    // The first statement named, alone: which kept run holds it (-1: none),
    // where in the run and in the input it begins, and its length.
    struct NamedPlace {
        int32_t run = -1;
        size_t offset = 0;
        size_t start = 0;
        size_t length = 0;
    };
    NamedPlace FirstNamed() const;

    // The formula part just refused passed the reader's limits (of parts or
    // depth), where memory was not refused: its statement is kept unread.
    bool OverLimit() const { return overLimit_; }
    bool Leaf(ParsedExpr* out, FormulaNode* node);
    // The formula number just scanned, keeping a decimal longer than its
    // double as its text.
    FormulaNode* NumberNode(double value);
    bool Unary(int op, ParsedExpr* out, ParsedExpr a);
    bool Binary(int op, ParsedExpr* out, ParsedExpr a, ParsedExpr b);
    bool Application(ParsedExpr* out, char* name, ParsedExpr argument);
    bool Vector(ParsedExpr* out, ParsedExpr argument);
    // Null when the name cannot be had; the name is freed either way.
    FormulaNode* NameNode(char* name);
    // A formula the grammar throws away (a statement skipped, a read
    // stopped): freed, and the passes that end a formula then look at the
    // whole of the next one.
    void DiscardFormula(FormulaNode* tree);
    FormulaNode* VariableNode(uint32_t code);
    FormulaNode* TextNode(char16_t* text);

    DocScanState scan;
    void* scanner = nullptr;

private:
    bool Settled(ParsedExpr* out, FormulaNode* node, int32_t depth, bool joined = false);
    void NormalizeReadTree(FormulaNode* root);
    void ForgetFormulaMarks();
    bool AppendOperand(int32_t kind, FormulaNode* row, FormulaNode* operand);
    void ApplyViewKeyword(DocKeyword keyword, const double* n);
    void ApplySettingKeyword(DocKeyword keyword, const double* n);
    void ApplyLineKeyword(DocKeyword keyword, const double* n);
    void AppendLine(DocLine* line);
    // KeepUntakenStatement for a line's statement, with the styles read for it.
    void KeepUntakenLine();
    // Keeps the styles read for the next line and the statements skipped
    // among them, as they stand in the file's order: before the line being
    // read, or where each was read; how many styles.
    int32_t KeepLineRuns(bool where);
    // Keeps the bytes as they stand before the line, joined to the run
    // before where it ends where they begin.
    void KeepRun(size_t start, size_t end, int32_t line);
    // A statement that styles the next line (or, of a table's sizes, the
    // next table), noted for KeepUntakenLine.
    void NoteLineStatement(bool tableStyle, int32_t applied);
    // The styles a line or a table took: no longer pending.
    void LineTookStyles(bool table);
    // An applied kind (see applied_) that styles the next line or table.
    static bool StylesLine(int32_t kind);
    // A statement applied, with a digest of the value it set in each of
    // the kinds it sets: an earlier copy that set another value is kept as
    // it stands, before what overrode it.
    void NoteApplied(std::initializer_list<int32_t> kinds, uint64_t digest);
    // owns: the kinds of views' own ranges this copy overrides.
    void NoteApplied(const int32_t* kinds, int32_t count, uint64_t digest, const int32_t* owns, int32_t ownCount);
    // Keeps a statement's bytes before the line, wherever it stood.
    void KeepCopy(size_t start, size_t end, int32_t line);
    // Keeps a copy NoteApplied found overridden, once whatever kinds it set.
    void KeepAppliedCopy(size_t start, size_t end, int32_t line);
    // The first byte from start on that is no blank.
    size_t PastBlanks(size_t start, size_t end) const;
    // Just past the last byte before end that is no blank.
    size_t PastBlanksBackward(size_t start, size_t end) const;
    // The run ends where the end of the text cut a statement off.
    bool CutOffAt(size_t end) const;
    // The length of a run as it is kept.
    size_t KeptLength(size_t start, size_t end) const;
    // A statement counted among those named: the first in the file is the
    // one the message shows.
    void NoteNamed(size_t start, size_t end);

    DocState* doc_;
    bool headerRead_ = false;
    int32_t version_ = 0;
    int32_t errors_ = 0;
    bool numbersOverflow_ = false;
    int32_t numberCount_ = 0;
    double numbers_[16] = {};
    DocumentFileSettings settings_{};
    DocumentViewSettings views_;
    GrowArray<ParameterValue> parameters_;
    // The document's line count before this read.
    int32_t firstLine_ = 0;
    DocLine pending_{};
    int32_t pendingTableFontSize_ = 12;
    int32_t pendingDisplayRows_ = 0;
    // Parts of the formula being read.
    int32_t formulaParts_ = 0;
    bool overLimit_ = false;
    FormulaNode* formula_ = nullptr;
    // The formula being read has a parentheses node the reader did not note
    // (one of a name, one past the noted ones).
    bool readGroups_ = false;
    // Its grouping parentheses, inner ones first: each goes again before the
    // tree is used.
    static constexpr int32_t kNotedGroups = 16;
    int32_t groupCount_ = 0;
    FormulaNode* groups_[kNotedGroups] = {};
    // Builds the budget refused on this thread before the read.
    uint32_t refusals_ = 0;
    // Operators are joined into rows as they are read; a formula where that
    // left a same-kind operand nested needs the joining pass.
    bool nestedRows_ = false;
    // The formula has a node that takes its shape only once it is read
    // whole (applications, vectors); else its brackets, noted here, are all
    // that changes.
    bool shapesPending_ = false;
    static constexpr int32_t kNotedBrackets = 8;
    int32_t bracketCount_ = 0;
    FormulaNode* brackets_[kNotedBrackets] = {};
    // Some formula read made a variable with a registry name.
    bool namesRead_ = false;
    UnshownPictures unshown_;
    MovedPictures moved_;
    // Skipped statements: their place in the input, the line they precede
    // and, in lineRuns_, which kind of run they are (RunKind).
    struct SkippedRun {
        size_t start;
        size_t end;
        int32_t line;
        int32_t kind = 0;
        // A style's applied kind (see applied_), to find its plain repeats.
        int32_t applied = -1;
    };
    enum RunKind : int32_t { RunSkipped, RunLineStyle, RunTableStyle };
    // The last applied copy of each statement kind (a keyword, then a font
    // name, a slider variable and a line's picture): where it stood and a
    // digest of its value.
    static constexpr int32_t kAppliedKinds = KwCount + 3;
    static constexpr int32_t kAppliedFontName = KwCount;
    static constexpr int32_t kAppliedSliderVariable = KwCount + 1;
    static constexpr int32_t kAppliedLinePicture = KwCount + 2;
    struct AppliedCopy {
        bool set = false;
        size_t start = 0;
        size_t end = 0;
        uint64_t digest = 0;
        // Kept already, as the copy that overrode an earlier one.
        bool kept = false;
    };
    AppliedCopy applied_[kAppliedKinds];
    // Where the last statement that set each kind began, a repeat too.
    size_t lastNoted_[kAppliedKinds] = {};
    // A shared range read over a view's own range that was kept already,
    // as the copy that overrode another: decided once the text ends
    // (EndDocument), for the writer writes the shared range again after
    // the kept copies.
    struct PendingOverride {
        size_t start = 0;
        size_t end = 0;
        int32_t shared = 0;
        int32_t own = 0;
        uint64_t ownDigest = 0;
        // The own range was set to another value after it.
        bool changed = false;
    };
    static constexpr int32_t kMostPending = 16;
    PendingOverride overrides_[kMostPending];
    int32_t overrideCount_ = 0;
    void DecidePendingOverrides();
    GrowArray<SkippedRun> skipped_;
    size_t statementStart_ = 0;
    // Where the styles read for the next line begin; SIZE_MAX when none was.
    size_t lineStart_ = SIZE_MAX;
    // Each of those statements' bytes and those of the statements skipped
    // among them: a line kept unread keeps them, and not what was applied
    // between them (a setting, a placed picture).
    GrowArray<SkippedRun> lineRuns_;
    int32_t skippedCount_ = 0;
    size_t namedStart_ = SIZE_MAX;
    size_t namedEnd_ = 0;
    bool committed_ = false;
};
