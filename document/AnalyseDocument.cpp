#include "document/AnalyseDocument.h"

#include "CoreUtilities/CoopThread.h"
#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/ThreadStorage.h"
#include "document/DefinitionTests.h"
#include "document/DefinitionsPass.h"
#include "document/DocState.h"
#include "document/DocumentHooks.h"
#include "document/DocumentTask.h"
#include "formula/CopyTree.h"
#include "formula/DependsOnlyOn.h"
#include "formula/EditorState.h"
#include "formula/EquationFormPredicates.h"
#include "formula/FormulaNode.h"
#include "formula/FunctionDefinitions.h"
#include "formula/NodeBuilders.h"
#include "formula/NodeKindTable.h"
#include "formula/PrepareTreeForGraphing.h"
#include "formula/RewriteRules.h"
#include "formula/SetDefinitions.h"
#include "formula/SimplifierSwitches.h"
#include "formula/SymbolCodes.h"
#include "formula/TreeQuery.h"
#include "formula/TreeRewrite.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

bool Aborted()
{
    return AbortFlag.load(std::memory_order_relaxed) != 0;
}

uint32_t MatchTransform(TransformRecord& record, const FormulaNode* s, const DocState* doc);
void ClearTransform(TransformRecord& record);

class LineAnalysis {
public:
    LineAnalysis(DocState* doc, DocLine& line) : doc_(doc), line_(line) {}

    // False when the pass was stopped.
    bool Run()
    {
        GrowArray<FormulaNode*>& statements = *line_.statements;
        bool first = true;
        for (int32_t i = 0; i < statements.count; ++i) {
            FormulaNode* statement = statements[i];
            bool expands = HasPlusMinusOrSetDefinition(statement);
            if (expands)
                SubstituteDefinitionsInSets(doc_->Definitions, statement);
            if (!first && !expands)
                continue;
            statements.RemoveAt(i--);
            // A statement without signs or sets to read is its own only
            // variant: not looked over for them again.
            bool whole = expands ? ExpandSource(statement) : Expand(statement);
            first = false;
            if (!whole)
                return false;
        }
        return true;
    }

private:
    // One expansion per variant of the source, in order: per element of a
    // set definition, per reading of its signs, else the source itself,
    // which the expansion takes over: a copy of each line's tree for every
    // line of a long document would be made and freed at once.
    bool ExpandSource(FormulaNode* source)
    {
        FormulaNode* set = ExtractSetDefinition(doc_, source);
        if (!set && !ContainsPlusMinus(source))
            return Expand(source);
        bool whole = true;
        if (set) {
            whole = ExpandSet(source, set);
            FreeTree(set);
        } else {
            const uint32_t readings = CountPlusMinusReadings(source);
            for (uint32_t reading = 0; reading < readings && whole; ++reading) {
                FormulaNode* variant = CopyTree(source);
                if (variant)
                    ResolvePlusMinusReading(variant, reading);
                whole = Expand(variant);
            }
        }
        FreeTree(source);
        return whole;
    }

    bool ExpandSet(const FormulaNode* source, FormulaNode* set)
    {
        const FormulaNode* variable = set->children[0];
        const FormulaNode* content = set->children[1]->childCount > 0 ? set->children[1]->children[0] : nullptr;
        if (!content)
            return true;
        bool list = content->kind == KindComma;
        uint32_t count = list ? content->childCount : 1;
        for (uint32_t k = 0; k < count; ++k) {
            const FormulaNode* element = list ? content->children[k] : content;
            FormulaNode* copy = CopyTree(source);
            FormulaNode* rule = MakeBinaryNode(KindEquation, CopyTree(variable), CopyTree(element));
            if (copy && rule) {
                SubstituteEquation(copy, rule);
                StripParentheses(copy);
            }
            FreeTree(rule);
            if (!Expand(copy))
                return false;
        }
        return true;
    }

    // The statement is rewritten, kept, classified and summed up; false
    // (the statement kept) when the pass must stop. A null statement, from
    // a refused copy, is skipped.
    bool Expand(FormulaNode* statement)
    {
        if (!statement)
            return !Aborted();
        // Twice, where the first pass changed the statement: a pass that
        // left it as it was would leave it so again (a curve's, most
        // often).
        bool changed = true;
        for (int pass = 0; pass < 2 && changed; ++pass) {
            unsigned char expand = ExpandFlag;
            ExpandFlag = 0;
            changed = false;
            if (!IsDefinitionLine(statement))
                changed = SubstituteDefinitions(-1, doc_->Definitions, statement);
            else if (IsIndexedVariableDefinition(statement))
                changed = SubstituteDefinitions(-1, doc_->Definitions, statement->children[1]);
            ExpandFlag = 1;
            if (ContainsKind(statement, KindIntegral))
                line_.PlottingMode = 0;
            if (!IsParameterDefinition(statement))
                changed = PrepareTreeForGraphing(doc_, statement) || changed;
            ExpandFlag = expand;
        }
        FlattenNestedLists(statement);
        if (line_.statements->Push(statement) != 0) {
            FreeTree(statement);
            return !Aborted();
        }
        Classify(statement);
        CoopYield();
        return !Aborted();
    }

    void Classify(FormulaNode* statement)
    {
        const DocumentHooks& hooks = GetDocumentHooks();
        StatementSummary form;
        if (hooks.classifyStatement)
            form = hooks.classifyStatement(statement, line_.XYType, doc_);
        uint8_t& bits = line_.analysedForm;
        if (form.graphable)
            bits |= FormGraphable;
        if (form.is4D)
            bits |= Form4D;
        if (form.needs3D && form.primed)
            bits |= FormPrimed3D | FormPrimed;
        else if (form.needs3D)
            bits |= Form3D;
        else if (form.primed)
            bits |= FormPrimed;
        if (form.styled)
            bits |= FormStyled;
        line_.secondView = form.primed;
        TransformRecord scratch;
        if (MatchTransform(scratch, statement, doc_) != 0)
            bits |= FormTransform;
        ClearTransform(scratch);
    }

    DocState* doc_;
    DocLine& line_;
};

// Empties the line's statement list (making it when missing) and puts a
// copy of the formula in as its first statement, with the document's
// functions applied where their names were typed; false when refused. The
// typed source of a value is made once the line is found to show one.
bool StartStatements(const DocState* doc, DocLine& line)
{
    if (!line.statements) {
        line.statements = new (std::nothrow) GrowArray<FormulaNode*>;
        // Most lines hold one statement: room for it alone, where a first
        // push makes room for sixteen (a document of thousands of lines
        // would keep a megabyte of it).
        if (line.statements)
            line.statements->Reserve(1);
    }
    if (!line.statements)
        return false;
    for (FormulaNode* tree : *line.statements)
        FreeTree(tree);
    line.statements->count = 0;
    FreeTree(line.valueSource);
    line.valueSource = nullptr;
    FormulaNode* copy = CopyTree(line.formula->root);
    if (copy)
        ApplyDefinedFunctions(doc, copy);
    if (!copy || line.statements->Push(copy) != 0) {
        FreeTree(copy);
        return false;
    }
    return true;
}

void PrepareTables(DocState* doc)
{
    const DocumentHooks& hooks = GetDocumentHooks();
    if (!hooks.prepareTableFormulas)
        return;
    for (int32_t i : doc->DefinerLines()) {
        DocLine& line = doc->Lines[i];
        if (line.kind == DocLineTable && line.table)
            hooks.prepareTableFormulas(line.table, doc);
    }
    // A column's kind says whether its cells are texts: settled before the
    // value task reads them, so that it reads them as the graphs do.
    if (hooks.computeTableColumnKinds)
        hooks.computeTableColumnKinds(doc);
}

}  // namespace

namespace {

// Line i is analysed again: false when the pass must stop.
bool AnalyseLine(DocState* doc, int32_t i)
{
    DocLine& line = doc->Lines[i];
    if (line.kind != DocLineEquation || !line.formula || !line.formula->root || !line.analysisStale)
        return true;
    doc->lineBeingAnalysed = &line;
    line.analysedForm = 0;
    if (!StartStatements(doc, line))
        return true;
    if (!LineAnalysis(doc, line).Run())
        return false;
    line.analysisStale = false;
    return true;
}

// The stale lines analysed in document order; false when the pass stopped.
bool AnalyseStaleLines(DocState* doc)
{
    if (doc->allLinesStale) {
        for (int32_t i = 0; i < doc->Lines.count; ++i) {
            if (!AnalyseLine(doc, i))
                return false;
        }
    } else {
        std::vector<int32_t>& stale = doc->staleLines;
        std::sort(stale.begin(), stale.end());
        stale.erase(std::unique(stale.begin(), stale.end()), stale.end());
        for (int32_t i : stale) {
            if (i < doc->Lines.count && !AnalyseLine(doc, i))
                return false;
        }
    }
    doc->allLinesStale = false;
    doc->staleLines.clear();
    return true;
}

}  // namespace

void AnalyseDocument(DocState* doc)
{
    MarkAnalysisThread();
    // Constant folding evaluates on this thread's own frame.
    EnsureEvalFrame();
    // A statement or line the budget refused would go ungraphed in silence.
    const uint32_t refusals = RefusalsOnThisThread();
    if (!Aborted()) {
        doc->CollectDefinitions();
        AnalyseStaleLines(doc);
        doc->lineBeingAnalysed = nullptr;
    }
    if (RefusalsOnThisThread() != refusals)
        PostFailure(FailureOutOfMemory);

    // What the statements of the whole document need of the views, from
    // what each line's analysis found.
    uint8_t summary = 0;
    for (const DocLine& line : doc->Lines) {
        if (line.kind == DocLineEquation)
            summary |= line.analysedForm;
    }
    doc->someGraphable = (summary & FormGraphable) != 0;
    const bool any4D = (summary & Form4D) != 0;
    ViewLayoutFlags& layout = doc->viewLayout;
    layout.firstView3D = (summary & Form3D) && !any4D;
    layout.view4D = any4D;
    layout.secondViewShown = (summary & FormPrimed) != 0;
    layout.secondView3D = (summary & FormPrimed3D) && !any4D;
    doc->pointStylesUsed = (summary & FormStyled) != 0;

    // Here, while nothing can run them, and nowhere while something can.
    doc->CompileUserFunctions();
    if (!Aborted()) {
        PrepareTables(doc);
        doc->FindTransformDefinition();
    }

    doc->AnalysisThread = NoCoopThread;
    doc->analysisFinished = true;
    if (!Aborted())
        EnqueueDocumentTask(doc);
    if (GetDocumentHooks().updateIdleTimer)
        GetDocumentHooks().updateIdleTimer(doc);
}

namespace {

// The components of the transform: copies of the right side's entries, or
// the real and imaginary parts of f with w replaced by a + i b.
bool KeepEntries(TransformRecord& record, const FormulaNode* column, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k) {
        record.components[k] = CopyTree(column->children[k]);
        if (!record.components[k])
            return false;
    }
    return true;
}

bool KeepComplexParts(TransformRecord& record, const FormulaNode* f, uint32_t w, uint32_t a, uint32_t b)
{
    FormulaNode* rule = MakeBinaryNode(
        KindEquation, MakeVariableNode(w),
        MakeSum(MakeVariableNode(a), MakeProduct(MakeVariableNode(CodeI), MakeVariableNode(b))));
    FormulaNode* re = CopyTree(f);
    FormulaNode* im = CopyTree(f);
    if (rule && re && im) {
        SubstituteEquation(re, rule);
        SubstituteEquation(im, rule);
        record.components[0] = MakeRealPart(re);
        record.components[1] = MakeImagPart(im);
        re = im = nullptr;
    }
    FreeTree(rule);
    FreeTree(re);
    FreeTree(im);
    return record.components[0] && record.components[1];
}

// w = f with f a function of v alone that uses v.
bool IsComplexMap(const FormulaNode* statement, const DocState* doc, uint32_t w, uint32_t v)
{
    return IsTwoSidedEquation(statement) && statement->children[0]->kind == KindVariable &&
        statement->children[0]->payload.code == w && DependsOnlyOn(statement->children[1], doc, v) &&
        ContainsSymbol(statement->children[1], v);
}

// The kind of map the statement is, its components kept; 0 when it is none.
uint32_t MatchTransform(TransformRecord& record, const FormulaNode* s, const DocState* doc)
{
    const FormulaNode* right = IsTwoSidedEquation(s) ? s->children[1] : nullptr;
    if (IsPlaneTransform(s, doc, CodeX, CodeY, CodeXPrimed, CodeYPrimed))
        return KeepEntries(record, right, 2) ? 1 : 0;
    if (IsPlaneTransform(s, doc, CodeXPrimed, CodeYPrimed, CodeX, CodeY))
        return KeepEntries(record, right, 2) ? 2 : 0;
    if (IsSpaceTransform(s, doc, CodeXPrimed, CodeYPrimed, CodeZPrimed, CodeX, CodeY, CodeZ))
        return KeepEntries(record, right, 3) ? 4 : 0;
    if (IsComplexMap(s, doc, CodeZ, CodeZPrimed))
        return KeepComplexParts(record, right, CodeZPrimed, CodeXPrimed, CodeYPrimed) ? 1 : 0;
    if (IsComplexMap(s, doc, CodeZPrimed, CodeZ))
        return KeepComplexParts(record, right, CodeZ, CodeX, CodeY) ? 2 : 0;
    return 0;
}

void ClearTransform(TransformRecord& record)
{
    for (FormulaNode*& component : record.components) {
        FreeTree(component);
        component = nullptr;
    }
    record.kind = 0;
    record.line = nullptr;
}

}  // namespace

void DocState::FindTransformDefinition()
{
    ClearTransform(transform);
    for (DocLine& line : Lines) {
        if (line.kind != DocLineEquation || !line.statements || !(line.analysedForm & FormTransform))
            continue;
        for (const FormulaNode* statement : *line.statements) {
            uint32_t kind = MatchTransform(transform, statement, this);
            if (kind == 0) {
                // A copy refused half-way leaves nothing behind.
                ClearTransform(transform);
                continue;
            }
            transform.kind = kind;
            transform.line = &line;
            transform.Color = line.Color;
            if (kind == 2)
                transform.Grain = line.Grain;
            someGraphable = true;
            return;
        }
    }
}
