// A compiled formula made ready for a loop of point evaluations. What every
// point entry of the formula decides afresh at each call (whether its
// program runs in real arithmetic, which run of which interpreter build,
// where the constants and the slider's value come from) is decided once
// when the evaluator is made, so that a point is a few stores into the
// calling thread's frame and one call of the run. Each result is the one
// the formula's entry of the same name gives, bit for bit.
//
// Made for one loop: the formula must not be compiled again or destroyed
// while it lasts, and a program that reads the slider takes the value of
// the moment it was made. It keeps no frame of its own, so any thread may
// use it; a thread whose frame is too small, a complex program and a
// missing formula go the entries' own way (NaN for a missing formula).
#pragma once

#include "CoreUtilities/ThreadStorage.h"
#include "evaluation/BytecodeProgram.h"
#include "evaluation/FrameSlots.h"

#include <cstdint>

struct CompiledFormula;

struct PointEvaluator {
    RealPointRun run = nullptr;
    const BytecodeProgram* program = nullptr;
    const Instruction* code = nullptr;
    CompiledFormula* formula = nullptr;
    // The frame slots the run reads and writes; more than any frame holds
    // when the calls go the entries' way.
    uint32_t slots = UINT32_MAX;
    uint8_t writesSlider = 0;
    double slider = 0;

    double At(double u) const
    {
        if (double* frame = Frame()) {
            frame[SlotU] = u;
            return run(program, code, frame, nullptr, nullptr);
        }
        return SlowAt(formula, u);
    }
    double AtXY(double x, double y) const
    {
        if (double* frame = Frame()) {
            frame[SlotX] = x;
            frame[SlotY] = y;
            return run(program, code, frame, nullptr, nullptr);
        }
        return SlowAtXY(formula, x, y);
    }
    double AtUVXYZW(double u, double v, double x, double y, double z, double w) const
    {
        if (double* frame = Frame()) {
            frame[SlotU] = u;
            frame[SlotV] = v;
            frame[SlotX] = x;
            frame[SlotY] = y;
            frame[SlotZ] = z;
            frame[SlotW] = w;
            return run(program, code, frame, nullptr, nullptr);
        }
        return SlowAtUVXYZW(formula, u, v, x, y, z, w);
    }
    double AtRow(int32_t row, double x, double y, double z) const
    {
        if (double* frame = Frame()) {
            frame[SlotX] = x;
            frame[SlotY] = y;
            frame[SlotZ] = z;
            frame[SlotDataRow] = static_cast<double>(row);
            return run(program, code, frame, nullptr, nullptr);
        }
        return SlowAtRow(formula, row, x, y, z);
    }

private:
    // The calling thread's frame with the slider's slot written, when it
    // holds the run's slots; else null. A frame that grew since the
    // evaluator was made has moved, hence the thread's own word each time.
    double* Frame() const
    {
        using namespace thread_storage;
        if (__builtin_expect(FrameCapacity < slots, 0))
            return nullptr;
        auto* frame = static_cast<double*>(thread_storage::Frame);
        if (writesSlider)
            frame[SlotSlider] = slider;
        return frame;
    }
    // The entries' way: functions of the formula alone, so that the
    // evaluator's fields may stay in registers over a loop of calls.
    static double SlowAt(CompiledFormula* formula, double u);
    static double SlowAtXY(CompiledFormula* formula, double x, double y);
    static double SlowAtUVXYZW(CompiledFormula* formula, double u, double v, double x, double y, double z, double w);
    static double SlowAtRow(CompiledFormula* formula, int32_t row, double x, double y, double z);
};

// The evaluator of the formula's point program as it is compiled now; a
// null formula gives one that answers NaN.
PointEvaluator MakePointEvaluator(CompiledFormula* formula);
