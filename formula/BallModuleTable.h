// What the engine and the ball-arithmetic module (modules/BallModule.cpp,
// loaded on first use: the arbitrary-precision libraries it links are mapped
// by no start) hand each other: a formula tree to evaluate, and the proven
// value.
#pragma once

#include "numerics/ProvenNumber.h"

#include <cstddef>
#include <cstdint>

struct FormulaNode;

constexpr int32_t kBallModuleVersion = 5;

struct BallQuery {
    // A constant tree the module only reads: numbers, the constants pi, e,
    // i and the degree, operators and functions, sums and products over
    // their index, integrals and matrices. The caller has put in what the
    // document defines (parameters, sliders, user functions).
    const FormulaNode* tree = nullptr;
    // Significant digits wanted.
    int32_t digits = 15;
    // Complex arithmetic with the principal branches; otherwise real
    // arithmetic, where a value outside a function's real domain is
    // undefined (reason Domain) and the caller asks again in complex.
    bool complex = false;
    // The exact decimal a number node stands for, with '.' as its point
    // ("0.1", "1.5e-7", "12345"), or false when it has none; then the module
    // takes the node's double as exact.
    bool (*numberText)(const FormulaNode* number, char* text, size_t size) = nullptr;
    // Polled between evaluations and in long sums: true stops the work,
    // which then answers Unproven.
    bool (*shouldStop)() = nullptr;
    // Highest precision in bits and time budget in milliseconds.
    int32_t capBits = kBallBitsCap;
    double budgetMs = kBallTimeBudgetMs;
    // Letters that stand for exact real values (a point of a plot's plane):
    // boundCodes[i] is the double boundValues[i] exactly.
    const uint32_t* boundCodes = nullptr;
    const double* boundValues = nullptr;
    int32_t boundCount = 0;
    // The processor time the budget counts, in nanoseconds; null: the
    // calling thread's own. A test's clock makes a budget end after a known
    // number of readings.
    int64_t (*processorNs)() = nullptr;
};

struct BallModuleTable {
    int32_t version;
    void (*prove)(const BallQuery* query, ProvenNumber* answer);
};
