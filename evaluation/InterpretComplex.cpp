// The complex interpreter. InterpretComplexV3.cpp compiles this file a second
// time for x86-64-v3; the headers come first, so shared inline code stays
// baseline code and only the functions defined here take the wider set.
#include "evaluation/InterpretComplex.h"

#include "CoreUtilities/GrowArray.h"
#include "CoreUtilities/MemoryBudget.h"
#include "evaluation/BranchLabel.h"
#include "evaluation/BytecodeProgram.h"
#include "evaluation/CompileContext.h"
#include "evaluation/ComplexOpcodes.h"
#include "evaluation/GridEvalState.h"
#include "evaluation/InterpreterBuild.h"
#include "evaluation/ParameterValue.h"
#include "evaluation/RunControl.h"
#include "evaluation/UserFunctionCall.h"
#include "formula/FormulaEngine.h"
#include "numerics/ComplexLibrary.h"
#include "numerics/RealLibrary.h"

#include <alloca.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "evaluation/InterpreterLoop.h"

namespace VL_INTERPRETER_BUILD {
namespace {

using Unary = ComplexValue (*)(ComplexValue);
using Binary = ComplexValue (*)(ComplexValue below, ComplexValue top);

// Builds at compile time the table a complex run consults for each one-operand opcode. Opcodes
// given no entry here, such as OpInf and OpSup, stay unset, so a complex point run has no function
// for them.
constexpr OpcodeFunctions<Unary> MakeUnaryTable()
{
    OpcodeFunctions<Unary> t;
    t.entries[OpNegate] = [](ComplexValue z) { return ComplexValue{-z.re, -z.im}; };
    // Returns the modulus as a real number, so 3 + 4i gives 5 + 0i.
    t.entries[OpAbs] = [](ComplexValue z) { return ComplexValue{ComplexAbs(z), 0}; };
    t.entries[OpSign] = ComplexSign;
    t.entries[OpSqrt] = ComplexSqrt;
    t.entries[OpExp] = ComplexExp;
    t.entries[OpLog10] = ComplexLog10;
    t.entries[OpLn] = ComplexLog;
    t.entries[OpFactorial] = ComplexFactorial;
    t.entries[OpSquare] = ComplexSquare;
    t.entries[OpSin] = ComplexSin;
    t.entries[OpCos] = ComplexCos;
    t.entries[OpTan] = ComplexTan;
    t.entries[OpCot] = ComplexCot;
    t.entries[OpSec] = ComplexSec;
    t.entries[OpCsc] = ComplexCsc;
    t.entries[OpAsin] = ComplexAsin;
    t.entries[OpAcos] = ComplexAcos;
    t.entries[OpAtan] = ComplexAtan;
    t.entries[OpAcot] = ComplexAcot;
    t.entries[OpAsec] = ComplexAsec;
    t.entries[OpAcsc] = ComplexAcsc;
    t.entries[OpSinh] = ComplexSinh;
    t.entries[OpCosh] = ComplexCosh;
    t.entries[OpTanh] = ComplexTanh;
    t.entries[OpCoth] = ComplexCoth;
    t.entries[OpSech] = ComplexSech;
    t.entries[OpCsch] = ComplexCsch;
    t.entries[OpAsinh] = ComplexAsinh;
    t.entries[OpAcosh] = ComplexAcosh;
    t.entries[OpAtanh] = ComplexAtanh;
    t.entries[OpAcoth] = ComplexAcoth;
    t.entries[OpAsech] = ComplexAsech;
    t.entries[OpAcsch] = ComplexAcsch;
    t.entries[OpFloor] = ComplexFloor;
    t.entries[OpCeil] = ComplexCeil;
    t.entries[OpReal] = [](ComplexValue z) { return ComplexValue{z.re, 0}; };
    t.entries[OpImag] = [](ComplexValue z) { return ComplexValue{z.im, 0}; };
    // Returns the angle from the positive real axis as a real result, so i gives atan2(1, 0) =
    // pi/2 + 0i.
    t.entries[OpArg] = [](ComplexValue z) { return ComplexValue{std::atan2(z.im, z.re), 0}; };
    t.entries[OpConjugate] = [](ComplexValue z) { return ComplexValue{z.re, -z.im}; };
    return t;
}

// Each two-operand entry receives the deeper stack value first and the top value second.
constexpr OpcodeFunctions<Binary> MakeBinaryTable()
{
    OpcodeFunctions<Binary> t;
    t.entries[OpAdd] = [](ComplexValue a, ComplexValue b) { return ComplexValue{a.re + b.re, a.im + b.im}; };
    t.entries[OpMultiply] = ComplexMultiply;
    t.entries[OpDivide] = ComplexDivide;
    t.entries[OpPower] = ComplexPow;
    t.entries[OpAngle] = ComplexAtan2Positive;
    t.entries[OpHypot] = ComplexHypot;
    // A point is its own interval: the upper end stands.
    t.entries[OpInterval] = [](ComplexValue, ComplexValue hi) { return hi; };
    t.entries[OpTextEqual] = TextEqualsComplex;
    t.entries[OpTextNotEqual] = [](ComplexValue a, ComplexValue b) { return ComplexNot(TextEqualsComplex(a, b)); };
    // Passes the top operand as the library's first argument and the deeper one as its second.
    t.entries[OpBesselJ] = [](ComplexValue x, ComplexValue order) { return ComplexBesselJ(order, x); };
    t.entries[OpMod] = ComplexMod;
    t.entries[OpMin] = ComplexMin;
    t.entries[OpMax] = ComplexMax;
    t.entries[OpBinomial] = ComplexBinomial;
    return t;
}

// The point arithmetic that RunProgram is instantiated with for complex runs. Its constants,
// flags, tables and static hooks decide how each opcode acts on ComplexValue operands while
// RunProgram walks the code.
struct ComplexArith {
    using Value = ComplexValue;
    static constexpr ComplexValue kUndefined{NAN, NAN};
    static constexpr ComplexValue kZero{0, 0};
    static constexpr ComplexValue kOne{1, 0};
    static constexpr ComplexValue kTrue{1, 0};
    // Unlike the real arithmetic, a complex run stops once a value is undefined. It never takes
    // the fused point code.
    static constexpr bool kEndsOnUndefined = true;
    static constexpr bool kRunsPointCode = false;
    static constexpr OpcodeFunctions<Unary> kUnary = MakeUnaryTable();
    static constexpr OpcodeFunctions<Binary> kBinary = MakeBinaryTable();

    // No unary opcode is inlined, so every one goes through kUnary.
    static constexpr bool InlineUnary(int32_t) { return false; }
    // A value counts as undefined when either part is NaN, so 1 + NaN i is undefined.
    static bool IsUndefined(ComplexValue z) { return HasNaNPart(z); }
    static bool Equals(ComplexValue a, ComplexValue b) { return ComplexEquals(a, b); }
    // Ignores the step count, since a point number is exact and has a zero imaginary part.
    static ComplexValue Number(double d, int32_t = 0) { return {d, 0}; }
    static ComplexValue Parameter(ComplexValue c) { return c; }
    using ConstantCell = ComplexValue;
    static const ComplexValue* ConstantsOf(const ConstantTable& table) { return ConstantValues(table); }
    static ComplexValue Constant(ComplexValue c) { return c; }
    // Makes the value real with ComplexToReal before ToDataRow picks the row.
    static int32_t Row(ComplexValue z) { return ToDataRow(ComplexToReal(z)); }

    static ComplexValue Relation(int32_t opcode, ComplexValue lower, ComplexValue upper)
    {
        // Sends every comparison to ComplexPairTest, which chooses the test by the opcode.
        return ComplexPairTest(opcode, lower, upper);
    }
    static ComplexValue And(ComplexValue a, ComplexValue b) { return ComplexAnd(a, b); }
    static ComplexValue Or(ComplexValue a, ComplexValue b) { return ComplexOr(a, b); }
    static ComplexValue Not(ComplexValue z) { return ComplexNot(z); }
    // Two candidate values leave a point undecided.
    static ComplexValue Union(ComplexValue, ComplexValue) { return kUndefined; }
    static ComplexValue RationalPower(ComplexValue base, ComplexValue p, ComplexValue q)
    {
        return ComplexRationalPower(base, p, q);
    }
    static ComplexValue ImaginaryUnit() { return {0, 1}; }
    // Loops count along the real axis: imaginary parts play no part here.
    static LoopStepResult LoopStep(ComplexValue counter, ComplexValue limit)
    {
        // For example, counter 1 against limit 100001 differs by 100000 and runs the body. Limit
        // 100002 reports kLoopTooLong, and counter 3 against limit 2 is done.
        if (counter.re > limit.re)
            return kLoopDone;
        return limit.re - counter.re <= 100000 ? kLoopBody : kLoopTooLong;
    }
    // A point run has no neutral value for a sum or product guard, so any guard yields undefined.
    static ComplexValue Guard(int32_t, ComplexValue) { return kUndefined; }
    static ComplexValue Table1(uint32_t id, ComplexValue x, const DocState* doc)
    {
        return ComplexTableFunction1(id, x, doc);
    }
    static ComplexValue Table2(uint32_t id, ComplexValue a, ComplexValue b, const DocState* doc)
    {
        return ComplexTableFunction2(id, a, b, doc);
    }
    static ComplexValue RunNested(const BytecodeProgram* program, ComplexValue* frame, RunControl& control);
    static ComplexValue Exit(ComplexValue z) { return z; }
};

// Runs a nested program on the caller's frame and RunControl but with no grid, so the outer run's
// stop flag also governs the inner one.
ComplexValue ComplexArith::RunNested(const BytecodeProgram* program, ComplexValue* frame, RunControl& control)
{
    return RunProgram<ComplexArith>(program, frame, nullptr, control);
}

}  // namespace

// Entry point. Runs the program with the complex arithmetic and passes the grid on, while nested
// programs started from it get none.
ComplexValue InterpretComplex(const BytecodeProgram* program, ComplexValue* frame, const GridEvalState* grid,
                              RunControl& control)
{
    return RunProgram<ComplexArith>(program, frame, grid, control);
}

}  // namespace VL_INTERPRETER_BUILD

VL_INTERPRETER_TARGET_END

#if !defined(VL_INTERPRETER_V3)

ComplexValue BytecodeProgram::RunComplex(ComplexValue* frame, const GridEvalState* grid) const
{
    // Each call makes a fresh RunControl tied to this program's stopRequested flag. The
    // surrounding guard keeps this member out of the second compile of the file, so it is defined
    // once.
    RunControl control{&stopRequested, false};
    return RunComplexInBuild(this, frame, grid, control);
}

#endif
