#include "evaluation/PointMachineCode.h"

#if defined(__x86_64__)

#include "evaluation/CompileContext.h"
#include "evaluation/ConstantTable.h"
#include "evaluation/InterpretReal.h"
#include "evaluation/InterpreterBuild.h"
#include "evaluation/PointCode.h"

#include <asmjit/x86.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <new>

// The stream the code library's messages go to, which its copy in this
// layer reads in place of the C library's own (CMakeLists.txt).
extern "C" {
__attribute__((visibility("hidden"))) FILE* vl_asmjit_stderr = stderr;
}

namespace {

using namespace asmjit;

// One runtime for the process, never destroyed: programs may outlive the
// static objects, and each gives its code back when it goes.
JitRuntime* Runtime()
{
    static JitRuntime* const runtime = new (std::nothrow) JitRuntime();
    return runtime;
}

// The calling thread's assembler workspace, kept from program to program:
// made afresh for each, its memory came anew from the heap every time, and
// a document of thousands of curves paid a page fault or two per program.
CodeHolder& Workspace()
{
    thread_local CodeHolder holder;
    return holder;
}

// Value-stack cells held in xmm0 up to xmm13; xmm14 and xmm15 are scratch.
// A deeper stack stays interpreted.
constexpr int32_t kCells = 14;
// Where cells wait over a call: the machine stack, 16-byte aligned at each
// call (the return address and the saved register make 16).
constexpr int32_t kSpillBytes = kCells * 8;
static_assert(kSpillBytes % 16 == 0);

// The four operations of a fused family, in the family order.
constexpr InstId kFamily[4] = {x86::Inst::kIdAddsd, x86::Inst::kIdSubsd, x86::Inst::kIdMulsd, x86::Inst::kIdDivsd};

constexpr uint64_t kSignBit = 0x8000000000000000u;
constexpr uint64_t kMagnitudeBits = 0x7fffffffffffffffu;

// Records any error of the assembler: the program then stays interpreted.
struct ErrorNote : ErrorHandler {
    bool failed = false;
    void handleError(Error, const char*, BaseEmitter*) override { failed = true; }
};

// Whether the machine code of the opcode calls a function.
bool MachineCodeCalls(int32_t opcode, RealUnaryFunction (*unary)(int32_t), RealBinaryFunction (*binary)(int32_t))
{
    switch (opcode) {
    case OpAdd:
    case OpMultiply:
    case OpDivide:
    case OpNegate:
    case OpAbs:
    case OpSqrt:
    case OpSquare:
    case OpImag:
    case OpArg: return false;
    case OpPowerNumber:
    case OpRationalPower: return true;
    default: return opcode < kOpcodeCount && (unary(opcode) != nullptr || binary(opcode) != nullptr);
    }
}

// Turns point code into machine code, instruction by instruction, keeping
// stack cell i in xmm i while it can. Cells beneath the operands of a call
// wait in memory over it and come back when an instruction reads them.
class Translation {
public:
    Translation(x86::Assembler& assembler, const BytecodeProgram& program, RealPointRun interpreted)
        : a(assembler), program(program), interpreted(interpreted)
    {
        unary = VL_OF_BUILD(RealUnaryFunctionOf);
        binary = VL_OF_BUILD(RealBinaryFunctionOf);
        ternary = VL_OF_BUILD(RealTernaryFunctionOf);
    }

    // False where the code holds something the translation does not take.
    bool Translate(const Instruction* code, int32_t count)
    {
        for (int32_t i = 0; i < count; i += WordsOf(code[i].opcode))
            calls |= MachineCodeCalls(code[i].opcode, unary, binary);
        if (program.readsConstants && !FindConstants())
            return false;
        if (calls) {
            // The frame and the constants in registers the calls keep.
            a.push(x86::rbx);
            a.mov(x86::rbx, x86::rdx);
            frame = x86::rbx;
            if (program.readsConstants) {
                a.push(x86::r12);
                a.mov(x86::r12, constants);
                constants = x86::r12;
            }
            a.sub(x86::rsp, FrameBytes());
        }
        for (int32_t i = 0; i < count; i += WordsOf(code[i].opcode)) {
            if (code[i].opcode == OpEnd)
                return End();
            if (!One(code + i))
                return false;
            if (IsThenEnd(code[i].opcode))
                return End();
        }
        return false;
    }

    // The numbers the code reads, after it.
    void EmitPool()
    {
        if (program.readsConstants) {
            // Constants not current: the interpreter evaluates them, with
            // the arguments as they came.
            a.bind(notCurrent);
            a.mov(x86::rax, reinterpret_cast<uint64_t>(interpreted));
            a.jmp(x86::rax);
        }
        a.align(AlignMode::kData, 8);
        for (int32_t k = 0; k < poolCount; ++k) {
            a.bind(pool[k].label);
            a.embedUInt64(pool[k].bits);
        }
    }

private:
    x86::Assembler& a;
    const BytecodeProgram& program;
    RealUnaryFunction (*unary)(int32_t) = nullptr;
    RealBinaryFunction (*binary)(int32_t) = nullptr;
    RealTernaryFunction (*ternary)(int32_t) = nullptr;
    RealPointRun interpreted;
    x86::Gp frame = x86::rdx;
    // The constants' values, when the program reads them: in a register no
    // argument takes, or over calls in one they keep.
    x86::Gp constants = x86::r9;
    Label notCurrent;
    bool calls = false;
    int32_t depth = 0;
    bool inRegister[kCells] = {};
    struct Pooled {
        uint64_t bits;
        Label label;
    };
    // The distinct numbers the code reads, the two masks among them; code
    // that reads more stays interpreted.
    static constexpr int32_t kPoolSize = 256;
    Pooled pool[kPoolSize];
    int32_t poolCount = 0;
    bool full = false;

    static int32_t WordsOf(int32_t op)
    {
        bool two = (op >= OpSlotAddNumber && op <= OpSlotDivideNumber) || op == OpMultiplySlotAddNumber ||
                   op == OpMultiplySlotAddNumberThenEnd || (op >= OpSlotAddSlotAddSlot && op <= OpSlotDivideSlotDivideSlot);
        return two ? 2 : 1;
    }
    static bool IsThenEnd(int32_t op) { return op >= OpAddThenEnd && op <= OpAbsThenEnd; }

    static x86::Xmm Cell(int32_t i) { return x86::xmm(static_cast<uint32_t>(i)); }
    static x86::Mem Spill(int32_t i) { return x86::qword_ptr(x86::rsp, 8 * i); }
    x86::Mem Slot(int32_t a) const { return x86::qword_ptr(frame, 8 * a); }
    bool SlotInRange(int64_t slot) const { return slot >= 0 && slot * 8 <= INT32_MAX - 8; }
    x86::Mem Bits(uint64_t bits)
    {
        for (int32_t k = 0; k < poolCount; ++k) {
            if (pool[k].bits == bits)
                return x86::qword_ptr(pool[k].label);
        }
        if (poolCount == kPoolSize) {
            full = true;
            return x86::qword_ptr(pool[0].label);
        }
        pool[poolCount] = Pooled{bits, a.newLabel()};
        return x86::qword_ptr(pool[poolCount++].label);
    }
    x86::Mem Number(double value) { return Bits(std::bit_cast<uint64_t>(value)); }

    int32_t Top() const { return depth - 1; }
    // Spill cells and alignment: with one saved register the return address
    // and it make 16 bytes, with two the frame takes 8 more.
    int32_t FrameBytes() const { return program.readsConstants ? kSpillBytes + 8 : kSpillBytes; }
    x86::Mem Constant(int64_t index) const
    {
        return x86::qword_ptr(constants, static_cast<int32_t>(index * sizeof(ComplexValue) + offsetof(ComplexValue, re)));
    }
    static bool ConstantInRange(int64_t index)
    {
        return index >= 0 && index * static_cast<int64_t>(sizeof(ComplexValue)) <= INT32_MAX - 16;
    }

    // The entry reads the constants' values as the interpreter does, the
    // table's values once they are current, without touching the
    // arguments: where they are not, the interpreter runs instead. The
    // context is found through the program the run is given, so that the
    // code names no program of its own and serves every program with the
    // same point code.
    bool FindConstants()
    {
        const CompileContext* context = program.context;
        if (!context || !context->table || !interpreted)
            return false;
        const auto offset = [](const void* member, const void* record) {
            return static_cast<int32_t>(static_cast<const char*>(member) - static_cast<const char*>(record));
        };
        notCurrent = a.newLabel();
        a.mov(x86::rax, x86::qword_ptr(x86::rdi, offset(&program.context, &program)));
        a.test(x86::rax, x86::rax);
        a.je(notCurrent);
        a.cmp(x86::byte_ptr(x86::rax, offset(&context->constantsReady, context)), 0);
        a.je(notCurrent);
        a.mov(x86::rax, x86::qword_ptr(x86::rax, offset(&context->table, context)));
        a.test(x86::rax, x86::rax);
        a.je(notCurrent);
        // An empty table reads as none: the interpreter's undefined values.
        constexpr int32_t kValues = offsetof(ConstantTable, values);
        a.cmp(x86::dword_ptr(x86::rax, kValues + offsetof(GrowArray<ComplexValue>, count)), 0);
        a.jle(notCurrent);
        a.mov(constants, x86::qword_ptr(x86::rax, kValues + offsetof(GrowArray<ComplexValue>, storage)));
        return true;
    }
    // The cell back in its register.
    void Load(int32_t i)
    {
        if (!inRegister[i]) {
            a.movsd(Cell(i), Spill(i));
            inRegister[i] = true;
        }
    }
    // A new cell on top; false past the registers.
    bool Push()
    {
        if (depth >= kCells)
            return false;
        inRegister[depth++] = true;
        return true;
    }
    // Needs that many cells on the stack.
    bool Has(int32_t cells) const { return depth >= cells; }

    // The operand an operand form reads: a number, slot or local.
    bool Operand(const Instruction& word, int32_t kind, Operand_* operand)
    {
        switch (kind) {
        case 0: *operand = Number(word.number); return true;
        case 1: *operand = Slot(word.arg.a); return SlotInRange(word.arg.a);
        case 2: {
            int64_t slot = static_cast<int64_t>(program.localBase) + word.arg.a;
            *operand = Slot(static_cast<int32_t>(SlotInRange(slot) ? slot : 0));
            return SlotInRange(slot);
        }
        default:
            *operand = Constant(ConstantInRange(word.arg.a) ? word.arg.a : 0);
            return program.readsConstants && ConstantInRange(word.arg.a);
        }
    }

    void Family(int32_t place, const x86::Xmm& to, const Operand_& from) { a.emit(kFamily[place], to, from); }

    // top op number. A division by a power of two whose reciprocal is a
    // normal number is the multiplication by that reciprocal: both give
    // the exact quotient rounded once, so the bits are the same, and a
    // multiplication takes a fraction of the time.
    void FamilyWithNumber(int32_t place, const x86::Xmm& to, double number)
    {
        double reciprocal = 1 / number;
        if (place == 3 && IsNormalPowerOfTwo(number) && IsNormalPowerOfTwo(reciprocal))
            Family(2, to, Number(reciprocal));
        else
            Family(place, to, Number(number));
    }
    static bool IsNormalPowerOfTwo(double value)
    {
        constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;
        return std::isnormal(value) && (std::bit_cast<uint64_t>(value) & kFraction) == 0;
    }

    // scratch = f(slot): the square, absolute value or square root.
    void SlotFunction(int32_t function, const x86::Xmm& to, const x86::Mem& slot)
    {
        // Loaded first: the root of a memory operand would keep the
        // register's upper half, and so wait for its last value.
        a.movsd(to, slot);
        if (function == 2) {
            a.sqrtsd(to, to);
        } else if (function == 0) {
            a.mulsd(to, to);
        } else {
            a.movsd(x86::xmm14, Bits(kMagnitudeBits));
            a.andpd(to, x86::xmm14);
        }
    }

    // to = from ^ n by the squares and products of the real power's small
    // whole exponents: bit k of n multiplies in the k-th square, the product
    // starting at the first (1 times a value is that value). from is
    // scratch and ends as the last square.
    void WholePower(const x86::Xmm& to, const x86::Xmm& from, int32_t n)
    {
        bool started = false;
        for (int32_t k = 0; (n >> k) != 0; ++k) {
            if (k > 0)
                a.mulsd(from, from);
            if (((n >> k) & 1) == 0)
                continue;
            if (started)
                a.mulsd(to, from);
            else
                a.movapd(to, from);
            started = true;
        }
    }

    // Calls the function with the cells on top as its arguments (the last on
    // top); its result takes their place. The cells beneath wait in memory.
    void Call(const void* function, int32_t arguments, const x86::Mem* second = nullptr)
    {
        int32_t first = depth - arguments;
        for (int32_t i = 0; i < first; ++i) {
            if (inRegister[i]) {
                a.movsd(Spill(i), Cell(i));
                inRegister[i] = false;
            }
        }
        // Argument k to xmm k, lowest first: none is moved into a register
        // an argument still to be moved holds.
        for (int32_t k = 0; k < arguments; ++k) {
            int32_t cell = first + k;
            if (!inRegister[cell])
                a.movsd(x86::xmm(static_cast<uint32_t>(k)), Spill(cell));
            else if (cell != k)
                a.movapd(x86::xmm(static_cast<uint32_t>(k)), Cell(cell));
        }
        if (second)
            a.movsd(x86::xmm(static_cast<uint32_t>(arguments)), *second);
        a.mov(x86::rax, reinterpret_cast<uint64_t>(function));
        a.call(x86::rax);
        depth = first + 1;
        if (first != 0)
            a.movapd(Cell(first), x86::xmm0);
        inRegister[first] = true;
    }

    bool End()
    {
        if (depth == 0) {
            a.movsd(x86::xmm0, Number(NAN));
        } else if (!inRegister[Top()]) {
            a.movsd(x86::xmm0, Spill(Top()));
        } else if (Top() != 0) {
            a.movapd(x86::xmm0, Cell(Top()));
        }
        if (calls) {
            a.add(x86::rsp, FrameBytes());
            if (program.readsConstants)
                a.pop(x86::r12);
            a.pop(x86::rbx);
        }
        a.ret();
        return !full;
    }

    // The two cells on top back in registers, for a two-operand operation.
    bool Pair()
    {
        if (!Has(2))
            return false;
        Load(Top() - 1);
        Load(Top());
        return true;
    }

    bool One(const Instruction* pc);
};

bool Translation::One(const Instruction* pc)
{
    const int32_t op = pc->opcode;
    const int32_t t = Top();

    // The fused families first, by their place in the opcode order.
    if ((op >= OpAddNumber && op <= OpDivideConstant) || (op >= OpAddNumberThenEnd && op <= OpDivideSlotThenEnd)) {
        const int32_t form = op >= OpAddNumberThenEnd ? op - OpAddNumberThenEnd : op - OpAddNumber;
        Operand_ operand;
        if (!Has(1) || !Operand(*pc, form / 4, &operand))
            return false;
        Load(t);
        if (form / 4 == 0)
            FamilyWithNumber(form % 4, Cell(t), pc->number);
        else
            Family(form % 4, Cell(t), operand);
        return true;
    }
    if (op >= OpNumberAdd && op <= OpSlotDivide) {
        // operand op top, the operand on the left.
        Operand_ operand;
        if (!Has(1) || !Operand(*pc, (op - OpNumberAdd) / 4, &operand))
            return false;
        Load(t);
        int32_t place = (op - OpNumberAdd) % 4;
        if (place == 0 || place == 2) {
            // Both operands taken at once: either order rounds alike.
            Family(place, Cell(t), operand);
            return true;
        }
        a.movsd(x86::xmm15, operand.as<x86::Mem>());
        Family(place, x86::xmm15, Cell(t));
        a.movapd(Cell(t), x86::xmm15);
        return true;
    }
    if (op >= OpSlotAddNumber && op <= OpSlotDivideSlot) {
        int32_t place = (op - OpSlotAddNumber) % 4;
        bool number = op <= OpSlotDivideNumber;
        if (!SlotInRange(pc->arg.a) || (!number && !SlotInRange(pc->arg.b)) || !Push())
            return false;
        a.movsd(Cell(Top()), Slot(pc->arg.a));
        if (number)
            FamilyWithNumber(place, Cell(Top()), pc[1].number);
        else
            Family(place, Cell(Top()), Slot(pc->arg.b));
        return true;
    }
    if (op >= OpAddSlotAddSlot && op <= OpDivideSlotDivideSlot) {
        if (!Has(1) || !SlotInRange(pc->arg.a) || !SlotInRange(pc->arg.b))
            return false;
        a.movsd(x86::xmm15, Slot(pc->arg.a));
        Family((op - OpAddSlotAddSlot) % 4, x86::xmm15, Slot(pc->arg.b));
        Load(t);
        Family((op - OpAddSlotAddSlot) / 4, Cell(t), x86::xmm15);
        return true;
    }
    if (op >= OpAddSquareSlot && op <= OpDivideSqrtSlot) {
        if (!Has(1) || !SlotInRange(pc->arg.a))
            return false;
        SlotFunction((op - OpAddSquareSlot) % 3, x86::xmm15, Slot(pc->arg.a));
        Load(t);
        Family((op - OpAddSquareSlot) / 3, Cell(t), x86::xmm15);
        return true;
    }
    if (op >= OpSlotAddSlotAddSlot && op <= OpSlotDivideSlotDivideSlot) {
        int32_t c = pc[1].arg.a;
        if (!SlotInRange(pc->arg.a) || !SlotInRange(pc->arg.b) || !SlotInRange(c) || !Push())
            return false;
        a.movsd(x86::xmm15, Slot(pc->arg.a));
        Family((op - OpSlotAddSlotAddSlot) % 4, x86::xmm15, Slot(pc->arg.b));
        a.movsd(Cell(Top()), Slot(c));
        Family((op - OpSlotAddSlotAddSlot) / 4, Cell(Top()), x86::xmm15);
        return true;
    }
    if (IsWholePowerOpcode(op)) {
        if (!Has(1))
            return false;
        Load(t);
        a.movapd(x86::xmm15, Cell(t));
        WholePower(Cell(t), x86::xmm15, op - OpWholePower + 1);
        return true;
    }
    if (IsSlotWholePowerOpcode(op)) {
        if (!SlotInRange(pc->arg.a) || !Push())
            return false;
        a.movsd(x86::xmm15, Slot(pc->arg.a));
        WholePower(Cell(Top()), x86::xmm15, op - OpSlotWholePower + 1);
        return true;
    }

    switch (op) {
    case OpPushNumber:
        if (!Push())
            return false;
        a.movsd(Cell(Top()), Number(pc->number));
        return true;
    case OpLoadConstant:
        if (!program.readsConstants || !ConstantInRange(pc->arg.a) || !Push())
            return false;
        a.movsd(Cell(Top()), Constant(pc->arg.a));
        return true;
    case OpImaginaryUnit:
        if (!Push())
            return false;
        a.movsd(Cell(Top()), Number(NAN));
        return true;
    case OpLoadSlot:
    case OpLoadLocal: {
        int64_t slot = pc->arg.a + (op == OpLoadLocal ? static_cast<int64_t>(program.localBase) : 0);
        if (!SlotInRange(slot) || !Push())
            return false;
        a.movsd(Cell(Top()), Slot(static_cast<int32_t>(slot)));
        return true;
    }
    case OpStoreSlot:
    case OpStoreLocal: {
        int64_t slot = pc->arg.a + (op == OpStoreLocal ? static_cast<int64_t>(program.localBase) : 0);
        if (!SlotInRange(slot) || !Has(1))
            return false;
        Load(t);
        a.movsd(Slot(static_cast<int32_t>(slot)), Cell(t));
        return true;
    }
    case OpSwap:
        if (!Pair())
            return false;
        a.movapd(x86::xmm15, Cell(t));
        a.movapd(Cell(t), Cell(t - 1));
        a.movapd(Cell(t - 1), x86::xmm15);
        return true;
    case OpDrop:
        if (!Has(2))
            return false;
        --depth;
        return true;
    case OpNop: return true;
    case OpAdd:
    case OpMultiply:
    case OpDivide:
    case OpSubtract:
    case OpAddThenEnd:
    case OpSubtractThenEnd:
    case OpMultiplyThenEnd:
    case OpDivideThenEnd: {
        int32_t place = op == OpAdd ? 0 : op == OpSubtract ? 1 : op == OpMultiply ? 2 : op == OpDivide ? 3 : op - OpAddThenEnd;
        if (!Pair())
            return false;
        Family(place, Cell(t - 1), Cell(t));
        --depth;
        return true;
    }
    case OpMultiplySlotAddNumber:
    case OpMultiplySlotAddNumberThenEnd:
        if (!Has(1) || !SlotInRange(pc->arg.a))
            return false;
        Load(t);
        a.mulsd(Cell(t), Slot(pc->arg.a));
        a.addsd(Cell(t), Number(pc[1].number));
        return true;
    case OpSquareSlot:
    case OpAbsSlot:
    case OpSqrtSlot:
        if (!SlotInRange(pc->arg.a) || !Push())
            return false;
        SlotFunction(op - OpSquareSlot, Cell(Top()), Slot(pc->arg.a));
        return true;
    case OpSlotSquaresAdd:
    case OpSlotSquaresAddSqrt:
        if (!SlotInRange(pc->arg.a) || !SlotInRange(pc->arg.b) || !Push())
            return false;
        a.movsd(Cell(Top()), Slot(pc->arg.a));
        a.mulsd(Cell(Top()), Cell(Top()));
        a.movsd(x86::xmm15, Slot(pc->arg.b));
        a.mulsd(x86::xmm15, x86::xmm15);
        a.addsd(Cell(Top()), x86::xmm15);
        if (op == OpSlotSquaresAddSqrt)
            a.sqrtsd(Cell(Top()), Cell(Top()));
        return true;
    case OpNegate:
    case OpAbs:
    case OpAbsThenEnd:
        if (!Has(1))
            return false;
        Load(t);
        a.movsd(x86::xmm14, Bits(op == OpNegate ? kSignBit : kMagnitudeBits));
        if (op == OpNegate)
            a.xorpd(Cell(t), x86::xmm14);
        else
            a.andpd(Cell(t), x86::xmm14);
        return true;
    case OpSqrt:
    case OpSqrtThenEnd:
        if (!Has(1))
            return false;
        Load(t);
        a.sqrtsd(Cell(t), Cell(t));
        return true;
    case OpSquare:
        if (!Has(1))
            return false;
        Load(t);
        a.mulsd(Cell(t), Cell(t));
        return true;
    case OpImag:
    case OpArg:
        // The imaginary part and the argument of a real value.
        if (!Has(1))
            return false;
        a.xorpd(Cell(t), Cell(t));
        inRegister[t] = true;
        return true;
    case OpPowerNumber: {
        if (!Has(1))
            return false;
        x86::Mem exponent = Number(pc->number);
        Call(reinterpret_cast<const void*>(binary(OpPower)), 1, &exponent);
        return true;
    }
    default: break;
    }
    if (op >= kOpcodeCount)
        return false;
    if (RealUnaryFunction function = unary(op)) {
        if (!Has(1))
            return false;
        Call(reinterpret_cast<const void*>(function), 1);
        return true;
    }
    if (RealBinaryFunction function = binary(op)) {
        if (!Has(2))
            return false;
        Call(reinterpret_cast<const void*>(function), 2);
        return true;
    }
    if (RealTernaryFunction function = ternary(op)) {
        if (!Has(3))
            return false;
        Call(reinterpret_cast<const void*>(function), 3);
        return true;
    }
    // Parts of a complex value the real runs leave as they are.
    return op == OpReal || op == OpInf || op == OpSup || op == OpConjugate;
}

}  // namespace

RealPointRun CompilePointMachineCode(const BytecodeProgram* program, RealPointRun interpreted)
{
    if (!program || program->isComplex || program->pointCode.count < 2)
        return nullptr;
    JitRuntime* runtime = Runtime();
    if (!runtime)
        return nullptr;
    ErrorNote errors;
    CodeHolder& holder = Workspace();
    // A soft reset keeps the workspace's memory for this program.
    holder.reset();
    if (holder.init(runtime->environment()) != kErrorOk)
        return nullptr;
    holder.setErrorHandler(&errors);
    RealPointRun run = nullptr;
    {
        x86::Assembler assembler(&holder);
        Translation translation(assembler, *program, interpreted);
        if (translation.Translate(program->pointCode.storage, program->pointCode.count)) {
            translation.EmitPool();
            if (!errors.failed && runtime->add(&run, &holder) != kErrorOk)
                run = nullptr;
        }
    }
    holder.resetErrorHandler();
    return run;
}

void ReleasePointMachineCode(RealPointRun run)
{
    if (run)
        Runtime()->release(run);
}

size_t PointMachineCodeBytes()
{
    JitRuntime* runtime = Runtime();
    return runtime ? runtime->allocator()->statistics().usedSize() : 0;
}

bool PointMachineCodeAvailable()
{
    JitRuntime* runtime = Runtime();
    CodeHolder holder;
    if (!runtime || holder.init(runtime->environment()) != kErrorOk)
        return false;
    x86::Assembler assembler(&holder);
    if (assembler.ret() != kErrorOk)
        return false;
    void (*probe)() = nullptr;
    if (runtime->add(&probe, &holder) != kErrorOk)
        return false;
    runtime->release(probe);
    return true;
}

#else

RealPointRun CompilePointMachineCode(const BytecodeProgram*, RealPointRun)
{
    return nullptr;
}

void ReleasePointMachineCode(RealPointRun) {}

size_t PointMachineCodeBytes()
{
    return 0;
}

bool PointMachineCodeAvailable()
{
    return false;
}

#endif
