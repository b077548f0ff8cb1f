// How the value of each function of the formula table is proven when a line
// shows it, and whether its derivative breaks off at kinks and jumps: one
// list that the ball module, the line's value and the differentiation read,
// so that a function is never left to the doubles' rounding unnoticed.
#pragma once

#include "formula/NodeKindTable.h"

#include <cstdint>

enum class ProofPath : uint8_t {
    // The ball module evaluates it to the digits asked for.
    Ball,
    // Its value is no number of plain numbers (a matrix, a slider's
    // position, a table's interpolation): nothing for a line to prove.
    NoNumber,
    // A value over a table's rows, which the doubles read rounded from the
    // decimals typed: proven from the rows written out, else "not proven".
    TableRows,
};

// Where a function may have no derivative.
enum class Smoothness : uint8_t {
    Smooth,  // wherever it is defined, as its rule says
    Kinks,   // continuous, without a derivative at its kinks (|x| at 0)
    Jumps,   // without a derivative, or a value nearby, at its jumps (floor)
};

struct FunctionProof {
    int32_t kind;
    ProofPath path;
    Smoothness smoothness;
};

inline constexpr FunctionProof kFunctionProofs[] = {
    {KindSin, ProofPath::Ball, Smoothness::Smooth},
    {KindCos, ProofPath::Ball, Smoothness::Smooth},
    {KindTan, ProofPath::Ball, Smoothness::Smooth},
    {KindCot, ProofPath::Ball, Smoothness::Smooth},
    {KindCsc, ProofPath::Ball, Smoothness::Smooth},
    {KindSec, ProofPath::Ball, Smoothness::Smooth},
    {KindAsin, ProofPath::Ball, Smoothness::Smooth},
    {KindAcos, ProofPath::Ball, Smoothness::Smooth},
    {KindAtan, ProofPath::Ball, Smoothness::Smooth},
    {KindAcot, ProofPath::Ball, Smoothness::Smooth},
    {KindAcsc, ProofPath::Ball, Smoothness::Smooth},
    {KindAsec, ProofPath::Ball, Smoothness::Smooth},
    {KindSinh, ProofPath::Ball, Smoothness::Smooth},
    {KindCosh, ProofPath::Ball, Smoothness::Smooth},
    {KindTanh, ProofPath::Ball, Smoothness::Smooth},
    {KindCoth, ProofPath::Ball, Smoothness::Smooth},
    {KindCsch, ProofPath::Ball, Smoothness::Smooth},
    {KindSech, ProofPath::Ball, Smoothness::Smooth},
    {KindAsinh, ProofPath::Ball, Smoothness::Smooth},
    {KindAcosh, ProofPath::Ball, Smoothness::Smooth},
    {KindAtanh, ProofPath::Ball, Smoothness::Smooth},
    {KindAcoth, ProofPath::Ball, Smoothness::Smooth},
    {KindAcsch, ProofPath::Ball, Smoothness::Smooth},
    {KindAsech, ProofPath::Ball, Smoothness::Smooth},
    {KindSgn, ProofPath::Ball, Smoothness::Jumps},
    {KindLog, ProofPath::Ball, Smoothness::Smooth},
    {KindSqrt, ProofPath::Ball, Smoothness::Smooth},
    {KindAbs, ProofPath::Ball, Smoothness::Kinks},
    {KindFloor, ProofPath::Ball, Smoothness::Jumps},
    {KindCeil, ProofPath::Ball, Smoothness::Jumps},
    {KindLn, ProofPath::Ball, Smoothness::Smooth},
    {KindExp, ProofPath::Ball, Smoothness::Smooth},
    {KindArg, ProofPath::Ball, Smoothness::Jumps},
    {KindImag, ProofPath::Ball, Smoothness::Smooth},
    {KindReal, ProofPath::Ball, Smoothness::Smooth},
    {KindBesselJ, ProofPath::Ball, Smoothness::Smooth},
    {KindMod, ProofPath::Ball, Smoothness::Jumps},
    {KindMin, ProofPath::Ball, Smoothness::Kinks},
    {KindMax, ProofPath::Ball, Smoothness::Kinks},
    {KindClamp, ProofPath::Ball, Smoothness::Kinks},
    {KindRe, ProofPath::Ball, Smoothness::Smooth},
    {KindIm, ProofPath::Ball, Smoothness::Smooth},
    {KindFact, ProofPath::Ball, Smoothness::Smooth},
    {KindChoice, ProofPath::Ball, Smoothness::Smooth},
    {KindTrace, ProofPath::Ball, Smoothness::Smooth},
    {KindDet, ProofPath::Ball, Smoothness::Smooth},
    {KindAnd, ProofPath::Ball, Smoothness::Jumps},
    {KindOr, ProofPath::Ball, Smoothness::Jumps},
    {KindNot, ProofPath::Ball, Smoothness::Jumps},
    {KindInf, ProofPath::Ball, Smoothness::Smooth},
    {KindSup, ProofPath::Ball, Smoothness::Smooth},
    {KindAggregateSum, ProofPath::TableRows, Smoothness::Smooth},
    {KindCount, ProofPath::TableRows, Smoothness::Smooth},
    {KindMean, ProofPath::TableRows, Smoothness::Smooth},
    {KindStdDev, ProofPath::TableRows, Smoothness::Smooth},
    {KindSlider, ProofPath::NoNumber, Smoothness::Smooth},
    {KindTranspose, ProofPath::NoNumber, Smoothness::Smooth},
    {KindRotate, ProofPath::NoNumber, Smoothness::Smooth},
    {KindInterpolate, ProofPath::NoNumber, Smoothness::Smooth},
};

// The entry of a function of the table, null for any other kind.
constexpr const FunctionProof* FunctionProofOf(int32_t kind)
{
    for (const FunctionProof& entry : kFunctionProofs) {
        if (entry.kind == kind)
            return &entry;
    }
    return nullptr;
}

constexpr Smoothness SmoothnessOf(int32_t kind)
{
    const FunctionProof* entry = FunctionProofOf(kind);
    return entry ? entry->smoothness : Smoothness::Smooth;
}

