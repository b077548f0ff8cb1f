#include "document/DocumentReader.h"

#include "CoreUtilities/PictureHandle.h"
#include "CoreUtilities/TextEncoding.h"
#include "CoreUtilities/WideString.h"
#include "document/DocumentFileHooks.h"
#include "document/DocumentHooks.h"
#include "document/ParameterValues.h"
#include "document/DocumentTask.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NodeBuilders.h"
#include "formula/NumberNodes.h"
#include "formula/NodeKindTable.h"
#include "formula/ParsedTreeNormalization.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeSplice.h"
#include "numerics/RotationAxisAngle.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "DocumentGrammar.h"

int docparse(DocumentReader* reader);

// The grammar over the reader's input; true when it was read to its end.
bool DocParse(DocumentReader* reader)
{
    return docparse(reader) == 0;
}
bool StartDocScanner(DocumentReader* reader);
void StopDocScanner(DocumentReader* reader);
int DocLex(DOCSTYPE* value, DocumentReader* reader);

namespace {

constexpr char kHeaderKeyword[] = "Vellumor";
// Text sizes a document may set for its fonts and tables, in pixels.
constexpr int32_t kSmallestFontSize = 4;
constexpr int32_t kLargestFontSize = 400;
constexpr int32_t kLargestMatrixSide = 32767;

int32_t g_lastVersion = 0;
DocumentShortfall g_lastShortfall{};
UnshownPictures g_lastUnshown{};
SkippedStatements g_lastSkipped{};
MovedPictures g_lastMoved{};

// A kind the joining pass joins rows of (FlattenSameKindOperands).
bool IsInfixKind(int32_t kind)
{
    const NodeKindEntry* entry = NodeKindEntryOf(kind);
    return entry && entry->syntaxClass == SyntaxClass::Infix;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The 1-based line of a byte offset; "\r\n", "\r" and "\n" each end a line.
int32_t LineOfOffset(const char* text, size_t offset)
{
    int32_t line = 1;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= offset || text[i + 1] != '\n')))
            ++line;
    }
    return line;
}

// Numbers from a file into integer fields: truncated toward zero, held to
// the field's range, NaN giving the fallback.
int32_t ToInt(double x, int32_t lowest, int32_t highest, int32_t fallback)
{
    if (std::isnan(x))
        return fallback;
    double t = std::trunc(x);
    if (t <= lowest)
        return lowest;
    if (t >= highest)
        return highest;
    return static_cast<int32_t>(t);
}

int16_t ToShort(double x, int16_t fallback)
{
    return static_cast<int16_t>(ToInt(x, INT16_MIN, INT16_MAX, fallback));
}

uint8_t ToFlag(double x)
{
    return x != 0 ? 1 : 0;
}

void TakeSettings(const DocState* doc, DocumentFileSettings* s)
{
    s->windowRect = doc->windowRect;
    s->PaneDivider = doc->PaneDivider;
    s->SignificantDigits = doc->SignificantDigits;
    s->drawGraphAsRead = doc->drawGraphAsRead;
    std::memcpy(s->FontName, doc->FontName, sizeof s->FontName);
    s->FontName[kFontNameBytes - 1] = 0;
    s->FontSizes = doc->FontSizes;
    s->BackgroundType = doc->BackgroundType;
    std::memcpy(s->BackgroundColor, doc->BackgroundColor, 3);
    s->StackPanes = doc->StackPanes;
    s->SliderMin = doc->SliderMin;
    s->SliderMax = doc->SliderMax;
    s->SliderSteps = doc->SliderSteps;
    s->sliderControlValue = kSliderPositionDefault;
    s->SliderMoving = doc->SliderMoving;
    s->SliderThrottle = doc->SliderThrottle;
    s->SliderOneDirection = doc->SliderOneDirection;
    s->SliderVariable = doc->SliderVariable;
    s->SliderDirection = doc->SliderDirection;
    s->UseAntialiasing = doc->UseAntialiasing;
    s->textEncoding = 0;
    s->hasPageMargins = doc->pageMargins != nullptr;
    if (doc->pageMargins)
        std::memcpy(s->pageMargins, doc->pageMargins, sizeof s->pageMargins);
}

void ApplySettings(DocState* doc, const DocumentFileSettings& s)
{
    doc->windowRect = s.windowRect;
    doc->PaneDivider = s.PaneDivider;
    doc->SignificantDigits = s.SignificantDigits;
    doc->drawGraphAsRead = s.drawGraphAsRead;
    std::memcpy(doc->FontName, s.FontName, sizeof doc->FontName);
    doc->FontSizes = s.FontSizes;
    doc->BackgroundType = s.BackgroundType;
    std::memcpy(doc->BackgroundColor, s.BackgroundColor, 3);
    doc->StackPanes = s.StackPanes;
    doc->SliderMin = s.SliderMin;
    doc->SliderMax = s.SliderMax;
    doc->SliderSteps = s.SliderSteps;
    doc->SliderMoving = s.SliderMoving;
    doc->SliderThrottle = s.SliderThrottle;
    doc->SliderOneDirection = s.SliderOneDirection;
    doc->SliderVariable = s.SliderVariable;
    doc->SliderDirection = s.SliderDirection;
    doc->UseAntialiasing = s.UseAntialiasing;
    doc->textEncoding = s.textEncoding;
    if (s.hasPageMargins) {
        if (!doc->pageMargins)
            doc->pageMargins = static_cast<int32_t*>(BudgetMalloc(sizeof s.pageMargins, false));
        if (doc->pageMargins)
            std::memcpy(doc->pageMargins, s.pageMargins, sizeof s.pageMargins);
    }
    const DocumentFileHooks& hooks = GetDocumentFileHooks();
    // The writer leaves the default position out, so a file without one
    // stands for it.
    if (hooks.setAnimationSliderPos)
        hooks.setAnimationSliderPos(s.sliderControlValue);
}

bool DemoRunning()
{
    const DocumentHooks& hooks = GetDocumentHooks();
    return hooks.isDemoRunning && hooks.isDemoRunning();
}

void SetRange(ValueRange* range, const double* n)
{
    range->minimum = n[0];
    range->maximum = n[1];
}

// A rotation read from an old file becomes a spin: its axis, and ten times
// its angle as the speed. A matrix that is no rotation gives no spin.
void SpinFromRotation3(View3DSettings* view, const double* matrix)
{
    double angle = 0;
    RotationToAxisAngle3(matrix, view->spinAxis, &angle);
    view->spinSpeed = std::isfinite(angle) ? angle * 10 : 0;
}

void SpinFromRotation4(View4DSettings* view, const double* matrix)
{
    double angles[2];
    RotationToAxisAngle4(matrix, view->spinAxis, angles);
    for (int k = 0; k < 2; ++k)
        view->spinSpeed[k] = std::clamp(angles[k] * 10, -3.1, 3.1);
}

// The UTF-8 name's code; 0 when the name is empty or not UTF-8.
uint32_t InternUtf8Name(const char* name)
{
    size_t length = std::strlen(name);
    if (length == 0)
        return 0;
    auto* wide = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    if (!wide)
        return 0;
    NarrowToWide(name, wide, kTextUtf8);
    uint32_t code = wide[0] ? InternSymbolName(wide) : 0;
    std::free(wide);
    return code;
}

// The range a statement's numbers must lie in to be stored as they stand:
// an integer field takes the value truncated toward zero, and only where it
// holds it; numbers from..to of the statement are checked.
struct FieldRange {
    double lowest;
    double highest;
    bool integer;
    int32_t from;
    int32_t to;
};

FieldRange FieldRangeOf(DocKeyword keyword)
{
    constexpr double kAny = HUGE_VAL;
    constexpr int32_t kAll = INT32_MAX;
    switch (keyword) {
    case KwWindow: return {INT16_MIN, INT16_MAX, true, 0, kAll};
    case KwPaneDivider: return {0, kPaneDividerDefault, true, 0, kAll};
    case KwSignificantDigits: return {1, 17, true, 0, kAll};
    // Of the old three-number form only the first is stored.
    case KwFontSizes: return {kSmallestFontSize, kLargestFontSize, true, 0, 1};
    case KwTableFontSize: return {kSmallestFontSize, kLargestFontSize, true, 0, kAll};
    case KwBackgroundType: case KwBackgroundColor: return {0, 255, true, 0, kAll};
    case KwSliderSteps: return {1, INT16_MAX, true, 0, kAll};
    case KwTableDisplayRows: return {0, INT16_MAX, true, 0, kAll};
    case KwSliderControlValue: case KwSliderThrottle: case KwMathPaneSlider: case KwHeader:
        return {INT32_MIN, INT32_MAX, true, 0, kAll};
    // The tick kinds; the units are doubles.
    case Kw2DScale: case Kw2DpScale: return {INT32_MIN, INT32_MAX, true, 2, kAll};
    // Stored in 16.16 fixed point.
    case KwPageMargins: return {INT32_MIN / 65536.0, INT32_MAX / 65536.0, false, 0, kAll};
    case KwGrain: return {0, 1, false, 0, kAll};
    default: return {-kAny, kAny, false, 0, kAll};
    }
}

// A view's scale, zoom and box as it draws with them; a value it would
// refuse or hold to its range (a zero, -0 among them, a side of no width)
// is kept as written.
bool ViewTakes(DocKeyword keyword, const double* n)
{
    switch (keyword) {
    case Kw2DScale: case Kw2DpScale:
        return IsAxisUnits(n[0]) && IsAxisUnits(n[1]) && IsTickKindCode(n[2]) && IsTickKindCode(n[3]);
    case Kw3DDepth: case Kw3DpDepth: case Kw4DDepth: return IsViewZoom(n[0]);
    case Kw3DX: case Kw3DY: case Kw3DZ: case Kw3DpX: case Kw3DpY: case Kw3DpZ:
    case Kw4DX: case Kw4DY: case Kw4DZ: case Kw4DW:
        return IsBoxSide({n[0], n[1]});
    default: return true;
    }
}

bool FieldsHold(DocKeyword keyword, const double* n, int32_t count)
{
    const FieldRange range = FieldRangeOf(keyword);
    for (int32_t i = range.from; i < std::min(count, range.to); ++i) {
        const double x = range.integer ? std::trunc(n[i]) : n[i];
        if (!(x >= range.lowest && x <= range.highest))
            return false;
    }
    return ViewTakes(keyword, n);
}

// A digest of a statement's value, to tell two copies of it apart.
uint64_t ValueDigest(const void* value, size_t bytes)
{
    uint64_t digest = 14695981039346656037ull;
    for (size_t i = 0; i < bytes; ++i)
        digest = (digest ^ static_cast<const unsigned char*>(value)[i]) * 1099511628211ull;
    return digest;
}

// Statements that store only whether their number is 0.
bool StoresFlag(DocKeyword keyword)
{
    switch (keyword) {
    case KwDrawGraph: case KwStackPanes: case KwSliderMoving: case KwSliderOneDirection: case KwUseAntialiasing:
    case Kw2DAxes: case Kw2DpAxes: case Kw2DGraphPaper: case Kw2DpGraphPaper: case Kw3DAxes: case Kw3DpAxes:
    case Kw4DShow4Daxes: case Kw4DShow4DxyPlane:
        return true;
    default:
        return false;
    }
}

// The digest of what a statement's numbers store: two copies that write
// back the same are one value, whatever digits each was written with.
uint64_t StoredDigest(DocKeyword keyword, const double* n, int32_t count)
{
    const FieldRange range = FieldRangeOf(keyword);
    double stored[16] = {};
    count = keyword == KwFontSizes ? std::min(count, 1) : std::min<int32_t>(count, std::size(stored));
    for (int32_t i = 0; i < count; ++i) {
        double x = n[i];
        if (range.integer && i >= range.from && i < range.to)
            x = std::trunc(x);
        if (keyword == KwPageMargins)
            x = std::round(x * 65536) / 65536;
        if (StoresFlag(keyword))
            x = x != 0;
        if (keyword == KwSliderDirection)
            x = x < 0 ? -1 : 1;
        // -0 and 0 are written alike.
        stored[i] = x + 0.0;
    }
    return ValueDigest(stored, sizeof *stored * static_cast<size_t>(count));
}

// The kinds of statement whose values a statement sets: its own, and those
// of HideAxes, every view's axes and graph paper. The writer writes the
// first 3D view's ranges as the ranges every view shares (T, U, ...): each
// of those and the first 3D view's own statement are copies of each other.
// At most kMostKindsSet.
// The kinds of statement whose values a statement sets: its own, and those
// of HideAxes, every view's axes and graph paper. The writer writes the
// first 3D view's ranges as the ranges every view shares (T, U, ...): each
// of those and the first 3D view's own statement are copies of each other.
// A shared range also overrides the 2D and 4D views' own ranges read before
// it (owns), which the writer writes after it only where they differ.
// At most kMostKindsSet.
constexpr int32_t kMostKindsSet = 6;
struct KindsSet {
    int32_t kinds[kMostKindsSet];
    int32_t count;
    int32_t owns[2] = {};
    int32_t ownCount = 0;
};

KindsSet KindsSetBy(DocKeyword keyword)
{
    constexpr DocKeyword kNone = KwCount;
    constexpr DocKeyword kCopies[][4] = {{KwT, Kw3DT, Kw2DT, Kw4DT}, {KwU, Kw3DU, Kw4DU, kNone},
                                         {KwV, Kw3DV, Kw4DV, kNone},  {KwR, Kw3DR, Kw2DR, kNone},
                                         {KwTheta, Kw3DTheta, Kw2DTheta, kNone}, {KwPhi, Kw3DPhi, kNone, kNone}};
    for (const auto& row : kCopies) {
        if (row[0] != keyword && row[1] != keyword)
            continue;
        KindsSet set{{row[0], row[1]}, 2};
        for (int i = 2; i < 4 && row[0] == keyword && row[i] != kNone; ++i)
            set.owns[set.ownCount++] = row[i];
        return set;
    }
    if (keyword == KwHideAxes)
        return {{Kw2DAxes, Kw2DGraphPaper, Kw2DpAxes, Kw2DpGraphPaper, Kw3DAxes, Kw3DpAxes}, 6};
    return {{keyword}, 1};
}

bool IsTwoItemList(const FormulaNode* node)
{
    return node->kind == KindComma && node->childCount == 2;
}

int32_t OperatorKind(int op)
{
    switch (op) {
    case '+': case '-': return KindSum;
    case '*': return KindProduct;
    case '/': return KindFraction;
    case '^': return KindPower;
    case '_': return KindSubscript;
    case '=': return KindEquation;
    case '>': return KindGreater;
    case '<': return KindLess;
    case ',': return KindComma;
    default: return 0;
    }
}


}  // namespace

// ---- Scanner runs ----------------------------------------------------------

bool AppendToRun(ByteRun* run, int32_t* capacity, const char* bytes, size_t count)
{
    size_t needed = static_cast<size_t>(run->length) + count;
    if (needed > kMaxDocumentTextBytes)
        return false;
    if (needed > static_cast<size_t>(*capacity)) {
        size_t grown = std::max<size_t>({1024, needed, static_cast<size_t>(*capacity) * 2});
        grown = std::min(grown, kMaxDocumentTextBytes);
        char* bigger = static_cast<char*>(std::realloc(run->bytes, grown));
        if (!bigger)
            return false;
        run->bytes = bigger;
        *capacity = static_cast<int32_t>(grown);
    }
    std::memcpy(run->bytes + run->length, bytes, count);
    run->length = static_cast<int32_t>(needed);
    return true;
}

void FreeRun(ByteRun* run, int32_t* capacity)
{
    std::free(run->bytes);
    *run = ByteRun{nullptr, 0};
    *capacity = 0;
}

void ReleaseScanSections(DocScanState* scan)
{
    const DocumentFileHooks& hooks = GetDocumentFileHooks();
    const DocumentHooks& documentHooks = GetDocumentHooks();
    (void)hooks;
    if (scan->textBox && documentHooks.destroyTextBox)
        documentHooks.destroyTextBox(scan->textBox);
    scan->textBox = nullptr;
    if (scan->table && documentHooks.freeDataTable)
        documentHooks.freeDataTable(scan->table);
    scan->table = nullptr;
    FreeRun(&scan->picture, &scan->pictureCapacity);
    FreeRun(&scan->print, &scan->printCapacity);
}

int doclex(DOCSTYPE* value, DocumentReader* reader)
{
    DocScanState& scan = reader->scan;
    if (!scan.startTokenSent) {
        scan.startTokenSent = true;
        return scan.kind == DocInputDocument ? TOK_DOCUMENT_START : TOK_FORMULA_START;
    }
    return scan.stopped ? 0 : DocLex(value, reader);
}

// ---- The reader ------------------------------------------------------------

DocumentReader::DocumentReader(DocState* doc, DocInputKind kind, const char* text, size_t length) : doc_(doc)
{
    refusals_ = RefusalsOnThisThread();
    scan.input = text;
    scan.length = length;
    scan.kind = kind;
    scan.doc = doc;
    InitEquationLine(&pending_);
    if (kind == DocInputDocument && doc) {
        firstLine_ = doc->Lines.count;
        TakeSettings(doc, &settings_);
        GetViewSettings(doc, &views_);
        // Pictures already placed stay with the views; the record collects
        // only the ones this text places.
        for (View2DSettings& view : views_.view2D)
            view.pictures = GrowArray<PlacedPictureRecord>{};
    }
}

DocumentReader::~DocumentReader()
{
    StopDocScanner(this);
    ReleaseScanSections(&scan);
    if (!committed_) {
        // The lines this read appended go again.
        if (doc_) {
            for (int32_t i = firstLine_; i < doc_->Lines.count; ++i)
                FreeDocLine(&doc_->Lines[i]);
            doc_->Lines.count = firstLine_;
        }
        FreeViewPictures(&views_);
    }
    parameters_.Clear();
    skipped_.Clear();
    lineRuns_.Clear();
    FreeDocLine(&pending_);
    FreeTree(formula_);
}

bool DocumentReader::Run()
{
    if (!StartDocScanner(this))
        return false;
    return DocParse(this) && !scan.stopped;
}

void DocumentReader::KeepSkippedStatement()
{
    // A statement kept unread changes nothing, not even the code page later
    // text is read in, which its keyword switched as it was scanned: kept
    // and written back, it would switch it again on every reading, and the
    // text saved after it as UTF-8 would come back as another.
    scan.utf8 = settings_.textEncoding == 0;
    // Before the header nothing is applied, and nothing kept.
    if (!headerRead_ || scan.semicolonEnd <= statementStart_ || scan.semicolonEnd > scan.length)
        return;
    ++skippedCount_;
    NoteNamed(statementStart_, scan.semicolonEnd);
    KeepRun(statementStart_, scan.semicolonEnd, doc_->Lines.count);
    // Among a line's styles: kept with the line, in its place, if the line is.
    if (lineStart_ != SIZE_MAX)
        lineRuns_.Push(SkippedRun{statementStart_, scan.semicolonEnd, doc_->Lines.count, RunSkipped});
}

void DocumentReader::NoteNamed(size_t start, size_t end)
{
    start = PastBlanks(start, end);
    if (start < namedStart_) {
        namedStart_ = start;
        namedEnd_ = end;
    }
}

DocumentReader::NamedPlace DocumentReader::FirstNamed() const
{
    for (int32_t i = 0; i < skipped_.count; ++i) {
        const SkippedRun& run = skipped_[i];
        if (run.start <= namedStart_ && namedStart_ < run.end)
            return {i, namedStart_ - run.start, namedStart_, KeptLength(namedStart_, std::min(namedEnd_, run.end))};
    }
    if (skipped_.count == 0)
        return {};
    return {0, 0, skipped_[0].start, KeptLength(skipped_[0].start, skipped_[0].end)};
}

bool DocumentReader::CutOffAt(size_t end) const
{
    return scan.cutStatementSteps == 2 && end == scan.length;
}

size_t DocumentReader::KeptLength(size_t start, size_t end) const
{
    // A statement the end of the text cut off ends with its last character.
    return CutOffAt(end) ? PastBlanksBackward(start, end) - start : end - start;
}

size_t DocumentReader::PastBlanksBackward(size_t start, size_t end) const
{
    while (end > start && IsBlank(scan.input[end - 1]))
        --end;
    return end;
}

size_t DocumentReader::PastBlanks(size_t start, size_t end) const
{
    while (start < end && IsBlank(scan.input[start]))
        ++start;
    return start;
}

void DocumentReader::KeepRun(size_t start, size_t end, int32_t line)
{
    const size_t from = start;
    start = PastBlanks(start, end);
    // One skipped statement after another is one run of text, kept byte for
    // byte: a damaged block read as many statements is written back whole.
    if (skipped_.count > 0 && skipped_[skipped_.count - 1].end == from && skipped_[skipped_.count - 1].line == line) {
        skipped_[skipped_.count - 1].end = end;
        return;
    }
    skipped_.Push(SkippedRun{start, end, line});
}

void DocumentReader::NoteLineStatement(bool tableStyle, int32_t applied)
{
    if (lineStart_ == SIZE_MAX)
        lineStart_ = statementStart_;
    if (scan.semicolonEnd > statementStart_ && scan.semicolonEnd <= scan.length)
        lineRuns_.Push(SkippedRun{statementStart_, scan.semicolonEnd, doc_->Lines.count,
                                  tableStyle ? RunTableStyle : RunLineStyle, applied});
}

void DocumentReader::LineTookStyles(bool table)
{
    const int32_t kind = table ? RunTableStyle : RunLineStyle;
    int32_t kept = 0;
    bool stylesLeft = false;
    for (const SkippedRun& run : lineRuns_) {
        // What was skipped before an equation line stays before it; among
        // the styles a table took, it stays with the line styles still to
        // come.
        if (run.kind != kind && (table || run.kind != RunSkipped)) {
            lineRuns_[kept++] = run;
            stylesLeft = stylesLeft || run.kind != RunSkipped;
        }
    }
    lineRuns_.count = kept;
    if (!stylesLeft) {
        lineStart_ = SIZE_MAX;
        lineRuns_.Clear();
    }
    // The kinds that style a line, a table's apart: listed once, for each
    // line read forgets them.
    struct StyleKinds {
        int32_t count = 0;
        int32_t kinds[kAppliedKinds] = {};
    };
    static const auto styles = [] {
        std::array<StyleKinds, 2> lists;
        for (int32_t k = 0; k < kAppliedKinds; ++k) {
            StyleKinds& list = lists[k == KwTableFontSize || k == KwTableDisplayRows];
            if (StylesLine(k))
                list.kinds[list.count++] = k;
        }
        return lists;
    }();
    const StyleKinds& forgotten = styles[table];
    for (int32_t i = 0; i < forgotten.count; ++i)
        applied_[forgotten.kinds[i]] = AppliedCopy{};
}

bool DocumentReader::StylesLine(int32_t kind)
{
    return kind == kAppliedLinePicture || (kind < KwCount && KeywordStylesLine(DocKeyword(kind)));
}

void DocumentReader::NoteApplied(std::initializer_list<int32_t> kinds, uint64_t digest)
{
    NoteApplied(kinds.begin(), static_cast<int32_t>(kinds.size()), digest, nullptr, 0);
}

void DocumentReader::NoteApplied(const int32_t* kinds, int32_t count, uint64_t digest, const int32_t* owns,
                                 int32_t ownCount)
{
    if (scan.semicolonEnd > scan.length)
        return;
    const AppliedCopy copy{true, statementStart_, scan.semicolonEnd, digest};
    bool overrides = false;
    int32_t line = kKeptBeforeSettings;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t kind = kinds[i];
        if (kind < 0 || kind >= kAppliedKinds)
            continue;
        AppliedCopy& earlier = applied_[kind];
        lastNoted_[kind] = statementStart_;
        for (int32_t p = 0; p < overrideCount_; ++p)
            overrides_[p].changed = overrides_[p].changed || (overrides_[p].own == kind && overrides_[p].ownDigest != digest);
        if (earlier.set && earlier.digest == digest)
            continue;
        if (!earlier.set) {
            earlier = copy;
            continue;
        }
        // The earlier copy is named and kept, and the copy that overrides it
        // with it: read again, the two come back in this order and the later
        // holds, even where the writer leaves its value out as the default.
        line = StylesLine(kind) ? doc_->Lines.count : kKeptBeforeSettings;
        overrides = true;
        if (!earlier.kept) {
            KeepAppliedCopy(earlier.start, earlier.end, line);
            NoteNamed(earlier.start, earlier.end);
        }
        // Its plain repeats still waiting for a line are overridden with
        // it: kept with a later line, one would come after what holds.
        for (int32_t j = 0; j < lineRuns_.count; ++j) {
            const SkippedRun run = lineRuns_[j];
            if (run.applied == kind && run.kind != RunSkipped && run.start > earlier.start &&
                run.start < statementStart_)
                KeepAppliedCopy(run.start, run.end, line);
        }
        earlier = copy;
    }
    // A view's own range read before it is overridden where its value
    // differs; either way it no longer stands beside this copy.
    const int32_t pendingBefore = overrideCount_;
    for (int32_t i = 0; i < ownCount; ++i) {
        AppliedCopy& own = applied_[owns[i]];
        if (own.set && own.digest != digest) {
            if (own.kept && overrideCount_ < kMostPending) {
                overrides_[overrideCount_++] = {statementStart_, scan.semicolonEnd, kinds[0], owns[i], own.digest, false};
            } else {
                overrides = true;
                if (!own.kept) {
                    KeepAppliedCopy(own.start, own.end, kKeptBeforeSettings);
                    NoteNamed(own.start, own.end);
                }
            }
        }
        own.set = false;
    }
    if (!overrides)
        return;
    // Kept and counted now, once: nothing of it is left to decide.
    overrideCount_ = pendingBefore;
    // A statement that sets several kinds (HideAxes) is kept once, as the
    // last copy of each: the value the writer writes after it is the same.
    KeepAppliedCopy(statementStart_, scan.semicolonEnd, line);
    ++skippedCount_;
    CountError();
}

void DocumentReader::KeepAppliedCopy(size_t start, size_t end, int32_t line)
{
    KeepCopy(start, end, line);
    for (AppliedCopy& applied : applied_)
        applied.kept = applied.kept || (applied.set && applied.start == start);
    for (SkippedRun& run : lineRuns_) {
        if (run.start == start)
            run.kind = RunSkipped;
    }
}

void DocumentReader::KeepCopy(size_t start, size_t end, int32_t line)
{
    skipped_.Push(SkippedRun{PastBlanks(start, end), end, line});
}

void DocumentReader::KeepUntakenStatement()
{
    CountError();
    KeepSkippedStatement();
}

int32_t DocumentReader::KeepLineRuns(bool where)
{
    int32_t styles = 0;
    if (lineStart_ != SIZE_MAX && headerRead_) {
        // The line's statements and those skipped among them, noted in the
        // file's order, each once: a run kept already goes where the line's
        // runs go. A setting kept before the settings is not among them.
        auto amongLineRuns = [&](size_t at) {
            const SkippedRun* after = std::upper_bound(
                lineRuns_.begin(), lineRuns_.end(), at, [](size_t a, const SkippedRun& run) { return a < run.start; });
            return after != lineRuns_.begin() && at < (after - 1)->end;
        };
        int32_t left = 0;
        for (const SkippedRun& run : skipped_) {
            if (!amongLineRuns(run.start) || run.line == kKeptBeforeSettings)
                skipped_[left++] = run;
        }
        skipped_.count = left;
        for (const SkippedRun& run : lineRuns_) {
            KeepRun(run.start, run.end, where ? run.line : doc_->Lines.count);
            styles += run.kind != RunSkipped;
            // Styles no line took are named once the text ends.
            if (where && run.kind != RunSkipped)
                NoteNamed(run.start, run.end);
        }
    }
    lineStart_ = SIZE_MAX;
    lineRuns_.Clear();
    return styles;
}

// The styles read for the next line belong to it: a line kept unread takes
// them along, and the line after it starts without them.
void DocumentReader::KeepUntakenLine()
{
    KeepLineRuns(false);
    // The statement that failed joins them last.
    KeepUntakenStatement();
    FreeDocLine(&pending_);
    InitEquationLine(&pending_);
    pendingTableFontSize_ = 12;
    pendingDisplayRows_ = 0;
    LineTookStyles(false);
    LineTookStyles(true);
}

void DocumentReader::KeepBadFormula()
{
    formulaParts_ = 0;
    overLimit_ = false;
    ForgetFormulaMarks();
    if (headerRead_)
        KeepUntakenLine();
}

void DocumentReader::Commit()
{
    ApplySettings(doc_, settings_);
    ApplyViewSettings(doc_, &views_);
    if (!doc_->Parameters)
        doc_->Parameters = new (std::nothrow) ParameterValueList;
    for (const ParameterValue& entry : parameters_) {
        if (!doc_->Parameters || doc_->Parameters->Push(entry) != 0)
            break;
    }
    // A read into an empty document replaces what an earlier file kept;
    // one appended to lines already there keeps both.
    if (firstLine_ == 0)
        doc_->FreeKeptStatements();
    // An earlier copy of a statement is kept once the later one is read:
    // back in the file's order, the first one named is the first in the file.
    std::stable_sort(skipped_.begin(), skipped_.end(),
                     [](const SkippedRun& a, const SkippedRun& b) { return a.start < b.start; });
    for (const SkippedRun& run : skipped_) {
        // A statement the end of the text cut off is written last, cut off
        // again: closed, it could read as another.
        const size_t length = KeptLength(run.start, run.end);
        char* text = new (std::nothrow) char[length];
        if (!text)
            continue;
        std::memcpy(text, scan.input + run.start, length);
        const int32_t line = CutOffAt(run.end) ? kKeptAtEnd : run.line;
        if (doc_->keptStatements.Push(KeptStatement{line, text, length}) != 0)
            delete[] text;
    }
    committed_ = true;
    doc_->readSucceeded = true;
}

FormulaNode* DocumentReader::TakeFormula()
{
    FormulaNode* tree = formula_;
    formula_ = nullptr;
    return tree;
}

void DocumentReader::DecidePendingOverrides()
{
    const View3DSettings fresh{};
    const View3DSettings& first = views_.view3D[0];
    const struct {
        int32_t shared;
        ValueRange View3DSettings::*range;
    } kShared[] = {{KwT, &View3DSettings::t},         {KwU, &View3DSettings::u},
                   {KwV, &View3DSettings::v},         {KwR, &View3DSettings::r},
                   {KwTheta, &View3DSettings::theta}, {KwPhi, &View3DSettings::phi}};
    // The writer writes the same override after the kept copies where the
    // shared range is the last of its kind, not the default (left out), and
    // each own range it overrode came back to no other value after it: read
    // again it is pending again, and the same. Any other is kept and counted
    // as the statement's own override, once for the statement.
    auto stands = [&](const PendingOverride& o) {
        bool written = false;
        for (const auto& row : kShared) {
            if (row.shared == o.shared)
                written = (first.*row.range).minimum != (fresh.*row.range).minimum ||
                    (first.*row.range).maximum != (fresh.*row.range).maximum;
        }
        return !(written && !o.changed && lastNoted_[o.shared] == o.start);
    };
    for (int32_t p = 0; p < overrideCount_; ++p) {
        const PendingOverride& o = overrides_[p];
        const bool decided = std::any_of(overrides_, overrides_ + p, [&](const PendingOverride& e) { return e.start == o.start; });
        if (decided || std::none_of(overrides_ + p, overrides_ + overrideCount_,
                                    [&](const PendingOverride& e) { return e.start == o.start && stands(e); }))
            continue;
        const size_t at = PastBlanks(o.start, o.end);
        if (std::none_of(skipped_.begin(), skipped_.end(), [&](const SkippedRun& run) { return run.start <= at && at < run.end; }))
            KeepCopy(o.start, o.end, kKeptBeforeSettings);
        ++skippedCount_;
        CountError();
    }
    overrideCount_ = 0;
}

bool DocumentReader::EndDocument()
{
    DecidePendingOverrides();
    // Styles that no line or table after them took are kept as they stand.
    if (headerRead_) {
        const int32_t styles = KeepLineRuns(true);
        skippedCount_ += styles;
        errors_ += styles;
    }
    return headerRead_;
}

// Grouping parentheses go, operator rows join and named forms take their
// shape. Each pass runs only where the reductions left it work: a formula
// read without a group has no parentheses to look for, rows joined as they
// were read need no joining, and brackets alone need only their kind.
void DocumentReader::NormalizeReadTree(FormulaNode* root)
{
    // A refused build freed subtrees, noted nodes among them: every pass
    // looks at the tree as it is.
    if (RefusalsOnThisThread() != refusals_) {
        readGroups_ = nestedRows_ = shapesPending_ = true;
        bracketCount_ = groupCount_ = 0;
    }
    if (!readGroups_ && groupCount_ > 0) {
        // The noted groups, inner ones first, give way to what they hold, as
        // the stripping pass would; a row that joins its parent's row so
        // needs the joining pass, a bracket moved by it the shaping pass.
        for (int32_t i = 0; i < groupCount_; ++i) {
            FormulaNode* group = groups_[i];
            while (group->kind == KindParentheses && group->childCount > 0)
                CollapseToFirstChild(group);
            nestedRows_ = nestedRows_ ||
                (group->parent && group->parent->kind == group->kind && IsInfixKind(group->kind));
        }
        shapesPending_ = shapesPending_ || bracketCount_ > 0;
    }
    if (readGroups_) {
        // Stripping moves nodes, noted brackets among them.
        StripParentheses(root);
        shapesPending_ = true;
    }
    if (readGroups_ || nestedRows_)
        FlattenInfixOperators(root);
    if (shapesPending_) {
        NormalizeParsedTree(root);
    } else {
        for (int32_t i = 0; i < bracketCount_; ++i)
            brackets_[i]->kind = KindParentheses;
    }
    ForgetFormulaMarks();
}

void DocumentReader::ForgetFormulaMarks()
{
    readGroups_ = nestedRows_ = shapesPending_ = false;
    bracketCount_ = groupCount_ = 0;
}

void DocumentReader::DiscardFormula(FormulaNode* tree)
{
    FreeTree(tree);
    // The noted brackets and groups may be gone with it; a formula still
    // being read has every pass.
    bracketCount_ = groupCount_ = 0;
    readGroups_ = nestedRows_ = shapesPending_ = true;
}

void DocumentReader::FormulaResult(FormulaNode* tree)
{
    // A number no formula holds as written (past the doubles, or longer
    // than a number's text and saying more than its double) is no formula
    // of this text: the caller names it rather than take another number.
    if (scan.statementDamaged) {
        FreeTree(tree);
        CountError();
        return;
    }
    NormalizeReadTree(tree);
    FreeTree(formula_);
    formula_ = tree;
}

void DocumentReader::BeginNumbers()
{
    numberCount_ = 0;
    numbersOverflow_ = false;
}

void DocumentReader::BeginNumbers(double first)
{
    BeginNumbers();
    AddNumber(first);
}

void DocumentReader::AddNumber(double x)
{
    if (numberCount_ == static_cast<int32_t>(std::size(numbers_))) {
        numbersOverflow_ = true;
        return;
    }
    numbers_[numberCount_++] = x;
}

void DocumentReader::KeywordStatement(int32_t id)
{
    auto keyword = static_cast<DocKeyword>(id);
    // "nan" and "inf" are what a setting that is not a number is written as;
    // like them, the words NaN and Infinity set nothing. A statement that
    // cannot be stored as it stands is kept as it was.
    bool finite = std::all_of(numbers_, numbers_ + numberCount_, [](double x) { return std::isfinite(x); });
    if (numbersOverflow_ || !finite || !KeywordTakesCount(keyword, numberCount_) || scan.statementDamaged ||
        !FieldsHold(keyword, numbers_, numberCount_)) {
        KeepUntakenStatement();
        return;
    }
    const double* n = numbers_;
    if (keyword == KwHeader) {
        // A second header would start again over a line's styles read: it
        // is kept as it stands, and changes nothing.
        if (headerRead_) {
            KeepUntakenStatement();
            return;
        }
        headerRead_ = true;
        version_ = ToInt(n[0], INT32_MIN, INT32_MAX, 0);
        g_lastVersion = version_;
        settings_.textEncoding = 0;
        FreeDocLine(&pending_);
        InitEquationLine(&pending_);
        return;
    }
    // Nothing before a header belongs to a document.
    if (!headerRead_)
        return;
    if (KeywordStylesLine(keyword))
        NoteLineStatement(keyword == KwTableFontSize || keyword == KwTableDisplayRows, keyword);
    // HideAxes turns off the axes and graph paper of every view.
    const double off = 0;
    const KindsSet set = KindsSetBy(keyword);
    NoteApplied(set.kinds, set.count,
                keyword == KwHideAxes ? StoredDigest(Kw2DAxes, &off, 1) : StoredDigest(keyword, n, numberCount_),
                set.owns, set.ownCount);
    ApplySettingKeyword(keyword, n);
    ApplyViewKeyword(keyword, n);
    ApplyLineKeyword(keyword, n);
}

void DocumentReader::ApplySettingKeyword(DocKeyword keyword, const double* n)
{
    DocumentFileSettings& s = settings_;
    switch (keyword) {
    case KwTextEncodingUTF8: s.textEncoding = 0; break;
    case KwTextEncodingMacOS: s.textEncoding = 1; break;
    case KwWindow:
        s.windowRect = {ToShort(n[0], 0), ToShort(n[1], 0), ToShort(n[2], 0), ToShort(n[3], 0)};
        break;
    case KwPaneDivider:
        if (!DemoRunning())
            s.PaneDivider = ToInt(n[0], 0, kPaneDividerDefault, kPaneDividerDefault);
        break;
    case KwSignificantDigits: s.SignificantDigits = static_cast<int16_t>(ToInt(n[0], 1, 17, 6)); break;
    case KwDrawGraph: s.drawGraphAsRead = ToFlag(n[0]); break;
    case KwFontSizes:
        s.FontSizes = static_cast<int16_t>(ToInt(n[0], kSmallestFontSize, kLargestFontSize, 24));
        break;
    case KwBackgroundType: s.BackgroundType = static_cast<uint8_t>(ToInt(n[0], 0, 255, 1)); break;
    case KwBackgroundColor:
        for (int i = 0; i < 3; ++i)
            s.BackgroundColor[i] = static_cast<uint8_t>(ToInt(n[i], 0, 255, 0));
        break;
    case KwStackPanes:
        if (!DemoRunning())
            s.StackPanes = ToFlag(n[0]);
        break;
    case KwPageMargins: {
        // Stored as m2, m0, m3, m1 in 16.16 fixed point. Sixteen digits do
        // not always hold a 16.16 value exactly, so the nearest one is taken:
        // truncating would lose a unit on every save.
        static const int kOrder[4] = {2, 0, 3, 1};
        for (int i = 0; i < 4; ++i)
            s.pageMargins[kOrder[i]] = ToInt(std::round(n[i] * 65536), INT32_MIN, INT32_MAX, 0);
        s.hasPageMargins = true;
        break;
    }
    case KwSlider: s.SliderMin = n[0]; s.SliderMax = n[1]; break;
    case KwSliderSteps: s.SliderSteps = static_cast<int16_t>(ToInt(n[0], 1, INT16_MAX, 100)); break;
    case KwSliderControlValue:
        s.sliderControlValue = ToInt(n[0], INT32_MIN, INT32_MAX, kSliderPositionDefault);
        break;
    case KwSliderMoving: s.SliderMoving = ToFlag(n[0]); break;
    case KwSliderThrottle: s.SliderThrottle = ToInt(n[0], INT32_MIN, INT32_MAX, 30); break;
    case KwSliderOneDirection: s.SliderOneDirection = ToFlag(n[0]); break;
    // The animation steps one position at a time, down or up.
    case KwSliderDirection: s.SliderDirection = n[0] < 0 ? -1 : 1; break;
    case KwUseAntialiasing: s.UseAntialiasing = ToFlag(n[0]); break;
    default: break;
    }
}

void DocumentReader::ApplyViewKeyword(DocKeyword keyword, const double* n)
{
    View2DSettings* v2 = views_.view2D;
    View3DSettings* v3 = views_.view3D;
    View4DSettings& v4 = views_.view4D;
    // Statements of the second 2D and 3D views name the view by "p".
    int second = 0;
    switch (keyword) {
    case KwT:
        for (int i = 0; i < 2; ++i) {
            SetRange(&v2[i].t, n);
            SetRange(&v3[i].t, n);
        }
        SetRange(&v4.t, n);
        break;
    case KwU:
        SetRange(&v3[0].u, n);
        SetRange(&v3[1].u, n);
        SetRange(&v4.u, n);
        break;
    case KwV:
        SetRange(&v3[0].v, n);
        SetRange(&v3[1].v, n);
        SetRange(&v4.v, n);
        break;
    case KwR:
        for (int i = 0; i < 2; ++i) {
            SetRange(&v2[i].r, n);
            SetRange(&v3[i].r, n);
        }
        break;
    case KwTheta:
        for (int i = 0; i < 2; ++i) {
            SetRange(&v2[i].theta, n);
            SetRange(&v3[i].theta, n);
        }
        break;
    case KwPhi:
        SetRange(&v3[0].phi, n);
        SetRange(&v3[1].phi, n);
        break;
    case KwHideAxes:
        for (int i = 0; i < 2; ++i) {
            v2[i].showAxes = v2[i].showGraphPaper = 0;
            v3[i].showAxes = 0;
        }
        break;
    case Kw2DpScale: second = 1; [[fallthrough]];
    case Kw2DScale:
        v2[second].unitsX = n[0];
        v2[second].unitsY = n[1];
        v2[second].tickKindX = ToInt(n[2], INT32_MIN, INT32_MAX, 1);
        v2[second].tickKindY = ToInt(n[3], INT32_MIN, INT32_MAX, 1);
        break;
    case Kw2DpBottomLeft: second = 1; [[fallthrough]];
    case Kw2DBottomLeft:
        v2[second].yMin = n[0];
        v2[second].xMin = n[1];
        break;
    case Kw2DpAxes: second = 1; [[fallthrough]];
    case Kw2DAxes: v2[second].showAxes = ToFlag(n[0]); break;
    case Kw2DpGraphPaper: second = 1; [[fallthrough]];
    case Kw2DGraphPaper: v2[second].showGraphPaper = ToFlag(n[0]); break;
    case Kw3DpX: second = 1; [[fallthrough]];
    case Kw3DX: SetRange(&v3[second].box[0], n); break;
    case Kw3DpY: second = 1; [[fallthrough]];
    case Kw3DY: SetRange(&v3[second].box[1], n); break;
    case Kw3DpZ: second = 1; [[fallthrough]];
    case Kw3DZ: SetRange(&v3[second].box[2], n); break;
    case Kw3DpView: second = 1; [[fallthrough]];
    case Kw3DView: std::copy(n, n + 9, v3[second].rotation); break;
    case Kw3DpRotation: second = 1; [[fallthrough]];
    case Kw3DRotation: SpinFromRotation3(&v3[second], n); break;
    case Kw3DpAxis: second = 1; [[fallthrough]];
    case Kw3DAxis: std::copy(n, n + 3, v3[second].spinAxis); break;
    case Kw3DpSpeed: second = 1; [[fallthrough]];
    case Kw3DSpeed: v3[second].spinSpeed = n[0]; break;
    case Kw3DpDepth: second = 1; [[fallthrough]];
    case Kw3DDepth: v3[second].zoom = n[0]; break;
    case Kw3DpAxes: second = 1; [[fallthrough]];
    case Kw3DAxes: v3[second].showAxes = ToFlag(n[0]); break;
    case Kw4DDepth: v4.zoom = n[0]; break;
    case Kw4DView: std::copy(n, n + 16, v4.rotation); break;
    case Kw4DRotation: SpinFromRotation4(&v4, n); break;
    case Kw4DAxis1: std::copy(n, n + 3, v4.spinAxis[0]); break;
    case Kw4DAxis2: std::copy(n, n + 3, v4.spinAxis[1]); break;
    case Kw4DSpeed1: v4.spinSpeed[0] = n[0]; break;
    case Kw4DSpeed2: v4.spinSpeed[1] = n[0]; break;
    case Kw4DX: SetRange(&v4.box[0], n); break;
    case Kw4DY: SetRange(&v4.box[1], n); break;
    case Kw4DZ: SetRange(&v4.box[2], n); break;
    case Kw4DW: SetRange(&v4.box[3], n); break;
    case Kw4DShow4Daxes: v4.showAxes = ToFlag(n[0]); break;
    case Kw4DShow4DxyPlane: v4.showXYPlane = ToFlag(n[0]); break;
    case Kw2DT: SetRange(&v2[0].t, n); break;
    case Kw2DR: SetRange(&v2[0].r, n); break;
    case Kw2DTheta: SetRange(&v2[0].theta, n); break;
    case Kw3DT: SetRange(&v3[0].t, n); break;
    case Kw3DU: SetRange(&v3[0].u, n); break;
    case Kw3DV: SetRange(&v3[0].v, n); break;
    case Kw3DR: SetRange(&v3[0].r, n); break;
    case Kw3DTheta: SetRange(&v3[0].theta, n); break;
    case Kw3DPhi: SetRange(&v3[0].phi, n); break;
    case Kw4DT: SetRange(&v4.t, n); break;
    case Kw4DU: SetRange(&v4.u, n); break;
    case Kw4DV: SetRange(&v4.v, n); break;
    default: break;
    }
}

void DocumentReader::ApplyLineKeyword(DocKeyword keyword, const double* n)
{
    switch (keyword) {
    case KwColor: pending_.Color = n[0]; break;
    case KwGrain: pending_.Grain = std::clamp(n[0], 0.0, 1.0); break;
    case KwOpacity: pending_.Opacity = n[0]; break;
    case KwPlottingMode: pending_.PlottingMode = n[0]; break;
    case KwXYType: pending_.XYType = n[0]; break;
    case KwMathPaneSlider: pending_.sliderPosition = ToInt(n[0], INT32_MIN, INT32_MAX, 0); break;
    case KwTableFontSize:
        pendingTableFontSize_ = ToInt(n[0], kSmallestFontSize, kLargestFontSize, 12);
        break;
    case KwTableDisplayRows: pendingDisplayRows_ = ToInt(n[0], 0, INT16_MAX, 0); break;
    default: break;
    }
}

void DocumentReader::FontNameStatement(const char* name)
{
    if (!headerRead_)
        return;
    if (scan.statementDamaged) {
        KeepUntakenStatement();
        return;
    }
    NoteApplied({kAppliedFontName}, ValueDigest(name, std::strlen(name)));
    std::strncpy(settings_.FontName, name, kFontNameBytes - 1);
    settings_.FontName[kFontNameBytes - 1] = 0;
}

void DocumentReader::SliderVariableStatement(int32_t code)
{
    if (headerRead_ && scan.statementDamaged)
        KeepUntakenStatement();
    else if (headerRead_) {
        NoteApplied({kAppliedSliderVariable}, ValueDigest(&code, sizeof code));
        settings_.SliderVariable = static_cast<uint8_t>(code);
    }
}

void DocumentReader::ParameterStatement(int32_t code, double value)
{
    // A letter beyond ASCII is a name of one letter, as formulas hold it.
    if (code >= 0x80) {
        const char16_t name[2] = {static_cast<char16_t>(code), 0};
        code = static_cast<int32_t>(InternSymbolName(name));
    }
    if (headerRead_ && (scan.statementDamaged || !std::isfinite(value) || code == 0)) {
        KeepUntakenStatement();
    } else if (headerRead_) {
        // The decimal written is the one the panel took.
        ParameterValue entry{value, code};
        const std::u16string written(scan.fieldNumberText.begin(), scan.fieldNumberText.end());
        TakeTypedDecimal(written.c_str(), &entry);
        parameters_.Push(entry);
    }
}

void DocumentReader::AppendLine(DocLine* line)
{
    // Straight into the document: a read that fails takes them out again.
    // The record is the reader's own, never one in the array, so it goes in
    // with one copy; the array owns what it holds from then on.
    DocLineArray& lines = doc_->Lines;
    if (lines.Grow())
        lines.storage[lines.count++] = *line;
    else
        FreeDocLine(line);
}

void DocumentReader::ExprStatement(FormulaNode* tree)
{
    formulaParts_ = 0;
    if (!headerRead_ || scan.statementDamaged) {
        FreeTree(tree);
        ForgetFormulaMarks();
        if (headerRead_)
            KeepUntakenLine();
        return;
    }
    NormalizeReadTree(tree);
    EditorState* state = NewLineFormula(doc_, doc_->GraphPaneWindow);
    if (!state) {
        FreeTree(tree);
        return;
    }
    ReplaceNode(tree, state->root);
    state->current = state->root;
    pending_.formula = state;
    AppendLine(&pending_);
    InitEquationLine(&pending_);
    LineTookStyles(false);
}

void DocumentReader::TextBlockStatement(TextBlock* box)
{
    if (!headerRead_ || !box || scan.statementDamaged) {
        DiscardTextBox(box);
        if (headerRead_ && scan.statementDamaged)
            KeepUntakenStatement();
        return;
    }
    const DocumentFileHooks& hooks = GetDocumentFileHooks();
    if (hooks.finishTextBox)
        hooks.finishTextBox(box);
    DocLine line;
    InitTextLine(&line);
    line.textBox = box;
    AppendLine(&line);
}

void DocumentReader::TableStatement(DataTable* table)
{
    if (!headerRead_ || !table || scan.statementDamaged) {
        DiscardTable(table);
        if (headerRead_ && scan.statementDamaged)
            KeepUntakenLine();
        return;
    }
    const DocumentFileHooks& hooks = GetDocumentFileHooks();
    if (hooks.setTableFontSize)
        hooks.setTableFontSize(table, pendingTableFontSize_);
    if (hooks.setTableDisplayRows)
        hooks.setTableDisplayRows(table, pendingDisplayRows_);
    pendingTableFontSize_ = 12;
    pendingDisplayRows_ = 0;
    LineTookStyles(true);
    DocLine line;
    InitTableLine(&line);
    line.table = table;
    AppendLine(&line);
}

void DocumentReader::PictureStatement(ByteRun text)
{
    const DocumentFileHooks& hooks = GetDocumentFileHooks();
    bool placed = numberCount_ == 2 || numberCount_ == 3;
    // A place that is no number (NaN, an infinity, 1e400) is taken as the
    // origin's coordinate, and said, rather than the picture dropped.
    if (placed && !(std::isfinite(numbers_[0]) && std::isfinite(numbers_[1]))) {
        if (moved_.count++ == 0)
            moved_.view = numberCount_ == 3 ? 1 : 0;
        for (int i = 0; i < 2; ++i)
            numbers_[i] = std::isfinite(numbers_[i]) ? numbers_[i] : 0;
    }
    if (!headerRead_ || numbersOverflow_ || !(numberCount_ == 0 || placed)) {
        if (headerRead_)
            KeepUntakenStatement();
        std::free(text.bytes);
        return;
    }
    PictureOutcome outcome;
    GlobalHandle picture =
        hooks.decodePictureText ? hooks.decodePictureText(text.bytes, text.length, &outcome) : nullptr;
    if (picture && !placed) {
        NoteLineStatement(false, kAppliedLinePicture);
        NoteApplied({kAppliedLinePicture}, ValueDigest(text.bytes, static_cast<size_t>(text.length)));
    }
    std::free(text.bytes);
    // An empty picture text gives no picture: the statement is kept.
    if (!picture) {
        KeepUntakenStatement();
        return;
    }
    if (outcome.trouble != PictureShown && unshown_.count++ == 0) {
        unshown_.first = outcome;
        unshown_.line = placed ? 0 : doc_->Lines.count + 1;
        unshown_.view = numberCount_ == 3 ? 1 : 0;
        unshown_.x = placed ? numbers_[0] : 0;
        unshown_.y = placed ? numbers_[1] : 0;
    }
    if (!placed) {
        FreeGlobalHandle(pending_.picture);
        pending_.picture = picture;
        return;
    }
    View2DSettings& view = views_.view2D[numberCount_ == 3 ? 1 : 0];
    if (view.pictures.Push(PlacedPictureRecord{picture, numbers_[0], numbers_[1]}) != 0)
        FreeGlobalHandle(picture);
}

void DocumentReader::DiscardTextBox(TextBlock* box)
{
    const DocumentHooks& hooks = GetDocumentHooks();
    if (box && hooks.destroyTextBox)
        hooks.destroyTextBox(box);
}

void DocumentReader::DiscardTable(DataTable* table)
{
    const DocumentHooks& hooks = GetDocumentHooks();
    if (table && hooks.freeDataTable)
        hooks.freeDataTable(table);
}

// ---- Formula reductions ----------------------------------------------------

bool DocumentReader::Settled(ParsedExpr* out, FormulaNode* node, int32_t depth, bool joined)
{
    if (!node || depth > kMaxFormulaDepth || ++formulaParts_ > kMaxFormulaParts) {
        overLimit_ = node != nullptr;
        FreeTree(node);
        CountError();
        *out = ParsedExpr{nullptr, 0};
        return false;
    }
    // A row just joined has only its new operand to look at, and that one is
    // of another kind.
    if (!joined && node->children && IsInfixKind(node->kind)) {
        for (uint32_t i = 0; i < node->childCount; ++i)
            nestedRows_ = nestedRows_ || node->children[i]->kind == node->kind;
    }
    // Every node the reshaping acts on passes here with its final kind.
    if (IsReshapedKind(node->kind)) {
        if (node->kind == KindParsedBracket && bracketCount_ < kNotedBrackets)
            brackets_[bracketCount_++] = node;
        else
            shapesPending_ = true;
    }
    *out = ParsedExpr{node, depth};
    return true;
}

bool DocumentReader::Leaf(ParsedExpr* out, FormulaNode* node)
{
    return Settled(out, node, 1);
}

FormulaNode* DocumentReader::NumberNode(double value)
{
    FormulaNode* node = MakeNumberNode(value);
    if (node)
        KeepWrittenText(node, scan.numberText, scan.numberLength);
    if (node && scan.tenPowerPending) {
        scan.tenPowerPending = false;
        FormulaNode* power = MakeNumberNode(static_cast<double>(scan.tenPower < 0 ? -scan.tenPower : scan.tenPower));
        if (!power) {
            FreeTree(node);
            return nullptr;
        }
        node = MakeBinaryNode(KindSn, node, scan.tenPower < 0 ? MakeNegation(power) : power);
    }
    return node;
}

bool DocumentReader::Unary(int op, ParsedExpr* out, ParsedExpr a)
{
    FormulaNode* node = nullptr;
    int32_t depth = a.depth + 1;
    switch (op) {
    case '!': node = MakeUnaryNode(KindFact, a.node); break;
    case '-': node = MakeNegation(a.node); break;
    case '|': node = MakeUnaryNode(KindAbs, a.node); break;
    // Grouping parentheses go again before the tree is used.
    case '(':
        node = MakeUnaryNode(KindParentheses, a.node);
        depth = a.depth;
        if (node && node->kind == KindParentheses && groupCount_ < kNotedGroups)
            groups_[groupCount_++] = node;
        else
            readGroups_ = true;
        break;
    case '[': node = MakeUnaryNode(KindParsedBracket, a.node); break;
    default: FreeTree(a.node); break;
    }
    return Settled(out, node, depth);
}

bool DocumentReader::Binary(int op, ParsedExpr* out, ParsedExpr a, ParsedExpr b)
{
    int32_t kind = OperatorKind(op);
    // Rows of one n-ary operator become one node, so they add no depth.
    bool row = kind == KindSum || kind == KindProduct || kind == KindEquation || kind == KindComma;
    int32_t left = a.depth + (row && a.node->kind == kind ? 0 : 1);
    int32_t right = b.depth + 1 + (op == '-' ? 1 : 0);
    FormulaNode* node = nullptr;
    // A row continued: the operand joins the row read so far, as the joining
    // pass would join them. Lists stay nested until the pass, for a function
    // takes a list of two items as its two operands.
    bool joins = kind != KindComma && a.node->kind == kind && b.node->kind != kind && IsInfixKind(kind);
    if (joins) {
        FormulaNode* operand = op == '-' ? MakeNegation(b.node) : b.node;
        if (AppendOperand(kind, a.node, operand))
            return Settled(out, a.node, std::max(left, right), true);
        b.node = operand;
        if (op == '-')
            op = '+';
    }
    switch (op) {
    case '+': node = MakeSum(a.node, b.node); break;
    case '-': node = MakeDifference(a.node, b.node); break;
    case '*': node = MakeProduct(a.node, b.node); break;
    case '/': node = MakeQuotient(a.node, b.node); break;
    case '^': node = MakePower(a.node, b.node); break;
    case '_': node = MakeSubscript(a.node, b.node); break;
    default: node = MakeBinaryNode(kind, a.node, b.node); break;
    }
    return Settled(out, node, std::max(left, right));
}

bool DocumentReader::AppendOperand(int32_t kind, FormulaNode* row, FormulaNode* operand)
{
    const uint32_t count = row->childCount;
    // The joining pass leaves a row that would pass its bound nested.
    if (!operand || operand->kind == kind || count + 1 > kMaxFlattenedOperands || !ResizeChildArray(row, count + 1))
        return false;
    row->children[count] = operand;
    operand->parent = row;
    return true;
}

bool DocumentReader::Application(ParsedExpr* out, char* name, ParsedExpr argument)
{
    int32_t kind = KindFromName8(name);
    FormulaNode* e = argument.node;
    FormulaNode* node = nullptr;
    if (TakesTwoOperands(kind)) {
        if (IsTwoItemList(e)) {
            e->kind = kind;
            node = e;
        } else {
            node = MakeBinaryNode(kind, e, MakePlaceholderNode());
        }
    } else if (TakesOneOrTwoOperands(kind) && IsTwoItemList(e)) {
        e->kind = kind;
        node = e;
    } else if (kind) {
        node = MakeUnaryNode(kind, e);
        readGroups_ = readGroups_ || kind == KindParentheses;
    } else if (uint32_t code = InternUtf8Name(name)) {
        node = MakeBinaryNode(KindApplication, VariableNode(code), e);
    } else {
        FreeTree(e);
    }
    std::free(name);
    return Settled(out, node, argument.depth + 1);
}

bool DocumentReader::Vector(ParsedExpr* out, ParsedExpr argument)
{
    FormulaNode* e = argument.node;
    FlattenInfixOperators(e);
    FormulaNode* node = nullptr;
    if (e->kind == KindComma) {
        if (e->childCount <= kLargestMatrixSide) {
            e->kind = KindMatrix;
            e->payload.pair = {static_cast<int16_t>(e->childCount), 1};
            node = e;
        } else {
            FreeTree(e);
        }
    } else {
        node = MakeUnaryNode(KindMatrix, e);
        // A refused build gives the undefined number, whose payload is its value.
        if (node && node->kind == KindMatrix)
            node->payload.pair = {1, 1};
    }
    return Settled(out, node, argument.depth + 1);
}

FormulaNode* DocumentReader::NameNode(char* name)
{
    uint32_t code = InternUtf8Name(name);
    std::free(name);
    return code ? VariableNode(code) : nullptr;
}

FormulaNode* DocumentReader::VariableNode(uint32_t code)
{
    namesRead_ = namesRead_ || code >= kFirstRegistryCode;
    return MakeVariableNode(code);
}

FormulaNode* DocumentReader::TextNode(char16_t* text)
{
    FormulaNode* node = MakeNode(KindText, 0);
    if (!node) {
        std::free(text);
        return nullptr;
    }
    node->children = reinterpret_cast<FormulaNode**>(text);
    return node;
}

// ---- Entry points ----------------------------------------------------------

namespace {

// Lines reserved at most ahead of a read, some 30 MB of records.
constexpr size_t kMostLinesReserved = size_t{1} << 17;
// Bytes of text a line statement takes at the least, "Expr y=x;" and a
// separator, for no more room than the text could fill.
constexpr size_t kLeastLineBytes = 10;

// Room for the equation lines the text holds, one for each "Expr" in it, in
// one block: a long document's array of lines doubled and copied itself a
// dozen times as the lines came. A text that says it elsewhere gets no more
// than its length could hold, and gives back what its lines leave over.
void ReserveLines(DocState* doc, const char* text, size_t length)
{
    constexpr std::string_view kKeyword = "Expr";
    const std::string_view all(text, length);
    const size_t most = std::min(kMostLinesReserved, length / kLeastLineBytes);
    size_t lines = 0;
    for (size_t at = all.find(kKeyword); at != std::string_view::npos && lines < most;
         at = all.find(kKeyword, at + kKeyword.size()))
        ++lines;
    doc->Lines.Reserve(doc->Lines.count + static_cast<int32_t>(lines));
}

void GiveBackUnfilledLines(DocState* doc)
{
    DocLineArray& lines = doc->Lines;
    if (lines.capacity > 2 * lines.count + 16)
        lines.ShrinkToCount();
}

}  // namespace

bool ReadDocumentText(DocState* doc, const char* text, size_t length)
{
    g_lastVersion = 0;
    g_lastShortfall = {};
    g_lastUnshown = {};
    g_lastSkipped = {};
    g_lastMoved = {};
    doc->readSucceeded = false;
    size_t header = sizeof kHeaderKeyword - 1;
    if (!text || length < header || length > kMaxDocumentTextBytes || std::memcmp(text, kHeaderKeyword, header) != 0)
        return false;
    // The lines are about to move: the value task reads them.
    CancelDocumentTask(doc);
    bool nameless = false;
    // A refused block leaves the lines to grow as they come.
    ReserveLines(doc, text, length);
    {
        // A part the budget refused would read as a damaged part and be left
        // out: the document is not taken in part.
        const uint32_t refusals = RefusalsOnThisThread();
        DocumentReader reader(doc, DocInputDocument, text, length);
        const bool read = reader.Run() && RefusalsOnThisThread() == refusals;
        GiveBackUnfilledLines(doc);
        if (!read)
            return false;
        reader.Commit();
        if (reader.scan.cutBlock != CutBlock::None)
            g_lastShortfall = {reader.scan.cutBlock, LineOfOffset(text, reader.scan.blockStart)};
        nameless = reader.LinesHoldNoNames();
        g_lastUnshown = reader.Unshown();
        g_lastMoved = reader.Moved();
        // This read's runs are the last ones kept.
        const int32_t first = doc->keptStatements.count - reader.SkippedRuns();
        const DocumentReader::NamedPlace named = reader.FirstNamed();
        if (reader.SkippedCount() > 0 && first >= 0 && named.run >= 0 && first + named.run < doc->keptStatements.count) {
            const KeptStatement& kept = doc->keptStatements[first + named.run];
            if (named.offset + named.length <= kept.length)
                g_lastSkipped = {reader.SkippedCount(), LineOfOffset(text, named.start), kept.text + named.offset,
                                 named.length};
        }
    }
    PrepareTablesAfterRead(doc);
    if (g_lastVersion < 4)
        ConvertPreVersion4Equations(doc);
    if (const DocumentHooks& hooks = GetDocumentHooks(); hooks.rebuildTableFunctions) {
        // The conversion of older files rewrites formulas after they were read.
        doc->equationsHoldNoNames = nameless && g_lastVersion >= 4;
        hooks.rebuildTableFunctions(doc);
        doc->equationsHoldNoNames = false;
    }
    return true;
}

int32_t LastDocumentFormatVersion()
{
    return g_lastVersion;
}

DocumentShortfall LastDocumentShortfall()
{
    return g_lastShortfall;
}

UnshownPictures LastUnshownPictures()
{
    return g_lastUnshown;
}

SkippedStatements LastSkippedStatements()
{
    return g_lastSkipped;
}

MovedPictures LastMovedPictures()
{
    return g_lastMoved;
}

FormulaNode* ParseFormulaBuffer(const char* text, size_t length)
{
    if (!text || length > kMaxDocumentTextBytes)
        return nullptr;
    DocumentReader reader(nullptr, DocInputFormula, text, length);
    return reader.Run() ? reader.TakeFormula() : nullptr;
}

FormulaNode* ParseFormulaString(const char* text)
{
    return text ? ParseFormulaBuffer(text, std::strlen(text)) : nullptr;
}

FormulaNode* ParseFormulaWideString(const char16_t* text)
{
    if (!text)
        return nullptr;
    size_t size = NarrowSizeOfWide(text, kTextUtf8);
    if (size == 0)
        return nullptr;
    char* narrow = static_cast<char*>(std::malloc(size));
    if (!narrow)
        return nullptr;
    WideToNarrow(text, narrow, size, kTextUtf8);
    FormulaNode* tree = ParseFormulaBuffer(narrow, std::strlen(narrow));
    std::free(narrow);
    return tree;
}

int32_t CheckBinaryDocumentSignature(const unsigned char* data, size_t length)
{
    static const unsigned char kSignature[16] = {0, 1, 2, 3, 4, 'O', 'N', 'D', 'R', 'E', 'L', 4, 3, 2, 1, 0};
    if (!data || length < 28 || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        return 0;
    auto int32At = [&](size_t at) {
        return static_cast<int32_t>(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 |
                                    uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24);
    };
    return int32At(16) == 32 ? int32At(24) : 0;
}

void PrepareTablesAfterRead(DocState* doc)
{
    const DocumentFileHooks& hooks = GetDocumentFileHooks();
    if (!hooks.prepareTableAfterRead)
        return;
    for (DocLine& line : doc->Lines) {
        if (line.kind == DocLineTable && line.table)
            hooks.prepareTableAfterRead(line.table, doc);
    }
}
