/*
 * Computes a program's hoisted constants when first needed. CompileContext::GetConstants evaluates
 * the table once under its lock and then publishes a ready flag. ConstantTable::EvaluateAll runs
 * each entry's program in point arithmetic and then in interval arithmetic on one scratch frame. A
 * stop leaves the flag unset, so a later call tries again.
 */
#include "evaluation/ConstantEvaluation.h"

#include "CoreUtilities/SpareArray.h"
#include "CoreUtilities/ThreadStorage.h"
#include "evaluation/BytecodeProgram.h"
#include "evaluation/CompileContext.h"
#include "evaluation/ConstantTable.h"
#include "evaluation/FrameSlots.h"
#include "evaluation/InterpretComplex.h"
#include "evaluation/InterpretComplexInterval.h"
#include "evaluation/InterpretInterval.h"
#include "evaluation/InterpreterBuild.h"
#include "evaluation/ParameterValue.h"
#include "evaluation/RunControl.h"

#include <algorithm>
#include <cmath>

// Raised once per whole-table evaluation; relaxed because it orders no other memory.
std::atomic<uint64_t> ConstantEvaluationCount{0};

bool ConstantTable::EvaluateEntry(int32_t i, bool complex, RunControl& control)
{
    constexpr Interval kUndefined{NAN, NAN};
    // Reset first, so an entry with no program or no memory still ends with NaN values and returns
    // true.
    values[i] = ComplexValue{NAN, NAN};
    enclosures[i] = ComplexInterval{kUndefined, kUndefined};
    const BytecodeProgram* program = entries[i].program;
    if (!program)
        return true;
    // One frame serves the point run and the interval run.
    int32_t cells = std::max<int32_t>(static_cast<int32_t>(GetEvalFrameSlots()), kLocalBase + program->localCount);
    // Sized in ComplexInterval cells so the same storage can be viewed as doubles, intervals,
    // complex values or complex boxes.
    SpareArray<ComplexInterval> cellRoom;
    if (!cellRoom.Reserve(cells))
        return true;
    void* frame = cellRoom.storage;
    // A constant reads no variable but the slider; every other slot starts
    // undefined rather than holding whatever the memory held.
    double slider = DocSliderValue(doc);
    ComplexValue value;
    ComplexInterval enclosure;
    if (complex) {
        auto* slots = static_cast<ComplexValue*>(frame);
        std::fill(slots, slots + cells, ComplexValue{NAN, NAN});
        slots[SlotSlider] = ComplexValue{slider, 0};
        value = RunComplexInBuild(program, slots, nullptr, control);
        auto* boxes = static_cast<ComplexInterval*>(frame);
        // Refilled because the point run has just written its locals into the same storage.
        std::fill(boxes, boxes + cells, ComplexInterval{kUndefined, kUndefined});
        boxes[SlotSlider] = ComplexInterval{{slider, slider}, {0, 0}};
        if (!control.stopped)
            enclosure = InterpretComplexInterval(program, boxes, nullptr, control);
    } else {
        auto* slots = static_cast<double*>(frame);
        std::fill(slots, slots + cells, NAN);
        slots[SlotSlider] = slider;
        value = ComplexValue{RunRealInBuild(program, slots, nullptr, control), 0};
        auto* intervals = static_cast<Interval*>(frame);
        std::fill(intervals, intervals + cells, kUndefined);
        intervals[SlotSlider] = Interval{slider, slider};
        if (!control.stopped)
            enclosure = ComplexInterval{InterpretInterval(program, intervals, control), {0, 0}};
    }
    // On a stop the entry keeps the NaN from the start, and false makes EvaluateAll stop at this
    // entry.
    if (control.stopped)
        return false;
    values[i] = value;
    enclosures[i] = enclosure;
    return true;
}

bool ConstantTable::EvaluateAll(bool complex, RunControl& control)
{
    ConstantEvaluationCount.fetch_add(1, std::memory_order_relaxed);
    for (int32_t i = 0; i < entries.count; ++i) {
        if (!EvaluateEntry(i, complex, control))
            return false;
    }
    return true;
}

const ComplexValue* CompileContext::GetConstants(RunControl& control)
{
    // The acquire load pairs with the release store, so a thread that sees the flag set also sees
    // the finished values.
    if (!constantsReady.load(std::memory_order_acquire)) {
        MutexLock hold(lock);
        // Checked again under the lock so that only one thread evaluates the table.
        if (!constantsReady.load(std::memory_order_relaxed)) {
            // A stopped evaluation leaves the values not current, so the
            // next run computes them again instead of reading half of them.
            if (!table || !table->EvaluateAll(isComplex != 0, control))
                return nullptr;
            constantsReady.store(1, std::memory_order_release);
        }
    }
    return table && table->values.count > 0 ? table->values.storage : nullptr;
}
