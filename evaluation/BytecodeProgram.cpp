#include "evaluation/BytecodeProgram.h"

#include "evaluation/InterpreterBuild.h"

#include "evaluation/BranchLabel.h"
#include "evaluation/CodeGenerator.h"
#include "evaluation/PointCode.h"
#include "evaluation/PointMachineCode.h"
#include "evaluation/SharedProgramCode.h"

#include <algorithm>

namespace {

// The code of every program whose generation failed and that could not get
// memory even for one instruction. Never written, never freed.
Instruction StaticEnd = {OpEnd, 0, {0.0}};

}  // namespace

BytecodeProgram::~BytecodeProgram()
{
    FreeInstructions();
}

bool BytecodeProgram::SharesStaticEnd() const
{
    return instructions.storage == &StaticEnd;
}

void BytecodeProgram::FreeInstructions()
{
    readsConstants = readsRow = readsSlider = 1;
    straightLine = pointLeaf = 0;
    realPointRuns[0] = realPointRuns[1] = nullptr;
    if (sharedCode) {
        DropSharedCode(this);
        return;
    }
    pointCode.Clear();
    ReleasePointMachineCode(machineRun);
    machineRun = nullptr;
    if (SharesStaticEnd())
        instructions = {};
    else
        instructions.Clear();
}

namespace {

int32_t Append(BytecodeProgram& program, const Instruction& instruction)
{
    // A program reduced to the shared end instruction, or finished, takes
    // no more code.
    if (program.instructions.storage == &StaticEnd || program.sharedCode ||
        program.instructions.Push(instruction) != 0) {
        program.error = 1;
        return 1;
    }
    return 0;
}

}  // namespace

int32_t BytecodeProgram::Emit(int32_t opcode)
{
    Instruction instruction{};
    instruction.opcode = opcode;
    return Append(*this, instruction);
}

int32_t BytecodeProgram::EmitInt(int32_t opcode, int32_t a)
{
    return EmitPointer(opcode, a, 0);
}

int32_t BytecodeProgram::EmitPointer(int32_t opcode, int32_t a, int32_t b)
{
    Instruction instruction{};
    instruction.opcode = opcode;
    instruction.arg.a = a;
    instruction.arg.b = b;
    return Append(*this, instruction);
}

int32_t BytecodeProgram::EmitConstant(double value, int32_t steps)
{
    Instruction instruction{};
    instruction.opcode = OpPushNumber;
    instruction.steps = steps;
    instruction.number = value;
    return Append(*this, instruction);
}

bool BytecodeProgram::InsertInstruction(int32_t position, const Instruction& instruction)
{
    return InsertInstructions(&position, &instruction, 1);
}

bool BytecodeProgram::InsertInstructions(const int32_t* positions, const Instruction* words, int32_t n)
{
    int32_t count = instructions.count;
    bool fits = !SharesStaticEnd() && !sharedCode && n <= INT32_MAX - count;
    for (int32_t k = 0; k < n && fits; ++k)
        fits = positions[k] >= (k > 0 ? positions[k - 1] : 0) && positions[k] <= count;
    if (fits && n <= instructions.capacity - count) {
        // In the room the code was made with, as most programs have: each
        // run moves on by the words put before it, the last run first.
        Instruction* code = instructions.storage;
        int32_t end = count;
        for (int32_t k = n - 1; k >= 0; --k) {
            MoveBytes(code + positions[k] + k + 1, code + positions[k],
                      sizeof(Instruction) * static_cast<size_t>(end - positions[k]));
            code[positions[k] + k] = words[k];
            end = positions[k];
        }
        instructions.count = count + n;
        return true;
    }
    GrowArray<Instruction> merged{};
    if (!fits || !merged.Reserve(count + n)) {
        error = 1;
        return false;
    }
    int32_t from = 0;
    for (int32_t k = 0; k <= n; ++k) {
        int32_t to = k < n ? positions[k] : count;
        MoveBytes(merged.storage + merged.count, instructions.storage + from,
                  sizeof(Instruction) * static_cast<size_t>(to - from));
        merged.count += to - from;
        from = to;
        if (k < n)
            merged.storage[merged.count++] = words[k];
    }
    instructions.Clear();
    instructions = merged;
    return true;
}

void BytecodeProgram::ComputeMaxStack()
{
    int64_t depth = 0;
    int64_t highest = 1;
    for (int32_t i = 0; i < instructions.count; ++i) {
        const Instruction& instruction = instructions.storage[i];
        // Code after an 82 is still counted: a branch may jump over it.
        if (instruction.opcode == OpEnd)
            break;
        depth += StaticStackEffect(instruction.opcode, instruction.arg.a);
        highest = std::max(highest, depth);
    }
    maxStack = static_cast<int32_t>(std::min<int64_t>(highest + 1, INT32_MAX));
}

void BytecodeProgram::MakeEndOnly()
{
    FreeInstructions();
    Instruction end{};
    end.opcode = OpEnd;
    if (instructions.Push(end) != 0) {
        instructions.storage = &StaticEnd;
        instructions.count = 1;
        instructions.capacity = 0;
    }
}

void ResolveLoopJumps(BytecodeProgram* program)
{
    if (program->instructions.storage == &StaticEnd)
        return;
    Instruction* code = program->instructions.storage;
    int32_t count = program->instructions.count;
    for (int32_t i = 0; i < count; ++i) {
        if (code[i].opcode != OpLoopTest)
            continue;
        for (int32_t j = i; j < count; ++j) {
            if (code[j].opcode == OpLoopEnd && code[j].arg.a == code[i].arg.a) {
                code[i].arg.b = j - i;
                code[j].arg.b = j - i;
                break;
            }
        }
    }
}

BytecodeProgram::BytecodeProgram(FormulaNode* tree, CompileContext* compileContext, bool withLabels,
                                 bool gridProgram, DocState* document)
    : context(compileContext), doc(document)
{
    GenerateProgram(*this, tree, withLabels, gridProgram);
}

bool InstructionOperandsValid(const Instruction& instruction)
{
    int32_t a = instruction.arg.a;
    switch (instruction.opcode) {
    case OpLoadSlot:
    case OpStoreSlot: return a >= 0 && a < kLocalBase;
    case OpLoadLocal:
    case OpStoreLocal:
    case OpStoreAndDrop:
    case OpRowFromCounter:
    case OpLoopTest:
    case OpLoopEnd:
    case OpSumGuard:
    case OpProductGuard:
    case OpBeginAggregate:
    case OpBeginMinMax:
    case OpBranch:
    case OpCallUser: return a >= 0 && a <= INT32_MAX - 2;
    case OpLess:
    case OpGreater:
    case OpLeq:
    case OpGeq:
    case OpEqual:
    case OpNotEqual: return a >= 1;
    default: return true;
    }
}

namespace {

// The opcodes that go on elsewhere than at the next instruction.
bool Jumps(int32_t opcode)
{
    switch (opcode) {
    case OpSkipFalsePair:
    case OpSkipRestPairs:
    case OpLoopTest:
    case OpLoopEnd: return true;
    default: return false;
    }
}

// Whether the jump of the instruction at i lands where the static depth is
// the depth the jump leaves: the depth before each instruction is in depth.
bool JumpKeepsDepth(const Instruction* code, int32_t count, const int32_t* depth, int32_t i)
{
    const Instruction& instruction = code[i];
    int32_t a = instruction.arg.a;
    int32_t b = instruction.arg.b;
    switch (instruction.opcode) {
    case OpSkipFalsePair:
    case OpSkipRestPairs: {
        int32_t seen = 0;
        const Instruction* label = FindLabel(code + i, a, b, &seen);
        if (!label)
            return true;  // the run ends there
        // 87 leaves an undefined value for the skipped one; 88 an
        // undefined pair for every further pair it skips.
        int32_t pushed = instruction.opcode == OpSkipFalsePair ? 1 : 2 * (seen - 1);
        return depth[label - code] == depth[i] + pushed;
    }
    case OpLoopTest:
        // The loop's body leaves the depth as it found it, so the exit and
        // the way back meet the same depth.
        return b > 0 && b < count - i && code[i + b].opcode == OpLoopEnd && code[i + b].arg.a == a &&
               code[i + b].arg.b == b && depth[i + b] == depth[i];
    case OpLoopEnd:
        return b > 0 && b <= i && code[i - b].opcode == OpLoopTest && code[i - b].arg.a == a && code[i - b].arg.b == b;
    default:
        return true;
    }
}

}  // namespace

bool VerifyProgram(const BytecodeProgram& program)
{
    const Instruction* code = program.instructions.storage;
    int32_t count = program.instructions.count;
    if (count < 1 || code[count - 1].opcode != OpEnd || program.maxStack < 1)
        return false;
    // The depth before each instruction is kept for a program that jumps
    // only: its jumps must land where the depth is the one they leave.
    bool jumps = std::any_of(code, code + count, [](const Instruction& instruction) { return Jumps(instruction.opcode); });
    GrowArray<int32_t> depth;
    int64_t d = 0;
    int64_t last = 0;
    bool valid = !jumps || depth.Reserve(count);
    for (int32_t i = 0; i < count && valid; ++i) {
        const Instruction& instruction = code[i];
        if (instruction.opcode < 0 || instruction.opcode >= kOpcodeCount || !InstructionOperandsValid(instruction) ||
            (jumps && depth.Push(static_cast<int32_t>(d)) != 0)) {
            valid = false;
            break;
        }
        last = d;
        d += StaticStackEffect(instruction.opcode, instruction.arg.a);
        valid = d >= 0 && d < program.maxStack;
    }
    // A formula leaves one value; more would be operands no operator took.
    valid = valid && last <= 1;
    for (int32_t i = 0; i < count && valid && jumps; ++i)
        valid = JumpKeepsDepth(code, count, depth.storage, i);
    depth.Clear();
    return valid;
}

namespace {

// The loop jumps resolved, and a program that fails the check reduced to
// its end.
void ResolveAndVerify(BytecodeProgram* program)
{
    ResolveLoopJumps(program);
    if (!VerifyProgram(*program)) {
        program->MakeEndOnly();
        program->ComputeMaxStack();
    }
}

}  // namespace

void FinishProgram(BytecodeProgram* program)
{
    ResolveAndVerify(program);
    PreparePointRuns(program);
    SelectRealPointRuns(program);
}

void FinishConstantProgram(BytecodeProgram* program)
{
    ResolveAndVerify(program);
    NoteWhatRunsRead(program);
    SelectRealPointRuns(program, false);
}

void FinishSharedProgram(BytecodeProgram* program)
{
    // Finished once: a shared code is never made again.
    if (program->sharedCode)
        return;
    ResolveAndVerify(program);
    if (AdoptSharedCode(program))
        return;
    PreparePointRuns(program);
    SelectRealPointRuns(program);
    // Code whose numbers all stand in it is shared only by the very same
    // formula, rare enough that listing every such code would cost more
    // than it saves; the curves that differ in their constants read them
    // from their tables.
    if (program->readsConstants)
        ShareCode(program);
}
