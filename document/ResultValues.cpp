// The texts shown right of equations ("= " and a value, or a truth word),
// computed by the value task on the document-task thread, and the equation
// of a point the user drags.
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/ThreadLocks.h"
#include "document/DefinitionTests.h"
#include "document/DefinitionsPass.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "document/DocumentTask.h"
#include "document/ParameterValues.h"
#include "document/ProvenValueText.h"
#include "formula/BallValue.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/EquationFormPredicates.h"
#include "formula/FormulaNode.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/SimplifierSwitches.h"
#include "formula/ResultText.h"
#include "formula/RewriteRules.h"
#include "formula/SubtreeValue.h"
#include "formula/TreeConstness.h"
#include "formula/TreeRewrite.h"
#include "formula/TreeWalk.h"
#include "platform/NumberText.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

const DocumentHooks& Hooks()
{
    return GetDocumentHooks();
}

bool IsPlainNumberInterval(const FormulaNode* node)
{
    return node->kind == KindInterval && node->childCount == 2 && node->children[0]->kind == KindNumber &&
        node->children[1]->kind == KindNumber;
}

bool IsQuestion(const FormulaNode* node)
{
    return node->kind == KindPlaceholder;
}

bool IsTruthStatement(const FormulaNode* node)
{
    return IsInequalityKind(node->kind) || node->kind == KindNotEqual || node->kind == KindAnd ||
        node->kind == KindOr || node->kind == KindNot;
}

// The value alone: an interval, else the real value, else the complex one.
void FormatValue(const FormulaNode* value, const FormulaNode* source, DocState* doc, const char16_t* prefix,
                 char16_t* text, size_t capacity, int16_t* reason)
{
    if (ContainsIntervalNode(value)) {
        Interval range = EvaluateSubtreeInterval(value, doc);
        if (range.lo != range.hi) {
            FormatIntervalText(range.lo, range.hi, prefix, text, capacity);
            return;
        }
        FormatNumberWithPrefix(text, capacity, prefix, range.lo);
        return;
    }
    if (!FormatProvenReal(value, source, doc, prefix, text, capacity, reason))
        FormatProvenComplex(value, source, doc, prefix, text, capacity, reason);
}

void FormatTruth(const FormulaNode* statement, const FormulaNode* source, DocState* doc, char16_t* text,
                 size_t capacity)
{
    if (ContainsIntervalNode(statement)) {
        Interval truth = EvaluateSubtreeInterval(statement, doc);
        FormatTruthIntervalText(truth.lo, truth.hi, text, capacity);
        return;
    }
    const Verdict verdict = StatementVerdict(statement, source, doc);
    if (verdict == Verdict::Undecided)
        FormatTruthIntervalText(0, 1, text, capacity);
    else
        FormatBooleanText(verdict == Verdict::True, text, capacity);
}

// The part of the source that stands where the part of the statement does:
// the source itself, or its left side as the statement's.
const FormulaNode* Counterpart(const FormulaNode* statement, const FormulaNode* part, const FormulaNode* source)
{
    if (!source || part == statement)
        return source;
    if (source->kind == statement->kind && source->childCount == statement->childCount && part == statement->children[0])
        return source->children[0];
    return nullptr;
}

void ResultOf(const FormulaNode* statement, const FormulaNode* source, DocState* doc, char16_t* text, size_t capacity,
              int16_t* reason)
{
    bool equation = statement->kind == KindEquation && statement->childCount == 2;
    if (equation && IsQuestion(statement->children[1])) {
        FormatValue(statement->children[0], Counterpart(statement, statement->children[0], source), doc, nullptr,
                    text, capacity, reason);
    } else if (equation) {
        if (ContainsIntervalNode(statement))
            FormatTruth(statement, source, doc, text, capacity);
        else if (StatementHolds(statement, source, doc))
            FormatBooleanText(true, text, capacity);
    } else if (IsTruthStatement(statement)) {
        FormatTruth(statement, source, doc, text, capacity);
    } else {
        FormatValue(statement, source, doc, u"= ", text, capacity, reason);
    }
}

constexpr int16_t kMessageTooManyTerms = 64;
constexpr int16_t kMessageTermsToInfinity = 65;
// The interpreters stop a sum or product after this many terms.
constexpr double kMostTerms = 100000;
// The processor time a value first gets before it is put back behind the
// other lines' values.
constexpr double kQuickValueMs = 100;

bool IsValueReason(int16_t code)
{
    switch (code) {
    case kMessageTooManyTerms:
    case kMessageTermsToInfinity:
    case kMessageUndefinedAtPole:
    case kMessageDivergentIntegral:
    case kMessageSingularMatrix:
    case kMessageNoDerivative:
    case kMessageFewerDigitsProven:
    case kMessageValueNotProven:
    case kMessageNoDigitProven:
        return true;
    default:
        return false;
    }
}

// Why the statement has no value when a sum or product in it runs to
// infinity or past the interpreters' count of terms; 0 otherwise.
int16_t LoopReason(const FormulaNode* statement, DocState* doc)
{
    for (PreorderWalk walk(const_cast<FormulaNode*>(statement)); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        if ((node->kind != KindSigma && node->kind != KindCapitalPi) || node->childCount != 3 ||
            node->children[1]->kind != KindEquation || node->children[1]->childCount != 2)
            continue;
        const double start = EvaluateSubtreeReal(node->children[1]->children[1], doc);
        const double end = EvaluateSubtreeReal(node->children[2], doc);
        if (end == INFINITY && start < end)
            return kMessageTermsToInfinity;
        if (end - start >= kMostTerms)
            return kMessageTooManyTerms;
    }
    return 0;
}

// A line whose result text a cancelled task still owes.
bool AnyResultOwed(const DocLineArray& lines)
{
    for (const DocLine& line : lines) {
        if (line.kind == DocLineEquation && line.hasResult && !line.resultCheckNeeded && line.resultStale)
            return true;
    }
    return false;
}

bool Aborting()
{
    return AbortFlag.load(std::memory_order_relaxed) || DocumentTaskAbort.load(std::memory_order_relaxed);
}

}  // namespace

namespace {

// A determinant or trace of matrices of constant elements that the analysis
// left standing (the inverse of a singular matrix): its value is proven, or
// refused with the reason, from the line as typed.
bool IsConstantMatrixValue(const FormulaNode* s, const DocState* doc)
{
    if (s->kind != KindDet && s->kind != KindTrace)
        return false;
    for (PreorderWalk walk(const_cast<FormulaNode*>(s)); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        switch (node->kind) {
        case KindMatrix:
        case KindDet:
        case KindTrace:
        case KindTranspose:
        case KindSuperscriptT:
            continue;
        default:
            if (!IsConstantNode(node, doc, kAllowParameters, nullptr))
                return false;
        }
    }
    return true;
}

}  // namespace

namespace {

// The line's formula as its analysis starts from it, functions applied and
// definitions put in, no constant folded: the source of the value proven in
// ball arithmetic, which folded doubles would round. Null when refused (the
// value then comes from the analysed statement).
FormulaNode* MakeValueSource(const DocState* doc, const DocLine& line)
{
    if (!line.formula || !line.formula->root)
        return nullptr;
    FormulaNode* source = CopyTree(line.formula->root);
    if (!source)
        return nullptr;
    ApplyDefinedFunctions(doc, source);
    if (!IsDefinitionLine(source)) {
        SwitchSetting asWritten(SimplifyRuleInstances, 0);
        SubstituteDefinitions(-1, doc->Definitions, source);
    }
    return source;
}

}  // namespace

bool DocLine::HasResult(DocState* doc)
{
    if (!resultCheckNeeded)
        return hasResult;
    if (!statements || statements->count != 1)
        return false;
    const FormulaNode* s = (*statements)[0];
    bool result = false;
    if ((IsEvaluableForResult(s, doc) && !IsPlainNumberInterval(s)) || IsConstantMatrixValue(s, doc)) {
        result = true;
    } else if (s->kind == KindEquation && s->childCount == 2 && IsEvaluableForResult(s->children[0], doc)) {
        result = IsEvaluableForResult(s->children[1], doc) || IsQuestion(s->children[1]);
    } else if ((s->kind == KindLess || s->kind == KindGreater) && s->childCount == 2) {
        result = IsEvaluableForResult(s->children[0], doc) && IsEvaluableForResult(s->children[1], doc);
    }
    // The typed source serves only the proof of a value: a line that shows
    // none (a curve) has none made, which in a document of thousands of
    // curves is megabytes made and freed. Only a new analysis checks the
    // line again. The source is in place before the marks say the line has
    // a value.
    if (!result) {
        FreeTree(valueSource);
        valueSource = nullptr;
    } else if (!valueSource) {
        valueSource = MakeValueSource(doc, *this);
    }
    hasResult = result;
    resultCheckNeeded = false;
    return result;
}

void DocLine::ComputeResultText(DocState* doc)
{
    ComputeResultTextWithin(doc, 0);
}

bool DocLine::ComputeResultTextWithin(DocState* doc, double milliseconds, double spentMs)
{
    const BallTimeBudget budget(milliseconds, spentMs);
    // Written aside: an evaluation cut short by a cancel leaves the old text.
    char16_t text[kResultTextUnits] = {};
    int16_t reason = 0;
    if (statements && statements->count > 0 && !IsDefinitionLine((*statements)[0])) {
        FormulaNode* copy = CopyTree((*statements)[0]);
        if (!copy)
            return true;
        SubstituteParameters(copy, doc);
        FormulaNode* source = valueSource ? CopyTree(valueSource) : nullptr;
        SubstituteParameters(source, doc);
        int32_t digits = DisplayDigits;
        DisplayDigits = doc->LockedSignificantDigits();
        int16_t undefined = 0;
        ResultOf(copy, source, doc, text, kResultTextUnits, &undefined);
        FreeTree(source);
        DisplayDigits = digits;
        reason = LoopReason(copy, doc);
        if (reason == 0)
            reason = undefined;
        FreeTree(copy);
    }
    if (Aborting())
        return true;
    if (milliseconds > 0 && budget.RanOut())
        return false;
    // Only this task writes the pointer; the line is not freed while it runs.
    auto* storage = resultText ? resultText : static_cast<char16_t*>(std::malloc(sizeof text));
    if (!storage)
        return true;
    // The equation pane reads the text while it paints.
    MutexLock hold(doc->TaskLock);
    resultText = storage;
    std::copy(std::begin(text), std::end(text), storage);
    valueReason = reason;
    resultStale = false;
    return true;
}

bool ShowValueReasons(DocState* doc)
{
    bool changed = false;
    for (DocLine& line : doc->Lines) {
        if (line.kind != DocLineEquation)
            continue;
        int16_t reason = 0;
        {
            MutexLock hold(doc->TaskLock);
            if (!line.resultStale && line.hasResult)
                reason = line.valueReason;
        }
        // A graph's own status stays; only a value's reason is replaced.
        if ((line.status == 0 || IsValueReason(line.status)) && line.status != reason) {
            line.status = reason;
            changed = true;
        }
    }
    return changed;
}

bool ShownResultText(DocState* doc, const DocLine& line, char16_t* text)
{
    MutexLock hold(doc->TaskLock);
    if (line.resultStale || !line.resultText || !line.resultText[0])
        return false;
    std::copy(line.resultText, line.resultText + kResultTextUnits, text);
    return true;
}

void SettleResultChecks(DocState* doc)
{
    for (DocLine& line : doc->Lines) {
        if (line.kind == DocLineEquation)
            line.HasResult(doc);
    }
}

bool DocState::AnyResultShown() const
{
    for (const DocLine& line : Lines) {
        if (line.kind == DocLineEquation && line.hasResult && !line.resultCheckNeeded && !line.resultStale)
            return true;
    }
    return false;
}

void DocState::QueueResultRefresh()
{
    // The marks below are the task's too: it must be neither running nor
    // about to run while they change.
    bool pending = CancelDocumentTask(this);
    bool shown = !Hooks().isEquationPaneShown || Hooks().isEquationPaneShown();
    if (shown && (AnyResultShown() || AnyResultOwed(Lines))) {
        for (DocLine& line : Lines) {
            if (line.kind == DocLineEquation)
                line.resultStale = true;
        }
        pending = true;
    }
    // A cancelled task still owes the tables their columns.
    if (pending)
        EnqueueDocumentTask(this);
}

void DocState::QueueDigitsRefresh()
{
    // Marked while no task runs, so that none clears the marks unfilled.
    const bool pending = CancelDocumentTask(this);
    UpdateTables();
    QueueResultRefresh();
    bool tables = pending;
    for (const DocLine& line : Lines)
        tables = tables || (line.kind == DocLineTable && line.table);
    if (tables)
        EnqueueDocumentTask(this);
}

void DocState::RefreshResults()
{
    // The pane is laid out and painted again only for something computed
    // here: a document without results stays as its first paint left it.
    bool computed = false;
    if (!Aborting() && Hooks().computeFormulaColumns) {
        for (DocLine& line : Lines) {
            if (line.kind == DocLineTable && line.table) {
                Hooks().computeFormulaColumns(line.table, this);
                computed = true;
            }
        }
    }
    // Each value is shown as soon as it is done. A value that needs more
    // than a short time (an integral) is put back until every other line's
    // value is shown, then given the rest of the budget: a slow value never
    // holds back the others, and the short try costs it no more time.
    struct PutBack {
        DocLine* line;
        double spentMs;
    };
    std::vector<PutBack> putBack;
    for (DocLine& line : Lines) {
        if (Aborting())
            break;
        // Only read here: the checks were settled before the task was queued,
        // and the equation pane may be reading them as it paints.
        if (line.kind != DocLineEquation || line.resultCheckNeeded || !line.hasResult || !line.resultStale)
            continue;
        const double start = ThreadProcessorMs();
        if (!line.ComputeResultTextWithin(this, kQuickValueMs)) {
            putBack.push_back({&line, ThreadProcessorMs() - start});
            continue;
        }
        computed = true;
        RequestResultsRefresh();
    }
    for (const PutBack& back : putBack) {
        if (Aborting())
            break;
        back.line->ComputeResultTextWithin(this, 0, back.spentMs);
        computed = true;
        RequestResultsRefresh();
    }
    if (computed)
        RequestResultsRefresh();
}

namespace {

// |x|, under a minus when x < 0; a negative zero is 0.
FormulaNode* SignedTerm(double x, FormulaNode* factor)
{
    FormulaNode* term = MakeNumberNode(std::fabs(x));
    if (factor)
        term = MakeProduct(term, factor);
    return x < 0 ? MakeNegation(term) : term;
}

}  // namespace

void DocState::SetPointEquationValue(int32_t graph, double re, double im)
{
    CancelDocumentTask(this);
    if (!Graphs)
        return;
    for (int32_t i = 0; i < Lines.count; ++i) {
        DocLine& line = Lines[i];
        if (line.kind != DocLineEquation || !line.formula || !line.formula->root)
            continue;
        const int32_t* rows = line.graphs ? line.graphs->storage : nullptr;
        if (!Graphs->IsLineMainGraph(rows, line.graphs ? line.graphs->count : 0, graph))
            continue;
        FormulaNode* root = line.formula->root;
        if (root->kind != KindEquation || root->childCount != 2)
            return;
        FormulaNode* value =
            MakeSum(SignedTerm(re == 0 ? 0.0 : re, nullptr), SignedTerm(im == 0 ? 0.0 : im, MakeVariableNode('i')));
        if (!value)
            return;
        ReplaceNode(value, root->children[1]);
        SliderUsersChanged();
        EditorState* formula = line.formula;
        formula->layoutValid = 0;
        formula->current = root;
        formula->mode = 0;
        if (Hooks().layoutFormula)
            Hooks().layoutFormula(this, formula);
        if (EditMode == EditFormula && currentLine == i && Hooks().selectEntireFormula)
            Hooks().selectEntireFormula(formula);
        Graphs->AllVariableChanged(DefinedVariableKey(root));
        break;
    }
    QueueResultRefresh();
    GraphWorkPending = true;
    if (Hooks().redrawEquationPane)
        Hooks().redrawEquationPane();
}
