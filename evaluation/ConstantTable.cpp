#include "evaluation/ConstantTable.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "evaluation/BytecodeProgram.h"
#include "formula/FormulaEngine.h"
#include "formula/TreeEquality.h"

#include <cmath>
#include <new>

ConstantTable::~ConstantTable()
{
    Clear();
    values.Clear();
    enclosures.Clear();
}

int32_t ConstantTable::Add(FormulaNode* subtree)
{
    for (int32_t i = 0; i < entries.count; ++i) {
        if (TreesEqual(entries[i].subtree, subtree))
            return i;
    }
    // Most tables hold one entry or two: room for one at first, where a
    // block of 16 was made at every compile and trimmed at its end.
    const auto room = [](auto& array) { return array.capacity > 0 || array.Reserve(1); };
    if (!room(entries) || !room(values) || !room(enclosures))
        return -1;
    // The values kept from before a clear already cover the first indices.
    if (values.count <= entries.count && values.Push(UndefinedComplex) != 0)
        return -1;
    if (enclosures.count <= entries.count && enclosures.Push(ComplexInterval{{NAN, NAN}, {NAN, NAN}}) != 0)
        return -1;
    if (entries.Push({subtree, nullptr}) != 0)
        return -1;
    return entries.count - 1;
}

void ConstantTable::CompileAll()
{
    for (int32_t i = 0; i < entries.count; ++i) {
        ConstantEntry& entry = entries[i];
        if (entry.program)
            continue;
        entry.program = new (std::nothrow) BytecodeProgram(entry.subtree, nullptr, true, false, doc);
        if (!entry.program) {
            PostFailure(FailureOutOfMemory);
            continue;
        }
        FinishConstantProgram(entry.program);
    }
    // A table grows only at a compile, and a document of curves keeps one
    // per formula: what its growth left is given back.
    entries.ShrinkToCount();
    values.ShrinkToCount();
    enclosures.ShrinkToCount();
}

void ConstantTable::Clear()
{
    for (int32_t i = 0; i < entries.count; ++i)
        delete entries[i].program;
    entries.Clear();
}
