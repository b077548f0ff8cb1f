// A compiled formula made ready for a loop of point evaluations. What every
// point entry of the formula decides afresh at each call (whether its
// program runs in real arithmetic, which run of which interpreter build,
// where the constants and the slider's value come from) is decided once
// when the evaluator is made, so that a point is a few stores into the
// calling thread's frame and one call of the run. A polynomial in one
// variable of the plainest forms (y = x + 1, y = 2x + 1, y = x^2 + 1,
// y = |x|, y = 3x^4 - 1, and nested ones such as y = ((7x + 6)x + 5)x + 4)
// it computes itself, without the call, and where the variable is an
// argument of the call without the frame, which it then leaves as it is.
// Each result is the one the formula's entry of the same name gives, bit
// for bit.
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

#include <cmath>
#include <cstdint>

struct CompiledFormula;

struct PointEvaluator {
    RealPointRun run = nullptr;
    const BytecodeProgram* program = nullptr;
    const Instruction* code = nullptr;
    CompiledFormula* formula = nullptr;
    // The frame slots the run reads and writes; more than any frame holds
    // when the calls go the entries' way.
    uint32_t frameSlots = UINT32_MAX;
    uint8_t writesSlider = 0;
    double slider = 0;
    // A program that is f(slot) * scale + offset, then steps times
    // p * slot + c, rounded after each operation, f the slot's value itself,
    // its absolute value, its square or a whole power of it, names the slot
    // here; -1 for any other. A missing scale is 1 and a missing offset -0,
    // which leave every value as it is. The slot or its absolute value
    // alone is left as it is, as a signalling NaN is by a program that
    // computes nothing. The number of step k is that of stepWords[2k + 1]
    // (the point code's own words).
    enum LineOf : uint8_t { Value, Abs, Square, WholePower, ValueAlone, AbsAlone };
    // The commonest polynomials, lines in the slot or its square without
    // steps and the absolute value alone, are told apart by one test each.
    enum Form : uint8_t { Line, SquareLine, AbsOnly, OtherForm };
    int32_t lineSlot = -1;
    uint8_t lineOf = Value;
    uint8_t form = OtherForm;
    uint32_t power = 1;
    int32_t steps = 0;
    const Instruction* stepWords = nullptr;
    double scale = 1;
    double offset = -0.0;

    double At(double u) const
    {
        if (lineSlot == SlotU)
            return Polynomial(u);
        if (FrameHolds()) {
            double* frame = ThreadFrame();
            frame[SlotU] = u;
            return Run(frame);
        }
        return SlowAt(formula, u);
    }
    double AtXY(double x, double y) const
    {
        if (lineSlot == SlotX)
            return Polynomial(x);
        if (lineSlot == SlotY)
            return Polynomial(y);
        if (FrameHolds()) {
            double* frame = ThreadFrame();
            frame[SlotX] = x;
            frame[SlotY] = y;
            return Run(frame);
        }
        return SlowAtXY(formula, x, y);
    }
    double AtUVXYZW(double u, double v, double x, double y, double z, double w) const
    {
        if (FrameHolds()) {
            double* frame = ThreadFrame();
            WriteUVXYZW(frame, u, v, x, y, z, w);
            return Run(frame);
        }
        return SlowAtUVXYZW(formula, u, v, x, y, z, w);
    }
    double AtRow(int32_t row, double x, double y, double z) const
    {
        if (FrameHolds()) {
            double* frame = ThreadFrame();
            frame[SlotX] = x;
            frame[SlotY] = y;
            frame[SlotZ] = z;
            frame[SlotDataRow] = static_cast<double>(row);
            return Run(frame);
        }
        return SlowAtRow(formula, row, x, y, z);
    }

private:
    // The polynomial at the slot's value.
    double Polynomial(double slot) const
    {
        if (form == Line)
            return slot * scale + offset;
        if (form == SquareLine)
            return slot * slot * scale + offset;
        if (form == AbsOnly)
            return std::fabs(slot);
        double v = slot;
        if (lineOf != Value) {
            if (lineOf == Square)
                v = v * v;
            else if (lineOf == Abs)
                v = std::fabs(v);
            else if (lineOf == ValueAlone)
                return v;
            else
                v = Power(v, power);
        }
        v = v * scale + offset;
        for (int32_t k = 0; k < steps; ++k)
            v = v * slot + stepWords[2 * k + 1].number;
        return v;
    }
    double Run(double* frame) const
    {
        if (lineSlot >= 0)
            return Polynomial(frame[lineSlot]);
        return run(program, code, frame, nullptr, nullptr);
    }
    // Whether the calling thread's frame holds the run's slots (a thread
    // without one holds none).
    bool FrameHolds() const { return __builtin_expect(thread_storage::FrameCapacity >= frameSlots, 1); }
    // That frame, with the slider's slot written. A frame that grew since
    // the evaluator was made has moved, hence the thread's own word each
    // time.
    double* ThreadFrame() const
    {
        auto* frame = static_cast<double*>(thread_storage::Frame);
        if (writesSlider)
            frame[SlotSlider] = slider;
        return frame;
    }
    // The whole power as the real power multiplies it out.
    static double Power(double x, uint32_t n);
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
