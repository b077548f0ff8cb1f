/*
 * Counts and reads the table rows a data plot draws. DataRowCount finds the longest table among
 * the coordinate formulas, MakeDataRowEvaluators prepares one evaluator per formula for the run,
 * and ReadDataRow evaluates one row through them. The coordinates are read first from the row's
 * slot values; the condition, radius, font size and colour are then evaluated with those
 * coordinates, so each of them sees the row's own x, y and z.
 */
#include "graphmodel/DataRows.h"

#include "document/TableFunctions.h"
#include "evaluation/CompiledFormula.h"
#include "formula/NameRegistry.h"
#include "formula/SymbolCodes.h"
#include "graphmodel/AGraphColor.h"

#include <algorithm>

int32_t DataRowCount(const CompiledFormula* x, const CompiledFormula* y, const CompiledFormula* z)
{
    int32_t n = 0;
    // Null formulas are skipped and the largest length wins: x reading 12 rows and y reading 30
    // gives 30.
    for (const CompiledFormula* f : {x, y, z}) {
        if (f)
            n = std::max(n, f->MaxTableLength());
    }
    return n;
}

DataRowEvaluators MakeDataRowEvaluators(const DataRowFormulas& formulas)
{
    DataRowEvaluators at;
    at.x = MakePointEvaluator(formulas.x);
    at.y = MakePointEvaluator(formulas.y);
    at.z = MakePointEvaluator(formulas.z);
    at.condition = MakePointEvaluator(formulas.condition);
    at.radius = MakePointEvaluator(formulas.radius);
    at.fontSize = MakePointEvaluator(formulas.fontSize);
    // Only the colour is guarded here; ReadDataRow tests each formula, not its evaluator, before
    // evaluating it.
    if (formulas.color)
        at.color = formulas.color->MakeEvaluators();
    return at;
}

DataRow ReadDataRow(const DataRowFormulas& formulas, const DataRowEvaluators& at, int32_t row)
{
    DataRow r;
    const DataSlots in = DataSlotsAtRow(formulas.slots, row);
    r.x = formulas.x ? at.x.AtRow(row, in.x, in.y, in.z) : NAN;
    r.y = formulas.y ? at.y.AtRow(row, in.x, in.y, in.z) : NAN;
    r.z = formulas.z ? at.z.AtRow(row, in.x, in.y, in.z) : 0;
    // NaN and every value but 1 leave the row out.
    r.kept = !formulas.condition || at.condition.AtRow(row, r.x, r.y, r.z) == 1;
    // A dropped row returns here, so its radius and font size stay NaN and hasColor stays false.
    if (!r.kept)
        return r;
    if (formulas.radius)
        r.radius = at.radius.AtRow(row, r.x, r.y, r.z);
    if (formulas.fontSize)
        r.fontSize = at.fontSize.AtRow(row, r.x, r.y, r.z);
    const AGraphColor* color = formulas.color;
    // Other colour kinds are not read per row, so hasColor stays false for them.
    if (color && (color->kind == ColorRgbFormulas || color->kind == ColorHsvFormulas)) {
        color->EvaluateFormulasForRow(at.color, row, r.x, r.y, r.z, r.red, r.green, r.blue);
        r.hasColor = true;
    }
    return r;
}

char16_t* CopyDataRowText(const CompiledFormula* text, int32_t row)
{
    return text ? text->CopyTextAtRow(row) : nullptr;
}
