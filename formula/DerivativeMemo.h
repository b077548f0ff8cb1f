// Derivatives already taken, kept per thread by the exact content of the
// subtree and what else its derivative depends on: the curves of a long
// document repeat whole subtrees (one denominator, one x^2) beside the
// numbers in which they differ, and each such subtree is differentiated and
// normalised once. Only for derivatives that depend on nothing but their
// subtree (see Derivative.cpp); the memo holds bytes, not nodes, so it
// outlives the pools a tree came from.
#pragma once

#include <cstdint>
#include <string>

struct FormulaNode;

// While one lives, the calling thread's differentiations may use the memo.
class DerivativeMemoScope {
public:
    DerivativeMemoScope();
    ~DerivativeMemoScope();
    DerivativeMemoScope(const DerivativeMemoScope&) = delete;
    DerivativeMemoScope& operator=(const DerivativeMemoScope&) = delete;
};

bool DerivativeMemoOn();
// True, and the node's subtree replaced by a copy of its derivative by the
// variable of the code under the thread's simplifier switches, when the
// memo holds one. Else key is what to keep the derivative under once taken,
// or empty where it is not to be kept: a subtree met for the first time, or
// too small to be worth a look, or too large to keep.
bool TakeRememberedDerivative(FormulaNode* node, uint32_t code, std::string& key);
// Keeps the derivative under the key (a full memo starts again empty).
void RememberDerivative(std::string&& key, const FormulaNode* derivative);
// The derivatives the calling thread's memo has given so far.
int64_t RememberedDerivativesGiven();
