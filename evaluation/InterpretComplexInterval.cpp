/*
 * Evaluates bytecode on complex intervals. ComplexIntervalArith supplies the constants, opcode
 * tables, relations, guards and loop rule that RunProgram, from InterpreterLoop.h, is instantiated
 * with. InterpretComplexInterval is the entry point, and nested programs also run through it, with
 * no grid. RunComplexInterval starts a run without a grid, under a control bound to the program's
 * own stop flag. Everything is defined in namespace baseline rather than in a per-build namespace.
 */
#include "evaluation/InterpretComplexInterval.h"

#include "numerics/ComplexIntervalLibrary.h"
#include "numerics/IntervalLibrary.h"
#include "numerics/RealLibrary.h"

#include <cmath>

#include "evaluation/InterpreterLoop.h"

namespace baseline {
namespace {

using Unary = ComplexInterval (*)(ComplexInterval);
using Binary = ComplexInterval (*)(ComplexInterval below, ComplexInterval top);

// Builds at compile time the table of one-operand functions on complex intervals, indexed by
// opcode.
constexpr OpcodeFunctions<Unary> MakeUnaryTable()
{
    OpcodeFunctions<Unary> t;
    t.entries[OpNegate] = ComplexIntervalNegate;
    // ComplexIntervalAbs yields a real interval, which is lifted back to a complex interval so the
    // stack holds one value type.
    t.entries[OpAbs] = [](ComplexInterval z) { return ComplexIntervalFromInterval(ComplexIntervalAbs(z)); };
    t.entries[OpSign] = ComplexIntervalSign;
    t.entries[OpSqrt] = ComplexIntervalSqrt;
    t.entries[OpExp] = ComplexIntervalExp;
    t.entries[OpLog10] = ComplexIntervalLog10;
    t.entries[OpLn] = ComplexIntervalLog;
    t.entries[OpFactorial] = ComplexIntervalFactorial;
    t.entries[OpSquare] = ComplexIntervalSquare;
    t.entries[OpSin] = ComplexIntervalSin;
    t.entries[OpCos] = ComplexIntervalCos;
    t.entries[OpTan] = ComplexIntervalTan;
    t.entries[OpCot] = ComplexIntervalCot;
    t.entries[OpSec] = ComplexIntervalSec;
    t.entries[OpCsc] = ComplexIntervalCsc;
    t.entries[OpAsin] = ComplexIntervalAsin;
    t.entries[OpAcos] = ComplexIntervalAcos;
    t.entries[OpAtan] = ComplexIntervalAtan;
    t.entries[OpAcot] = ComplexIntervalAcot;
    t.entries[OpAsec] = ComplexIntervalAsec;
    t.entries[OpAcsc] = ComplexIntervalAcsc;
    t.entries[OpSinh] = ComplexIntervalSinh;
    t.entries[OpCosh] = ComplexIntervalCosh;
    t.entries[OpTanh] = ComplexIntervalTanh;
    t.entries[OpCoth] = ComplexIntervalCoth;
    t.entries[OpSech] = ComplexIntervalSech;
    t.entries[OpCsch] = ComplexIntervalCsch;
    t.entries[OpAsinh] = ComplexIntervalAsinh;
    t.entries[OpAcosh] = ComplexIntervalAcosh;
    t.entries[OpAtanh] = ComplexIntervalAtanh;
    t.entries[OpAcoth] = ComplexIntervalAcoth;
    t.entries[OpAsech] = ComplexIntervalAsech;
    t.entries[OpAcsch] = ComplexIntervalAcsch;
    t.entries[OpFloor] = ComplexIntervalFloor;
    t.entries[OpCeil] = ComplexIntervalCeil;
    t.entries[OpReal] = ComplexIntervalRealPart;
    t.entries[OpImag] = ComplexIntervalImagPart;
    // Inf and Sup have entries here, while the complex point table leaves them unset.
    t.entries[OpInf] = ComplexIntervalInf;
    t.entries[OpSup] = ComplexIntervalSup;
    // The argument also comes back as a real interval and is lifted the same way as the modulus.
    t.entries[OpArg] = [](ComplexInterval z) { return ComplexIntervalFromInterval(ComplexIntervalArg(z)); };
    t.entries[OpConjugate] = ComplexIntervalConjugate;
    return t;
}

// Each entry takes the deeper stack operand first and the top operand second.
constexpr OpcodeFunctions<Binary> MakeBinaryTable()
{
    OpcodeFunctions<Binary> t;
    t.entries[OpAdd] = ComplexIntervalAdd;
    t.entries[OpMultiply] = ComplexIntervalMultiply;
    t.entries[OpDivide] = ComplexIntervalDivide;
    t.entries[OpPower] = ComplexIntervalPow;
    t.entries[OpAngle] = ComplexIntervalAtan2Positive;
    t.entries[OpHypot] = ComplexIntervalHypot;
    // Spans both operands, whereas a point run keeps only the upper end.
    t.entries[OpInterval] = ComplexIntervalSpan;
    t.entries[OpTextEqual] = TextEqualsComplexInterval;
    t.entries[OpTextNotEqual] = [](ComplexInterval below, ComplexInterval top) {
        return ComplexIntervalNot(TextEqualsComplexInterval(below, top));
    };
    // Swaps the operands so that the library receives the top operand first.
    t.entries[OpBesselJ] = [](ComplexInterval x, ComplexInterval order) { return ComplexIntervalBesselJ(order, x); };
    t.entries[OpMod] = ComplexIntervalMod;
    t.entries[OpMin] = ComplexIntervalMin;
    t.entries[OpMax] = ComplexIntervalMax;
    t.entries[OpBinomial] = ComplexIntervalBinomial;
    return t;
}

// Turns a complex point into a degenerate box, for example 2 - 3i becomes [2, 2] + [-3, -3]i.
// Parameters arrive as points and pass through this.
ComplexInterval PointOf(ComplexValue c)
{
    return {{c.re, c.re}, {c.im, c.im}};
}

// The interval arithmetic that RunProgram is instantiated with for complex-interval runs. Its
// members decide how each opcode acts on ComplexInterval operands.
struct ComplexIntervalArith {
    using Value = ComplexInterval;
    static constexpr ComplexInterval kUndefined{{NAN, NAN}, {NAN, NAN}};
    // Zero and one share their values with the truth constants false and true, so a numeric 0 or 1
    // and a truth result are the same box.
    static constexpr ComplexInterval kZero = ComplexIntervalFalse;
    static constexpr ComplexInterval kOne = ComplexIntervalTrue;
    static constexpr ComplexInterval kTrue = ComplexIntervalTrue;
    // Only the arithmetics that step loops through StepByRelations define this cap and a LoopPart.
    // The point arithmetics compare the gap with 100000 in their own LoopStep instead.
    static constexpr ComplexInterval kLoopStepCap{{100000, 100000}, {0, 0}};
    static constexpr bool kEndsOnUndefined = true;
    static constexpr bool kRunsPointCode = false;
    static constexpr OpcodeFunctions<Unary> kUnary = MakeUnaryTable();
    static constexpr OpcodeFunctions<Binary> kBinary = MakeBinaryTable();

    static constexpr bool InlineUnary(int32_t) { return false; }
    static bool IsUndefined(const ComplexInterval& z) { return IsUndefinedComplexInterval(z); }
    static bool Equals(const ComplexInterval& a, const ComplexInterval& b) { return ComplexIntervalEquals(a, b); }
    // Passes the step count on to IntervalOfNumber for the real part, and the imaginary part is
    // exactly zero.
    static ComplexInterval Number(double d, int32_t steps = 0) { return {IntervalOfNumber(d, steps), {0, 0}}; }
    static ComplexInterval Parameter(ComplexValue c) { return PointOf(c); }
    using ConstantCell = ComplexInterval;
    // Reads constants from the table as enclosures rather than as point values, and Constant
    // copies the cell unchanged.
    static const ComplexInterval* ConstantsOf(const ConstantTable& table) { return ConstantEnclosures(table); }
    static ComplexInterval Constant(const ComplexInterval& c) { return c; }
    // A value that is not real names no row.
    static int32_t Row(const ComplexInterval& z) { return ToDataRow(ComplexIntervalRealValue(z)); }

    static ComplexInterval Relation(int32_t opcode, ComplexInterval lower, ComplexInterval upper)
    {
        // Any opcode other than the five listed is answered as the negated equality truth.
        switch (opcode) {
        case OpLess: return ComplexIntervalLess(lower, upper);
        case OpGreater: return ComplexIntervalGreater(lower, upper);
        case OpLeq: return ComplexIntervalLessEqual(lower, upper);
        case OpGeq: return ComplexIntervalGreaterEqual(lower, upper);
        case OpEqual: return ComplexIntervalEqualTruth(lower, upper);
        default: return ComplexIntervalNot(ComplexIntervalEqualTruth(lower, upper));
        }
    }
    static ComplexInterval And(ComplexInterval a, ComplexInterval b) { return ComplexIntervalAnd(a, b); }
    static ComplexInterval Or(ComplexInterval a, ComplexInterval b) { return ComplexIntervalOr(a, b); }
    static ComplexInterval Not(ComplexInterval z) { return ComplexIntervalNot(z); }
    // Keeps two candidate values as one enclosure of both, where the point arithmetics give
    // undefined.
    static ComplexInterval Union(ComplexInterval a, ComplexInterval b) { return ComplexIntervalUnion(a, b); }
    static ComplexInterval RationalPower(ComplexInterval base, ComplexInterval p, ComplexInterval q)
    {
        return ComplexIntervalRationalPower(base, p, q);
    }
    static ComplexInterval ImaginaryUnit() { return {{0, 0}, {1, 1}}; }
    // Loops count along the real axis.
    static ComplexInterval LoopPart(ComplexInterval z) { return ComplexIntervalRealPart(z); }
    static LoopStepResult LoopStep(Value counter, Value limit) { return interpreter_loop::StepByRelations<ComplexIntervalArith>(counter, limit); }
    // An absent term is 0, an absent factor 1 + 0i.
    static ComplexInterval Guard(int32_t opcode, ComplexInterval top)
    {
        // A sum guard must admit 0, and a product guard must admit 1 + 0i. For the product, the
        // real and imaginary parts are widened separately, since each must hold its own point.
        if (opcode == OpSumGuard)
            return ComplexIntervalIncludeReal(top, 0);
        return {IntervalIncludePoint(top.re, 1), IntervalIncludePoint(top.im, 0)};
    }
    static ComplexInterval Table1(uint32_t id, ComplexInterval x, const DocState* doc)
    {
        return EvalTableFunctionComplexInterval1(id, x, doc);
    }
    static ComplexInterval Table2(uint32_t id, ComplexInterval a, ComplexInterval b, const DocState* doc)
    {
        return EvalTableFunctionComplexInterval2(id, a, b, doc);
    }
    // Nested programs run through the public entry point with no grid, sharing the caller's frame
    // and control.
    static ComplexInterval RunNested(const BytecodeProgram* program, ComplexInterval* frame, RunControl& control)
    {
        return InterpretComplexInterval(program, frame, nullptr, control);
    }
    // Returns the result as it stands. Unlike the real interval arithmetic, no box is replaced on
    // exit.
    static ComplexInterval Exit(const ComplexInterval& top) { return top; }
};

}  // namespace
}  // namespace baseline

// Entry point. The grid reaches only this outermost run, because nested runs get none.
ComplexInterval InterpretComplexInterval(const BytecodeProgram* program, ComplexInterval* frame,
                                         const GridEvalState* grid, RunControl& control)
{
    return baseline::RunProgram<baseline::ComplexIntervalArith>(program, frame, grid, control);
}

ComplexInterval BytecodeProgram::RunComplexInterval(ComplexInterval* frame) const
{
    // Binds a fresh control to this program's stopRequested flag and runs without a grid.
    RunControl control{&stopRequested, false};
    return InterpretComplexInterval(this, frame, nullptr, control);
}
